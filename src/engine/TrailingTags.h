#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

class QIODevice;

namespace zorvane {

// One APE item as the tag stores it: value size, flags, key and its zero,
// value. Kept whole so that it goes out exactly as it came in.
struct ApeItemBytes {
    QByteArray key; // as stored (APE keys compare without regard to case)
    QByteArray bytes;
};

// The tags behind the audio of an MP3 file, as stored. The layouts found are
// the ones players read: [APE] [Lyrics3v2] ID3v1, and an APE tag at the very
// end; the output gets them in that order.
struct TrailingTags {
    QByteArray id3v1;   // the 128 bytes of an ID3v1 tag (even an all-blank one), or empty
    QByteArray lyrics3; // a Lyrics3v2 block from "LYRICSBEGIN" to "LYRICS200", or empty
    bool hasApe = false;
    uint32_t apeVersion = 2000; // 1000 or 2000, as the footer says
    std::vector<ApeItemBytes> apeItems;
    uint64_t apeBytes = 0;    // the APE tag's size in the file
    bool apeTooLarge = false; // an APE tag past the allowed size, left unread
};

// Reads the trailing tags of `file`. An APE tag larger than `maxApeBytes` is
// noted (apeTooLarge) but not read.
TrailingTags ReadTrailingTags(QIODevice& file, uint64_t maxApeBytes);

// An APE item of a UTF-8 text value (flags 0).
QByteArray ApeTextItem(const QByteArray& key, const QByteArray& utf8Value);

// A whole APE tag of the given version around these items: for version 2000
// a header, the items and a footer, as TagLib writes it; version 1000 has no
// header. The item count is the number of items given.
QByteArray RenderApeTag(uint32_t version, const std::vector<QByteArray>& items);

} // namespace zorvane
