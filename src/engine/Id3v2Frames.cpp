/*
 * Locates an ID3v2 tag in a device, lists its frames with their bytes kept as stored, and later
 * decodes or rebuilds single frames. FindId3v2Tag finds the header. ReadId3v2Tag checks it, wraps
 * the body in a TagBody and walks the frame headers with ReadFrameHeader, under a per-frame and a
 * total byte budget. The TagBody either seeks the file or holds a resynchronised copy of a 2.2 or
 * 2.3 tag. Id3v2FrameData then uses FrameFormat to undo unsynchronisation, strip the extra bytes
 * and inflate with zlib, and ReadId3v2String and Id3v2TextValues turn text data into strings.
 */
#include "Id3v2Frames.h"

#include "StreamDamage.h"
#include "platform/DisplayText.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string_view>

namespace zorvane {

namespace {

// The header holds "ID3", major version at [3], revision, flags at [5], then four synchsafe size
// bytes at [6..9].
constexpr int kTagHeaderSize = 10;

// Folds `bytes` bytes, most significant first, through uint8_t so that bytes of 0x80 and above are
// not sign-extended: 00 00 01 02 gives 258. More than four bytes would shift bits out.
uint32_t BigEndian(const char* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | uint8_t(p[i]);
    }
    return value;
}

// Keeps seven bits of each byte, so 00 00 02 01 gives 2 << 7 | 1 = 257, and the largest value is
// 2^28 - 1.
uint32_t SynchSafe(const char* p) {
    return (uint32_t(uint8_t(p[0]) & 0x7f) << 21) | (uint32_t(uint8_t(p[1]) & 0x7f) << 14) |
           (uint32_t(uint8_t(p[2]) & 0x7f) << 7) | (uint32_t(uint8_t(p[3]) & 0x7f));
}

bool IsIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A zero byte fails this test, which is how padding after the last frame ends the frame walk.
bool IsFrameId(const QByteArray& id) {
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), IsIdChar);
}

// The tag's body, either decoded in memory or read from the file on demand,
// so that a tag of a 300 MB cover need not be held to find its frames.
class TagBody {
public:
    // Reads relative to `start` in a device it does not own, which must stay open and unmoved by
    // others while the body is used.
    TagBody(QIODevice& file, qint64 start, qint64 length)
        : device(&file), offset(start), size(length) {}
    explicit TagBody(QByteArray bytes) : decoded(std::move(bytes)), size(decoded.size()) {}

    qint64 Size() const { return size; }
    // Up to `length` bytes at `at`; fewer past the end (of the file, too).
    QByteArray Read(qint64 at, qint64 length) const {
        // A start at or past the end gives an empty array rather than an error.
        if (at >= size) {
            return QByteArray();
        }
        length = std::min(length, size - at);
        if (!device) {
            return decoded.mid(at, length);
        }
        // A failed seek, or a file shorter than the tag header claims, gives fewer bytes than
        // asked; callers detect this by comparing sizes.
        if (!device->seek(offset + at)) {
            return QByteArray();
        }
        return device->read(length);
    }

private:
    // Null selects the in-memory `decoded` bytes instead of the device.
    QIODevice* device = nullptr;
    QByteArray decoded;
    qint64 offset = 0;
    qint64 size = 0;
};

struct FrameHeader {
    QByteArray id;
    // The content size, not counting the frame header.
    uint32_t size = 0;
    uint16_t flags = 0;
};

// 2.2 has a three-byte id and a three-byte size; 2.3 and 2.4 have four id bytes, four size bytes
// and two flag bytes.
int FrameHeaderSize(int version) {
    return version == 2 ? 6 : 10;
}

// iTunes writes plain sizes into 2.4 tags: where the synchsafe reading does
// not land on a frame (or padding) and the plain one does, the plain one is
// meant.
uint32_t Id3v24FrameSize(const TagBody& body, qint64 at, const char* sizeBytes) {
    // Bytes 00 00 01 00 read as 128 synchsafe and 256 plain. Any byte with its top bit set cannot
    // be synchsafe, so plain wins. Values below 128 read the same both ways.
    const uint32_t synchSafe = SynchSafe(sizeBytes);
    const uint32_t plain = BigEndian(sizeBytes, 4);
    const bool hasHighBits = std::any_of(sizeBytes, sizeBytes + 4, [](char c) { return c & 0x80; });
    if (hasHighBits) {
        return plain;
    }
    if (plain == synchSafe) {
        return plain;
    }
    // A size is plausible when the next header would start exactly at the body's end, at a zero
    // byte of padding, or with four frame-id characters; the 10 is the 2.4 frame header size.
    const auto startsFrame = [&body, at](uint32_t size) {
        const qint64 next = at + 10 + qint64(size);
        if (next == body.Size()) {
            return true;
        }
        const QByteArray id = body.Read(next, 4);
        return id.size() == 4 && (id[0] == 0 || IsFrameId(id));
    };
    return !startsFrame(synchSafe) && startsFrame(plain) ? plain : synchSafe;
}

// Returns false when fewer bytes than a header remain or the id holds other than A-Z and 0-9;
// `header` may already be partly filled then.
bool ReadFrameHeader(const TagBody& body, qint64 at, int version, FrameHeader* header) {
    const int headerSize = FrameHeaderSize(version);
    const QByteArray bytes = body.Read(at, headerSize);
    if (bytes.size() < headerSize) {
        return false;
    }
    if (version == 2) {
        header->id = bytes.left(3);
        header->size = BigEndian(bytes.constData() + 3, 3);
        header->flags = 0;
    } else {
        header->id = bytes.left(4);
        // iTunes stores 2.2 ids in 2.3 tags, padded with a zero.
        if (version == 3 && header->id[3] == '\0') {
            header->id.chop(1);
        }
        header->size = version == 4 ? Id3v24FrameSize(body, at, bytes.constData() + 4)
                                    : BigEndian(bytes.constData() + 4, 4);
        // The status byte lands in the high half and the format byte in the low half, as
        // FrameFormat expects.
        header->flags = uint16_t(BigEndian(bytes.constData() + 8, 2));
    }
    return IsFrameId(header->id);
}

QString DisplayId(const QByteArray& id) {
    return EscapedForDisplay(QString::fromLatin1(id));
}

} // namespace

// Linear scan in file order; a duplicate id after the first is never returned.
const Id3v2Frame* Id3v2Tag::Find(const char* id) const {
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [id](const Id3v2Frame& frame) { return frame.id == id; });
    return it == frames.end() ? nullptr : &*it;
}

// FF 00 E0 gives FF E0. FF 00 00 gives FF 00, because the index skips the dropped zero and the
// next zero is copied. A trailing FF is kept.
QByteArray Resynchronised(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes[i]);
        if (uint8_t(bytes[i]) == 0xff && i + 1 < bytes.size() && bytes[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

qint64 FindId3v2Tag(QIODevice& file) {
    // As far as TagLib looks, and no further than this.
    constexpr qint64 kSearched = 64 * 1024;
    if (!file.seek(0)) {
        return -1;
    }
    // Most tags start the file: ten bytes tell.
    QByteArray start = file.read(kTagHeaderSize);
    if (!start.startsWith("ID3")) {
        // Fills the window to kSearched + 4 bytes, so the four-byte MPEG check fits at every
        // scanned offset.
        start += file.read(kSearched + 4 - start.size());
    }
    const auto* bytes = reinterpret_cast<const uchar*>(start.constData());
    // A real header needs "ID3", major version 2 to 4 and size bytes with the top bit clear.
    const auto isTagHeader = [&](qsizetype at) {
        return at + kTagHeaderSize <= start.size() && start.mid(at, 3) == "ID3" &&
               bytes[at + 3] >= 2 && bytes[at + 3] <= 4 &&
               std::none_of(bytes + at + 6, bytes + at + 10, [](uchar b) { return b & 0x80; });
    };
    // A length of 0 means no MPEG frame here, including when fewer than four bytes remain.
    const auto frameHeaderAt = [&](qsizetype at, uint32_t* kind) {
        return at + 4 <= start.size() ? MpegFrameLength(qFromBigEndian<quint32>(bytes + at), kind)
                                      : 0u;
    };
    if (start.startsWith("ID3")) {
        // A file that starts with "ID3" but fails the header check is not scanned further.
        return isTagHeader(0) ? 0 : -1;
    }
    for (qsizetype at = 0; at + 4 <= start.size() && at < kSearched; ++at) {
        if (isTagHeader(at)) {
            return at;
        }
        // Audio before any tag: a frame, and one of the same kind after it.
        uint32_t kind = 0;
        uint32_t nextKind = 0;
        const uint32_t length = frameHeaderAt(at, &kind);
        // One sync-like word may be chance, but two frames of the same kind in a row mean the
        // audio has begun, so no tag is looked for past it.
        if (length != 0 && frameHeaderAt(at + length, &nextKind) != 0 && nextKind == kind) {
            return -1;
        }
    }
    return -1;
}

Id3v2Tag ReadId3v2Tag(QIODevice& file, uint64_t maxFrameBytes, uint64_t maxTotalBytes,
                      const Id3v2FrameFilter& wanted) {
    Id3v2Tag tag;
    const qint64 tagAt = FindId3v2Tag(file);
    // No tag leaves version 0, no frames and size 0.
    if (tagAt < 0 || !file.seek(tagAt)) {
        return tag;
    }
    const QByteArray header = file.read(kTagHeaderSize);
    if (header.size() < kTagHeaderSize || !header.startsWith("ID3") ||
        std::any_of(header.begin() + 6, header.end(), [](char c) { return c & 0x80; })) {
        return tag;
    }
    const int major = uint8_t(header[3]);
    const uint8_t flags = uint8_t(header[5]);
    const uint32_t bodySize = SynchSafe(header.constData() + 6);
    const bool footer = major == 4 && (flags & 0x10);
    // Set before the version check, so a caller can step past even an unreadable tag: a body of
    // 1000 with a footer gives 1020.
    tag.size = kTagHeaderSize + uint64_t(bodySize) + (footer ? 10 : 0);
    // 2.2's compression flag names a scheme that was never defined.
    if (major < 2 || major > 4 || (major == 2 && (flags & 0x40))) {
        tag.unknownVersion = major;
        return tag;
    }
    tag.version = major;
    tag.unsynchronised = flags & 0x80;

    TagBody body(file, tagAt + kTagHeaderSize, bodySize);
    // In 2.2 and 2.3 unsynchronisation covers the frame headers too, so the body must be decoded
    // before frames can be found. 2.4 undoes it per frame in Id3v2FrameData. Decoding holds the
    // whole body, hence the size check first.
    if (tag.unsynchronised && major < 4) {
        if (bodySize > maxTotalBytes + maxFrameBytes) {
            tag.skipped.push_back(
                {QStringLiteral("ID3v2"), bodySize, SkippedId3v2Frame::OverBudget});
            return tag;
        }
        body = TagBody(Resynchronised(body.Read(0, bodySize)));
    }
    qint64 at = 0;
    if (major > 2 && (flags & 0x40)) {
        // 2.3 counts the extended header without its size field, 2.4 with it.
        const QByteArray sizeBytes = body.Read(0, 4);
        if (sizeBytes.size() == 4) {
            // A 2.3 size field of 6 puts the first frame at 10; a 2.4 synchsafe size of 12 puts it
            // at 12.
            at = major == 3 ? 4 + qint64(BigEndian(sizeBytes.constData(), 4))
                            : qint64(SynchSafe(sizeBytes.constData()));
        }
        if (at > body.Size()) {
            at = 0; // a size that cannot be is no extended header
        }
    }
    const int headerSize = FrameHeaderSize(major);
    uint64_t totalRead = 0;
    while (at + headerSize <= body.Size()) {
        FrameHeader frame;
        if (!ReadFrameHeader(body, at, major, &frame)) {
            break; // padding, or bytes that are no frame
        }
        const qint64 contentAt = at + headerSize;
        // `at` moves past the frame before any check, so each `continue` below resumes at the next
        // header.
        at = contentAt + qint64(frame.size);
        if (frame.size == 0) {
            continue; // nothing to keep, and nothing to stop at
        }
        // Content running past the body leaves no way to find later frames, so the walk stops.
        if (at > body.Size()) {
            tag.skipped.push_back({DisplayId(frame.id), frame.size, SkippedId3v2Frame::CutShort});
            break;
        }
        const bool read = !wanted || wanted(frame.id);
        // TooLarge is checked for every frame; the budget counts only frames whose content is
        // read. With a budget of 100 and 70 used, a frame of 40 is OverBudget, but a later frame
        // of 20 is still read. The subtraction cannot wrap, since totalRead only grows by sizes
        // that passed it.
        if (frame.size > maxFrameBytes || (read && frame.size > maxTotalBytes - totalRead)) {
            tag.skipped.push_back({DisplayId(frame.id), frame.size,
                                   frame.size > maxFrameBytes ? SkippedId3v2Frame::TooLarge
                                                              : SkippedId3v2Frame::OverBudget});
            continue;
        }
        Id3v2Frame copy;
        copy.id = frame.id;
        copy.flags = frame.flags;
        copy.size = frame.size;
        // Unwanted frames are listed with their size and empty content.
        if (read) {
            copy.content = body.Read(contentAt, frame.size);
            if (copy.content.size() != qsizetype(frame.size)) {
                tag.skipped.push_back(
                    {DisplayId(frame.id), frame.size, SkippedId3v2Frame::CutShort});
                break; // the file ends inside the tag
            }
            totalRead += frame.size;
        }
        tag.frames.push_back(std::move(copy));
    }
    return tag;
}

// The low byte of `flags` is the format byte, whose bits 2.3 and 2.4 place differently; 2.2 and
// any other version give all flags false.
Id3v2FrameFormat FrameFormat(int version, uint16_t flags) {
    Id3v2FrameFormat format;
    if (version == 3) {
        format.compressed = flags & 0x0080;
        format.encrypted = flags & 0x0040;
        format.grouped = flags & 0x0020;
    } else if (version == 4) {
        format.grouped = flags & 0x0040;
        format.compressed = flags & 0x0008;
        format.encrypted = flags & 0x0004;
        format.unsynchronised = flags & 0x0002;
        format.lengthIndicator = flags & 0x0001;
    }
    return format;
}

namespace {

// Inflates a zlib stream into `out`, or only counts what it gives when `out`
// is null, giving up past `maxBytes`.
FrameDataResult Inflate(const QByteArray& input, uint64_t maxBytes, QByteArray* out,
                        uint64_t* size) {
    // Zero initialisation leaves zlib's allocator fields null, so inflateInit uses its default
    // allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return FrameDataResult::Broken;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    // avail_in is a uInt, so at most UINT_MAX input bytes are offered.
    stream.avail_in = uInt(std::min<qsizetype>(input.size(), UINT_MAX));
    std::array<char, 16 * 1024> chunk{};
    FrameDataResult result = FrameDataResult::Broken;
    uint64_t total = 0;
    if (out) {
        out->clear();
    }
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = chunk.size() - stream.avail_out;
        total += produced;
        // Checked before appending, so `out` never exceeds maxBytes: with 20000, the first 16384
        // bytes are kept and the second chunk gives TooLarge.
        if (total > maxBytes) {
            result = FrameDataResult::TooLarge;
            break;
        }
        if (out) {
            out->append(chunk.data(), qsizetype(produced));
        }
        if (status == Z_STREAM_END) {
            result = FrameDataResult::Ok;
            break;
        }
        // A zlib error, or input used up with no output and no stream end, leaves the result
        // Broken.
        if (status != Z_OK || (produced == 0 && stream.avail_in == 0)) {
            break; // broken, or cut short
        }
    }
    // Runs on every path after a successful inflateInit; `*size` gets the count even when TooLarge
    // or Broken.
    inflateEnd(&stream);
    *size = total;
    return result;
}

} // namespace

FrameDataResult Id3v2FrameData(const Id3v2Frame& frame, int version, bool tagUnsynchronised,
                               uint64_t maxBytes, QByteArray* data, uint64_t* size) {
    uint64_t ignored = 0;
    // Pointing at a local lets the code below write `*size` without null checks.
    size = size ? size : &ignored;
    const Id3v2FrameFormat format = FrameFormat(version, frame.flags);
    QByteArray content = frame.content;
    qsizetype skip = 0;
    // 2.4 content is resynchronised first, then the group byte, the encryption method byte and the
    // four-byte data length are dropped, in that order.
    if (version == 4) {
        if (format.unsynchronised || tagUnsynchronised) {
            content = Resynchronised(content);
        }
        skip = (format.grouped ? 1 : 0) + (format.encrypted ? 1 : 0);
        if (format.lengthIndicator && content.size() >= skip + 4) {
            skip += 4; // the length it inflates to
        }
    } else if (version == 3) {
        if (format.compressed && content.size() >= 4) {
            skip = 4; // the length it inflates to
        }
        skip += (format.encrypted ? 1 : 0) + (format.grouped ? 1 : 0);
    }
    // Encrypted frames return before any output, leaving `*data` and `*size` as the caller set
    // them; Broken and TooLarge below do the same.
    if (format.encrypted) {
        return FrameDataResult::Encrypted;
    }
    // A grouped 2.4 frame with empty content needs a skip of 1 from 0 bytes, so it is Broken.
    if (skip > content.size()) {
        return FrameDataResult::Broken;
    }
    content.remove(0, skip);
    if (!format.compressed) {
        if (uint64_t(content.size()) > maxBytes) {
            return FrameDataResult::TooLarge;
        }
        *size = uint64_t(content.size());
        if (data) {
            *data = std::move(content);
        }
        return FrameDataResult::Ok;
    }
    // The declared length is no limit: a bomb may claim anything.
    return Inflate(content, maxBytes, data, size);
}

QString ReadId3v2String(const QByteArray& data, int encoding, qsizetype* pos) {
    // A position past the end reads as an empty string.
    const qsizetype start = std::min(*pos, data.size());
    if (encoding == 1 || encoding == 2) {
        qsizetype end = start;
        // Steps in two-byte units from `start`, so only an aligned 00 00 pair ends the text: 41 00
        // 00 00 stops at 2, giving "A" and a position of 4.
        while (end + 1 < data.size() && !(data[end] == '\0' && data[end + 1] == '\0')) {
            end += 2;
        }
        const bool terminated = end + 1 < data.size();
        *pos = terminated ? end + 2 : data.size();
        QByteArray text = data.mid(start, std::min(end, data.size()) - start);
        // An odd trailing byte is half a code unit and cannot be decoded.
        if (text.size() % 2 == 1) {
            text.chop(1);
        }
        // Encoding 2 is always big-endian. Encoding 1 follows its byte-order mark, else
        // little-endian.
        QStringConverter::Encoding codec = QStringConverter::Utf16BE;
        if (encoding == 1) {
            codec = QStringConverter::Utf16LE;
            if (text.startsWith("\xfe\xff")) {
                codec = QStringConverter::Utf16BE;
                text.remove(0, 2);
            } else if (text.startsWith("\xff\xfe")) {
                text.remove(0, 2);
            }
        }
        QStringDecoder decoder(codec, QStringDecoder::Flag::Stateless);
        return decoder.decode(text);
    }
    const qsizetype zero = data.indexOf('\0', start);
    const qsizetype end = zero < 0 ? data.size() : zero;
    *pos = zero < 0 ? data.size() : zero + 1;
    const QByteArray text = data.mid(start, end - start);
    // Any encoding other than 1, 2 or 3 is read as Latin-1.
    return encoding == 3 ? QString::fromUtf8(text) : QString::fromLatin1(text);
}

QStringList Id3v2TextValues(const QByteArray& data) {
    QStringList values;
    if (data.isEmpty()) {
        return values;
    }
    const int encoding = uint8_t(data[0]);
    qsizetype pos = 1;
    // Runs at least once, so data of only the encoding byte yields one empty value. 00 'a' 00 'b'
    // 00 yields "a" and "b": the last terminator moves `pos` to the end and stops the loop.
    do {
        values << ReadId3v2String(data, encoding, &pos);
    } while (pos < data.size());
    return values;
}

// Bits above the 28th are dropped: 257 gives 00 00 02 01.
QByteArray SynchSafeBytes(uint32_t value) {
    const char bytes[4] = {char((value >> 21) & 0x7f), char((value >> 14) & 0x7f),
                           char((value >> 7) & 0x7f), char(value & 0x7f)};
    return QByteArray(bytes, 4);
}

QByteArray Id3v2FrameBytes(unsigned version, const QByteArray& id, uint16_t flags,
                           const QByteArray& content) {
    // Content sizes beyond 32 bits are truncated here.
    const auto size = uint32_t(content.size());
    QByteArray header = id.left(4);
    header.resize(4);
    // 2.4 stores the size synchsafe; every other version gets a plain big-endian size.
    if (version == 4) {
        header += SynchSafeBytes(size);
    } else {
        header.resize(8);
        qToBigEndian<quint32>(size, header.data() + 4);
    }
    // Both branches leave eight bytes here; the last two take the flags.
    header.resize(10);
    qToBigEndian<quint16>(flags, header.data() + 8);
    return header + content;
}

QByteArray Id3v23IdOf22(const QByteArray& id) {
    // The 2.2 frames and the 2.3 frames they became; CRM (encrypted meta)
    // has no successor.
    static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
        {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
        {"MLL", "MLLT"}, {"MVI", "MVIN"}, {"MVN", "MVNM"}, {"PCS", "PCST"}, {"PIC", "APIC"},
        {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"},
        {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"},
        {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
        {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
        {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
        {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
        {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TS2", "TSO2"},
        {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"},
        {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
        {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
        {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
        {"WXX", "WXXX"},
    };
    // Ids of other than three characters match no entry and give an empty array.
    const std::string_view wantedId(id.constData(), size_t(id.size()));
    for (const auto& [old, current] : kMap) {
        if (old == wantedId) {
            return QByteArray(current.data(), 4);
        }
    }
    return QByteArray();
}

} // namespace zorvane
