#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace TagLib {
class File;
} // namespace TagLib

namespace zorvane {

class CConversionTask;
class ConversionState;

// The most the frames and items copied from one source (pictures included)
// may hold together, so that a file of many frames just under the per-frame
// cap cannot make a conversion hold gigabytes.
inline constexpr uint64_t kMaxCopiedTagBytes = 64ull * 1024 * 1024;

// Reads the source's tags into task.copiedTags, each frame and item as it is
// stored, made true for the output: ID3v2.2 frames become their 2.3
// successors; the encoder credit takes the place of the source's TENC (or
// comes first) and of its "Encoded By" APE item (or comes last); chapter,
// lyric and event times change with the speed; the length frame is marked
// for the output's length; MLLT, SEEK, ASPI and MP3GAIN_* items, which
// describe the source's MPEG frames, are left out. `readPath` names the
// source's bytes (the decoder passes its own open descriptor's /proc path, so
// the tags come from the very file it decodes). Frames too large to hold,
// what goes past kMaxCopiedTagBytes, and frames that cannot be carried over,
// are skipped with a warning line each. Returns 1; 0 after logging
// "File Error: ..." when the source cannot be read.
int ReadSourceTags(ConversionState& state, CConversionTask& task, const QString& readPath);

// Where the footer of an APE tag sits that TagLib 1.13 does not look for: in
// front of a Lyrics3v2 block (and an ID3v1 tag after it). -1 when there is
// none, or when the tag would hold more than kMaxCopiedTagBytes.
long ApeFooterBehindLyrics3(TagLib::File& file);

// The output's ID3v2 major version for the source's (0: none): 2.3 stays
// 2.3 and 2.2, which has no place left to go but 2.3, players read most
// widely, becomes 2.3; everything else is 2.4.
inline unsigned OutputId3v2Version(int sourceVersion) {
    return sourceVersion == 2 || sourceVersion == 3 ? 3u : 4u;
}

} // namespace zorvane
