// The output carries the source's tags as they were, frame by frame and item
// by item, with only what the speed change moves: the encoder credit, the
// chapter, lyric and event times, TLEN, and the frames and items that
// describe the old audio stream. Sources are written and outputs checked by
// tag_transfer.py beside this file, through mutagen and the raw bytes, which
// share no code with TagLib or the program.

#include "EngineHarness.h"
#include "Mp3Fixtures.h"

#include "engine/TaskRules.h"
#include "filelist/InfoReader.h"
#include "platform/MessageSink.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

constexpr double kSeconds = 3.0;

class IgnoringSink final : public MessageSink {
public:
    void ShowError(const QString&) override {}
    void ShowMessage(const QString&) override {}
};

QString HelperScript() {
    return QStringLiteral(ZORVANE_TEST_SOURCE_DIR "/tag_transfer.py");
}

// The Python that has mutagen: Debian's package serves the system's python3,
// which another python3 on PATH may hide.
QString FindPython() {
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess process;
        process.start(python, {HelperScript(), QStringLiteral("check")});
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0) {
            return python;
        }
    }
    return QString();
}

// Runs the helper; `output` gets stdout and stderr together.
bool RunHelper(const QString& python, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python, QStringList{HelperScript()} + arguments);
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QByteArray text = process.readAll();
    if (output) {
        *output = text;
    } else if (!ok) {
        qWarning("%s", text.constData());
    }
    return ok;
}

} // namespace

class TestTagTransfer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir home;
    EngineContext ctx;
    QString python;
    std::map<int, QString> sources; // by ID3v2 version; 0: APE behind Lyrics3v2
    QStringList faults;             // names of the sources with tags from the wild
    int outputs = 0;

    QString SourcePath(const QString& name) const {
        return dir.filePath(name + QStringLiteral(".mp3"));
    }

    // Converts `source` through the file list, as the program does; returns
    // the output's path, or an empty string after a failed check.
    QString Convert(const QString& source, int mode, int speed) {
        IgnoringSink sink;
        InfoReader reader(sink);
        InfoRowCells row;
        reader.ReadStreamAndTags(source, row);
        ConversionSettings settings;
        settings.speedMode = int16_t(mode);
        settings.speedPercent = int16_t(speed);
        settings.sameAsSource = 1;
        CConversionTask task =
            BuildTask(row.info, dir.path() + u'/', QFileInfo(source).fileName(), settings);
        task.destinationPath = dir.filePath(QStringLiteral("out%1.mp3").arg(++outputs));
        ConversionState state;
        state.settings = settings;
        state.tasks.push_back(task);
        RecordingReceiver receiver;
        if (!RunToEnd(ctx, state, receiver)) {
            qWarning("the run did not end");
            return QString();
        }
        if (!receiver.ErrorTexts().isEmpty() ||
            !receiver.Texts().contains(QStringLiteral("Converting status: OK."))) {
            qWarning("%s", qPrintable(receiver.Texts().join(u'\n')));
            return QString();
        }
        return task.destinationPath;
    }

    // Empty when the output keeps the source's tags under the rule, else
    // compare's lines.
    QString Compare(const QString& source, const QString& output, int speed) {
        DecodedAudio decoded;
        if (!DecodeMp3(output, &decoded)) {
            return QStringLiteral("the output does not decode");
        }
        QByteArray lines;
        if (RunHelper(python,
                      {QStringLiteral("compare"), source, output, QString::number(speed),
                       QString::number(decoded.seconds() * 1000.0, 'f', 3)},
                      &lines)) {
            return QString();
        }
        return lines.isEmpty() ? QStringLiteral("compare failed") : QString::fromUtf8(lines);
    }

    void ConvertAndCompare(const QString& source, int mode, int speed) {
        const QString output = Convert(source, mode, speed);
        QVERIFY2(!output.isEmpty(), "the conversion failed");
        const QString differences = Compare(source, output, speed);
        QVERIFY2(differences.isEmpty(), qPrintable(u'\n' + differences));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid() && home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        QVERIFY(ctx.IsValid());
        python = FindPython();
        if (python.isEmpty()) {
            QSKIP("python3 with mutagen (python3-mutagen) is not installed");
        }
        const QString audio = dir.filePath(QStringLiteral("audio.mp3"));
        ToneParams tone;
        tone.seconds = kSeconds;
        QVERIFY(WriteToneMp3(audio, tone));
        for (int version : {0, 2, 3, 4}) {
            sources[version] = dir.filePath(QStringLiteral("source%1.mp3").arg(version));
            QVERIFY(RunHelper(python, {QStringLiteral("make"), audio, sources[version],
                                       QString::number(version), QString::number(kSeconds)}));
        }
        QByteArray names;
        const bool made = RunHelper(python, {QStringLiteral("faults"), dir.path(), audio}, &names);
        QVERIFY2(made, names.constData());
        faults = QString::fromUtf8(names).split(u'\n', Qt::SkipEmptyParts);
    }

    // Sources with chapters, synchronised lyrics, events, TLEN, MLLT and
    // MP3Gain items, in each ID3v2 version and with APE behind Lyrics3v2.
    void everyTagKeptAndTimesRescaled_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        for (int version : {4, 3}) {
            for (int mode : {int(SpeedModeTempo), int(SpeedModeResample)}) {
                for (int speed : {50, 150, 300}) {
                    QTest::addRow("ID3v2.%d %s %d %%", version,
                                  mode == SpeedModeTempo ? "tempo" : "resampling", speed)
                        << version << mode << speed;
                }
            }
        }
        QTest::newRow("ID3v2.2 becomes 2.3") << 2 << int(SpeedModeTempo) << 150;
        QTest::newRow("APE behind Lyrics3v2") << 0 << int(SpeedModeResample) << 50;
    }

    void everyTagKeptAndTimesRescaled() {
        QFETCH(int, version);
        QFETCH(int, mode);
        QFETCH(int, speed);
        ConvertAndCompare(sources[version], mode, speed);
    }

    // Tags as real files have them, each of which tag code once got wrong.
    void tagsFromTheWildKept_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        const QStringList expected = {
            QStringLiteral("f01_empty_frame"),  QStringLiteral("f02_utf16_no_bom"),
            QStringLiteral("f03_v22"),          QStringLiteral("f04_foreign_frames"),
            QStringLiteral("f05_multi_v24"),    QStringLiteral("f05_multi_v23"),
            QStringLiteral("f06_genre_number"), QStringLiteral("f06_genre_refined"),
            QStringLiteral("f06_sparse"),       QStringLiteral("f07_v1_cp1251"),
            QStringLiteral("f07_v1_genre_17"),  QStringLiteral("f07_v1_genre_24"),
            QStringLiteral("f07_v1_genre_12"),  QStringLiteral("f07_v1_genre_0"),
            QStringLiteral("f07_itunnorm"),     QStringLiteral("f07_v1_blank"),
            QStringLiteral("f08_ape"),          QStringLiteral("f09_ape_lyrics3"),
            QStringLiteral("f09_lyrics3"),      QStringLiteral("f10_tlen_wrong"),
            QStringLiteral("f10_truncated"),    QStringLiteral("f11_unsync_v24"),
            QStringLiteral("f11_unsync_v23"),   QStringLiteral("f11_footer_v24"),
        };
        QCOMPARE(faults, expected);
        for (const QString& name : expected) {
            QTest::addRow("%s tempo 150 %%", qPrintable(name))
                << name << int(SpeedModeTempo) << 150;
        }
        // The resampling path writes the same tags through other stages.
        QTest::newRow("f01_empty_frame resampling 50 %")
            << QStringLiteral("f01_empty_frame") << int(SpeedModeResample) << 50;
        QTest::newRow("f10_truncated resampling 300 %")
            << QStringLiteral("f10_truncated") << int(SpeedModeResample) << 300;
    }

    void tagsFromTheWildKept() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(int, speed);
        ConvertAndCompare(SourcePath(name), mode, speed);
    }

    // What the list shows for sources whose texts readers often get wrong.
    // Several values of one frame are shown joined by " / ".
    void fileListShowsTheTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        const QString emptyFrame = QStringLiteral("f01_empty_frame");
        // The frames behind the empty one count, not the ID3v1 texts.
        QTest::newRow("empty frame: album")
            << emptyFrame << int(ColumnAlbum) << QStringLiteral("Hits For Kids 6");
        QTest::newRow("empty frame: track")
            << emptyFrame << int(ColumnTrack) << QStringLiteral("18/19");
        QTest::newRow("empty frame: comment")
            << emptyFrame << int(ColumnComment) << QStringLiteral("Track 18");
        const QString bomless = QStringLiteral("f02_utf16_no_bom");
        QTest::newRow("UTF-16 without BOM: title")
            << bomless << int(ColumnTitle) << QStringLiteral("Ça déménage à Zürich");
        QTest::newRow("UTF-16 without BOM: album")
            << bomless << int(ColumnAlbum) << QStringLiteral("Ærøskøbing Sessions");
        QTest::newRow("UTF-16 without BOM: artist")
            << bomless << int(ColumnArtist) << QStringLiteral("Łucja Dvořák");
        QTest::newRow("2.4 values: artist") << QStringLiteral("f05_multi_v24") << int(ColumnArtist)
                                            << QStringLiteral("piman / jzig");
        QTest::newRow("2.4 values: comment")
            << QStringLiteral("f05_multi_v24") << int(ColumnComment)
            << QStringLiteral("first note / second note");
        QTest::newRow("2.3 values: date")
            << QStringLiteral("f05_multi_v23") << int(ColumnDate) << QStringLiteral("2009 / 2009");
    }

    void fileListShowsTheTexts() {
        QFETCH(QString, name);
        QFETCH(int, column);
        QFETCH(QString, text);
        IgnoringSink sink;
        InfoReader reader(sink);
        InfoRowCells row;
        reader.ReadStreamAndTags(SourcePath(name), row);
        QCOMPARE(row.CellText(column), text);
    }
};

QTEST_GUILESS_MAIN(TestTagTransfer)
#include "tst_tag_transfer.moc"
