// Tags travel from source to output: same tag types, the eight texts, the
// encoder credit, and the cover art. Outputs are read back with TagLib.

#include "EngineHarness.h"
#include "Mp3Fixtures.h"
#include "TagFixtures.h"

#include "engine/TagWriter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvane;
using namespace Qt::StringLiterals;
using namespace zorvane::testing;

namespace {

// Copies the eight texts the fixtures wrote into the source onto the task. The engine is then
// given the same texts the file holds, while the tag kinds travel separately in sourceTagTypes.
void CopyTexts(const testing::TagTexts& t, CConversionTask* task) {
    task->artist = t.artist;
    task->albumArtist = t.albumArtist;
    task->album = t.album;
    task->track = t.track;
    task->title = t.title;
    task->genre = t.genre;
    task->date = t.date;
    task->comment = t.comment;
}

} // namespace

class TestTags : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    EngineContext ctx;
    // Numbers each conversion so every call gets its own file pair (t1.mp3 and t1_out.mp3, then
    // t2.mp3 and so on). Tests rely on this pairing to rebuild a source's path from its output.
    int counter = 0;

    // Converts a fresh tagged source; returns the output's path.
    QString ConvertTagged(int kinds, int id3v2Version, const testing::TagTexts& texts, bool cover,
                          RecordingReceiver* receiver) {
        const QString name = QStringLiteral("t%1").arg(++counter);
        const QString source = dir.filePath(name + QStringLiteral(".mp3"));
        ToneParams tone;
        tone.seconds = 1.0;
        // A fixture that fails only warns here. The test goes on, and its later comparisons fail
        // instead.
        if (!WriteToneMp3(source, tone) ||
            (kinds && !AddTags(source, kinds, texts, id3v2Version)) ||
            (cover && !AddFrontCover(source, TinyPng(), QStringLiteral("image/png")))) {
            qWarning("fixture failed");
        }
        const QString out = dir.filePath(name + QStringLiteral("_out.mp3"));
        CConversionTask task = DirectTask(source, out, 44100, 2, 44100);
        // The cover goes into an ID3v2 picture frame, so a covered source is flagged as carrying
        // ID3v2 even when kinds lacks that bit.
        task.sourceTagTypes = uint8_t(kinds | (cover ? TagBitId3v2 : 0));
        CopyTexts(texts, &task);
        ConversionState state;
        state.tasks.push_back(task);
        // RunToEnd drives this one-task state until the engine finishes. The receiver keeps every
        // message for the caller's checks.
        RunToEnd(ctx, state, *receiver);
        return out;
    }

private slots:
    // The version column matters only in rows whose kinds include ID3v2; the other rows pass 4 as
    // a placeholder.
    void sameTagTypesAndTexts_data() {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<int>("version");
        QTest::newRow("ID3v1 only") << int(TagId3v1) << 4;
        QTest::newRow("ID3v2.3 only") << int(TagId3v2) << 3;
        QTest::newRow("ID3v2.4 with ID3v1") << int(TagId3v2 | TagId3v1) << 4;
        QTest::newRow("APE only") << int(TagApe) << 4;
        QTest::newRow("all three") << int(TagId3v1 | TagId3v2 | TagApe) << 4;
        QTest::newRow("none") << 0 << 4;
    }

    void sameTagTypesAndTexts() {
        QFETCH(int, kinds);
        QFETCH(int, version);
        const testing::TagTexts texts = ExampleTagTexts();
        RecordingReceiver receiver;
        const QString out = ConvertTagged(kinds, version, texts, false, &receiver);
        QVERIFY2(receiver.ErrorTexts().isEmpty(), qPrintable(receiver.ErrorTexts().join(u'|')));
        QVERIFY(receiver.Texts().contains(QStringLiteral("Converting status: OK.")));
        const ReadBackTags read = ReadTags(out);
        // The output must carry exactly the source's tag kinds, none added and none dropped, and
        // that includes the empty set of the "none" row.
        QCOMPARE(read.kinds, kinds);
        if (kinds & TagId3v2) {
            QCOMPARE(read.id3v2, texts);
            QCOMPARE(read.id3v2EncodedBy, EncoderCreditText());
            // The source's frames in the source's order and version; the
            // credit, which the source lacks, comes first.
            QCOMPARE(read.id3v2Version, version);
            // This works only because ConvertTagged names its source t<n>.mp3 and its output
            // t<n>_out.mp3.
            const QString source = QString(out).replace(u"_out.mp3"_s, u".mp3"_s);
            QCOMPARE(read.id3v2FrameOrder,
                     QStringList{u"TENC"_s} + ReadTags(source).id3v2FrameOrder);
        }
        if (kinds & TagApe) {
            QCOMPARE(read.ape, texts);
            QCOMPARE(read.apeEncodedBy, EncoderCreditText());
        }
        if (kinds & TagId3v1) {
            testing::TagTexts v1 = texts;
            // The expected ID3v1 texts are the full set with album artist blanked, so every other
            // field must survive the ID3v1 limits unchanged.
            v1.albumArtist.clear(); // ID3v1 has no such field
            QCOMPARE(read.id3v1, v1);
        }
        // The audio is still there after the tags were written.
        DecodedAudio decoded;
        QVERIFY(DecodeMp3(out, &decoded));
        // One second of tone at 44100 Hz must decode to 44100 frames, so writing the tags neither
        // cut nor padded the audio.
        QCOMPARE(decoded.frames(), qint64(44100));
    }

    void creditText() {
        // Fixes the exact credit text, including the CR LF between its two lines. The TENC frame
        // and the APE credit are compared against this function elsewhere.
        QCOMPARE(EncoderCreditText(), QStringLiteral("Zorvane\r\nhttps://www.quenlor.com/zorvane"));
    }

    void trackSplitAndEmptyTexts() {
        testing::TagTexts texts = ExampleTagTexts();
        texts.track = QStringLiteral("7/12");
        texts.album.clear();
        RecordingReceiver receiver;
        const QString out = ConvertTagged(TagId3v1 | TagId3v2 | TagApe, 4, texts, false, &receiver);
        const ReadBackTags read = ReadTags(out);
        QCOMPARE(read.id3v2.track, QStringLiteral("7/12"));
        QCOMPARE(read.ape.track, QStringLiteral("7/12"));
        // ID3v1 holds the track as a number, so "7/12" reads back as "7", while ID3v2 and APE keep
        // the whole text.
        QCOMPARE(read.id3v1.track, QStringLiteral("7"));
        // An album that is empty in the source must stay empty in all three tags rather than be
        // filled in.
        QVERIFY(read.id3v1.album.isEmpty());
        QVERIFY(read.id3v2.album.isEmpty());
        QVERIFY(read.ape.album.isEmpty());
    }

    void nonLatinTextsSurviveWhereTheTagCanHoldThem() {
        testing::TagTexts texts = ExampleTagTexts();
        texts.title = QStringLiteral("Ébène – 東京");
        texts.artist = QStringLiteral("Hörbücher");
        RecordingReceiver receiver;
        const QString out = ConvertTagged(TagId3v2 | TagApe | TagId3v1, 4, texts, false, &receiver);
        const ReadBackTags read = ReadTags(out);
        QCOMPARE(read.id3v2.title, texts.title);
        QCOMPARE(read.ape.title, texts.title);
        // The mixed-script title is checked only in the Unicode tags. The artist uses only Latin-1
        // letters, so it must survive ID3v1 exactly.
        QCOMPARE(read.id3v1.artist, texts.artist); // Latin-1 fits ID3v1
    }

    void frontCoverIsKept() {
        RecordingReceiver receiver;
        const QString out = ConvertTagged(TagId3v2, 4, ExampleTagTexts(), true, &receiver);
        const ReadBackTags read = ReadTags(out);
        QCOMPARE(read.pictures.size(), 1);
        // The picture bytes and MIME type must match what the fixture embedded, byte for byte.
        QCOMPARE(read.pictures.first(), TinyPng());
        QCOMPARE(read.pictureMimeTypes.first(), QStringLiteral("image/png"));
        // Where the source has it: after its texts.
        QCOMPARE(read.id3v2FrameOrder.last(), QStringLiteral("APIC"));
    }

    // Characters beyond U+FFFF (emoji, musical symbols, rare CJK) are two
    // UTF-16 units; every field of every tag that holds Unicode keeps them.
    void charactersBeyondTheBmpSurvive_data() {
        QTest::addColumn<int>("kinds");
        QTest::addColumn<int>("version");
        QTest::newRow("ID3v2.4 source") << int(TagId3v2) << 4;
        // An ID3v2.3 source has no UTF-8 encoding, so characters beyond the BMP must be carried as
        // UTF-16 surrogate pairs.
        QTest::newRow("ID3v2.3 source (UTF-16)") << int(TagId3v2) << 3;
        QTest::newRow("APE") << int(TagApe) << 4;
    }

    void charactersBeyondTheBmpSurvive() {
        QFETCH(int, kinds);
        QFETCH(int, version);
        const QString astral = QStringLiteral("Smile \U0001F600 \U0001D11E \U00020BB7");
        testing::TagTexts texts;
        texts.artist = QStringLiteral("A ") + astral;
        texts.albumArtist = QStringLiteral("AA ") + astral;
        texts.album = QStringLiteral("Al ") + astral;
        // Even the track, normally digits, starts with a character beyond the BMP, so no field is
        // spared.
        texts.track = QStringLiteral("\U0001D7D5/12");
        texts.title = QStringLiteral("T ") + astral;
        texts.genre = QStringLiteral("G ") + astral;
        texts.date = QStringLiteral("2024 ") + astral;
        texts.comment = QStringLiteral("C ") + astral;
        RecordingReceiver receiver;
        const QString out = ConvertTagged(kinds, version, texts, false, &receiver);
        QVERIFY(receiver.Texts().contains(QStringLiteral("Converting status: OK.")));
        const ReadBackTags read = ReadTags(out);
        QCOMPARE(read.kinds, kinds);
        // What the source's tag could hold (a 2.3 year is four digits) is
        // what the output holds.
        const QString source = QString(out).replace(u"_out.mp3"_s, u".mp3"_s);
        const ReadBackTags before = ReadTags(source);
        // Each row carries either ID3v2 or APE, never both, so only one set of texts is compared.
        const testing::TagTexts& after = (kinds & TagId3v2) ? read.id3v2 : read.ape;
        QCOMPARE(after, (kinds & TagId3v2) ? before.id3v2 : before.ape);
        QCOMPARE(after.title, texts.title);
        // Title and comment are compared with the input as well, since both the source's and the
        // output's tag can hold them whole.
        QCOMPARE(after.comment, texts.comment);
    }
};

QTEST_GUILESS_MAIN(TestTags)
#include "tst_tags.moc"
