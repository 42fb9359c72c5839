#pragma once

#include "TagTexts.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace zorvane {

class CConversionTask;
class ConversionState;

// The product's web address, part of the encoder credit in every output.
inline constexpr char16_t kProductWebAddress[] = u"https://www.quenlor.com/zorvane";

// The list's texts the tag step writes into a tag kind the source lacks, in
// the order it writes them, with the ID3v2.4 frame and the APE key of each.
// Where the source has the tag, its frames and items go out instead.
struct WrittenText {
    const char* frame;
    const char* apeKey;
    QString TagTexts::*text;
};
inline constexpr std::array<WrittenText, 8> kWrittenTexts{{
    {"TPE1", "ARTIST", &TagTexts::artist},
    {"TPE2", "ALBUM ARTIST", &TagTexts::albumArtist},
    {"TALB", "ALBUM", &TagTexts::album},
    {"TRCK", "TRACK", &TagTexts::track},
    {"TIT2", "TITLE", &TagTexts::title},
    {"TCON", "GENRE", &TagTexts::genre},
    {"TDRC", "DATE", &TagTexts::date},
    {"COMM", "COMMENT", &TagTexts::comment},
}};
// The frame and APE key of the encoder credit: the key as written, and in
// upper case, as APE keys compare without regard to case.
inline constexpr char kCreditFrame[] = "TENC";
inline constexpr char kCreditApeItemKey[] = "Encoded By";
inline constexpr char kCreditApeKey[] = "ENCODED BY";

// "Zorvane", CR LF, and the web address: the "encoded by" text of ID3v2 and APE.
QString EncoderCreditText();

// The tags of one output, rendered to bytes: the ID3v2 tag goes in front of
// the audio; the APE tag, the Lyrics3v2 block and the ID3v1 tag after it.
// The encoder writes them with the audio, checking every write, so a full
// disk can never leave an output with half a tag behind a name.
struct RenderedTags {
    QByteArray leading;  // ID3v2 (2.4, or 2.3 for a 2.2 or 2.3 source), or empty
    QByteArray trailing; // APE, Lyrics3v2, ID3v1, or empty
    // The length frame (TLEN) in `leading`, which holds the expected length
    // until the real one is known: its offset (-1: none) and size.
    qsizetype lengthFrameAt = -1;
    qsizetype lengthFrameSize = 0;
    unsigned id3v2Version = 0;
};

// Renders the output's tags: each tag the source has, from task.copiedTags
// (see ReadSourceTags); and for each tag kind the task names
// (sourceTagTypes) that the source does not have, one filled from the task's
// non-empty texts and the encoder credit. tagTypesToWrite gets the kinds
// written, so a source without tags gives an output without tags.
RenderedTags RenderTags(CConversionTask& task);

// `tags.leading` with its length frame holding `milliseconds`, at the same
// size (the padding takes up the difference), so that it can be written over
// the one in the file; empty when it has no length frame.
QByteArray LeadingTagWithLength(const RenderedTags& tags, uint64_t milliseconds);

// Posts "Fail to write tag:  " and the destination path, as an error, with
// why (`detail`, e.g. "No space left on device") for those who show it.
void PostTagWriteFailure(ConversionState& state, const CConversionTask& task,
                         const QString& detail = QString());

} // namespace zorvane
