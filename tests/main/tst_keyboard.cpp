// The main window by keyboard: where keys go while a name is edited in
// place, where the focus stays while a folder loads, and what the user is
// told when the desktop cannot open an address.

#include "MainWindowHarness.h"
#include "Mp3Fixtures.h"

#include "filelist/ReportCtrl.h"
#include "ui/toolkit/FileTreeCtrl.h"
#include "ui/toolkit/SSplitter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zorvane;
using namespace zorvane::testing;
using namespace Qt::StringLiterals;

namespace {

// A file manager that is not there: every request falls back to opening
// the folder.
class AbsentFileManager final : public FileManagerService {
public:
    bool ShowItems(const QStringList&) override { return false; }
    bool ShowItemProperties(const QStringList&) override { return false; }
};

// The window's own message boxes, shown for real.
class RealBoxWindow final : public TestWindow {
public:
    using TestWindow::TestWindow;

protected:
    QMessageBox::StandardButton ShowMessage(QMessageBox::Icon icon, const QString& caption,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override {
        return CVELTDlg::ShowMessage(icon, caption, text, buttons, defaultButton);
    }
};

struct Shown {
    explicit Shown(const QString& root) : harness(root) {}
    Harness harness;
    std::unique_ptr<TestWindow> window;

    bool Open() {
        window = harness.MakeWindow();
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    bool WaitForLoad() const {
        return QTest::qWaitFor([this] { return window->LoaderFinished() && !window->IsLoading(); });
    }
    CFileTreeCtrl& Tree() const { return *window->FolderTree(); }
};

QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& name) {
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name) {
            return parent->child(i);
        }
    }
    return nullptr;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        UseTemporaryHome(home.path());
    }

    // While a name is edited in place, the window's accelerators are the
    // edit box's keys: F3 must not start a conversion under the user's
    // fingers. A command of 0 stands for a key that must leave the edit open.
    void keysGoToTheNameEditor_data() {
        QTest::addColumn<bool>("inTree");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("command");
        const struct {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
            int command;
            bool listToo;
        } keys[] = {
            {"F3", Qt::Key_F3, Qt::NoModifier, CmdConvert, true},
            {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, CmdConvertSelected, true},
            {"F9", Qt::Key_F9, Qt::NoModifier, CmdToggleTree, true},
            {"F6", Qt::Key_F6, Qt::NoModifier, CmdAddFiles, true},
            {"F1", Qt::Key_F1, Qt::NoModifier, CmdHelpContent, true},
            {"F2", Qt::Key_F2, Qt::NoModifier, CmdRenameFile, true},
            {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, CmdSelectAll, true},
            {"Delete", Qt::Key_Delete, Qt::NoModifier, CmdRemoveSelected, true},
            {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, CmdDeleteFiles, true},
            {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, CmdMoveDown, true},
            // In the list, Up and Down carry the edit to the next row by design.
            {"Down", Qt::Key_Down, Qt::NoModifier, 0, false},
        };
        for (const auto& k : keys) {
            QTest::addRow("tree %s", k.name) << true << k.key << int(k.modifiers) << k.command;
            if (k.listToo) {
                QTest::addRow("list %s", k.name) << false << k.key << int(k.modifiers) << k.command;
            }
        }
    }
    void keysGoToTheNameEditor() {
        QFETCH(bool, inTree);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, command);
        QTemporaryDir root;
        const QString folder = root.filePath(u"Books"_s);
        QVERIFY(QDir().mkpath(folder + u"/Inner"_s));
        QVERIFY(QDir().mkpath(root.filePath(u"Later"_s)));
        ToneParams tone;
        tone.seconds = 0.3;
        const QString song = folder + u"/one.mp3"_s;
        QVERIFY(WriteToneMp3(song, tone));
        Shown run(root.path());
        QVERIFY(run.Open());
        QVERIFY(run.Tree().SelectPath(folder, false) != nullptr);
        QVERIFY(run.WaitForLoad());
        QCOMPARE(run.window->FileList()->RowCount(), 1);
        run.window->FileList()->ApplyRowStates(0, CReportCtrl::Selected);

        QTreeWidgetItem* edited = run.Tree().currentItem();
        if (inTree) {
            run.Tree().setFocus();
            QTest::keyClick(&run.Tree(), Qt::Key_F2);
        } else {
            run.window->FileList()->setFocus();
            run.window->RunCommand(CmdRenameFile);
        }
        const QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor != nullptr);

        QList<QAction*> commands;
        for (int id : {CmdConvert, CmdConvertSelected, CmdToggleTree, CmdAddFiles, CmdAddFolder,
                       CmdAddFolderRecursive, CmdHelpContent, CmdTreeRefresh, CmdRenameFile,
                       CmdSelectAll, CmdRemoveSelected, CmdDeleteFiles, CmdMoveDown}) {
            commands << run.window->CommandAction(id);
        }
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* action : commands) {
            QVERIFY(action != nullptr);
            spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
        }
        QAction* watched = command != 0 ? run.window->CommandAction(command) : nullptr;
        QVERIFY(command == 0 || commands.contains(watched));

        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(20);

        for (size_t i = 0; i < spies.size(); ++i) {
            QVERIFY2(spies[i]->isEmpty(), qPrintable(commands[qsizetype(i)]->text()));
        }
        QVERIFY(run.harness.recorded.opened.isEmpty());
        QVERIFY(run.harness.recorded.messages.isEmpty());
        QVERIFY(run.window->Splitter()->IsLeftPaneShown());
        QCOMPARE(run.window->FileList()->RowCount(), 1);
        // Still editing the same name, in the same edit box.
        QCOMPARE(QApplication::focusWidget(), editor);
        QVERIFY(editor != nullptr && editor->isVisible());
        if (inTree) {
            QCOMPARE(run.Tree().currentItem(), edited);
        }
        // Escape still leaves the edit without renaming anything.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(QApplication::focusWidget() != editor);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo(song).isFile());
    }

    // A folder chosen in the tree loads while the tree is disabled; the
    // keyboard is still in the tree afterwards, so the user walks on.
    void focusStaysInTheTreeAfterALoad_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("arrow key") << u"key"_s;
        QTest::newRow("typing a name") << u"typing"_s;
        QTest::newRow("click") << u"click"_s;
    }
    void focusStaysInTheTreeAfterALoad() {
        QFETCH(QString, how);
        QTemporaryDir root;
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(name) + u"/sub"_s));
        }
        Shown run(root.path());
        QVERIFY(run.Open());
        QTreeWidgetItem* top = run.Tree().SelectPath(root.path(), true);
        QVERIFY(top != nullptr);
        QVERIFY(run.WaitForLoad());
        QTreeWidgetItem* alpha = ChildNamed(top, u"Alpha"_s);
        QTreeWidgetItem* gamma = ChildNamed(top, u"Gamma"_s);
        QVERIFY(alpha != nullptr && gamma != nullptr);
        run.Tree().setFocus();
        QVERIFY(run.Tree().hasFocus());

        QTreeWidgetItem* chosen = alpha;
        if (how == u"key") {
            QTest::keyClick(&run.Tree(), Qt::Key_Down);
        } else if (how == u"typing") {
            chosen = gamma;
            QTest::keyClick(&run.Tree(), Qt::Key_G);
        } else {
            run.Tree().scrollToItem(alpha);
            QTest::mouseClick(run.Tree().viewport(), Qt::LeftButton, {},
                              run.Tree().visualItemRect(alpha).center());
        }
        QCOMPARE(run.Tree().currentItem(), chosen);
        QTRY_VERIFY(run.window->IsLoading() || !run.Tree().isEnabled() ||
                    run.window->LoaderFinished());
        QVERIFY(run.WaitForLoad());
        QTRY_VERIFY(run.Tree().isEnabled());
        QVERIFY2(run.Tree().hasFocus(), QApplication::focusWidget() != nullptr
                                            ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        // Right opens the folder in the tree, as it would with no load at all.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(chosen->isExpanded());
        QVERIFY(run.WaitForLoad());
        QVERIFY(run.Tree().hasFocus());
    }

    // When the desktop has nothing to open an address with, the user is
    // told which address, to open it by hand.
    void failedOpensSayWhatCouldNotBeOpened_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("named");
        QTest::newRow("F1 help") << int(CmdHelpContent) << u"help/index.html"_s;
        QTest::newRow("download") << int(CmdDownload) << QString::fromUtf16(kDownloadAddress);
        QTest::newRow("mail") << int(CmdEmailSupport) << QString::fromUtf16(kSupportMailAddress);
        QTest::newRow("support") << int(CmdOnlineSupport) << QString::fromUtf16(kSupportWebAddress);
        QTest::newRow("containing folder") << int(CmdOpenContainingFolder) << u"Songs"_s;
    }
    void failedOpensSayWhatCouldNotBeOpened() {
        QFETCH(int, command);
        QFETCH(QString, named);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(u"help"_s));
        QFile page(root.filePath(u"help/index.html"_s));
        QVERIFY(page.open(QIODevice::WriteOnly) && page.write("<html></html>") > 0);
        page.close();
        QVERIFY(QDir(root.path()).mkpath(u"Songs"_s));
        ToneParams tone;
        tone.seconds = 0.3;
        QVERIFY(WriteToneMp3(root.filePath(u"Songs/one.mp3"_s), tone));

        Shown run(root.path());
        run.harness.recorded.opens = false;
        Shell shell(std::make_unique<RecordingOpener>(run.harness.recorded),
                    std::make_unique<AbsentFileManager>());
        run.harness.services.shell = &shell;
        QVERIFY(run.Open());
        run.window->filesToAdd = {root.filePath(u"Songs/one.mp3"_s)};
        run.window->RunCommand(CmdAddFiles);
        QVERIFY(run.WaitForLoad());
        run.window->FileList()->ApplyRowStates(0, CReportCtrl::Selected);
        run.harness.recorded.messages.clear();

        if (command == CmdHelpContent) {
            run.window->FileList()->setFocus();
            QTest::keyClick(run.window.get(), Qt::Key_F1);
        } else {
            run.window->RunCommand(command);
        }
        QCOMPARE(run.harness.recorded.opened.size(), 1);
        QCOMPARE(run.harness.recorded.messages.size(), 1);
        const QString text = run.harness.recorded.messages.first();
        QVERIFY2(text.contains(named), qPrintable(text));
        if (!named.contains(u':') && !named.contains(u'@')) {
            // A local file or folder is named by its whole path.
            QVERIFY2(text.contains(root.filePath(named)), qPrintable(text));
        }
    }

    // The address in a box is of use only when it can be copied.
    void messageTextCanBeSelected() {
        QTemporaryDir root;
        Harness harness(root.path());
        harness.recorded.opens = false;
        RealBoxWindow window(harness.services, harness.recorded);
        window.Initialise();
        Qt::TextInteractionFlags flags;
        QString shown;
        bool closedByEnter = false;
        // Owned here: when no box opens, nothing is left to fire later.
        QTimer look;
        look.setSingleShot(true);
        connect(&look, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            // Closed however the checks below end, or the test would hang.
            const auto closeBox = qScopeGuard([box] { box->close(); });
            auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
            QVERIFY(label != nullptr);
            flags = label->textInteractionFlags();
            shown = label->text();
            // A label that can be selected by keyboard must not keep Enter
            // from the box's button.
            QVERIFY(QTest::qWaitForWindowActive(box));
            QVERIFY(QApplication::focusWidget() != nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            closedByEnter = !box->isVisible();
        });
        look.start(0);
        window.RunCommand(CmdOnlineSupport);
        QVERIFY2(shown.contains(QString::fromUtf16(kSupportWebAddress)), qPrintable(shown));
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
        QVERIFY(flags.testFlag(Qt::TextSelectableByKeyboard));
        QVERIFY(closedByEnter);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
