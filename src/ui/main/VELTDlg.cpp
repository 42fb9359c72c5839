/*
 * The main window's implementation: Initialise builds the status bar, actions, menus, toolbar and
 * panes, then wires the loader's message sink, info reader and channel, picks the tree's start
 * folder, places the window and registers the drop target. Every menu, key and button command goes
 * through RunCommand's table of handlers. The three status panes (totals, selection, settings
 * summary) are written only through SetPaneText. The window's own posted events carry sorting,
 * cell edits and drops, and the event filter gives the tree and an in-place edit their keys before
 * the accelerators see them. `loadRunning` and `listBusy` are shared with the loader thread and
 * the processing dialog; closing stops the loader, then saves.
 */
#include "VELTDlg.h"

#include "AboutDlg.h"
#include "AppResources.h"
#include "LoaderChannel.h"
#include "Processing.h"

#include "engine/EngineContext.h"
#include "filelist/FileListColumns.h"
#include "filelist/InfoReader.h"
#include "filelist/ReportCtrl.h"
#include "platform/DisplayText.h"
#include "platform/MessageSink.h"
#include "platform/ProfileStore.h"
#include "platform/Shell.h"
#include "platform/TaskbarProgress.h"
#include "settings/OptionDlg.h"
#include "settings/SettingsStore.h"
#include "ui/progress/ConvProg.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/FileTreeCtrl.h"
#include "ui/toolkit/MyDropTarget.h"
#include "ui/toolkit/SSplitter.h"
#include "ui/toolkit/WindowPlacementStore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

namespace zorvane {

namespace {

using namespace Qt::StringLiterals;

// The window's size before any placement is stored, in dialog units.
constexpr int kWidthDu = 601;
constexpr int kHeightDu = 388;

// Keys the folder tree takes for itself while it has the focus, before the
// window's accelerators see them.
bool TreeTakesKey(const QKeyEvent* key) {
    // The keypad flag is stripped so that the keypad's Enter counts as Enter with no modifier.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    // Only plain or Shift+Delete stay with the tree; Ctrl+Delete and the rest still reach the
    // window's accelerators.
    case Qt::Key_Delete: // Shift+Delete deletes for good instead of to the trash
        return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
    case Qt::Key_F2:
    case Qt::Key_F5:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Alt is let through as well, so Alt+Enter, for example, goes to the tree.
        return mods == Qt::NoModifier || mods == Qt::AltModifier;
    default:
        // Any other key is left to the window's shortcuts.
        return false;
    }
}

// The window's first size is the dialog's, in the font's units; a first
// start then maximises it (restoring goes back to that size).
void PlaceWindow(QMainWindow& window, WindowPlacementStore& placement) {
    // Sizes are in dialog units of the window's font, so a larger font gives a larger window and a
    // larger minimum.
    const DialogUnits units(window.font());
    window.setMinimumSize(units.X(300), units.Y(200));
    window.resize(units.X(kWidthDu), units.Y(kHeightDu));
    // RestorePlacement returns false when nothing is stored; the resize above then becomes the
    // size that restoring from maximised goes back to.
    if (!placement.RestorePlacement(&window, QString::fromUtf16(CVELTDlg::kPlacementName),
                                    u"Position"_s)) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
}

} // namespace

// Only the member objects are built here; the placement store reads the profile's settings, so
// `services.profile` must not be null. Everything else waits for Initialise.
CVELTDlg::CVELTDlg(const Services& given, QWidget* parent)
    : QMainWindow(parent), services(given),
      placement(std::make_unique<WindowPlacementStore>(&services.profile->Settings())),
      channel(std::make_unique<LoaderChannel>()) {
    setWindowTitle(QString::fromUtf16(kTitle));
    setObjectName(u"MainWindow"_s);
}

CVELTDlg::~CVELTDlg() {
    // A window destroyed without its close (a test, an early exit) still
    // ends its loader cooperatively before the rows it writes to go away.
    loadRunning = 0;
    // With the flag at 0, the loader sink's predicate lets no box through while the loader is
    // being waited for.
    StopLoader();
    if (fileList != nullptr) {
        // `fileList` is made only by Initialise's CreatePanes, so a window that was never
        // initialised has no rows to free.
        FreeAllRows();
    }
}

void CVELTDlg::Initialise(const QStringList& startPaths) {
    setWindowIcon(AppIcon());
    processingDialog = new CProcessing(this);
    // The dialog is handed the addresses of both flags; it is this window's child, so the flags
    // outlive it.
    processingDialog->SetStopFlags(&listBusy, &loadRunning);
    processingDialog->hide();

    // Cleared so that the first closeEvent goes ahead; closeEvent sets it and never clears it
    // again.
    closing = 0;

    // Runs before anything reads the settings: the last folder below and the settings summary at
    // the end.
    services.settings->InitSettingsPaths();

    // The reader's boxes are shown on the window's thread while the loader
    // waits, unless the load is stopping or the user silenced them.
    loaderMessages = std::make_unique<LoaderMessageSink>(
        *channel, [this] { return loadRunning.load() == 1 && troubleSilenced.load() == 0; },
        [this](const QString& text) {
            // ShowLoaderTrouble reports whether its check box was ticked; once it was, the
            // predicate above holds the rest of this load's boxes back.
            if (ShowLoaderTrouble(text, readingPath)) {
                troubleSilenced = 1;
            }
        });
    // The reader reports through `loaderMessages`, so that sink must exist first.
    infoReader = std::make_unique<InfoReader>(*loaderMessages);
    // When the channel asks to be served, DrainChannel carries out what the loader handed over.
    channel->SetDrainRequestHandler([this] { DrainChannel(); });
    // A broken engine is reported, but the window is still built and shown.
    if (!services.engine->IsValid()) {
        ShowMessage(QMessageBox::Critical, u"Fatal Error"_s,
                    u"Trouble with mpg123: %1"_s.arg(services.engine->InitError()));
    }

    CreateStatusBar();
    CreateActions();
    CreateMenus();
    CreateToolBar();
    loadRunning = 0;
    // CreatePanes makes `fileList` and `folderTree`; every line below that uses them depends on it
    // running first.
    CreatePanes();
    // For the keys of a cell edited in place (see eventFilter).
    fileList->installEventFilter(this);

    scanExtensions = {u"MP3"_s};
    totalSizeMB = 0.0;
    totalDurationSeconds = 0.0;
    fileCount = 0;
    // With zero totals this shows "No file" in pane 0 and "No file selected" in pane 1.
    UpdateTotalsPane();

    // Selecting the last folder loads it, unless files named at start are
    // to make the list.
    auto connectTree = [this] {
        connect(folderTree, &CFileTreeCtrl::selectionMoved, this, &CVELTDlg::OnTreeSelectionMoved);
    };
    // Without start paths the tree is connected before the last folder is selected, so that
    // selection loads the folder; with start paths it is connected only afterwards, so the folder
    // is selected without loading.
    if (startPaths.isEmpty()) {
        connectTree();
    }
    const QString lastFolder = services.settings->settings.lastFolder;
    // The stored folder is used only while it still is a directory; otherwise the Computer item is
    // selected, when the tree has one.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) {
        folderTree->SelectPath(lastFolder, false);
    } else if (folderTree->ComputerItem() != nullptr) {
        folderTree->setCurrentItem(folderTree->ComputerItem());
    }
    if (!startPaths.isEmpty()) {
        connectTree();
    }

    PlaceWindow(*this, *placement);

    // The drop target is given a callback that lists the full path of every current row, read
    // whenever it is called.
    dropTarget = new CMyDropTarget(
        fileList,
        [this] {
            QStringList listed;
            listed.reserve(fileList->RowCount());
            for (int row = 0; row < fileList->RowCount(); ++row) {
                listed << RowPath(row);
            }
            return listed;
        },
        this);
    dropTarget->SetOwner(this);
    dropTarget->Register(this);

    ShowSettingsSummary();
    // A one-shot: timerEvent kills it on its first firing, about 3000 ms after start, and lays out
    // the bars again.
    relayoutTimer = startTimer(kRelayoutTimerMs);
}

// --- Status bar -------------------------------------------------------------------------

QString CVELTDlg::TotalsText(int files, double sizeMB, double seconds) {
    // Zero files gives "No file" whatever the size; 3 files of 12.5 MB give "3 file(s)   12.50 MB
    // " followed by HmsText's time.
    if (files == 0) {
        return u"No file"_s;
    }
    return QString::asprintf("%d file(s)   %.2f MB   ", files, sizeMB) + HmsText(seconds);
}

void CVELTDlg::SetPaneText(int pane, const QString& text, const QString& toolTip) {
    // A pane number outside 0 to 2, or a pane not yet made, is ignored.
    if (pane < 0 || pane > 2 || panes[pane] == nullptr) {
        return;
    }
    panes[pane]->setText(text);
    panes[pane]->setToolTip(toolTip);
    // Screen readers say a status bar item's name, not its description: the
    // name carries the text a sighted user reads.
    const QString shown = text.simplified();
    // Whitespace is collapsed first; pane 0 showing "3 file(s) ..." is named "Totals: 3 file(s)
    // ...", and an empty text leaves only the pane's name.
    panes[pane]->setAccessibleName(shown.isEmpty() ? StatusPaneName(pane)
                                                   : StatusPaneName(pane) + u": "_s + shown);
    panes[pane]->setAccessibleDescription(text);
}

QString CVELTDlg::PaneText(int pane) const {
    return pane >= 0 && pane <= 2 && panes[pane] != nullptr ? panes[pane]->text() : QString();
}

QString CVELTDlg::PaneToolTip(int pane) const {
    return pane >= 0 && pane <= 2 && panes[pane] != nullptr ? panes[pane]->toolTip() : QString();
}

void CVELTDlg::ShowTotalsText() {
    const QString text = TotalsText(fileCount, totalSizeMB, totalDurationSeconds);
    SetPaneText(0, text, text);
}

void CVELTDlg::UpdateTotalsPane() {
    ShowTotalsText();
    if (fileList != nullptr) {
        fileList->ApplyRowColours(false);
    }
    UpdateSelectionPane();
}

void CVELTDlg::UpdateSelectionPane() {
    if (fileList == nullptr) {
        return;
    }
    int count = 0;
    double size = 0.0;
    double seconds = 0.0;
    // A selected row without a record still counts as a file but adds no size or time.
    for (int row : fileList->SelectedRows()) {
        ++count;
        if (const MediaFileInfo* info = fileList->GetRowData(row)) {
            size += info->sizeMB;
            seconds += info->durationSeconds;
        }
    }
    const QString text =
        count == 0
            ? u"No file selected"_s
            : QString::asprintf("%d file(s) selected, %.2f MB   ", count, size) + HmsText(seconds);
    SetPaneText(1, text, text);
}

void CVELTDlg::ShowSettingsSummary() {
    const QString text = services.settings->SettingsSummaryText();
    SetPaneText(2, text, text);
}

// --- Commands -----------------------------------------------------------------------------

QAction* CVELTDlg::CommandAction(int command) const {
    // Yields null for a command that has no action.
    return actions.value(command);
}

void CVELTDlg::RunCommand(int command) {
    // The tree item is taken once, before the table, so the tree handlers act on the item that was
    // current when the command came.
    QTreeWidgetItem* treeItem = folderTree != nullptr ? folderTree->currentItem() : nullptr;
    // A command missing here does nothing.
    const std::pair<int, std::function<void()>> handlers[] = {
        {CmdAddFiles, [this] { OnAddFilesCommand(); }},
        {CmdAddFolder, [this] { OnAddFolderCommand(false); }},
        {CmdAddFolderRecursive, [this] { OnAddFolderCommand(true); }},
        {CmdExit,
         [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }},
        {CmdOpen, [this] { OnOpen(); }},
        {CmdOpenContainingFolder, [this] { OnOpenContainingFolder(); }},
        {CmdRenameFile, [this] { OnRenameFile(); }},
        {CmdSelectAll, [this] { OnSelectAll(); }},
        {CmdSelectNone, [this] { OnSelectNone(); }},
        {CmdReverseSelect, [this] { OnReverseSelect(); }},
        {CmdSelectNext, [this] { OnSelectNext(); }},
        {CmdMoveUp, [this] { OnMoveUp(); }},
        {CmdMoveDown, [this] { OnMoveDown(); }},
        {CmdMoveToTop, [this] { OnMoveToTop(); }},
        {CmdMoveToBottom, [this] { OnMoveToBottom(); }},
        {CmdRemoveSelected, [this] { OnRemoveSelected(); }},
        {CmdRemoveDead, [this] { OnRemoveDead(); }},
        {CmdRemoveDuplicates, [this] { OnRemoveDuplicates(); }},
        {CmdRemoveAll, [this] { OnRemoveAll(); }},
        {CmdDeleteFiles, [this] { OnDeleteFiles(); }},
        {CmdProperties, [this] { OnProperties(); }},
        {CmdToggleTree, [this] { ToggleTree(); }},
        {CmdConvert, [this] { BuildTasks(false); }},
        {CmdConvertSelected, [this] { BuildTasks(true); }},
        {CmdOptions,
         [this] {
             // The summary is refreshed after the dialog, whether it was accepted or cancelled.
             RunOptionsDialog();
             ShowSettingsSummary();
         }},
        {CmdHelpContent, [this] { OpenHelpPage(); }},
        {CmdDownload, [this] { OpenAddress(QString::fromUtf16(kDownloadAddress)); }},
        {CmdEmailSupport,
         [this] { OpenAddress(u"mailto:"_s + QString::fromUtf16(kSupportMailAddress)); }},
        {CmdOnlineSupport, [this] { OpenAddress(QString::fromUtf16(kSupportWebAddress)); }},
        {CmdAbout, [this] { RunAboutBox(); }},
        {CmdTreeRefresh, [this] { folderTree->Reload(); }},
        {CmdTreeGoUp, [this] { folderTree->GoToParent(); }},
        {CmdTreeGoBack,
         [this] {
             if (folderTree->BackAvailable()) {
                 folderTree->GoBack();
             }
         }},
        {CmdTreeGoForward,
         [this] {
             if (folderTree->ForwardAvailable()) {
                 folderTree->GoForward();
             }
         }},
        {CmdTreeExpand,
         [this, treeItem] {
             if (treeItem != nullptr) {
                 folderTree->ExpandBranch(treeItem);
             }
         }},
        {CmdTreeOpen, [this, treeItem] { folderTree->OpenItem(treeItem); }},
        {CmdTreeCreateFolder,
         [this, treeItem] { folderTree->CreateChildFolder(treeItem, QString()); }},
        {CmdTreeRename, [this, treeItem] { folderTree->BeginRename(treeItem); }},
        {CmdTreeDelete, [this, treeItem] { folderTree->DeleteItemFromDisk(treeItem); }},
        {CmdTreeProperties, [this, treeItem] { folderTree->ShowItemProperties(treeItem); }},
    };
    // The table is searched in order; the first entry with the command's number runs.
    for (const auto& [id, run] : handlers) {
        if (id == command) {
            run();
            return;
        }
    }
}

void CVELTDlg::ToggleTree() {
    if (splitter->IsLeftPaneShown()) {
        splitter->HideLeftPane();
    } else {
        splitter->ShowLeftPane();
    }
    // The menu item's tick always follows the splitter's actual state.
    toggleTreeAction->setChecked(splitter->IsLeftPaneShown());
}

// When the desktop has no program for an address (no xdg-open, no browser
// or mail program set), only standard error would say so; the box names the
// address so that the user can open it by hand.
void CVELTDlg::OpenHelpPage() {
    const QString page = HelpPagePath(services.settings->programFolder);
    // An empty path means no help page was found under the program folder.
    if (page.isEmpty()) {
        ShowMessage(QMessageBox::Warning, QString::fromUtf16(kTitle),
                    u"The help page of Zorvane is not installed."_s);
        return;
    }
    if (!services.shell->OpenUrl(QUrl::fromLocalFile(page))) {
        ShowMessage(QMessageBox::Warning, QString::fromUtf16(kTitle),
                    u"Could not open the help page: no web browser or other application is set "
                    u"to open it. Open this file in a web browser:\n\n%1"_s.arg(
                        EscapedForDisplay(QDir::toNativeSeparators(page))));
    }
}

void CVELTDlg::OpenAddress(const QString& address) {
    const QUrl url(address);
    if (services.shell->OpenUrl(url)) {
        return;
    }
    // For a mailto address the box shows only the URL's path, that is the mail address without its
    // scheme.
    const QString text =
        url.scheme() == u"mailto"_s
            ? u"Could not start an e-mail program: none is set to write mail. Write to this "
              u"address from your e-mail program:\n\n%1"_s.arg(url.path())
            : u"Could not open the web page: no web browser is set to open it. Open this "
              u"address in a web browser:\n\n%1"_s.arg(address);
    ShowMessage(QMessageBox::Warning, QString::fromUtf16(kTitle), text);
}

void CVELTDlg::OnTreeContextMenu(const QPoint& position) {
    // The tree selected the item under the pointer on the press already.
    toggleTreeAction->setChecked(splitter->IsLeftPaneShown());
    // Both actions are dereferenced as they stand, so CreateActions must have made them.
    actions.value(CmdTreeGoBack)->setEnabled(folderTree->BackAvailable());
    actions.value(CmdTreeGoForward)->setEnabled(folderTree->ForwardAvailable());
    treeMenu->popup(folderTree->viewport()->mapToGlobal(position));
}

void CVELTDlg::OnListContextMenu(const QPoint& position) {
    // Only a row opens the menu; empty space below the rows does not.
    if (!fileList->indexAt(position).isValid()) {
        return;
    }
    listMenu->popup(fileList->viewport()->mapToGlobal(position));
}

void CVELTDlg::OnListDoubleClick() {
    // With nothing selected, a double-click does nothing.
    if (fileList->CountRows(CReportCtrl::Selected) > 0) {
        RunCommand(CmdConvertSelected);
    }
}

void CVELTDlg::OnSelectionChanged() {
    // During a load or while the list is busy the selection is not recounted for each change.
    if (loadRunning.load() == 0 && listBusy.load() == 0) {
        UpdateSelectionPane();
    }
}

void CVELTDlg::OnListSorted(int column, bool ascending) {
    for (int c = 0; c < fileList->ColumnCount(); ++c) {
        // Image 1 marks an ascending sort and 2 a descending one; every other column gets 0, no
        // mark.
        fileList->SetHeaderSortImage(c, c == column ? (ascending ? 1 : 2) : 0);
    }
}

// --- Dialogs ------------------------------------------------------------------------------

QMessageBox::StandardButton CVELTDlg::ShowMessage(QMessageBox::Icon icon, const QString& caption,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
    // An empty caption falls back to the window title.
    QMessageBox box(icon, caption.isEmpty() ? QString::fromUtf16(kTitle) : caption, text, buttons,
                    this);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    // Boxes name files and addresses; the user may need to copy them.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // exec's result is the standard button that was pressed.
    return QMessageBox::StandardButton(box.exec());
}

void CVELTDlg::RunOptionsDialog() {
    COption dialog(
        *services.settings, [this] { ShowSettingsSummary(); }, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Written at once, not only at close: zorvane-convert reads the same file
    // meanwhile, and a crash would lose the new settings.
    if (!services.settings->WriteSettingsFile(folderTree->SelectedPath())) {
        ShowMessage(QMessageBox::Critical, QString(),
                    u"The options could not be saved:\n%1\n\nThey apply until Zorvane closes, "
                    u"which tries to save them again. Until then zorvane-convert uses the "
                    u"previous ones."_s.arg(services.settings->LastErrorReason()));
    }
}

void CVELTDlg::RunAboutBox() {
    CAboutDlg about(this);
    about.exec();
}

// --- Events -------------------------------------------------------------------------------

bool CVELTDlg::event(QEvent* event) {
    // The window's own event types lie outside QEvent::Type's named values, so the type is
    // compared as an int.
    switch (int(event->type())) {
    case int(WM_LIST_SORTED): {
        const auto* sorted = static_cast<ListSortedEvent*>(event);
        OnListSorted(sorted->column, sorted->ascending);
        return true;
    }
    case int(WM_CELL_EDITED): {
        const auto* edited = static_cast<CellEditedEvent*>(event);
        OnCellEdited(edited->row, edited->column);
        return true;
    }
    case int(WM_DROPPED_PATHS):
        OnDroppedPaths(static_cast<DroppedPathsEvent*>(event)->paths);
        return true;
    default:
        return QMainWindow::event(event);
    }
}

bool CVELTDlg::eventFilter(QObject* watched, QEvent* event) {
    // Accepting ShortcutOverride makes Qt deliver the key to the tree as a key press instead of
    // firing a shortcut.
    if (watched == folderTree && event->type() == QEvent::ShortcutOverride &&
        TreeTakesKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // A Name cell edited in place keeps every key, as the tree's label edit
    // does: an accelerator there would act on the list under the edit.
    if (watched == fileList && event->type() == QEvent::ShortcutOverride && fileList->IsEditing()) {
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CVELTDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape are no commands here: the window neither closes nor
    // presses anything.
    switch (event->key()) {
    // Swallowed here so that they never reach QMainWindow's default handling.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void CVELTDlg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The bars are laid out again after every resize.
    RelayoutBars();
}

void CVELTDlg::timerEvent(QTimerEvent* event) {
    // Both timers are one-shots: each is killed on its first firing and its id reset to 0, which
    // stands for no timer.
    if (event->timerId() == relayoutTimer) {
        killTimer(relayoutTimer);
        relayoutTimer = 0;
        RelayoutBars();
    } else if (event->timerId() == totalsTimer) {
        killTimer(totalsTimer);
        totalsTimer = 0;
        // Only pane 0's text is refreshed, then the window repaints.
        ShowTotalsText();
        update();
    } else {
        QMainWindow::timerEvent(event);
    }
}

void CVELTDlg::closeEvent(QCloseEvent* event) {
    // Any close after the first is refused, since `closing` is never cleared.
    if (closing != 0) {
        event->ignore();
        return;
    }
    closing = 1;
    // The loader is asked to stop and waited for; it is never cut off in the
    // middle of a row.
    StopLoader();
    // From here on IsLoading reports true, so HandPathsToWindow keeps waiting and
    // OnSelectionChanged no longer recounts the selection.
    loadRunning = 1;
    SaveOnClose();
    event->accept();
}

void CVELTDlg::SaveOnClose() {
    // The settings are saved with the tree's selected folder; the placement, column layout and
    // tree flag follow, and the profile is flushed last so that all of them are written.
    services.settings->SaveSettings(folderTree->SelectedPath());
    placement->SavePlacement(this, QString::fromUtf16(kPlacementName), u"Position"_s);
    fileList->SaveColumnLayout(*services.profile);
    services.profile->WriteBinary(u"FileList"_s, u"ShowLeftTree"_s,
                                  QByteArray(1, splitter->IsLeftPaneShown() ? 1 : 0));
    services.profile->Flush();
    // The taskbar service is optional and may be null.
    if (services.taskbar != nullptr) {
        services.taskbar->SetState(TaskbarProgress::State::None);
    }
}

} // namespace zorvane
