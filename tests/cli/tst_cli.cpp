// zorvane-convert end to end, as a user runs it.

#include "../engine/EngineHarness.h"
#include "AudioAnalysis.h"
#include "Mp3Fixtures.h"
#include "TagFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>

#include <cstring>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zorvane::testing;

namespace {

// The outcome of one run of the tool: its exit code and both output streams decoded from the local
// 8-bit encoding, read only after the process has ended, so each stream holds everything the tool
// wrote.
struct Result {
    int exitCode = -1; // -1: killed by a signal, or hung and killed by the test
    QString out;
    QString err;
};

// A line is only what stands between two line breaks: counting lines, not
// substrings, is what tells a real status line from one forged inside a name.
qsizetype CountLines(const QString& text, const QString& line) {
    // Splits on '\n' and counts whole elements equal to `line`. For example "x\nConverting status:
    // OK.\nfake Converting status: OK.\n" counted against "Converting status: OK." gives 1,
    // because the third element carries a prefix and the trailing empty element matches nothing.
    return text.split(u'\n').count(line);
}

// Creates a named pipe readable and writable by the owner only; this fails if the path already
// exists. The path is encoded with QFile::encodeName, so it gets the same bytes that Qt later
// opens.
bool MakeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A socket file stays behind when nobody listens on it any more.
bool MakeSocket(const QString& path) {
    // The bytes the file system sees, which are what bind needs, not the UTF-16 text.
    const QByteArray name = QFile::encodeName(path);
    // Zero-initialised, so after the copy below sun_path still ends with a NUL, as long as the
    // length check holds.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size; a name that fills it would leave no room for the terminating NUL,
    // and a temporary directory path can be long.
    if (size_t(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    // Copies the name without its NUL; the zeroed struct supplies the terminator.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0); // bind and close fail harmlessly on -1
    // A successful bind is what creates the socket file on disk. Closing the descriptor without
    // unlinking leaves that file behind with no listener, which is the kind of entry the tests
    // want.
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

// Each private slot is one test; a slot ending in _data gives the rows of the test of the same
// name. The temporary folder, the config location and the three tone sources are made once in
// initTestCase and shared by every test.
class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Handed to the tool as XDG_CONFIG_HOME; the tool's Config.ini is looked up under its Zorvane
    // subfolder, the path WriteConfig and the tests use.
    QString configHome;
    // A two-second tone whose folder and file name are both non-ASCII, so path encoding is
    // exercised on the way in and on the way out.
    QString stereo;
    // A two-second one-channel tone whose extension is upper case.
    QString mono;
    // Forty seconds long and, because the shared ToneParams was already set to one channel, mono
    // as well.
    QString longSource;

    // With a `script`, bash runs it, and "$0" "$@" in it are the tool and `args`.
    void Start(QProcess& p, const QStringList& args, const QString& script = QString()) const {
        // Starts from the inherited environment so PATH and the locale stay, then overrides only
        // what points at user files.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Never the user's own Config.ini.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        // HOME goes to the temporary folder as well, so nothing can fall back to the real home
        // directory.
        env.insert(QStringLiteral("HOME"), dir.path());
        p.setProcessEnvironment(env);
        if (script.isEmpty()) {
            // ZORVANE_CONVERT is a macro holding the path of the tool under test.
            p.start(QStringLiteral(ZORVANE_CONVERT), args);
        } else {
            // With bash -c, the first word after the script becomes $0 and the rest become $1
            // onwards. That lets a script set limits or redirections and then run exec "$0" "$@".
            p.start(QStringLiteral("bash"),
                    QStringList{QStringLiteral("-c"), script, QStringLiteral(ZORVANE_CONVERT)} +
                        args);
        }
    }

    // A hang ends in a kill after two minutes, and shows as exit code -1.
    Result Run(const QStringList& args, const QString& script = QString()) {
        // Each call uses a fresh process; nothing carries over between runs but the files on disk.
        QProcess p;
        Start(p, args, script);
        // Waits at most 120000 ms. On a timeout the kill and the second wait make the process end
        // as a crash, which the return value below turns into -1.
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        // After a crash exit QProcess's exit code carries no meaning, so -1 stands in for any
        // death by signal.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

    // Writes `text` as the whole Config.ini. The file is truncated first, so no tail of a longer
    // earlier config can remain.
    void WriteConfig(const QByteArray& text) {
        QDir().mkpath(configHome + QStringLiteral("/Zorvane"));
        QFile f(configHome + QStringLiteral("/Zorvane/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    // Runs once before all tests and builds the shared sources. A failed QVERIFY here aborts the
    // whole test case.
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The config home lies inside `dir`, so it is deleted with it.
        configHome = dir.filePath(QStringLiteral("config"));
        // One ToneParams is changed step by step, so each later source keeps every setting changed
        // before it.
        ToneParams tone;
        tone.seconds = 2;
        // A non-ASCII folder as well as a non-ASCII file name.
        stereo = dir.filePath(QStringLiteral("in/Hörbücher/Ébène – 東京.mp3"));
        QVERIFY(QDir().mkpath(QFileInfo(stereo).path()));
        QVERIFY(WriteToneMp3(stereo, tone));
        tone.channels = 1;
        mono = dir.filePath(QStringLiteral("in/mono.MP3"));
        QVERIFY(WriteToneMp3(mono, tone));
        // Long enough that a run of three is still busy when a test signals it.
        tone.seconds = 40;
        longSource = dir.filePath(QStringLiteral("in/long.mp3"));
        QVERIFY(WriteToneMp3(longSource, tone));
    }

    // Runs before each test function, and before each of its data rows, so a config written by one
    // test never reaches the next.
    void init() { QFile::remove(configHome + QStringLiteral("/Zorvane/Config.ini")); }

    // Each row holds an argument list and a piece of text that the usage error on standard error
    // must contain.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("hint");
        QTest::newRow("nothing") << QStringList() << QStringLiteral("no input files");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), stereo}
                                        << QStringLiteral("unknown option --fast");
        // --out given last, with no value after it.
        QTest::newRow("--out without folder") << QStringList{stereo, QStringLiteral("--out")}
                                              << QStringLiteral("--out needs a value");
        QTest::newRow("speed too high")
            << QStringList{QStringLiteral("--speed"), QStringLiteral("501"), stereo}
            << QStringLiteral("from 20 to 500");
        // The "--speed=19" form checks that the value may be joined to the option with '='.
        QTest::newRow("speed too low") << QStringList{QStringLiteral("--speed=19"), stereo}
                                       << QStringLiteral("from 20 to 500");
        QTest::newRow("speed not a number")
            << QStringList{QStringLiteral("--speed"), QStringLiteral("fast"), stereo}
            << QStringLiteral("--speed fast is not valid");
        QTest::newRow("bitrate not in the table")
            << QStringList{QStringLiteral("--bitrate"), QStringLiteral("100"), stereo}
            << QStringLiteral("one of 8, 16");
        QTest::newRow("rate not in the table")
            << QStringList{QStringLiteral("--rate"), QStringLiteral("44000"), stereo}
            << QStringLiteral("auto or one of 8000");
        QTest::newRow("unknown channels")
            << QStringList{QStringLiteral("--channels"), QStringLiteral("quad"), stereo}
            << QStringLiteral("auto, mono, stereo, joint or dual");
        QTest::newRow("unknown mode")
            << QStringList{QStringLiteral("--mode"), QStringLiteral("pitch"), stereo}
            << QStringLiteral("tempo or resample");
        // --out and --same-as-source name two different destinations.
        QTest::newRow("two destinations")
            << QStringList{QStringLiteral("--out"), QStringLiteral("x"),
                           QStringLiteral("--same-as-source"), stereo}
            << QStringLiteral("exclude each other");
        // --jobs=0 would leave no pipeline to convert in.
        QTest::newRow("no pipeline") << QStringList{QStringLiteral("--jobs=0"), stereo}
                                     << QStringLiteral("a number of files from 1 to 64");
        QTest::newRow("jobs not a number")
            << QStringList{QStringLiteral("--jobs"), QStringLiteral("all"), stereo}
            << QStringLiteral("--jobs all is not valid");
    }

    // Usage errors must exit with 2, which keeps them apart from the exit code 1 of a run in which
    // files failed.
    void badArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, hint);
        const Result r = Run(args);
        QCOMPARE(r.exitCode, 2);
        // On failure, the tool's standard error is printed.
        QVERIFY2(r.err.contains(hint), qPrintable(r.err));
    }

    // --help exits 0 and writes to standard output; every option in the loop must appear, and so
    // must a section on exit codes.
    void helpDocumentsTheOptions() {
        const Result r = Run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        for (const char* flag :
             {"--speed", "--mode", "--bitrate", "--rate", "--channels", "--out", "--same-as-source",
              "--recursive", "--list", "--profile", "--stop-on-error", "--jobs"}) {
            QVERIFY2(r.out.contains(QLatin1String(flag)), flag);
        }
        QVERIFY(r.out.contains(QStringLiteral("Exit status")));
    }

    // Two sources go into one output folder. Only each source's file name is kept, not its folder.
    void convertsWithNonAsciiNamesIntoOutFolder() {
        const QString out = dir.filePath(QStringLiteral("out1"));
        const Result r = Run({QStringLiteral("--out"), out, stereo, mono});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // The output lies directly in `out`, with no in/Hörbücher subfolder.
        const QString first = out + QStringLiteral("/Ébène – 東京.mp3");
        // The expected text keeps the tool's exact spacing: two spaces after "Source:".
        QVERIFY(r.out.contains(QStringLiteral("Source:  %1.").arg(stereo)));
        QVERIFY(r.out.contains(QStringLiteral("Destination: %1.").arg(first)));
        // One status line for each converted file.
        QCOMPARE(r.out.count(QStringLiteral("Converting status: OK.")), 2);
        QVERIFY(r.out.contains(QStringLiteral("Finished converting, all done ^_^")));
        DecodedAudio a;
        QVERIFY(DecodeMp3(first, &a));
        QCOMPARE(a.channels, 2);
        DecodedAudio m;
        QVERIFY(DecodeMp3(out + QStringLiteral("/mono.mp3"), &m)); // extension in lower case
        QCOMPARE(m.channels, 1);
    }

    // The source's own name is already taken in its folder, so the output gets the " (2)" suffix
    // instead of replacing the source.
    void besideTheSourceWithoutOut() {
        QTemporaryDir here;
        const QString src = here.filePath(QStringLiteral("a.mp3"));
        QVERIFY(QFile::copy(stereo, src));
        const Result r = Run({QStringLiteral("--same-as-source"), src});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFileInfo::exists(here.filePath(QStringLiteral("a (2).mp3"))));
    }

    // The settings use the key names of the desktop program's Config.ini. The test reads the first
    // audio frame of the output to check that these values, and not the defaults, reached the
    // encoder.
    void channelModeFromConfig() {
        WriteConfig("[MP3]\nLameChannel=2\nLameBits=13\n");
        const QString out = dir.filePath(QStringLiteral("out2"));
        const Result r = Run({QStringLiteral("--out"), out, stereo});
        QCOMPARE(r.exitCode, 0);
        const QString file = out + QStringLiteral("/Ébène – 東京.mp3");
        QCOMPARE(FirstAudioFrameMode(file), 0); // stereo
        QCOMPARE(FirstAudioFrameBitrate(file), 192);
    }

    // The tool shares Config.ini with the desktop program but never changes
    // it: no folder, no file and no byte of an existing one.
    void settingsAreOnlyRead_data() {
        QTest::addColumn<QByteArray>("config"); // empty: no settings folder at all
        QTest::newRow("first run") << QByteArray();
        QTest::newRow("settings saved") << QByteArray("[OUTPUT]\nSpeed=150\n");
    }

    // removeRecursively also succeeds when the folder is already absent, so the "first run" row
    // truly starts without any settings folder.
    void settingsAreOnlyRead() {
        QFETCH(QByteArray, config);
        QVERIFY(QDir(configHome).removeRecursively());
        if (!config.isEmpty()) {
            WriteConfig(config);
        }
        // Each entry is its path, plus "=" and its contents when it can be opened as a file. A new
        // folder, a new file or one changed byte therefore makes the list differ.
        const auto snapshot = [this] {
            QStringList entries;
            QDirIterator it(configHome, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                entries << it.filePath() +
                               (file.open(QIODevice::ReadOnly)
                                    ? QStringLiteral("=") + QString::fromUtf8(file.readAll())
                                    : QString());
            }
            // Sorted, so that the order of the directory iteration cannot make two equal trees
            // compare as different.
            entries.sort();
            return entries;
        };
        const QStringList before = snapshot();
        const Result r =
            Run({QStringLiteral("--out"), dir.filePath(QStringLiteral("out5")), stereo});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(snapshot(), before);
    }

    // An input that is not MP3 makes the run exit with 1, and its path appears on standard error.
    void failedConversionExitsOne() {
        const QString text = dir.filePath(QStringLiteral("notes.mp3"));
        QVERIFY(WriteNotMp3(text));
        const Result r = Run({QStringLiteral("--out"), dir.filePath(QStringLiteral("out3")), text});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(text), qPrintable(r.err));
    }

    // A missing input makes the exit code 1, but the other file listed after it is still
    // converted.
    void missingInputIsNamed() {
        const QString missing = dir.filePath(QStringLiteral("nowhere.mp3"));
        const Result r =
            Run({QStringLiteral("--out"), dir.filePath(QStringLiteral("out4")), missing, stereo});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(missing));
        QVERIFY(r.out.contains(QStringLiteral("Converting status: OK.")));
    }

    // --list writes tab-separated rows to standard output, one header and then one row per file,
    // and converts nothing.
    void listPrintsTheFileListRows() {
        QTemporaryDir here;
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("sub"))));
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("b.mp3"))));
        QVERIFY(QFile::copy(mono, here.filePath(QStringLiteral("sub/a.mp3"))));
        // c.mp3 is listed even though it cannot be decoded; notes.txt is left out because of its
        // extension.
        QVERIFY(WriteNotMp3(here.filePath(QStringLiteral("c.mp3"))));
        QVERIFY(WriteNotMp3(here.filePath(QStringLiteral("notes.txt"))));
        const Result flat = Run({QStringLiteral("--list"), here.path()});
        QCOMPARE(flat.exitCode, 0);
        // The decoder's complaint names the file it is about.
        QVERIFY2(flat.err.contains(here.filePath(QStringLiteral("c.mp3")) +
                                   QStringLiteral(": Trouble with mpg123: ")),
                 qPrintable(flat.err));
        // SkipEmptyParts drops the empty element after the final line break.
        QStringList lines = flat.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3); // header, b.mp3, c.mp3
        // The header has 18 columns; the checks below index into them.
        QCOMPARE(lines[0].split(u'\t').size(), 18);
        QVERIFY(lines[0].startsWith(QStringLiteral("Name\tPath\tType\tTag\tArtist")));
        QVERIFY(lines[0].endsWith(QStringLiteral("Duration\tFrequency\tChannel\tBitrate")));
        const QStringList b = lines[1].split(u'\t');
        QCOMPARE(b.size(), 18);
        QCOMPARE(b[0], QStringLiteral("b.mp3"));
        // The Path column holds the folder with a trailing slash, not the full file path.
        QCOMPARE(b[1], here.path() + u'/');
        QCOMPARE(b[2], QStringLiteral("MP3"));
        // The last four header columns are Duration, Frequency, Channel and Bitrate, so indices 14
        // to 16 are the first three of them; b.mp3 is a copy of the two-second stereo source.
        QCOMPARE(b[14], QStringLiteral("00:00:02"));
        QCOMPARE(b[15], QStringLiteral("44100 Hz"));
        QCOMPARE(b[16], QStringLiteral("2 (Stereo)"));
        // A file that cannot be decoded still gets a row, with "Unknown" as its type.
        QCOMPARE(lines[2].split(u'\t')[2], QStringLiteral("Unknown"));

        // -r is the short form of --recursive.
        const Result deep = Run({QStringLiteral("--list"), QStringLiteral("-r"), here.path()});
        lines = deep.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // a folder's own files first, then its subfolders
        // Only with -r does sub/a.mp3, a copy of the mono source, appear, and it comes last.
        QCOMPARE(lines[3].split(u'\t')[0], QStringLiteral("a.mp3"));
        QCOMPARE(lines[3].split(u'\t')[16], QStringLiteral("1 (Mono)"));
    }

    // Inside a folder, undecodable and empty .mp3 files are reported and skipped, while the good
    // file still converts.
    void invalidFilesAreListedAndSkipped() {
        QTemporaryDir here;
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("good.mp3"))));
        QVERIFY(WriteNotMp3(here.filePath(QStringLiteral("bad.mp3"))));
        QVERIFY(WriteEmptyFile(here.filePath(QStringLiteral("empty.mp3"))));
        const Result r =
            Run({QStringLiteral("--out"), here.filePath(QStringLiteral("out")), here.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(here.filePath(QStringLiteral("bad.mp3")) +
                               QStringLiteral(": not a valid MP3 file")));
        QVERIFY(r.err.contains(here.filePath(QStringLiteral("empty.mp3")) +
                               QStringLiteral(": not a valid MP3 file")));
        // Only the valid file starts a task; the invalid ones are rejected before any task starts.
        QCOMPARE(r.out.count(QStringLiteral("Start a new converting task.")), 1);
        QCOMPARE(r.out.count(QStringLiteral("Converting status: OK.")), 1);
        QVERIFY(QFileInfo::exists(here.filePath(QStringLiteral("out/good.mp3"))));
    }

    // Every conversion option at once. Speed 200 halves the two-second source to one second, and
    // resampling moves the pitch together with the tempo.
    void flagsReachTheEngine() {
        const QString out = dir.filePath(QStringLiteral("flags"));
        const Result r =
            Run({QStringLiteral("--speed"), QStringLiteral("200"), QStringLiteral("--mode"),
                 QStringLiteral("resample"), QStringLiteral("--bitrate"), QStringLiteral("64"),
                 QStringLiteral("--rate"), QStringLiteral("22050"), QStringLiteral("--channels"),
                 QStringLiteral("mono"), QStringLiteral("--out"), out, stereo});
        // On failure, both output streams are printed.
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        const QString file = out + QStringLiteral("/Ébène – 東京.mp3");
        DecodedAudio decoded;
        QVERIFY(DecodeMp3(file, &decoded));
        QCOMPARE(int(decoded.rate), 22050);
        QCOMPARE(decoded.channels, 1);
        QVERIFY2(qAbs(decoded.seconds() - 1.0) < 0.05,
                 qPrintable(QString::number(decoded.seconds())));
        // The frequency may differ from 880 Hz by 8.8 Hz, that is 1 percent.
        QVERIFY(qAbs(EstimateFrequencyHz(decoded, 0, 0.1) - 880.0) <
                8.8); // pitch follows in resampling
        // The first frame carries the bitrate that was asked for.
        QCOMPARE(FirstAudioFrameBitrate(file), 64);
    }

    void tagsTravelThroughTheTool() {
        QTemporaryDir here;
        const QString src = here.filePath(QStringLiteral("tagged.mp3"));
        QVERIFY(QFile::copy(stereo, src));
        // Gives the owner write access so that the tag helpers can change the copy in place.
        QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(AddTags(src, TagId3v2 | TagApe, ExampleTagTexts()));
        QVERIFY(AddFrontCover(src, TinyPng(), QStringLiteral("image/png")));
        const Result r = Run({QStringLiteral("--out"), here.filePath(QStringLiteral("out")), src});
        QCOMPARE(r.exitCode, 0);
        const ReadBackTags read = ReadTags(here.filePath(QStringLiteral("out/tagged.mp3")));
        // Both tag kinds survive, with the same texts and exactly one picture.
        QCOMPARE(read.kinds, int(TagId3v2 | TagApe));
        QCOMPARE(read.id3v2, ExampleTagTexts());
        QCOMPARE(read.ape, ExampleTagTexts());
        QCOMPARE(read.pictures.size(), 1);
    }

    // A folder of twenty sources, with the folder given before --out, so options may follow the
    // inputs.
    void folderOfTwentyFiles() {
        QTemporaryDir here;
        ToneParams tone;
        tone.seconds = 1.5;
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("in"))));
        for (int i = 0; i < 20; ++i) {
            // Each file has its own frequency, from 300 Hz up to 680 Hz.
            tone.frequencyHz = 300 + 20 * i;
            QVERIFY(WriteToneMp3(
                here.filePath(QStringLiteral("in/%1.mp3").arg(i, 2, 10, QLatin1Char('0'))), tone));
        }
        // The sources' bytes are joined before the run and compared after it.
        QByteArray before;
        for (int i = 0; i < 20; ++i) {
            QFile f(here.filePath(QStringLiteral("in/%1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::ReadOnly));
            before += f.readAll();
        }
        const Result r = Run({QStringLiteral("--speed"), QStringLiteral("150"),
                              here.filePath(QStringLiteral("in")), QStringLiteral("--out"),
                              here.filePath(QStringLiteral("out"))});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.count(QStringLiteral("Converting status: OK.")), 20);
        QVERIFY(r.out.contains(QStringLiteral("Total time elapsed")));
        // Twenty outputs, one for each source.
        QCOMPARE(QDir(here.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), 20);
        QByteArray after;
        for (int i = 0; i < 20; ++i) {
            QFile f(here.filePath(QStringLiteral("in/%1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::ReadOnly));
            after += f.readAll();
        }
        QCOMPARE(after, before); // sources are only read
    }

    // A file that fails costs only itself, unless --stop-on-error; either
    // way the summary on standard error names every file not converted and
    // why. "@" stands for the folder of the row: notes.mp3 is no MP3, and
    // of a.mp3, b.mp3 and c.mp3 only b (40 s) outgrows the 100 KiB limit.
    void failedFilesAreSummarised_data() {
        // Rows: the extra flags, how many files convert, and the start of each line of the summary
        // that must end standard error.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("converted");
        QTest::addColumn<QStringList>("summary"); // each line's start
        const QString notes = QStringLiteral("  @/notes.mp3: not a valid MP3 file");
        // The file-size limit set by the script below makes b.mp3's output fail while it is being
        // written.
        const QString big = QStringLiteral("  @/b.mp3: Output file write error");
        // The shared tail of a folder-creation failure. Each row's line is "  @/a" followed by
        // this tail, which gives "  @/a.mp3: Fail to create folder ...".
        const QString folder =
            QStringLiteral(".mp3: Fail to create folder @/notes.mp3/sub !: Not a directory");
        // a.mp3 and c.mp3 convert; notes.mp3 and b.mp3 are listed in argument order.
        QTest::newRow("goes on") << QStringList() << 2
                                 << QStringList{QStringLiteral("2 of 4 files failed:"), notes, big};
        // b fails in its pipeline while a and c convert beside it.
        QTest::newRow("goes on, three at once")
            << QStringList{QStringLiteral("--jobs"), QStringLiteral("3")} << 2
            << QStringList{QStringLiteral("2 of 4 files failed:"), notes, big};
        // The run stops at b.mp3, so only a.mp3 converts and c.mp3 is named as never converted.
        QTest::newRow("--stop-on-error")
            << QStringList{QStringLiteral("--stop-on-error")} << 1
            << QStringList{QStringLiteral("3 of 4 files failed:"), notes, big,
                           QStringLiteral("  @/c.mp3: not converted: the run stopped")};
        // notes.mp3 is a file, so a folder under it cannot be made. The three valid files fail on
        // that, while notes.mp3 is still reported as no MP3.
        QTest::newRow("output folder cannot be made")
            << QStringList{QStringLiteral("--out"), QStringLiteral("@/notes.mp3/sub")} << 0
            << QStringList{QStringLiteral("4 of 4 files failed:"), notes,
                           QStringLiteral("  @/a") + folder, QStringLiteral("  @/b") + folder,
                           QStringLiteral("  @/c") + folder};
    }

    void failedFilesAreSummarised() {
        QFETCH(QStringList, flags);
        QFETCH(int, converted);
        QFETCH(QStringList, summary);
        QTemporaryDir here;
        QVERIFY(WriteNotMp3(here.filePath(QStringLiteral("notes.mp3"))));
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("a.mp3"))));
        QVERIFY(QFile::copy(longSource, here.filePath(QStringLiteral("b.mp3"))));
        QVERIFY(QFile::copy(mono, here.filePath(QStringLiteral("c.mp3"))));
        // A row's own --out follows the default one; the last row expects this later value to be
        // the one used.
        QStringList args = QStringList{QStringLiteral("--out"), QStringLiteral("@/out")} + flags +
                           QStringList{QStringLiteral("@/notes.mp3"), QStringLiteral("@/a.mp3"),
                                       QStringLiteral("@/b.mp3"), QStringLiteral("@/c.mp3")};
        summary.replaceInStrings(QStringLiteral("@"), here.path());
        // ulimit in the shell applies to the process that exec replaces it with, so only the tool
        // is limited, not the test.
        const Result r = Run(args.replaceInStrings(QStringLiteral("@"), here.path()),
                             QStringLiteral("ulimit -f 100 && exec \"$0\" \"$@\""));
        QCOMPARE(r.exitCode, 1);
        // CountLines rather than count, so a name cannot inflate the number of status lines.
        QCOMPARE(CountLines(r.out, QStringLiteral("Converting status: OK.")), converted);
        // The closing line appears exactly when the run was not stopped early.
        QCOMPARE(r.out.contains(QStringLiteral("Finished converting")),
                 !flags.contains(u"--stop-on-error"));
        const QStringList err = r.err.split(u'\n');
        // Standard error ends with '\n', so its split has an empty last element. With ["x", "2 of
        // 4 files failed:", notes, big, ""], at is 1 and 1 + 3 equals 5 - 1, which proves the
        // summary is the last thing written.
        const qsizetype at = err.indexOf(summary[0]);
        QVERIFY2(at >= 0 && at + summary.size() == err.size() - 1, qPrintable(r.err));
        for (qsizetype i = 1; i < summary.size(); ++i) {
            // startsWith, because each line may carry more detail after the expected start.
            QVERIFY2(err[at + i].startsWith(summary[i]), qPrintable(err[at + i]));
        }
        // The engine's line stays as the window shows it; why follows it.
        QCOMPARE(r.out.count(QStringLiteral("\nERROR: Fail to create folder %1/notes.mp3/sub !: "
                                            "Not a directory\n")
                                 .arg(here.path())),
                 converted == 0 ? 3 : 0);
        // Nothing of the failed files is left, not even a temporary.
        QCOMPARE(QDir(here.filePath(QStringLiteral("out")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .size(),
                 converted);
    }

    // A night's batch from the wild: damaged files convert whole with a
    // warning each; a file that vanishes is named at the end, the rest done.
    void batchOfThirtyGoesOn_data() {
        // Whether file 09 is removed once the run is under way.
        QTest::addColumn<bool>("deleteNinth");
        QTest::newRow("all present") << false;
        QTest::newRow("file 9 deleted during the run") << true;
    }

    // Thirty files converted one at a time at speed 60, three of them damaged on purpose.
    void batchOfThirtyGoesOn() {
        QFETCH(bool, deleteNinth);
        QTemporaryDir here;
        const QString in = here.filePath(QStringLiteral("in"));
        QVERIFY(QDir().mkpath(in));
        // name(9) gives "in/09.mp3": two digits, zero-padded, which keeps name order equal to
        // number order.
        auto name = [&](int i) {
            return in + QStringLiteral("/%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        };
        ToneParams tone;
        tone.seconds = 1;
        QVERIFY(QFile::copy(longSource, name(1))); // keeps the run busy while file 9 goes
        for (int i = 2; i <= 30; ++i) {
            // Files 02 to 30 get tones from 240 Hz to 800 Hz.
            tone.frequencyHz = 200 + 20 * i;
            QVERIFY(WriteToneMp3(name(i), tone));
        }
        // Reads the whole file, lets `how` change the bytes, then writes them back over the file.
        // It yields false when the write fails or is short.
        auto damage = [](const QString& path, const std::function<void(QByteArray&)>& how) {
            QFile f(path);
            QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            f.close();
            how(bytes);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   f.write(bytes) == bytes.size();
        };
        // File 07 gets 20 KiB of junk inserted in its middle.
        QVERIFY(
            damage(name(7), [](QByteArray& b) { b.insert(b.size() / 2, QByteArray(20480, 'Z')); }));
        // File 12 loses its last 150 bytes.
        QVERIFY(damage(name(12), [](QByteArray& b) { b.chop(150); }));
        // File 20 gets 2 KiB of junk appended.
        QVERIFY(damage(name(20), [](QByteArray& b) { b += QByteArray(2048, 'x'); }));

        // QProcess is used directly instead of Run, so the test can act while the tool is still
        // running.
        QProcess p;
        Start(p, {QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--speed"),
                  QStringLiteral("60"), QStringLiteral("--out"),
                  here.filePath(QStringLiteral("out")), in});
        QByteArray out;
        // The file is removed only after the first task has been announced, that is while the run
        // is already busy.
        if (deleteNinth) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // readAllStandardOutput drains what has arrived, so the output is gathered bit
                    // by bit in `out`.
                    out += p.readAllStandardOutput();
                    return out.contains("Start a new converting task.");
                },
                60000));
            QVERIFY(QFile::remove(name(9)));
        }
        QVERIFY(p.waitForFinished(120000));
        out += p.readAllStandardOutput();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Damaged files convert with a warning and do not fail the run; only the vanished file
        // makes the exit code 1.
        QCOMPARE(p.exitCode(), deleteNinth ? 1 : 0);
        // Exactly one warning for each of the three damaged files.
        QCOMPARE(QString::fromLocal8Bit(out).count(QStringLiteral("WARNING: Damaged data skipped")),
                 3);
        if (deleteNinth) {
            QVERIFY2(err.contains(QStringLiteral("1 of 30 files failed:\n  %1: File Error: No such "
                                                 "file or directory")
                                      .arg(name(9))),
                     qPrintable(err));
        }
        const QStringList outputs =
            QDir(here.filePath(QStringLiteral("out")))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Hidden entries are included, so no temporary may remain beside the outputs.
        QCOMPARE(outputs.size(), deleteNinth ? 29 : 30);
        for (const QString& output : outputs) {
            DecodedAudio decoded;
            QVERIFY(DecodeMp3(here.filePath(QStringLiteral("out/") + output), &decoded));
            // Speed 60 stretches the length by 1/0.6: a one-second source becomes about 1.667 s,
            // and the 40-second file 01 becomes about 66.67 s.
            const double expected = (output == u"01.mp3" ? 40.0 : 1.0) / 0.6;
            // Within one MPEG frame; the garbage costs file 7 up to two more.
            const double slack = (output == u"07.mp3" ? 3 : 1) * 1152.0 / 44100;
            QVERIFY2(qAbs(decoded.seconds() - expected) <= slack,
                     qPrintable(QStringLiteral("%1: %2 s").arg(output).arg(decoded.seconds())));
        }
    }

    // The name of a file or folder need not be UTF-8; such a name cannot be
    // opened from its decoded text, so it is named (invalid bytes as \xHH)
    // and counted, whether a folder scan or the command line brought it.
    void namesThatAreNotUtf8() {
        // One file and one folder whose names are not valid UTF-8, reached both through a folder
        // scan and from the command line.
        QTemporaryDir here;
        // The folder's path as bytes, so that invalid bytes can be appended to it.
        const QByteArray in = QFile::encodeName(here.filePath(QStringLiteral("in")));
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("in"))));
        // QTemporaryDir cannot remove what it cannot name.
        const auto cleanup = qScopeGuard([&] {
            ::unlink((in + "/bad\xff.mp3").constData());
            ::rmdir((in + "/sub\xfe").constData());
        });
        // A raw mkdir, because such a name cannot be made from a QString.
        QCOMPARE(::mkdir((in + "/sub\xfe").constData(), 0700), 0);
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("in/good.mp3"))));
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("in/x.mp3"))));
        // The file is copied under a valid name with Qt first, then renamed to the raw name.
        QCOMPARE(::rename((in + "/x.mp3").constData(), (in + "/bad\xff.mp3").constData()), 0);
        // In the script $1 is the output folder and $2 the input folder. bash's $'\xff' quoting
        // puts the raw byte into the argument, so bad\xff.mp3 is reached twice: once by the -r
        // scan and once as an argument.
        const Result r = Run({here.filePath(QStringLiteral("out")), QString::fromLocal8Bit(in)},
                             QStringLiteral("exec \"$0\" -r --out \"$1\" \"$2\" "
                                            "\"$2\"/bad$'\\xff'.mp3"));
        QCOMPARE(r.exitCode, 1);
        const QString prefix = QStringLiteral("zorvane-convert: ") + QString::fromLocal8Bit(in);
        // In the message, the invalid byte appears as the literal text \xff. There are two lines,
        // one for each way the file was reached.
        QCOMPARE(CountLines(r.err, prefix + QStringLiteral("/bad\\xff.mp3: the name is not valid "
                                                           "UTF-8; rename it to convert it")),
                 2);
        QCOMPARE(CountLines(r.err, prefix + QStringLiteral("/sub\\xfe: the folder name is not "
                                                           "valid UTF-8; rename it to convert the "
                                                           "files in it")),
                 1);
        // Only good.mp3 converts; the summary line, counting 3 failed of 4, appears exactly once.
        QCOMPARE(CountLines(r.err, QStringLiteral("3 of 4 files failed:")), 1);
        QCOMPARE(CountLines(r.out, QStringLiteral("Converting status: OK.")), 1);
    }

    // Opening a FIFO blocks until a writer comes, and a device never ends:
    // neither may stop the run, however it reaches the tool. "@" stands for
    // the folder of the row, where good.mp3 and the FIFO x.mp3 lie, and in/
    // holds good.mp3, the FIFO x.mp3, y.mp3 (a link to it), the socket s.mp3
    // and z.mp3 (a link to ../good.mp3, which is fine).
    void nonRegularInputs_data() {
        // Rows: the inputs, whether Config.ini is replaced by a FIFO, the paths reported as not
        // regular files, the number converted and the expected exit code.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("fifoConfig");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<int>("converted");
        QTest::addColumn<int>("exitCode");
        // The run does not block on the FIFO; good.mp3 still converts and the FIFO makes the exit
        // code 1.
        QTest::newRow("FIFO named .mp3 as argument")
            << QStringList{QStringLiteral("@/x.mp3"), QStringLiteral("@/good.mp3")} << false
            << QStringList{QStringLiteral("@/x.mp3")} << 1 << 1;
        // in/good.mp3 and z.mp3 convert; the socket, the FIFO and the link to the FIFO are each
        // named.
        QTest::newRow("folder with FIFO, link to it and socket")
            << QStringList{QStringLiteral("@/in")} << false
            << QStringList{QStringLiteral("@/in/s.mp3"), QStringLiteral("@/in/x.mp3"),
                           QStringLiteral("@/in/y.mp3")}
            << 2 << 1;
        // /dev/zero is a character device that never ends.
        QTest::newRow("device as argument")
            << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("@/good.mp3")} << false
            << QStringList{QStringLiteral("/dev/zero")} << 1 << 1;
        // The defaults stand in for settings that cannot be read.
        QTest::newRow("FIFO as Config.ini")
            << QStringList{QStringLiteral("@/good.mp3")} << true
            << QStringList{configHome + QStringLiteral("/Zorvane/Config.ini")} << 1 << 0;
    }

    // Every row builds the same tree in a fresh folder; "@" in the row's values is then replaced
    // by that folder.
    void nonRegularInputs() {
        QFETCH(QStringList, args);
        QFETCH(bool, fifoConfig);
        QFETCH(QStringList, named);
        QFETCH(int, converted);
        QFETCH(int, exitCode);
        QTemporaryDir here;
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("in"))));
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("good.mp3"))));
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("in/good.mp3"))));
        QVERIFY(MakeFifo(here.filePath(QStringLiteral("x.mp3"))));
        QVERIFY(MakeFifo(here.filePath(QStringLiteral("in/x.mp3"))));
        // The relative target resolves inside in/, so y.mp3 points at the FIFO in/x.mp3.
        QVERIFY(QFile::link(QStringLiteral("x.mp3"), here.filePath(QStringLiteral("in/y.mp3"))));
        QVERIFY(MakeSocket(here.filePath(QStringLiteral("in/s.mp3"))));
        // z.mp3 links to a regular file, and following such a link is allowed.
        QVERIFY(
            QFile::link(QStringLiteral("../good.mp3"), here.filePath(QStringLiteral("in/z.mp3"))));
        if (fifoConfig) {
            QVERIFY(QDir().mkpath(configHome + QStringLiteral("/Zorvane")));
            // Opening a FIFO for reading would block until some writer appeared, which none ever
            // does here.
            QVERIFY(MakeFifo(configHome + QStringLiteral("/Zorvane/Config.ini")));
        }
        for (QString& arg : args) {
            arg.replace(u'@', here.path());
        }
        const Result r =
            Run(QStringList{QStringLiteral("--out"), here.filePath(QStringLiteral("out"))} + args);
        // On failure, standard error is printed.
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QCOMPARE(CountLines(r.out, QStringLiteral("Converting status: OK.")), converted);
        for (QString path : named) {
            path.replace(u'@', here.path());
            // Each non-regular input is named with the same reason.
            QVERIFY2(r.err.contains(path + QStringLiteral(": not a regular file")),
                     qPrintable(r.err));
        }
    }

    // `| head -1`, with head gone before the tool's first line: the tool must
    // neither die of SIGPIPE nor give up the files.
    void closedStandardOutput() {
        // Three files converted while standard output has no reader at all.
        QTemporaryDir here;
        const QString out = here.filePath(QStringLiteral("out"));
        // The loop writes until head has taken its line and exited, so the
        // tool meets a pipe without a reader whatever the scheduler does.
        const Result r = Run({QStringLiteral("--speed"), QStringLiteral("200"),
                              QStringLiteral("--out"), out, stereo, mono, stereo},
                             QStringLiteral("{ trap '' PIPE; while echo waiting; do :; done "
                                            "2>/dev/null; trap - PIPE; exec \"$0\" \"$@\"; } "
                                            "| head -n 1; exit \"${PIPESTATUS[0]}\""));
        QVERIFY2(r.exitCode == 1, qPrintable(QString::number(r.exitCode) + r.err)); // 141: SIGPIPE
        // Only head's single line got through.
        QCOMPARE(r.out, QStringLiteral("waiting\n"));
        // The broken pipe is reported once, not once for every line the tool could not write.
        QCOMPARE(r.err.count(QStringLiteral("cannot write to standard output: Broken pipe")), 1);
        const QStringList outputs = QDir(out).entryList(QDir::Files);
        // All three files convert; the second copy of `stereo` takes a name of its own.
        QCOMPARE(outputs.size(), 3);
        for (const QString& name : outputs) {
            DecodedAudio decoded;
            QVERIFY(DecodeMp3(out + u'/' + name, &decoded));
            // Two seconds at speed 200 give one second.
            QVERIFY2(qAbs(decoded.seconds() - 1.0) < 0.05,
                     qPrintable(name + u' ' + QString::number(decoded.seconds())));
        }
    }

    // Whatever signal comes (a closed terminal, Ctrl+C, kill), the run ends as
    // a failure that the tool itself reports, never as a death by signal. A
    // Ctrl+C while that stop is under way ends the tool at once, without a
    // status line and without an incomplete output under a final name; held
    // stopped while both arrive, the tool takes them in a fixed order
    // (hang-up first) whatever the scheduler does.
    void signalsEndTheRunCleanly_data() {
        // The signals are sent one after another, in the order listed, once the first task has
        // started.
        QTest::addColumn<QList<int>>("signalNumbers");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("hang-up") << QList<int>{SIGHUP} << 1;
        QTest::newRow("interrupt") << QList<int>{SIGINT} << 1;
        QTest::newRow("terminate") << QList<int>{SIGTERM} << 1;
        // SIGSTOP holds the tool so that the hang-up and the interrupt are both pending when
        // SIGCONT wakes it. The expected 130 is the shell's 128 + 2 convention for an interrupt,
        // returned here as a normal exit.
        QTest::newRow("second Ctrl+C") << QList<int>{SIGSTOP, SIGHUP, SIGINT, SIGCONT} << 130;
    }

    void signalsEndTheRunCleanly() {
        QFETCH(QList<int>, signalNumbers);
        QFETCH(int, exitCode);
        QTemporaryDir here;
        QProcess p;
        // Three 40-second files at speed 60, one at a time, so the run is surely still busy when
        // the signals arrive.
        Start(p, {QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--speed"),
                  QStringLiteral("60"), QStringLiteral("--out"),
                  here.filePath(QStringLiteral("out")), longSource, longSource, longSource});
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += p.readAllStandardOutput();
                return out.contains("Start a new converting task.");
            },
            60000));
        for (int signalNumber : signalNumbers) {
            // kill's return of 0 is checked, so a signal that could not be delivered fails the
            // test.
            QCOMPARE(::kill(pid_t(p.processId()), signalNumber), 0);
        }
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            QFAIL("the tool hung");
        }
        out += p.readAllStandardOutput();
        const QString text = QString::fromLocal8Bit(out);
        // The tool has to exit by itself; QProcess would report a death by signal as a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        // The error status line is present exactly in the rows that expect exit code 1, and
        // missing after the second Ctrl+C.
        QVERIFY2(text.contains(QStringLiteral("ERROR: Converting status: ERROR.")) ==
                     (exitCode == 1),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Finished converting")));
        // The file that was cut short is gone, after a clean stop with its
        // temporary name.
        const auto hidden = exitCode == 1 ? QDir::Hidden : QDir::Filters();
        // Each finished file keeps its output and nothing else stays. A missing output folder
        // lists empty, which matches zero status lines.
        QCOMPARE(QDir(here.filePath(QStringLiteral("out")))
                     .entryList(QDir::AllEntries | hidden | QDir::NoDotAndDotDot)
                     .size(),
                 CountLines(text, QStringLiteral("Converting status: OK.")));
    }

    // Several files at once write what one at a time writes, and each
    // file's lines stay together: Start, Source, Destination, ..., status.
    void jobsWriteWhatOneJobWrites_data() {
        QTest::addColumn<int>("jobs");
        QTest::newRow("two at once") << 2;
        QTest::newRow("four at once") << 4;
    }

    // The same six files are converted once with one job and once with several, and the two
    // results are compared.
    void jobsWriteWhatOneJobWrites() {
        QFETCH(int, jobs);
        QTemporaryDir here;
        const QString in = here.filePath(QStringLiteral("in"));
        QVERIFY(QDir().mkpath(in));
        ToneParams tone;
        for (int i = 0; i < 6; ++i) {
            // Lengths from 0.5 s to 2.5 s, so that parallel jobs finish in a different order than
            // they start.
            tone.seconds = 0.5 + 0.4 * i;
            tone.frequencyHz = 300 + 90 * i;
            // File 3 is mono, to show that --channels auto decides for each file.
            tone.channels = i == 3 ? 1 : 2;
            QVERIFY(WriteToneMp3(in + QStringLiteral("/%1.mp3").arg(i), tone));
        }
        const QStringList common{QStringLiteral("--speed"), QStringLiteral("130"),
                                 QStringLiteral("--channels"), QStringLiteral("auto"), in};
        const Result one = Run(QStringList{QStringLiteral("--jobs=1"), QStringLiteral("--out"),
                                           here.filePath(QStringLiteral("one"))} +
                               common);
        QVERIFY2(one.exitCode == 0, qPrintable(one.err));
        const Result many =
            Run(QStringList{QStringLiteral("--jobs=%1").arg(jobs), QStringLiteral("--out"),
                            here.filePath(QStringLiteral("many"))} +
                common);
        QVERIFY2(many.exitCode == 0, qPrintable(many.err));
        QCOMPARE(CountLines(many.out, QStringLiteral("Finished converting, all done ^_^")), 1);
        QCOMPARE(CountLines(many.out, QStringLiteral("Converting status: OK.")), 6);
        // Blocks are separated by a line of 99 dashes. Six file blocks and then the totals make 7.
        QStringList blocks = many.out.split(QString(99, u'-') + u'\n', Qt::SkipEmptyParts);
        QVERIFY(blocks.size() == 7 && blocks.last().startsWith(QStringLiteral("Total time")));
        blocks.removeLast();
        QStringList sources;
        for (const QString& block : blocks) {
            const QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
            // Exactly five lines in fixed order inside each block shows that no other file's lines
            // were mixed into it.
            QVERIFY2(lines.size() == 5 && lines[0] == u"Start a new converting task." &&
                         lines[1].startsWith(QStringLiteral("Source:  ")) &&
                         lines[2].startsWith(QStringLiteral("Destination: ")) &&
                         lines[3].startsWith(QStringLiteral("Time elapsed")) &&
                         lines[4] == u"Converting status: OK.",
                     qPrintable(block));
            sources << lines[1];
        }
        // Six distinct Source lines: each file has exactly one block.
        sources.removeDuplicates();
        QCOMPARE(sources.size(), 6);
        for (int i = 0; i < 6; ++i) {
            DecodedAudio a;
            DecodedAudio b;
            QVERIFY(DecodeMp3(here.filePath(QStringLiteral("one/%1.mp3").arg(i)), &a));
            QVERIFY(DecodeMp3(here.filePath(QStringLiteral("many/%1.mp3").arg(i)), &b));
            QCOMPARE(b.channels, a.channels);
            // The same samples prove that running in parallel does not change what is encoded.
            QVERIFY2(a.samples == b.samples, qPrintable(QString::number(i)));
        }
    }

    // Ctrl+C stops every pipeline: the files under way end as errors and
    // leave nothing, not even a temporary; the files never started are
    // named; what had finished stays whole.
    void interruptStopsEveryPipeline_data() {
        QTest::addColumn<int>("jobs");
        QTest::newRow("two at once") << 2;
        QTest::newRow("four at once") << 4;
    }

    // SIGINT is sent once every pipeline holds a temporary file; then the test checks what stays
    // and what is reported.
    void interruptStopsEveryPipeline() {
        QFETCH(int, jobs);
        QTemporaryDir here;
        const QString out = here.filePath(QStringLiteral("out"));
        QStringList args{QStringLiteral("--jobs"),  QString::number(jobs),
                         QStringLiteral("--speed"), QStringLiteral("60"),
                         QStringLiteral("--out"),   out};
        for (int i = 0; i < 5; ++i) {
            const QString source = here.filePath(QStringLiteral("%1.mp3").arg(i));
            QVERIFY(QFile::copy(longSource, source));
            args << source;
        }
        QProcess p;
        Start(p, args);
        const auto entries = [&] {
            return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        // Waits until `jobs` entries containing ".part" exist in the output folder, that is until
        // every pipeline has a file under way.
        QVERIFY(QTest::qWaitFor(
            [&] { return entries().filter(QStringLiteral(".part")).size() >= jobs; }, 60000));
        QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(!text.contains(QStringLiteral("Finished converting")));
        // Files may still finish between the signal and the stop, so this count is read from the
        // output rather than fixed.
        const qsizetype converted = CountLines(text, QStringLiteral("Converting status: OK."));
        QVERIFY2(CountLines(text, QStringLiteral("ERROR: Converting status: ERROR.")) >= 1,
                 qPrintable(text));
        QVERIFY2(err.contains(QStringLiteral("%1 of 5 files failed:").arg(5 - converted)),
                 qPrintable(err));
        // Files that never printed a start line are the ones named as not converted.
        QCOMPARE(err.count(QStringLiteral("not converted: the run was interrupted")),
                 5 - CountLines(text, QStringLiteral("Start a new converting task.")));
        const QStringList left = entries();
        // Only finished outputs remain, with no .part left behind.
        QCOMPARE(left.size(), converted);
        for (const QString& name : left) {
            DecodedAudio decoded;
            QVERIFY(DecodeMp3(out + u'/' + name, &decoded));
            // Each remaining output is whole: 40/0.6 ≈ 66.67 s, give or take one frame.
            QVERIFY2(qAbs(decoded.seconds() - 40.0 / 0.6) <= 1152.0 / 44100, qPrintable(name));
        }
    }

    // Files converted at the same time may want the same name: song.MP3 and
    // song.mp3 both make song.mp3, and so does a song.mp3 of another folder.
    // Each gets a name of its own, and none overwrites another.
    void sourcesWithOneOutputNameGetNamesOfTheirOwn() {
        // Three sources that all map to song.mp3, converted in three parallel jobs.
        QTemporaryDir here;
        const QStringList sources{here.filePath(QStringLiteral("a/song.MP3")),
                                  here.filePath(QStringLiteral("a/song.mp3")),
                                  here.filePath(QStringLiteral("b/song.mp3"))};
        ToneParams tone;
        tone.seconds = 3;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(QDir().mkpath(QFileInfo(sources[i]).path()));
            // Tones of 400, 600 and 800 Hz tell apart which source went into which output.
            tone.frequencyHz = 400 + 200 * i;
            QVERIFY(WriteToneMp3(sources[i], tone));
        }
        const QString out = here.filePath(QStringLiteral("out"));
        const Result r = Run(QStringList{QStringLiteral("--jobs"), QStringLiteral("3"),
                                         QStringLiteral("--speed"), QStringLiteral("100"),
                                         QStringLiteral("--out"), out} +
                             sources);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QStringList names =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        // Sorted, "song (2).mp3" and "song (3).mp3" come before "song.mp3" because a space sorts
        // before '.'.
        QCOMPARE(names, (QStringList{QStringLiteral("song (2).mp3"), QStringLiteral("song (3).mp3"),
                                     QStringLiteral("song.mp3")}));
        QList<int> heard;
        for (const QString& name : names) {
            DecodedAudio decoded;
            QVERIFY(DecodeMp3(out + u'/' + name, &decoded));
            // Rounds to the nearest 200 Hz: an estimate of 598 Hz gives lround(2.99) = 3, which is
            // 600.
            heard << int(std::lround(EstimateFrequencyHz(decoded, 0) / 200.0)) * 200;
        }
        std::sort(heard.begin(), heard.end());
        // Each frequency appears once, so no output was overwritten by another.
        QCOMPARE(heard, (QList<int>{400, 600, 800}));
    }

    // A line break in a name must not start a line of its own that reads
    // like one of the tool's.
    void controlCharactersInNamesAreEscaped() {
        // Names that hold line breaks, for a file that converts, a file that fails and a file that
        // is missing.
        QTemporaryDir here;
        // Linux allows '\n' in file names, so this one reads like a status line of the tool.
        const QString forged = QStringLiteral("\nConverting status: OK.\n.mp3");
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("in"))));
        // This copy converts, and its real status line is the only one expected below.
        QVERIFY(QFile::copy(stereo, here.filePath(QStringLiteral("in/fake") + forged)));
        QVERIFY(WriteNotMp3(here.filePath(QStringLiteral("in/bad") + forged)));
        const QString missing = here.filePath(QStringLiteral("gone") + forged);
        const Result r = Run({QStringLiteral("--out"), here.filePath(QStringLiteral("out")),
                              here.filePath(QStringLiteral("in")), missing});
        QCOMPARE(r.exitCode, 1);
        // Unescaped names would have added forged lines to this count.
        QCOMPARE(CountLines(r.out, QStringLiteral("Converting status: OK.")), 1);
        QCOMPARE(CountLines(r.err, QStringLiteral("Converting status: OK.")), 0);
        // Every line break in a name is written as the two characters backslash and n.
        const QString shown = QStringLiteral("\\nConverting status: OK.\\n.mp3");
        QVERIFY2(r.err.contains(here.filePath(QStringLiteral("in/bad")) + shown +
                                QStringLiteral(": not a valid MP3 file")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(here.filePath(QStringLiteral("gone")) + shown +
                                QStringLiteral(": no such file")),
                 qPrintable(r.err));

        // On a terminal the live progress line names the file too.
        const Result tty = Run({QStringLiteral("--out"), here.filePath(QStringLiteral("tty")),
                                here.filePath(QStringLiteral("in"))},
                               QStringLiteral("SHELL=/bin/bash script -qec "
                                              "\"$(printf '%q ' \"$0\" \"$@\")\" /dev/null"));
        // The progress line shows the file name after "] ", escaped in the same way.
        QVERIFY2(tty.out.contains(QStringLiteral("] fake\\nConverting status: OK.\\n")),
                 qPrintable(tty.out));

        const Result list = Run({QStringLiteral("--list"), here.filePath(QStringLiteral("in"))});
        const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
        // The rows are in name order, so bad comes before fake.
        QCOMPARE(lines.size(), 3); // header, bad, fake
        // The Name column is escaped as well.
        QCOMPARE(lines[2].split(u'\t')[0], QStringLiteral("fake") + shown);
        QCOMPARE(lines[2].split(u'\t')[1], here.filePath(QStringLiteral("in")) + u'/');
    }

    // A cover too large to carry over is left out with a warning; the file
    // itself converts, so nothing is marked as an error.
    void warningsAreNoErrors() {
        QTemporaryDir here;
        const QString src = here.filePath(QStringLiteral("big cover.mp3"));
        QVERIFY(QFile::copy(stereo, src));
        QFile::setPermissions(src, QFile::ReadOwner | QFile::WriteOwner);
        // A cover of 17 MiB of filler bytes, added to the source as a PNG picture.
        QVERIFY(AddFrontCover(src, QByteArray(17 * 1024 * 1024, 'x'), QStringLiteral("image/png")));
        const Result r = Run({QStringLiteral("--out"), here.filePath(QStringLiteral("out")), src});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        const QStringList lines = r.out.split(u'\n');
        // Exactly one line starts with WARNING and mentions APIC; the regex is anchored at the
        // start of each line.
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^WARNING: .*APIC"))).size() == 1,
                 qPrintable(r.out));
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^ERROR: "))).isEmpty(),
                 qPrintable(r.out));
        QCOMPARE(CountLines(r.out, QStringLiteral("Converting status: OK.")), 1);
    }
};

// A QCoreApplication without GUI is enough; its event loop drives QProcess and QTest::qWaitFor.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
