#include "TagWriter.h"

#include "ConversionState.h"
#include "ConversionTask.h"
#include "Id3v2Frames.h"
#include "TagLibText.h"
#include "TagTransfer.h"
#include "TrailingTags.h"
#include "platform/DisplayText.h"
#include "platform/LeadingNumber.h"

#include <taglib/id3v1tag.h>

#include <algorithm>
#include <cmath>

namespace zorvane {

namespace {

// The padding TagLib leaves, so that a tagger can grow the tag in place; it
// also takes up a length frame that grows or shrinks by a digit.
constexpr int kPadding = 1024;

// ID3v1 holds single-byte text.
TagLib::String ToLatin1(const QString& text) {
    return TagLib::String(text.toLatin1().toStdString(), TagLib::String::Latin1);
}

// The leading decimal number of a text ("7/12" gives 7, "2023-05-01" gives
// 2023, "abc" gives 0). ID3v1 has no room for a negative track or year.
unsigned LeadingNumberOf(const QString& text) {
    const LeadingNumber number = ReadLeadingNumber(text);
    return number.negative ? 0u : number.magnitude;
}

QByteArray TagHeader(unsigned version, uint32_t bodySize) {
    return QByteArray("ID3") + char(version) + '\0' + '\0' + SynchSafeBytes(bodySize);
}

// A text frame of one value: 2.4 takes UTF-8, 2.3 UTF-16 with a byte-order
// mark; digits and the credit fit Latin-1 in both.
QByteArray TextFrame(unsigned version, const char* id, const QString& text) {
    QByteArray content;
    const bool latin1 =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    if (latin1) {
        content = '\0' + text.toLatin1();
    } else if (version == 4) {
        content = '\3' + text.toUtf8();
    } else {
        content = QByteArray("\1\xff\xfe", 3);
        content.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    return Id3v2FrameBytes(version, id, 0, content);
}

QByteArray LengthFrame(unsigned version, uint64_t milliseconds) {
    return TextFrame(version, "TLEN", QString::number(milliseconds));
}

// The length the task expects, which the encoder replaces by the real one.
uint64_t ExpectedMilliseconds(const CConversionTask& task) {
    if (task.targetRate == 0 || task.targetRate == uint32_t(-1) || task.targetChannels == 0 ||
        task.targetChannels == uint32_t(-1)) {
        return 0;
    }
    const double frames = double(task.expectedSamples) / double(task.targetChannels);
    return uint64_t(std::llround(frames * 1000.0 / double(task.targetRate)));
}

QByteArray WholeTag(unsigned version, const QByteArray& frames) {
    return TagHeader(version, uint32_t(frames.size() + kPadding)) + frames +
           QByteArray(kPadding, '\0');
}

QByteArray RenderCopiedId3v2(const CConversionTask& task, RenderedTags* rendered) {
    const CopiedTags& copied = task.copiedTags;
    const unsigned version = OutputId3v2Version(copied.id3v2Version);
    QByteArray frames;
    for (size_t i = 0; i < copied.id3v2Frames.size(); ++i) {
        if (int(i) == copied.lengthFrameAt) {
            const QByteArray length = LengthFrame(version, ExpectedMilliseconds(task));
            rendered->lengthFrameAt = 10 + frames.size();
            rendered->lengthFrameSize = length.size();
            frames += length;
        } else {
            frames += copied.id3v2Frames[i];
        }
    }
    rendered->id3v2Version = version;
    return WholeTag(version, frames);
}

// For a source without an ID3v2 tag: the list's texts as 2.4 frames, with
// the credit. An empty text gives no frame, as TagLib's own setters do.
QByteArray RenderListId3v2(const CConversionTask& task, RenderedTags* rendered) {
    constexpr unsigned kVersion = 4;
    QByteArray frames;
    for (const WrittenText& written : kWrittenTexts) {
        const QString& text = task.*written.text;
        if (text.isEmpty()) {
            continue;
        }
        if (written.text == &TagTexts::comment) {
            // Unknown language, no description.
            frames +=
                Id3v2FrameBytes(kVersion, "COMM", 0, QByteArray("\3XXX\0", 5) + text.toUtf8());
        } else {
            frames += TextFrame(kVersion, written.frame, text);
        }
    }
    frames += TextFrame(kVersion, kCreditFrame, EncoderCreditText());
    rendered->id3v2Version = kVersion;
    return WholeTag(kVersion, frames);
}

QByteArray RenderListApe(const CConversionTask& task) {
    std::vector<QByteArray> items;
    for (const WrittenText& written : kWrittenTexts) {
        const QString& text = task.*written.text;
        if (!text.isEmpty()) {
            items.push_back(ApeTextItem(written.apeKey, text.toUtf8()));
        }
    }
    items.push_back(ApeTextItem(kCreditApeItemKey, EncoderCreditText().toUtf8()));
    return RenderApeTag(2000, items);
}

QByteArray RenderListId3v1(const CConversionTask& task) {
    TagLib::ID3v1::Tag tag;
    if (!task.artist.isEmpty())
        tag.setArtist(ToLatin1(task.artist));
    if (!task.album.isEmpty())
        tag.setAlbum(ToLatin1(task.album));
    if (!task.title.isEmpty())
        tag.setTitle(ToLatin1(task.title));
    if (!task.genre.isEmpty())
        tag.setGenre(ToLatin1(task.genre));
    if (!task.comment.isEmpty())
        tag.setComment(ToLatin1(task.comment));
    if (!task.track.isEmpty())
        tag.setTrack(LeadingNumberOf(task.track.section(u'/', 0, 0)));
    if (!task.date.isEmpty())
        tag.setYear(LeadingNumberOf(task.date));
    // As TagLib's own save: an ID3v1 tag with nothing in it is not written.
    return tag.isEmpty() ? QByteArray() : ToQByteArray(tag.render());
}

} // namespace

QString EncoderCreditText() {
    return QStringLiteral("Zorvane\r\n") + QString::fromUtf16(kProductWebAddress);
}

RenderedTags RenderTags(CConversionTask& task) {
    const CopiedTags& copied = task.copiedTags;
    const uint8_t named = task.sourceTagTypes & (TagBitId3v1 | TagBitId3v2 | TagBitApe);
    RenderedTags rendered;
    uint8_t written = 0;
    if (copied.id3v2Version != 0) {
        rendered.leading = RenderCopiedId3v2(task, &rendered);
    } else if (named & TagBitId3v2) {
        rendered.leading = RenderListId3v2(task, &rendered);
    }
    if (!rendered.leading.isEmpty()) {
        written |= TagBitId3v2;
    }
    if (copied.hasApe) {
        rendered.trailing += RenderApeTag(copied.apeVersion, copied.apeItems);
    } else if (named & TagBitApe) {
        rendered.trailing += RenderListApe(task);
    }
    if (!rendered.trailing.isEmpty()) {
        written |= TagBitApe;
    }
    // A Lyrics3v2 block is only ever found in front of an ID3v1 tag.
    rendered.trailing += copied.lyrics3;
    QByteArray id3v1 = copied.id3v1;
    if (id3v1.isEmpty() && (named & TagBitId3v1)) {
        id3v1 = RenderListId3v1(task);
    }
    if (!id3v1.isEmpty()) {
        rendered.trailing += id3v1;
        written |= TagBitId3v1;
    }
    task.tagTypesToWrite = written;
    return rendered;
}

QByteArray LeadingTagWithLength(const RenderedTags& tags, uint64_t milliseconds) {
    if (tags.lengthFrameAt < 0) {
        return QByteArray();
    }
    const QByteArray length = LengthFrame(tags.id3v2Version, milliseconds);
    QByteArray leading = tags.leading;
    leading.replace(tags.lengthFrameAt, tags.lengthFrameSize, length);
    // The padding at the end is all zeros; it gives or takes the difference.
    const qsizetype grown = length.size() - tags.lengthFrameSize;
    if (grown > 0) {
        leading.chop(grown);
    } else {
        leading.append(QByteArray(-grown, '\0'));
    }
    return leading;
}

void PostTagWriteFailure(ConversionState& state, const CConversionTask& task,
                         const QString& detail) {
    state.PostLog(QStringLiteral("Fail to write tag:  ") + EscapedForDisplay(task.destinationPath),
                  LogError, detail);
}

} // namespace zorvane
