#include "InfoReader.h"

#include "FileListColumns.h"
#include "engine/BoundedTagStream.h"
#include "engine/ConversionTask.h"
#include "engine/EngineContext.h"
#include "engine/Id3v2Frames.h"
#include "engine/StreamDamage.h"
#include "engine/TagLibText.h"
#include "engine/TagTransfer.h"
#include "platform/LeadingNumber.h"
#include "platform/MessageSink.h"

#include <QFile>
#include <QRegularExpression>

#include <mpg123.h>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/audioproperties.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Opening a FIFO, a device or a socket would block until someone writes to
// it, or read forever, so only regular files (or links to one) are opened.
bool IsRegularFile(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

uint32_t BigEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// True when the file's first MPEG audio frame is a Xing or Info frame that
// counts the frames of the stream. Only then is the decoder's length after
// opening exact: without one, libmpg123 guesses from the file's size and the
// first frame's bitrate, counting everything that is not audio (a tag with
// cover art in front, the padding of frames) as audio too. A VBRI frame is
// no help, since libmpg123 does not read it.
bool HasFrameCountFrame(int fd) {
    unsigned char id3[10];
    if (::pread(fd, id3, sizeof id3, 0) != ssize_t(sizeof id3)) {
        return false;
    }
    off_t audioStart = 0;
    if (std::memcmp(id3, "ID3", 3) == 0) {
        const off_t size = off_t(id3[6] & 0x7f) << 21 | off_t(id3[7] & 0x7f) << 14 |
                           off_t(id3[8] & 0x7f) << 7 | off_t(id3[9] & 0x7f);
        const bool footer = (id3[5] & 0x10) != 0;
        audioStart = 10 + size + (footer ? 10 : 0);
    }
    // The decoder skips a little junk between the tag and the first frame;
    // a few kilobytes cover what encoders and taggers leave there.
    constexpr int kSearch = 4096;
    constexpr int kFrameStart = 4 + 2 + 32 + 12; // header, CRC, side info, tag and count
    unsigned char bytes[kSearch + kFrameStart];
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, audioStart);
    for (ssize_t at = 0; at + kFrameStart <= got; ++at) {
        const unsigned char* frame = bytes + at;
        uint32_t kind = 0;
        const bool layer3 = ((frame[1] >> 1) & 3) == 1;
        if (!layer3 || MpegFrameLength(BigEndian32(frame), &kind) == 0) {
            continue;
        }
        const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
        const bool mono = (frame[3] >> 6) == 3;
        const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        // Encoders disagree on whether the tag follows the CRC; look at both.
        for (const int offset : {4 + sideInfo, 4 + 2 + sideInfo}) {
            const unsigned char* tag = frame + offset;
            if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) {
                continue;
            }
            const bool counts = (BigEndian32(tag + 4) & 1) != 0;
            return counts && BigEndian32(tag + 8) > 0;
        }
        return false;
    }
    return false;
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd; }

private:
    int fd;
};

// ID3v1 holds single-byte text, which TagLib hands over as Latin-1.
QString FromId3v1(const TagLib::String& text) {
    return QString::fromLatin1(text.to8Bit(false));
}

// Writes a tag column only while it is empty: the readers run from the most
// to the least capable tag kind, so the first one to have a field wins it.
bool FillIfEmpty(InfoRowSink& row, int column, const QString& text) {
    if (!row.CellText(column).isEmpty()) {
        return false;
    }
    row.SetCellText(column, text);
    if (QString* field = TagTextOfColumn(row.Info(), column)) {
        *field = text;
    }
    return true;
}

// A track number as atoi reads it, kept modulo 256 for sorting.
uint8_t LeadingNumberModulo256(QStringView text) {
    return uint8_t(ReadLeadingNumber(text).Wrapped());
}

void FillTrack(InfoRowSink& row, const QString& text) {
    if (FillIfEmpty(row, ColumnTrack, text)) {
        SplitTrackText(text, row.Info());
    }
}

// The id a frame goes by in the list: 2.2 ids (and the 2.2 ids iTunes puts
// in 2.3 tags) by their 2.3 successors.
QByteArray ListedFrameId(const QByteArray& id) {
    return id.size() == 3 ? Id3v23IdOf22(id) : id;
}

// Only text and comment frames are read for the list; a cover need not be.
bool IsListedFrame(const QByteArray& id) {
    const QByteArray listed = ListedFrameId(id);
    return listed.startsWith('T') || listed == "COMM";
}

// What a frame says; nothing when it cannot be read (encrypted, broken).
QByteArray FrameData(const Id3v2Tag& tag, const Id3v2Frame& frame) {
    QByteArray data;
    if (Id3v2FrameData(frame, tag.version, tag.unsynchronised, kMaxTagFrameBytes, &data) !=
        FrameDataResult::Ok) {
        data.clear();
    }
    return data;
}

QStringList FrameValues(const Id3v2Tag& tag, const Id3v2Frame& frame) {
    return Id3v2TextValues(FrameData(tag, frame));
}

// A frame of several values shows them all, as other players do.
QString JoinedValues(const QStringList& values) {
    return values.join(QStringLiteral(" / "));
}

// Genres by name: ID3v1 numbers, alone ("17") or in 2.3's references
// ("(17)", "(17)Rock", "(183)Genre Type", "((text" for a text starting with
// a parenthesis), become their names; each genre is shown once.
QString GenreText(const QStringList& values) {
    QStringList genres;
    const auto add = [&genres](const QString& genre) {
        if (!genre.isEmpty() && !genres.contains(genre)) {
            genres << genre;
        }
    };
    const auto named = [](const QString& text) {
        bool number = false;
        const int index = text.toInt(&number);
        if (number && index >= 0 && index <= 255) {
            const QString name = FromTagLib(TagLib::ID3v1::genre(index));
            return name.isEmpty() ? text : name;
        }
        if (text == u"RX") {
            return QStringLiteral("Remix");
        }
        if (text == u"CR") {
            return QStringLiteral("Cover");
        }
        return text;
    };
    for (QString value : values) {
        while (value.startsWith(u'(') && !value.startsWith(u"((")) {
            const qsizetype end = value.indexOf(u')');
            if (end < 0) {
                break;
            }
            add(named(value.mid(1, end - 1)));
            value.remove(0, end + 1);
        }
        if (value.startsWith(u"((")) {
            value.remove(0, 1);
        }
        bool number = false;
        value.toInt(&number);
        add(number ? named(value) : value);
    }
    return genres.join(QStringLiteral(" / "));
}

// 2.3 keeps the date in three frames: TYER (YYYY), TDAT (DDMM) and TIME
// (HHMM). Shown as one ISO date, as TagLib and 2.4 give it.
QString Id3v23Date(const Id3v2Tag& tag, const QString& year) {
    const auto first = [&tag](const char* id) {
        for (const Id3v2Frame& frame : tag.frames) {
            if (ListedFrameId(frame.id) == id) {
                return FrameValues(tag, frame).value(0);
            }
        }
        return QString();
    };
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    if (!fourDigits.match(year).hasMatch()) {
        return year;
    }
    const QString day = first("TDAT");
    if (!fourDigits.match(day).hasMatch()) {
        return year;
    }
    QString date = year + u'-' + day.mid(2, 2) + u'-' + day.left(2);
    if (const QString time = first("TIME"); fourDigits.match(time).hasMatch()) {
        date += u'T' + time.left(2) + u':' + time.mid(2, 2);
    }
    return date;
}

// The comment the list shows: the first without a description, else the
// first that is not iTunes' machine data (iTunNORM, iTunSMPB, ...). All its
// values, if it has several.
QString CommentText(const Id3v2Tag& tag) {
    QStringList fallback;
    bool haveFallback = false;
    for (const Id3v2Frame& frame : tag.frames) {
        if (ListedFrameId(frame.id) != "COMM") {
            continue;
        }
        const QByteArray data = FrameData(tag, frame);
        if (data.size() < 4) {
            continue;
        }
        const int encoding = uint8_t(data[0]);
        qsizetype pos = 4; // past the encoding and the language
        const QString description = ReadId3v2String(data, encoding, &pos);
        QStringList values;
        while (pos < data.size()) {
            values << ReadId3v2String(data, encoding, &pos);
        }
        if (description.isEmpty()) {
            return JoinedValues(values);
        }
        if (!haveFallback && !description.startsWith(u"iTun")) {
            fallback = values;
            haveFallback = true;
        }
    }
    return JoinedValues(fallback);
}

} // namespace

void SplitTrackText(const QString& text, MediaFileInfo& info) {
    if (text.isEmpty()) {
        info.trackNumber = 0;
        return;
    }
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0) {
        info.trackNumber = LeadingNumberModulo256(text);
        return;
    }
    info.trackNumber = LeadingNumberModulo256(QStringView(text).left(slash));
    info.trackTotal = LeadingNumberModulo256(QStringView(text).mid(slash + 1));
}

void ReadId3v2Fields(const Id3v2Tag& tag, InfoRowSink& row) {
    // The values of the first frame with the id (its 2.3 id, for a 2.2 tag),
    // or false when there is no such frame; a frame with an empty text still
    // claims its column.
    const auto frameValues = [&tag](const char* id, QStringList* values) {
        for (const Id3v2Frame& frame : tag.frames) {
            if (ListedFrameId(frame.id) == id) {
                *values = FrameValues(tag, frame);
                return true;
            }
        }
        return false;
    };
    const auto fill = [&](const char* id, int column) {
        QStringList values;
        if (frameValues(id, &values)) {
            if (column == ColumnTrack) {
                FillTrack(row, JoinedValues(values));
            } else {
                FillIfEmpty(row, column, JoinedValues(values));
            }
        }
    };
    fill("TPE1", ColumnArtist);
    fill("TPE2", ColumnAlbumArtist);
    fill("TALB", ColumnAlbum);
    fill("TRCK", ColumnTrack);
    fill("TIT2", ColumnTitle);
    QStringList values;
    if (frameValues("TCON", &values)) {
        if (const QString genre = GenreText(values); !genre.isEmpty()) {
            FillIfEmpty(row, ColumnGenre, genre);
        }
    }
    if (frameValues("TDRC", &values)) {
        FillIfEmpty(row, ColumnDate, JoinedValues(values));
    } else if (frameValues("TYER", &values)) {
        FillIfEmpty(row, ColumnDate, Id3v23Date(tag, JoinedValues(values)));
    }
    if (const QString comment = CommentText(tag); !comment.isEmpty()) {
        FillIfEmpty(row, ColumnComment, comment);
    }
}

void ReadApeFields(const TagLib::APE::Tag& tag, InfoRowSink& row) {
    // TagLib keeps APE keys in upper case, APE keys being case-insensitive.
    const TagLib::APE::ItemListMap& items = tag.itemListMap();
    const auto itemText = [&items](std::initializer_list<const char*> keys, QString* text) {
        for (const char* key : keys) {
            const auto it = items.find(TagLib::String(key));
            if (it != items.end() && !it->second.isEmpty()) {
                *text = FromTagLib(it->second.toString());
                return true;
            }
        }
        return false;
    };
    QString text;
    if (itemText({"ARTIST"}, &text)) {
        FillIfEmpty(row, ColumnArtist, text);
    }
    if (itemText({"ALBUM ARTIST", "ALBUMARTIST"}, &text)) {
        FillIfEmpty(row, ColumnAlbumArtist, text);
    }
    if (itemText({"ALBUM"}, &text)) {
        FillIfEmpty(row, ColumnAlbum, text);
    }
    if (itemText({"TRACK", "TRACKNUMBER"}, &text)) {
        FillTrack(row, text);
    }
    if (itemText({"TITLE"}, &text)) {
        FillIfEmpty(row, ColumnTitle, text);
    }
    if (itemText({"GENRE"}, &text)) {
        FillIfEmpty(row, ColumnGenre, text);
    }
    if (itemText({"DATE", "YEAR"}, &text)) {
        FillIfEmpty(row, ColumnDate, text);
    }
    if (itemText({"COMMENT"}, &text)) {
        FillIfEmpty(row, ColumnComment, text);
    }
}

void ReadId3v1Fields(const TagLib::ID3v1::Tag& tag, InfoRowSink& row) {
    // ID3v1 has no album artist.
    FillIfEmpty(row, ColumnArtist, FromId3v1(tag.artist()));
    FillIfEmpty(row, ColumnAlbum, FromId3v1(tag.album()));
    if (const unsigned track = tag.track(); track != 0) {
        if (FillIfEmpty(row, ColumnTrack, QString::number(track))) {
            row.Info().trackNumber = uint8_t(track % 256);
            row.Info().trackTotal = 0;
        }
    }
    FillIfEmpty(row, ColumnTitle, FromId3v1(tag.title()));
    FillIfEmpty(row, ColumnGenre, FromId3v1(tag.genre()));
    if (const unsigned year = tag.year(); year != 0) {
        FillIfEmpty(row, ColumnDate, QString::number(year));
    }
    FillIfEmpty(row, ColumnComment, FromId3v1(tag.comment()));
}

InfoReader::InfoReader(MessageSink& messageSink, std::atomic<double>* durationSum)
    : messages(messageSink), totalDurationSeconds(durationSum) {
    if (!EnsureDecoderLibrary()) {
        handleError = MPG123_NOT_INITIALIZED;
        return;
    }
    infoDecoder = mpg123_new(nullptr, &handleError);
    if (infoDecoder) {
        // Damaged files are reported once through the message sink; the
        // library's own warnings on standard error would only repeat them.
        mpg123_param(infoDecoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    }
}

InfoReader::~InfoReader() {
    if (infoDecoder) {
        mpg123_delete(infoDecoder);
    }
}

void InfoReader::ReadMediaInfo(const QString& path, InfoRowSink& row) {
    MediaFileInfo& info = row.Info();
    // A row is normally read once, but reading it again must not keep texts,
    // flags or derived cells of the file it showed before.
    info.invalid = 0;
    info.tagFlags = 0;
    info.trackNumber = 0;
    info.trackTotal = 0;
    info.sampleRate = 0;
    info.channels = 0;
    info.totalSamples = 0;
    info.bitrateKbps = 0;
    info.durationSeconds = 0.0;
    static_cast<TagTexts&>(info) = TagTexts();
    for (int column = ColumnTag; column <= ColumnComment; ++column) {
        row.SetCellText(column, QString());
    }
    for (int column = ColumnDuration; column <= ColumnBitrate; ++column) {
        row.SetCellText(column, QString());
    }

    // Linux has no share modes that deny writers; a file that opens for
    // reading is one the decoder and TagLib can read too. Anything but a
    // regular file is not even tried.
    QFile probe(path);
    if (!IsRegularFile(path) || !probe.open(QIODevice::ReadOnly)) {
        info.invalid = 1;
    } else {
        probe.close();
        ReadStreamAndTags(path, row);
        if (info.channels == 0 || info.sampleRate == 0 || info.totalSamples == 0) {
            info.invalid = 1;
        }
    }

    if (info.invalid == 0) {
        row.SetCellText(ColumnDuration, DurationText(info.durationSeconds));
        row.SetCellText(ColumnChannel, ChannelText(info.channels));
        row.SetCellText(ColumnFrequency, FrequencyText(info.sampleRate));
        return;
    }
    row.SetCellText(ColumnType, QStringLiteral("Unknown"));
    row.SetCellTextColor(ColumnType, kInvalidTypeTextRgb);
}

void InfoReader::ReadStreamAndTags(const QString& path, InfoRowSink& row) {
    ReadStream(path, row.Info());
    ReadTags(path, row);
}

void InfoReader::ReadStream(const QString& path, MediaFileInfo& info) {
    if (!IsRegularFile(path)) {
        info.invalid = 1;
        return;
    }
    int result = MPG123_ERR;
    long rate = 0;
    int channelCount = 0;
    int encoding = 0;
    // One descriptor serves both the look at the first frame and the decoder.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (infoDecoder) {
        result = file.Get() >= 0 ? mpg123_open_fd(infoDecoder, file.Get())
                                 : mpg123_open(infoDecoder, QFile::encodeName(path).constData());
        if (result == MPG123_OK) {
            result = mpg123_getformat(infoDecoder, &rate, &channelCount, &encoding);
        }
    }
    if (result == MPG123_OK) {
        // The Duration column and the totals must be right to the second, and
        // a guessed length can be off by minutes. Walking the frame headers
        // reads the file but decodes nothing, so it is cheap; a file whose
        // first frame counts the frames needs no walk at all.
        if (file.Get() < 0 || !HasFrameCountFrame(file.Get())) {
            mpg123_scan(infoDecoder);
        }
        // A length the library cannot tell (negative) counts as none, which
        // makes the row invalid instead of showing an absurd duration.
        const off_t length = mpg123_length(infoDecoder);
        info.sampleRate = uint32_t(rate);
        info.channels = uint32_t(channelCount);
        info.totalSamples = length > 0 ? uint64_t(length) * info.channels : 0;
        const double samplesPerSecond = double(info.sampleRate) * info.channels;
        info.durationSeconds =
            samplesPerSecond > 0 ? double(info.totalSamples) / samplesPerSecond : 0.0;
        if (totalDurationSeconds) {
            totalDurationSeconds->fetch_add(info.durationSeconds, std::memory_order_relaxed);
        }
    } else {
        // Without a handle the reason is why it could not be made (the code
        // of "no error" would say nothing). A failing call need not leave a
        // code in the handle; rather than "no error", its result speaks then.
        const char* reason = nullptr;
        if (!infoDecoder) {
            reason = mpg123_plain_strerror(handleError);
        } else if (mpg123_errcode(infoDecoder) != MPG123_OK) {
            reason = mpg123_strerror(infoDecoder);
        } else {
            reason = mpg123_plain_strerror(result);
        }
        messages.ShowError(
            QStringLiteral("Trouble with mpg123: %1").arg(QString::fromUtf8(reason)));
        info.invalid = 1;
    }
    if (infoDecoder) {
        mpg123_close(infoDecoder);
    }
}

void InfoReader::ReadTags(const QString& path, InfoRowSink& row) {
    if (!IsRegularFile(path)) {
        return;
    }
    // ID3v2 is read frame by frame here, as the tag step copies it: TagLib
    // stops at a frame of size 0 and cannot read UTF-16 without a byte-order
    // mark. TagLib reads the APE and ID3v1 tags.
    Id3v2Tag id3v2;
    QFile raw(path);
    if (raw.open(QIODevice::ReadOnly)) {
        id3v2 = ReadId3v2Tag(raw, kMaxTagFrameBytes, kMaxCopiedTagBytes, IsListedFrame);
        raw.close();
    }
    BoundedTagStream stream(path);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    MediaFileInfo& info = row.Info();
    QString kinds;
    // A tag with no frame is no tag; an APE tag counts as soon as it exists.
    const bool hasId3v2 = id3v2.version != 0 && !id3v2.frames.empty();
    if (hasId3v2) {
        kinds += QStringLiteral("ID3v2.%1  ").arg(id3v2.version);
        info.tagFlags |= TagBitId3v2;
    }
    TagLib::APE::Tag* ape = file.APETag(false);
    // TagLib looks for an APE tag only right before the ID3v1 tag, where a
    // Lyrics3v2 block may stand instead.
    std::unique_ptr<TagLib::APE::Tag> apeBehindLyrics;
    if (!ape && file.isValid()) {
        if (const long footerAt = ApeFooterBehindLyrics3(file); footerAt >= 0) {
            apeBehindLyrics = std::make_unique<TagLib::APE::Tag>(&file, footerAt);
            ape = apeBehindLyrics.get();
        }
    }
    if (ape) {
        kinds += QStringLiteral("APEv%1  ").arg(ape->footer()->version() / 1000);
        info.tagFlags |= TagBitApe;
    }
    TagLib::ID3v1::Tag* id3v1 = file.ID3v1Tag(false);
    if (id3v1 && !id3v1->isEmpty()) {
        kinds += QStringLiteral("ID3v1");
        info.tagFlags |= TagBitId3v1;
    } else {
        id3v1 = nullptr;
    }
    row.SetCellText(ColumnTag, kinds);

    if (hasId3v2) {
        ReadId3v2Fields(id3v2, row);
    }
    if (ape) {
        ReadApeFields(*ape, row);
    }
    if (id3v1) {
        ReadId3v1Fields(*id3v1, row);
    }
}

void InfoReader::ReadBitrate(const QString& path, InfoRowSink& row) {
    if (!IsRegularFile(path)) {
        return;
    }
    // TagLib parses the tags on the way to the properties, so they need the
    // same guard as when they are read for their texts.
    BoundedTagStream stream(path);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true,
                            TagLib::AudioProperties::Fast);
    const TagLib::AudioProperties* properties = file.audioProperties();
    if (!file.isValid() || !properties || properties->bitrate() <= 0) {
        return;
    }
    row.Info().bitrateKbps = uint32_t(properties->bitrate());
    row.SetCellText(ColumnBitrate, BitrateText(row.Info().bitrateKbps));
}

} // namespace zorvane
