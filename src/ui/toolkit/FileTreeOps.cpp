// The folder tree's file operations and its change watch.

#include "FileTreeCtrl.h"

#include "platform/DisplayText.h"
#include "platform/FileActions.h"
#include "platform/Shell.h"
#include "ui/toolkit/FileTreeHelpers.h"
#include "ui/toolkit/FileTreeItem.h"
#include "ui/toolkit/FileTreeWatcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include <cerrno>

namespace zorvane {

using namespace Qt::Literals::StringLiterals;
using namespace filetree;

// Stops the watch around the tree's own changes to the disk, so that they do
// not make it reload, and starts it again on the same folder afterwards.
class WatchPause {
public:
    // The folder is copied before StopWatching runs, because StopWatching clears the tree's
    // watched path; an empty copy means no watch was running and nothing is stopped or restarted
    // later.
    explicit WatchPause(CFileTreeCtrl* tree)
        : m_tree(tree), m_path(tree->IsWatching() ? tree->WatchedPath() : QString()) {
        if (!m_path.isEmpty()) {
            m_tree->StopWatching();
        }
    }
    // Restarts the watch on the copied folder as the pause leaves scope. StartWatching blocks
    // until the new watcher has tried to arm, so any later change is seen.
    ~WatchPause() {
        if (!m_path.isEmpty()) {
            m_tree->StartWatching(m_path);
        }
    }
    WatchPause(const WatchPause&) = delete;
    WatchPause& operator=(const WatchPause&) = delete;

private:
    CFileTreeCtrl* m_tree;
    QString m_path;
};

// The static local makes registerEventType run only on the first call, so the watch thread that
// posts this event and the tree's event() that matches it always agree on one type number.
int CFileTreeCtrl::UpdateChangeEventType() {
    // "FileTreeCtrlUpdateChange", registered once per process.
    static const int type = QEvent::registerEventType();
    return type;
}

// The wording follows permanent: trash or permanent delete. Only a Yes answer returns true; No or
// closing the box returns false.
bool CFileTreeCtrl::ConfirmDelete(const QString& path, bool permanent) {
    const QString name = EscapedForDisplay(QFileInfo(path).fileName());
    const QString question =
        permanent ? u"Are you sure you want to permanently delete \"%1\"?"_s.arg(name)
                  : u"Are you sure you want to move \"%1\" to the trash?"_s.arg(name);
    return QMessageBox::question(window(), u"Delete"_s, question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CFileTreeCtrl::ShowMessage(const QString& text) {
    QMessageBox::warning(window(), QCoreApplication::applicationName(), text);
}

// Reads the keyboard state at the moment of the call, not the modifiers of an event. A delete
// started from a key or from a menu is therefore permanent whenever Shift is down at that time.
bool CFileTreeCtrl::ShiftHeld() const {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

// Used when no shell shows properties. A file gets Name, Location, Size and Modified lines; a
// folder gets "Type: Folder" in place of Size. Names are escaped before they are shown.
void CFileTreeCtrl::ShowOwnProperties(const CFileTreeCtrlItemInfo& record) {
    const QFileInfo info(record.path);
    const QLocale locale;
    QString text = u"Name: %1\nLocation: %2\n"_s.arg(EscapedForDisplay(info.fileName()),
                                                     EscapedForDisplay(info.absolutePath()));
    text += info.isDir() ? u"Type: Folder\n"_s
                         : u"Size: %1\n"_s.arg(locale.formattedDataSize(info.size()));
    text += u"Modified: %1"_s.arg(locale.toString(info.lastModified(), QLocale::LongFormat));
    QMessageBox box(QMessageBox::Information, u"Properties"_s, text, QMessageBox::Ok, window());
    box.exec();
}

// Returns false with no record, with opening disabled, with no native bytes or with no shell;
// otherwise the result is the shell's answer.
bool CFileTreeCtrl::OpenItem(QTreeWidgetItem* item) {
    const CFileTreeCtrlItemInfo* info = InfoOfItem(item);
    if (info == nullptr || !OpenEnabled || info->nativePath.isEmpty() || m_shell == nullptr) {
        return false;
    }
    // Built from the bytes, so a name that is not UTF-8 still opens the
    // real file.
    const QUrl url = QUrl::fromEncoded("file://" + info->nativePath.toPercentEncoding("/"));
    return m_shell->OpenUrl(url);
}

// The shell gets the first chance; when it is absent or declines, the tree's own box is shown.
// Either way a shown box returns true.
bool CFileTreeCtrl::ShowItemProperties(QTreeWidgetItem* item) {
    const CFileTreeCtrlItemInfo* info = InfoOfItem(item);
    if (info == nullptr || !PropertiesEnabled || info->path.isEmpty()) {
        return false;
    }
    if (m_shell != nullptr && m_shell->ShowProperties(info->path)) {
        return true;
    }
    ShowOwnProperties(*info);
    return true;
}

// Only file and folder nodes can be deleted. Shift, read after the item is checked, chooses a
// permanent delete over the trash.
bool CFileTreeCtrl::DeleteItemFromDisk(QTreeWidgetItem* item) {
    const CFileTreeCtrlItemInfo* info = InfoOfItem(item);
    if (info == nullptr || !DeleteEnabled || (info->kind != FileNode && info->kind != FolderNode)) {
        return false;
    }
    const bool permanent = ShiftHeld();
    if (!ConfirmDelete(info->path, permanent)) {
        return false;
    }
    const QByteArray native = info->nativePath;
    bool done = false;
    int error = 0;
    {
        WatchPause pause(this);
        // Cleared so that a failure that sets no errno reports 0 rather than a code left over from
        // an earlier call.
        errno = 0;
        if (permanent) {
            done = NativeDeletePermanently(native);
        } else {
            // Qt's trash knows every volume's trash folder; ours keeps names
            // that are not UTF-8 intact.
            done = RoundTrips(native) ? MoveToTrash(info->path) : NativeMoveToTrash(native);
        }
        // Read while the pause still holds: restarting the watch at the end of this block makes
        // further system calls that may overwrite errno.
        error = errno;
    }
    if (!done) {
        const QString name = EscapedForDisplay(info->path);
        ShowMessage(
            permanent ? u"Cannot delete \"%1\": %2"_s.arg(name, qt_error_string(error))
                      : u"Cannot move \"%1\" to the trash: %2"_s.arg(name, qt_error_string(error)));
        // The delete failed but the entry is gone anyway, removed by someone else, so its item is
        // dropped through its serial rather than left pointing at nothing.
        if (!NativeExists(native)) {
            RemoveVanished(SerialOf(item));
        }
        return false;
    }
    // The new current item is the previous sibling, else the next one, else the parent. For
    // example, deleting index 0 of three children selects index 1, and deleting an only child
    // selects the parent, which is null at top level.
    QTreeWidgetItem* parent = item->parent();
    QTreeWidgetItem* container = parent != nullptr ? parent : invisibleRootItem();
    const int index = container->indexOfChild(item);
    QTreeWidgetItem* next = index > 0                             ? container->child(index - 1)
                            : index + 1 < container->childCount() ? container->child(index + 1)
                                                                  : parent;
    if (next != nullptr) {
        setCurrentItem(next);
    }
    DeleteItem(item);
    // The deleted item was the parent's only child, so the parent's expand indicator is set from
    // the child count left after the removal.
    if (next != nullptr && next == parent) {
        SetChildIndicator(parent, parent->childCount() > 0);
    }
    return true;
}

// Returns whether editing really began; editItem enters no edit state for an item that cannot be
// edited.
bool CFileTreeCtrl::BeginRename(QTreeWidgetItem* item) {
    const CFileTreeCtrlItemInfo* info = InfoOfItem(item);
    if (info == nullptr || !RenameEnabled || (info->kind != FileNode && info->kind != FolderNode)) {
        return false;
    }
    scrollToItem(item);
    editItem(item, 0);
    return state() == QAbstractItemView::EditingState;
}

// An empty or unchanged name is dropped without a message. A name with "/" or a NUL character, or
// one that is "." or "..", is refused with one.
void CFileTreeCtrl::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
    CFileTreeCtrlItemInfo* info = InfoOfItem(item);
    if (info == nullptr || text.isEmpty() || text == item->text(0)) {
        return;
    }
    if (text.contains(u'/') || text == u"." || text == u".." || text.contains(QChar(0))) {
        ShowMessage(
            u"Cannot rename \"%1\": a name cannot be \".\" or \"..\" or contain \"/\"."_s.arg(
                EscapedForDisplay(info->displayName)));
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    const CFileTreeCtrlItemInfo* parentInfo = InfoOfItem(parent);
    const QString parentPath =
        parentInfo != nullptr ? parentInfo->path : QFileInfo(info->path).path();
    // Without parent bytes the item's own native path is cut at its last "/". For "/etc" that
    // gives an empty prefix, which the join below turns into "/".
    const QByteArray parentNative = parentInfo != nullptr && !parentInfo->nativePath.isEmpty()
                                        ? parentInfo->nativePath
                                        : info->nativePath.left(info->nativePath.lastIndexOf('/'));
    QString newName = text;
    QByteArray newNativeName = QFile::encodeName(text);
    // The user edited only the stem, so the old extension is added back. For example "report.txt"
    // shown as "report" and renamed to "summary" becomes "summary.txt". dot > 0 keeps a name such
    // as ".profile" from being read as all extension.
    if (info->shownWithoutExtension) {
        const QByteArray oldName = info->nativePath.mid(info->nativePath.lastIndexOf('/') + 1);
        const qsizetype dot = oldName.lastIndexOf('.');
        if (dot > 0) {
            newNativeName += oldName.mid(dot);
            newName += QFile::decodeName(oldName.mid(dot));
        }
    }
    const QByteArray newNative =
        JoinNative(parentNative.isEmpty() ? "/" : parentNative, newNativeName);
    bool renamed = false;
    int error = 0;
    {
        WatchPause pause(this);
        renamed = NativeRename(info->nativePath, newNative);
        // Read inside the block, before the pause restarts the watch and may change errno.
        error = errno;
    }
    // EEXIST gets its own message naming the full new name; any other error shows the system text.
    if (!renamed) {
        ShowMessage(
            error == EEXIST
                ? u"Cannot rename \"%1\": a file or folder named \"%2\" already exists."_s.arg(
                      EscapedForDisplay(info->displayName), EscapedForDisplay(newName))
                : u"Cannot rename \"%1\": %2"_s.arg(EscapedForDisplay(info->displayName),
                                                    qt_error_string(error)));
        return;
    }
    // The item shows what was typed, which has no extension when the extension is hidden, while
    // path, displayName and nativePath take the full new name.
    item->setText(0, EscapedForDisplay(text));
    info->path = JoinPath(parentPath, newName);
    info->displayName = newName;
    info->nativePath = newNative;
    if (item->childCount() > 0) {
        // The loaded children still carry the old paths: read them again
        // under the new name rather than act on paths that are gone.
        const bool expanded = item->isExpanded();
        // The indicator stays on so that the branch can be read again later; an expanded branch is
        // read at once.
        DropChildren(item);
        SetChildIndicator(item, true);
        if (expanded) {
            LoadAndExpand(item);
        }
    }
    // A hidden extension cannot have changed, so the icons are kept in that case.
    if (!info->shownWithoutExtension) {
        // A changed extension may change the icon.
        item->setIcon(0, IconOfPath(info->path));
        // Only FileTreeItem carries an open icon; any other item gets just the new icon.
        if (auto* own = dynamic_cast<FileTreeItem*>(item)) {
            own->openIcon = OpenIconOfPath(info->path);
        }
    }
    // The signal carries the text as typed, not the name with the restored extension.
    emit labelEdited(item, text);
}

// Tries "New Folder", then "New Folder (2)", "New Folder (3)" and so on, testing the native bytes,
// and returns the first free full path. The loop ends only when it finds a free name.
QString CFileTreeCtrl::NextNewFolderName(const QString& parentPath) const {
    QString parent = parentPath;
    if (parent.endsWith(u'/')) {
        parent.chop(1);
    }
    const QByteArray native = QFile::encodeName(parent);
    for (int number = 1;; ++number) {
        const QString name = number == 1 ? u"New Folder"_s : u"New Folder (%1)"_s.arg(number);
        if (!NativeExists(native + '/' + QFile::encodeName(name))) {
            return parent + u'/' + name;
        }
    }
}

// Refuses network nodes and items with no path. An empty folderPath takes the next free "New
// Folder" name.
QTreeWidgetItem* CFileTreeCtrl::CreateChildFolder(QTreeWidgetItem* item,
                                                  const QString& folderPath) {
    const CFileTreeCtrlItemInfo* info = InfoOfItem(item);
    if (info == nullptr || !CreateFolderEnabled || info->kind == NetworkNode ||
        info->path.isEmpty()) {
        return nullptr;
    }
    const QString parentPath = info->path;
    const QByteArray parentNative = info->nativePath;
    QString path = folderPath.isEmpty() ? NextNewFolderName(parentPath) : folderPath;
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // The parent's own bytes, so a parent whose name is not UTF-8 works too.
    const QString prefix = parentPath.endsWith(u'/') ? parentPath : parentPath + u'/';
    // A path under the parent keeps the parent's bytes: "/home/u/New Folder" under "/home/u" gives
    // the prefix "/home/u/", and "New Folder" is joined to the parent's native path.
    const QByteArray native =
        path.startsWith(prefix)
            ? JoinNative(parentNative, QFile::encodeName(path.mid(prefix.size())))
            : QFile::encodeName(path);
    bool made = false;
    int error = 0;
    {
        WatchPause pause(this);
        made = NativeMakeFolder(native);
        error = errno;
    }
    if (!made) {
        ShowMessage(u"Cannot create the folder \"%1\": %2"_s.arg(EscapedForDisplay(path),
                                                                 qt_error_string(error)));
        return nullptr;
    }
    // The serial is taken before the load, and the item is looked up again after it; if it is no
    // longer live, the stale pointer is not used.
    const quint64 serial = SerialOf(item);
    LoadAndExpand(item);
    if (LiveItem(serial) == nullptr) {
        return nullptr;
    }
    const bool hadChild = item->childCount() > 0;
    // Expanding a branch that was not loaded yet lists the new folder
    // already; it must not appear twice.
    QTreeWidgetItem* added = FindChildByName(item, name);
    if (added == nullptr) {
        CFileTreeCtrlItemInfo record;
        record.kind = FolderNode;
        record.path = path;
        record.displayName = name;
        record.nativePath = native;
        record.slowVolume = info->slowVolume;
        added = AddTreeItem(item, record, false, IconOfPath(path), OpenIconOfPath(path), true);
    }
    // A null result from AddTreeItem is returned as is. Otherwise the new folder is shown,
    // selected and opened for renaming at once.
    if (added != nullptr) {
        if (!hadChild) {
            SetChildIndicator(item, true);
        }
        item->setExpanded(true);
        setCurrentItem(added);
        BeginRename(added);
    }
    return added;
}

// --- change watch ------------------------------------------------------------------------

bool CFileTreeCtrl::PathIsWatchable(const QString& path) const {
    // Only existing folders qualify.
    if (path.isEmpty() || !PathIsFolder(path)) {
        return false;
    }
    // Removable and network volumes: inotify sees only our own machine's
    // changes there, and a watch would keep a stick busy.
    const std::optional<Volume> volume = VolumeOfPath(path);
    // A path whose volume cannot be found is not watched either.
    return volume && volume->kind != VolumeKind::Removable && volume->kind != VolumeKind::Optical &&
           volume->kind != VolumeKind::Network;
}

// Any earlier watch is stopped first, so only one watch thread runs. The watcher is built here and
// moved to the new thread, and Begin runs there once the thread starts.
void CFileTreeCtrl::StartWatching(const QString& path) {
    StopWatching();
    m_watchedPath = path.endsWith(u'/') ? path : path + u'/';
    m_watchThread = new QThread;
    m_watchThread->setObjectName(u"FileTreeWatch"_s);
    m_watcher = new FileTreeWatcher(this, m_watchedPath);
    m_watcher->moveToThread(m_watchThread);
    connect(m_watchThread, &QThread::started, m_watcher, &FileTreeWatcher::Begin);
    // Deleted on its own thread as that thread ends.
    connect(m_watchThread, &QThread::finished, m_watcher, &QObject::deleteLater);
    m_watchThread->start(QThread::IdlePriority);
    // A change made right after the selection must not slip in before the
    // watch is in place; arming takes a single system call.
    m_watcher->armed.acquire();
}

// quit then wait lets the thread end, and its finished signal deletes the watcher. The pointer is
// only cleared here, and the path is cleared too, which is why WatchPause copies the path first.
void CFileTreeCtrl::StopWatching() {
    if (m_watchThread == nullptr) {
        return;
    }
    m_watchThread->quit();
    m_watchThread->wait();
    delete m_watchThread;
    m_watchThread = nullptr;
    m_watcher = nullptr;
    m_watchedPath.clear();
}

bool CFileTreeCtrl::event(QEvent* event) {
    // While a label is edited every key belongs to the edit box (which sends
    // this event on to the tree when it has no use for a key): no window
    // accelerator may fire under it, as F3 would start a conversion.
    if (event->type() == QEvent::ShortcutOverride && state() == QAbstractItemView::EditingState) {
        event->accept();
        return true;
    }
    // Clearing pending lets the watcher post again. The event is consumed even when watching is
    // disabled and nothing reloads.
    if (event->type() == UpdateChangeEventType()) {
        if (m_watcher != nullptr) {
            m_watcher->pending.store(false);
        }
        if (WatchEnabled.load()) {
            Reload();
        }
        return true;
    }
    return QTreeWidget::event(event);
}

FileTreeWatcher::FileTreeWatcher(CFileTreeCtrl* tree, const QString& folder)
    : m_tree(tree), m_folder(folder) {}

FileTreeWatcher::~FileTreeWatcher() = default;

// Runs on the watch thread. The system watcher is a child of this object, so it goes when this
// object is deleted. The first folder-name snapshot is taken before changes are connected. armed
// is released whether or not the path could be added.
void FileTreeWatcher::Begin() {
    m_watcher = new QFileSystemWatcher(this);
    if (m_watcher->addPath(m_folder)) {
        m_folderNames = FolderNames();
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                &FileTreeWatcher::OnChanged);
    }
    // Otherwise the tree goes on without a watch.
    armed.release();
}

// Reads the folder by its native bytes and keeps only subfolder names, so names that are not UTF-8
// still compare exactly.
QSet<QByteArray> FileTreeWatcher::FolderNames() const {
    std::vector<NativeEntry> entries;
    ReadNativeFolder(QFile::encodeName(m_folder), entries);
    QSet<QByteArray> names;
    for (const NativeEntry& entry : entries) {
        if (entry.isDir) {
            names.insert(entry.name);
        }
    }
    return names;
}

// Runs on the watch thread. With files hidden, a change counts only when the set of subfolder
// names differs from the last snapshot.
void FileTreeWatcher::OnChanged() {
    if (!m_tree->WatchEnabled.load()) {
        return;
    }
    if (!m_tree->FilesVisible.load()) {
        // Only folders are shown: a change of files alone changes nothing.
        QSet<QByteArray> names = FolderNames();
        if (names == m_folderNames) {
            return;
        }
        m_folderNames = std::move(names);
    }
    // Only the first change since the tree last handled the event posts one. Three changes before
    // the tree runs give a single reload.
    if (!pending.exchange(true)) {
        QCoreApplication::postEvent(
            m_tree, new QEvent(QEvent::Type(CFileTreeCtrl::UpdateChangeEventType())));
    }
}

} // namespace zorvane
