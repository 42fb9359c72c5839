// zorvane-fuzz-seeds: writes the seed corpus of the fuzz targets into a folder.
// Usage: zorvane-fuzz-seeds OUT_FOLDER
//
// Every seed is a small, well-formed (or deliberately damaged) example of what
// the reader and the engine meet in real files, so that mutations start from
// inputs that already reach deep into the tag and frame parsers. Short tones
// at low bitrates keep each one to a few KB, and so each run fast.

#include "Mp3Fixtures.h"
#include "TagFixtures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <cstdio>
#include <functional>
#include <zlib.h>

using namespace zorvane::testing;

namespace {

// Set once by main before any seed is made; SeedPath and both temporary files build on it, so
// every generator relies on main having already created the folder.
QString outFolder;
// Counts only seeds whose generator returned true. totalBytes sums their sizes as read back from
// disk.
int written = 0;
qint64 totalBytes = 0;
// A failing seed sets this and the run goes on with the rest; main then exits with 1 instead of 0.
bool failed = false;

// For example, "tone-8000-mono" becomes OUT/tone-8000-mono.mp3. Names must differ from seed to
// seed, or a later seed overwrites an earlier file and both are counted.
QString SeedPath(const char* name) {
    return outFolder + u'/' + QString::fromLatin1(name) + QStringLiteral(".mp3");
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // An unopenable file yields an empty array, which the callers of BaseToneBytes test for before
    // writing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when the whole buffer was written. Truncate makes a rerun replace an older, longer
    // seed completely.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Records a seed that `make` wrote to its path, or the failure to.
void Seed(const char* name, const std::function<bool(const QString&)>& make) {
    // Seed calls `make` before it returns, so generators may capture loop variables by reference.
    // A failed generator's partial file is removed so that it never enters the corpus. The size is
    // read after `make`, so later patches and truncations count.
    const QString path = SeedPath(name);
    if (!make(path)) {
        std::fprintf(stderr, "zorvane-fuzz-seeds: could not make %s\n", name);
        QFile::remove(path);
        failed = true;
        return;
    }
    ++written;
    totalBytes += QFileInfo(path).size();
}

// The lowest bitrate at which LAME still writes its Info frame: below it the
// frame cannot hold the tag, and LAME leaves it out.
int LowestKbpsWithInfoFrame(int rate) {
    // The default case covers 24000, 44100, 48000 and any other rate.
    switch (rate) {
    case 8000:
        return 24;
    case 11025:
    case 12000:
        return 32;
    case 16000:
        return 40;
    case 22050:
        return 56;
    case 32000:
        return 48;
    default:
        return 64;
    }
}

ToneParams Tone(int rate, int channels, double seconds, int kbps = 0) {
    // A zero or negative kbps picks the table value. For example, Tone(22050, 2, 0.1) gives 56
    // kbps, a 440 Hz left channel and a 660 Hz right one; mono tones leave the right frequency at
    // 0.
    ToneParams tone;
    tone.sampleRate = rate;
    tone.channels = channels;
    tone.seconds = seconds;
    tone.bitrateKbps = kbps > 0 ? kbps : LowestKbpsWithInfoFrame(rate);
    tone.frequencyHz = 440.0;
    tone.rightFrequencyHz = channels == 2 ? 660.0 : 0.0;
    return tone;
}

bool WriteTone(const QString& path, const ToneParams& tone) {
    QString error;
    // The fixture's own error goes to stderr, next to the "could not make" line that Seed prints
    // afterwards.
    if (!WriteToneMp3(path, tone, &error)) {
        std::fprintf(stderr, "zorvane-fuzz-seeds: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The short mono tone that the tag seeds are built on.
constexpr int kBaseRate = 16000;
bool BaseTone(const QString& path) {
    // At 16000 Hz, Tone picks 40 kbps from the table.
    return WriteTone(path, Tone(kBaseRate, 1, 0.2));
}

QByteArray BaseToneBytes() {
    // WriteToneMp3 only writes to a path, so the tone goes through a hidden temporary file. The
    // file is removed whether or not the write worked, and failure yields an empty array.
    const QString path = outFolder + QStringLiteral("/.base.tmp");
    QByteArray bytes;
    if (BaseTone(path)) {
        bytes = ReadAll(path);
    }
    QFile::remove(path);
    return bytes;
}

QByteArray Be16(quint16 v) {
    // Most significant byte first; for example, 1105 (0x0451) becomes 04 51.
    QByteArray out(2, '\0');
    out[0] = char(v >> 8);
    out[1] = char(v);
    return out;
}

QByteArray Be32(quint32 v) {
    // The high half comes first, so 0x12345678 becomes 12 34 56 78.
    return Be16(quint16(v >> 16)) + Be16(quint16(v));
}

QByteArray Le32(quint32 v) {
    // Least significant byte first, as APEv2 stores its numbers; for example, 2000 (0x7D0) becomes
    // D0 07 00 00.
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char(v >> (8 * i));
    }
    return out;
}

QByteArray Digits(int value, int width) {
    // Zero-pads the decimal digits, so Digits(42, 5) gives "00042". Wider values are not cut:
    // 123456 at width 5 stays six digits.
    return QByteArray::number(value).rightJustified(width, '0');
}

// A Latin-1 text frame's content.
QByteArray Text(const char* text) {
    // The leading zero byte is the text encoding byte that comes before the text itself.
    return QByteArray(1, '\0') + QByteArray(text);
}

// An ID3v1 tag: title, artist, album, year, comment with track 3, genre Rock.
QByteArray Id3v1Tag() {
    // Pads each field with zero bytes, and the truncate flag cuts longer text, so the tag is
    // always 3 + 90 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The zero before the track byte marks an
    // ID3v1.1 track number.
    auto field = [](const char* text, int width) {
        return QByteArray(text).leftJustified(width, '\0', true);
    };
    QByteArray tag("TAG");
    tag += field("Seed Title", 30) + field("Seed Artist", 30) + field("Seed Album", 30);
    tag += field("1999", 4) + field("Seed comment", 28) + QByteArray(1, '\0') + char(3);
    tag += char(17);
    return tag;
}

// An APEv2 item; flags bits 1-2: 0 text, 1 binary, 2 external locator.
QByteArray ApeItem(const char* key, const QByteArray& value, quint32 flags) {
    // Layout: value size, flags, zero-terminated key, then the value. For example,
    // ApeItem("Track", "3/9", 0) is 4 + 4 + 5 + 1 + 3 = 17 bytes.
    return Le32(quint32(value.size())) + Le32(flags) + QByteArray(key) + '\0' + value;
}

// An APEv2 tag with header and footer around `items`.
QByteArray ApeTag(const QList<QByteArray>& items) {
    QByteArray body;
    for (const QByteArray& item : items) {
        body += item;
    }
    // Each header and footer built below is 8 + 16 + 8 = 32 bytes, and the size counts the footer
    // but not the header. With the single "Album" item (24 bytes), the size is 56.
    const auto size = quint32(body.size() + 32); // items and footer
    auto frame = [&](bool header) {
        // Bit 31, set in both, says the tag has a header; bit 29, set only in the first, marks
        // that frame as the header itself.
        const quint32 flags = 0x80000000u | (header ? 0x20000000u : 0u); // has a header
        return QByteArray("APETAGEX") + Le32(2000) + Le32(size) + Le32(quint32(items.size())) +
               Le32(flags) + QByteArray(8, '\0');
    };
    // The footer goes last so that a reader scanning back from the end of the file finds it.
    return frame(true) + body + frame(false);
}

// A Lyrics3v2 block: fields, then the size of everything from LYRICSBEGIN.
QByteArray Lyrics3v2() {
    // Each field is a three-letter id, a five-digit size and the data; for example, IND with "11"
    // gives "IND0000211".
    auto field = [](const char* id, const QByteArray& data) {
        return QByteArray(id) + Digits(int(data.size()), 5) + data;
    };
    QByteArray block("LYRICSBEGIN");
    block += field("IND", "11");
    block += field("LYR", "[00:00]la la la\r\n[00:01]lo lo");
    block += field("ETT", "Seed Title");
    block += field("EAR", "Seed Artist");
    // The six-digit size counts LYRICSBEGIN and all fields, but not itself or the LYRICS200
    // trailer that ends the block.
    return block + Digits(int(block.size()), 6) + QByteArray("LYRICS200");
}

// Inserts a zero after every 0xFF, as ID3v2 unsynchronisation does.
QByteArray Unsynchronised(const QByteArray& data) {
    QByteArray out;
    // Every 0xFF gets a zero, including one at the very end: FF FB becomes FF 00 FB.
    for (char c : data) {
        out += c;
        if (uchar(c) == 0xff) {
            out += '\0';
        }
    }
    return out;
}

QByteArray SynchSafe(quint32 v) {
    // Seven bits per byte, most significant first, with the top bit always clear. For example, 200
    // becomes 00 00 01 48, and 0x0fffffff becomes 7F 7F 7F 7F. Bits above 28 are dropped.
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char((v >> (21 - 7 * i)) & 0x7f);
    }
    return out;
}

// An ID3v2.2 frame: a three-letter id and a 24-bit size.
QByteArray Id3v22Frame(const char* id, const QByteArray& data) {
    const auto n = quint32(data.size());
    // Each char() keeps only the low byte, so the size is written as three big-endian bytes.
    return QByteArray(id) + char(n >> 16) + char(n >> 8) + char(n) + data;
}

// A whole ID3v2 tag of `frames` in front of the base tone.
bool TaggedTone(const QString& path, int version, quint8 flags, const QByteArray& frames) {
    // If the base tone cannot be made, this returns false without writing, and Seed then removes
    // the path.
    const QByteArray audio = BaseToneBytes();
    return !audio.isEmpty() &&
           WriteAll(path, Id3v2Header(version, flags, quint32(frames.size())) + frames + audio);
}

// A zlib stream of `data`, as compressed ID3v2 frames hold it.
QByteArray Deflated(const QByteArray& data) {
    // compressBound gives a buffer that is always big enough. compress2 sets `size` to the actual
    // stream length, which the truncate applies. Failure yields an empty stream without a message.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return QByteArray();
    }
    out.truncate(qsizetype(size));
    return out;
}

// The element id and the four times/offsets of a CHAP frame.
QByteArray ChapterStart(const char* elementId) {
    // Start time 0, end time 100, and both offsets set to all ones, all big-endian.
    return QByteArray(elementId) + '\0' + Be32(0) + Be32(100) + Be32(0xffffffffu) +
           Be32(0xffffffffu);
}

// Length in bytes of the MPEG audio frame whose header is `h`; 0 when invalid.
int FrameLength(quint32 h) {
    static const int kBitrates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int kRates[3] = {44100, 48000, 32000};
    // Version field 3 is MPEG-1, 2 is MPEG-2 and 0 is MPEG-2.5. Field value 1 is rejected below,
    // as are rate index 3, bitrate indexes 0 and 15, and any header whose top 11 sync bits are not
    // all set.
    const int version = (h >> 19) & 3;
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    if ((h & 0xffe00000u) != 0xffe00000u || version == 1 || rateIndex == 3 || bitrateIndex == 0 ||
        bitrateIndex == 15) {
        return 0;
    }
    const bool mpeg1 = version == 3;
    // The MPEG-1 rates are halved for MPEG-2 and quartered for MPEG-2.5; rate index 0 gives 44100,
    // 22050 or 11025.
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    const int kbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
    // Bit 9 adds one padding byte. For example, MPEG-1 at 44100 Hz with bitrate index 9 (128 kbps)
    // gives 144000 * 128 / 44100 = 417 bytes by integer division, or 418 with padding.
    return (mpeg1 ? 144000 : 72000) * kbps / rate + int((h >> 9) & 1);
}

// A tone whose first frame carries a VBRI header (Fraunhofer's VBR header,
// always 32 bytes after the frame header) instead of the Info frame.
bool VbriTone(const QString& path) {
    // 44100 Hz is MPEG-1 and Tone picks 64 kbps, so the first frame is 144000 * 64 / 44100 = 208
    // bytes (209 with padding), room enough for the 70 bytes that the checks below need.
    if (!WriteTone(path, Tone(44100, 2, 0.3))) {
        return false;
    }
    InfoFrame info;
    // ReadInfoFrame locates the frame that holds the Info tag; frameOffset is where that frame's
    // four-byte header starts.
    if (!ReadInfoFrame(path, &info) || !info.found) {
        return false;
    }
    QByteArray bytes = ReadAll(path);
    const qint64 at = info.frameOffset;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    // The four header bytes are assembled big-endian, in the form FrameLength expects.
    const quint32 header =
        (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    const int length = FrameLength(header);
    constexpr int kEntries = 4;
    // The header is 26 bytes plus a table of kEntries 16-bit entries, 34 bytes in all. It carries
    // the whole file size and the frame count taken from the Info frame, and each table entry is a
    // quarter of the bytes after the first frame.
    QByteArray vbri = QByteArray("VBRI") + Be16(1) + Be16(1105) + Be16(75) +
                      Be32(quint32(bytes.size())) + Be32(info.frameCount) + Be16(kEntries) +
                      Be16(1) + Be16(2) + Be16(quint16(info.frameCount / kEntries + 1));
    for (int i = 0; i < kEntries; ++i) {
        vbri += Be16(quint16((bytes.size() - length) / kEntries));
    }
    // Checked before anything is changed, so a frame too short for 36 + 34 bytes fails the seed
    // instead of spilling into the next frame.
    if (length < 36 + vbri.size()) {
        return false;
    }
    // Zeroing everything after the header first erases the Info tag, so the VBRI header written
    // next is the only one left in the frame.
    bytes.replace(at + 4, length - 4, QByteArray(length - 4, '\0'));
    bytes.replace(at + 36, vbri.size(), vbri);
    return WriteAll(path, bytes);
}

void ToneSeeds() {
    // Every rate of MPEG-1, -2 and -2.5, mono and stereo, at the lowest
    // bitrate that keeps the Info frame.
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    // Nine rates times two channel counts gives 18 seeds, named like "tone-11025-stereo", before
    // the five extra tones below.
    for (int rate : kRates) {
        for (int channels : {1, 2}) {
            const QByteArray name = QByteArray("tone-") + QByteArray::number(rate) +
                                    (channels == 1 ? "-mono" : "-stereo");
            Seed(name.constData(),
                 [&](const QString& path) { return WriteTone(path, Tone(rate, channels, 0.2)); });
        }
    }
    Seed("tiny-44100-mono",
         [](const QString& path) { return WriteTone(path, Tone(44100, 1, 0.1)); });
    Seed("tiny-22050-stereo",
         [](const QString& path) { return WriteTone(path, Tone(22050, 2, 0.1)); });
    Seed("tiny-8000-mono", [](const QString& path) { return WriteTone(path, Tone(8000, 1, 0.1)); });
    // Same rate and length as the base tone, but written with the silence flag set.
    Seed("tone-silence", [](const QString& path) {
        ToneParams tone = Tone(16000, 1, 0.2);
        tone.silence = true;
        return WriteTone(path, tone);
    });
    Seed("tone-1s-48000-stereo",
         [](const QString& path) { return WriteTone(path, Tone(48000, 2, 1.0)); });
}

void TagSeeds() {
    const TagTexts texts = ExampleTagTexts();
    struct TagSeed {
        const char* name;
        int kinds;
        int version;
    };
    // `kinds` is a mask of the tag types handed to AddTags, and `version` is the ID3v2 version;
    // the ID3v1-only and APE-only seeds still pass 4.
    static const TagSeed kTagSeeds[] = {
        {"tags-id3v1", TagId3v1, 4},
        {"tags-id3v23", TagId3v2, 3},
        {"tags-id3v24", TagId3v2, 4},
        {"tags-ape", TagApe, 4},
        {"tags-all-id3v23", TagId3v1 | TagId3v2 | TagApe, 3},
        {"tags-all-id3v24", TagId3v1 | TagId3v2 | TagApe, 4},
    };
    for (const TagSeed& seed : kTagSeeds) {
        Seed(seed.name, [&](const QString& path) {
            return BaseTone(path) && AddTags(path, seed.kinds, texts, seed.version);
        });
    }
    // A copy of the example texts, so the other seeds keep the plain values. It holds an
    // out-of-range track, a genre in parentheses, an impossible date and a non-ASCII title.
    Seed("tags-odd-texts", [&](const QString& path) {
        TagTexts odd = texts;
        odd.track = QStringLiteral("-300/+9999");
        odd.genre = QStringLiteral("(17)Rock");
        odd.date = QStringLiteral("2021-13-45T25:61");
        odd.title = QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5");
        return BaseTone(path) && AddTags(path, TagId3v2 | TagApe, odd, 4);
    });
    // The cover is added after the tags, onto the already tagged file.
    Seed("cover-id3v23", [&](const QString& path) {
        return BaseTone(path) && AddTags(path, TagId3v2, texts, 3) &&
               AddFrontCover(path, TinyPng(), QStringLiteral("image/png"));
    });
    Seed("cover-id3v24-all-tags", [&](const QString& path) {
        return BaseTone(path) && AddTags(path, TagId3v1 | TagId3v2 | TagApe, texts, 4) &&
               AddFrontCover(path, TinyPng(), QStringLiteral("image/png"));
    });
    Seed("cover-only", [](const QString& path) {
        return BaseTone(path) && AddFrontCover(path, TinyPng(), QStringLiteral("image/png"));
    });
}

void CompressedFrameSeeds() {
    // One temporary tone serves as the audio source for all four generated seeds and is removed at
    // the end. If it cannot be made, none of this group's seeds are written.
    const QString audio = outFolder + QStringLiteral("/.audio.tmp");
    if (!BaseTone(audio)) {
        failed = true;
        return;
    }
    for (int version : {3, 4}) {
        // Each version is paired with a 2048-byte and a 1 MiB (1048576) inflated size, giving
        // names like "compressed-picture-id3v24-1048576".
        for (quint64 inflated : {quint64(2048), quint64(1) << 20}) {
            const QByteArray name = QByteArray("compressed-picture-id3v2") +
                                    QByteArray::number(version) + "-" +
                                    QByteArray::number(inflated);
            Seed(name.constData(), [&](const QString& path) {
                return WriteCompressedPictureMp3(audio, path, version, inflated,
                                                 QStringLiteral("Title"), QStringLiteral("Artist"));
            });
        }
    }
    Seed("compressed-picture-truncated", [&](const QString& path) {
        // The compressed picture sits between two plain text frames, so a reader must get past it
        // to reach TPE1.
        const QByteArray frames = Id3v2Frame(4, "TIT2", Text("Title")) +
                                  CompressedPictureFrame(4, 4096, true) +
                                  Id3v2Frame(4, "TPE1", Text("Artist"));
        return TaggedTone(path, 4, 0, frames);
    });
    // Only reached after the temporary file was made; the early return above leaves nothing to
    // remove.
    QFile::remove(audio);
}

void HandMadeId3v2Seeds() {
    Seed("id3v24-chapters", [](const QString& path) {
        const QByteArray inner = Id3v2Frame(4, "TIT2", Text("Chapter one"));
        // The chapter holds its own TIT2 after the start fields.
        const QByteArray chap = Id3v2Frame(4, "CHAP", ChapterStart("ch1") + inner);
        // The CTOC holds the element id "toc", flags byte 0x03, an entry count of 1, the child id
        // "ch1" and then its own TIT2.
        const QByteArray toc =
            Id3v2Frame(4, "CTOC",
                       QByteArray("toc") + '\0' + char(0x03) + char(1) + QByteArray("ch1") + '\0' +
                           Id3v2Frame(4, "TIT2", Text("Contents")));
        return TaggedTone(path, 4, 0, toc + chap + Id3v2Frame(4, "TIT2", Text("Book")));
    });
    Seed("id3v23-nested-chapters", [](const QString& path) {
        QByteArray frame = Id3v2Frame(3, "TIT2", Text("Deepest"));
        // Each pass wraps the previous frame in a CHAP, so three CHAPs end up around the one TIT2.
        for (int depth = 0; depth < 3; ++depth) {
            frame = Id3v2Frame(3, "CHAP", ChapterStart("c") + frame);
        }
        return TaggedTone(path, 3, 0, frame);
    });
    // Past what the tag guard lets TagLib walk: nesting deeper than it allows,
    // chapter frames whose length indicator makes TagLib count the frames
    // after them again and again, and more tag headers than it measures.
    Seed("id3v24-chapters-too-deep", [](const QString& path) {
        // Ten CHAP levels, with a top-level TPE1 after them so that a reader that stops descending
        // still has a frame to reach.
        QByteArray frame = Id3v2Frame(4, "TIT2", Text("Deepest"));
        for (int depth = 0; depth < 10; ++depth) {
            frame = Id3v2Frame(4, "CHAP", ChapterStart("c") + frame);
        }
        return TaggedTone(path, 4, 0, frame + Id3v2Frame(4, "TPE1", Text("After")));
    });
    Seed("id3v23-unsynchronised-chapters-too-deep", [](const QString& path) {
        // The 0xFF in the text makes unsynchronisation insert a zero. Header flag 0x80 marks the
        // whole tag as unsynchronised.
        QByteArray frame = Id3v2Frame(3, "TIT2", Text("Deepest \xff"));
        for (int depth = 0; depth < 10; ++depth) {
            frame = Id3v2Frame(3, "CHAP", ChapterStart("c") + frame);
        }
        return TaggedTone(path, 3, 0x80, Unsynchronised(frame));
    });
    Seed("id3v24-chapters-length-indicator", [](const QString& path) {
        QByteArray frames;
        // Sixteen CHAP frames, each with frame flag 0x01 and the largest value a synch-safe length
        // can hold, 0x0fffffff.
        for (int i = 0; i < 16; ++i) {
            const QByteArray content = ChapterStart("c") + Id3v2Frame(4, "TIT2", Text("T"));
            // A length past the frame's own end makes TagLib read on into the
            // frames after it.
            frames += Id3v2Frame(4, "CHAP", SynchSafe(0x0fffffff) + content, 0x01);
        }
        return TaggedTone(path, 4, 0, frames);
    });
    // Compressed chapter frames: the guard inflates them to find the frames
    // inside, and hides those that inflate past what it lets it keep.
    for (quint32 padding : {quint32(0), quint32(80000)}) {
        // Padding 0 gives a small chapter, and 80000 zero bytes deflate to little but inflate past
        // 64 KiB.
        const QByteArray name = QByteArray("id3v24-compressed-chapter-") +
                                (padding == 0 ? "small" : "inflating-past-64k");
        Seed(name.constData(), [padding](const QString& path) {
            const QByteArray content = ChapterStart("c") + Id3v2Frame(4, "TIT2", Text("Inside")) +
                                       QByteArray(qsizetype(padding), '\0');
            // Frame flags 0x09 pair compression with a data length indicator, which holds the
            // inflated size ahead of the zlib stream.
            const QByteArray stored = SynchSafe(quint32(content.size())) + Deflated(content);
            return TaggedTone(path, 4, 0,
                              Id3v2Frame(4, "CHAP", stored, 0x09) +
                                  Id3v2Frame(4, "TPE1", Text("After")));
        });
    }
    Seed("id3v2-many-empty-tags", [](const QString& path) {
        QByteArray tags;
        for (int i = 0; i < 80; ++i) {
            // Eighty header-only tags of size 0, alternating between versions 3 and 4, in front of
            // the audio.
            tags += Id3v2Header(i % 2 == 0 ? 3 : 4, 0, 0);
        }
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() && WriteAll(path, tags + audio);
    });
    Seed("id3v24-unsynchronised-frame", [](const QString& path) {
        // Unsynchronised, with the data length indicator that then comes first.
        const QByteArray text = Text("A\xff\xe0Z");
        // The indicator holds the 5-byte size before unsynchronisation; unsynchronisation makes it
        // 6 bytes. Frame flags 0x03 select unsynchronisation and the indicator.
        const QByteArray data = SynchSafe(quint32(text.size())) + Unsynchronised(text);
        return TaggedTone(
            path, 4, 0, Id3v2Frame(4, "TIT2", data, 0x03) + Id3v2Frame(4, "TPE1", Text("Artist")));
    });
    Seed("id3v23-unsynchronised-tag", [](const QString& path) {
        // After unsynchronisation, the FF FB in the title becomes FF 00 FB.
        const QByteArray frames =
            Id3v2Frame(3, "TIT2", Text("Title \xff\xfb")) + Id3v2Frame(3, "TPE1", Text("Artist"));
        return TaggedTone(path, 3, 0x80, Unsynchronised(frames));
    });
    Seed("id3v24-extended-header-footer", [](const QString& path) {
        // A version 2.4 extended header: synch-safe size 6, a flag-byte count of 1 and no flags
        // set. A frame and 16 padding bytes follow it.
        const QByteArray body = SynchSafe(6) + char(1) + char(0) +
                                Id3v2Frame(4, "TIT2", Text("Title")) + QByteArray(16, '\0');
        // Flags 0x50 announce both the extended header and a footer.
        const QByteArray header = Id3v2Header(4, 0x50, quint32(body.size()));
        // The footer repeats the header with its id changed to "3DI".
        QByteArray footer = header;
        footer.replace(0, 3, "3DI");
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() && WriteAll(path, header + body + footer + audio);
    });
    Seed("id3v23-extended-header", [](const QString& path) {
        // A version 2.3 extended header: size 6, no flags and a padding size of 8, matched by the
        // 8 zero bytes after TALB. Header flag 0x40 announces it.
        const QByteArray body = Be32(6) + Be16(0) + Be32(8) + Id3v2Frame(3, "TALB", Text("Album")) +
                                QByteArray(8, '\0');
        return TaggedTone(path, 3, 0x40, body);
    });
    Seed("id3v22", [](const QString& path) {
        // The explicit length 13 keeps the embedded zero bytes, which a plain C string would stop
        // at. The data is encoding, "eng", description, terminator and text.
        return TaggedTone(path, 2, 0,
                          Id3v22Frame("TT2", Text("Old title")) +
                              Id3v22Frame("TP1", Text("Old artist")) +
                              Id3v22Frame("COM", QByteArray("\0engdesc\0text", 13)));
    });
    // Two complete tags back to back, a version 2.4 tag and then a version 2.3 tag, before the
    // audio.
    Seed("id3v2-twice", [](const QString& path) {
        const QByteArray first = Id3v2Frame(4, "TIT2", Text("First"));
        const QByteArray second = Id3v2Frame(3, "TIT2", Text("Second"));
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() &&
               WriteAll(path, Id3v2Header(4, 0, quint32(first.size())) + first +
                                  Id3v2Header(3, 0, quint32(second.size())) + second + audio);
    });
    // A hundred 'x' bytes come first, so the tag does not start at offset 0.
    Seed("id3v2-after-junk", [](const QString& path) {
        const QByteArray frames = Id3v2Frame(4, "TIT2", Text("Late"));
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() &&
               WriteAll(path, QByteArray(100, 'x') + Id3v2Header(4, 0, quint32(frames.size())) +
                                  frames + audio);
    });
    // An empty data argument gives MCDI a size of 0.
    Seed("id3v23-empty-frame-then-more", [](const QString& path) {
        // A frame of size 0 in the middle, as a ripper wrote it.
        return TaggedTone(path, 3, 0,
                          Id3v2Frame(3, "TIT2", Text("Before")) + Id3v2Frame(3, "MCDI", {}) +
                              Id3v2Frame(3, "TALB", Text("After")) +
                              Id3v2Frame(3, "TRCK", Text("18/19")));
    });
    Seed("id3v23-utf16-without-bom", [](const QString& path) {
        // Encoding byte 1, followed by little-endian byte pairs with no byte order mark; the
        // explicit length keeps the zeros.
        const QByteArray le = QByteArray("\1T\0i\0t\0l\0\xe9\0", 11);
        return TaggedTone(path, 3, 0, Id3v2Frame(3, "TIT2", le) + Id3v2Frame(3, "TPE1", le));
    });
    Seed("id3v24-values-and-timed-frames", [](const QString& path) {
        // SYLT: encoding, language, two bytes, a description, then two text entries, each followed
        // by a 32-bit time.
        const QByteArray sylt = QByteArray("\0eng\2\1desc\0line\0", 16) + Be32(500) +
                                QByteArray("next\0", 5) + Be32(1500);
        // ETCO: one byte, then one event byte and its 32-bit time.
        const QByteArray etco = QByteArray("\2\3", 2) + Be32(250);
        // TPE1 uses encoding 3 with a zero between two values, and the PRIV owner string has no
        // terminator in its 17 bytes.
        return TaggedTone(path, 4, 0,
                          Id3v2Frame(4, "TPE1", QByteArray("\3piman\0jzig", 11)) +
                              Id3v2Frame(4, "COMM", QByteArray("\0eng\0one\0two", 12)) +
                              Id3v2Frame(4, "SYLT", sylt) + Id3v2Frame(4, "ETCO", etco) +
                              Id3v2Frame(4, "TLEN", Text("99999")) +
                              Id3v2Frame(4, "PRIV", QByteArray("owner-without-end", 17)));
    });
    Seed("id3v22-mapped-frames", [](const QString& path) {
        // Version 2.2 ids, among them PIC, whose data is encoding 0, format "PNG", picture type 3
        // and an empty description before the PNG bytes.
        return TaggedTone(path, 2, 0,
                          Id3v22Frame("TXT", Text("Lyricist")) + Id3v22Frame("TDA", Text("1505")) +
                              Id3v22Frame("TIM", Text("1230")) + Id3v22Frame("TOR", Text("1999")) +
                              Id3v22Frame("PIC", QByteArray("\0PNG\3\0", 6) + TinyPng()) +
                              Id3v22Frame("CRM", Text("gone")) + Id3v22Frame("TLE", Text("1")));
    });
    Seed("id3v24-comment-and-genre", [](const QString& path) {
        // The COMM data is encoding, language, description, terminator and text.
        const QByteArray comm = QByteArray(1, '\0') + QByteArray("eng") + "desc" + '\0' + "text";
        return TaggedTone(path, 4, 0,
                          Id3v2Frame(4, "COMM", comm) + Id3v2Frame(4, "TCON", Text("(17)")) +
                              Id3v2Frame(4, "TRCK", Text("7/15")) +
                              Id3v2Frame(4, "TDRC", Text("2021")));
    });
}

// These tags come after the audio, with ID3v1 always last in the file.
void TrailingTagSeeds() {
    Seed("ape-binary-items", [](const QString& path) {
        // A binary item, flag 1 << 1, whose value is a zero-terminated file name followed by the
        // PNG bytes.
        const QByteArray cover = QByteArray("cover.png") + '\0' + TinyPng();
        const QByteArray ape =
            ApeTag({ApeItem("Title", "Seed Title", 0), ApeItem("Artist", "Seed Artist", 0),
                    ApeItem("Cover Art (Front)", cover, 1 << 1),
                    ApeItem("Binary", QByteArray("\x00\x01\x02\xff", 4), 1 << 1),
                    ApeItem("Related", "http://localhost/", 2 << 1), ApeItem("Track", "3/9", 0)});
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() && WriteAll(path, audio + ape + Id3v1Tag());
    });
    Seed("lyrics3v2", [](const QString& path) {
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() && WriteAll(path, audio + Lyrics3v2() + Id3v1Tag());
    });
    Seed("ape-lyrics3v2-id3v1", [](const QString& path) {
        const QByteArray ape = ApeTag({ApeItem("Album", "Seed Album", 0)});
        const QByteArray audio = BaseToneBytes();
        return !audio.isEmpty() && WriteAll(path, audio + ape + Lyrics3v2() + Id3v1Tag());
    });
}

void DamagedSeeds() {
    // At 16000 Hz, each frame holds 576 samples, so 3 seconds claims 48000 / 576 = 83 frames and
    // one hour claims 100000.
    Seed("info-claims-3s", [](const QString& path) {
        return BaseTone(path) && PatchInfoFrameCount(path, 3 * kBaseRate / 576);
    });
    Seed("info-claims-1h", [](const QString& path) {
        return BaseTone(path) && PatchInfoFrameCount(path, 3600 * kBaseRate / 576);
    });
    Seed("info-claims-0-frames",
         [](const QString& path) { return BaseTone(path) && PatchInfoFrameCount(path, 0); });
    Seed("info-claims-1-frame",
         [](const QString& path) { return BaseTone(path) && PatchInfoFrameCount(path, 1); });
    Seed("vbri-instead-of-info", VbriTone);
    // 32000 Hz is MPEG-1. Only the four bytes of the tag id at tagOffset are replaced, and the
    // rest of the Info data stays as written.
    Seed("xing-instead-of-info", [](const QString& path) {
        InfoFrame info;
        if (!WriteTone(path, Tone(32000, 1, 0.2)) || !ReadInfoFrame(path, &info) || !info.found) {
            return false;
        }
        QByteArray bytes = ReadAll(path);
        bytes.replace(info.tagOffset, 4, "Xing");
        return WriteAll(path, bytes);
    });
    // Keeps the first half of the base tone's bytes.
    Seed("cut-in-half", [](const QString& path) {
        return BaseTone(path) && TruncateFile(path, QFileInfo(path).size() / 2);
    });
    Seed("cut-after-info-frame", [](const QString& path) {
        // Keeps only the 160 bytes after the start of the Info tag.
        InfoFrame info;
        return BaseTone(path) && ReadInfoFrame(path, &info) && info.found &&
               TruncateFile(path, info.tagOffset + 160);
    });
    // Three bytes are fewer than one four-byte frame header.
    Seed("cut-in-first-header",
         [](const QString& path) { return BaseTone(path) && TruncateFile(path, 3); });
    // Keeps only the first 40 bytes of the tagged file.
    Seed("cut-in-id3v2", [](const QString& path) {
        const TagTexts texts = ExampleTagTexts();
        return BaseTone(path) && AddTags(path, TagId3v2, texts, 4) && TruncateFile(path, 40);
    });
    Seed("zeros-appended", [](const QString& path) {
        // Asks TruncateFile for 700 bytes more than the file holds.
        return BaseTone(path) && TruncateFile(path, QFileInfo(path).size() + 700);
    });
    Seed("not-mp3", [](const QString& path) { return WriteNotMp3(path); });
    Seed("empty", [](const QString& path) { return WriteEmptyFile(path); });
}

} // namespace

// Exits with 2 on bad usage, and with 1 if the folder cannot be made or any seed failed. Each
// group of seeds cleans up its own temporary files, so the groups could run in any order.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvane-fuzz-seeds OUT_FOLDER\n");
        return 2;
    }
    // decodeName reads the argument in the local 8-bit encoding, as it came from the command line.
    outFolder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(outFolder)) {
        std::fprintf(stderr, "zorvane-fuzz-seeds: cannot make %s\n", argv[1]);
        return 1;
    }
    ToneSeeds();
    TagSeeds();
    CompressedFrameSeeds();
    HandMadeId3v2Seeds();
    TrailingTagSeeds();
    DamagedSeeds();
    // The summary is printed even when some seeds failed; the counts cover only the seeds that
    // were written.
    std::printf("%d seeds, %lld bytes, in %s\n", written, static_cast<long long>(totalBytes),
                argv[1]);
    return failed ? 1 : 0;
}
