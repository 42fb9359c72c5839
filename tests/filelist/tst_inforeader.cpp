// The info reader against real files: tone MP3s made at test time, tags of
// each kind written with TagLib or as raw bytes, lengths stretched by patching
// the Info frame, and files that cannot be used.

#include "engine/BoundedTagStream.h"
#include "filelist/FileListColumns.h"
#include "filelist/InfoReader.h"
#include "platform/MessageSink.h"

#include "Mp3Fixtures.h"
#include "TagFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Lets ToneParams be used as a QTest data column in the stream and bitrate tests.
Q_DECLARE_METATYPE(zorvane::testing::ToneParams)

using namespace zorvane;
using namespace zorvane::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps every error and message the reader reports; init empties both lists before each test.
class RecordingSink final : public MessageSink {
public:
    void ShowError(const QString& text) override { errors.append(text); }
    void ShowMessage(const QString& text) override { messages.append(text); }
    QStringList errors;
    QStringList messages;
};

// Field name (ID3v2 frame id, APE key, or an ID3v1 field) and its text.
using Fields = QList<QPair<QString, QString>>;

// Adds an APE or ID3v1 tag with exactly these fields through TagLib, leaving
// the file's other tags alone, so each kind can say something different.
// ID3v1 knows artist, album, title, genre, comment, track and year.
bool AddTagFields(const QString& path, TagKind kind, const Fields& fields) {
    // An empty list adds no tag at all and leaves the file untouched. Precedence rows with {} rely
    // on this.
    if (fields.isEmpty()) {
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    // Tag properties are read without audio properties, since only the tags are rewritten.
    TagLib::MPEG::File file(name.constData(), TagLib::ID3v2::FrameFactory::instance(), false);
    for (const auto& [field, text] : fields) {
        const TagLib::String value(text.toStdString(), TagLib::String::UTF8);
        if (kind == TagApe) {
            // addValue appends rather than replaces. Two different keys, such as ALBUMARTIST and
            // ALBUM ARTIST, are both kept in the order given.
            file.APETag(true)->addValue(TagLib::String(field.toStdString()), value);
            continue;
        }
        TagLib::ID3v1::Tag* tag = file.ID3v1Tag(true);
        if (field == u"artist") {
            tag->setArtist(value);
        } else if (field == u"album") {
            tag->setAlbum(value);
        } else if (field == u"title") {
            tag->setTitle(value);
        } else if (field == u"genre") {
            tag->setGenre(value);
        } else if (field == u"comment") {
            tag->setComment(value);
        } else if (field == u"track") {
            // ID3v1 stores track and year as numbers, so their texts go through toUInt; a
            // non-numeric text becomes 0.
            tag->setTrack(text.toUInt());
        } else if (field == u"year") {
            // A field name not in this chain is skipped without error.
            tag->setYear(text.toUInt());
        }
    }
    return file.isValid() &&
           file.save(kind == TagApe ? TagLib::MPEG::File::APE : TagLib::MPEG::File::ID3v1,
                     TagLib::File::StripNone);
}

QByteArray SyncSafe(quint32 n) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Spreads n over four bytes of 7 bits each, with every high bit clear. For example, 300 =
        // 2 × 128 + 44 becomes 0, 0, 2, 44.
        bytes[i] = char((n >> (21 - 7 * i)) & 0x7f);
    }
    return bytes;
}

// An ID3v2.4 tag of UTF-8 text frames ("COMM": a comment without
// description), written as bytes because TagLib drops frames with no text.
QByteArray Id3v24TagBytes(const Fields& frames) {
    QByteArray body;
    for (const auto& [id, text] : frames) {
        // Each frame starts with the text-encoding byte 3. COMM then adds the language "eng" and
        // an empty description ended by a NUL before its text.
        const QByteArray data = (id == u"COMM" ? QByteArray("\x03"
                                                            "eng"
                                                            "\0",
                                                            5)
                                               : QByteArray("\x03")) +
                                text.toUtf8();
        // Frame header: four-character id, synchsafe data size, two zero flag bytes.
        body += id.toLatin1() + SyncSafe(quint32(data.size())) + QByteArray(2, '\0') + data;
    }
    // The 10-byte tag header is "ID3", version 4, revision 0, no flags, then the synchsafe body
    // size. With no frames it is a bare header declaring size 0.
    return QByteArray("ID3\x04\0\0", 6) + SyncSafe(quint32(body.size())) + body;
}

bool Splice(const QString& path, const QByteArray& before, const QByteArray& after) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    // Reads the whole file, then writes it back from offset 0 with the new bytes around it. The
    // result is never shorter than the file, so nothing needs truncating.
    const QByteArray body = before + file.readAll() + after;
    return file.seek(0) && file.write(body) == body.size();
}

// An APE tag with no items (TagLib will not write an empty one).
QByteArray EmptyApe(quint32 version) {
    QByteArray footer("APETAGEX");
    // These become six little-endian words after the preamble: the version, a tag size of 32
    // covering only this footer, zero items, then zero flags and reserved words.
    const quint32 words[] = {version, 32, 0, 0, 0, 0};
    for (quint32 word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            footer.append(char((word >> shift) & 0xff));
        }
    }
    return footer;
}

QByteArray Id3v1(const QByteArray& title) {
    // "TAG" plus the title cut or NUL-padded to 30 bytes, then padded to 127 bytes so the genre
    // byte ends a 128-byte tag.
    QByteArray tag = "TAG" + title.leftJustified(30, '\0', true);
    tag = tag.leftJustified(127, '\0');
    return tag + char(0xff); // genre 255: none
}

ToneParams Tone(int rate, int channels, double seconds, int kbps = 128) {
    ToneParams tone;
    tone.sampleRate = rate;
    tone.channels = channels;
    tone.seconds = seconds;
    tone.bitrateKbps = kbps;
    return tone;
}

// Linux lets a process restart the count of its peak memory, so that each
// reading is measured on its own rather than under the peak of the ones before.
void ResetPeakMemory() {
    // Writing "5" to clear_refs resets the kernel's peak resident-set count for this process.
    // Where the file cannot be opened, the reset is skipped and the peak keeps counting from
    // startup.
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

// The most memory the process has held at once since it started, or since
// ResetPeakMemory where that works.
qint64 PeakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // getrusage reports ru_maxrss in kilobytes on Linux, hence the factor of 1024.
    return qint64(usage.ru_maxrss) * 1024;
}

// The ids of the frames TagLib made of a tag, in order.
QString FrameIds(const TagLib::ID3v2::Tag* tag) {
    QStringList ids;
    // A null tag gives an empty list, so a file without ID3v2 yields an empty string, matching the
    // QString() rows.
    for (const TagLib::ID3v2::Frame* frame : tag ? tag->frameList() : TagLib::ID3v2::FrameList()) {
        ids.append(QString::fromLatin1(frame->frameID().data(), frame->frameID().size()));
    }
    return ids.join(u' ');
}

QByteArray TextFrame(int version, const char* id, const QByteArray& text) {
    // The leading zero byte is the text-encoding byte, selecting Latin-1.
    return Id3v2Frame(version, id, '\0' + text);
}

QByteArray SynchSafe4(quint32 v) {
    const char bytes[4] = {char((v >> 21) & 0x7f), char((v >> 14) & 0x7f), char((v >> 7) & 0x7f),
                           char(v & 0x7f)};
    return QByteArray(bytes, 4);
}

QByteArray Tag(int version, quint8 flags, const QByteArray& body) {
    return Id3v2Header(version, flags, quint32(body.size())) + body;
}

QString TagCells(const InfoRowCells& row) {
    QStringList cells;
    // Covers the tag column through the comment column: nine cells joined with eight '|'. A row
    // with no tag texts therefore reads "||||||||" after its tag cell.
    for (int column = ColumnTag; column <= ColumnComment; ++column) {
        cells.append(row.CellText(column));
    }
    return cells.join(u'|');
}

} // namespace

class TestInfoReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_plain = Path(u"plain.mp3"_s);
        QString error;
        QVERIFY2(WriteToneMp3(m_plain, Tone(44100, 2, 2.0), &error), qPrintable(error));
    }

    void init() {
        m_sink.errors.clear();
        m_sink.messages.clear();
    }

    // First, while the process's peak memory is still low even where it cannot
    // be reset: a reader that let TagLib inflate the picture would raise it far
    // past the margin.
    void compressedPicture_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<quint64>("inflatedBytes");
        QTest::addColumn<bool>("hidden");
        // A hidden row expects the picture frame to be set aside by BoundedTagStream. The 1 KiB
        // row is small enough that TagLib inflates it normally.
        QTest::newRow("ID3v2.3, 64 MiB") << 3 << (64ull << 20) << true;
        QTest::newRow("ID3v2.4, 64 MiB") << 4 << (64ull << 20) << true;
        QTest::newRow("ID3v2.3, 1 GiB") << 3 << (1ull << 30) << true;
        QTest::newRow("ID3v2.4, 1 GiB") << 4 << (1ull << 30) << true;
        QTest::newRow("ID3v2.3, 1 KiB") << 3 << 1024ull << false;
    }

    void compressedPicture() {
        QFETCH(int, version);
        QFETCH(quint64, inflatedBytes);
        QFETCH(bool, hidden);
        const QString path = Path(u"picture.mp3"_s);
        QVERIFY(WriteCompressedPictureMp3(m_plain, path, version, inflatedBytes, u"Before"_s,
                                          u"After"_s));
        // The peak is reset just before the read, so growth measures this read alone wherever the
        // reset works.
        ResetPeakMemory();
        const qint64 peakBefore = PeakMemoryBytes();
        InfoRowCells row;
        Read(path, row);
        const qint64 growth = PeakMemoryBytes() - peakBefore;
        // A limit of 32 MiB is far below even the 64 MiB picture, so inflating it anywhere in the
        // read would fail this check.
        QVERIFY2(growth < (32 << 20),
                 qPrintable(u"peak memory grew by %1 KiB"_s.arg(growth >> 10)));
        QCOMPARE(row.info.invalid, 0);
        // The tag cell text ends with two spaces after the ID3v2 version, as in tagColumn's rows.
        QCOMPARE(row.CellText(ColumnTag), u"ID3v2.%1  "_s.arg(version));
        // The frames on either side of the picture are still read, so the reader skipped the big
        // frame rather than stopping at it.
        QCOMPARE(row.CellText(ColumnTitle), u"Before"_s);
        QCOMPARE(row.CellText(ColumnArtist), u"After"_s);
        // The tag in front changes nothing of the audio's properties.
        InfoRowCells plain;
        Read(m_plain, plain);
        QCOMPARE(row.CellText(ColumnBitrate), plain.CellText(ColumnBitrate));
        QCOMPARE(row.CellText(ColumnDuration), plain.CellText(ColumnDuration));

        BoundedTagStream stream(path);
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        // TagLib, reading through the bounded stream, sees a frame with id XZRV where the
        // oversized picture was. The frames around it keep their places.
        QCOMPARE(FrameIds(file.ID3v2Tag()), hidden ? u"TIT2 XZRV TPE1"_s : u"TIT2 APIC TPE1"_s);
        if (hidden) {
            QCOMPARE(stream.HiddenFrames().size(), size_t(1));
            QCOMPARE(stream.HiddenFrames()[0].frameId, u"APIC"_s);
            // The stream records the hidden frame's id and a size above kMaxTagFrameBytes, the
            // stream's default cap.
            QVERIFY(stream.HiddenFrames()[0].bytes > kMaxTagFrameBytes);
        } else {
            QVERIFY(stream.HiddenFrames().empty());
            const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(
                file.ID3v2Tag()->frameListMap()["APIC"].front());
            QVERIFY(picture);
            // The inflated size counts the picture frame's own leading fields, so the picture
            // bytes are that size minus PictureFrameStart.
            QCOMPARE(qint64(picture->picture().size()),
                     qint64(inflatedBytes) - PictureFrameStart().size());
        }
    }

    // Damaged and hostile tags, against a cap of 64 KiB and a bomb of 1 MiB:
    // what is hidden, and what TagLib then makes of the tag.
    void boundedTagStream_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<bool>("pastCap"); // hidden for their size, not their nesting
        QTest::addColumn<QString>("frames");
        QFile plain(m_plain);
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray audio = plain.readAll();
        const QByteArray before = TextFrame(4, "TIT2", "Before");
        const QByteArray after = TextFrame(4, "TPE1", "After");
        // The 1 MiB compressed picture used as the bomb. It is sixteen times the 64 KiB cap set in
        // boundedTagStream.
        const QByteArray bomb = CompressedPictureFrame(4, 1 << 20);
        const QByteArray tag = Tag(4, 0, before + bomb + after);
        const QStringList apic{u"APIC"_s};
        QByteArray overlong = bomb;
        // Overwrites the frame's size field, bytes 4 to 7, with the largest synchsafe value, so
        // the frame claims to run past the tag's end.
        overlong.replace(4, 4, "\x7f\x7f\x7f\x7f");
        // The final true argument gives a cut-off zlib stream. The cutSmall variant declares only
        // 16 KiB inflated, under the cap.
        const QByteArray cut = CompressedPictureFrame(4, 1 << 20, true);
        const QByteArray cutSmall = CompressedPictureFrame(4, 16 << 10, true);
        const QByteArray chapter =
            Id3v2Frame(4, "CHAP", QByteArray("ch1\0", 4) + QByteArray(16, '\0') + bomb);
        QByteArray unsynchronised = TextFrame(3, "TIT2", "Before") +
                                    CompressedPictureFrame(3, 1 << 20) +
                                    TextFrame(3, "TPE1", "After");
        // Unsynchronisation: every 0xff gets a zero byte after it, and the header flag 0x80 marks
        // the tag as unsynchronised.
        unsynchronised.replace("\xff", QByteArray("\xff\0", 2));
        // With a length indicator a chapter's content runs to the end of the
        // tag, so each holds all the chapters after it: TagLib would make
        // 2^12 frames of these 12, and 2^n of n.
        QByteArray nested;
        for (int i = 0; i < 12; ++i) {
            // Flag 0x01 in an ID3v2.4 frame's format flags means a data length indicator follows
            // the header; here it is the first four data bytes.
            nested += Id3v2Frame(
                4, "CHAP", "\x0f\x7f\x7f\x7f" + QByteArray("c\0", 2) + QByteArray(16, '\0'), 0x01);
        }

        // An empty file has no tag, so TagLib reports no frames and nothing is hidden.
        QTest::newRow("empty file") << QByteArray() << QStringList() << true << QString();
        QTest::newRow("bomb") << tag + audio << apic << true << u"TIT2 XZRV TPE1"_s;
        QTest::newRow("tag size past the end of the file")
            << Id3v2Header(4, 0, 0x0fffffff) + before + bomb + after << apic << true
            << u"TIT2 XZRV TPE1"_s;
        QTest::newRow("frame size past the end of the tag")
            << Tag(4, 0, before + overlong + after) + audio << QStringList() << true << u"TIT2"_s;
        QTest::newRow("truncated zlib stream, past the cap")
            << Tag(4, 0, before + cut + after) + audio << apic << true << u"TIT2 XZRV TPE1"_s;
        QTest::newRow("truncated zlib stream, under the cap")
            << Tag(4, 0, before + cutSmall + after) + audio << QStringList() << true
            << u"TIT2 APIC TPE1"_s;
        QTest::newRow("tag behind leading junk")
            << QByteArray(100, 'j') + tag + audio << apic << true << u"TIT2 XZRV TPE1"_s;
        // A bomb nested in a chapter makes the whole CHAP frame the hidden one.
        QTest::newRow("bomb inside a chapter")
            << Tag(4, 0, before + chapter + after) + audio << QStringList{u"CHAP"_s} << true
            << u"TIT2 XZRV TPE1"_s;
        QTest::newRow("unsynchronised ID3v2.3 tag behind leading junk")
            << QByteArray(100, 'j') + Tag(3, 0x80, unsynchronised) + audio
            << QStringList{u"ID3v2"_s} << true << QString();
        QTest::newRow("chapters nested past the limit")
            << Tag(4, 0, nested + before) + audio << QStringList(4, u"CHAP"_s) << false
            << u"XZRV XZRV XZRV XZRV CHAP CHAP CHAP CHAP CHAP CHAP CHAP CHAP TIT2"_s;
    }

    void boundedTagStream() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, hidden);
        QFETCH(bool, pastCap);
        QFETCH(QString, frames);
        const QString path = Path(u"damaged.mp3"_s);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(bytes), bytes.size());
        out.close();
        constexpr uint64_t cap = 64 * 1024;
        BoundedTagStream stream(path, cap);
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        QCOMPARE(FrameIds(file.ID3v2Tag()), frames);
        // A frame TagLib inflated renders at its inflated size.
        for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
            // A frame TagLib inflated renders at its inflated size, so this shows no frame larger
            // than the cap got through.
            QVERIFY(frame->render().size() <= cap);
        }
        QStringList ids;
        for (const HiddenTagFrame& frame : stream.HiddenFrames()) {
            ids.append(frame.frameId);
            // Frames hidden for size must exceed the cap; frames hidden for nesting only need a
            // non-zero size.
            QVERIFY(frame.bytes > (pastCap ? cap : 0));
        }
        QCOMPARE(ids, hidden);
    }

    void columnTable() {
        QStringList titles;
        QList<int> rightAligned;
        QList<int> widths;
        for (int column = 0; column < kFileColumnCount; ++column) {
            titles.append(kFileColumns[size_t(column)].title.toString());
            if (kFileColumns[size_t(column)].alignment == Qt::AlignRight) {
                rightAligned.append(column);
            }
            widths.append(kFileColumns[size_t(column)].defaultWidth);
        }
        QCOMPARE(titles.join(u','), u"Name,Path,Type,Tag,Artist,Album Artist,Album,Track,Title,"
                                    u"Genre,Date,Comment,Size(MB),Last Modified,Duration,"
                                    u"Frequency,Channel,Bitrate"_s);
        // Indices follow the title order above, so column 2 is Type and 17 is Bitrate.
        QCOMPARE(rightAligned, (QList<int>{2, 3, 7, 10, 12, 13, 14, 15, 16, 17}));
        QCOMPARE(widths, (QList<int>{150, 150, 65, 100, 110, 110, 110, 85, 150, 70, 65, 110, 85,
                                     120, 88, 96, 88, 88}));
    }

    void durationText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("duration");
        // Less than a whole second shows nothing; negative and NaN lengths also show nothing.
        QTest::newRow("just under a second") << 0.999 << QString();
        QTest::newRow("one second") << 1.0 << u"00:00:01"_s;
        QTest::newRow("truncated, not rounded") << 59.99 << u"00:00:59"_s;
        // For example, 12307.9 s gives 3 h (10800 s), then 25 min (1500 s), then 7 s. The 0.9 is
        // dropped, not rounded.
        QTest::newRow("3 h 25 min 7 s") << 12307.9 << u"03:25:07"_s;
        QTest::newRow("hours beyond two digits") << 360000.0 << u"100:00:00"_s;
        QTest::newRow("negative") << -5.0 << QString();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString();
    }

    void durationText() {
        QFETCH(double, seconds);
        QFETCH(QString, duration);
        QCOMPARE(DurationText(seconds), duration);
    }

    void numberTexts() {
        QCOMPARE(ChannelText(1), u"1 (Mono)"_s);
        QCOMPARE(ChannelText(2), u"2 (Stereo)"_s);
        QCOMPARE(ChannelText(6), u"6"_s);
        QCOMPARE(FrequencyText(22050), u"22050 Hz"_s);
        QCOMPARE(BitrateText(320), u"320 kbps"_s);
    }

    void tagColumn_data() {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 4 << QString();
        QTest::newRow("ID3v1") << int(TagId3v1) << 4 << u"ID3v1"_s;
        QTest::newRow("ID3v2.3") << int(TagId3v2) << 3 << u"ID3v2.3  "_s;
        QTest::newRow("ID3v2.4") << int(TagId3v2) << 4 << u"ID3v2.4  "_s;
        // The APE part of the cell is labelled APEv2, the same label the empty APEv2 tag shows in
        // emptyTags.
        QTest::newRow("APE") << int(TagApe) << 4 << u"APEv2  "_s;
        // Kinds appear in the order ID3v2, APE, ID3v1. Each label but ID3v1 is followed by two
        // spaces.
        QTest::newRow("ID3v2.4 + ID3v1") << int(TagId3v2 | TagId3v1) << 4 << u"ID3v2.4  ID3v1"_s;
        QTest::newRow("ID3v2.3 + APE") << int(TagId3v2 | TagApe) << 3 << u"ID3v2.3  APEv2  "_s;
        QTest::newRow("APE + ID3v1") << int(TagApe | TagId3v1) << 4 << u"APEv2  ID3v1"_s;
        // 7 is all three kinds, as the "all" row names and the tagFlags comparison show.
        QTest::newRow("all, ID3v2.3") << 7 << 3 << u"ID3v2.3  APEv2  ID3v1"_s;
        QTest::newRow("all, ID3v2.4") << 7 << 4 << u"ID3v2.4  APEv2  ID3v1"_s;
    }

    void tagColumn() {
        QFETCH(int, kinds);
        QFETCH(int, version);
        QFETCH(QString, text);
        const QString path = Copy(u"kinds.mp3"_s);
        QVERIFY(AddTags(path, kinds, ExampleTagTexts(), version));
        InfoRowCells row;
        Read(path, row);
        QCOMPARE(row.CellText(ColumnTag), text);
        QCOMPARE(int(row.info.tagFlags), kinds);
        QCOMPARE(row.info.invalid, 0);
        QVERIFY(m_sink.errors.isEmpty());
        const testing::TagTexts example = ExampleTagTexts();
        const testing::TagTexts none;
        // With no tag every text column must be empty, not filled from some default.
        const testing::TagTexts& want = kinds ? example : none;
        QCOMPARE(row.CellText(ColumnArtist), want.artist);
        QCOMPARE(row.info.artist, want.artist);
        QCOMPARE(row.CellText(ColumnAlbumArtist),
                 kinds & (TagId3v2 | TagApe) ? want.albumArtist : QString());
        QCOMPARE(row.CellText(ColumnGenre), want.genre);
        QCOMPARE(row.CellText(ColumnDate), want.date);
        QCOMPARE(row.CellText(ColumnComment), want.comment);
        QCOMPARE(int(row.info.trackNumber), kinds ? 7 : 0);
    }

    void emptyTags_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        // An empty ID3v2 or ID3v1 tag does not count as a tag: flag 0 and an empty cell.
        QTest::newRow("empty ID3v2") << Id3v24TagBytes({}) << QByteArray() << QString() << 0;
        QTest::newRow("empty ID3v1") << QByteArray() << Id3v1("") << QString() << 0;
        // An empty APE tag does count, with flag 4. Its label follows the version word, 2000 for
        // APEv2 and 1000 for APEv1.
        QTest::newRow("empty APEv2") << QByteArray() << EmptyApe(2000) << u"APEv2  "_s << 4;
        QTest::newRow("empty APEv1") << QByteArray() << EmptyApe(1000) << u"APEv1  "_s << 4;
        QTest::newRow("all three empty")
            << Id3v24TagBytes({}) << EmptyApe(2000) + Id3v1("") << u"APEv2  "_s << 4;
    }

    void emptyTags() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, text);
        QFETCH(int, flags);
        const QString path = Copy(u"empty-tags.mp3"_s);
        QVERIFY(Splice(path, before, after));
        InfoRowCells row;
        Read(path, row);
        QCOMPARE(row.CellText(ColumnTag), text);
        QCOMPARE(int(row.info.tagFlags), flags);
        // The tag cell is followed by eight empty text cells, whatever tags were present.
        QCOMPARE(TagCells(row), text + u"||||||||"_s);
        QCOMPARE(row.info.invalid, 0);
    }

    // ID3v2 texts the list reads frame by frame: tags other readers get
    // wrong or that need more than one frame.
    void id3v2Texts_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        const auto v23 = [](const QList<QPair<const char*, QByteArray>>& frames) {
            QByteArray body;
            for (const auto& [id, data] : frames) {
                body += Id3v2Frame(3, id, data);
            }
            return Tag(3, 0, body);
        };
        // The COMM prefix is the encoding byte 0 plus the language "eng". Each entry below then
        // adds a description, a NUL and the text.
        const QByteArray comm = QByteArray("\0eng", 4);
        // The 100 junk bytes in front mean the reader must find a tag that does not start at
        // offset 0.
        QTest::newRow("tag after junk")
            << QByteArray(100, 'x') + Tag(4, 0, TextFrame(4, "TIT2", "Late")) << int(ColumnTitle)
            << u"Late"_s;
        QTest::newRow("2.3 date from TYER, TDAT and TIME")
            << v23({{"TYER", '\0' + QByteArray("2009")},
                    {"TDAT", '\0' + QByteArray("1505")},
                    {"TIME", '\0' + QByteArray("1230")}})
            << int(ColumnDate) << u"2009-05-15T12:30"_s;
        QTest::newRow("2.3 genre reference")
            << v23({{"TCON", '\0' + QByteArray("(17)")}}) << int(ColumnGenre) << u"Rock"_s;
        QTest::newRow("2.3 genre reference and its name")
            << v23({{"TCON", '\0' + QByteArray("(17)Rock")}}) << int(ColumnGenre) << u"Rock"_s;
        QTest::newRow("iTunes data is no comment")
            << v23({{"COMM", comm + "iTunNORM" + '\0' + " 0000 0001"},
                    {"COMM", comm + "note" + '\0' + "Worth it"}})
            << int(ColumnComment) << u"Worth it"_s;
        QTest::newRow("a cover alone is a tag")
            << v23({{"APIC", QByteArray("\0image/png\0\3\0", 14) + TinyPng()}}) << int(ColumnTag)
            << u"ID3v2.3  "_s;
        // iTunes writes plain sizes into 2.4 tags; read as synchsafe, this
        // one would land inside the frame and lose the title after it.
        const QByteArray big = '\0' + QByteArray("note") + '\0' + QByteArray(294, 'n');
        QTest::newRow("2.4 frame with a plain size")
            << Tag(4, 0,
                   QByteArray("TXXX\0\0\x01\x2c\0\0", 10) + big +
                       TextFrame(4, "TIT2", "After iTunes"))
            << int(ColumnTitle) << u"After iTunes"_s;
        const QByteArray text = '\0' + QByteArray("Packed");
        QTest::newRow("compressed 2.4 frame")
            << Tag(4, 0,
                   Id3v2Frame(4, "TIT2", SynchSafe4(quint32(text.size())) + qCompress(text).mid(4),
                              0x09))
            << int(ColumnTitle) << u"Packed"_s;
    }

    void id3v2Texts() {
        QFETCH(QByteArray, before);
        QFETCH(int, column);
        QFETCH(QString, shown);
        const QString path = Copy(u"id3v2-texts.mp3"_s);
        QVERIFY(Splice(path, before, QByteArray()));
        InfoRowCells row;
        Read(path, row);
        QCOMPARE(row.CellText(column), shown);
    }

    void precedence_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<Fields>("id3v2");
        QTest::addColumn<Fields>("ape");
        QTest::addColumn<Fields>("id3v1");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("trackNumber");
        QTest::addColumn<int>("trackTotal");
        // These fillers make each tag exist without the tested field, so the tested field has to
        // come from a lower tag.
        const Fields v2Filler{{u"TIT2"_s, u"t2"_s}};
        const Fields apeFiller{{u"TITLE"_s, u"ta"_s}};
        const Fields v1Filler{{u"title"_s, u"t1"_s}};
        auto row = [](const char* name, int column, const Fields& v2, const Fields& ape,
                      const Fields& v1, const QString& shown, int number = 0, int total = 0) {
            QTest::newRow(name) << column << v2 << ape << v1 << shown << number << total;
        };
        row("artist: ID3v2 first", ColumnArtist, {{u"TPE1"_s, u"A2"_s}}, {{u"ARTIST"_s, u"Aa"_s}},
            {{u"artist"_s, u"A1"_s}}, u"A2"_s);
        row("artist: APE without TPE1", ColumnArtist, v2Filler, {{u"ARTIST"_s, u"Aa"_s}},
            {{u"artist"_s, u"A1"_s}}, u"Aa"_s);
        row("artist: ID3v1 last", ColumnArtist, v2Filler, apeFiller, {{u"artist"_s, u"A1"_s}},
            u"A1"_s);
        row("artist: empty TPE1 leaves it to APE", ColumnArtist,
            {{u"TPE1"_s, QString()}, {u"TIT2"_s, u"t2"_s}}, {{u"ARTIST"_s, u"Aa"_s}}, v1Filler,
            u"Aa"_s);
        row("album artist: TPE2", ColumnAlbumArtist, {{u"TPE2"_s, u"B2"_s}},
            {{u"ALBUM ARTIST"_s, u"Ba"_s}}, v1Filler, u"B2"_s);
        row("album artist: ALBUM ARTIST before ALBUMARTIST", ColumnAlbumArtist, v2Filler,
            {{u"ALBUMARTIST"_s, u"Bb"_s}, {u"ALBUM ARTIST"_s, u"Ba"_s}}, v1Filler, u"Ba"_s);
        row("album artist: only ALBUMARTIST", ColumnAlbumArtist, {}, {{u"ALBUMARTIST"_s, u"Bb"_s}},
            {}, u"Bb"_s);
        row("album artist: never from ID3v1", ColumnAlbumArtist, {}, {}, {{u"artist"_s, u"A1"_s}},
            QString());
        row("album: APE over ID3v1", ColumnAlbum, v2Filler, {{u"ALBUM"_s, u"Ca"_s}},
            {{u"album"_s, u"C1"_s}}, u"Ca"_s);
        row("title: ID3v1 text is Latin-1", ColumnTitle, {}, {}, {{u"title"_s, u"Café Müller"_s}},
            u"Café Müller"_s);
        row("genre: ID3v2 number resolved", ColumnGenre, {{u"TCON"_s, u"17"_s}},
            {{u"GENRE"_s, u"Ga"_s}}, {{u"genre"_s, u"Jazz"_s}}, u"Rock"_s);
        row("genre: ID3v1 name", ColumnGenre, v2Filler, apeFiller, {{u"genre"_s, u"Jazz"_s}},
            u"Jazz"_s);
        row("date: TDRC", ColumnDate, {{u"TDRC"_s, u"2019-05-04"_s}}, {{u"DATE"_s, u"2018"_s}},
            {{u"year"_s, u"2017"_s}}, u"2019-05-04"_s);
        row("date: DATE before YEAR", ColumnDate, v2Filler,
            {{u"YEAR"_s, u"2016"_s}, {u"DATE"_s, u"2018"_s}}, v1Filler, u"2018"_s);
        row("date: only YEAR", ColumnDate, {}, {{u"YEAR"_s, u"2016"_s}}, {}, u"2016"_s);
        row("date: ID3v1 year", ColumnDate, v2Filler, apeFiller, {{u"year"_s, u"2017"_s}},
            u"2017"_s);
        row("comment: COMM", ColumnComment, {{u"COMM"_s, u"D2"_s}}, {{u"COMMENT"_s, u"Da"_s}},
            {{u"comment"_s, u"D1"_s}}, u"D2"_s);
        row("comment: ID3v1", ColumnComment, v2Filler, apeFiller, {{u"comment"_s, u"D1"_s}},
            u"D1"_s);
        row("track: TRCK with total", ColumnTrack, {{u"TRCK"_s, u"7/15"_s}}, {{u"TRACK"_s, u"3"_s}},
            {{u"track"_s, u"9"_s}}, u"7/15"_s, 7, 15);
        row("track: TRACKNUMBER", ColumnTrack, v2Filler, {{u"TRACKNUMBER"_s, u"7"_s}},
            {{u"track"_s, u"9"_s}}, u"7"_s, 7, 0);
        row("track: not a number", ColumnTrack, v2Filler, {{u"TRACK"_s, u"B2"_s}},
            {{u"track"_s, u"9"_s}}, u"B2"_s, 0, 0);
        row("track: ID3v1", ColumnTrack, v2Filler, apeFiller, {{u"track"_s, u"9"_s}}, u"9"_s, 9, 0);
    }

    void precedence() {
        QFETCH(int, column);
        QFETCH(Fields, id3v2);
        QFETCH(Fields, ape);
        QFETCH(Fields, id3v1);
        QFETCH(QString, shown);
        QFETCH(int, trackNumber);
        QFETCH(int, trackTotal);
        const QString path = Copy(u"precedence.mp3"_s);
        // ID3v2 goes in as raw bytes, so frames TagLib would drop, such as an empty TPE1, survive.
        // APE and ID3v1 are then added through TagLib.
        QVERIFY(id3v2.isEmpty() || Splice(path, Id3v24TagBytes(id3v2), QByteArray()));
        QVERIFY(AddTagFields(path, TagApe, ape));
        QVERIFY(AddTagFields(path, TagId3v1, id3v1));
        InfoRowCells row;
        Read(path, row);
        QCOMPARE(row.CellText(column), shown);
        // TagTextOfColumn must point at the same text the cell shows.
        QCOMPARE(*TagTextOfColumn(row.info, column), shown);
        QCOMPARE(int(row.info.trackNumber), trackNumber);
        QCOMPARE(int(row.info.trackTotal), trackTotal);
    }

    void trackSplit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("totalBefore");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("total");
        QTest::newRow("7/15") << u"7/15"_s << 0 << 7 << 15;
        QTest::newRow("7") << u"7"_s << 0 << 7 << 0;
        QTest::newRow("B2") << u"B2"_s << 0 << 0 << 0;
        // Without a slash the previous total is kept, while the number is always overwritten,
        // starting from 99.
        QTest::newRow("no slash keeps the total") << u"7"_s << 12 << 7 << 12;
        QTest::newRow("empty keeps the total") << QString() << 12 << 0 << 12;
        // Leading blanks, a plus sign, and letters after the digits are all tolerated, as the next
        // rows show.
        QTest::newRow("blanks and sign") << u" +7/ 15"_s << 0 << 7 << 15;
        QTest::newRow("digits then letters") << u"12a/3b"_s << 0 << 12 << 3;
        QTest::newRow("first slash splits") << u"7/15/20"_s << 0 << 7 << 15;
        // With nothing before the slash the number becomes 0, and the total is still taken from
        // after it.
        QTest::newRow("no number before slash") << u"/9"_s << 5 << 0 << 9;
        // Both fields are single bytes, so 300 wraps to 300 - 256 = 44 and 1000 to 1000 - 3 × 256
        // = 232. In the next row, -1 becomes 255.
        QTest::newRow("modulo 256") << u"300/1000"_s << 0 << 44 << 232;
        QTest::newRow("negative") << u"-1"_s << 0 << 255 << 0;
        QTest::newRow("beyond 64 bits") << u"100000000000000000000"_s << 0 << 0 << 0;
        QTest::newRow("beyond 64 bits, odd") << u"99999999999999999999"_s << 0 << 255 << 0;
    }

    void trackSplit() {
        QFETCH(QString, text);
        QFETCH(int, totalBefore);
        QFETCH(int, number);
        QFETCH(int, total);
        MediaFileInfo info;
        info.trackNumber = 99;
        info.trackTotal = uint8_t(totalBefore);
        SplitTrackText(text, info);
        QCOMPARE(int(info.trackNumber), number);
        QCOMPARE(int(info.trackTotal), total);
    }

    void stream_data() {
        QTest::addColumn<ToneParams>("tone");
        QTest::addColumn<qint64>("claimedSeconds"); // 0: the file's own length
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("channel");
        QTest::newRow("stereo 44.1 kHz") << Tone(44100, 2, 3.0) << qint64(0) << u"00:00:03"_s
                                         << u"44100 Hz"_s << u"2 (Stereo)"_s;
        QTest::newRow("mono 22.05 kHz") << Tone(22050, 1, 2.0, 64) << qint64(0) << u"00:00:02"_s
                                        << u"22050 Hz"_s << u"1 (Mono)"_s;
        QTest::newRow("under a second")
            << Tone(48000, 2, 0.5) << qint64(0) << QString() << u"48000 Hz"_s << u"2 (Stereo)"_s;
        QTest::newRow("3 h 25 min 7 s") << Tone(44100, 2, 1.0) << qint64(12307) << u"03:25:07"_s
                                        << u"44100 Hz"_s << u"2 (Stereo)"_s;
        QTest::newRow("7 h stereo, past 2^31 samples")
            << Tone(44100, 2, 1.0) << qint64(7 * 3600) << u"07:00:00"_s << u"44100 Hz"_s
            << u"2 (Stereo)"_s;
        QTest::newRow("100 h stereo") << Tone(44100, 2, 1.0) << qint64(100 * 3600) << u"100:00:00"_s
                                      << u"44100 Hz"_s << u"2 (Stereo)"_s;
        QTest::newRow("100 h mono") << Tone(48000, 1, 1.0) << qint64(100 * 3600) << u"100:00:00"_s
                                    << u"48000 Hz"_s << u"1 (Mono)"_s;
    }

    void stream() {
        QFETCH(ToneParams, tone);
        QFETCH(qint64, claimedSeconds);
        QFETCH(QString, duration);
        QFETCH(QString, frequency);
        QFETCH(QString, channel);
        const QString path = Path(u"stream.mp3"_s);
        QString error;
        QVERIFY2(WriteToneMp3(path, tone, &error), qPrintable(error));
        if (claimedSeconds > 0) {
            // Two frames over the exact need cover the encoder delay and padding
            // that the decoder takes off, and stay well under a second more.
            InfoFrame frame;
            QVERIFY(ReadInfoFrame(path, &frame) && frame.hasFrameCount);
            // The claimed frame count is ceil(seconds × rate / samplesPerFrame) + 2. For example,
            // 12307 s at 44100 Hz with 1152 samples per frame gives 471128 + 2 = 471130 frames.
            // The extra 2304 samples are about 0.05 s, so the truncated duration still reads
            // 03:25:07.
            const qint64 frames = (claimedSeconds * tone.sampleRate + frame.samplesPerFrame - 1) /
                                      frame.samplesPerFrame +
                                  2;
            QVERIFY(PatchInfoFrameCount(path, quint32(frames)));
        }
        // The length mpg123 reports after the patch is the reference, since the padded frame count
        // makes the reported length a little longer than claimed.
        const qint64 length = Mpg123ReportedLength(path);
        QVERIFY(length > 0);
        if (claimedSeconds == 0) {
            // Unpatched files must report exactly rate × seconds samples, so the encoder delay and
            // padding are taken off.
            QCOMPARE(length, qint64(std::llround(tone.seconds * tone.sampleRate)));
        }

        std::atomic<double> total{10.0};
        // The reader adds each file's duration to total, so 10.0 rising by exactly the duration
        // shows one addition.
        InfoReader reader(m_sink, &total);
        InfoRowCells row;
        reader.ReadMediaInfo(path, row);
        QVERIFY(m_sink.errors.isEmpty());
        QCOMPARE(row.info.invalid, 0);
        QCOMPARE(row.CellText(ColumnType), QString());
        QCOMPARE(row.info.sampleRate, uint32_t(tone.sampleRate));
        QCOMPARE(row.info.channels, uint32_t(tone.channels));
        // totalSamples counts every channel. At 7 h stereo, 7 × 3600 × 44100 × 2 = 2,222,640,000,
        // which is past 2^31.
        QCOMPARE(row.info.totalSamples, uint64_t(length) * uint64_t(tone.channels));
        const double seconds = double(length) / tone.sampleRate;
        QCOMPARE(row.info.durationSeconds, seconds);
        QCOMPARE(total.load(), 10.0 + seconds);
        QCOMPARE(row.CellText(ColumnDuration), duration);
        QCOMPARE(row.CellText(ColumnFrequency), frequency);
        QCOMPARE(row.CellText(ColumnChannel), channel);
    }

    // Without an Info frame the decoder can only guess the length from the
    // file's size, and a big tag (cover art) in front of the audio counts as
    // audio in that guess: at 32 kbit/s every 4 KB of picture is a second.
    void lengthWithoutInfoFrame_data() {
        QTest::addColumn<ToneParams>("tone");
        QTest::addColumn<int>("coverBytes"); // 0: no tag at all

        ToneParams speech = Tone(22050, 1, 40.0, 32);
        // Without an Info frame the length is guessed from the file size. At 32 kbit/s (4000
        // bytes/s) the 25000-byte cover would add about 6.25 s.
        speech.infoFrame = false;
        ToneParams music = Tone(44100, 2, 20.0, 128);
        music.infoFrame = false;
        ToneParams withInfo = Tone(22050, 1, 40.0, 64);
        QTest::newRow("no Info frame, 32 kbps mono, 25 KB cover") << speech << 25000;
        QTest::newRow("no Info frame, 128 kbps stereo, 25 KB cover") << music << 25000;
        QTest::newRow("no Info frame, 32 kbps mono, no tag") << speech << 0;
        QTest::newRow("Info frame, 64 kbps mono, 25 KB cover") << withInfo << 25000;
    }

    void lengthWithoutInfoFrame() {
        QFETCH(ToneParams, tone);
        QFETCH(int, coverBytes);
        const QString path = Path(u"no-info.mp3"_s);
        QString error;
        QVERIFY2(WriteToneMp3(path, tone, &error), qPrintable(error));
        InfoFrame frame;
        QCOMPARE(ReadInfoFrame(path, &frame), tone.infoFrame);
        if (coverBytes > 0) {
            QVERIFY(AddTags(path, TagId3v2, ExampleTagTexts(), 4));
            QVERIFY(
                AddFrontCover(path, TinyPng() + QByteArray(coverBytes, '\x5a'), u"image/png"_s));
            // The cover must end up in the file, making the tag far larger than the one-second
            // tolerance could hide.
            QVERIFY(QFileInfo(path).size() > coverBytes);
        }
        DecodedAudio decoded;
        QVERIFY2(DecodeMp3(path, &decoded, &error), qPrintable(error));

        std::atomic<double> total{0.0};
        InfoReader reader(m_sink, &total);
        InfoRowCells row;
        reader.ReadMediaInfo(path, row);
        QVERIFY(m_sink.errors.isEmpty());
        QCOMPARE(row.info.invalid, 0);
        // The listed length may differ from the decoded length by under a second, even with the
        // cover counted in the file size.
        QVERIFY2(std::abs(row.info.durationSeconds - decoded.seconds()) < 1.0,
                 qPrintable(u"listed %1 s, decodes to %2 s"_s.arg(row.info.durationSeconds)
                                .arg(decoded.seconds())));
        QCOMPARE(row.CellText(ColumnDuration), DurationText(decoded.seconds()));
        QCOMPARE(total.load(), row.info.durationSeconds);
    }

    void bitrate_data() {
        QTest::addColumn<ToneParams>("tone");
        QTest::addColumn<QString>("text");
        QTest::newRow("128 kbps") << Tone(44100, 2, 20.0, 128) << u"128 kbps"_s;
        QTest::newRow("320 kbps") << Tone(48000, 2, 20.0, 320) << u"320 kbps"_s;
        QTest::newRow("64 kbps mono") << Tone(22050, 1, 20.0, 64) << u"64 kbps"_s;
    }

    void bitrate() {
        QFETCH(ToneParams, tone);
        QFETCH(QString, text);
        const QString path = Path(u"bitrate.mp3"_s);
        QString error;
        QVERIFY2(WriteToneMp3(path, tone, &error), qPrintable(error));
        InfoRowCells row;
        Read(path, row);
        QCOMPARE(row.CellText(ColumnBitrate), text);
        // bitrateKbps must equal the rate the tone was encoded at.
        QCOMPARE(row.info.bitrateKbps, uint32_t(tone.bitrateKbps));
    }

    void invalidFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("decoderComplains");
        QTest::addColumn<QString>("tagKinds");
        QTest::newRow("not an MP3") << u"text"_s << true << QString();
        QTest::newRow("not an MP3, with ID3v1") << u"tagged text"_s << true << u"ID3v1"_s;
        QTest::newRow("empty") << u"empty"_s << true << QString();
        QTest::newRow("missing") << u"missing"_s << false << QString();
        QTest::newRow("a folder") << u"folder"_s << false << QString();
        QTest::newRow("no read permission") << u"unreadable"_s << false << QString();
        QTest::newRow("a FIFO") << u"fifo"_s << false << QString();
    }

    void invalidFiles() {
        QFETCH(QString, kind);
        QFETCH(bool, decoderComplains);
        QFETCH(QString, tagKinds);
        const QString path = Path(u"invalid-"_s + kind + u".mp3"_s);
        if (kind == u"text") {
            QVERIFY(WriteNotMp3(path));
        } else if (kind == u"tagged text") {
            QVERIFY(WriteNotMp3(path) && Splice(path, QByteArray(), Id3v1("Kept")));
        } else if (kind == u"empty") {
            QVERIFY(WriteEmptyFile(path));
        } else if (kind == u"fifo") {
            // Opening it would wait for a writer that never comes.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"unreadable") {
            if (::geteuid() == 0) {
                // Root ignores the permission bits, so the unreadable row cannot be made and is
                // skipped.
                QSKIP("root reads files whatever their permissions");
            }
            QVERIFY(QFile::copy(m_plain, path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
        }
        InfoRowCells row;
        Read(path, row);
        QCOMPARE(row.info.invalid, 1);
        QCOMPARE(row.CellText(ColumnType), u"Unknown"_s);
        QCOMPARE(row.CellTextColor(ColumnType), kInvalidTypeTextRgb);
        QCOMPARE(row.CellText(ColumnDuration), QString());
        QCOMPARE(row.CellText(ColumnFrequency), QString());
        QCOMPARE(row.CellText(ColumnChannel), QString());
        QCOMPARE(row.CellText(ColumnBitrate), QString());
        QCOMPARE(row.info.bitrateKbps, uint32_t(0));
        // A file the decoder rejects still shows its tags.
        QCOMPARE(row.CellText(ColumnTag), tagKinds);
        QCOMPARE(row.CellText(ColumnTitle), tagKinds.isEmpty() ? QString() : u"Kept"_s);
        // Only files the decoder actually parses and rejects report an error. Missing, folder,
        // unreadable and FIFO rows stay silent.
        QCOMPARE(m_sink.errors.size(), decoderComplains ? 1 : 0);
        QCOMPARE(m_sink.messages, QStringList());
        if (decoderComplains) {
            const QString& text = m_sink.errors[0];
            // The error names mpg123 and must carry a real reason, never mpg123's "no error" text.
            QVERIFY2(text.startsWith(u"Trouble with mpg123: "_s), qPrintable(text));
            QVERIFY2(!text.contains(u"no error"_s, Qt::CaseInsensitive), qPrintable(text));
        }
    }

    void readingAgainForgetsTheOldFile() {
        const QString tagged = Copy(u"again.mp3"_s);
        QVERIFY(AddTags(tagged, 7, ExampleTagTexts()));
        InfoRowCells row;
        Read(tagged, row);
        QCOMPARE(row.info.tagFlags, uint8_t(7));
        // The same row is reused, so reading the plain file must clear the tags, flags, track and
        // artist left from the tagged file.
        Read(m_plain, row);
        QCOMPARE(TagCells(row), u"||||||||"_s);
        QCOMPARE(row.info.tagFlags, uint8_t(0));
        QCOMPARE(row.info.trackNumber, uint8_t(0));
        QCOMPARE(row.info.artist, QString());
        QCOMPARE(row.CellText(ColumnDuration), u"00:00:02"_s);

        const QString missing = Path(u"gone.mp3"_s);
        // A file that is gone clears the audio columns and the sample count too.
        Read(missing, row);
        QCOMPARE(row.CellText(ColumnDuration), QString());
        QCOMPARE(row.CellText(ColumnBitrate), QString());
        QCOMPARE(row.info.totalSamples, uint64_t(0));
    }

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QString Copy(const QString& name) const {
        const QString path = Path(name);
        // QFile::copy does not overwrite, so any earlier copy is removed first. An empty path
        // returned on failure makes the caller's later checks fail.
        QFile::remove(path);
        return QFile::copy(m_plain, path) ? path : QString();
    }

    // What the loader does for an added file.
    void Read(const QString& path, InfoRowCells& row) {
        // No total pointer is given here, so no running duration sum is kept.
        InfoReader reader(m_sink);
        reader.ReadMediaInfo(path, row);
        // The bitrate is read by a separate static call after the media info, as the loader does
        // for an added file.
        InfoReader::ReadBitrate(path, row);
    }

    QTemporaryDir m_dir;
    QString m_plain;
    RecordingSink m_sink;
};

QTEST_GUILESS_MAIN(TestInfoReader)
#include "tst_inforeader.moc"
