// The file list control driven as the main window, the loader thread and the
// user drive it: rows filled and sorted, header clicks and drags, the header
// menu, in-place editing with mouse and keys, the saved layout across a
// restart, and the hint in the empty list.

#include "filelist/FileListColumns.h"
#include "filelist/ReportCtrl.h"
#include "filelist/ReportHeader.h"
#include "platform/ProfileStore.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

using namespace zorvane;
using namespace Qt::Literals::StringLiterals;

namespace {

using History = QList<ColumnSortInfo>;

// Stands in for the main window: keeps what the list tells it.
class NotifyWindow final : public QObject {
public:
    // One entry per WM_LIST_SORTED event the list posts, in the order they arrive, so a test can
    // count the sorts and read the column and direction of each.
    struct Sort {
        int column;
        bool ascending;
    };
    // One entry per WM_CELL_EDITED event. The text is not carried by the event; it is read back
    // from the list when the event is handled.
    struct Edit {
        int row;
        int column;
        QString text;
    };
    QList<Sort> sorted;
    QList<Edit> edits;

protected:
    // Takes the two event types the list sends to its notify window and consumes them by returning
    // true. Every other event goes on to QObject::event.
    bool event(QEvent* event) override {
        if (event->type() == WM_LIST_SORTED) {
            // The type check above is all that ties this event to ListSortedEvent; the cast
            // depends on the list sending only that class with this type.
            const auto* done = static_cast<ListSortedEvent*>(event);
            sorted.append({done->column, done->ascending});
            return true;
        }
        if (event->type() == WM_CELL_EDITED) {
            const auto* edited = static_cast<CellEditedEvent*>(event);
            // The text is read through the event's list pointer at delivery time. That is why
            // enterCommitsChangedName can check that the cell already holds the new text when the
            // window hears of the edit.
            edits.append(
                {edited->row, edited->column, edited->list->CellText(edited->row, edited->column)});
            return true;
        }
        return QObject::event(event);
    }
};

// A file list configured as the main window configures it, with its layout
// in a store of its own.
struct FileList {
    // Members are built in declaration order, so dir exists before store's initializer asks it for
    // a path. The list is built after the store and window it is configured with, and it is
    // destroyed before them. With no path given, each FileList gets a fresh layout file in its own
    // temporary directory, so no test sees another's saved layout.
    explicit FileList(const QString& storePath = {})
        : store(storePath.isEmpty() ? dir.filePath(u"Zorvane.conf"_s) : storePath) {
        // Builds the file columns and reads any saved widths, visibility and sort history from the
        // store. It also makes window the target of the sort and edit notifications, as
        // missingLayoutGivesDefaults checks.
        list.ConfigureFileList(store, &window);
        // A fixed size, so that the tests' pixel positions, scroll values and narrow-window cases
        // start from a known width.
        list.resize(900, 400);
    }

    // Appends a row with InsertRow at RowCount and hangs a new record on it. The vector owns the
    // records and the list keeps only the raw pointer. When the vector grows it moves the
    // unique_ptrs, not the records, so the pointers the list holds stay valid for the fixture's
    // lifetime.
    int Add(const QString& name) {
        auto info = std::make_unique<MediaFileInfo>();
        const int row = list.InsertRow(list.RowCount(), name);
        list.SetRowData(row, info.get());
        records.push_back(std::move(info));
        return row;
    }
    // Dereferences without a check, so it is only for rows that got a record through Add or
    // SetRowData.
    MediaFileInfo& Info(int row) { return *list.GetRowData(row); }
    // The Name column read top to bottom in the list's current row order. The tests use it to see
    // what a sort, move or delete did.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < list.RowCount(); ++row) {
            names.append(list.CellText(row, ColumnName));
        }
        return names;
    }
    // Waits until the window system has shown the list. Clicks, visualRect positions and grabbed
    // pixels depend on real geometry.
    void Show() {
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
    }
    // The list's header is taken to be a CReportHeader. Its viewport receives the simulated header
    // clicks and drags.
    CReportHeader* Header() { return static_cast<CReportHeader*>(list.header()); }
    // visualRect is in viewport coordinates, which is why the mouse helpers send these points to
    // list.viewport() and not to the list itself.
    QPoint CellCentre(int row, int column) {
        return list.visualRect(list.model()->index(row, column)).center();
    }
    // How many rows are selected right now, used after clicks and keys that move or clear the
    // selection.
    int Selected() const { return list.CountRows(CReportCtrl::Selected); }

    // Removed with its contents when the fixture is destroyed, so a default layout file never
    // outlives its test.
    QTemporaryDir dir;
    ProfileStore store;
    NotifyWindow window;
    CReportCtrl list;
    // Owns what the rows point to. Rows added by other means than Add are not in here.
    std::vector<std::unique_ptr<MediaFileInfo>> records;
};

// Reads the blob as consecutive little-endian 32-bit values. A tail shorter than four bytes is
// dropped: 10 bytes give 2 values and the last 2 bytes are ignored.
QList<qint32> Unpack(const QByteArray& bytes) {
    QList<qint32> values;
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
        values.append(qFromLittleEndian<qint32>(bytes.constData() + at));
    }
    return values;
}

// Builds layout blobs in the same 4-byte little-endian form that Unpack reads back. The
// damaged-layout and font tests use it to write the store directly.
QByteArray Pack(const QList<qint32>& values) {
    return PackInt32LittleEndian(values);
}

// Delivers one raw mouse event straight to a widget. The drag and divider tests use it to send a
// press, a series of moves and a release that share one button state.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& position,
               Qt::MouseButton button = Qt::LeftButton) {
    // While a button is down, buttons() must report it, or the header would not treat the moves as
    // a drag. After the release nothing is held.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // A move event carries no triggering button, only the held ones. Press and release name the
    // button that changed.
    QMouseEvent event(type, position, target->mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The pixels of a widget that are clearly blue, as the hint's text is in
// whatever shade the list picks to keep it readable on its band.
int CountBluePixels(QWidget* widget) {
    // Renders the widget off screen. RGB32 makes each scan line an array of QRgb that can be read
    // directly.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts when blue exceeds both red and green by more than 60. The list's own
            // backgrounds never pass: the odd-row colour (243,245,252) gives 252 against 305, and
            // the pink (255,225,241) gives 241 against 315. A text pixel like (30,60,200) does
            // pass: 200 against 120.
            count += qBlue(line[x]) > std::max(qRed(line[x]), qGreen(line[x])) + 60 ? 1 : 0;
        }
    }
    return count;
}

// Runs `inspect` on the popup menu that the next call opens, then closes it
// or lets the chosen action fire.
void WhenMenuOpens(std::function<QAction*(QMenu*)> inspect, bool* opened) {
    // Queued with a zero delay, so it runs only when an event loop next turns. That is inside the
    // menu's own loop once the following sendEvent opens a popup, or in a later processEvents if
    // none opens. It must therefore be armed before the event that should open the menu is sent.
    QTimer::singleShot(0, [inspect, opened] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        *opened = menu != nullptr;
        if (menu == nullptr) {
            return;
        }
        // Returning an action chooses it. Making it active and pressing Return triggers it the way
        // a user's choice would, and that also closes the menu.
        QAction* chosen = inspect(menu);
        if (chosen != nullptr) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // With nothing chosen the menu is only closed. No action fires, and the call that
            // opened it returns.
            menu->close();
        }
    });
}

} // namespace

// QtTest runs the slots in the order declared. Each name ending in _data supplies the table rows
// for the slot of the same name, which is then run once per row.
class TestReportCtrl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void numberText_data();
    void numberText();
    void rowsCarryRecordAndDefaultColours();
    void insertColumnGivesEveryRowItsCells();
    void rowStates();
    void deleteRowsByFilter();
    void deleteRowSelectsNext();
    void removalIsOneResetWithScreenReader_data();
    void removalIsOneResetWithScreenReader();

    void clicksBuildSortHistory_data();
    void clicksBuildSortHistory();
    void headerClickSortsOnlyWithHeaderSort();
    void sortPostsNotificationAndHoldsBusyFlag();
    void typedComparisons_data();
    void typedComparisons();
    void tiesFollowHistoryInPrimaryDirection();
    void textOrderIsUtf8ByteOrder_data();
    void textOrderIsUtf8ByteOrder();
    void selectionAndRecordsMoveWithRows();
    void shortRangesAreNotReordered();

    void zebraAndInvalidColours();
    void tintOnlyAfterSortWithTint();
    void coloursArePainted();
    void cellColourOperations();

    void clickStartsEdit_data();
    void clickStartsEdit();
    void enterCommitsChangedName();
    void enterWithUnchangedNameSendsNothing();
    void escapeCancels();
    void tabMovesBetweenEditableColumns();
    void upAndDownWrap();
    void mousePressCommitsScrollingCancels();
    void editFollowsItsRowThroughASort();
    void spaceIsSwallowed();

    void moveRow_data();
    void moveRow();

    void hideAndShowColumn();
    void hiddenColumnsRefuseWidth();
    void headerDropNeverLandsAmongHidden();
    void draggedHeaderStaysRightOfHidden();
    void dividerDoubleClickFitsCellsOnly();
    void headerMenu();
    void headerMenuFromKeyboardDoesNothing();
    void ensureColumnVisible_data();
    void ensureColumnVisible();

    void layoutSurvivesRestart();
    void missingLayoutGivesDefaults();
    void defaultWidthsFollowTheFont();
    void damagedLayoutIsRead_data();
    void damagedLayoutIsRead();

    void hintIndexFollowsClock_data();
    void hintIndexFollowsClock();
    void hintIsPaintedOnlyInEmptyList();
    void hintsFitANarrowList_data();
    void hintsFitANarrowList();

    void loaderThreadWritesThroughSink();
    void sinkFollowsItsRow();
    void loaderThreadLoadsAndSorts();
};

// Sends QStandardPaths locations to test-only directories, so nothing the list or store might
// write there lands in the user's real settings.
void TestReportCtrl::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

// --- Rows and cells -----------------------------------------------------------

void TestReportCtrl::numberText_data() {
    // decimals -1 asks for a trimmed form: trailing zeros and a bare point are dropped. Otherwise
    // exactly that many places are shown.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 3.14159 << 2 << u"3.14"_s;
    // 9.999 at two places carries into the integer part: 10.00, not 9.100 or 9.99.
    QTest::newRow("size rounds") << 9.999 << 2 << u"10.00"_s;
    // As C formats: an exact tie goes to the even digit.
    QTest::newRow("no decimals") << 2.5 << 0 << u"2"_s;
    // 1.125 is exact in binary, so this is a true tie, and it goes down to the even digit 2. A
    // value just above the tie would show 1.13.
    QTest::newRow("exact tie") << 1.125 << 2 << u"1.12"_s;
    QTest::newRow("negative") << -0.5 << 1 << u"-0.5"_s;
    QTest::newRow("trimmed zeros") << 2.5 << -1 << u"2.5"_s;
    // 100.0 trimmed loses both its zeros and its point, leaving 100.
    QTest::newRow("trimmed point") << 100.0 << -1 << u"100"_s;
    QTest::newRow("zero") << 0.0 << -1 << u"0"_s;
    QTest::newRow("six places") << 0.125 << -1 << u"0.125"_s;
    // The trimmed form keeps at most six places, so 0.0000004 becomes 0.000000 and then trims to
    // 0. Trimming starts from six fixed places rather than showing every digit.
    QTest::newRow("beyond six places") << 0.0000004 << -1 << u"0"_s;
}

void TestReportCtrl::numberText() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    FileList files;
    const int row = files.Add(u"a.mp3"_s);
    // SetCellNumber reports success for a row and column that exist. It writes text only, the Size
    // cell here, which CellText then reads back.
    QVERIFY(files.list.SetCellNumber(row, ColumnSize, value, decimals));
    QCOMPARE(files.list.CellText(row, ColumnSize), text);
}

void TestReportCtrl::rowsCarryRecordAndDefaultColours() {
    FileList files;
    // ConfigureFileList builds exactly kFileColumnCount columns.
    QCOMPARE(files.list.ColumnCount(), kFileColumnCount);
    const int row = files.list.InsertRow(0, u"first.mp3"_s);
    QCOMPARE(row, 0);
    // A row inserted directly, not through Add, has no record until SetRowData gives it one.
    QCOMPARE(files.list.GetRowData(row), nullptr);
    MediaFileInfo info;
    QVERIFY(files.list.SetRowData(row, &info));
    QCOMPARE(files.list.GetRowData(row), &info);
    QCOMPARE(files.list.CellText(row, ColumnName), u"first.mp3"_s);
    const QPalette palette = files.list.palette();
    // Each cell of a new row starts with the palette's Text and Base colours, not the zebra
    // colours. Those are applied only by ApplyRowColours or a sort.
    for (int column = 0; column < kFileColumnCount; ++column) {
        QCOMPARE(files.list.CellTextColour(row, column), palette.color(QPalette::Text));
        QCOMPARE(files.list.CellBackColour(row, column), palette.color(QPalette::Base));
    }
    // Past the end appends; before the start is refused.
    QCOMPARE(files.list.InsertRow(99, u"last.mp3"_s), 1);
    // A negative row returns -1 and inserts nothing, so the count below is still 2.
    QCOMPARE(files.list.InsertRow(-1, u"never.mp3"_s), -1);
    QCOMPARE(files.list.RowCount(), 2);
    // Writing to a row or column that does not exist fails and changes nothing. GetRowData for a
    // missing row gives null.
    QVERIFY(!files.list.SetCellText(5, 0, u"x"_s));
    QVERIFY(!files.list.SetCellText(0, kFileColumnCount, u"x"_s));
    QCOMPARE(files.list.GetRowData(7), nullptr);
}

void TestReportCtrl::insertColumnGivesEveryRowItsCells() {
    // A bare CReportCtrl without ConfigureFileList, so the columns here are only the ones this
    // test inserts.
    CReportCtrl list;
    list.InsertColumn(0, u"A"_s, Qt::AlignLeft, 80);
    list.InsertColumn(1, u"C"_s, Qt::AlignRight);
    list.InsertRow(0, u"a0"_s);
    list.InsertRow(1, u"a1"_s);
    list.SetCellText(0, 1, u"c0"_s);
    list.SetCellBackColour(0, 1, QColor(1, 2, 3), false);

    // Inserting at 1 pushes the old column 1 to 2, and its text and back colour go with it. The
    // new column is empty in each row, and its cells have the palette's Base colour.
    QCOMPARE(list.InsertColumn(1, u"B"_s, Qt::AlignHCenter, 64), 1);
    QCOMPARE(list.ColumnCount(), 3);
    QCOMPARE(list.ColumnTitle(1), u"B"_s);
    QCOMPARE(list.CellText(0, 1), QString());
    QCOMPARE(list.CellText(0, 2), u"c0"_s);
    QCOMPARE(list.CellBackColour(0, 2), QColor(1, 2, 3));
    QCOMPARE(list.CellBackColour(1, 1), list.palette().color(QPalette::Base));
    // Each column's state records visibility, the width it was given (0 if none) and a saved
    // position. A newly inserted column has no saved position, shown as -1.
    const std::vector<ColumnState> states = list.ColumnStates();
    QCOMPARE(states.size(), size_t(3));
    QCOMPARE(states[1].visible, uint8_t(1));
    QCOMPARE(states[1].savedWidth, 64);
    QCOMPARE(states[1].savedPosition, -1);
    QCOMPARE(states[2].savedWidth, 0); // inserted without a width
    QCOMPARE(list.ColumnWidth(1), 64);

    // Deleting column 0 shifts the rest left, so the text that was in column 2 is read from column
    // 1 again.
    QVERIFY(list.DeleteColumn(0));
    QCOMPARE(list.ColumnStates().size(), size_t(2));
    QCOMPARE(list.CellText(0, 1), u"c0"_s);
}

void TestReportCtrl::rowStates() {
    FileList files;
    for (int i = 0; i < 6; ++i) {
        files.Add(u"f%1.mp3"_s.arg(i));
    }
    CReportCtrl& list = files.list;
    // States are reported in pairs of flags: a fresh row answers Unselected, Unchecked and
    // Unfocused, not 0.
    QCOMPARE(list.QueryRowStates(2),
             unsigned(CReportCtrl::Unselected | CReportCtrl::Unchecked | CReportCtrl::Unfocused));
    QVERIFY(list.ApplyRowStates(2, CReportCtrl::Selected | CReportCtrl::Focused));
    QCOMPARE(list.QueryRowStates(2),
             unsigned(CReportCtrl::Selected | CReportCtrl::Unchecked | CReportCtrl::Focused));
    QVERIFY(list.ApplyRowStates(4, CReportCtrl::Selected | CReportCtrl::Checked));
    // Setting a flag on a row that does not exist fails. Applying no flags at all succeeds even
    // there, since there is nothing to apply.
    QVERIFY(!list.ApplyRowStates(9, CReportCtrl::Selected));
    QVERIFY(list.ApplyRowStates(9, 0));

    // A filter with several flags matches only rows that have all of them. Rows 2 and 4 are
    // selected but only row 4 is checked, so Selected|Checked counts 1.
    QCOMPARE(list.CountRows(CReportCtrl::AllRows), 6);
    QCOMPARE(list.CountRows(CReportCtrl::Selected), 2);
    QCOMPARE(list.CountRows(CReportCtrl::Unselected), 4);
    QCOMPARE(list.CountRows(CReportCtrl::Selected | CReportCtrl::Checked), 1);
    QCOMPARE(list.CountRows(CReportCtrl::Focused), 1);
    // NextRow searches strictly after the given row and starts at row 0 without one. It returns -1
    // when nothing further matches: after row 4 no selected row is left, and after the last row
    // there are no rows at all.
    QCOMPARE(list.NextRow(CReportCtrl::Selected), 2);
    QCOMPARE(list.NextRow(CReportCtrl::Selected, 2), 4);
    QCOMPARE(list.NextRow(CReportCtrl::Selected, 4), -1);
    QCOMPARE(list.NextRow(CReportCtrl::Unselected, 2), 3);
    QCOMPARE(list.NextRow(CReportCtrl::AllRows, 5), -1);
    QCOMPARE(list.NextRow(CReportCtrl::AllRows), 0);

    // Each row's selection flips. With rows 2 and 4 selected before, 0, 1, 3 and 5 are selected
    // after, so the first after row 1 is 3.
    list.InvertSelection();
    QCOMPARE(list.CountRows(CReportCtrl::Selected), 4);
    QCOMPARE(list.NextRow(CReportCtrl::Selected), 0);
    QCOMPARE(list.NextRow(CReportCtrl::Selected, 1), 3);

    // ApplyStatesToRows returns how many rows the filter matched. Only row 4 is checked, so
    // exactly one row is unselected here.
    QCOMPARE(list.ApplyStatesToRows(CReportCtrl::AllRows, CReportCtrl::Selected), 6);
    QCOMPARE(list.CountRows(CReportCtrl::Selected), 6);
    QCOMPARE(list.ApplyStatesToRows(CReportCtrl::Checked, CReportCtrl::Unselected), 1);
    QCOMPARE(list.QueryRowStates(4) & CReportCtrl::Selected, 0u);
    QCOMPARE(list.ApplyStatesToRows(CReportCtrl::AllRows, CReportCtrl::Unselected), 6);
    QCOMPARE(list.CountRows(CReportCtrl::Selected), 0);
    // Unfocused clears the focus from row 2, which had it since the start, so no row is focused
    // any more.
    QVERIFY(list.ApplyRowStates(2, CReportCtrl::Unfocused));
    QCOMPARE(list.CountRows(CReportCtrl::Focused), 0);
}

void TestReportCtrl::deleteRowsByFilter() {
    FileList files;
    for (int i = 0; i < 8; ++i) {
        files.Add(u"f%1.mp3"_s.arg(i));
    }
    // Four scattered rows are selected. DeleteRows returns how many it removed and leaves the
    // other rows in their order.
    for (int row : {1, 2, 5, 7}) {
        files.list.ApplyRowStates(row, CReportCtrl::Selected);
    }
    QCOMPARE(files.list.DeleteRows(CReportCtrl::Selected), 4);
    QCOMPARE(files.Names(), (QStringList{u"f0.mp3"_s, u"f3.mp3"_s, u"f4.mp3"_s, u"f6.mp3"_s}));
    QCOMPARE(files.list.DeleteRows(CReportCtrl::AllRows), 4);
    QCOMPARE(files.list.RowCount(), 0);
}

void TestReportCtrl::deleteRowSelectsNext() {
    FileList files;
    for (int i = 0; i < 3; ++i) {
        files.Add(u"f%1.mp3"_s.arg(i));
    }
    // With true, the row that moves into the deleted row's place becomes selected: here the new
    // row 0, f1.
    QVERIFY(files.list.DeleteRow(0, true));
    QCOMPARE(files.Names(), (QStringList{u"f1.mp3"_s, u"f2.mp3"_s}));
    QCOMPARE(files.list.NextRow(CReportCtrl::Selected), 0);
    QVERIFY(files.list.DeleteRow(1, false));
    QCOMPARE(files.Names(), QStringList{u"f1.mp3"_s});
    // Only row 0 exists, so deleting row 3 fails.
    QVERIFY(!files.list.DeleteRow(3, false));

    // Deleting another row keeps what is typed; deleting the edited row
    // drops it.
    files.Add(u"f3.mp3"_s);
    files.Show();
    QVERIFY(files.list.BeginCellEdit(1, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"kept"_s);
    // The edit is on row 1, so deleting row 0 ends it with a commit. The typed text replaced the
    // selected base name and kept the extension, and the window got one notification.
    QVERIFY(files.list.DeleteRow(0, false));
    QVERIFY(!files.list.IsEditing());
    QCOMPARE(files.Names(), QStringList{u"kept.mp3"_s});
    QCOMPARE(files.window.edits.size(), 1);
    QVERIFY(files.list.BeginCellEdit(0, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"lost"_s);
    // Deleting the row under edit ends the edit without a commit: no second notification arrives.
    QVERIFY(files.list.DeleteRow(0, false));
    QVERIFY(!files.list.IsEditing());
    QCOMPARE(files.window.edits.size(), 1);
}

void TestReportCtrl::removalIsOneResetWithScreenReader_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("step"); // every step-th row goes; 1: all rows, by filter
    QTest::newRow("all rows") << 300 << 1;
    QTest::newRow("every other row") << 300 << 2;
    QTest::newRow("every third row") << 301 << 3;
}

void TestReportCtrl::removalIsOneResetWithScreenReader() {
    QFETCH(int, rows);
    QFETCH(int, step);
    FileList files;
    for (int i = 0; i < rows; ++i) {
        // Four zero-padded digits, so each name maps back to its original index through characters
        // 1 to 4 at the end of the test.
        files.Add(u"f%1.mp3"_s.arg(i, 4, 10, QChar(u'0')));
    }
    files.Show();
    // A screen reader that has visited every cell: Qt then holds a persistent
    // index for each, and moves them one removed range at a time.
    QAccessible::setActive(true);
    // Querying each child makes Qt build an accessible interface for every cell. That puts
    // persistent indexes in play that a removal has to keep right.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&files.list);
    QVERIFY(face != nullptr);
    for (int child = 0; child < face->childCount(); ++child) {
        QVERIFY(face->child(child) != nullptr);
    }
    std::vector<char> marked(size_t(rows), 0);
    QStringList left;
    for (int row = 0; row < rows; ++row) {
        // Every step-th row is marked for deletion. For 301 rows and step 3, rows 0, 3, …, 300 go
        // (101 rows) and 200 stay.
        marked[size_t(row)] = row % step == 0 ? 1 : 0;
        if (marked[size_t(row)] == 0) {
            left << files.list.CellText(row, ColumnName);
            // Only surviving rows at odd original indexes are selected. Passing 0 applies nothing,
            // so the others stay unselected as they began.
            files.list.ApplyRowStates(row, row % 2 == 1 ? unsigned(CReportCtrl::Selected) : 0u);
        }
    }
    // The list is expected to remove rows with a single model reset, not one rowsRemoved per
    // range. With every third row gone, per-range removal would mean about a hundred separate
    // removals.
    QSignalSpy removed(files.list.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(files.list.model(), &QAbstractItemModel::modelReset);
    const int deleted =
        step == 1 ? files.list.DeleteRows(CReportCtrl::AllRows) : files.list.DeleteRows(marked);
    QAccessible::setActive(false);
    QCOMPARE(deleted, rows - int(left.size()));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(files.Names(), left);
    // The rows that stay keep their records and their selection.
    for (int row = 0; row < files.list.RowCount(); ++row) {
        // Recovers the row's original index from its name, to look up the record it must still
        // carry and whether it must still be selected.
        const int was = files.list.CellText(row, ColumnName).mid(1, 4).toInt();
        QCOMPARE(files.list.GetRowData(row), files.records[size_t(was)].get());
        QCOMPARE(bool(files.list.QueryRowStates(row) & CReportCtrl::Selected), was % 2 == 1);
    }
}

// --- Sorting -----------------------------------------------------------------------

void TestReportCtrl::clicksBuildSortHistory_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<History>("expected");
    // The list starts with {Name, ascending}, as after a start without a
    // stored history.
    QTest::newRow("new column ascending") << QList<int>{3} << History{{3, 1}, {0, 1}};
    // Clicking the column that is already first reverses its direction; a third click reverses it
    // back.
    QTest::newRow("primary reversed") << QList<int>{3, 3} << History{{3, 0}, {0, 1}};
    QTest::newRow("primary reversed back") << QList<int>{3, 3, 3} << History{{3, 1}, {0, 1}};
    // Traced: 3 gives {3,1},{0,1}; 3 again gives {3,0},{0,1}; 5 gives {5,1},{3,0},{0,1}. The last
    // 3 moves back to the front with the descending direction it had, and it is not flipped
    // because it was not first.
    QTest::newRow("older column keeps its direction")
        << QList<int>{3, 3, 5, 3} << History{{3, 0}, {5, 1}, {0, 1}};
    QTest::newRow("A, B, A") << QList<int>{4, 6, 4} << History{{4, 1}, {6, 1}, {0, 1}};
    // Name is already first, so clicking it reverses it rather than adding a second Name entry.
    QTest::newRow("initial Name reversed") << QList<int>{0} << History{{0, 0}};
    // The history holds six entries. After seven new columns, the oldest new one (1) and the
    // initial Name have both dropped off the end.
    QTest::newRow("seven columns keep six")
        << QList<int>{1, 2, 3, 4, 5, 6, 7}
        << History{{7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}};
}

void TestReportCtrl::clicksBuildSortHistory() {
    QFETCH(QList<int>, clicks);
    QFETCH(History, expected);
    FileList files;
    QCOMPARE(files.list.SortHistory(), (History{{0, 1}}));
    for (const int column : clicks) {
        // Calls the click handler directly, with no header and no shown window, to see how the
        // history alone changes.
        files.list.OnColumnClick(column);
    }
    QCOMPARE(files.list.SortHistory(), expected);
}

void TestReportCtrl::headerClickSortsOnlyWithHeaderSort() {
    FileList files;
    files.Add(u"b.mp3"_s);
    files.Add(u"c.mp3"_s);
    files.Add(u"a.mp3"_s);
    files.Show();
    CReportHeader* header = files.Header();
    // 40 pixels into the Name section, in the header viewport's coordinates, where a click counts
    // as a click and not a divider drag.
    const QPoint name(header->sectionViewportPosition(ColumnName) + 40, header->height() / 2);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    // Name was the ascending primary column: the click reverses it.
    QCOMPARE(files.list.SortHistory(), (History{{0, 0}}));
    QCOMPARE(files.Names(), (QStringList{u"c.mp3"_s, u"b.mp3"_s, u"a.mp3"_s}));

    // With header sorting off, the same click changes neither the order nor, as far as the names
    // show, anything else.
    files.list.EnableHeaderSort(false);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    QCOMPARE(files.Names(), (QStringList{u"c.mp3"_s, u"b.mp3"_s, u"a.mp3"_s}));
}

void TestReportCtrl::sortPostsNotificationAndHoldsBusyFlag() {
    FileList files;
    // The list raises this counter while it reorders. Loader code can watch it to know a sort is
    // under way.
    std::atomic<int32_t> busy{0};
    files.list.SetBusyFlag(&busy);
    for (const QString& name : {u"b"_s, u"a"_s, u"c"_s}) {
        files.Add(name);
    }
    QList<int32_t> busyDuringSort;
    // Samples the busy flag at the moment each reorder starts. The two clicks below start a single
    // reorder between them, and the flag is 1 during it.
    connect(files.list.model(), &QAbstractItemModel::layoutAboutToBeChanged, &files.list,
            [&] { busyDuringSort.append(busy.load()); });

    files.list.OnColumnClick(ColumnArtist);
    files.list.OnColumnClick(ColumnName);
    QCOMPARE(busyDuringSort, (QList<int32_t>{1}));
    // Once sorting is over the flag is back at 0.
    QCOMPARE(busy.load(), 0);
    // Posted, not sent: it arrives once the window's thread is free.
    QVERIFY(files.window.sorted.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(files.window.sorted.size(), 2);
    QCOMPARE(files.window.sorted[0].column, int(ColumnArtist));
    QVERIFY(files.window.sorted[0].ascending);
    QCOMPARE(files.window.sorted[1].column, int(ColumnName));
    // Name was not first when clicked, so it moves to the front keeping its stored ascending
    // direction.
    QVERIFY(files.window.sorted[1].ascending);

    files.list.OnColumnClick(ColumnName);
    QCoreApplication::processEvents();
    QCOMPARE(files.window.sorted.size(), 3);
    // A third click lands on Name while it is first, so this time it is reversed.
    QVERIFY(!files.window.sorted[2].ascending);

    // A column the list does not have enters the history but sorts nothing.
    files.list.OnColumnClick(kFileColumnCount);
    QCoreApplication::processEvents();
    QCOMPARE(files.window.sorted.size(), 3);
}

void TestReportCtrl::typedComparisons_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("texts");
    // Per row: trackNumber, trackTotal, sizeMB and the number of the column.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("ascending");

    // Sorted by track number and then by total, as numbers: 2/10, 3/10, 3/12, 10/10. As text,
    // 10/10 would come first.
    QTest::newRow("track numbers, not text")
        << int(ColumnTrack) << QStringList{u"10/10"_s, u"2/10"_s, u"3/12"_s, u"3/10"_s}
        << QList<double>{10, 10, 0, 0, 2, 10, 0, 0, 3, 12, 0, 0, 3, 10, 0, 0}
        << QStringList{u"2/10"_s, u"3/10"_s, u"3/12"_s, u"10/10"_s};
    QTest::newRow("size as number")
        << int(ColumnSize) << QStringList{u"10.25"_s, u"9.50"_s, u"100.00"_s}
        << QList<double>{0, 0, 10.25, 0, 0, 0, 9.5, 0, 0, 0, 100, 0}
        << QStringList{u"9.50"_s, u"10.25"_s, u"100.00"_s};
    QTest::newRow("frequency as number")
        << int(ColumnFrequency) << QStringList{u"44100 Hz"_s, u"8000 Hz"_s, u"22050 Hz"_s}
        << QList<double>{0, 0, 0, 44100, 0, 0, 0, 8000, 0, 0, 0, 22050}
        << QStringList{u"8000 Hz"_s, u"22050 Hz"_s, u"44100 Hz"_s};
    QTest::newRow("channels as number")
        << int(ColumnChannel) << QStringList{u"2 (Stereo)"_s, u"10"_s, u"1 (Mono)"_s}
        << QList<double>{0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 1}
        << QStringList{u"1 (Mono)"_s, u"2 (Stereo)"_s, u"10"_s};
    QTest::newRow("bitrate as number")
        << int(ColumnBitrate) << QStringList{u"128 kbps"_s, u"96 kbps"_s, u"320 kbps"_s}
        << QList<double>{0, 0, 0, 128, 0, 0, 0, 96, 0, 0, 0, 320}
        << QStringList{u"96 kbps"_s, u"128 kbps"_s, u"320 kbps"_s};
    // Plain UTF-8 byte order: digits, then capitals, then small letters. apple.mp comes before
    // apple.mp3 because a prefix sorts first. The name with é comes last because its first UTF-8
    // byte lies above all of ASCII.
    QTest::newRow("names in byte order")
        << int(ColumnName) << QStringList{u"apple.mp3"_s, u"Banana.mp3"_s, u"9.mp3"_s,
                                          u"10.mp3"_s,    u"apple.mp"_s,   u"\u00e9t\u00e9.mp3"_s}
        << QList<double>(24, 0.0)
        << QStringList{u"10.mp3"_s,   u"9.mp3"_s,     u"Banana.mp3"_s,
                       u"apple.mp"_s, u"apple.mp3"_s, u"\u00e9t\u00e9.mp3"_s};
    // This fixed-width date form puts the most significant field first, so text order is time
    // order.
    QTest::newRow("date as text") << int(ColumnLastModified)
                                  << QStringList{u"2024/03/01 10:00:00"_s, u"2023/12/31 23:59:59"_s,
                                                 u"2024/03/01 09:59:59"_s}
                                  << QList<double>(12, 0.0)
                                  << QStringList{u"2023/12/31 23:59:59"_s, u"2024/03/01 09:59:59"_s,
                                                 u"2024/03/01 10:00:00"_s};
}

void TestReportCtrl::typedComparisons() {
    QFETCH(int, column);
    QFETCH(QStringList, texts);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, ascending);
    // Each direction gets a fresh list. No row ties, so descending must be the exact reverse of
    // ascending.
    for (const bool up : {true, false}) {
        FileList files;
        for (int i = 0; i < texts.size(); ++i) {
            const int row = files.Add(u"row%1"_s.arg(i));
            files.list.SetCellText(row, column, texts[i]);
            MediaFileInfo& info = files.Info(row);
            info.trackNumber = uint8_t(values[i * 4]);
            info.trackTotal = uint8_t(values[i * 4 + 1]);
            info.sizeMB = values[i * 4 + 2];
            // The fourth value goes into three fields at once, so it serves whichever of
            // Frequency, Channel or Bitrate is the column under test.
            info.sampleRate = info.channels = info.bitrateKbps = uint32_t(values[i * 4 + 3]);
        }
        files.list.SetSortHistory({{column, up ? 1 : 0}});
        // Sorts the whole list by the history just set. The last argument asks for the primary
        // column's tint.
        files.list.SortByHistory(0, files.list.RowCount() - 1, true);
        QStringList sorted;
        for (int row = 0; row < files.list.RowCount(); ++row) {
            sorted.append(files.list.CellText(row, column));
        }
        QStringList expected = ascending;
        if (!up) {
            std::reverse(expected.begin(), expected.end());
        }
        QCOMPARE(sorted, expected);
    }
}

// Traced for Track descending: the track 2 rows r0 Cee, r2 Aye and r4 Bee break their tie by
// Artist, also descending: Cee, Bee, Aye gives r0, r4, r2. Then come the track 1 rows r3 Dee and
// r1 Bee.
void TestReportCtrl::tiesFollowHistoryInPrimaryDirection() {
    FileList files;
    struct Row {
        QString name;
        int track;
        QString artist;
    };
    const QList<Row> rows = {{u"r0"_s, 2, u"Cee"_s},
                             {u"r1"_s, 1, u"Bee"_s},
                             {u"r2"_s, 2, u"Aye"_s},
                             {u"r3"_s, 1, u"Dee"_s},
                             {u"r4"_s, 2, u"Bee"_s}};
    for (const Row& entry : rows) {
        const int row = files.Add(entry.name);
        files.Info(row).trackNumber = uint8_t(entry.track);
        files.list.SetCellText(row, ColumnArtist, entry.artist);
    }
    // Artist was stored ascending, but a tie follows the primary direction.
    files.list.SetSortHistory({{ColumnTrack, 0}, {ColumnArtist, 1}});
    files.list.SortByHistory(0, files.list.RowCount() - 1, true);
    QCOMPARE(files.Names(), (QStringList{u"r0"_s, u"r4"_s, u"r2"_s, u"r3"_s, u"r1"_s}));
    // After the sort, rows 0 and 1 hold r0 and r4. Both are track 2, so only the Artist entry can
    // decide between Cee and Bee.
    QCOMPARE(files.list.CompareRows(0, 1, ColumnTrack, 0), 1); // Cee after Bee
    QCOMPARE(files.list.CompareRows(0, 1, ColumnTrack, 1), 0); // no older column left
    // A row compared with itself is equal.
    QCOMPARE(files.list.CompareRows(3, 3, ColumnTrack, 0), 0);

    // Traced for Track ascending: track 1 first, with artists Bee then Dee (r1, r3), then track 2
    // with Aye, Bee, Cee (r2, r4, r0). The ties now run ascending, following the primary
    // direction, although Artist is stored descending.
    files.list.SetSortHistory({{ColumnTrack, 1}, {ColumnArtist, 0}});
    files.list.SortByHistory(0, files.list.RowCount() - 1, true);
    QCOMPARE(files.Names(), (QStringList{u"r1"_s, u"r3"_s, u"r2"_s, u"r4"_s, u"r0"_s}));
}

void TestReportCtrl::textOrderIsUtf8ByteOrder_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("case") << u"B"_s << u"a"_s;
    QTest::newRow("digits as characters") << u"10"_s << u"9"_s;
    QTest::newRow("prefix") << u"abc"_s << u"abcd"_s;
    QTest::newRow("empty") << QString() << u"a"_s;
    QTest::newRow("latin above ascii") << u"z"_s << u"\u00e9"_s;
    // U+E000 is three UTF-8 bytes starting EE and U+1F3B5 is four starting F0, so the astral one
    // sorts after. In UTF-16 code units it would sort before, since its surrogates are below E000.
    // This row and the next one tell the two orders apart.
    QTest::newRow("private use below astral") << u"\ue000"_s << u"\U0001f3b5"_s;
    QTest::newRow("last bmp below astral") << u"\uffee"_s << u"\U00010000"_s;
    QTest::newRow("astral order") << u"\U0001d11e"_s << u"\U0001f3b5"_s;
    QTest::newRow("equal") << u"Title \u00e9"_s << u"Title \u00e9"_s;
}

void TestReportCtrl::textOrderIsUtf8ByteOrder() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    const QByteArray bytesA = a.toUtf8();
    const QByteArray bytesB = b.toUtf8();
    // The expected order comes from comparing the UTF-8 bytes. CompareTexts must give exactly -1,
    // 0 or 1, and must give the opposite when its arguments are swapped.
    const int byteOrder = bytesA == bytesB ? 0 : (bytesA < bytesB ? -1 : 1);
    QCOMPARE(CReportCtrl::CompareTexts(a, b), byteOrder);
    QCOMPARE(CReportCtrl::CompareTexts(b, a), -byteOrder);
}

void TestReportCtrl::selectionAndRecordsMoveWithRows() {
    FileList files;
    for (const QString& name : {u"d"_s, u"b"_s, u"a"_s, u"c"_s}) {
        files.Add(name);
    }
    // b is row 1 and carries a record, the Selected and Focused flags and a red text colour. After
    // a, b, c, d it is still at row 1 with all three. c, selected, moves from row 3 to row 2.
    const MediaFileInfo* recordOfB = files.list.GetRowData(1);
    files.list.ApplyRowStates(1, CReportCtrl::Selected | CReportCtrl::Focused);
    files.list.ApplyRowStates(3, CReportCtrl::Selected);
    files.list.SetCellTextColour(1, ColumnType, QColor(255, 0, 0), false);
    files.list.SortByHistory(0, 3, true);
    QCOMPARE(files.Names(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    QCOMPARE(files.list.GetRowData(1), recordOfB);
    QCOMPARE(files.list.CellTextColour(1, ColumnType), QColor(255, 0, 0));
    QCOMPARE(files.list.QueryRowStates(1) & (CReportCtrl::Selected | CReportCtrl::Focused),
             unsigned(CReportCtrl::Selected | CReportCtrl::Focused));
    QCOMPARE(files.list.NextRow(CReportCtrl::Selected, 1), 2);
    QCOMPARE(files.list.CountRows(CReportCtrl::Selected), 2);
}

void TestReportCtrl::shortRangesAreNotReordered() {
    FileList files;
    files.Add(u"b"_s);
    files.Add(u"a"_s);
    // Ranges of one row are left alone. So are ranges that reach past the last row (0 to 2 with
    // two rows) or start before row 0. Only a real two-row range reorders.
    files.list.SortRange(0, 0, ColumnName, true);
    files.list.SortRange(1, 1, ColumnName, true);
    files.list.SortRange(0, 2, ColumnName, true); // past the last row
    files.list.SortRange(-1, 1, ColumnName, true);
    QCOMPARE(files.Names(), (QStringList{u"b"_s, u"a"_s}));
    files.list.SortRange(0, 1, ColumnName, true);
    QCOMPARE(files.Names(), (QStringList{u"a"_s, u"b"_s}));

    // One row is not reordered, but it is coloured.
    FileList single;
    single.Add(u"only"_s);
    single.Info(0).invalid = 1;
    // One row has nothing to reorder, but it still gets the invalid colour and still posts a sort
    // notification.
    single.list.SortByHistory(0, 0, true);
    QCOMPARE(single.list.CellBackColour(0, ColumnName).rgb(), CReportCtrl::kInvalidRowRgb);
    QCoreApplication::processEvents();
    QCOMPARE(single.window.sorted.size(), 1);
}

// --- Colours -------------------------------------------------------------------------

void TestReportCtrl::zebraAndInvalidColours() {
    FileList files;
    for (int i = 0; i < 5; ++i) {
        files.Add(u"f%1"_s.arg(i));
    }
    files.Info(1).invalid = 1;
    files.Info(4).invalid = 1;
    // Without a tint the rows get zebra colours by position, even and odd. An invalid record turns
    // the whole row pink instead.
    files.list.ApplyRowColours(false);
    const QList<QRgb> expected = {CReportCtrl::kEvenRowRgb, CReportCtrl::kInvalidRowRgb,
                                  CReportCtrl::kEvenRowRgb, CReportCtrl::kOddRowRgb,
                                  CReportCtrl::kInvalidRowRgb};
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < kFileColumnCount; ++column) {
            QCOMPARE(files.list.CellBackColour(row, column).rgb(), expected[row]);
        }
    }
    // Pins the four colour constants, which coloursArePainted then finds in the rendered pixels.
    QCOMPARE(CReportCtrl::kInvalidRowRgb, qRgb(255, 225, 241));
    QCOMPARE(CReportCtrl::kOddRowRgb, qRgb(243, 245, 252));
    QCOMPARE(CReportCtrl::kOddTintRgb, qRgb(235, 238, 250));
    QCOMPARE(CReportCtrl::kEvenTintRgb, qRgb(247, 248, 253));

    // Moving the invalid rows elsewhere keeps them pink.
    files.list.MoveRow(1, 2);
    files.list.MoveRow(4, 0);
    // The primary column is Name, so this tint would touch only Name. Row 0's Name stays pink
    // because an invalid row overrides the tint, and Path on row 1 stays plain odd.
    files.list.ApplyRowColours(true);
    QCOMPARE(files.list.CellBackColour(0, ColumnName).rgb(), CReportCtrl::kInvalidRowRgb);
    QCOMPARE(files.list.CellBackColour(3, ColumnName).rgb(), CReportCtrl::kInvalidRowRgb);
    QCOMPARE(files.list.CellBackColour(3, ColumnPath).rgb(), CReportCtrl::kInvalidRowRgb);
    QCOMPARE(files.list.CellBackColour(1, ColumnPath).rgb(), CReportCtrl::kOddRowRgb);
}

void TestReportCtrl::tintOnlyAfterSortWithTint() {
    FileList files;
    for (int i = 0; i < 4; ++i) {
        files.Add(u"f%1"_s.arg(i));
    }
    // Artist is the primary column. Without the tint it gets plain zebra; with it, only Artist
    // gets the tinted shades and Album keeps the plain ones.
    files.list.SetSortHistory({{ColumnArtist, 1}});
    files.list.SortByHistory(0, 3, false);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(files.list.CellBackColour(row, ColumnArtist).rgb(),
                 row % 2 == 0 ? CReportCtrl::kEvenRowRgb : CReportCtrl::kOddRowRgb);
    }
    files.list.SortByHistory(0, 3, true);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(files.list.CellBackColour(row, ColumnArtist).rgb(),
                 row % 2 == 0 ? CReportCtrl::kEvenTintRgb : CReportCtrl::kOddTintRgb);
        QCOMPARE(files.list.CellBackColour(row, ColumnAlbum).rgb(),
                 row % 2 == 0 ? CReportCtrl::kEvenRowRgb : CReportCtrl::kOddRowRgb);
    }
}

void TestReportCtrl::coloursArePainted() {
    FileList files;
    for (int i = 0; i < 4; ++i) {
        files.Add(u"f%1"_s.arg(i));
        files.list.SetCellText(i, ColumnPath, u"/p%1/"_s.arg(i));
    }
    files.Info(2).invalid = 1;
    files.list.SetSortHistory({{ColumnPath, 1}});
    files.list.SortByHistory(0, 3, true);
    files.Show();
    // Grabbed after the sort and the show, so the pixels are what the list actually paints. The
    // comparisons mask off alpha.
    const QImage image = files.list.viewport()->grab().toImage();
    // Inside cells with no text: the Artist column has none.
    const QPoint odd = files.CellCentre(1, ColumnArtist);
    const QPoint invalid = files.CellCentre(2, ColumnArtist);
    // A point 60 pixels right of the centre of row 1's Path cell. Path is the primary column, so a
    // tinted background is expected there.
    const QPoint tinted = files.CellCentre(1, ColumnPath) + QPoint(60, 0);
    QCOMPARE(image.pixel(odd) & 0xffffff, CReportCtrl::kOddRowRgb & 0xffffff);
    QCOMPARE(image.pixel(invalid) & 0xffffff, CReportCtrl::kInvalidRowRgb & 0xffffff);
    QCOMPARE(image.pixel(tinted) & 0xffffff, CReportCtrl::kOddTintRgb & 0xffffff);
}

void TestReportCtrl::cellColourOperations() {
    FileList files;
    for (int i = 0; i < 3; ++i) {
        files.Add(u"f%1"_s.arg(i));
    }
    const QColor base = files.list.palette().color(QPalette::Base);
    // Sets a single cell. The neighbouring Type cell in the same row keeps the Base colour.
    files.list.SetCellBackColour(1, ColumnTag, QColor(9, 9, 9), true);
    QCOMPARE(files.list.CellBackColour(1, ColumnTag), QColor(9, 9, 9));
    QCOMPARE(files.list.CellBackColour(1, ColumnType), base);
    // A column outside the columns: the whole row.
    files.list.SetCellTextColour(2, -1, QColor(1, 1, 1), true);
    QCOMPARE(files.list.CellTextColour(2, ColumnName), QColor(1, 1, 1));
    QCOMPARE(files.list.CellTextColour(2, ColumnBitrate), QColor(1, 1, 1));
    QCOMPARE(files.list.CellTextColour(1, ColumnName), files.list.palette().color(QPalette::Text));
    // A row outside the list: that column of every row.
    files.list.SetCellBackColour(-1, ColumnTitle, QColor(7, 7, 7), false);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(files.list.CellBackColour(row, ColumnTitle), QColor(7, 7, 7));
    }
    // No colour: back to the system's.
    files.list.SetCellBackColour(-1, -1, QColor(), true);
    QCOMPARE(files.list.CellBackColour(1, ColumnTag), base);
    QCOMPARE(files.list.CellBackColour(0, ColumnTitle), base);
}

// --- In-place editing --------------------------------------------------------------------

void TestReportCtrl::clickStartsEdit_data() {
    // The row's state before the click. An edit starts only if the clicked row was already
    // selected and focused, its column can be edited, and editing is on.
    QTest::addColumn<unsigned>("statesBefore");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("edits");
    const unsigned both = CReportCtrl::Selected | CReportCtrl::Focused;
    QTest::newRow("selected and focused") << both << int(ColumnName) << true << true;
    QTest::newRow("not selected") << unsigned(CReportCtrl::Focused) << int(ColumnName) << true
                                  << false;
    QTest::newRow("not focused") << unsigned(CReportCtrl::Selected) << int(ColumnName) << true
                                 << false;
    QTest::newRow("column not editable") << both << int(ColumnPath) << true << false;
    QTest::newRow("editing off") << both << int(ColumnName) << false << false;
}

void TestReportCtrl::clickStartsEdit() {
    QFETCH(unsigned, statesBefore);
    QFETCH(int, column);
    QFETCH(bool, enabled);
    QFETCH(bool, edits);
    FileList files;
    files.Add(u"one.mp3"_s);
    files.Add(u"Track 02.final.mp3"_s);
    files.list.SetEditEnabled(enabled);
    files.Show();
    // Applied after the show, so the click below meets exactly these states.
    files.list.ApplyRowStates(1, statesBefore);
    QTest::mouseClick(files.list.viewport(), Qt::LeftButton, {}, files.CellCentre(1, column));
    QCOMPARE(files.list.IsEditing(), edits);
    if (!edits) {
        QVERIFY(files.list.Editor() == nullptr || !files.list.Editor()->isVisible());
        return;
    }
    QLineEdit* editor = files.list.Editor();
    QVERIFY(editor->isVisible());
    QCOMPARE(files.list.EditRow(), 1);
    QCOMPARE(files.list.EditColumn(), int(ColumnName));
    QCOMPARE(editor->text(), u"Track 02.final.mp3"_s);
    // Up to the last point: the extension stays as it is.
    QCOMPARE(editor->selectedText(), u"Track 02.final"_s);
    QCOMPARE(files.list.NameBeforeEdit(), u"Track 02.final.mp3"_s);
    // The editor is placed over the cell it edits, so its geometry overlaps that cell's
    // visualRect.
    QVERIFY(editor->geometry().intersects(files.list.visualRect(files.list.model()->index(1, 0))));
    // The click leaves the edited row as the only selected one.
    QCOMPARE(files.Selected(), 1);
}

void TestReportCtrl::enterCommitsChangedName() {
    FileList files;
    files.Add(u"a.mp3"_s);
    files.Add(u"old.mp3"_s);
    files.Show();
    QVERIFY(files.list.BeginCellEdit(1, ColumnName));
    QCOMPARE(files.list.NameBeforeEdit(), u"old.mp3"_s);
    // The base name was selected when the edit began, so typing replaces it and .mp3 stays:
    // new.mp3.
    QTest::keyClicks(files.list.Editor(), u"new"_s);
    QTest::keyClick(files.list.Editor(), Qt::Key_Return);
    QVERIFY(!files.list.IsEditing());
    QVERIFY(!files.list.Editor()->isVisible());
    QCOMPARE(files.list.CellText(1, ColumnName), u"new.mp3"_s);
    QCOMPARE(files.window.edits.size(), 1);
    QCOMPARE(files.window.edits[0].row, 1);
    QCOMPARE(files.window.edits[0].column, int(ColumnName));
    // The cell already holds the new text when the window hears of it.
    QCOMPARE(files.window.edits[0].text, u"new.mp3"_s);
    // The name before the edit is still there after the commit, so the window can compare the old
    // name with the new.
    QCOMPARE(files.list.NameBeforeEdit(), u"old.mp3"_s);
}

void TestReportCtrl::enterWithUnchangedNameSendsNothing() {
    FileList files;
    files.Add(u"same.mp3"_s);
    files.Show();
    QVERIFY(files.list.BeginCellEdit(0, ColumnName));
    // Asking to edit the cell already being edited fails and leaves that edit running.
    QVERIFY(!files.list.BeginCellEdit(0, ColumnName)); // already that cell
    // The keypad's Enter key commits too. The text is unchanged, so no notification is sent.
    QTest::keyClick(files.list.Editor(), Qt::Key_Enter);
    QVERIFY(!files.list.IsEditing());
    QVERIFY(files.window.edits.isEmpty());
    QVERIFY(!files.list.FinishCellEdit(true)); // nothing active
}

void TestReportCtrl::escapeCancels() {
    FileList files;
    files.Add(u"keep.mp3"_s);
    files.Show();
    QVERIFY(files.list.BeginCellEdit(0, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"typed"_s);
    QTest::keyClick(files.list.Editor(), Qt::Key_Escape);
    QVERIFY(!files.list.IsEditing());
    QCOMPARE(files.list.CellText(0, ColumnName), u"keep.mp3"_s);
    QVERIFY(files.window.edits.isEmpty());
    // The keyboard goes back to the list.
    QCOMPARE(files.list.focusWidget(), &files.list);
}

void TestReportCtrl::tabMovesBetweenEditableColumns() {
    FileList files;
    files.Add(u"a.mp3"_s);
    files.list.SetCellText(0, ColumnTitle, u"Title"_s);
    // Adding a column already in the list, or one that does not exist, changes nothing. The
    // editable columns stay Name and Title.
    files.list.AddEditableColumn(ColumnTitle);
    files.list.AddEditableColumn(ColumnTitle); // already there
    files.list.AddEditableColumn(kFileColumnCount);
    QCOMPARE(files.list.EditableColumns(), (std::vector<unsigned>{0, unsigned(ColumnTitle)}));
    // Too narrow to show Title without scrolling, so the Tab below must bring it into view.
    files.list.resize(300, 200);
    files.Show();
    QVERIFY(files.list.BeginCellEdit(0, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"b"_s);
    // Tab commits the Name first (one notification) and then opens the next editable column of the
    // same row.
    QTest::keyClick(files.list.Editor(), Qt::Key_Tab);
    // The Name was committed on the way.
    QCOMPARE(files.list.CellText(0, ColumnName), u"b.mp3"_s);
    QCOMPARE(files.window.edits.size(), 1);
    QCOMPARE(files.list.EditColumn(), int(ColumnTitle));
    QCOMPARE(files.list.Editor()->text(), u"Title"_s);
    // Title lies beyond the narrow window: it was scrolled into view.
    const QRect title = files.list.visualRect(files.list.model()->index(0, ColumnTitle));
    QVERIFY(title.left() >= 0 && title.right() <= files.list.viewport()->width());
    // Tab from the last editable column wraps to the first, and Shift+Tab wraps the other way.
    // None of these moves sends a notification, since nothing else is changed.
    QTest::keyClick(files.list.Editor(), Qt::Key_Tab);
    QCOMPARE(files.list.EditColumn(), int(ColumnName));
    QTest::keyClick(files.list.Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(files.list.EditColumn(), int(ColumnTitle));
    QTest::keyClick(files.list.Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(files.list.EditColumn(), int(ColumnName));
    QCOMPARE(files.list.EditRow(), 0);
    QCOMPARE(files.window.edits.size(), 1);
}

void TestReportCtrl::upAndDownWrap() {
    FileList files;
    for (int i = 0; i < 3; ++i) {
        files.Add(u"f%1.mp3"_s.arg(i));
    }
    files.Show();
    QVERIFY(files.list.BeginCellEdit(2, ColumnName));
    // Down from the last row wraps to row 0, and the selection moves with the edit.
    QTest::keyClick(files.list.Editor(), Qt::Key_Down);
    QCOMPARE(files.list.EditRow(), 0);
    QCOMPARE(files.Selected(), 1);
    QCOMPARE(files.list.NextRow(CReportCtrl::Selected), 0);
    // Up from row 0 wraps back to row 2.
    QTest::keyClick(files.list.Editor(), Qt::Key_Up);
    QCOMPARE(files.list.EditRow(), 2);
    QTest::keyClicks(files.list.Editor(), u"x"_s);
    // The typed x is committed as row 2 is left, so there is exactly one notification and it names
    // row 2.
    QTest::keyClick(files.list.Editor(), Qt::Key_Up);
    QCOMPARE(files.list.EditRow(), 1);
    QCOMPARE(files.list.EditColumn(), int(ColumnName));
    QCOMPARE(files.list.CellText(2, ColumnName), u"x.mp3"_s);
    QCOMPARE(files.window.edits.size(), 1);
    QCOMPARE(files.window.edits[0].row, 2);
}

void TestReportCtrl::mousePressCommitsScrollingCancels() {
    FileList files;
    for (int i = 0; i < 60; ++i) {
        files.Add(u"f%1.mp3"_s.arg(i, 2, 10, QLatin1Char('0')));
    }
    files.list.resize(500, 250);
    files.Show();

    QVERIFY(files.list.BeginCellEdit(0, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"g"_s);
    // A right press elsewhere in the rows ends the edit with a commit, keeping the typed g.
    QTest::mouseClick(files.list.viewport(), Qt::RightButton, {}, files.CellCentre(2, ColumnPath));
    QVERIFY(!files.list.IsEditing());
    QCOMPARE(files.list.CellText(0, ColumnName), u"g.mp3"_s);

    QVERIFY(files.list.BeginCellEdit(1, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"h"_s);
    // Scrolling ends the edit without a commit, so row 1 keeps its old name.
    files.list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QVERIFY(!files.list.IsEditing());
    QCOMPARE(files.list.CellText(1, ColumnName), u"f01.mp3"_s);

    files.list.verticalScrollBar()->setValue(0);
    QVERIFY(files.list.BeginCellEdit(1, ColumnName));
    const QPoint at = files.CellCentre(3, ColumnPath);
    // One wheel notch down, sent to the viewport, also ends the edit.
    QWheelEvent wheel(at, files.list.viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(files.list.viewport(), &wheel);
    QVERIFY(!files.list.IsEditing());

    // Starting to drag a header divider cancels too.
    QVERIFY(files.list.BeginCellEdit(1, ColumnName));
    QTest::keyClicks(files.list.Editor(), u"i"_s);
    CReportHeader* header = files.Header();
    // The last pixel of the Name section, which the header treats as its divider. A press there
    // ends the edit without a commit, so there is still only one notification.
    const int divider = header->sectionViewportPosition(ColumnName) + header->sectionSize(0) - 1;
    SendMouse(header->viewport(), QEvent::MouseButtonPress, QPoint(divider, 5));
    SendMouse(header->viewport(), QEvent::MouseButtonRelease, QPoint(divider, 5));
    QVERIFY(!files.list.IsEditing());
    QCOMPARE(files.list.CellText(1, ColumnName), u"f01.mp3"_s);
    QVERIFY(files.window.edits.size() == 1);
}

void TestReportCtrl::editFollowsItsRowThroughASort() {
    FileList files;
    for (const QString& name : {u"c.mp3"_s, u"a.mp3"_s, u"b.mp3"_s}) {
        files.Add(name);
    }
    files.Show();
    QVERIFY(files.list.BeginCellEdit(0, ColumnName)); // c.mp3
    QTest::keyClicks(files.list.Editor(), u"z"_s);
    // A load that ends meanwhile sorts the list.
    files.list.SortByHistory(0, 2, true);
    QVERIFY(files.list.IsEditing());
    QCOMPARE(files.list.EditRow(), 2);
    QTest::keyClick(files.list.Editor(), Qt::Key_Return);
    QCOMPARE(files.Names(), (QStringList{u"a.mp3"_s, u"b.mp3"_s, u"z.mp3"_s}));
    QCOMPARE(files.window.edits.size(), 1);
    QCOMPARE(files.window.edits[0].row, 2);
}

void TestReportCtrl::spaceIsSwallowed() {
    FileList files;
    files.Add(u"a.mp3"_s);
    files.Add(u"b.mp3"_s);
    files.Show();
    // Row 1 is focused but not selected. Space, alone or with Ctrl, must not select it.
    files.list.setFocus();
    files.list.ApplyRowStates(1, CReportCtrl::Focused);
    QTest::keyClick(&files.list, Qt::Key_Space);
    QCOMPARE(files.Selected(), 0);
    QTest::keyClick(&files.list, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(files.Selected(), 0);
    // Other keys still move through the list.
    QTest::keyClick(&files.list, Qt::Key_Up);
    QCOMPARE(files.list.NextRow(CReportCtrl::Selected), 0);
}

// --- Moving rows ----------------------------------------------------------------------------

void TestReportCtrl::moveRow_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("names");
    // A target past the end means the last row. The last row stays where it is, and its index is
    // returned.
    QTest::newRow("last row down") << 3 << 4 << 3 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("first row to top")
        << 0 << -1 << 0 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // INT_MAX moves the row to the end, and -1 moves it to the top. The return value is the row's
    // new index.
    QTest::newRow("to bottom") << 1 << INT_MAX << 3 << QStringList{u"a"_s, u"c"_s, u"d"_s, u"b"_s};
    QTest::newRow("to top") << 2 << -1 << 0 << QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s};
    QTest::newRow("down one") << 1 << 2 << 2 << QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s};
    QTest::newRow("up one") << 2 << 1 << 1 << QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s};
    // Row 4 does not exist, so -1 comes back and nothing moves.
    QTest::newRow("not a row") << 4 << 0 << -1 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
}

void TestReportCtrl::moveRow() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, result);
    QFETCH(QStringList, names);
    FileList files;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        files.Add(name);
    }
    const MediaFileInfo* moved = files.list.GetRowData(from);
    // Only a real row gets the states and the red colour. For row 4 ApplyRowStates fails, and
    // nothing is checked afterwards.
    if (files.list.ApplyRowStates(from, CReportCtrl::Selected | CReportCtrl::Focused)) {
        files.list.SetCellTextColour(from, ColumnType, QColor(255, 0, 0), false);
    }
    QCOMPARE(files.list.MoveRow(from, to), result);
    QCOMPARE(files.Names(), names);
    if (result >= 0) {
        QCOMPARE(files.list.GetRowData(result), moved);
        QCOMPARE(files.list.QueryRowStates(result) & (CReportCtrl::Selected | CReportCtrl::Focused),
                 unsigned(CReportCtrl::Selected | CReportCtrl::Focused));
        QCOMPARE(files.list.CountRows(CReportCtrl::Selected), 1);
        QCOMPARE(files.list.CellTextColour(result, ColumnType), QColor(255, 0, 0));
    }
}

// --- Columns ------------------------------------------------------------------------------------

void TestReportCtrl::hideAndShowColumn() {
    FileList files;
    CReportCtrl& list = files.list;
    // A hidden column has width 0 and moves to the front of the display order. Its width before
    // hiding is kept in savedWidth, and savedPosition is set to kFileColumnCount.
    QVERIFY(list.SetColumnWidth(ColumnAlbumArtist, 123));
    QVERIFY(list.ShowColumn(ColumnAlbumArtist, false));
    QVERIFY(!list.IsColumnVisible(ColumnAlbumArtist));
    QCOMPARE(list.ColumnWidth(ColumnAlbumArtist), 0);
    QCOMPARE(list.DisplayOrder().first(), int(ColumnAlbumArtist));
    ColumnState state = list.ColumnStates()[ColumnAlbumArtist];
    QCOMPARE(state.savedWidth, 123);
    QCOMPARE(state.savedPosition, kFileColumnCount);
    // Hiding it again must not lose the width it had.
    QVERIFY(list.ShowColumn(ColumnAlbumArtist, false));
    QCOMPARE(list.ColumnStates()[ColumnAlbumArtist].savedWidth, 123);

    // A column hidden later goes in front of those hidden before it.
    QVERIFY(list.ShowColumn(ColumnGenre, false));
    QCOMPARE(list.DisplayOrder().mid(0, 2), (QList<int>{int(ColumnGenre), int(ColumnAlbumArtist)}));

    // Shown again, it gets its saved width and goes to the end of the display order.
    QVERIFY(list.ShowColumn(ColumnAlbumArtist, true));
    QVERIFY(list.IsColumnVisible(ColumnAlbumArtist));
    QCOMPARE(list.ColumnWidth(ColumnAlbumArtist), 123);
    QCOMPARE(list.DisplayOrder().last(), int(ColumnAlbumArtist));
    QCOMPARE(list.DisplayOrder().first(), int(ColumnGenre));
    // A column that does not exist cannot be hidden.
    QVERIFY(!list.ShowColumn(kFileColumnCount, false));
}

void TestReportCtrl::hiddenColumnsRefuseWidth() {
    FileList files;
    files.Add(u"a rather long file name for sizing.mp3"_s);
    files.Show();
    files.list.ShowColumn(ColumnComment, false);
    // A hidden column will not take a width; it stays 0.
    QVERIFY(!files.list.SetColumnWidth(ColumnComment, 80));
    QCOMPARE(files.list.ColumnWidth(ColumnComment), 0);
    files.list.setFocus();
    // Ctrl with the keypad plus fits every shown column to its cells. The hidden column stays at
    // 0.
    QTest::keyClick(&files.list, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(files.list.ColumnWidth(ColumnComment), 0);
    QVERIFY(!files.list.IsColumnVisible(ColumnComment));
    // Every shown column now fits its cells: Name is wider than before,
    // empty ones are narrower than their defaults.
    QVERIFY(files.list.ColumnWidth(ColumnName) > files.list.DefaultColumnWidth(ColumnName));
    QVERIFY(files.list.ColumnWidth(ColumnTitle) < files.list.DefaultColumnWidth(ColumnTitle));
    // The plus key of the main keyboard does nothing of the kind.
    files.list.SetColumnWidth(ColumnTitle, 150);
    // Without the keypad modifier the same key leaves the widths alone.
    QTest::keyClick(&files.list, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(files.list.ColumnWidth(ColumnTitle), 150);
    // Shown again, it gets the width it had when hidden.
    files.list.ShowColumn(ColumnComment, true);
    QCOMPARE(files.list.ColumnWidth(ColumnComment), files.list.DefaultColumnWidth(ColumnComment));
}

void TestReportCtrl::headerDropNeverLandsAmongHidden() {
    FileList files;
    files.list.ShowColumn(ColumnTag, false);
    files.list.ShowColumn(ColumnGenre, false);
    QHeaderView* header = files.list.header();
    // What a drop does: the header moves the section, then tells the list.
    header->moveSection(header->visualIndex(ColumnBitrate), 0);
    const QList<int> order = files.list.DisplayOrder();
    QCOMPARE(order.mid(0, 3), (QList<int>{int(ColumnGenre), int(ColumnTag), int(ColumnBitrate)}));
    // Index 1 is among the hidden columns, so Date lands at index 2, the first shown place.
    header->moveSection(header->visualIndex(ColumnDate), 1);
    QCOMPARE(files.list.DisplayOrder().mid(0, 4),
             (QList<int>{int(ColumnGenre), int(ColumnTag), int(ColumnDate), int(ColumnBitrate)}));
    // Among the shown columns anything goes.
    header->moveSection(header->visualIndex(ColumnName), kFileColumnCount - 1);
    QCOMPARE(files.list.DisplayOrder().last(), int(ColumnName));
}

void TestReportCtrl::draggedHeaderStaysRightOfHidden() {
    FileList files;
    // Wide enough that every section lies inside the header, so the drag below starts on Bitrate.
    files.list.resize(2200, 300);
    files.list.ShowColumn(ColumnTag, false);
    files.list.ShowColumn(ColumnAlbum, false);
    files.Show();
    CReportHeader* header = files.Header();
    const int y = header->height() / 2;
    const QPoint start(header->sectionViewportPosition(ColumnBitrate) + 40, y);
    SendMouse(header->viewport(), QEvent::MouseButtonPress, start);
    // Drags Bitrate left in 50-pixel steps to the first pixel. It still comes to rest just right
    // of the two hidden columns, which stay hidden with width 0.
    for (int x = start.x(); x > 0; x -= 50) {
        SendMouse(header->viewport(), QEvent::MouseMove, QPoint(x, y));
    }
    SendMouse(header->viewport(), QEvent::MouseMove, QPoint(1, y));
    SendMouse(header->viewport(), QEvent::MouseButtonRelease, QPoint(1, y));
    QCOMPARE(files.list.DisplayOrder().mid(0, 4),
             (QList<int>{int(ColumnAlbum), int(ColumnTag), int(ColumnBitrate), int(ColumnName)}));
    QCOMPARE(files.list.ColumnWidth(ColumnTag), 0);
    QCOMPARE(files.list.ColumnWidth(ColumnAlbum), 0);
}

void TestReportCtrl::dividerDoubleClickFitsCellsOnly() {
    FileList files;
    files.list.resize(1400, 300);
    files.Add(u"x.mp3"_s);
    files.list.ShowColumn(ColumnType, false);
    files.Show();
    CReportHeader* header = files.Header();
    const int y = header->height() / 2;

    // The left edge of the first shown column: the hidden column before it
    // has no divider there.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(1, y));
    QVERIFY(!files.list.IsColumnVisible(ColumnType));
    QCOMPARE(files.list.ColumnWidth(ColumnType), 0);
    QCOMPARE(header->sectionSize(ColumnType), 0);

    // Album Artist has no text: fitted to its cells it is narrower than its
    // caption.
    const int right = header->sectionViewportPosition(ColumnAlbumArtist) +
                      header->sectionSize(ColumnAlbumArtist) - 1;
    // A double click on Album Artist's right divider fits the column to its cells only. They are
    // empty, so the width ends up below the caption's size hint.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(right, y));
    const int fitted = files.list.ColumnWidth(ColumnAlbumArtist);
    QVERIFY(fitted < 110);
    QVERIFY(fitted < header->sectionSizeHint(ColumnAlbumArtist));
    // With true the caption counts too, and the width reaches at least the header's hint.
    files.list.AutoSizeColumn(ColumnAlbumArtist, true);
    QVERIFY(files.list.ColumnWidth(ColumnAlbumArtist) >=
            header->sectionSizeHint(ColumnAlbumArtist));
}

void TestReportCtrl::headerMenu() {
    FileList files;
    files.list.ShowColumn(ColumnComment, false);
    files.Show();
    CReportHeader* header = files.Header();
    // 30 pixels into the header, on a section, not a divider.
    const QPoint at(30, header->height() / 2);
    QStringList texts;
    QList<bool> checked;
    QList<bool> enabled;
    bool opened = false;
    // Records each action's text, with separators written as |, and the checked and enabled state
    // of each real action. It then chooses Genre.
    WhenMenuOpens(
        [&](QMenu* menu) -> QAction* {
            QAction* genre = nullptr;
            for (QAction* action : menu->actions()) {
                texts.append(action->isSeparator() ? u"|"_s : action->text());
                if (!action->isSeparator()) {
                    checked.append(action->isChecked());
                    enabled.append(action->isEnabled());
                }
                if (action->text() == u"Genre"_s) {
                    genre = action;
                }
            }
            return genre;
        },
        &opened);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &event);
    QVERIFY(opened);
    // The menu lists the columns in column order, with separators after Type and after Comment.
    // Only Comment is unchecked, since it is hidden. Name and Path are disabled, so they cannot be
    // hidden from the menu.
    QCOMPARE(texts,
             (QStringList{u"Name"_s,     u"Path"_s,      u"Type"_s,         u"|"_s,
                          u"Tag"_s,      u"Artist"_s,    u"Album Artist"_s, u"Album"_s,
                          u"Track"_s,    u"Title"_s,     u"Genre"_s,        u"Date"_s,
                          u"Comment"_s,  u"|"_s,         u"Size(MB)"_s,     u"Last Modified"_s,
                          u"Duration"_s, u"Frequency"_s, u"Channel"_s,      u"Bitrate"_s}));
    QList<bool> shown(kFileColumnCount, true);
    shown[ColumnComment] = false;
    QCOMPARE(checked, shown);
    QList<bool> available(kFileColumnCount, true);
    available[ColumnName] = available[ColumnPath] = false;
    QCOMPARE(enabled, available);
    // Choosing Genre hid it.
    QVERIFY(!files.list.IsColumnVisible(ColumnGenre));

    // The same command twice shows it again; one with a notification code
    // is not a menu command.
    files.list.HandleHeaderCommand(ColumnGenre);
    QVERIFY(files.list.IsColumnVisible(ColumnGenre));
    // A value with a high bit set is not a column command, so Genre stays shown.
    files.list.HandleHeaderCommand(0x10000u | ColumnGenre);
    QVERIFY(files.list.IsColumnVisible(ColumnGenre));
}

void TestReportCtrl::headerMenuFromKeyboardDoesNothing() {
    FileList files;
    files.Show();
    CReportHeader* header = files.Header();
    bool opened = false;
    WhenMenuOpens([](QMenu*) -> QAction* { return nullptr; }, &opened);
    const QPoint at(30, header->height() / 2);
    // A context menu from the keyboard opens nothing.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &event);
    // Runs the queued check. It finds no popup, so opened stays false.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    // A right-click on the rows is not the header's.
    bool openedOnRows = false;
    WhenMenuOpens([](QMenu*) -> QAction* { return nullptr; }, &openedOnRows);
    const QPoint row(30, 30);
    // The same kind of right click on the rows' viewport opens no header menu.
    QContextMenuEvent onRows(QContextMenuEvent::Mouse, row,
                             files.list.viewport()->mapToGlobal(row));
    QApplication::sendEvent(files.list.viewport(), &onRows);
    QCoreApplication::processEvents();
    QVERIFY(!openedOnRows);
}

void TestReportCtrl::ensureColumnVisible_data() {
    QTest::addColumn<int>("scrolled");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("partialOk");
    QTest::addColumn<int>("expected");
    // Name and Path 150 wide, Type 65, Tag 100, Artist and Album Artist 110;
    // a view 400 wide.
    QTest::newRow("already in view") << 0 << int(ColumnPath) << false << 0;
    // Name 150, Path 150 and Type 65 put Tag at 365 to 465. Its right edge is 65 past a 400 view,
    // so the view scrolls by 65.
    QTest::newRow("right edge out") << 0 << int(ColumnTag) << false << 365 + 100 - 400;
    // Partly visible is enough here, so the view does not move.
    QTest::newRow("partly in view, partial ok") << 0 << int(ColumnTag) << true << 0;
    // Scrolled to 300, Path at 150 to 300 is fully out on the left, so the view scrolls back to
    // its left edge, 150.
    QTest::newRow("left of view") << 300 << int(ColumnPath) << false << 150;
    // At 250, Path's last 50 pixels are in view, and that is enough when partial is allowed.
    QTest::newRow("left edge out, partial ok") << 250 << int(ColumnPath) << true << 250;
    // At 300, Path ends exactly where the view starts, so none of it shows and it is brought in
    // even with partial allowed.
    QTest::newRow("just out on the left, partial ok") << 300 << int(ColumnPath) << true << 150;
    // Album starts at 365+100+110+110 = 685. None of it shows, so its right edge is aligned with
    // the view's: 685+110-400 = 395.
    QTest::newRow("far right") << 0 << int(ColumnAlbum) << true << 685 + 110 - 400;
}

void TestReportCtrl::ensureColumnVisible() {
    QFETCH(int, scrolled);
    QFETCH(int, column);
    QFETCH(bool, partialOk);
    QFETCH(int, expected);
    FileList files;
    files.Add(u"a"_s);
    files.Show();
    for (int c = 0; c <= ColumnAlbum; ++c) {
        // Sets each column up to Album to its table default width, so the positions above hold
        // whatever the font.
        files.list.SetColumnWidth(c, kFileColumns[size_t(c)].defaultWidth);
    }
    // Adds the frame and any scroll bar on top of 400, so the viewport itself ends up exactly 400
    // wide.
    files.list.resize(400 + files.list.width() - files.list.viewport()->width(), 300);
    QApplication::processEvents();
    QCOMPARE(files.list.viewport()->width(), 400);
    files.list.horizontalScrollBar()->setValue(scrolled);
    QCOMPARE(files.list.horizontalScrollBar()->value(), scrolled);
    files.list.EnsureColumnVisible(column, partialOk);
    QCOMPARE(files.list.horizontalScrollBar()->value(), expected);
}

// --- Saved layout
// ----------------------------------------------------------------------------------

void TestReportCtrl::layoutSurvivesRestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Zorvane.conf"_s);
    {
        // The first list lives only inside this block. It saves, flushes and is gone before the
        // second list opens the same file.
        FileList first(path);
        first.list.SetColumnWidth(ColumnAlbumArtist, 140);
        first.list.SetColumnWidth(ColumnTitle, 222);
        first.list.ShowColumn(ColumnAlbumArtist, false);
        first.list.header()->moveSection(first.list.header()->visualIndex(ColumnBitrate), 3);
        first.list.OnColumnClick(ColumnArtist);
        first.list.OnColumnClick(ColumnTrack);
        first.list.OnColumnClick(ColumnTrack);
        first.list.SaveColumnLayout(first.store);
        QVERIFY(first.store.Flush());

        // Two values per column: a shown flag and a width. The hidden Album Artist is stored as 0
        // with the 140 it had before hiding.
        const QList<qint32> column = Unpack(*first.store.ReadBinary(u"FileList"_s, u"Column"_s));
        QCOMPARE(column.size(), kFileColumnCount * 2);
        QCOMPARE(column[ColumnAlbumArtist * 2], 0);
        QCOMPARE(column[ColumnAlbumArtist * 2 + 1], 140);
        QCOMPARE(column[ColumnTitle * 2], 1);
        QCOMPARE(column[ColumnTitle * 2 + 1], 222);
        // Traced: Artist gives {Artist,1},{Name,1}; Track gives {Track,1} in front; Track again
        // reverses it to {Track,0}. Stored as column, direction pairs.
        QCOMPARE(Unpack(*first.store.ReadBinary(u"FileList"_s, u"SortEx"_s)),
                 (QList<qint32>{ColumnTrack, 0, ColumnArtist, 1, ColumnName, 1}));
    }
    FileList second(path);
    CReportCtrl& list = second.list;
    QVERIFY(!list.IsColumnVisible(ColumnAlbumArtist));
    QCOMPARE(list.ColumnWidth(ColumnTitle), 222);
    QCOMPARE(list.ColumnWidth(ColumnName), list.DefaultColumnWidth(ColumnName));
    QCOMPARE(list.SortHistory(), (History{{ColumnTrack, 0}, {ColumnArtist, 1}, {ColumnName, 1}}));
    // The order is not kept: only the hidden column moved to the left.
    QList<int> expected{int(ColumnAlbumArtist)};
    for (int column = 0; column < kFileColumnCount; ++column) {
        if (column != ColumnAlbumArtist) {
            expected.append(column);
        }
    }
    QCOMPARE(list.DisplayOrder(), expected);
    list.ShowColumn(ColumnAlbumArtist, true);
    // Shown again, it gets the 140 saved across the restart and goes to the end.
    QCOMPARE(list.ColumnWidth(ColumnAlbumArtist), 140);
    QCOMPARE(list.DisplayOrder().last(), int(ColumnAlbumArtist));

    // The next load sorts by the order in effect at closing.
    for (const int track : {2, 1, 2}) {
        const int row = second.Add(u"t%1"_s.arg(second.list.RowCount()));
        second.Info(row).trackNumber = uint8_t(track);
        second.list.SetCellText(row, ColumnArtist, track == 2 && row == 2 ? u"A"_s : u"B"_s);
    }
    list.SortByHistory(0, 2, true);
    QCOMPARE(second.Names(), (QStringList{u"t0"_s, u"t2"_s, u"t1"_s}));
}

void TestReportCtrl::missingLayoutGivesDefaults() {
    FileList files;
    for (int column = 0; column < kFileColumnCount; ++column) {
        QVERIFY(files.list.IsColumnVisible(column));
        QCOMPARE(files.list.ColumnWidth(column), files.list.DefaultColumnWidth(column));
        QCOMPARE(files.list.ColumnTitle(column), kFileColumns[column].title.toString());
        QCOMPARE(files.list.ColumnAlignment(column), Qt::Alignment(kFileColumns[column].alignment));
    }
    QCOMPARE(files.list.SortHistory(), (History{{0, 1}}));
    QVERIFY(files.list.HeaderSortEnabled());
    QVERIFY(files.list.EditEnabled());
    QVERIFY(files.list.ShowEmptyTips());
    QCOMPARE(files.list.NotifyWindow(), &files.window);
    QCOMPARE(files.list.EditableColumns(), std::vector<unsigned>{0});
}

// The default widths fit their captions at any font size and grow with it; a
// stored layout keeps the user's widths whatever the font.
void TestReportCtrl::defaultWidthsFollowTheFont() {
    // The application font is changed for each size and put back at the end, so later tests see
    // the font they started with.
    const QFont original = QApplication::font();
    QTemporaryDir dir;
    const QString stored = dir.filePath(u"stored.conf"_s);
    {
        ProfileStore store(stored);
        // A stored layout for Name (77) and Path (88) only. The other columns get defaults.
        store.WriteBinary(u"FileList"_s, u"Column"_s, Pack({1, 77, 1, 88}));
        QVERIFY(store.Flush());
    }
    QList<int> previous;
    for (const int points : {9, 10, 12}) {
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        FileList files;
        const QFontMetrics metrics(files.list.header()->font());
        QList<int> widths;
        for (int c = 0; c < kFileColumnCount; ++c) {
            widths.append(files.list.ColumnWidth(c));
            const QString title = kFileColumns[size_t(c)].title.toString();
            // Each default width is at least the caption's advance plus 8. At each larger size it
            // must be strictly wider than at the size before.
            QVERIFY2(widths[c] >= metrics.horizontalAdvance(title) + 8,
                     qPrintable(u"%1 at %2 pt"_s.arg(title).arg(points)));
            if (!previous.isEmpty()) {
                QVERIFY2(widths[c] > previous[c], qPrintable(title));
            }
        }
        previous = widths;
        // A list with a stored layout keeps the stored widths at any font size. The columns
        // without an entry follow the font like a fresh list.
        FileList kept(stored);
        QCOMPARE(kept.list.ColumnWidth(ColumnName), 77);
        QCOMPARE(kept.list.ColumnWidth(ColumnPath), 88);
        QCOMPARE(kept.list.ColumnWidth(ColumnType), widths[ColumnType]);
    }
    QApplication::setFont(original);
}

void TestReportCtrl::damagedLayoutIsRead_data() {
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<QByteArray>("sortEx");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<QList<int>>("widths"); // of columns 0..3; -1 the default
    QTest::addColumn<History>("history");
    // A null array means the key is not written at all. The empty history row writes an empty,
    // non-null value instead.
    const QByteArray none;
    // Column 2 is stored hidden, with width 70, and its shown width is 0. Column 3 has no entry
    // and keeps its default.
    QTest::newRow("three entries") << Pack({1, 50, 1, 60, 0, 70}) << none << QList<int>{2}
                                   << QList<int>{50, 60, 0, -1} << History{{0, 1}};
    // Two entries take 16 bytes. The 5 bytes after them are not a full 8-byte pair, so column 2
    // keeps its default.
    QTest::newRow("trailing fragment")
        << Pack({1, 50, 1, 60}) + QByteArray(5, '\x01') << none << QList<int>{}
        << QList<int>{50, 60, -1, -1} << History{{0, 1}};
    // Name and Path are stored hidden but still come up shown with their stored widths. Column 2
    // is hidden as stored.
    QTest::newRow("Name and Path stay shown")
        << Pack({0, 50, 0, 60, 0, 70}) << none << QList<int>{2} << QList<int>{50, 60, 0, -1}
        << History{{0, 1}};
    // A negative width and 99999 fall back to the defaults. A stored 0 is kept as 0, and the
    // column stays visible.
    QTest::newRow("unusable widths") << Pack({1, -5, 1, 99999, 1, 0}) << none << QList<int>{}
                                     << QList<int>{-1, -1, 0, -1} << History{{0, 1}};
    QTest::newRow("empty history")
        << none << QByteArray("") << QList<int>{} << QList<int>{-1, -1, -1, -1} << History{{0, 1}};
    // On load the history keeps all eight entries; only a click trims it, as the end of the test
    // checks.
    QTest::newRow("long history kept")
        << none << Pack({1, 1, 2, 0, 3, 1, 4, 1, 5, 0, 6, 1, 7, 1, 8, 0}) << QList<int>{}
        << QList<int>{-1, -1, -1, -1}
        << History{{1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 0}, {6, 1}, {7, 1}, {8, 0}};
    // Entries for columns 99 and -1 are dropped. Column 4's stored direction 7 is read as
    // ascending.
    QTest::newRow("columns it does not have") << none << Pack({99, 1, 4, 7, -1, 0}) << QList<int>{}
                                              << QList<int>{-1, -1, -1, -1} << History{{4, 1}};
}

void TestReportCtrl::damagedLayoutIsRead() {
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, sortEx);
    QFETCH(QList<int>, hidden);
    QFETCH(QList<int>, widths);
    QFETCH(History, history);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Zorvane.conf"_s);
    {
        ProfileStore store(path);
        // Only keys with data are written. Otherwise the list finds no entry in the store.
        if (!column.isNull()) {
            store.WriteBinary(u"FileList"_s, u"Column"_s, column);
        }
        if (!sortEx.isNull()) {
            store.WriteBinary(u"FileList"_s, u"SortEx"_s, sortEx);
        }
        QVERIFY(store.Flush());
    }
    FileList files(path);
    for (int c = 0; c < kFileColumnCount; ++c) {
        QCOMPARE(files.list.IsColumnVisible(c), !hidden.contains(c));
    }
    for (int c = 0; c < widths.size(); ++c) {
        QCOMPARE(files.list.ColumnWidth(c),
                 widths[c] < 0 ? files.list.DefaultColumnWidth(c) : widths[c]);
    }
    QCOMPARE(files.list.SortHistory(), history);
    // Clicking cuts a long history to six again.
    files.list.OnColumnClick(ColumnDate);
    // Clicking cuts the history to at most kMaxSortHistory entries again.
    QVERIFY(files.list.SortHistory().size() <= CReportCtrl::kMaxSortHistory);
}

// --- Hints
// ----------------------------------------------------------------------------------------

void TestReportCtrl::hintIndexFollowsClock_data() {
    QTest::addColumn<quint64>("ms");
    QTest::addColumn<int>("index");
    // The hint index is the whole number of 6000 ms periods, counted modulo 10: 5999 gives 0, 6000
    // gives 1, 60000 wraps to 0.
    QTest::newRow("start") << quint64(0) << 0;
    QTest::newRow("end of first") << quint64(5999) << 0;
    QTest::newRow("second") << quint64(6000) << 1;
    QTest::newRow("last") << quint64(59999) << 9;
    QTest::newRow("next minute") << quint64(60000) << 0;
    // Three days is a whole number of minutes, which leaves 48001 ms, and 48001 / 6000 gives 8.
    QTest::newRow("days later") << quint64(86400000) * 3 + 6000 * 8 + 1 << 8;
}

void TestReportCtrl::hintIndexFollowsClock() {
    QFETCH(quint64, ms);
    QFETCH(int, index);
    QCOMPARE(CReportCtrl::HintIndexAt(ms), index);
    CReportCtrl list;
    // The clock is supplied from outside, so the shown hint is picked by the given time and not
    // the real clock.
    list.SetHintClock([ms] { return ms; });
    QCOMPARE(list.CurrentHintText(), CReportCtrl::HintText(index));
    QCOMPARE(CReportCtrl::HintText(0), u"Drag & Drop files and folders here"_s);
    QCOMPARE(CReportCtrl::HintText(3),
             u"Add subfolders by clicking the \"Add SubFolders\" toolbar button"_s);
    QCOMPARE(CReportCtrl::HintText(9), u"Right click the column header and click the floating "
                                       u"popup menu to show/hide columns"_s);
    // Past the last hint there is no text.
    QCOMPARE(CReportCtrl::HintText(10), QString());
}

void TestReportCtrl::hintIsPaintedOnlyInEmptyList() {
    FileList files;
    // Time 0 gives hint 0, a short one, drawn on the empty list.
    files.list.SetHintClock([] { return quint64(0); });
    files.Show();
    const int shortHint = CountBluePixels(files.list.viewport());
    QVERIFY(shortHint > 50);

    // The longest hint wraps onto more lines: more of the hint's colour.
    files.list.SetHintClock([] { return quint64(4 * CReportCtrl::kHintPeriodMs); });
    const int longHint = CountBluePixels(files.list.viewport());
    QVERIFY(longHint > shortHint * 2);

    // With hints turned off nothing blue is painted. Adding a row hides the hint, and deleting
    // every row brings it back.
    files.list.SetShowEmptyTips(false);
    QCOMPARE(CountBluePixels(files.list.viewport()), 0);
    files.list.SetShowEmptyTips(true);
    files.Add(u"a.mp3"_s);
    QCOMPARE(CountBluePixels(files.list.viewport()), 0);
    files.list.DeleteRows(CReportCtrl::AllRows);
    QVERIFY(CountBluePixels(files.list.viewport()) > 50);
}

// Each hint, in a list narrower than its longest word, stays inside the
// list: no pixel of its colour at either edge.
void TestReportCtrl::hintsFitANarrowList_data() {
    QTest::addColumn<int>("index");
    // One table row for each hint index.
    for (int i = 0; i < CReportCtrl::kHintCount; ++i) {
        QTest::addRow("hint %d", i) << i;
    }
}

void TestReportCtrl::hintsFitANarrowList() {
    QFETCH(int, index);
    FileList files;
    // A whole number of periods selects exactly that hint.
    files.list.SetHintClock([index] { return quint64(index) * CReportCtrl::kHintPeriodMs; });
    // Only 90 pixels wide, narrower than the longest word, so a word has to be broken or shrunk to
    // stay inside.
    files.list.resize(90, 400);
    files.Show();
    QWidget* viewport = files.list.viewport();
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto blue = [&image](int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        return qBlue(pixel) > std::max(qRed(pixel), qGreen(pixel)) + 60;
    };
    int inside = 0;
    QStringList atEdge;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Blue pixels in the two outermost columns on either side would mean the text ran off
            // the list.
            const bool edge = x < 2 || x >= image.width() - 2;
            if (blue(x, y) && edge) {
                atEdge << QStringLiteral("%1,%2").arg(x).arg(y);
            }
            inside += blue(x, y) && !edge ? 1 : 0;
        }
    }
    // More than 20 blue pixels inside the edges, so the hint was drawn at all.
    QVERIFY(inside > 20);
    QVERIFY2(atEdge.isEmpty(), qPrintable(atEdge.mid(0, 5).join(u' ')));
}

// --- The loader thread
// -------------------------------------------------------------------------------

void TestReportCtrl::loaderThreadWritesThroughSink() {
    FileList files;
    files.Add(u"a.mp3"_s);
    files.Add(u"b.mp3"_s);
    std::atomic<bool> done{false};
    QString nameSeen;
    MediaFileInfo* recordSeen = nullptr;
    std::thread loader([&] {
        {
            // Inside its own block, so the sink is destroyed on the loader thread before done is
            // set.
            const std::unique_ptr<InfoRowSink> row = files.list.RowSink(1);
            nameSeen = row->CellText(ColumnName);
            recordSeen = &row->Info();
            row->Info().sampleRate = 44100;
            row->SetCellText(ColumnFrequency, u"44100 Hz"_s);
            // 0xffff0000 as ARGB is opaque red, the colour checked below. Only the named Type cell
            // takes it.
            row->SetCellTextColor(ColumnType, 0xffff0000u);
            // A list call made from the loader thread directly, not through a sink.
            files.list.SetCellNumber(0, ColumnSize, 1.5, 2);
        }
        done = true;
    });
    // No event loop: the window's thread only runs the calls it is owed,
    // as it does while it waits for a loader to stop.
    while (!done) {
        // Spins without an event loop. Each pass runs whatever calls the loader has queued for
        // this thread, so the loader is not left waiting.
        files.list.RunPendingLoaderCalls();
    }
    // Joined only after done, so the strings and pointers the loader wrote are complete when they
    // are read.
    loader.join();
    QCOMPARE(nameSeen, u"b.mp3"_s);
    QCOMPARE(recordSeen, files.list.GetRowData(1));
    QCOMPARE(files.Info(1).sampleRate, 44100u);
    QCOMPARE(files.list.CellText(1, ColumnFrequency), u"44100 Hz"_s);
    QCOMPARE(files.list.CellTextColour(1, ColumnType), QColor(255, 0, 0));
    QCOMPARE(files.list.CellTextColour(1, ColumnName), files.list.palette().color(QPalette::Text));
    QCOMPARE(files.list.CellText(0, ColumnSize), u"1.50"_s);
}

void TestReportCtrl::sinkFollowsItsRow() {
    FileList files;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
        files.Add(name);
    }
    // A sink bound to c, which starts at row 2. Its writes follow c through a move and two sorts.
    const std::unique_ptr<InfoRowSink> sink = files.list.RowSink(2);
    files.list.MoveRow(2, 0);
    sink->SetCellText(ColumnTitle, u"for c"_s);
    QCOMPARE(files.list.CellText(0, ColumnTitle), u"for c"_s);
    // The history starts with Name ascending, so the first click reverses it to c, b, a and the
    // second restores a, b, c.
    files.list.OnColumnClick(ColumnName); // Name descending: c, b, a
    files.list.OnColumnClick(ColumnName); // ascending: a, b, c
    sink->SetCellText(ColumnGenre, u"still c"_s);
    QCOMPARE(files.list.CellText(2, ColumnGenre), u"still c"_s);
    QCOMPARE(sink->CellText(ColumnName), u"c"_s);
    // Once c's row is deleted, the sink writes nowhere and reads empty text. No remaining row has
    // the text gone.
    files.list.DeleteRow(2, false);
    sink->SetCellText(ColumnGenre, u"gone"_s);
    QCOMPARE(sink->CellText(ColumnName), QString());
    for (int row = 0; row < files.list.RowCount(); ++row) {
        QVERIFY(files.list.CellText(row, ColumnGenre).isEmpty());
    }
}

void TestReportCtrl::loaderThreadLoadsAndSorts() {
    FileList files;
    std::atomic<int32_t> busy{0};
    files.list.SetBusyFlag(&busy);
    // Owns the records. The list is given only raw pointers, from the loader thread.
    std::vector<std::unique_ptr<MediaFileInfo>> records;
    for (int i = 0; i < 200; ++i) {
        records.push_back(std::make_unique<MediaFileInfo>());
        // 37 and 200 share no factor, so the track numbers are a permutation of 0 to 199: i=1
        // gives 37, i=6 gives 22.
        records.back()->trackNumber = uint8_t((i * 37) % 200);
    }
    std::atomic<bool> done{false};
    std::thread loader([&] {
        // Every call here runs on the loader thread. The check below still expects updates to be
        // enabled once the load and sort are done.
        files.list.SetRedraw(false);
        for (int i = 0; i < 200; ++i) {
            const int row = files.list.InsertRow(files.list.RowCount());
            files.list.SetRowData(row, records[size_t(i)].get());
            files.list.SetCellText(row, ColumnName, u"f%1"_s.arg(i));
        }
        files.list.SetSortHistory({{ColumnTrack, 1}});
        files.list.SortByHistory(0, files.list.RowCount() - 1, true);
        done = true;
    });
    // The window's event loop carries out the loader's calls.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) {
            loop.quit();
        }
    });
    poll.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(done);
    loader.join();
    QVERIFY(files.list.updatesEnabled());
    QCOMPARE(busy.load(), 0);
    QCOMPARE(files.list.RowCount(), 200);
    for (int row = 1; row < 200; ++row) {
        // Each row's track number is at least the one before it, so all 200 rows ended up sorted
        // ascending.
        QVERIFY(files.list.GetRowData(row - 1)->trackNumber <=
                files.list.GetRowData(row)->trackNumber);
    }
    // The sort notification is posted, so this waits for it to be delivered.
    QTRY_COMPARE(files.window.sorted.size(), 1);
    QCOMPARE(files.window.sorted[0].column, int(ColumnTrack));
}

QTEST_MAIN(TestReportCtrl)
#include "tst_reportctrl.moc"
