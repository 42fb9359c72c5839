// The main window as the user meets it: its keys, toolbar, menus, status
// bar, and what it keeps from one run to the next.

#include "MainWindowHarness.h"

#include "filelist/ReportCtrl.h"
#include "platform/SingleInstance.h"
#include "settings/IniFile.h"
#include "settings/OptionDlg.h"
#include "ui/main/AboutDlg.h"
#include "ui/main/AppResources.h"
#include "ui/main/Processing.h"
#include "ui/toolkit/FileTreeCtrl.h"
#include "ui/toolkit/ResizeDlg.h"
#include "ui/toolkit/SSplitter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace zorvane;
using namespace zorvane::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs `step` on the modal dialog that opens next.
void OnNextModal(std::function<void(QWidget*)> step) {
    // Runs from the event loop. If no modal window is open yet, it schedules itself again, so it
    // has to be queued before the command whose exec() opens the dialog. The step then runs inside
    // that dialog's event loop.
    QTimer::singleShot(0, [step = std::move(step)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            OnNextModal(step);
            return;
        }
        step(modal);
    });
}

// Returns the first push button whose control id matches, or nullptr if there is none. Callers
// click the result at once.
QPushButton* ButtonWithId(QWidget* dialog, int id) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (GetDlgCtrlID(button) == id) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        UseTemporaryHome(home.path());
    }

    // None of the three keys may close the window or raise a message box.
    void enterAndEscapeDoNothing() {
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(window.get(), Qt::Key(key));
            QVERIFY(window->isVisible());
        }
        QVERIFY(run.recorded.messages.isEmpty());
    }

    // `button` is an index into the toolbar's eight actions; index 5 has no row here.
    void toolbarTooltips_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("add files") << 0 << u"Add audio files to the current file list"_s;
        QTest::newRow("add folder")
            << 1 << u"Add folder excluding subfolders to current file list"_s;
        QTest::newRow("add tree") << 2 << u"Add folder including subfolders to current file list"_s;
        QTest::newRow("convert") << 3 << u"Adjust the speed of the files"_s;
        QTest::newRow("options") << 4 << u"Open the option dialog"_s;
        QTest::newRow("help") << 6 << u"Launch the help of Zorvane"_s;
        QTest::newRow("about") << 7 << u"About Zorvane"_s;
    }
    void toolbarTooltips() {
        QFETCH(int, button);
        QFETCH(QString, tip);
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        // Exactly eight actions. Each checked one has a tip under 80 characters, an icon, and a
        // tool button that has an accessible name.
        const QList<QAction*> buttons = window->ToolBar()->actions();
        QCOMPARE(buttons.size(), 8);
        QCOMPARE(buttons[button]->toolTip(), tip);
        QVERIFY(buttons[button]->toolTip().size() < 80);
        QVERIFY(!buttons[button]->icon().isNull());
        QWidget* tool = window->ToolBar()->widgetForAction(buttons[button]);
        QVERIFY(tool != nullptr && !tool->accessibleName().isEmpty());
    }

    void rightClickOnEmptyListSpaceOpensNoMenu() {
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        window->resize(900, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Counts any attempt to show the list's context menu.
        QSignalSpy shown(window->ListContextMenu(), &QMenu::aboutToShow);
        QWidget* viewport = window->FileList()->viewport();
        // Sent at the middle of the empty list's viewport, where no row lies.
        emit window->FileList()->customContextMenuRequested(viewport->rect().center());
        // Leaves time for any menu that is shown late to be counted.
        QTest::qWait(50);
        QCOMPARE(shown.count(), 0);
    }

    void optionsCancelStillRefreshesTheSummary() {
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        const QString before = window->PaneText(2);
        // Reset inside the dialog (answered Yes) shows at once, and Cancel
        // afterwards keeps what Reset did.
        run.settings.settings.bitrateIndex = 3;
        window->ShowSettingsSummary();
        QVERIFY(window->PaneText(2) != before);
        // The nested wait is queued before Reset is clicked, because Reset opens its own question
        // modally. Captures by reference are fine here, since the step runs while RunCommand is
        // still blocked.
        OnNextModal([&](QWidget* modal) {
            auto* options = qobject_cast<COption*>(modal);
            QVERIFY(options != nullptr);
            OnNextModal([](QWidget* question) {
                qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
            });
            ButtonWithId(options, COption::IdReset)->click();
            QCOMPARE(window->PaneText(2), before);
            // Changed after Reset and before Cancel. The final checks show that pane 2 is rebuilt
            // from the current settings even when the dialog is cancelled.
            run.settings.settings.bitrateIndex = 5;
            options->reject();
        });
        window->RunCommand(CmdOptions);
        QCOMPARE(window->PaneText(2), run.settings.SettingsSummaryText());
        QVERIFY(window->PaneText(2) != before);
        QCOMPARE(window->PaneToolTip(2), window->PaneText(2));
    }

    // zorvane-convert reads the same file while the window stays open, and a
    // crash must not take what OK stored with it.
    void optionsOkWritesTheFile_data() {
        // When `writable` is false, the settings folder is replaced by a plain file, so writing
        // the file below it fails with the `reason` text.
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("written") << true << QString();
        QTest::newRow("settings folder is a file") << false << u"Not a directory"_s;
    }

    void optionsOkWritesTheFile() {
        QFETCH(bool, writable);
        QFETCH(QString, reason);
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        const QString path = run.settings.ConfigFilePath();
        if (!writable) {
            QVERIFY(QDir(run.settings.settingsFolder).removeRecursively());
            QFile blocker(run.settings.settingsFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        OnNextModal([](QWidget* modal) {
            auto* options = qobject_cast<COption*>(modal);
            QVERIFY(options != nullptr);
            // findChild returns the first spin box, which is the one whose value ends up in
            // speedPercent.
            options->findChild<QSpinBox*>()->setValue(250);
            ButtonWithId(options, COption::IdOk)->click();
        });
        window->RunCommand(CmdOptions);

        // The value is kept in memory even when writing the file fails.
        QCOMPARE(run.settings.settings.speedPercent, 250);
        if (writable) {
            IniFile file;
            QVERIFY(file.Load(path));
            // Read back from the OUTPUT section's Speed key; a missing key gives 0.
            QCOMPARE(file.ReadInt(u"OUTPUT", u"Speed", 0), 250);
            QVERIFY(run.recorded.messages.isEmpty());
        } else {
            // One box, which says why.
            QCOMPARE(run.recorded.messages.size(), 1);
            QVERIFY2(run.recorded.messages.at(0).contains(path + u": "_s + reason),
                     qPrintable(run.recorded.messages.at(0)));
        }
    }

    // The help page is the one of the program's own folder (the harness's root); a relative
    // address below stands for a file there, and an empty one for nothing opened.
    void helpCommandsOpenTheirAddresses_data() {
        // A relative address is resolved against the harness's root folder before the comparison.
        // An empty address means nothing may be opened.
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("pageInstalled");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("help") << int(CmdHelpContent) << true << QUrl(u"help/index.html"_s);
        QTest::newRow("help without a page") << int(CmdHelpContent) << false << QUrl();
        QTest::newRow("download") << int(CmdDownload) << true
                                  << QUrl(QString::fromUtf16(kDownloadAddress));
        QTest::newRow("mail") << int(CmdEmailSupport) << true
                              << QUrl(u"mailto:"_s + QString::fromUtf16(kSupportMailAddress));
        QTest::newRow("support") << int(CmdOnlineSupport) << true
                                 << QUrl(QString::fromUtf16(kSupportWebAddress));
    }
    void helpCommandsOpenTheirAddresses() {
        QFETCH(int, command);
        QFETCH(bool, pageInstalled);
        QFETCH(QUrl, opened);
        QTemporaryDir root;
        // The page is written before the Harness is built on the same root.
        if (pageInstalled) {
            QVERIFY(QDir(root.path()).mkpath(u"help"_s));
            QFile page(QDir(root.path()).filePath(u"help/index.html"_s));
            QVERIFY(page.open(QIODevice::WriteOnly) && page.write("<html></html>") > 0);
        }
        if (!opened.isEmpty() && opened.isRelative()) {
            opened = QUrl::fromLocalFile(QDir(root.path()).filePath(opened.path()));
        }
        Harness run(root.path());
        auto window = run.MakeWindow();
        window->RunCommand(command);
        QCOMPARE(run.recorded.opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{opened});
    }

    // Every control a user can reach in each window has a name a screen
    // reader can say.
    void everyControlHasAnAccessibleName_data() {
        QTest::addColumn<QString>("which");
        // One run each for the main window, the options and about dialogs (built standalone here),
        // and the window's processing dialog.
        for (const char* which : {"main", "options", "about", "processing"}) {
            QTest::newRow(which) << QString::fromLatin1(which);
        }
    }
    void everyControlHasAnAccessibleName() {
        QFETCH(QString, which);
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        std::unique_ptr<QWidget> dialog;
        if (which == u"options") {
            dialog = std::make_unique<COption>(run.settings, [] {});
        } else if (which == u"about") {
            dialog = std::make_unique<CAboutDlg>();
        }
        QWidget* shown = which == u"main" ? window.get()
                         : which == u"processing"
                             ? static_cast<QWidget*>(window->ProcessingDialog())
                             : dialog.get();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QStringList unnamed;
        for (QWidget* widget : shown->findChildren<QWidget*>()) {
            // A widget is checked when it is visible, is not one of Qt's inner parts, and is
            // either reachable with Tab or is a button.
            const bool reachable = widget->focusPolicy() & Qt::TabFocus;
            const bool pressable = qobject_cast<QAbstractButton*>(widget) != nullptr;
            // Qt's own inner parts ("qt_spinbox_lineedit") speak through
            // the control they belong to.
            const bool inner = widget->objectName().startsWith(u"qt_"_s);
            if (!widget->isVisible() || inner || (!reachable && !pressable)) {
                continue;
            }
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            if (face == nullptr || face->text(QAccessible::Name).isEmpty()) {
                // Unnamed widgets are listed by class and object name, so a failure shows which
                // ones they are.
                unnamed << QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                               widget->objectName();
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }

    // What the status bar shows is what a screen reader says of it: each
    // pane's name carries its text.
    void statusPanesSayTheirTexts() {
        QTemporaryDir root;
        Harness run(root.path());
        auto window = run.MakeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QList<QLabel*> labels = window->statusBar()->findChildren<QLabel*>();
        int panes = 0;
        for (QLabel* label : labels) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
            QVERIFY(face != nullptr);
            const QString name = face->text(QAccessible::Name);
            // simplified() collapses line breaks and runs of spaces before the comparison. Panes
            // with no text are not counted.
            const QString shown = label->text().simplified();
            if (shown.isEmpty()) {
                continue;
            }
            ++panes;
            QVERIFY2(name.endsWith(u": "_s + shown), qPrintable(name + u" | "_s + shown));
        }
        // The totals and the encoder settings always show something.
        QVERIFY2(panes >= 2, qPrintable(QString::number(panes)));
    }

    void noStoredPlacementOpensMaximised() {
        QTemporaryDir root;
        Harness run(root.path());
        // A fresh home with no stored placement.
        auto window = run.MakeWindow();
        QVERIFY(window->windowState() & Qt::WindowMaximized);
    }

    void closingSavesAndARestartRestores() {
        QTemporaryDir root;
        const QString folder = root.filePath(u"Audiobooks"_s);
        QVERIFY(QDir().mkpath(folder));
        const QRect placed(40, 50, 700, 480);
        {
            Harness run(root.path());
            auto window = run.MakeWindow();
            window->setWindowState(Qt::WindowNoState);
            window->setGeometry(placed);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QVERIFY(window->FolderTree()->SelectPath(folder, false) != nullptr);
            QTRY_VERIFY(window->LoaderFinished() && !window->IsLoading());
            // Column 8 is set to a width it would not otherwise have, so the restart can show that
            // the stored width was read back.
            window->FileList()->SetColumnWidth(8, 321);
            window->RunCommand(CmdToggleTree);
            QVERIFY(!window->CommandAction(CmdToggleTree)->isChecked());
            // Closing is what writes the settings file checked next.
            QVERIFY(window->close());
            QVERIFY(QFileInfo::exists(run.settings.ConfigFilePath()));
        }
        Harness again(root.path());
        QCOMPARE(again.settings.settings.lastFolder.isEmpty(), true); // not read before start
        auto window = again.MakeWindow();
        QCOMPARE(QDir::cleanPath(again.settings.settings.lastFolder), folder);
        QCOMPARE(QDir::cleanPath(window->FolderTree()->SelectedPath()), folder);
        QVERIFY(!window->Splitter()->IsLeftPaneShown());
        QVERIFY(!window->CommandAction(CmdToggleTree)->isChecked());
        QCOMPARE(window->FileList()->ColumnWidth(8), 321);
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        // Only the size is compared, not the position.
        QCOMPARE(window->geometry().size(), placed.size());
    }

    void aSecondStartHandsItsFilesToTheFirst() {
        // The process id keeps the name unique, so separate test processes do not meet each other.
        const QString name = u"zorvane-test-%1"_s.arg(QCoreApplication::applicationPid());
        SingleInstance first(name);
        QCOMPARE(first.Start(), SingleInstance::StartResult::FirstCopy);
        QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
        QSignalSpy handed(&first, &SingleInstance::PathsRequested);
        // Paths are sent whole: blanks, a newline and non-Latin letters.
        const QStringList paths = {u"/music/a b.mp3"_s, u"/music/ё\nx.mp3"_s, u"/music/%41.mp3"_s};
        SingleInstance second(name);
        // The second copy reports the running first copy. The first then asks to be raised once
        // and receives the paths unchanged; QTRY_COMPARE waits for delivery through the event
        // loop.
        QCOMPARE(second.Start(paths), SingleInstance::StartResult::OtherCopyRunning);
        QTRY_COMPARE(raised.count(), 1);
        QCOMPARE(handed.count(), 1);
        QCOMPARE(handed.at(0).at(0).toStringList(), paths);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
