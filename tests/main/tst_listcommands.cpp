// The commands on the file list's rows and Convert, on the real main window
// with files generated in temporary folders.

#include "MainWindowHarness.h"
#include "Mp3Fixtures.h"
#include "TagFixtures.h"

#include "filelist/FileListColumns.h"
#include "filelist/ReportCtrl.h"
#include "ui/progress/ConvProg.h"
#include "ui/toolkit/MyDropTarget.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace zorvane;
using namespace zorvane::testing;
using namespace Qt::StringLiterals;

namespace {

using Rows = QList<int>;

// Convert's progress window either only looked at (its tasks recorded) or run
// to its end.
class ListWindow final : public TestWindow {
public:
    using TestWindow::TestWindow;
    // When false, RunConversion only records the tasks and skipped files and returns without
    // running anything, so no output is written; when true it runs the progress window until the
    // conversion ends.
    bool runToEnd = false;
    // The source path of each task in the progress window's state, in task order; an empty list
    // means Convert built no run at all.
    QStringList sources;
    // Column 3 of each top-level log row, read after the window has closed; filled only when
    // runToEnd is set.
    QStringList log;
    // The files the run was told it leaves out, as "path: reason".
    QStringList skipped;

protected:
    // Records what the progress window was given before anything runs, so a test can check which
    // files Convert took and which it left out even when no conversion happens.
    void RunConversion(CConvProg& window) override {
        for (const CConversionTask& task : window.State().tasks) {
            sources << task.sourcePath;
        }
        // Gone becomes ": gone" and every other reason becomes ": not valid", which is the form
        // the tests compare against.
        for (const CConvProg::SkippedFile& file : window.SkippedFiles()) {
            skipped << file.path + (file.reason == CConvProg::SkipReason::Gone ? u": gone"_s
                                                                               : u": not valid"_s);
        }
        if (!runToEnd) {
            return;
        }
        // The timer lives on this stack frame and fires inside the nested event loop of exec()
        // below, every 50 ms.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &window, [&window] {
            // Both are checked, so the window is not closed while the run's driver thread is still
            // working.
            if (!window.State().IsRunning() && window.State().driverThread.Finished()) {
                window.OnCancelCommand(); // "Finish" once the run is over
            }
        });
        poll.start(50);
        // Blocks until OnCancelCommand closes the window.
        window.exec();
        // Read only after exec() returns, so the list holds the final lines, ending with the
        // "Finished" line that convertRunsToTheEnd expects.
        for (int i = 0; i < window.LogList()->topLevelItemCount(); ++i) {
            log << window.LogList()->topLevelItem(i)->text(3);
        }
    }
};

// One test's main window, built over a Harness rooted in the given folder, then initialised and
// shown.
struct Run {
    explicit Run(const QString& root) : harness(root) {
        window = std::make_unique<ListWindow>(harness.services, harness.recorded);
        window->Initialise();
        window->show();
    }
    // Declared before desktop and window. It is therefore built first, because the constructor and
    // desktop both use it, and destroyed after the window.
    Harness harness;
    Recorded& desktop = harness.recorded;
    std::unique_ptr<ListWindow> window;

    CReportCtrl& List() const { return *window->FileList(); }
    QStringList& Messages() { return harness.recorded.messages; }
    // QTest::qWaitFor gives up after its default five seconds and then returns false, so a load
    // that hangs fails the QVERIFY around Add.
    bool WaitForLoad() const {
        return QTest::qWaitFor([this] { return window->LoaderFinished() && !window->IsLoading(); });
    }
    // Adds the files through Add File(s), as the user does; rows sort by name.
    bool Add(const QStringList& paths) {
        // Sets the paths that Add File(s) is to take, runs the command, then waits for the load it
        // starts to end.
        window->filesToAdd = paths;
        window->RunCommand(CmdAddFiles);
        return WaitForLoad();
    }
    // The Name cell of each row, in row order, which is the sorted order.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < List().RowCount(); ++row) {
            names << List().CellText(row, ColumnName);
        }
        return names;
    }
    void Select(const Rows& rows) const {
        // Clears every row first, so afterwards exactly `rows` is selected; an empty list leaves
        // nothing selected.
        List().ApplyStatesToRows(CReportCtrl::AllRows, CReportCtrl::Unselected);
        for (int row : rows) {
            List().ApplyRowStates(row, CReportCtrl::Selected);
        }
    }
    // Walks the selected rows with NextRow, starting from no row, and stops at the first negative
    // result.
    Rows Selected() const {
        Rows rows;
        for (int row = List().NextRow(CReportCtrl::Selected); row >= 0;
             row = List().NextRow(CReportCtrl::Selected, row)) {
            rows << row;
        }
        return rows;
    }
    // The totals agree with the rows that are left, in the window and in pane 0.
    bool TotalsMatchRows() const {
        // The sums are compared with a 1e-9 tolerance because adding doubles in another order can
        // round differently. Pane 0 is built from the window's own totals, so its text must agree
        // with them as well.
        double size = 0.0;
        double seconds = 0.0;
        for (int row = 0; row < List().RowCount(); ++row) {
            size += List().GetRowData(row)->sizeMB;
            seconds += List().GetRowData(row)->durationSeconds;
        }
        return window->FileCount() == List().RowCount() &&
               qAbs(window->TotalSizeMB() - size) < 1e-9 &&
               qAbs(window->TotalDurationSeconds() - seconds) < 1e-9 &&
               window->PaneText(0) == CVELTDlg::TotalsText(List().RowCount(), window->TotalSizeMB(),
                                                           window->TotalDurationSeconds());
    }
};

} // namespace

class TestListCommands : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Made once in initTestCase; Files copies it under each name a test needs.
    QString tone; // 1.5 s, tagged

    // Copies of the tone under the given names, in `dir`.
    QStringList Files(const QTemporaryDir& dir, const QStringList& names) {
        QStringList paths;
        for (const QString& name : names) {
            paths << dir.filePath(name);
            if (!QFileInfo::exists(paths.last()) && !QFile::copy(tone, paths.last())) {
                return {};
            }
        }
        return paths;
    }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        // Every test in the class runs under this temporary home folder.
        UseTemporaryHome(home.path());
        tone = home.filePath(u"tone.mp3"_s);
        ToneParams params;
        params.seconds = 1.5;
        QVERIFY(WriteToneMp3(tone, params));
        QVERIFY(AddTags(tone, TagId3v2, ExampleTagTexts()));
    }

    // `files` is how many of a, b and c are added, `before` is the selection applied, and `after`
    // is the selection expected. Select Next moves to the row after the last selected one and
    // wraps around. For example, from {1, 2} the row after 2 wraps to 0, and with nothing selected
    // it starts at 0.
    void selectCommands_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("command");
        QTest::addColumn<Rows>("before");
        QTest::addColumn<Rows>("after");
        QTest::newRow("next from none") << 3 << int(CmdSelectNext) << Rows{} << Rows{0};
        QTest::newRow("next") << 3 << int(CmdSelectNext) << Rows{0} << Rows{1};
        QTest::newRow("next wraps") << 3 << int(CmdSelectNext) << Rows{2} << Rows{0};
        QTest::newRow("next of three") << 3 << int(CmdSelectNext) << Rows{0, 1, 2} << Rows{0};
        QTest::newRow("next of two") << 3 << int(CmdSelectNext) << Rows{1, 2} << Rows{0};
        QTest::newRow("next, empty list") << 0 << int(CmdSelectNext) << Rows{} << Rows{};
        QTest::newRow("all") << 3 << int(CmdSelectAll) << Rows{1} << Rows{0, 1, 2};
        QTest::newRow("none") << 3 << int(CmdSelectNone) << Rows{0, 2} << Rows{};
        QTest::newRow("reverse") << 3 << int(CmdReverseSelect) << Rows{0, 2} << Rows{1};
    }

    void selectCommands() {
        QFETCH(int, files);
        QFETCH(int, command);
        QFETCH(Rows, before);
        QFETCH(Rows, after);
        QTemporaryDir dir;
        Run run(dir.path());
        // mid(0, files) keeps the first `files` names, so 0 adds no file at all.
        QVERIFY(run.Add(Files(dir, QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}.mid(0, files))));
        run.Select(before);
        run.window->RunCommand(command);
        QCOMPARE(run.Selected(), after);
        // Pane 1 starts with the count only when something is selected; with no selection it must
        // not start with "0 file(s) selected".
        QCOMPARE(run.window->PaneText(1).startsWith(u"%1 file(s) selected"_s.arg(after.size())),
                 !after.isEmpty());
        if (command == CmdSelectNext && !after.isEmpty()) {
            QVERIFY(run.List().QueryRowStates(after.first()) & CReportCtrl::Focused);
        }
        // None of these commands may leave the load flag set.
        QCOMPARE(run.window->LoadRunningFlag().load(), 0);
    }

    // Traced for "dead", with selection {0, 3, 5}: Dup (row 0) and b (row 2) go. c moves from 3 to
    // 1 and the second dup moves from 5 to 3, which gives {1, 3}. For "duplicates", only row 5
    // goes, so a and c stay at rows 1 and 3.
    void removeCommands_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<Rows>("selectedAfter");
        // The rows, sorted by name bytes: Dup (a folder now), a, b (gone), c, dup, dup.
        QTest::newRow("selected") << int(CmdRemoveSelected) << Rows{1, 3}
                                  << QStringList{u"Dup.mp3"_s, u"b.mp3"_s, u"dup.mp3"_s,
                                                 u"dup.mp3"_s}
                                  << Rows{};
        // Remove All ignores the selection and empties the list.
        QTest::newRow("all") << int(CmdRemoveAll) << Rows{1, 3} << QStringList{} << Rows{};
        // The missing file goes, and so does the name a folder has taken; the
        // rows that stay keep their selection.
        QTest::newRow("dead") << int(CmdRemoveDead) << Rows{0, 3, 5}
                              << QStringList{u"a.mp3"_s, u"c.mp3"_s, u"dup.mp3"_s, u"dup.mp3"_s}
                              << Rows{1, 3};
        // On Linux letter case tells two files apart: "Dup.mp3" stays.
        QTest::newRow("duplicates")
            << int(CmdRemoveDuplicates) << Rows{1, 3, 5}
            << QStringList{u"Dup.mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"dup.mp3"_s}
            << Rows{1, 3};
    }

    void removeCommands() {
        QFETCH(int, command);
        QFETCH(Rows, selected);
        QFETCH(QStringList, left);
        QFETCH(Rows, selectedAfter);
        QTemporaryDir dir;
        Run run(dir.path());
        const QStringList files =
            Files(dir, {u"Dup.mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"dup.mp3"_s});
        QVERIFY(run.Add(files));
        // Only one path is added here, so the list ends with two rows of the same dup.mp3.
        QVERIFY(run.Add({files[4]})); // the same file twice gives two rows
        QCOMPARE(run.Names(), (QStringList{u"Dup.mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s,
                                           u"dup.mp3"_s, u"dup.mp3"_s}));
        // Tells the two "dup.mp3" rows apart: the first one is the one to keep.
        run.List().SetCellText(4, ColumnComment, u"first"_s);
        // Removed after loading, so b's row now names a file that is gone.
        QVERIFY(QFile::remove(files[2]));
        // A folder takes the name of Dup.mp3, so the path still exists but is no longer a file.
        QVERIFY(QFile::remove(files[0]) && QDir().mkdir(files[0]));
        run.Select(selected);
        run.window->RunCommand(command);
        QCOMPARE(run.Names(), left);
        QCOMPARE(run.Selected(), selectedAfter);
        QVERIFY(run.TotalsMatchRows());
        // This is the first "dup.mp3" that is expected to remain. It must carry the "first"
        // comment, which shows the earlier row was kept and that comments move with their rows
        // when rows shift. For example, in "selected" row 4 ends up at index 2.
        const qsizetype kept = left.indexOf(u"dup.mp3"_s);
        if (kept >= 0) {
            QCOMPARE(run.List().CellText(int(kept), ColumnComment), u"first"_s);
        }
        // An empty list resets both panes and the size total.
        if (left.isEmpty()) {
            QCOMPARE(run.window->PaneText(0), u"No file"_s);
            QCOMPARE(run.window->PaneText(1), u"No file selected"_s);
            QCOMPARE(run.window->TotalSizeMB(), 0.0);
        }
        QCOMPARE(run.window->LoadRunningFlag().load(), 0);
        // None of these commands asks the user anything.
        QVERIFY(run.Messages().isEmpty());
        // a.mp3 is still on disk, even after Remove All.
        QVERIFY(QFileInfo::exists(files[1])); // leaving the list deletes nothing
    }

    // Only a plain new name in the same folder renames. An existing name, a path into a subfolder,
    // "..", an empty text and an edit of any cell other than Name are all refused.
    void rename_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("new name") << int(ColumnName) << u"renamed.mp3"_s << true;
        QTest::newRow("over an existing file") << int(ColumnName) << u"b.mp3"_s << false;
        QTest::newRow("into another folder") << int(ColumnName) << u"sub/a.mp3"_s << false;
        QTest::newRow("parent folder") << int(ColumnName) << u".."_s << false;
        QTest::newRow("empty") << int(ColumnName) << QString() << false;
        QTest::newRow("not the Name cell") << int(ColumnTitle) << u"renamed.mp3"_s << false;
    }

    void rename() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, renamed);
        QTemporaryDir dir;
        Run run(dir.path());
        const QStringList files = Files(dir, {u"a.mp3"_s, u"b.mp3"_s});
        QVERIFY(run.Add(files));
        QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
        // After the extra byte, b.mp3 differs in size from a.mp3, so a rename that overwrote b
        // would change its size.
        QFile b(files[1]); // unlike a.mp3, so that an overwrite would show
        QVERIFY(b.open(QIODevice::Append) && b.write("x", 1) == 1);
        b.close();
        const qint64 bSize = QFileInfo(files[1]).size();
        run.Select({0});
        // The Name cell is edited through Rename File; any other cell is edited directly, since
        // the command only edits Name.
        if (column == ColumnName) {
            run.window->RunCommand(CmdRenameFile);
        } else {
            run.List().BeginCellEdit(0, column);
        }
        QVERIFY(run.List().IsEditing());
        run.List().Editor()->setText(text);
        // Commits the edit, which is the step that attempts the rename on disk.
        QVERIFY(run.List().FinishCellEdit(true));

        QCOMPARE(QFileInfo::exists(files[0]), !renamed);
        QCOMPARE(QFileInfo::exists(dir.filePath(u"renamed.mp3"_s)), renamed);
        // The Name cell shows the new text only when the file was really renamed; otherwise it
        // keeps the old name.
        QCOMPARE(run.List().CellText(0, ColumnName), renamed ? text : u"a.mp3"_s);
        QCOMPARE(QFileInfo(files[1]).size(), bSize);
        // The subfolder is created after loading, so anything inside it would have been moved
        // there by the rename.
        QVERIFY(QDir(dir.filePath(u"sub"_s)).isEmpty());
        // A refused edit of the Name cell reports one message; an edit of another cell reports
        // nothing.
        const bool refused = column == ColumnName && !renamed;
        QCOMPARE(run.Messages(), refused ? QStringList{u"Fail to Rename File!"_s} : QStringList{});
    }

    // Up to five selected names are listed, one per line, after "N files:" (or "1 file:"). Six or
    // more show only the count. A line break inside a name is shown as a backslash and n, so each
    // file keeps one line. For "answered Yes", all.mid(1, 1) + all.mid(3) keeps b and d through
    // "g\nh".
    void deleteFiles_data() {
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("left");
        const QString question = u"Permanently Delete the File(s), Are You Sure?\n\n"_s;
        const QStringList all{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s,   u"d.mp3"_s,
                              u"e.mp3"_s, u"f.mp3"_s, u"g\nh.mp3"_s};
        QTest::newRow("nothing selected")
            << Rows{} << int(QMessageBox::Yes) << u"Please select ONE file First!"_s << all;
        QTest::newRow("answered No")
            << Rows{0, 2} << int(QMessageBox::No) << question + u"2 files:\na.mp3\nc.mp3"_s << all;
        QTest::newRow("answered Yes")
            << Rows{0, 2} << int(QMessageBox::Yes) << question + u"2 files:\na.mp3\nc.mp3"_s
            << all.mid(1, 1) + all.mid(3);
        QTest::newRow("one file, its line break shown")
            << Rows{6} << int(QMessageBox::Yes) << question + u"1 file:\ng\\nh.mp3"_s
            << all.mid(0, 6);
        QTest::newRow("five files named")
            << Rows{0, 1, 2, 3, 4} << int(QMessageBox::No)
            << question + u"5 files:\na.mp3\nb.mp3\nc.mp3\nd.mp3\ne.mp3"_s << all;
        QTest::newRow("six files counted") << Rows{0, 1, 2, 3, 4, 5} << int(QMessageBox::Yes)
                                           << question + u"6 files."_s << all.mid(6);
    }

    void deleteFiles() {
        QFETCH(Rows, selected);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        Run run(dir.path());
        const QStringList names{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s,   u"d.mp3"_s,
                                u"e.mp3"_s, u"f.mp3"_s, u"g\nh.mp3"_s};
        QVERIFY(run.Add(Files(dir, names)));
        run.Select(selected);
        // The button the question box will be answered with.
        run.window->answer = QMessageBox::StandardButton(answer);
        run.window->RunCommand(CmdDeleteFiles);
        // Exactly one box appears: either the request to select a file, or the question.
        QCOMPARE(run.Messages(), QStringList{message});
        // Enter on the question must not delete: No is its default button.
        if (!selected.isEmpty()) {
            // value(0) gives a default-built value on an empty list, so the check runs only when a
            // question was asked.
            QCOMPARE(run.harness.recorded.defaults.value(0), QMessageBox::No);
        }
        QCOMPARE(run.Names(), left);
        QVERIFY(run.TotalsMatchRows());
        // A name's file exists on disk exactly when its row stays, so deleting removes the file
        // itself and not just its row.
        for (const QString& name : names) {
            QCOMPARE(QFileInfo::exists(dir.filePath(name)), left.contains(name));
        }
    }

    // `exists` false deletes the file before Open; `opens` is what the recorded desktop reports
    // when asked to open the file.
    void open_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rows");
        const QString noApplication =
            u"There is no application associated with the given file name extension."_s;
        const QString notFound = u"File NOT Found!  Remove It from the List?"_s;
        QTest::newRow("opens") << true << true << int(QMessageBox::Yes) << QString() << 1;
        QTest::newRow("no application")
            << true << false << int(QMessageBox::Yes) << noApplication << 1;
        QTest::newRow("missing, kept") << false << true << int(QMessageBox::No) << notFound << 1;
        QTest::newRow("missing, removed")
            << false << true << int(QMessageBox::Yes) << notFound << 0;
    }

    void open() {
        QFETCH(bool, exists);
        QFETCH(bool, opens);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(int, rows);
        QTemporaryDir dir;
        Run run(dir.path());
        const QString file = Files(dir, {u"a.mp3"_s}).value(0);
        QVERIFY(run.Add({file}));
        if (!exists) {
            QVERIFY(QFile::remove(file));
        }
        run.desktop.opens = opens;
        // Cleared so that the check below sees only what Open did.
        run.desktop.opened.clear();
        run.window->answer = QMessageBox::StandardButton(answer);
        run.Select({0});
        run.window->RunCommand(CmdOpen);
        QCOMPARE(run.Messages(), message.isEmpty() ? QStringList{} : QStringList{message});
        // A missing file is never handed to the desktop to open.
        QCOMPARE(run.desktop.opened,
                 exists ? QList<QUrl>{QUrl::fromLocalFile(file)} : QList<QUrl>{});
        // Without a program for the file, its folder opens with the file shown.
        QCOMPARE(run.desktop.shown, exists && !opens ? QStringList{file} : QStringList{});
        // For a missing file, Yes removes its row and No keeps it.
        QCOMPARE(run.List().RowCount(), rows);
        QVERIFY(run.TotalsMatchRows());
    }

    // Both selected files go into the drag by their old paths, including b.mp3, which has been
    // moved. Afterwards, the rows whose files are no longer there leave the list.
    void dragOutLosesMovedFiles() {
        QTemporaryDir dir;
        Run run(dir.path());
        const QStringList files = Files(dir, {u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        QVERIFY(run.Add(files));
        run.Select({0, 1});
        // The target moved b.mp3 away: its row has nothing left to show.
        QVERIFY(QFile::rename(files[1], dir.filePath(u"moved.mp3"_s)));
        // Emitted as the list does when the user starts dragging rows.
        emit run.List().dragRequested();
        QCOMPARE(run.Names(), (QStringList{u"a.mp3"_s, u"c.mp3"_s}));
        QVERIFY(run.TotalsMatchRows());
        const QDrag* drag = run.window->findChild<QDrag*>();
        QVERIFY(drag != nullptr);
        QCOMPARE(drag->mimeData()->urls(),
                 (QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])}));
        // The private format holds a single zero byte, which CMyDropTarget::CanDrop refuses, so
        // the window does not accept its own drag.
        QCOMPARE(drag->mimeData()->data(kPrivateDragFormat), QByteArray(1, '\0'));
        QVERIFY(!CMyDropTarget::CanDrop(drag->mimeData()));
        QCOMPARE(drag->supportedActions(), Qt::CopyAction);
    }

    // Each row gives the number of files, the selection, the command, and whether a load is marked
    // as running. Empty input, no selection and a running load must each build no run.
    void convertBuildsNothing_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<Rows>("selected");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("loading");
        QTest::newRow("empty list") << 0 << Rows{} << int(CmdConvert) << false;
        QTest::newRow("nothing selected") << 2 << Rows{} << int(CmdConvertSelected) << false;
        QTest::newRow("while loading") << 2 << Rows{0} << int(CmdConvertSelected) << true;
        QTest::newRow("while loading, all") << 2 << Rows{} << int(CmdConvert) << true;
    }

    void convertBuildsNothing() {
        QFETCH(int, files);
        QFETCH(Rows, selected);
        QFETCH(int, command);
        QFETCH(bool, loading);
        QTemporaryDir dir;
        Run run(dir.path());
        const QStringList paths = Files(dir, QStringList{u"a.mp3"_s, u"b.mp3"_s}.mid(0, files));
        QVERIFY(run.Add(paths));
        // The last file is removed after loading, so one row is dead; with no files there is
        // nothing to remove.
        if (files > 0) {
            QVERIFY(QFile::remove(paths.last()));
        }
        // A separate output folder, so the test can check that Convert did not create it.
        run.harness.settings.settings.sameAsSource = 0;
        run.harness.settings.settings.outputFolder = dir.filePath(u"out/"_s);
        run.Select(selected);
        // Set directly so the window treats a load as running. It is reset right after the
        // command, so the later checks see no load.
        run.window->LoadRunningFlag() = loading ? 1 : 0;
        run.window->RunCommand(command);
        run.window->LoadRunningFlag() = 0;
        QVERIFY(run.window->sources.isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath(u"out"_s)));
        QVERIFY(run.Messages().isEmpty());
        // While a load runs even the dead row stays: nothing at all happens.
        QCOMPARE(run.List().RowCount(), loading ? files : std::max(files - 1, 0));
    }

    // a.mp3, c.mp3 and d.mp3 are copies of the tone, and b.mp3 is not an MP3 at all, so the sorted
    // rows are a, b, c, d with row 1 marked invalid.
    void convertSelectedTakesUsableSelectedRows() {
        QTemporaryDir dir;
        Run run(dir.path());
        const QStringList files = Files(dir, {u"a.mp3"_s, u"c.mp3"_s, u"d.mp3"_s});
        const QString damaged = dir.filePath(u"b.mp3"_s);
        QVERIFY(WriteNotMp3(damaged));
        QVERIFY(run.Add(files + QStringList{damaged}));
        QCOMPARE(run.Names(), (QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"d.mp3"_s}));
        QVERIFY(run.List().GetRowData(1)->invalid != 0);
        run.harness.settings.settings.sameAsSource = 0;
        // Two levels of folders that do not exist yet; the check at the end shows Convert creates
        // both.
        run.harness.settings.settings.outputFolder = dir.filePath(u"new/out/"_s);
        run.Select({0, 1, 2});
        // Removed after selecting, so c's row is selected but dead when Convert runs.
        QVERIFY(QFile::remove(files[1])); // c.mp3, deleted since it was added
        run.window->RunCommand(CmdConvertSelected);
        QCOMPARE(run.window->sources, QStringList{files[0]});
        // The unusable rows among the selected, in list order; d.mp3 was
        // not selected.
        QCOMPARE(run.window->skipped,
                 (QStringList{damaged + u": not valid"_s, files[1] + u": gone"_s}));
        QVERIFY(QFileInfo(dir.filePath(u"new/out"_s)).isDir());
        // Only the gone file leaves the list; the invalid b.mp3 row stays.
        QCOMPARE(run.Names(), (QStringList{u"a.mp3"_s, u"b.mp3"_s, u"d.mp3"_s}));
        QVERIFY(run.TotalsMatchRows());
    }

    // Traced: the 1.5 s tone at speed 150% gives 1.5 / 1.5 = 1.0 s of output, which is checked
    // within 0.05 s, together with the mono channel, the 22,050 Hz rate and the copied ID3v2 tags.
    // Only song.mp3 is written, because broken.mp3 is skipped with a line in the log.
    void convertRunsToTheEnd() {
        QTemporaryDir dir;
        Run run(dir.path());
        const QString song = Files(dir, {u"song.mp3"_s}).value(0);
        const QString damaged = dir.filePath(u"broken.mp3"_s);
        QVERIFY(WriteNotMp3(damaged));
        QVERIFY(run.Add({song, damaged}));
        ConversionSettings& settings = run.harness.settings.settings;
        settings.sameAsSource = 0;
        settings.outputFolder = dir.filePath(u"out/"_s);
        settings.speedPercent = 150;
        settings.channelMode = 1;    // mono
        settings.frequencyIndex = 5; // 22,050 Hz
        run.window->runToEnd = true;
        run.window->RunCommand(CmdConvert);

        // QList::value gives an empty string when the index is out of range, so a short log fails
        // the comparison instead of crashing.
        QCOMPARE(run.window->log.value(run.window->log.size() - 1),
                 u"Finished converting, all done ^_^"_s);
        QCOMPARE(
            run.window->log.value(run.window->log.size() - 2),
            u"Skipped %1: not a valid MP3 file (it cannot be read or decoded)."_s.arg(damaged));
        // Exactly one file converted successfully.
        QCOMPARE(run.window->log.count(u"Converting status: OK."_s), 1);
        QCOMPARE(QDir(settings.outputFolder).entryList(QDir::Files), QStringList{u"song.mp3"_s});
        const QString out = settings.outputFolder + u"song.mp3"_s;
        DecodedAudio decoded;
        QVERIFY(DecodeMp3(out, &decoded));
        QCOMPARE(int(decoded.rate), 22050);
        QCOMPARE(decoded.channels, 1);
        QVERIFY2(qAbs(decoded.seconds() - 1.0) < 0.05,
                 qPrintable(QString::number(decoded.seconds())));
        QCOMPARE(ReadTags(out).id3v2, ExampleTagTexts());
        // The rows are the same afterwards.
        QCOMPARE(run.Names(), (QStringList{u"broken.mp3"_s, u"song.mp3"_s}));
    }
};

QTEST_MAIN(TestListCommands)
#include "tst_listcommands.moc"
