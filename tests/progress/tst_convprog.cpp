// The progress window on real conversions of small generated files.

#include "Mp3Fixtures.h"

#include "engine/EngineContext.h"
#include "engine/MediaFileInfo.h"
#include "engine/TaskRules.h"
#include "platform/DisplayText.h"
#include "platform/Shell.h"
#include "platform/TaskbarProgress.h"
#include "ui/progress/ConvProg.h"
#include "ui/progress/LogRowDelegate.h"

#include "ui/toolkit/DialogUnits.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <functional>

using namespace zorvane;
using namespace zorvane::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps each property map handed to the taskbar, in the order sent, and ignores the entry name.
// Tests read the last map to see whether the taskbar asked for attention.
class RecordingSender final : public LauncherEntrySender {
public:
    QList<QVariantMap> updates;
    void SendUpdate(const QString&, const QVariantMap& properties) override {
        updates << properties;
    }
};

// Appends each URL it is asked to open to a list owned by the test, then returns a fixed answer.
// Built with opens = false, it makes Open Dir fail as if nothing could open folders.
class RecordingOpener final : public UrlOpener {
public:
    // Points at the test's list, so that list must outlive the opener.
    QList<QUrl>* opened;
    bool answer;
    explicit RecordingOpener(QList<QUrl>* list, bool opens = true) : opened(list), answer(opens) {}
    bool OpenUrl(const QUrl& url) override {
        *opened << url;
        return answer;
    }
};

// Answers false to both requests, so nothing is ever shown through a file manager.
class NoFileManager final : public FileManagerService {
public:
    bool ShowItems(const QStringList&) override { return false; }
    bool ShowItemProperties(const QStringList&) override { return false; }
};

// A step of a scripted run that is no log line: Pause, then Resume.
constexpr int kPauseResume = -1;

// Where a minute of the clock goes in pausedTimeIsNotWorkingTime.
enum class MinuteSpent { Running, Paused, CancelQuestion, PausedThenCancelQuestion };

// The window with the Cancel question answered by the test.
class TestConvProg final : public CConvProg {
public:
    using CConvProg::CConvProg;
    // The answer AskCancel gives; false lets the run go on.
    bool answerYes = false;
    // Counts every Cancel question asked. Tests check 0 where Cancel should close without asking,
    // for example after the run has ended or stopped on an error.
    int questions = 0;
    // Texts the window would have shown for a failed Open Dir, kept so a test can check how many
    // there were and what they say.
    QStringList failures;
    // Runs while the question is open.
    std::function<void()> whileAsked;

protected:
    // The question is counted first, then whileAsked runs, then the answer is given. The hook runs
    // before the answer, so test time added in it falls inside the open question, which is how
    // pausedTimeIsNotWorkingTime spends a minute there.
    bool AskCancel() override {
        ++questions;
        if (whileAsked) {
            whileAsked();
        }
        return answerYes;
    }
    // Collected instead of shown, so no message box blocks the test.
    void ShowOpenFailure(const QString& text) override { failures << text; }
};

} // namespace

// One temporary directory serves all test functions. It holds the settings store, a 1 s and a 30 s
// generated tone, and every output folder. initTestCase must run before any test that uses them.
class TestConvProg_ : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The engine context each window is built on.
    EngineContext ctx;
    // The 1 s tone, which finishes quickly. Used where the test only needs a run to end.
    QString shortFile;
    // The 30 s tone, used where the run must still be converting while the test acts on it.
    QString longFile;
    // Made in initTestCase and handed to every window as a plain pointer by MakeWindow. It lives
    // as long as the test object.
    std::unique_ptr<QSettings> settings;

    // A task for a generated file, as the file list would build it.
    CConversionTask TaskFor(const QString& source, int seconds, const QString& outFolder,
                            ConversionSettings* s) {
        // Stands in for a probe of the file. totalSamples counts samples over both channels, so 30
        // s gives 30 × 44100 × 2 = 2646000.
        MediaFileInfo info;
        info.formatCode = 2;
        info.sampleRate = 44100;
        info.channels = 2;
        info.totalSamples = uint64_t(seconds) * 44100 * 2;
        // Writes into the caller's settings. Callers then copy those settings into the window's
        // state, which is where Open Dir later finds the folder, with its trailing slash.
        s->outputFolder = outFolder + u'/';
        // The folder and the file name go to BuildTask separately, the folder ending in a slash.
        return BuildTask(info, QFileInfo(source).absolutePath() + u'/',
                         QFileInfo(source).fileName(), *s);
    }

    // Taskbar and shell are optional and null by default. Settings are attached before the test
    // shows the window.
    std::unique_ptr<TestConvProg> MakeWindow(TaskbarProgress* taskbar = nullptr,
                                             Shell* shell = nullptr) {
        auto w = std::make_unique<TestConvProg>(ctx, taskbar, shell);
        w->SetSettings(settings.get());
        return w;
    }

    // Polls until the state stops running. It returns false if that takes longer than ms, 60 s by
    // default.
    static bool WaitForEnd(CConvProg& w, int ms = 60000) {
        return QTest::qWaitFor([&] { return !w.State().IsRunning(); }, ms);
    }

    // Column 3 is Description. Rows are read top to bottom, so the result follows log order.
    static QStringList Texts(const CConvProg& w) {
        QStringList out;
        for (int i = 0; i < w.LogList()->topLevelItemCount(); ++i) {
            out << w.LogList()->topLevelItem(i)->text(3);
        }
        return out;
    }

    // A window that has converted `source` into `outFolder` and is finished.
    std::unique_ptr<TestConvProg> FinishedRun(const QString& source, const QString& outFolder,
                                              Shell* shell = nullptr) {
        // Returns null if the run does not end in time, so callers must check it. The title is
        // waited for separately because the tests treat the run stopping and the finished title as
        // two separate moments.
        auto w = MakeWindow(nullptr, shell);
        ConversionSettings s;
        // One second of audio, matching the files these callers pass in.
        AppendTask(w->State(), TaskFor(source, 1, outFolder, &s));
        w->State().settings = s;
        w->show();
        if (!WaitForEnd(*w) ||
            !QTest::qWaitFor([&] { return w->windowTitle().startsWith(u'F'); })) {
            return nullptr;
        }
        return w;
    }

    // One progress message, delivered at once.
    static void SendProgress(CConvProg& w, float f, float o) {
        // sendEvent handles the event before returning and does not take ownership, so a stack
        // event is enough. The display updates at once, with no posted engine events in between.
        ConvProgressEvent progress(f, o);
        QCoreApplication::sendEvent(&w, &progress);
    }

    // The number of a log line ("Time elapsed 0.38 secs, speed 78.95x.").
    static double NumberAfter(const QString& line, const QString& before) {
        // Returns -1 when the marker is missing.
        const qsizetype at = line.indexOf(before);
        if (at < 0) {
            return -1.0;
        }
        // Takes the first word after the marker. "speed 78.95x." gives "78.95x.", and "elapsed
        // 0.38 secs" gives "0.38".
        QString number = line.mid(at + before.size()).section(u' ', 0, 0);
        // Trailing non-digits are dropped one by one: "78.95x." loses "." then "x" and becomes
        // 78.95.
        while (!number.isEmpty() && !number.back().isDigit()) {
            number.chop(1); // "78.95x."
        }
        // A word left empty by the loop converts to 0.
        return number.toDouble();
    }

    // Reads the level stored in the hidden column 0 of a row. The log delegate colours rows by
    // that level.
    static int Level(const CConvProg& w, int row) {
        return w.LogList()->topLevelItem(row)->data(0, LogRowDelegate::kLevelRole).toInt();
    }

private slots:
    // layoutAtEveryFontSize sets the application font globally. Resetting it after every test
    // keeps later tests on the default font.
    void cleanup() { QApplication::setFont(QFont()); }

    // Runs once before all tests and creates the shared files. The settings store is an INI file
    // inside the temporary directory, so each test run starts from an empty store.
    void initTestCase() {
        QVERIFY(dir.isValid());
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("store.ini")),
                                               QSettings::IniFormat);
        // The same tone parameters serve both files, with only the length changed.
        ToneParams tone;
        tone.seconds = 1.0;
        shortFile = dir.filePath(QStringLiteral("short.mp3"));
        QVERIFY(WriteToneMp3(shortFile, tone));
        tone.seconds = 30.0;
        longFile = dir.filePath(QStringLiteral("long.mp3"));
        QVERIFY(WriteToneMp3(longFile, tone));
    }

    // Hours are never limited to two digits or wrapped at 24. For example, 12307 s = 3 × 3600 + 25
    // × 60 + 7, shown as 03:25:07.
    void formatHms_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("00:00:00");
        QTest::newRow("minute") << 61.0 << QStringLiteral("00:01:01");
        QTest::newRow("hours") << 12307.0 << QStringLiteral("03:25:07");
        // 360000 s is exactly 100 h. Likewise 5e9 s is 1388888 h (4999996800 s) plus 3200 s, which
        // is 53 min 20 s.
        QTest::newRow("past 99 hours") << 360000.0 << QStringLiteral("100:00:00");
        // An early estimate of a long run: no wrap at 32 bits.
        QTest::newRow("past 2^32 seconds") << 5e9 << QStringLiteral("1388888:53:20");
        // Negative input is clamped to zero.
        QTest::newRow("negative") << -3.0 << QStringLiteral("00:00:00");
        // 1e30 s saturates at 18446744073709551615 s, the largest unsigned 64-bit count. That is
        // 5124095576030431 h (18446744073709551600 s) plus 15 s.
        QTest::newRow("beyond 2^64") << 1e30 << QStringLiteral("5124095576030431:00:15");
    }

    // HmsText is a free function, so no window is needed.
    void formatHms() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(HmsText(seconds), text);
    }

    // The texts a fresh window shows before any run starts.
    void templateTexts() {
        auto w = MakeWindow();
        QCOMPARE(w->ControlText(IdCurrentGroup), QStringLiteral("Current Progress"));
        QCOMPARE(w->ControlText(IdOverallGroup), QStringLiteral("Overall Progress"));
        QCOMPARE(w->ControlText(IdFileDone), QStringLiteral("0.00%"));
        QCOMPARE(w->ControlText(IdOverallSpeed), QStringLiteral("0.00x"));
        QCOMPARE(w->ControlText(IdFileEta), QStringLiteral("00:00:00"));
        QCOMPARE(w->ControlText(IdPauseButton), QStringLiteral("Pause"));
        QCOMPARE(w->ControlText(IdCancelButton), QStringLiteral("Cancel"));
        QCOMPARE(w->ControlText(IdClearButton), QStringLiteral("Clear"));
        QCOMPARE(w->LogList()->headerItem()->text(1), QStringLiteral("#"));
        QCOMPARE(w->LogList()->headerItem()->text(3), QStringLiteral("Description"));
        // Column 0 holds only the level role, so it is kept hidden.
        QVERIFY(w->LogList()->isColumnHidden(0));
    }

    // A one-file run checked end to end: log lines and their numbers, final figures, button roles,
    // taskbar fraction, Open Dir, Finish, and a message arriving after the end.
    void finishedRunShowsEverything() {
        RecordingSender* sender = new RecordingSender;
        // The taskbar takes ownership of the sender. The raw pointer stays valid for as long as
        // the taskbar lives.
        TaskbarProgress taskbar{std::unique_ptr<LauncherEntrySender>(sender)};
        QList<QUrl> opened;
        // This opener reports success, so Open Dir shows no failure here.
        Shell shell(std::make_unique<RecordingOpener>(&opened), std::make_unique<NoFileManager>());
        auto w = MakeWindow(&taskbar, &shell);
        ConversionSettings s;
        const QString out = dir.filePath(QStringLiteral("finished"));
        AppendTask(w->State(), TaskFor(shortFile, 1, out, &s));
        w->State().settings = s;
        // The line counter is shared by all windows, so the first number is read before show
        // starts the run and writes lines.
        const int firstNumber = CConvProg::LogLineNumber() + 1;
        w->show();
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Finished Converting"));

        const QStringList texts = Texts(*w);
        // The run's first line is a rule of 99 dashes.
        QCOMPARE(texts.first(), QString(99, u'-'));
        QCOMPARE(texts.at(1), QStringLiteral("Start a new converting task."));
        QVERIFY(texts.contains(QStringLiteral("Converting status: OK.")));
        QCOMPARE(texts.last(), QStringLiteral("Finished converting, all done ^_^"));
        for (int row = 0; row < texts.size(); ++row) {
            const QTreeWidgetItem* item = w->LogList()->topLevelItem(row);
            // Numbers are three digits wide with a trailing space: 42 gives "042 ". Rows are
            // numbered consecutively, and in a clean run every row has level 0.
            QCOMPARE(item->text(1), QString::asprintf("%03d ", firstNumber + row));
            QVERIFY(QTime::fromString(item->text(2), QStringLiteral("HH:mm:ss")).isValid());
            QCOMPARE(Level(*w, row), 0);
        }
        // When finished, both percentages read exactly 100.00% and the overall ETA is zero.
        QCOMPARE(w->ControlText(IdFileDone), QStringLiteral("100.00%"));
        QCOMPARE(w->ControlText(IdOverallDone), QStringLiteral("100.00%"));
        QCOMPARE(w->ControlText(IdOverallEta), QStringLiteral("00:00:00"));
        QCOMPARE(w->ControlText(IdSource), shortFile);
        QCOMPARE(w->ControlText(IdDestination), out + QStringLiteral("/short.mp3"));
        // After the end, Pause becomes Open Dir and Cancel becomes Finish.
        QCOMPARE(w->ControlText(IdPauseButton), QStringLiteral("Open Dir"));
        QVERIFY(w->GetDlgItem(IdPauseButton)->isEnabled());
        QCOMPARE(w->ControlText(IdCancelButton), QStringLiteral("Finish"));
        QCOMPARE(static_cast<QProgressBar*>(w->GetDlgItem(IdOverallBar))->value(), 100);
        QCOMPARE(taskbar.Fraction(), 1.0);

        // Open Dir opens the output folder; Finish closes.
        static_cast<QPushButton*>(w->GetDlgItem(IdPauseButton))->click();
        // Exactly one URL is opened: the output folder, with the trailing slash TaskFor gave it.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toLocalFile(), out + u'/');
        static_cast<QPushButton*>(w->GetDlgItem(IdCancelButton))->click();
        // Finish closes the window without asking the Cancel question.
        QVERIFY(!w->isVisible());
        QCOMPARE(w->questions, 0);

        // A late progress message changes nothing.
        const int count = CConvProg::ProgressMessageCount();
        // postEvent hands ownership of the event to Qt. sendPostedEvents then delivers it at once.
        QCoreApplication::postEvent(w.get(), new ConvProgressEvent(50.0f, 50.0f));
        QCoreApplication::sendPostedEvents(w.get());
        QCOMPARE(w->ControlText(IdFileDone), QStringLiteral("100.00%"));
        // The counter does not move, so the window drops the message after the end rather than
        // counting it.
        QCOMPARE(CConvProg::ProgressMessageCount(), count);
    }

    // With sameAsSource = 1 the output lands beside the source. Open Dir is still offered but
    // stays disabled.
    void openDirDisabledBesideTheSource() {
        auto w = MakeWindow();
        ConversionSettings s;
        s.sameAsSource = 1;
        CConversionTask task = TaskFor(shortFile, 1, dir.path(), &s);
        AppendTask(w->State(), task);
        w->State().settings = s;
        w->show();
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->ControlText(IdPauseButton), QStringLiteral("Open Dir"));
        // The button is checked only after its text has changed to Open Dir, so it is the finished
        // state that is disabled.
        QVERIFY(!w->GetDlgItem(IdPauseButton)->isEnabled());
    }

    // Two windows are made and destroyed in turn. Only the shared line counter carries numbers
    // from the first run into the second.
    void lineNumbersGoOnAcrossRuns() {
        int lastOfFirst = 0;
        for (int run = 0; run < 2; ++run) {
            auto w = MakeWindow();
            ConversionSettings s;
            AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(QStringLiteral("runs")), &s));
            w->State().settings = s;
            w->show();
            QVERIFY(WaitForEnd(*w));
            QTRY_COMPARE(w->windowTitle(), QStringLiteral("Finished Converting"));
            QTreeWidget* log = w->LogList();
            if (run == 1) {
                // The second run's first number follows on from the first run's last one.
                QCOMPARE(log->topLevelItem(0)->text(1),
                         QString::asprintf("%03d ", lastOfFirst + 1));
            }
            // Reads the number from the first run's last row, for the second pass to compare
            // against.
            lastOfFirst = log->topLevelItem(log->topLevelItemCount() - 1)->text(1).toInt();
        }
    }

    // Checks how the display updates. The overall percentage is capped at 100, and the times are
    // recomputed only on every tenth progress message; in between they stay fixed.
    void percentagesClampAndTimesOnEveryTenth() {
        auto w = MakeWindow();
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(longFile, 30, dir.filePath(QStringLiteral("clamp")), &s));
        w->State().settings = s;
        w->show();
        // Holds the encoder, which then sends nothing, but not the clock:
        // time held by Pause is no working time and would show nothing.
        w->State().paused = 1;
        // fileStartTick becomes non-zero once the driver has started the file, so the clock is
        // running from that point.
        QTRY_VERIFY(w->State().fileStartTick.load() != 0);
        // Lets about 300 ms of working time pass, so the later estimate has something to work
        // from.
        QTest::qWait(300);
        // Flushes any events the engine posted, so only the test's messages count from here on.
        QCoreApplication::sendPostedEvents(w.get());
        auto post = [&w](float f, float o) {
            QCoreApplication::postEvent(w.get(), new ConvProgressEvent(f, o));
            QCoreApplication::sendPostedEvents(w.get());
        };
        // If the next message would be a tenth, a zero message uses it up. Without this, the ETA
        // captured below could change on the first message of the loop.
        if ((CConvProg::ProgressMessageCount() + 1) % 10 == 0) {
            post(0.0f, 0.0f); // a tenth, with nothing to estimate from
        }
        // The ETA shown before the run of non-tenth messages.
        const QString eta = w->ControlText(IdFileEta);

        // Up to the next multiple of ten, the times stay as they are.
        while ((CConvProg::ProgressMessageCount() + 1) % 10 != 0) {
            // Each of these is a non-tenth message; the loop stops just before the next tenth.
            QCoreApplication::postEvent(w.get(), new ConvProgressEvent(1.0f, 104.7f));
            QCoreApplication::sendPostedEvents(w.get());
            QCOMPARE(w->ControlText(IdFileEta), eta);
        }
        // This is the tenth message, so the times are recomputed with 1 % of the file done.
        post(1.0f, 104.7f);
        // 104.7 % overall is clamped: it shows as 100.00%, and the bar stops at 100.
        QCOMPARE(w->ControlText(IdOverallDone), QStringLiteral("100.00%"));
        QCOMPARE(static_cast<QProgressBar*>(w->GetDlgItem(IdOverallBar))->value(), 100);
        // The file percentage is padded with a leading space.
        QCOMPARE(w->ControlText(IdFileDone), QStringLiteral(" 1.00%"));
        // 1 % done after about half a second: about 50 s left.
        QVERIFY2(w->ControlText(IdFileEta) != QStringLiteral("00:00:00"),
                 qPrintable(w->ControlText(IdFileEta)));
        // The file speed is also padded at the front, and ends with x.
        QVERIFY(w->ControlText(IdFileSpeed).startsWith(u' '));
        QVERIFY(w->ControlText(IdFileSpeed).endsWith(u'x'));

        // Answering yes stops the 30 s run so the window can be destroyed before the file
        // finishes.
        w->answerYes = true;
        w->OnCancelCommand();
    }

    // Elapsed time, time left and speed leave out the time the run was
    // paused or held by the Cancel question; the run's clock is the
    // test's. Two working seconds pass, then a minute in the given way.
    void pausedTimeIsNotWorkingTime_data() {
        // Each row fixes how the minute is spent and the elapsed time both groups must then show.
        QTest::addColumn<MinuteSpent>("minute");
        QTest::addColumn<QString>("elapsed"); // of the file and of the run
        QTest::newRow("working") << MinuteSpent::Running << u"00:01:02"_s;
        QTest::newRow("paused") << MinuteSpent::Paused << u"00:00:02"_s;
        QTest::newRow("cancel question open") << MinuteSpent::CancelQuestion << u"00:00:02"_s;
        QTest::newRow("paused, then the cancel question")
            << MinuteSpent::PausedThenCancelQuestion << u"00:00:02"_s;
    }

    void pausedTimeIsNotWorkingTime() {
        QFETCH(MinuteSpent, minute);
        QFETCH(QString, elapsed);
        // The tick source is a lambda without captures, so the fake clock needs static storage. It
        // is atomic because the run's own thread reads it while the test thread moves it.
        static std::atomic<uint32_t> now;
        // Starts at a non-zero value, because a start tick of 0 means the file has not started
        // yet.
        now = 7000000;
        auto w = MakeWindow();
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(longFile, 30, dir.filePath(u"working"_s), &s));
        w->State().settings = s;
        // Ticks are milliseconds: 2000 plus 60000 later shows as 00:01:02.
        w->State().tickSource = [] { return now.load(); };
        w->show();
        // Holds the encoder, not the clock; the driver waits before its file.
        ConversionState& state = w->State();
        // Holding the encoder means the file starts but sends no progress of its own.
        state.paused = 1;
        // The file has started exactly at the test's current time.
        QVERIFY(QTest::qWaitFor([&] { return state.fileStartTick.load() == now.load(); }));
        // Two working seconds pass, then the hold is released so the window's own commands see a
        // running file.
        now += 2000;
        state.paused = 0;
        // Pause comes first in both paused rows, so in the last row the question opens on an
        // already paused run.
        const bool pause =
            minute == MinuteSpent::Paused || minute == MinuteSpent::PausedThenCancelQuestion;
        if (pause) {
            w->OnPauseCommand();
        }
        // In these two rows the minute passes outside any question.
        if (minute == MinuteSpent::Running || minute == MinuteSpent::Paused) {
            now += 60000;
        } else {
            // No keeps the run going. The minute is added inside the question through the
            // whileAsked hook.
            w->answerYes = false;
            w->whileAsked = [] { now += 60000; };
            w->OnCancelCommand();
            w->whileAsked = nullptr;
        }
        // No undoes only what the question did: a paused run stays paused.
        QCOMPARE(state.paused.load(), pause ? 1 : 0);
        // The button text follows the pause state that No leaves behind.
        QCOMPARE(w->ControlText(IdPauseButton), pause ? u"Resume"_s : u"Pause"_s);
        // Writes the flag directly, not through OnPauseCommand. The clock still counts, but the
        // engine sends nothing that could interfere.
        state.paused = 1; // held again, so that the file is still going below

        // Brings the global counter to just before a tenth.
        while ((CConvProg::ProgressMessageCount() + 1) % 10 != 0) {
            SendProgress(*w, 50.0f, 25.0f);
        }
        // The tenth message recomputes all times at 50 % of the file and 25 % of the run.
        SendProgress(*w, 50.0f, 25.0f);
        // The file and the run started together, so both elapsed times agree.
        QCOMPARE(w->ControlText(IdFileElapsed), elapsed);
        QCOMPARE(w->ControlText(IdOverallElapsed), elapsed);
        // Half done: as long again; a quarter done: three times as long.
        QCOMPARE(w->ControlText(IdFileEta), elapsed);
        // Converts the elapsed text back to seconds. For example, "00:01:02" gives 62, so the
        // overall ETA expected below is HmsText(186) = "00:03:06".
        const int seconds = QTime(0, 0).secsTo(QTime::fromString(elapsed, u"HH:mm:ss"_s));
        QCOMPARE(w->ControlText(IdOverallEta), HmsText(3.0 * seconds));

        // Stops the 30 s run before the window is destroyed.
        w->answerYes = true;
        w->OnCancelCommand();
    }

    // At the end both groups show what the log's time lines say, also for a
    // file too short for the live figures ever to be shown.
    void finalFiguresAgreeWithTheLog_data() {
        // With one file, the totals line is missing and the file's own line carries the run's
        // figures.
        QTest::addColumn<int>("files");
        QTest::newRow("one file") << 1;
        QTest::newRow("two files") << 2;
    }

    // The files are short, so the run can end before a tenth progress message ever updates the
    // live figures.
    void finalFiguresAgreeWithTheLog() {
        QFETCH(int, files);
        auto w = MakeWindow();
        ConversionSettings s;
        for (int i = 0; i < files; ++i) {
            AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(u"final%1"_s.arg(i)), &s));
        }
        w->State().settings = s;
        w->show();
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->windowTitle(), u"Finished Converting"_s);
        // Each file writes one time line; the last one belongs to the file shown at the end.
        const QStringList fileLines = Texts(*w).filter(u"Time elapsed"_s);
        // value() returns an empty string when there are fewer lines than expected. The size check
        // below then fails.
        const QString fileLine = fileLines.value(files - 1);
        // The run's figures are on its totals line; a run of one file has none.
        const QString runLine =
            files > 1 ? Texts(*w).filter(u"Total time elapsed"_s).value(0) : fileLine;
        // Exactly one time line per file.
        QCOMPARE(fileLines.size(), files);
        // A speed of 0 or -1 would mean the line could not be parsed.
        const double fileSpeed = NumberAfter(fileLine, u"speed "_s);
        QVERIFY2(fileSpeed > 0.0, qPrintable(fileLine));

        // The log gives seconds with decimals, for example 0.38. The elapsed field must equal what
        // HmsText makes of that number.
        QCOMPARE(w->ControlText(IdFileElapsed), HmsText(NumberAfter(fileLine, u"elapsed "_s)));
        // section takes everything after "speed ", for example "78.95x."; chopped drops the full
        // stop. The label's padding is trimmed before comparing.
        QCOMPARE(w->ControlText(IdFileSpeed).trimmed(),
                 fileLine.section(u"speed "_s, 1).chopped(1)); // without the full stop
        // The run's elapsed time is checked against the totals line when there is one.
        QCOMPARE(w->ControlText(IdOverallElapsed), HmsText(NumberAfter(runLine, u"elapsed "_s)));
        QCOMPARE(w->ControlText(IdOverallSpeed).trimmed(),
                 runLine.section(u"speed "_s, 1).chopped(1));
    }

    // Files the run left out are named, with why, just before its last line.
    void skippedFilesComeBeforeTheLastLine_data() {
        using Reason = CConvProg::SkipReason;
        // Paths and reasons are paired by index, and each pair is registered before the run
        // starts.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QList<Reason>>("reasons");
        QTest::addColumn<QStringList>("lines");
        // With no skipped files, the status line comes directly before the last line.
        QTest::newRow("none") << QStringList{} << QList<Reason>{} << QStringList{};
        QTest::newRow("not valid")
            << QStringList{u"/music/broken.mp3"_s} << QList<Reason>{Reason::NotValid}
            << QStringList{u"Skipped /music/broken.mp3: not a valid MP3 "
                           "file (it cannot be read or decoded)."_s};
        QTest::newRow("gone and not valid, in list order")
            << QStringList{u"/music/b.mp3"_s, u"/music/a.mp3"_s}
            << QList<Reason>{Reason::Gone, Reason::NotValid}
            << QStringList{
                   u"Skipped /music/b.mp3: the file no longer exists."_s,
                   u"Skipped /music/a.mp3: not a valid MP3 file (it cannot be read or decoded)."_s};
        // A line break in a path is written as backslash-n, so each skipped file stays on one log
        // line.
        QTest::newRow("a line break in the name")
            << QStringList{u"/music/a\nb.mp3"_s} << QList<Reason>{Reason::Gone}
            << QStringList{u"Skipped /music/a\\nb.mp3: the file no longer exists."_s};
    }

    // Skipped files are registered before show, so they are known when the run writes its last
    // lines.
    void skippedFilesComeBeforeTheLastLine() {
        using Reason = CConvProg::SkipReason;
        QFETCH(QStringList, paths);
        QFETCH(QList<Reason>, reasons);
        QFETCH(QStringList, lines);
        auto w = MakeWindow();
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(u"skipped"_s), &s));
        w->State().settings = s;
        // Order of registration is kept: b comes before a, with no sorting.
        for (qsizetype i = 0; i < paths.size(); ++i) {
            w->AddSkippedFile(paths[i], reasons[i]);
        }
        w->show();
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->windowTitle(), u"Finished Converting"_s);
        const QStringList texts = Texts(*w);
        // The index of the first skipped line. For example, with 10 rows and 2 skipped files,
        // first is 7: row 6 is the status line, rows 7 and 8 are skipped files, and row 9 is the
        // last line.
        const qsizetype first = texts.size() - 1 - lines.size();
        // mid keeps the check well defined even in the "none" row, where the status line sits at
        // size − 2.
        QCOMPARE(texts.mid(first - 1, 1), QStringList{u"Converting status: OK."_s});
        QCOMPARE(texts.mid(first, lines.size()), lines);
        QCOMPARE(texts.last(), u"Finished converting, all done ^_^"_s);
        // Every skipped line has warning level; the loop does not run when there are none.
        for (qsizetype row = first; row < texts.size() - 1; ++row) {
            QCOMPARE(Level(*w, int(row)), int(LogWarning));
        }
    }

    // Pause is pressed straight after show, before the 1 s file can be done, and is held for 900
    // ms.
    void pauseThenResume() {
        RecordingSender* sender = new RecordingSender;
        TaskbarProgress taskbar{std::unique_ptr<LauncherEntrySender>(sender)};
        auto w = MakeWindow(&taskbar);
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(QStringLiteral("pause")), &s));
        w->State().settings = s;
        w->show();
        // Pausing also moves the taskbar into its paused state.
        w->OnPauseCommand();
        QCOMPARE(w->ControlText(IdPauseButton), QStringLiteral("Resume"));
        QCOMPARE(w->State().paused.load(), 1);
        QCOMPARE(taskbar.CurrentState(), TaskbarProgress::State::Paused);
        // Long enough for the 1 s file to finish had it not been held.
        QTest::qWait(900);
        QVERIFY(w->State().IsRunning()); // held by the pause
        // No samples have been counted for the run while it was held.
        QCOMPARE(w->State().overallSamplesDone.load(), uint64_t(0));
        // Resume returns both the button and the taskbar to normal, and the run then ends OK.
        w->OnPauseCommand();
        QCOMPARE(w->ControlText(IdPauseButton), QStringLiteral("Pause"));
        QCOMPARE(taskbar.CurrentState(), TaskbarProgress::State::Normal);
        QVERIFY(WaitForEnd(*w));
        QTRY_VERIFY(Texts(*w).contains(QStringLiteral("Converting status: OK.")));
    }

    // Answering No asks exactly once, leaves the run unpaused and the window open, and the
    // conversion then completes.
    void cancelAnsweredNoGoesOn() {
        auto w = MakeWindow();
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(QStringLiteral("no")), &s));
        w->State().settings = s;
        w->show();
        w->answerYes = false;
        // Answering No does not pause the run.
        w->OnCancelCommand();
        QCOMPARE(w->questions, 1);
        QCOMPARE(w->State().paused.load(), 0);
        QVERIFY(w->isVisible());
        QVERIFY(WaitForEnd(*w));
        QTRY_VERIFY(Texts(*w).contains(QStringLiteral("Converting status: OK.")));
    }

    // Cancelling mid-file: the window closes, the dialog result is 0, the driver thread has
    // finished, and the log and taskbar show an error.
    void cancelAnsweredYesStopsAndCloses() {
        RecordingSender* sender = new RecordingSender;
        TaskbarProgress taskbar{std::unique_ptr<LauncherEntrySender>(sender)};
        auto w = MakeWindow(&taskbar);
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(longFile, 30, dir.filePath(QStringLiteral("yes")), &s));
        w->State().settings = s;
        w->show();
        // Waits until some samples are done, so the cancel interrupts a file in progress.
        QTRY_VERIFY(w->State().fileSamplesDone.load() > 0);
        w->answerYes = true;
        QElapsedTimer timer;
        timer.start();
        // Must return within 1 s, well short of the remaining 30 s of audio. Stopping does not
        // wait for the file to finish converting.
        w->OnCancelCommand();
        // The message shows the measured milliseconds if the check fails.
        QVERIFY2(timer.elapsed() < 1000, QByteArray::number(timer.elapsed()).constData());
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), 0);
        QCOMPARE(w->State().aborted.load(), 1);
        // By the time OnCancelCommand returns, the driver thread is no longer started.
        QVERIFY(!w->State().driverThread.Started());
        const QStringList texts = Texts(*w);
        QVERIFY(!texts.contains(QStringLiteral("Converting status: OK.")));
        // The error status is the last line; no OK status comes before it.
        QCOMPARE(texts.last(), QStringLiteral("Converting status: ERROR."));
        QCOMPARE(taskbar.CurrentState(), TaskbarProgress::State::Error);
    }

    // The middle file is never created, so the run stops on it and the third file is never
    // converted.
    void errorInSecondOfThree() {
        RecordingSender* sender = new RecordingSender;
        TaskbarProgress taskbar{std::unique_ptr<LauncherEntrySender>(sender)};
        auto w = MakeWindow(&taskbar);
        ConversionSettings s;
        const QString out = dir.filePath(QStringLiteral("err"));
        AppendTask(w->State(), TaskFor(shortFile, 1, out, &s));
        // missing.mp3 does not exist in the directory.
        AppendTask(w->State(), TaskFor(dir.filePath(QStringLiteral("missing.mp3")), 1, out, &s));
        AppendTask(w->State(), TaskFor(shortFile, 1, out, &s));
        w->State().settings = s;
        w->show();
        QVERIFY(WaitForEnd(*w));
        QTRY_VERIFY(Texts(*w).contains(QStringLiteral("Converting status: ERROR.")));
        // Joining the driver, then flushing posted events, makes sure every line it wrote is in
        // the log before it is read.
        w->State().driverThread.Join();
        QCoreApplication::sendPostedEvents(w.get());
        const QStringList texts = Texts(*w);
        // indexOf gives -1 if the line is missing, but the QTRY above already made sure it is
        // there.
        const int errorRow = int(texts.indexOf(QStringLiteral("Converting status: ERROR.")));
        // Level 2 marks errors and is drawn in pure red.
        QCOMPARE(Level(*w, errorRow), 2);
        QCOMPARE(LogRowDelegate::TextColourFor(Level(*w, errorRow)), QColor(255, 0, 0));
        // The file error line is also level 2.
        QCOMPARE(Level(*w, errorRow - 1), 2); // "File Error: ..."
        QCOMPARE(texts.count(QStringLiteral("Converting status: OK.")), 1);
        QVERIFY(!texts.contains(QStringLiteral("Finished converting, all done ^_^")));
        // With no "all done" line, Cancel keeps its name and does not become Finish.
        QCOMPARE(w->ControlText(IdCancelButton), QStringLiteral("Cancel"));
        QCOMPARE(taskbar.CurrentState(), TaskbarProgress::State::Error);
        // With the run stopped, Cancel just closes.
        w->OnCancelCommand();
        // Once the run has stopped, Cancel closes without asking.
        QCOMPARE(w->questions, 0);
        QVERIFY(!w->isVisible());
    }

    // Only an error line turns the taskbar red, and Pause/Resume does not
    // take the red away; the run itself converts its file without fault, so
    // the lines alone decide the colour.
    void taskbarEndsRedOnlyAfterAnError_data() {
        // Each step either sends a log line of that level or, for kPauseResume, pauses and resumes
        // the run.
        QTest::addColumn<QList<int>>("steps"); // log levels, or kPauseResume
        QTest::addColumn<TaskbarProgress::State>("expected");
        using S = TaskbarProgress::State;
        // Warnings alone leave the taskbar normal.
        QTest::newRow("only info lines") << QList<int>{LogNormal, LogNormal} << S::Normal;
        QTest::newRow("a warning line") << QList<int>{LogNormal, LogWarning} << S::Normal;
        QTest::newRow("a warning then pause/resume")
            << QList<int>{LogWarning, kPauseResume} << S::Normal;
        // Any error line, wherever it comes, leaves the taskbar in its error state.
        QTest::newRow("an error line") << QList<int>{LogError} << S::Error;
        QTest::newRow("a warning then an error") << QList<int>{LogWarning, LogError} << S::Error;
        QTest::newRow("an error then a warning") << QList<int>{LogError, LogWarning} << S::Error;
        QTest::newRow("an error then pause/resume")
            << QList<int>{LogError, kPauseResume} << S::Error;
    }

    // The test lines come in while the 1 s file is still running. Afterwards the run ends OK, so
    // only the injected levels decide the taskbar's colour.
    void taskbarEndsRedOnlyAfterAnError() {
        QFETCH(const QList<int>, steps);
        QFETCH(const TaskbarProgress::State, expected);
        RecordingSender* sender = new RecordingSender;
        TaskbarProgress taskbar{std::unique_ptr<LauncherEntrySender>(sender)};
        auto w = MakeWindow(&taskbar);
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(QStringLiteral("levels")), &s));
        w->State().settings = s;
        w->show();
        // Delivered directly, so that none of the engine's own events (its
        // end above all) comes in between: Pause must find the run going.
        for (int step : steps) {
            // Pause must find the run going; otherwise the button would act as Open Dir.
            if (step == kPauseResume) {
                // Checks the run is still going before pausing.
                QVERIFY(w->State().IsRunning());
                w->OnPauseCommand();
                QCOMPARE(taskbar.CurrentState(), TaskbarProgress::State::Paused);
                w->OnPauseCommand();
                continue;
            }
            // The line's text names its level, for example "level 2", and the level is passed
            // alongside it.
            ConvLogEvent line(QStringLiteral("level %1").arg(step), step);
            // sendEvent handles each line at once, in step order.
            QCoreApplication::sendEvent(w.get(), &line);
        }
        QVERIFY(WaitForEnd(*w));
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Finished Converting"));
        // Joining and flushing ensure the taskbar has seen every event of the run.
        w->State().driverThread.Join();
        QCoreApplication::sendPostedEvents(w.get());
        QVERIFY(Texts(*w).contains(QStringLiteral("Converting status: OK.")));
        // The final state depends only on whether an error line came in.
        QCOMPARE(taskbar.CurrentState(), expected);
        QCOMPARE(taskbar.Fraction(), 1.0);
        // The last taskbar update asks for attention ("urgent") only when the run ends in error.
        QCOMPARE(sender->updates.last().value(u"urgent"_s).toBool(),
                 expected == TaskbarProgress::State::Error);
    }

    // At every font size: the times and labels fit, the window cannot be made
    // smaller than its layout, a long path is shortened in the middle with
    // the whole path as its tool tip, and every control is named.
    void layoutAtEveryFontSize_data() {
        // Each row sets a different application font size; cleanup restores the default
        // afterwards.
        QTest::addColumn<int>("points");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("10 pt") << 10;
        QTest::newRow("12 pt") << 12;
    }

    // Runs a real conversion under the given font, then checks the fit of every label, the minimum
    // size, the elision of a long path, and the accessible name of every control.
    void layoutAtEveryFontSize() {
        QFETCH(int, points);
        // Changing the application font affects every window created afterwards, including this
        // one.
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
        // Mixed scripts repeated three times make a path far wider than its label.
        const QString folder = u"Hörbücher — Ünïcødé ορφανά 音声ファイル "_s.repeated(3);
        // The folder name appears twice, nested, before the file name.
        const QString source = dir.filePath(folder + u'/' + folder + u"/tone.mp3"_s);
        QVERIFY(QDir().mkpath(QFileInfo(source).path()));
        // The copy is made only once; later rows find it already there.
        QVERIFY(QFile::exists(source) || QFile::copy(shortFile, source));
        auto w = FinishedRun(source, dir.filePath(u"fonts"_s));
        QVERIFY(w);

        const QTreeWidget* log = w->LogList();
        // Room for the focus frame on both sides, plus 1 pixel each.
        const int margins =
            2 * (log->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, log) + 1);
        // The time column must fit a full "00:00:00" plus those margins.
        QVERIFY(log->columnWidth(2) >=
                log->fontMetrics().horizontalAdvance(u"00:00:00"_s) + margins);
        // No label's text may be wider than its contents; the elided source label must fit as
        // well.
        for (const auto* label : w->findChildren<QLabel*>()) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <=
                         label->contentsRect().width(),
                     qPrintable(label->text()));
        }
        // The layout is 367 by 273 dialog units for the current font, capped by the screen's
        // available size.
        const DialogUnits du(w->font());
        // Capping by the screen keeps the minimum reachable on small displays.
        const QSize layout = QSize(du.X(367), du.Y(273)).boundedTo(w->screen()->availableSize());
        QCOMPARE(w->minimumSize(), layout);
        // Asking for a tiny size snaps back to the minimum.
        w->resize(40, 30);
        QTRY_COMPARE(w->size(), layout);

        // The control's text is the full path, but the label shows an elided form of it.
        auto* shown = qobject_cast<QLabel*>(w->GetDlgItem(IdSource));
        QCOMPARE(w->ControlText(IdSource), source);
        QCOMPARE(shown->toolTip(), source);
        QCOMPARE(shown->accessibleDescription(), source);
        // The shown text differs, so the path has been shortened.
        QVERIFY(shown->text() != source);
        // Its start and end are kept, so the cut falls in the middle.
        QVERIFY(shown->text().startsWith(source.left(4)));
        QVERIFY(shown->text().endsWith(u"/tone.mp3"_s));

        QStringList unnamed;
        // Collects the class names of controls that have no accessible name.
        for (QWidget* widget : w->findChildren<QWidget*>()) {
            // Reachable means visible and focusable by Tab. Buttons count even when not reachable.
            const bool reachable = widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            if ((reachable || qobject_cast<QAbstractButton*>(widget)) &&
                (face == nullptr || face->text(QAccessible::Name).isEmpty())) {
                // Class names are listed so a failure shows which widgets lack names.
                unnamed << QString::fromLatin1(widget->metaObject()->className());
            }
        }
        // The failure message joins the class names found.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
        QCOMPARE(w->GetDlgItem(IdFileBar)->accessibleName(), u"Current file progress"_s);
        QCOMPARE(w->GetDlgItem(IdOverallEta)->accessibleName(), u"Overall: ETA"_s);
        // The ETA caption is the buddy of its field, so the caption's text can name the field.
        QCOMPARE(qobject_cast<QLabel*>(w->GetDlgItem(IdOverallEtaLabel))->buddy(),
                 w->GetDlgItem(IdOverallEta));
    }

    // A click on a long line leaves the log where it is; Clear goes back left.
    void clickDoesNotScrollTheLogSideways_data() {
        // 0 starts from the left end, 4 from half way to the right end.
        QTest::addColumn<int>("eighths"); // of the way to the right end
        QTest::newRow("at the left") << 0;
        QTest::newRow("half way") << 4;
    }

    // A clicked row scrolls into view only after the double-click interval. The wait and check
    // below make sure that scroll leaves the horizontal position alone.
    void clickDoesNotScrollTheLogSideways() {
        QFETCH(int, eighths);
        auto w = FinishedRun(shortFile, dir.filePath(u"click"_s));
        QVERIFY(w);
        // The log of a finished run, with one long line added to it.
        QTreeWidget* log = w->LogList();
        const QString longLine = u"A line longer than the log is wide. "_s.repeated(12);
        // The line is appended after the run has ended.
        w->AppendLogLine(longLine, LogNormal);
        // Written after the run: the Description column fits it all the same.
        QVERIFY(log->columnWidth(3) >= log->fontMetrics().horizontalAdvance(longLine));
        // The bar has a range only once the long line's column has widened.
        QScrollBar* bar = log->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // For example, with a maximum of 800 and eighths = 4, the value is set to 400.
        bar->setValue(bar->maximum() * eighths / 8);
        const int before = bar->value();
        // The rectangle of the newly added last row.
        const QRect row = log->visualItemRect(log->topLevelItem(log->topLevelItemCount() - 1));
        // Three quarters across the viewport lands in the Description column.
        const QPoint at(log->viewport()->width() * 3 / 4, row.center().y());
        QCOMPARE(log->indexAt(at).column(), 3);
        // A single click on the long row.
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, at);
        // The view scrolls to a clicked row once a double click can no
        // longer follow.
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        // The horizontal scroll position is unchanged after the delayed scroll-to.
        QCOMPARE(bar->value(), before);
        // Clear returns the horizontal position to the left end.
        w->OnClearCommand();
        QCOMPARE(bar->value(), 0);
    }

    // Open Dir says what went wrong when the folder cannot be opened.
    void openDirFailureIsShown_data() {
        // Each row sets whether the opener succeeds, whether the folder is removed, and what the
        // failure text must say.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("says");
        QTest::newRow("opened") << true << false << QString();
        QTest::newRow("nothing opens folders") << false << false << u"no file manager"_s;
        QTest::newRow("folder gone") << true << true << u"does not exist"_s;
    }

    void openDirFailureIsShown() {
        QFETCH(bool, opens);
        QFETCH(bool, removed);
        QFETCH(QString, says);
        QList<QUrl> opened;
        Shell shell(std::make_unique<RecordingOpener>(&opened, opens),
                    std::make_unique<NoFileManager>());
        // The data tag names the folder, so each row converts into its own folder.
        const QString out = dir.filePath(u"open "_s + QString::fromLatin1(QTest::currentDataTag()));
        auto w = FinishedRun(shortFile, out, &shell);
        QVERIFY(w);
        // The folder is removed only in the row that asks for it; removing it must succeed.
        QVERIFY(!removed || QDir(out).removeRecursively());
        static_cast<QPushButton*>(w->GetDlgItem(IdPauseButton))->click();
        // One failure text when something went wrong, none otherwise.
        QCOMPARE(w->failures.size(), says.isEmpty() ? 0 : 1);
        // The text names both the cause and the folder.
        QVERIFY(says.isEmpty() ||
                (w->failures.first().contains(says) && w->failures.first().contains(out)));
    }

    // Fixed colours of the log delegate. Text colour depends on the level, and a level with no
    // colour of its own gets an invalid colour.
    void rowColours() {
        // Background for argument 0 is white; for argument 1 it is a pale blue-grey.
        QCOMPARE(LogRowDelegate::BackgroundFor(0), QColor(Qt::white));
        QCOMPARE(LogRowDelegate::BackgroundFor(1), QColor(243, 245, 252));
        QCOMPARE(LogRowDelegate::TextColourFor(0), QColor(0, 0, 255));
        QCOMPARE(LogRowDelegate::TextColourFor(1), QColor(153, 0, 0));
        // Level 5 has no text colour, so the colour is invalid and the default is used.
        QVERIFY(!LogRowDelegate::TextColourFor(5).isValid());
    }

    // Keys that would close a plain dialog leave this window open once the run has ended.
    void enterAndEscapeDoNotClose() {
        auto w = MakeWindow();
        ConversionSettings s;
        AppendTask(w->State(), TaskFor(shortFile, 1, dir.filePath(QStringLiteral("keys")), &s));
        w->State().settings = s;
        w->show();
        QVERIFY(WaitForEnd(*w));
        // Escape would normally reject a dialog.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTest::keyClick(w.get(), Qt::Key_Return);
        // Neither key closed the window.
        QVERIFY(w->isVisible());
        // Clear empties the log completely.
        w->OnClearCommand();
        QCOMPARE(w->LogList()->topLevelItemCount(), 0);
    }
};

// QTEST_MAIN creates the application object and runs each private slot in order. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestConvProg_)
#include "tst_convprog.moc"
