/*
 * Finds and rebuilds the tags that sit behind an MP3's audio. ReadTrailingTags works back from the
 * file's end: first an ID3v1 tag in the last 128 bytes, then a Lyrics3v2 block ending just before
 * it, then an APE footer ending where those start. Each piece found moves the end back. ReadApe
 * keeps each APE item's raw bytes, and RenderApeTag with ApeTextItem builds a tag from such items,
 * so copied items go out unchanged.
 */
#include "TrailingTags.h"

#include "StreamDamage.h"

#include <QIODevice>
#include <QtEndian>

namespace zorvane {

namespace {

constexpr qint64 kApeFooterSize = 32;
constexpr qint64 kId3v1Size = 128;
constexpr uint32_t kApeHasHeader = 0x80000000u;
constexpr uint32_t kApeIsHeader = 0x20000000u;

// A negative offset or a failed seek gives empty bytes, and a short read gives fewer bytes, so
// callers compare sizes before using the contents.
QByteArray ReadAt(QIODevice& file, qint64 at, qint64 length) {
    if (at < 0 || !file.seek(at)) {
        return QByteArray();
    }
    return file.read(length);
}

// The caller must guarantee four bytes at `at`: the footer's size check and the item loop's bound
// do this.
uint32_t Le32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QByteArray Le32Bytes(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// The items of an APE tag whose footer is at `footerAt`; false when the
// footer is none or the tag does not fit in front of it.
bool ReadApe(QIODevice& file, qint64 footerAt, uint64_t maxBytes, TrailingTags* tags) {
    const QByteArray footer = ReadAt(file, footerAt, kApeFooterSize);
    if (footer.size() != kApeFooterSize || !footer.startsWith("APETAGEX")) {
        return false;
    }
    const uint32_t version = Le32(footer, 8);
    const uint32_t size = Le32(footer, 12); // items and footer
    const uint32_t count = Le32(footer, 16);
    const uint32_t flags = Le32(footer, 20);
    // The size field counts the items and the footer but not the header. With a size of 100, the
    // items start 68 bytes before the footer.
    const qint64 itemsAt = footerAt + kApeFooterSize - qint64(size);
    if (size < kApeFooterSize || itemsAt < 0) {
        return false;
    }
    tags->hasApe = true;
    tags->apeVersion = version == 1000 ? 1000 : 2000;
    // The header is counted here: a size of 100 with the has-header flag gives 132.
    tags->apeBytes = size + ((flags & kApeHasHeader) ? kApeFooterSize : 0);
    // An oversized tag still sets hasApe, but it has no items.
    if (size > maxBytes) {
        tags->apeTooLarge = true;
        return true;
    }
    const QByteArray items = ReadAt(file, itemsAt, size - kApeFooterSize);
    qsizetype at = 0;
    // Each item is a value size, flags, a zero-ended key from offset 8, and the value. Nine bytes
    // is the least that holds both fields and the key's zero.
    for (uint32_t i = 0; i < count && at + 9 <= items.size(); ++i) {
        const uint32_t valueSize = Le32(items, at);
        const qsizetype keyEnd = items.indexOf('\0', at + 8);
        // The value must fit after the key's zero. The item kept runs from its size field to the
        // end of its value.
        if (keyEnd < 0 || qint64(valueSize) > items.size() - keyEnd - 1) {
            break; // the rest is damaged; what came before is kept
        }
        const qsizetype end = keyEnd + 1 + qsizetype(valueSize);
        tags->apeItems.push_back({items.mid(at + 8, keyEnd - at - 8), items.mid(at, end - at)});
        at = end;
    }
    return true;
}

} // namespace

TrailingTags ReadTrailingTags(QIODevice& file, uint64_t maxApeBytes) {
    TrailingTags tags;
    qint64 end = file.size();
    if (end >= kId3v1Size) {
        QByteArray id3v1 = ReadAt(file, end - kId3v1Size, kId3v1Size);
        if (id3v1.size() == kId3v1Size && id3v1.startsWith("TAG")) {
            tags.id3v1 = std::move(id3v1);
            end -= kId3v1Size;
        }
    }
    // Lyrics3v2 stands right before an ID3v1 tag, or it is none.
    if (!tags.id3v1.isEmpty() && end >= kLyrics3EndSize) {
        const QByteArray last = ReadAt(file, end - kLyrics3EndSize, kLyrics3EndSize);
        const long size = last.size() == kLyrics3EndSize ? Lyrics3v2Size(last.constData()) : -1;
        const qint64 start = end - kLyrics3EndSize - qint64(size);
        if (size >= 0 && start >= 0 && ReadAt(file, start, 11) == "LYRICSBEGIN") {
            tags.lyrics3 = ReadAt(file, start, end - start);
            end = start;
        }
    }
    if (end >= kApeFooterSize) {
        ReadApe(file, end - kApeFooterSize, maxApeBytes, &tags);
    }
    return tags;
}

QByteArray ApeTextItem(const QByteArray& key, const QByteArray& utf8Value) {
    return Le32Bytes(uint32_t(utf8Value.size())) + Le32Bytes(0) + key + '\0' + utf8Value;
}

QByteArray RenderApeTag(uint32_t version, const std::vector<QByteArray>& items) {
    QByteArray body;
    for (const QByteArray& item : items) {
        body += item;
    }
    // Each frame's size is body plus footer, excluding the header, as ReadApe expects. The header
    // differs from the footer only by the is-header flag.
    const bool header = version != 1000;
    const auto frame = [&](uint32_t flags) {
        return QByteArray("APETAGEX") + Le32Bytes(version) +
               Le32Bytes(uint32_t(body.size() + kApeFooterSize)) +
               Le32Bytes(uint32_t(items.size())) + Le32Bytes(flags) + QByteArray(8, '\0');
    };
    const uint32_t flags = header ? kApeHasHeader : 0;
    return (header ? frame(flags | kApeIsHeader) : QByteArray()) + body + frame(flags);
}

} // namespace zorvane
