/*
 * Copies the source file's ID3v2, APE, Lyrics3v2 and ID3v1 tags into the task's CopiedTags,
 * changing what would be untrue of the output. ReadSourceTags opens the file, reads the ID3v2 tag
 * and the trailing tags, builds a TimeScale from the speed setting and the source's sampling rate,
 * and hands them to one Copier, the ID3v2 tag first and the trailing tags after. The Copier
 * converts frames one at a time, rescales timed frames, puts the encoder credit in place and keeps
 * one byte budget across all frames and items. It posts a warning line to the run's log for each
 * thing it leaves out.
 */
#include "TagTransfer.h"

#include "BoundedTagStream.h"
#include "ConversionState.h"
#include "ConversionTask.h"
#include "Id3v2Frames.h"
#include "StreamDamage.h"
#include "TagWriter.h"
#include "TrailingTags.h"
#include "platform/DisplayText.h"
#include "settings/ConversionSettings.h"

#include <QFile>
#include <QtEndian>

#include <taglib/apefooter.h>
#include <taglib/tfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace zorvane {

namespace {

// The value ID3v2 chapters use for an unused time or offset; scaled times are kept below it.
constexpr uint32_t kUnusedOffset = 0xFFFFFFFFu;
// ID3v2 time stamp formats: 2 counts milliseconds and 1 counts MPEG frames.
constexpr uint8_t kMillisecondStamps = 2;
constexpr uint8_t kMpegFrameStamps = 1;

QString IdText(const QByteArray& id) {
    return EscapedForDisplay(QString::fromLatin1(id));
}

bool IsOneOf(const QByteArray& id, std::initializer_list<const char*> ids) {
    return std::any_of(ids.begin(), ids.end(), [&id](const char* other) { return id == other; });
}

uint32_t Be32At(const QByteArray& data, qsizetype at) {
    return qFromBigEndian<quint32>(data.constData() + at);
}

void SetBe32At(QByteArray& data, qsizetype at, uint32_t value) {
    qToBigEndian<quint32>(value, data.data() + at);
}

// Source times to output times: both speed modes change every length by
// 100 / speed.
struct TimeScale {
    // Set to 100 / speed percent: at 125 % a chapter at 60000 ms moves to 48000 ms.
    double factor = 1.0;
    double msPerMpegFrame = 0.0; // 0: the source's frame length is unknown

    uint32_t Ms(double sourceMs) const {
        // The time is rounded, then clamped to one below kUnusedOffset, so a huge time can neither
        // wrap around nor turn into the unused marker.
        const double scaled = std::llround(sourceMs * factor);
        return uint32_t(std::clamp(scaled, 0.0, double(kUnusedOffset - 1)));
    }
    // A time stamp in the given format, in output milliseconds; false when
    // it cannot be converted.
    bool Stamp(int format, uint32_t time, uint32_t* out) const {
        if (format == kMillisecondStamps) {
            *out = Ms(time);
            return true;
        }
        // MPEG-frame stamps become milliseconds only when the source's frame duration is known;
        // any other format fails.
        if (format == kMpegFrameStamps && msPerMpegFrame > 0.0) {
            *out = Ms(double(time) * msPerMpegFrame);
            return true;
        }
        return false;
    }
};

// Layer III: 1152 samples a frame at the MPEG-1 rates, 576 below them.
double MsPerMpegFrame(uint32_t sourceRate) {
    // Outside these rates the duration is unknown, which leaves MPEG-frame stamps unconverted.
    // Example: 44100 Hz gives 1152000 / 44100, about 26.12 ms; 22050 Hz gives 576000 / 22050, the
    // same.
    if (sourceRate < 8000 || sourceRate > 48000) {
        return 0.0;
    }
    return (sourceRate >= 32000 ? 1152.0 : 576.0) * 1000.0 / double(sourceRate);
}

// CHAP: element id, start and end time, start and end byte offset, then the
// frames inside it, which stay as they are.
bool RescaleChapter(QByteArray& data, const TimeScale& scale) {
    // The element id ends at the first zero byte, and four 32-bit values must follow it.
    const qsizetype zero = data.indexOf('\0');
    if (zero < 0 || data.size() < zero + 1 + 16) {
        return false;
    }
    const qsizetype times = zero + 1;
    for (qsizetype at : {times, times + 4}) {
        // A time holding the unused marker is kept as it is.
        if (Be32At(data, at) != kUnusedOffset) {
            SetBe32At(data, at, scale.Ms(Be32At(data, at)));
        }
    }
    // Byte offsets into the source's audio mean nothing in the output's.
    SetBe32At(data, times + 8, kUnusedOffset);
    SetBe32At(data, times + 12, kUnusedOffset);
    return true;
}

// SYLT: encoding, language, stamp format, content type, description, then
// text and time by turns. The times go out in milliseconds.
bool RescaleLyrics(QByteArray& data, const TimeScale& scale) {
    if (data.size() < 6) {
        return false;
    }
    const int encoding = uint8_t(data[0]);
    const int format = uint8_t(data[4]);
    // Six bytes lead: the encoding, three bytes of language, the stamp format and the content
    // type. The description string follows.
    qsizetype pos = 6;
    ReadId3v2String(data, encoding, &pos);
    // Each pass reads one text and the 4-byte time after it; a text without a full time fails the
    // frame.
    while (pos < data.size()) {
        ReadId3v2String(data, encoding, &pos);
        if (pos + 4 > data.size()) {
            return false;
        }
        uint32_t time = 0;
        // One unconvertible stamp fails the whole frame. The data may then be half rewritten, but
        // the caller falls back to the frame's own content.
        if (!scale.Stamp(format, Be32At(data, pos), &time)) {
            return false;
        }
        SetBe32At(data, pos, time);
        pos += 4;
    }
    // Every time is now in milliseconds, so the format byte is set to say so.
    data[4] = char(kMillisecondStamps);
    return true;
}

// ETCO: stamp format, then event type and time by turns.
bool RescaleEvents(QByteArray& data, const TimeScale& scale) {
    // One format byte comes first, then 5 bytes for each event (type and time). So 11 bytes hold
    // two events, and 10 bytes are rejected.
    if (data.isEmpty() || (data.size() - 1) % 5 != 0) {
        return false;
    }
    const int format = uint8_t(data[0]);
    for (qsizetype pos = 1; pos + 5 <= data.size(); pos += 5) {
        uint32_t time = 0;
        if (!scale.Stamp(format, Be32At(data, pos + 1), &time)) {
            return false;
        }
        SetBe32At(data, pos + 1, time);
    }
    data[0] = char(kMillisecondStamps);
    return true;
}

// Called only for CHAP, SYLT and ETCO, so any other id is taken as ETCO.
bool Rescale(const QByteArray& id, QByteArray& data, const TimeScale& scale) {
    if (id == "CHAP") {
        return RescaleChapter(data, scale);
    }
    if (id == "SYLT") {
        return RescaleLyrics(data, scale);
    }
    return RescaleEvents(data, scale);
}

// 2.2's PIC names its image format in three letters where 2.3's APIC has a
// MIME type; the rest is the same.
QByteArray PictureOf22(const QByteArray& pic) {
    // Too short to hold an encoding byte and a format, so it is returned as it is.
    if (pic.size() < 5) {
        return pic;
    }
    // Example: "PNG" gives "image/png" and "jpg" gives "image/jpeg". The encoding byte is kept,
    // and everything from the picture type on follows the new zero-terminated MIME type.
    const QByteArray format = pic.mid(1, 3).toUpper();
    QByteArray mime = "image/" + format.toLower();
    if (format == "JPG") {
        mime = "image/jpeg";
    } else if (format == "-->") {
        mime = "-->"; // a link to the picture
    }
    return pic.left(1) + mime + '\0' + pic.mid(4);
}

QByteArray CreditFrameContent() {
    // Encoding byte 0 (Latin-1) comes in front of the credit text.
    return '\0' + EncoderCreditText().toLatin1();
}

QString FrameCapWarning(const QString& id) {
    return QStringLiteral("Tag frame %1 of the source skipped: it holds more than %2 MB.")
        .arg(id)
        .arg(kMaxTagFrameBytes / (1024 * 1024));
}

QString BudgetWarning(const QString& what) {
    return QStringLiteral("%1 of the source skipped: the copied tags would hold more than %2 MB.")
        .arg(what)
        .arg(kMaxCopiedTagBytes / (1024 * 1024));
}

// Fills task.copiedTags for one source. used counts stored bytes against kMaxCopiedTagBytes, and
// inflateLeft separately limits what compressed frames would inflate to. outVersion decides how
// every built frame is encoded and is set by Id3v2.
class Copier {
public:
    Copier(ConversionState& runState, CConversionTask& copyTask)
        : state(runState), task(copyTask), copied(copyTask.copiedTags) {}

    void Id3v2(const Id3v2Tag& tag, const TimeScale& scale) {
        copied.id3v2Version = tag.version;
        // Set before any frame is built, because CreditFrame and every Id3v2FrameBytes call here
        // depend on outVersion.
        outVersion = OutputId3v2Version(tag.version);
        // Frames the tag reader left out get one warning each, worded by reason.
        for (const SkippedId3v2Frame& skipped : tag.skipped) {
            switch (skipped.reason) {
            case SkippedId3v2Frame::CutShort:
                Warn(QStringLiteral("Tag frame %1 of the source skipped: it runs past the end "
                                    "of the tag.")
                         .arg(skipped.id));
                break;
            case SkippedId3v2Frame::OverBudget:
                Warn(BudgetWarning(QStringLiteral("Tag frame %1").arg(skipped.id)));
                break;
            case SkippedId3v2Frame::TooLarge:
                Warn(FrameCapWarning(skipped.id));
                break;
            }
        }
        for (const Id3v2Frame& frame : tag.frames) {
            Frame(tag, frame, scale);
        }
        // The source had no TENC, so the credit goes in front. That moves the length frame's index
        // in id3v2Frames one place on.
        if (!creditWritten) {
            copied.id3v2Frames.insert(copied.id3v2Frames.begin(), CreditFrame());
            if (copied.lengthFrameAt >= 0) {
                ++copied.lengthFrameAt;
            }
        }
    }

    void Trailing(const TrailingTags& tags) {
        if (tags.apeTooLarge) {
            Warn(QStringLiteral("The APE tag of the source skipped: it holds more than %1 MB.")
                     .arg(kMaxCopiedTagBytes / (1024 * 1024)));
        } else if (tags.hasApe) {
            Ape(tags);
        }
        if (!tags.lyrics3.isEmpty() &&
            Take(uint64_t(tags.lyrics3.size()), QStringLiteral("The Lyrics3v2 block"))) {
            copied.lyrics3 = tags.lyrics3;
        }
        copied.id3v1 = tags.id3v1;
    }

private:
    void Frame(const Id3v2Tag& tag, const Id3v2Frame& source, const TimeScale& scale) {
        Id3v2Frame frame = source;
        // Three-letter ids are mapped to their 2.3 ids, even inside a tag of another version.
        if (tag.version == 2 || frame.id.size() == 3) {
            const QByteArray id = Id3v23IdOf22(frame.id);
            if (id.isEmpty()) {
                Warn(QStringLiteral("Tag frame %1 of the source skipped: ID3v2.3 has no frame "
                                    "for it.")
                         .arg(IdText(frame.id)));
                return;
            }
            if (tag.version == 2 && frame.id == "PIC") {
                frame.content = PictureOf22(frame.content);
            }
            frame.id = id;
        }
        // They map the source's MPEG frames to bytes and times; the output's
        // frames lie elsewhere, so a player would seek wrong by them.
        if (IsOneOf(frame.id, {"MLLT", "SEEK", "ASPI"})) {
            return;
        }
        if (frame.id == kCreditFrame) {
            // The first one becomes the credit; more would contradict it.
            if (!creditWritten) {
                Add(frame.id, CreditFrame());
                creditWritten = true;
            }
            return;
        }
        if (frame.id == "TLEN") {
            // Only the first TLEN gets a slot, an empty placeholder at its place in the order;
            // later ones are dropped.
            if (copied.lengthFrameAt < 0) {
                copied.lengthFrameAt = int(copied.id3v2Frames.size());
                copied.id3v2Frames.emplace_back(); // filled by the tag step
            }
            return;
        }
        if (IsOneOf(frame.id, {"CHAP", "SYLT", "ETCO"})) {
            Timed(tag, frame, scale);
            return;
        }
        const Id3v2FrameFormat format = FrameFormat(tag.version, frame.flags);
        // Compressed frames are checked for their inflated size first. Encrypted ones cannot be
        // checked that way and go out as they came.
        if (format.compressed && !format.encrypted && !InflatesWithinLimits(tag, frame)) {
            return;
        }
        AddUnchanged(tag, frame);
    }

    // Chapters, synchronised lyrics and event times, moved by the speed.
    void Timed(const Id3v2Tag& tag, const Id3v2Frame& frame, const TimeScale& scale) {
        QByteArray data;
        const FrameDataResult result =
            Id3v2FrameData(frame, tag.version, tag.unsynchronised, kMaxTagFrameBytes, &data);
        if (result == FrameDataResult::TooLarge) {
            Warn(FrameCapWarning(IdText(frame.id)));
            return;
        }
        if (result == FrameDataResult::Ok && Rescale(frame.id, data, scale)) {
            // Written plain: its content is no longer what was compressed.
            Add(frame.id, Id3v2FrameBytes(outVersion, frame.id, frame.flags & 0xff00, data));
            return;
        }
        // When the times cannot be read, the frame goes out as it came, with a warning.
        Warn(QStringLiteral("Tag frame %1 of the source copied with its times unchanged: they "
                            "could not be read.")
                 .arg(IdText(frame.id)));
        AddUnchanged(tag, frame);
    }

    void AddUnchanged(const Id3v2Tag& tag, const Id3v2Frame& frame) {
        // 2.2 frames carry no flags.
        uint16_t flags = tag.version == 2 ? 0 : frame.flags;
        // A 2.4 tag unsynchronised as a whole leaves it to each frame to say so.
        if (tag.version == 4 && tag.unsynchronised) {
            // Bit 1 of a 2.4 frame's flags marks that frame as unsynchronised.
            flags |= 0x0002;
        }
        Add(frame.id, Id3v2FrameBytes(outVersion, frame.id, flags, frame.content));
    }

    // A compressed frame goes out as it came, but not one that inflates to
    // more than a frame may hold: a reader after us would choke on it.
    bool InflatesWithinLimits(const Id3v2Tag& tag, const Id3v2Frame& frame) {
        // The limit is whichever is smaller: the per-frame cap or what the inflate budget has
        // left. The warning names the one that was hit.
        const uint64_t allowed = std::min(kMaxTagFrameBytes, inflateLeft);
        uint64_t inflated = 0;
        if (Id3v2FrameData(frame, tag.version, tag.unsynchronised, allowed, nullptr, &inflated) ==
            FrameDataResult::TooLarge) {
            const QString id = IdText(frame.id);
            Warn(allowed < kMaxTagFrameBytes ? BudgetWarning(QStringLiteral("Tag frame %1").arg(id))
                                             : FrameCapWarning(id));
            return false;
        }
        // Only frames that pass use up the inflate budget.
        inflateLeft -= inflated;
        return true;
    }

    void Ape(const TrailingTags& tags) {
        copied.hasApe = true;
        copied.apeVersion = tags.apeVersion;
        bool creditItem = false;
        for (const ApeItemBytes& item : tags.apeItems) {
            // Keys are compared regardless of case, but the item keeps its own key.
            const QByteArray key = item.key.toUpper();
            // MP3Gain's undo and peak data refer to the source's frames.
            if (key.startsWith("MP3GAIN_")) {
                continue;
            }
            // The first credit item is replaced by the credit under its own key; any later ones
            // are dropped.
            if (key == kCreditApeKey) {
                if (!creditItem) {
                    copied.apeItems.push_back(ApeTextItem(item.key, EncoderCreditText().toUtf8()));
                    creditItem = true;
                }
                continue;
            }
            if (Take(uint64_t(item.bytes.size()),
                     QStringLiteral("Tag item %1")
                         .arg(EscapedForDisplay(QString::fromUtf8(item.key))))) {
                copied.apeItems.push_back(item.bytes);
            }
        }
        // The source had no such item, so the credit comes last.
        if (!creditItem) {
            copied.apeItems.push_back(ApeTextItem(kCreditApeItemKey, EncoderCreditText().toUtf8()));
        }
    }

    QByteArray CreditFrame() const {
        return Id3v2FrameBytes(outVersion, kCreditFrame, 0, CreditFrameContent());
    }

    // False, with a warning line, when the frame or item would take the
    // copied bytes past their budget.
    bool Take(uint64_t bytes, const QString& what) {
        // Compared against the remainder so that used + bytes cannot overflow; used never goes
        // past kMaxCopiedTagBytes.
        if (bytes > kMaxCopiedTagBytes - used) {
            Warn(BudgetWarning(what));
            return false;
        }
        used += bytes;
        return true;
    }

    void Add(const QByteArray& id, QByteArray frame) {
        // A frame that does not fit the budget is dropped with a warning.
        if (Take(uint64_t(frame.size()), QStringLiteral("Tag frame %1").arg(IdText(id)))) {
            copied.id3v2Frames.push_back(std::move(frame));
        }
    }

    void Warn(const QString& text) { state.PostLog(text, LogWarning); }

    ConversionState& state;
    CConversionTask& task;
    CopiedTags& copied;
    uint64_t used = 0;
    uint64_t inflateLeft = kMaxCopiedTagBytes;
    unsigned outVersion = 4;
    bool creditWritten = false;
};

} // namespace

// Skips an ID3v1 tag, reads a Lyrics3v2 end, checks that LYRICSBEGIN stands where the size says
// the block begins, and takes the 32 bytes just in front as an APE footer. Example: a 3000-byte
// file with ID3v1 and a 200-byte block gives an end of 2872, a block at 2657 and a footer at 2625.
long ApeFooterBehindLyrics3(TagLib::File& file) {
    constexpr long kFooterSize = 32;
    long end = file.length();
    if (end >= 128) {
        file.seek(end - 128);
        if (file.readBlock(3) == TagLib::ByteVector("TAG", 3)) {
            end -= 128;
        }
    }
    // There must be room for at least a Lyrics3v2 end and an APE footer.
    if (end < kLyrics3EndSize + kFooterSize) {
        return -1;
    }
    file.seek(end - kLyrics3EndSize);
    const TagLib::ByteVector lyricsEnd = file.readBlock(kLyrics3EndSize);
    const long size = lyricsEnd.size() == kLyrics3EndSize ? Lyrics3v2Size(lyricsEnd.data()) : -1;
    // The block and the footer in front of it must both fit within the file.
    if (size < 0 || size + kLyrics3EndSize + kFooterSize > end) {
        return -1;
    }
    const long lyricsStart = end - kLyrics3EndSize - size;
    file.seek(lyricsStart);
    if (file.readBlock(11) != "LYRICSBEGIN") {
        return -1;
    }
    const long footerAt = lyricsStart - kFooterSize;
    file.seek(footerAt);
    const TagLib::ByteVector footerData = file.readBlock(kFooterSize);
    if (footerData.size() != kFooterSize || !footerData.startsWith("APETAGEX")) {
        return -1;
    }
    const TagLib::APE::Footer footer(footerData);
    // The footer must at least count itself, stay within the copy budget and fit, header included,
    // in front of the block.
    if (footer.tagSize() < uint(kFooterSize) || footer.completeTagSize() > kMaxCopiedTagBytes ||
        long(footer.completeTagSize()) > lyricsStart) {
        return -1;
    }
    return footerAt;
}

int ReadSourceTags(ConversionState& state, CConversionTask& task, const QString& readPath) {
    // Cleared first, so nothing from an earlier read of this task is left when the source cannot
    // be opened.
    task.copiedTags = CopiedTags();
    QFile source(readPath);
    if (!source.open(QIODevice::ReadOnly)) {
        // Uses the error left by the failed open, or EIO when none was set.
        const int error = errno != 0 ? errno : EIO;
        state.PostLog(QStringLiteral("File Error: %1").arg(qt_error_string(error)), LogError);
        return 0;
    }
    const Id3v2Tag id3v2 = ReadId3v2Tag(source, kMaxTagFrameBytes, kMaxCopiedTagBytes);
    const TrailingTags trailing = ReadTrailingTags(source, kMaxCopiedTagBytes);
    TimeScale scale;
    scale.factor = 100.0 / double(UsableSpeedPercent(state.settings.speedPercent));
    scale.msPerMpegFrame = MsPerMpegFrame(task.sourceRate);
    Copier copier(state, task);
    // Version 0 means no tag was taken; a nonzero unknownVersion names a tag that was found but
    // not read.
    if (id3v2.version != 0) {
        copier.Id3v2(id3v2, scale);
    } else if (id3v2.unknownVersion != 0) {
        state.PostLog(QStringLiteral("The ID3v2.%1 tag of the source skipped: that version is "
                                     "unknown.")
                          .arg(id3v2.unknownVersion),
                      LogWarning);
    }
    // Trailing tags are copied whether or not an ID3v2 tag was, and they share whatever budget the
    // ID3v2 frames left.
    copier.Trailing(trailing);
    return 1;
}

} // namespace zorvane
