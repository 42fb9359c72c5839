// The desktop program's command line, run as the user runs it: answers that
// need no window, and files that are not there.

#include "ui/main/VELTApp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvane;
using namespace Qt::StringLiterals;

namespace {

// The program's per-user places (settings, the single-instance socket and
// its lock) all inside `home`, so a run never meets a copy the user or
// another test has open.
QProcessEnvironment OwnEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir dir(home);
    dir.mkpath(u"run"_s);
    QFile::setPermissions(dir.filePath(u"run"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.mkpath(u"tmp"_s);
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"run"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    env.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
    env.insert(u"TMPDIR"_s, dir.filePath(u"tmp"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome Run(const QString& home, const QStringList& arguments,
            const QProcessEnvironment& extra = {}) {
    QProcess process;
    QProcessEnvironment env = OwnEnvironment(home);
    for (const QString& key : extra.keys()) {
        env.insert(key, extra.value(key));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ZORVANE_PROGRAM), arguments);
    Outcome outcome;
    outcome.finished = process.waitForFinished(20000);
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished();
    }
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Asked only for its usage or version, the program answers and ends; a
    // window left open would keep it running past the wait.
    void informationWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("printed");
        const QString usage = u"Usage: zorvane"_s;
        const QString version = u"zorvane "_s + QStringLiteral(ZORVANE_VERSION);
        QTest::newRow("--help") << QStringList{u"--help"_s} << usage;
        QTest::newRow("-h") << QStringList{u"-h"_s} << usage;
        QTest::newRow("--version") << QStringList{u"--version"_s} << version;
        QTest::newRow("-v") << QStringList{u"-v"_s} << version;
        QTest::newRow("after a file") << QStringList{u"/nowhere.mp3"_s, u"--help"_s} << usage;
    }
    void informationWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, printed);
        QTemporaryDir home;
        const Outcome run = Run(home.path(), arguments);
        QVERIFY2(run.finished, "the program opened instead of answering");
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(printed), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    // After "--" everything is a file, so a file called "--help" can be opened.
    void aFileCalledLikeAnOption() {
        QTemporaryDir home;
        const QStringList paths = CVELTApp::PathArguments(
            {u"zorvane"_s, u"--"_s, u"--help"_s, home.path()}, nullptr, nullptr);
        QCOMPARE(paths, QStringList{QDir::cleanPath(home.path())});
    }

    // The files that are there are opened, the others are named; both in
    // the order given.
    void missingFilesAreSetApart() {
        QTemporaryDir home;
        const QDir dir(home.path());
        QVERIFY(dir.mkpath(u"Songs"_s));
        QFile song(dir.filePath(u"a.mp3"_s));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.close();
        QStringList missing;
        QStringList unknown;
        const QStringList paths = CVELTApp::PathArguments(
            {u"zorvane"_s, dir.filePath(u"gone.mp3"_s), dir.filePath(u"a.mp3"_s),
             QUrl::fromLocalFile(dir.filePath(u"Songs"_s)).toString(), dir.filePath(u"also gone"_s),
             u"--frobnicate"_s},
            &missing, &unknown);
        QCOMPARE(paths, (QStringList{dir.filePath(u"a.mp3"_s), dir.filePath(u"Songs"_s)}));
        QCOMPARE(missing, (QStringList{dir.filePath(u"gone.mp3"_s), dir.filePath(u"also gone"_s)}));
        QCOMPARE(unknown, QStringList{u"--frobnicate"_s});
    }

    // A missing file is named on standard error; the program still opens
    // (the start-up probe closes it again) and ends normally.
    void aMissingFileIsNamed() {
        QTemporaryDir home;
        const QDir dir(home.path());
        QVERIFY(dir.mkpath(u"Here"_s));
        const QString gone = dir.filePath(u"not here.mp3"_s);
        QProcessEnvironment probe;
        probe.insert(u"ZORVANE_STARTUP_PROBE"_s, u"1"_s);
        const Outcome run = Run(home.path(), {dir.filePath(u"Here"_s), gone}, probe);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains(gone + u": no such file or folder"_s), qPrintable(run.err));
        QVERIFY2(!run.err.contains(dir.filePath(u"Here"_s)), qPrintable(run.err));
        // It did open: the probe reports the window up.
        QVERIFY2(run.err.contains(u"zorvane-startup-probe"_s), qPrintable(run.err));
    }

    void anUnknownOptionIsRefused() {
        QTemporaryDir home;
        const Outcome run = Run(home.path(), {u"--frobnicate"_s});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"--frobnicate"_s), qPrintable(run.err));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
