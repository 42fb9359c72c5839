#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

namespace zorvane {

// An ID3v2 tag as the file stores it, frame by frame, for the tag step to
// copy byte for byte and the file list to read its texts from. TagLib 1.13
// cannot serve either: it stops at the first frame of size 0 and drops
// everything after it, reads UTF-16 without a byte-order mark as nothing, and
// turns 2.2 and 2.3 frames into 2.4 ones before anyone sees them.

// One frame. Its content is kept as stored: compressed, encrypted or
// unsynchronised, with its group, method and length bytes, so that it can be
// written out again unchanged (see Id3v2FrameData for what it says).
struct Id3v2Frame {
    QByteArray id;      // as stored: four characters (three in ID3v2.2)
    uint16_t flags = 0; // status byte << 8 | format byte, as stored; 0 in ID3v2.2
    QByteArray content; // empty when not read (not wanted, or too large)
    uint32_t size = 0;  // the stored size of the content
};

// A frame left out of the tag, and why.
struct SkippedId3v2Frame {
    enum Reason { TooLarge, CutShort, OverBudget };
    QString id;         // as stored, escaped for display; "ID3v2" for the whole tag
    uint64_t bytes = 0; // its stored size
    Reason reason = TooLarge;
};

struct Id3v2Tag {
    int version = 0;                // major version 2, 3 or 4; 0 when there is no tag to read
    int unknownVersion = 0;         // the major version of a tag that is not 2, 3 or 4
    bool unsynchronised = false;    // the header's flag (2.2, 2.3: the frames below are decoded)
    uint64_t size = 0;              // the whole tag in the file, header and footer included
    std::vector<Id3v2Frame> frames; // in file order, frames of size 0 left out
    std::vector<SkippedId3v2Frame> skipped;

    // The first frame with this id, or nullptr.
    const Id3v2Frame* Find(const char* id) const;
};

// Which frames' content to read; all when empty. Frames not wanted are still
// listed, with their size.
using Id3v2FrameFilter = std::function<bool(const QByteArray& id)>;

// Where the ID3v2 tag of `file` starts: at 0, or after junk in front of the
// audio (as TagLib finds it, within the first 64 KB); -1 when there is none.
qint64 FindId3v2Tag(QIODevice& file);

// Reads the ID3v2 tag at the start of `file` (opened for reading; see
// FindId3v2Tag). A frame
// whose stored content is larger than `maxFrameBytes`, or would take the
// content read past `maxTotalBytes`, is listed in `skipped` rather than read.
// Frames of size 0 are stepped over, as other readers do. A 2.2 or 2.3 tag
// unsynchronised as a whole is decoded whole, when it is no larger than
// `maxTotalBytes` plus `maxFrameBytes`; else it is skipped whole.
Id3v2Tag ReadId3v2Tag(QIODevice& file, uint64_t maxFrameBytes, uint64_t maxTotalBytes,
                      const Id3v2FrameFilter& wanted = Id3v2FrameFilter());

// Frame flags, in the places 2.3 and 2.4 give them.
struct Id3v2FrameFormat {
    bool compressed = false;
    bool encrypted = false;
    bool grouped = false;
    bool unsynchronised = false;  // 2.4 only (in 2.3 the whole tag is)
    bool lengthIndicator = false; // 2.4 only
};
Id3v2FrameFormat FrameFormat(int version, uint16_t flags);

enum class FrameDataResult { Ok, Encrypted, Broken, TooLarge };

// What a frame says: its content with unsynchronisation undone, compression
// inflated (to at most `maxBytes`), and the group, method and length bytes
// taken off. `tagUnsynchronised` is the 2.4 tag header's flag, which applies
// to every frame. `size` (if given) receives the size of what it says. With
// `data` null it only measures, holding none of what it inflates.
FrameDataResult Id3v2FrameData(const Id3v2Frame& frame, int version, bool tagUnsynchronised,
                               uint64_t maxBytes, QByteArray* data, uint64_t* size = nullptr);

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
QByteArray Resynchronised(const QByteArray& bytes);

// The text at `*pos` in the given ID3v2 text encoding (0 Latin-1, 1 UTF-16
// with a byte-order mark, 2 UTF-16BE, 3 UTF-8), up to its terminator or the
// end; `*pos` moves past the terminator. UTF-16 without a byte-order mark is
// read as little-endian, as mutagen does and as the programs that write it
// (Windows ones) meant.
QString ReadId3v2String(const QByteArray& data, int encoding, qsizetype* pos);

// The values of a text frame's data (the encoding byte, then the texts,
// separated by terminators). A terminator at the very end ends the last
// value, it does not start an empty one.
QStringList Id3v2TextValues(const QByteArray& data);

// A size as ID3v2 tag headers and 2.4 frame headers store it: four bytes
// of seven bits each.
QByteArray SynchSafeBytes(uint32_t value);

// A whole frame, header and content, as ID3v2.`version` (3 or 4) stores it.
QByteArray Id3v2FrameBytes(unsigned version, const QByteArray& id, uint16_t flags,
                           const QByteArray& content);

// The standard ID3v2.3 id of an ID3v2.2 frame ("TXT" gives "TEXT", "PIC"
// "APIC"); empty when 2.3 has none.
QByteArray Id3v23IdOf22(const QByteArray& id);

} // namespace zorvane
