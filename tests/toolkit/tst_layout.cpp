/*
 * Tests the toolkit's layout helpers: the resize rules of CResizeDlg (the pure ApplyResizeRule and
 * MovedEdges arithmetic, and dialogs that follow their own size), the CSizeGripExt corner grip,
 * the two-pane CSSplitter, and WindowPlacementStore, which saves a window's placement as a 44-byte
 * record in QSettings and fits it back onto the screen. Each test builds its own INI-backed store
 * through TestStore, so no stored split or placement leaks from one test into another. Mouse and
 * key events are sent straight to widgets with QApplication::sendEvent, so a drag is handled
 * synchronously and needs no event loop. Each data-driven test pairs a _data slot that adds rows
 * with the slot that fetches them.
 */
#include "platform/MessageSink.h"
#include "ui/toolkit/ResizeDlg.h"
#include "ui/toolkit/SSplitter.h"
#include "ui/toolkit/SizeGripExt.h"
#include "ui/toolkit/WindowPlacementStore.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace zorvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// Placement names for the main and progress windows; the store saves each one under the group's
// key followed by this name, e.g. "Position/" plus the name.
const QString kMainWindowName = u"{0E7A5C93-2B61-4F08-A3D4-91C6B7E2F540}"_s;
const QString kProgressWindowName = u"{6D1F3A20-8C44-4E7B-9B52-3F0A7C1D2E85}"_s;

// Collects what the code under test reports instead of showing it, so failedSaveSaysSo and
// dialogSavesPlacement can compare the texts.
class RecordingSink final : public MessageSink {
public:
    void ShowError(const QString& text) override { errors.append(text); }
    void ShowMessage(const QString& text) override { messages.append(text); }
    QStringList errors;
    QStringList messages;
};

// A settings store of the test's own, in an INI file that goes with it.
struct TestStore {
    // QTemporaryDir is declared before QSettings, so it is constructed first and dir.filePath
    // names a folder that already exists; destruction runs in reverse, so the settings object goes
    // away before the folder is removed.
    TestStore() : settings(dir.filePath(u"store.ini"_s), QSettings::IniFormat) {}
    QTemporaryDir dir;
    QSettings settings;
};

// Splits a placement record into 32-bit little-endian fields, e.g. 44 bytes into 11 values; a tail
// shorter than 4 bytes is dropped rather than read past the end.
QList<qint32> Unpack(const QByteArray& bytes) {
    QList<qint32> values;
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
        values.append(qFromLittleEndian<qint32>(bytes.constData() + at));
    }
    return values;
}

// A press or move reports the left button as held, and a release reports nothing held, as Qt does
// once a button is let go; a move names no changed button. The global position is mapped from the
// widget so handlers that use either coordinate agree.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& position) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, target->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A move with no button down, as the pointer makes when merely passing over the splitter;
// barCursor uses it to see the cursor change without starting a drag.
void Hover(QWidget* target, const QPoint& position) {
    QMouseEvent event(QEvent::MouseMove, position, target->mapToGlobal(position), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses on the bar at `from` and moves to `to`, leaving the button down.
void StartDrag(CSSplitter* splitter, const QPoint& from, const QPoint& to) {
    // In the default layout the press must land on the bar, which spans x 198 to 203, so callers
    // press at x 201.
    SendMouse(splitter, QEvent::MouseButtonPress, from);
    SendMouse(splitter, QEvent::MouseMove, to);
}

// A complete gesture: the release is what commits the new split position and ends the drag.
void Drag(CSSplitter* splitter, const QPoint& from, const QPoint& to) {
    StartDrag(splitter, from, to);
    SendMouse(splitter, QEvent::MouseButtonRelease, to);
}

// One past the last pixel (x + width), unlike QRect::right(), which is x + width - 1; the expected
// numbers in these tests all use this exclusive edge.
int RightOf(const QRect& rect) {
    return rect.x() + rect.width();
}

// The main window's arrangement: a folder tree and a file list either side
// of a vertical bar, 100 and 150 pixels at least, in a 600 by 400 splitter.
struct SplitHost {
    // The line edit only holds keyboard focus so the escape tests can see focus come back to it.
    // Both lists start without a parent; CreateSplit puts them inside the splitter, which
    // splitterFirstRun checks. The value 103 becomes the splitter's control ID and is part of the
    // settings keys such as "splt/init_v103/VertSplitPos". The style value picks the split kind,
    // as the Kind checks in the tests show.
    explicit SplitHost(QSettings* settings, quint32 style = 0x50000001, int min1 = 100,
                       int min2 = 150) {
        host.resize(600, 400);
        edit = new QLineEdit(&host);
        edit->setGeometry(0, 0, 10, 10);
        left = new QListWidget;
        right = new QListWidget;
        splitter = new CSSplitter(&host, settings);
        splitter->CreateSplit(style, &host, left, right, 103, QRect(0, 0, 600, 400), min1, min2);
        host.show();
    }
    // The split position the clamp tests compare against: the bar rectangle's x plus
    // CSSplitter::barWidth.
    int SplitX() const { return splitter->VerticalBarRect().x() + CSSplitter::barWidth; }

    QWidget host;
    QLineEdit* edit;
    QListWidget* left;
    QListWidget* right;
    CSSplitter* splitter;
};

// A dialog laid out like the progress window: two group boxes and two
// progress bars that stretch, centred labels and buttons, and a log that
// takes all the extra room.
class ProgressLikeDialog final : public CResizeDlg {
public:
    // Every control is placed in a 400 by 300 dialog and given a control ID, so the rules added in
    // OnInitDialog can find it by that ID.
    ProgressLikeDialog() {
        resize(400, 300);
        group = Control(new QGroupBox(this), 1071, QRect(10, 10, 380, 60));
        bar = Control(new QProgressBar(this), 1073, QRect(20, 30, 360, 20));
        label = Control(new QLabel(u"Elapsed"_s, this), 1080, QRect(150, 80, 100, 20));
        log = Control(new QListWidget(this), 1003, QRect(10, 110, 380, 120));
        pause = Control(new QPushButton(u"Pause"_s, this), 1075, QRect(110, 250, 80, 25));
        cancel = Control(new QPushButton(u"Cancel"_s, this), 2, QRect(210, 250, 80, 25));
    }

    QWidget* group;
    QWidget* bar;
    QWidget* label;
    QWidget* log;
    QWidget* pause;
    QWidget* cancel;

protected:
    // The base runs first; dialogFollowsSize then finds all six rules and the 400 by 300 starting
    // client size, so the registered rectangles come from the geometries set in the constructor.
    void OnInitDialog() override {
        CResizeDlg::OnInitDialog();
        for (const int id : {1071, 1073}) {
            // Mode 1 on the left and right edges stretches the group box and bar by the width
            // change, e.g. 380 to 580 wide when the dialog goes from 400 to 600.
            AddResizeRule(id, 1, 1, 0, 0);
        }
        for (const int id : {1075, 2}) {
            // Mode 3 keeps each button's horizontal centre at the same share of the width, and
            // mode 2 moves its top and bottom with the bottom edge: Pause's centre 150 of 400
            // becomes 225 of 600, so x 185.
            AddResizeRule(id, 3, 3, 2, 2);
        }
        // The trailing flag 1 makes the label paint its own background, which dialogFollowsSize
        // checks through autoFillBackground.
        AddResizeRule(1080, 3, 3, 0, 0, 1);
        // The log stretches on all four edges, so it takes all of the added width and height.
        AddResizeRule(1003, 1, 1, 1, 1);
    }

private:
    // Sets the ID and the geometry and hands back the widget, so the constructor can store each
    // control in one line.
    QWidget* Control(QWidget* control, int id, const QRect& rect) {
        SetDlgCtrlID(control, id);
        control->setGeometry(rect);
        return control;
    }
};

// A parent with a background no style would choose, to see through the grip.
class RedWidget final : public QWidget {
protected:
    // Solid red can only come from this widget, so a grabbed pixel inside the grip tells whether
    // the grip painted there or let the parent show through.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// Only the scroll bar extent changes, to 23; gripPlacement expects the grip to take exactly that
// size once this style is set on it.
class WideScrollBarStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        return metric == PM_ScrollBarExtent ? 23 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its namesake fetches
// with QFETCH.
class TestLayout : public QObject {
    Q_OBJECT

public:
    TestLayout() {
        // Before anything opens a settings store: the user's own is never
        // touched, the default store lands in this folder.
        qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toUtf8());
        // HOME is set as well, so any store placed under the home folder also lands in the
        // temporary folder.
        qputenv("HOME", home.path().toUtf8());
    }

private slots:
    void anchorArithmetic_data();
    void anchorArithmetic();
    void movedEdges_data();
    void movedEdges();
    void addResizeRule();
    void dialogFollowsSize();
    void gripHiddenWhenMaximised();
    void hideSizeGripUntilNextSize();
    void gripShapeAndTransparency_data();
    void gripShapeAndTransparency();
    void gripPlacement();
    void splitterFirstRun();
    void splitterClamps_data();
    void splitterClamps();
    void splitterNarrowThenWide();
    void escapeCancelsDrag_data();
    void escapeCancelsDrag();
    void escapeWithoutDragIsLeftAlone();
    void hideShowLeftPane();
    void splitterRemembersPosition();
    void splitterUsesUserStoreByDefault();
    void storedPositionClampedAtFirstSizeChange();
    void horizontalSplit();
    void bothSplitBitsLeaveHorizontal();
    void barCursor();
    void placementRecordLayout();
    void placementRoundTrip();
    void firstRunPlacement();
    void showOverride_data();
    void showOverride();
    void storedOverrideApplies();
    void unreadablePlacement_data();
    void unreadablePlacement();
    void dialogSavesPlacement();
    void failedSaveSaysSo();
    void fitInside_data();
    void fitInside();
    void restoredWindowFitsTheScreen_data();
    void restoredWindowFitsTheScreen();

private:
    // Lives as long as the test object, so the folder named in HOME and XDG_CONFIG_HOME exists for
    // every test.
    QTemporaryDir home;
};

// ---- Resize rules -------------------------------------------------------

void TestLayout::anchorArithmetic_data() {
    // One mode per edge; ratios are -1 where a rule has none. stored is the rule's registered
    // rectangle, current the control's present geometry, and the three sizes are the new, previous
    // and first client sizes. moved says whether a new rectangle comes back, and storedAfter is
    // the rule's rectangle after the call.
    QTest::addColumn<QList<int>>("modes"); // left, right, top, bottom
    QTest::addColumn<QList<double>>("ratios");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("current");
    QTest::addColumn<QSize>("newClient");
    QTest::addColumn<QSize>("previousClient");
    QTest::addColumn<QSize>("initialClient");
    QTest::addColumn<uint>("edges");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QRect>("storedAfter");

    // No ratios on any edge, for rows whose modes never read one.
    const QList<double> none = {-1.0, -1.0, -1.0, -1.0};
    const uint rightBottom = EdgeRight | EdgeBottom;
    const QRect r(10, 10, 100, 20);

    // Mode 0 on every edge returns nothing, even though the client grew by 200 by 100.
    QTest::newRow("keep") << QList<int>{0, 0, 0, 0} << none << r << r << QSize(600, 400)
                          << QSize(400, 300) << QSize(400, 300) << rightBottom << false << QRect()
                          << r;
    // Stretching adds the size change to the far edges: 390 + 200 gives a right edge of 590, so
    // width 580, and the height goes from 100 to 200. The rule's rectangle is rewritten to match.
    QTest::newRow("stretch both ways")
        << QList<int>{1, 1, 1, 1} << none << QRect(10, 10, 380, 100) << QRect(10, 10, 380, 100)
        << QSize(600, 400) << QSize(400, 300) << QSize(400, 300) << rightBottom << true
        << QRect(10, 10, 580, 200) << QRect(10, 10, 580, 200);
    // The change is measured from the previous client size, 600 - 500 = 100, not from the first
    // one, which would give 200: width 480 becomes 580.
    QTest::newRow("stretch by the change since the last layout")
        << QList<int>{1, 1, 0, 0} << none << QRect(10, 10, 480, 20) << QRect(10, 10, 480, 20)
        << QSize(600, 300) << QSize(500, 300) << QSize(400, 300) << rightBottom << true
        << QRect(10, 10, 580, 20) << QRect(10, 10, 580, 20);
    // Moving shifts both edges by the change: x 100 + 200 = 300, y 250 + 100 = 350, size
    // unchanged.
    QTest::newRow("move") << QList<int>{2, 2, 2, 2} << none << QRect(100, 250, 80, 25)
                          << QRect(100, 250, 80, 25) << QSize(600, 400) << QSize(400, 300)
                          << QSize(400, 300) << rightBottom << true << QRect(300, 350, 80, 25)
                          << QRect(300, 350, 80, 25);
    // The centre keeps its share of the client: 0.5 * 600 = 300, minus half the width 50, gives x
    // 250; 110/300 * 400 is about 146.7, minus half the height 10, truncated to 136.
    QTest::newRow("centre") << QList<int>{3, 3, 3, 3} << QList<double>{0.5, -1.0, 110.0 / 300, -1.0}
                            << QRect(150, 100, 100, 20) << QRect(150, 100, 100, 20)
                            << QSize(600, 400) << QSize(400, 300) << QSize(400, 300) << rightBottom
                            << true << QRect(250, 136, 100, 20) << QRect(250, 136, 100, 20);
    // The half-width comes from the current control, 120, not the registered 100: 300 - 60 = 240,
    // and the width stays 120.
    QTest::newRow("centre keeps the control's own width")
        << QList<int>{3, 3, 0, 0} << QList<double>{0.5, -1.0, -1.0, -1.0}
        << QRect(150, 100, 100, 20) << QRect(150, 100, 120, 20) << QSize(600, 300)
        << QSize(400, 300) << QSize(400, 300) << rightBottom << true << QRect(240, 100, 120, 20)
        << QRect(240, 100, 120, 20);
    // 0.3 * 55 = 16.5, minus 50 gives -33.5; truncation toward zero makes it -33, where rounding
    // down would give -34.
    QTest::newRow("centre truncates toward zero")
        << QList<int>{3, 3, 0, 0} << QList<double>{0.3, -1.0, -1.0, -1.0} << QRect(0, 0, 100, 20)
        << QRect(0, 0, 100, 20) << QSize(55, 300) << QSize(400, 300) << QSize(400, 300)
        << rightBottom << true << QRect(-33, 0, 100, 20) << QRect(-33, 0, 100, 20);
    // Scaling multiplies the registered rectangle by new over first client size, 610/400 = 1.525
    // and 450/300 = 1.5: 40 and 80 become 61 and 122, 30 and 30 become 45 and 45. The current
    // geometry plays no part, and the registered rectangle is kept.
    QTest::newRow("scale from the registered rectangle")
        << QList<int>{4, 4, 4, 4} << none << QRect(40, 30, 80, 30) << QRect(50, 40, 100, 40)
        << QSize(610, 450) << QSize(500, 400) << QSize(400, 300) << rightBottom << true
        << QRect(61, 45, 122, 45) << QRect(40, 30, 80, 30);
    // The scaled result equals the current geometry, so nothing comes back and no move is made.
    QTest::newRow("scale leaves a control that is already there alone")
        << QList<int>{4, 4, 4, 4} << none << QRect(40, 30, 80, 30) << QRect(61, 45, 122, 45)
        << QSize(610, 450) << QSize(500, 400) << QSize(400, 300) << rightBottom << false << QRect()
        << QRect(40, 30, 80, 30);
    // Share mode uses the change since the first layout, 601 - 400 = 201: the left edge moves by
    // 0.25 of it, 100 + 50.25 to 150, and the width grows by 0.5 of it, 100 + 100.5 to 200. The
    // registered rectangle is kept.
    QTest::newRow("share of the change since initialisation")
        << QList<int>{5, 5, 0, 0} << QList<double>{0.25, 0.5, -1.0, -1.0} << QRect(100, 10, 100, 30)
        << QRect(100, 10, 100, 30) << QSize(601, 300) << QSize(500, 300) << QSize(400, 300)
        << rightBottom << true << QRect(150, 10, 200, 30) << QRect(100, 10, 100, 30);
    // The same on the vertical axis with a change of 200: top 100 + 100 = 200, height 20 + 100 =
    // 120.
    QTest::newRow("share vertically")
        << QList<int>{0, 0, 5, 5} << QList<double>{-1.0, -1.0, 0.5, 0.5} << QRect(10, 100, 50, 20)
        << QRect(10, 100, 50, 20) << QSize(400, 500) << QSize(400, 300) << QSize(400, 300)
        << rightBottom << true << QRect(10, 200, 50, 120) << QRect(10, 100, 50, 20);
    // Only one mode governs each axis: with the left edge among the moved edges, the left-edge
    // mode 2 moves the control by 100 and the right-edge stretch is not used.
    QTest::newRow("left-edge mode when the left edge moved")
        << QList<int>{2, 1, 0, 0} << none << r << r << QSize(500, 300) << QSize(400, 300)
        << QSize(400, 300) << uint(EdgeLeft | EdgeRight) << true << QRect(110, 10, 100, 20)
        << QRect(110, 10, 100, 20);
    // With only the right edge moved, the right-edge mode 1 stretches instead: width 100 becomes
    // 200.
    QTest::newRow("right-edge mode when only the right edge moved")
        << QList<int>{2, 1, 0, 0} << none << r << r << QSize(500, 300) << QSize(400, 300)
        << QSize(400, 300) << uint(EdgeRight) << true << QRect(10, 10, 200, 20)
        << QRect(10, 10, 200, 20);
    // A left-edge mode of 0 does not hold the control; the right-edge mode 2 takes over and moves
    // it by 100.
    QTest::newRow("left-edge mode 0 gives way to the right-edge mode")
        << QList<int>{0, 2, 0, 0} << none << r << r << QSize(500, 300) << QSize(400, 300)
        << QSize(400, 300) << uint(EdgeLeft | EdgeRight) << true << QRect(110, 10, 100, 20)
        << QRect(110, 10, 100, 20);
    // The vertical counterpart of the left-edge case: the top moved, so mode 2 moves the control
    // down by 100.
    QTest::newRow("top-edge mode when the top edge moved")
        << QList<int>{0, 0, 2, 1} << none << r << r << QSize(400, 400) << QSize(400, 300)
        << QSize(400, 300) << uint(EdgeTop | EdgeBottom) << true << QRect(10, 110, 100, 20)
        << QRect(10, 110, 100, 20);
    // With no moved edge known, nothing happens, even though every edge asks to stretch.
    QTest::newRow("no edge known")
        << QList<int>{1, 1, 1, 1} << none << r << r << QSize(600, 400) << QSize(400, 300)
        << QSize(400, 300) << uint(EdgeNone) << false << QRect() << r;
    // Unlike the case above, keep beside scale does not give way: the control stays at its current
    // 61, 122 and the registered rectangle is not rescaled.
    QTest::newRow("keep beside scale keeps the control where it is")
        << QList<int>{0, 4, 0, 0} << none << QRect(40, 10, 80, 20) << QRect(61, 10, 122, 20)
        << QSize(610, 300) << QSize(400, 300) << QSize(400, 300) << uint(EdgeLeft) << false
        << QRect() << QRect(40, 10, 80, 20);
    QTest::newRow("keep beside scale, vertically")
        << QList<int>{0, 0, 0, 4} << none << QRect(10, 30, 50, 30) << QRect(10, 45, 50, 45)
        << QSize(400, 450) << QSize(400, 300) << QSize(400, 300) << uint(EdgeTop) << false
        << QRect() << QRect(10, 30, 50, 30);
    // The horizontal edges are kept at the current 61 and 122 while the bottom stretches by 400 -
    // 300 = 100, from 30 to 130, so height 120. Only the vertical edges are written back to the
    // registered rectangle.
    QTest::newRow("keep beside scale leaves the registered edges")
        << QList<int>{0, 4, 1, 1} << none << QRect(40, 10, 80, 20) << QRect(61, 10, 122, 20)
        << QSize(610, 400) << QSize(610, 300) << QSize(400, 300) << uint(EdgeLeft | EdgeBottom)
        << true << QRect(61, 10, 122, 120) << QRect(40, 10, 80, 120);
}

void TestLayout::anchorArithmetic() {
    QFETCH(QList<int>, modes);
    QFETCH(QList<double>, ratios);
    QFETCH(QRect, stored);
    QFETCH(QRect, current);
    QFETCH(QSize, newClient);
    QFETCH(QSize, previousClient);
    QFETCH(QSize, initialClient);
    QFETCH(uint, edges);
    QFETCH(bool, moved);
    QFETCH(QRect, target);
    QFETCH(QRect, storedAfter);

    ResizeRule rule;
    // Four bits per edge, left in the lowest nibble, then right, top and bottom: modes 3, 3, 2, 2
    // pack to 0x2233, as addResizeRule expects.
    rule.modes = quint32(modes[0]) | quint32(modes[1]) << 4 | quint32(modes[2]) << 8 |
                 quint32(modes[3]) << 12;
    // The rule keeps edges, not a size; right and bottom are exclusive, one past the last pixel.
    rule.left = stored.x();
    rule.top = stored.y();
    rule.right = RightOf(stored);
    rule.bottom = stored.y() + stored.height();
    rule.ratioX1 = ratios[0];
    rule.ratioX2 = ratios[1];
    rule.ratioY1 = ratios[2];
    rule.ratioY2 = ratios[3];

    // The rule is passed as an lvalue, and storedAfter checks whether the call rewrote its
    // registered edges.
    const std::optional<QRect> result =
        ApplyResizeRule(rule, current, newClient, previousClient, initialClient, edges);
    QCOMPARE(result.has_value(), moved);
    if (moved) {
        QCOMPARE(*result, target);
    }
    QCOMPARE(rule.Rect(), storedAfter);
}

void TestLayout::movedEdges_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sizing");
    QTest::addColumn<uint>("edges");

    const uint rightBottom = EdgeRight | EdgeBottom;
    // For a restored or maximised size change the right and bottom edges count as moved, whatever
    // sizing direction is given.
    QTest::newRow("restored") << int(SizeRestored) << int(SizingLeft) << rightBottom;
    QTest::newRow("maximised") << int(SizeMaximized) << int(SizingNone) << rightBottom;
    // For the two other kinds, the sizing direction alone decides; a corner reports both of its
    // edges.
    QTest::newRow("left") << int(SizeMaxShow) << int(SizingLeft) << uint(EdgeLeft);
    QTest::newRow("right") << int(SizeMaxShow) << int(SizingRight) << uint(EdgeRight);
    QTest::newRow("top") << int(SizeMaxShow) << int(SizingTop) << uint(EdgeTop);
    QTest::newRow("top-left") << int(SizeMaxShow) << int(SizingTopLeft) << uint(EdgeLeft | EdgeTop);
    QTest::newRow("top-right") << int(SizeMaxHide) << int(SizingTopRight)
                               << uint(EdgeRight | EdgeTop);
    QTest::newRow("bottom") << int(SizeMaxShow) << int(SizingBottom) << uint(EdgeBottom);
    QTest::newRow("bottom-left") << int(SizeMaxShow) << int(SizingBottomLeft)
                                 << uint(EdgeLeft | EdgeBottom);
    QTest::newRow("bottom-right") << int(SizeMaxShow) << int(SizingBottomRight) << rightBottom;
    // No sizing direction, no moved edge: ApplyResizeRule then leaves every control alone, as the
    // "no edge known" row shows.
    QTest::newRow("no edge") << int(SizeMaxHide) << int(SizingNone) << uint(EdgeNone);
}

void TestLayout::movedEdges() {
    QFETCH(int, kind);
    QFETCH(int, sizing);
    QFETCH(uint, edges);
    QCOMPARE(MovedEdges(kind, sizing), edges);
}

void TestLayout::addResizeRule() {
    CResizeDlg dialog;
    dialog.resize(400, 300);
    auto* button = new QPushButton(&dialog);
    button->setGeometry(150, 250, 100, 20);
    SetDlgCtrlID(button, 1075);
    auto* list = new QListWidget(&dialog);
    list->setGeometry(10, 10, 380, 200);
    auto* label = new QLabel(&dialog);
    label->setGeometry(0, 220, 100, 20);
    // A widget outside the dialog, so a rule for it must be refused.
    QWidget stranger;

    // The full form with explicit -1 ratios; for a centred axis the ratio is worked out from the
    // geometry instead, the centre 200 of 400 giving 0.5. The vertical axis uses mode 2, so its
    // ratio stays -1.
    QVERIFY(dialog.AddResizeRule(1075, 3, 3, 2, 2, 0, -1.0, -1.0, -1.0, -1.0));
    // For stretching edges the given ratios are stored as they are, and the trailing 2 goes into
    // the modes above the four edge nibbles.
    QVERIFY(dialog.AddResizeRule(list, 1, 1, 1, 1, 2, 0.1, 0.2, 0.3, 0.4));
    // The test expects the centre share on both axes here: x centre 50 of 400 and y centre 230 of
    // 300.
    QVERIFY(dialog.AddResizeRule(label, 4, 4, 3, 3, 1));
    // No child carries ID 4242, so nothing is added; neither failure changes the rule count of 3.
    QVERIFY(!dialog.AddResizeRule(4242, 1, 1, 1, 1));
    QVERIFY(!dialog.AddResizeRule(&stranger, 1, 1, 1, 1));
    QCOMPARE(dialog.ResizeRules().size(), 3);

    const ResizeRule centred = dialog.ResizeRules().at(0);
    QCOMPARE(centred.controlId, 1075);
    QCOMPARE(centred.modes, 0x2233u);
    QCOMPARE(centred.Rect(), QRect(150, 250, 100, 20));
    QCOMPARE(centred.ratioX1, 0.5); // the centre, 200 of 400
    QCOMPARE(centred.ratioY1, -1.0);

    const ResizeRule stretched = dialog.ResizeRules().at(1);
    // Flag 2 lands in bits 16 and up and reads back as RepaintOnMove, and unlike flag 1 it leaves
    // autoFillBackground off.
    QCOMPARE(stretched.modes, 0x21111u);
    QVERIFY(stretched.Has(RepaintOnMove));
    QVERIFY(!stretched.Has(ClipOnErase));
    QCOMPARE(stretched.ratioX1, 0.1);
    QCOMPARE(stretched.ratioY2, 0.4);
    QVERIFY(!list->autoFillBackground());

    const ResizeRule scaled = dialog.ResizeRules().at(2);
    // The label's flag 1 sits in the same bits: 0x13344.
    QCOMPARE(scaled.modes, 0x13344u);
    QCOMPARE(scaled.ratioX1, 50.0 / 400);
    QCOMPARE(scaled.ratioY1, 230.0 / 300);
    // Kept out of the dialog's erasing by painting its own background.
    QVERIFY(label->autoFillBackground());

    // A second rule for a control replaces its first, taken where it is now.
    button->move(20, 30);
    // The count stays at 3 and the rule keeps its place at index 0, now with modes 0x11 and the
    // control's current rectangle.
    QVERIFY(dialog.AddResizeRule(button, 1, 1, 0, 0));
    QCOMPARE(dialog.ResizeRules().size(), 3);
    QCOMPARE(dialog.ResizeRules().at(0).modes, 0x11u);
    QCOMPARE(dialog.ResizeRules().at(0).Rect(), QRect(20, 30, 100, 20));
    // Controls are found by the ID set with SetDlgCtrlID; an ID nobody carries yields nullptr.
    QCOMPARE(dialog.GetDlgItem(1075), button);
    QCOMPARE(dialog.GetDlgItem(1076), nullptr);
}

void TestLayout::dialogFollowsSize() {
    ProgressLikeDialog dialog;
    dialog.show();
    // Waiting for exposure lets OnInitDialog run, so all six rules and the first client size exist
    // before any resize.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.ResizeRules().size(), 6);
    QCOMPARE(dialog.InitialClientRect().size(), QSize(400, 300));

    // Wider: the buttons stay centred, the group boxes and bars stretch.
    dialog.resize(600, 300);
    // QTRY because the new size reaches the rules through a resize event, not synchronously.
    QTRY_COMPARE(dialog.group->geometry(), QRect(10, 10, 580, 60));
    QCOMPARE(dialog.bar->geometry(), QRect(20, 30, 560, 20));
    // Centres keep their share: Pause 150/400 of 600 is 225, so x 185; Cancel 250/400 of 600 is
    // 375, so x 335; the label 200/400 gives 300, so x 250.
    QCOMPARE(dialog.pause->geometry(), QRect(185, 250, 80, 25));
    QCOMPARE(dialog.cancel->geometry(), QRect(335, 250, 80, 25));
    QCOMPARE(dialog.label->geometry(), QRect(250, 80, 100, 20));
    QCOMPARE(dialog.log->geometry(), QRect(10, 110, 580, 120));
    QCOMPARE(dialog.PreviousClientRect().size(), QSize(600, 300));
    QVERIFY(dialog.label->autoFillBackground());

    // Taller: the buttons follow the bottom edge, the group boxes stay.
    dialog.resize(600, 420);
    // 120 taller: the buttons move from 250 to 370, the log grows from 120 to 240, and the label,
    // whose vertical mode is 0, stays at 80.
    QTRY_COMPARE(dialog.pause->geometry(), QRect(185, 370, 80, 25));
    QCOMPARE(dialog.cancel->geometry(), QRect(335, 370, 80, 25));
    QCOMPARE(dialog.group->geometry(), QRect(10, 10, 580, 60));
    QCOMPARE(dialog.label->geometry(), QRect(250, 80, 100, 20));
    QCOMPARE(dialog.log->geometry(), QRect(10, 110, 580, 240));

    // And back: everything returns to where it started.
    dialog.resize(400, 300);
    // Changes are measured from the previous size, so shrinking by 200 and 120 undoes them
    // exactly.
    QTRY_COMPARE(dialog.log->geometry(), QRect(10, 110, 380, 120));
    QCOMPARE(dialog.pause->geometry(), QRect(110, 250, 80, 25));
    QCOMPARE(dialog.group->geometry(), QRect(10, 10, 380, 60));
}

// ---- Size grip ----------------------------------------------------------

void TestLayout::gripHiddenWhenMaximised() {
    ProgressLikeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // By default the grip shows, is triangular and opaque, and its bottom-right pixel is the
    // dialog's.
    CSizeGripExt* grip = dialog.SizeGrip();
    QVERIFY(grip->isVisible());
    QVERIFY(grip->IsTriangular());
    QVERIFY(!grip->IsTransparent());
    QCOMPARE(grip->geometry().bottomRight(), dialog.rect().bottomRight());

    dialog.showMaximized();
    QTRY_VERIFY(dialog.isMaximized());
    // Maximising hides the grip, both the widget and the flag that PlaceGrip reads.
    QTRY_VERIFY(!grip->isVisible());
    QVERIFY(!grip->IsGripVisible());

    dialog.showNormal();
    QTRY_VERIFY(!dialog.isMaximized());
    QTRY_VERIFY(grip->isVisible());
    // After returning to normal, the grip is shown again and sits in the restored 400 by 300
    // corner.
    QTRY_COMPARE(dialog.size(), QSize(400, 300));
    QCOMPARE(grip->geometry().bottomRight(), dialog.rect().bottomRight());
}

void TestLayout::hideSizeGripUntilNextSize() {
    ProgressLikeDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.HideSizeGrip();
    QVERIFY(!dialog.SizeGrip()->isVisible());
    // A short wait shows that no pending event brings the grip back on its own.
    QTest::qWait(20);
    QVERIFY(!dialog.SizeGrip()->isVisible());

    dialog.resize(500, 350);
    QTRY_VERIFY(dialog.SizeGrip()->isVisible());
    // The next resize shows it again; bottomRight is inclusive, so 500 by 350 gives 499, 349.
    QCOMPARE(dialog.SizeGrip()->geometry().bottomRight(), QPoint(499, 349));
}

void TestLayout::gripShapeAndTransparency_data() {
    QTest::addColumn<bool>("triangular");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("square, opaque") << false << false;
    QTest::newRow("square, transparent") << false << true;
    QTest::newRow("triangle, opaque") << true << false;
    QTest::newRow("triangle, transparent") << true << true;
}

void TestLayout::gripShapeAndTransparency() {
    QFETCH(bool, triangular);
    QFETCH(bool, transparent);

    RedWidget parent;
    parent.resize(200, 100);
    auto* grip = new CSizeGripExt(&parent);
    // One parent per combination, so the four rows share nothing.
    QVERIFY(grip->CreateGrip(&parent, true, triangular, transparent));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const QSize size = grip->GripSize();
    // A grip of a few pixels could not tell the inner corner points apart from the edge.
    QVERIFY(size.width() > 4);
    QCOMPARE(grip->size(), size);
    if (triangular) {
        // A triangular grip is masked to its bottom-right half: the point near that corner is
        // inside, the top-left point is not.
        QVERIFY(grip->mask().contains(QPoint(size.width() - 2, size.height() - 2)));
        QVERIFY(!grip->mask().contains(QPoint(1, 1)));
    } else {
        // A square grip has no mask at all.
        QVERIFY(grip->mask().isEmpty());
    }

    // The top-left pixel is background by definition: the parent's red shows
    // there only through a transparent, square grip.
    const QImage image = parent.grab().toImage();
    // One pixel in from the top-left, which belongs to the triangle's cut-away half.
    const QPoint corner = grip->geometry().topLeft() + QPoint(1, 1);
    const bool red = image.pixelColor(corner) == QColor(Qt::red);
    // Red shows there when the grip does not paint there, or when the mask cuts the pixel out.
    QCOMPARE(red, transparent || triangular);
    if (!transparent && !triangular) {
        // An opaque square grip fills that pixel with its palette's window colour.
        QCOMPARE(image.pixelColor(corner), grip->palette().color(QPalette::Window));
    }
}

void TestLayout::gripPlacement() {
    QWidget parent;
    parent.resize(300, 200);
    auto* grip = new CSizeGripExt(&parent);
    auto* cover = new QLabel(&parent);
    cover->setGeometry(250, 150, 50, 50);
    // A null parent is refused.
    QVERIFY(!grip->CreateGrip(nullptr, true, true, false));
    QVERIFY(grip->CreateGrip(&parent, true, true, false));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const QSize size = grip->GripSize();
    // Placed flush in the bottom-right corner: 300 - width by 200 - height.
    QCOMPARE(grip->geometry(), QRect(QPoint(300 - size.width(), 200 - size.height()), size));
    // Below its siblings, so a control in the corner stays usable.
    QCOMPARE(parent.children().constFirst(), grip);
    QCOMPARE(grip->focusPolicy(), Qt::NoFocus);

    grip->SetGripVisible(false);
    // SetGripVisible only records the wish; PlaceGrip is what shows or hides the widget.
    QVERIFY(grip->isVisible()); // only the next placing hides it
    grip->PlaceGrip(&parent);
    QVERIFY(!grip->isVisible());

    // In a right-to-left layout the corner being dragged is the bottom-left.
    parent.setLayoutDirection(Qt::RightToLeft);
    grip->SetGripVisible(true);
    grip->PlaceGrip(&parent);
    // In right-to-left layout the grip sits at x 0, with the same height offset.
    QCOMPARE(grip->geometry(), QRect(QPoint(0, 200 - size.height()), size));
    parent.setLayoutDirection(Qt::LeftToRight);
    // Placed again left to right, so the corner read next is the bottom-right one.
    grip->PlaceGrip(&parent);

    // A new style may bring a new size: the bottom-right corner stays.
    const QPoint bottomRight = grip->geometry().bottomRight();
    WideScrollBarStyle wide;
    grip->setStyle(&wide);
    // The new style's 23-pixel scroll bar extent becomes the grip's size, and the widget is
    // resized to it.
    QCOMPARE(grip->GripSize(), QSize(23, 23));
    QCOMPARE(grip->size(), QSize(23, 23));
    QCOMPARE(grip->geometry().bottomRight(), bottomRight);
    // The triangular mask is rebuilt for 23 by 23: 21, 21 is inside, 2, 2 is outside.
    QVERIFY(grip->mask().contains(QPoint(21, 21)));
    QVERIFY(!grip->mask().contains(QPoint(2, 2)));
    // The style is a local declared after parent, so it is destroyed first; detaching it here
    // keeps the grip from holding it once it is gone.
    grip->setStyle(nullptr);
}

// ---- Splitter -----------------------------------------------------------

void TestLayout::splitterFirstRun() {
    TestStore store;
    SplitHost split(&store.settings);
    QVERIFY(QTest::qWaitForWindowExposed(&split.host));
    CSSplitter* splitter = split.splitter;

    // The default style value gives a vertical split.
    QCOMPARE(splitter->Kind(), CSSplitter::SplitKind::Vertical);
    QCOMPARE(GetDlgCtrlID(splitter), 103);
    QVERIFY(splitter->isVisible());
    // Mouse tracking lets hovering alone change the cursor, which barCursor relies on.
    QVERIFY(splitter->hasMouseTracking());
    QCOMPARE(split.left->parentWidget(), splitter);
    QCOMPARE(split.right->parentWidget(), splitter);
    QVERIFY(split.left->isVisible());
    QVERIFY(split.right->isVisible());

    // Nothing stored: the bar at twice the left minimum.
    QCOMPARE(splitter->LeftPaneRect(), QRect(0, 0, 200, 400));
    QCOMPARE(splitter->LeftPaneWidth(), 200);
    QCOMPARE(split.left->geometry(), QRect(0, 0, 200, 400));
    QCOMPARE(split.right->geometry(), QRect(203, 0, 397, 400));
    QCOMPARE(splitter->VerticalBarRect(), QRect(198, 0, 6, 400));
    QVERIFY(splitter->IsLeftPaneShown());
    // Dragging moves a tracker, not the panes, unless live drag is switched on.
    QVERIFY(!splitter->IsLiveDrag());
}

void TestLayout::splitterClamps_data() {
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("split");

    // Every row runs once with the tracker and once with live drag; both must end with the same
    // layout.
    for (const bool live : {false, true}) {
        const char* how = live ? "live" : "tracker";
        // Minima 100 and 150 in a 600-wide splitter keep the split between 100 and 600 - 150 =
        // 450.
        QTest::addRow("%s, far right stops at width - 150", how) << live << 590 << 450;
        QTest::addRow("%s, beyond the right edge", how) << live << 900 << 450;
        QTest::addRow("%s, far left stops at 100", how) << live << 10 << 100;
        QTest::addRow("%s, beyond the left edge", how) << live << -50 << 100;
        QTest::addRow("%s, in between", how) << live << 300 << 300;
    }
}

void TestLayout::splitterClamps() {
    QFETCH(bool, live);
    QFETCH(int, to);
    QFETCH(int, split);

    TestStore store;
    SplitHost host(&store.settings);
    CSSplitter* splitter = host.splitter;
    splitter->SetLiveDrag(live);

    // Pressing at x 201 hits the bar; the move goes to the target but the button stays down.
    StartDrag(splitter, QPoint(201, 50), QPoint(to, 60));
    QVERIFY(splitter->IsDragging());
    if (live) {
        QVERIFY(!splitter->Tracker());
        // In live mode the panes already follow: the left pane ends one pixel before the split.
        QCOMPARE(RightOf(host.left->geometry()), split - 1);
    } else {
        // Only the tracker moves; the panes wait for the release.
        QVERIFY(splitter->Tracker());
        // The tracker is three pixels wide, starting one before the split, and spans the full
        // 400-pixel height.
        QCOMPARE(splitter->Tracker()->geometry(), QRect(split - 1, 0, 3, 400));
        QCOMPARE(RightOf(host.left->geometry()), 200);
    }
    // The release commits the tracked position and removes the tracker.
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(to, 60));

    QVERIFY(!splitter->IsDragging());
    QVERIFY(!splitter->Tracker());
    // The left pane ends at split - 1 and the right begins at split + 2, a three-pixel gap, and
    // the right pane still reaches 600.
    QCOMPARE(host.SplitX(), split);
    QCOMPARE(RightOf(host.left->geometry()), split - 1);
    QCOMPARE(host.right->geometry().x(), split + 2);
    QCOMPARE(RightOf(host.right->geometry()), 600);
    QCOMPARE(splitter->LeftPaneWidth(), split - 1);
}

void TestLayout::splitterNarrowThenWide() {
    TestStore store;
    SplitHost host(&store.settings);
    CSSplitter* splitter = host.splitter;

    // Narrower than both minima together: the left minimum wins.
    splitter->resize(220, 400);
    // 100 + 150 does not fit in 220, so the split goes to 100 and the right pane gets what
    // remains.
    QCOMPARE(host.SplitX(), 100);
    QCOMPARE(RightOf(host.left->geometry()), 99);
    QCOMPARE(RightOf(host.right->geometry()), 220);
    // The wanted width stays 200: clamping for a small size does not overwrite it.
    QCOMPARE(splitter->LeftPaneWidth(), 200);

    splitter->resize(320, 400);
    // With room for both, the split is capped at 320 - 150 = 170.
    QCOMPARE(host.SplitX(), 170);

    // Wide again: the remembered width comes back.
    splitter->resize(700, 400);
    // Once the splitter is wide enough, the wanted 200 comes back; the right pane fills to 700 at
    // the full height.
    QCOMPARE(RightOf(host.left->geometry()), 200);
    QCOMPARE(RightOf(host.right->geometry()), 700);
    QCOMPARE(host.right->height(), 400);
}

void TestLayout::escapeCancelsDrag_data() {
    QTest::addColumn<bool>("live");
    QTest::newRow("tracker") << false;
    QTest::newRow("live") << true;
}

void TestLayout::escapeCancelsDrag() {
    QFETCH(bool, live);

    TestStore store;
    SplitHost host(&store.settings);
    CSSplitter* splitter = host.splitter;
    splitter->SetLiveDrag(live);
    // Focus is only tracked in an active window, so the test waits for activation before setting
    // it.
    host.host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.host));
    host.edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), host.edit);

    StartDrag(splitter, QPoint(201, 50), QPoint(400, 50));
    // Starting a drag takes focus, so Escape reaches the splitter, and sets the horizontal resize
    // cursor.
    QCOMPARE(QApplication::focusWidget(), splitter);
    QCOMPARE(splitter->cursor().shape(), Qt::SizeHorCursor);
    // Live mode has already moved the panes to 399; the tracker leaves them at 200.
    QCOMPARE(RightOf(host.left->geometry()), live ? 399 : 200);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape ends the drag, removes any tracker, hands focus back to the edit, and puts the panes
    // back where they were.
    QVERIFY(!splitter->IsDragging());
    QVERIFY(!splitter->Tracker());
    QCOMPARE(QApplication::focusWidget(), host.edit);
    QCOMPARE(RightOf(host.left->geometry()), 200);
    QCOMPARE(host.right->geometry().x(), 203);
    QCOMPARE(splitter->LeftPaneWidth(), 200);

    // The rest of the gesture changes nothing.
    SendMouse(splitter, QEvent::MouseMove, QPoint(450, 50));
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(450, 50));
    QCOMPARE(RightOf(host.left->geometry()), 200);
    QCOMPARE(splitter->LeftPaneWidth(), 200);
}

void TestLayout::escapeWithoutDragIsLeftAlone() {
    TestStore store;
    SplitHost host(&store.settings);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // An event starts out accepted, so reading it unaccepted afterwards shows the splitter ignored
    // it.
    QApplication::sendEvent(host.splitter, &escape);
    // Not taken, so that a dialog around the splitter can close on it.
    QVERIFY(!escape.isAccepted());
}

void TestLayout::hideShowLeftPane() {
    TestStore store;
    SplitHost host(&store.settings);
    CSSplitter* splitter = host.splitter;
    Drag(splitter, QPoint(201, 50), QPoint(300, 50));
    // Dragging to 300 leaves the left pane ending at 299.
    QCOMPARE(RightOf(host.left->geometry()), 299);

    splitter->HideLeftPane();
    QVERIFY(!splitter->IsLeftPaneShown());
    QVERIFY(!host.left->isVisible());
    // The right pane takes the whole splitter and the bar has no rectangle, so a press where it
    // used to be starts no drag.
    QCOMPARE(host.right->geometry(), QRect(0, 0, 600, 400));
    QVERIFY(splitter->VerticalBarRect().isEmpty());
    SendMouse(splitter, QEvent::MouseButtonPress, QPoint(301, 50));
    QVERIFY(!splitter->IsDragging());
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(301, 50));

    // While hidden, the list keeps filling the splitter.
    splitter->resize(500, 300);
    QCOMPARE(host.right->geometry(), QRect(0, 0, 500, 300));
    splitter->resize(600, 400);

    splitter->ShowLeftPane();
    QVERIFY(splitter->IsLeftPaneShown());
    QVERIFY(host.left->isVisible());
    // The pane comes back at its remembered width 299, the right pane from 302 taking the other
    // 298.
    QCOMPARE(host.left->geometry(), QRect(0, 0, 299, 400));
    QCOMPARE(host.right->geometry(), QRect(302, 0, 298, 400));
    QCOMPARE(splitter->LeftPaneWidth(), 299);
    QVERIFY(!splitter->VerticalBarRect().isEmpty());

    // Shown again in a splitter that shrank meanwhile: the bar fits in, the
    // width comes back when there is room.
    splitter->HideLeftPane();
    splitter->resize(350, 400);
    splitter->ShowLeftPane();
    // 350 - 150 allows at most 200; the remembered 299 returns once the splitter is wide again.
    QCOMPARE(host.SplitX(), 200);
    QCOMPARE(RightOf(host.right->geometry()), 350);
    splitter->resize(600, 400);
    QCOMPARE(RightOf(host.left->geometry()), 299);
}

void TestLayout::splitterRemembersPosition() {
    TestStore store;
    {
        // The host is destroyed at the end of this block, and that is when the position is
        // written.
        SplitHost host(&store.settings);
        Drag(host.splitter, QPoint(201, 50), QPoint(300, 50));
    }
    // The stored value is the left pane's width, 299 after dragging to 300.
    QCOMPARE(store.settings.value(u"splt/init_v103/VertSplitPos"_s).toInt(), 299);
    // A vertical split has no bottom pane, so nothing is written for one.
    QVERIFY(!store.settings.contains(u"splt/init_h103/HorizSplitPos"_s));

    // A new splitter on the same store starts at the saved width.
    SplitHost again(&store.settings);
    QCOMPARE(RightOf(again.left->geometry()), 299);
    QCOMPARE(again.splitter->LeftPaneWidth(), 299);

    // A hidden left pane keeps its last place.
    again.splitter->HideLeftPane();
    // Deleting the splitter alone writes the position; Qt removes a deleted child from its parent,
    // so the host does not delete it again. The stored width stays 299 though the pane is hidden.
    delete again.splitter;
    QCOMPARE(store.settings.value(u"splt/init_v103/VertSplitPos"_s).toInt(), 299);
}

void TestLayout::splitterUsesUserStoreByDefault() {
    {
        // With no store given, the splitter writes to the default user store.
        SplitHost host(nullptr);
        Drag(host.splitter, QPoint(201, 50), QPoint(260, 50));
    }
    // The organisation and application names the test expects the splitter's default store to use.
    QSettings user(u"Quenlor Corporation"_s, u"Zorvane"_s);
    // The constructor's HOME and XDG_CONFIG_HOME put that store in the temporary home, not the
    // real one.
    QVERIFY(user.fileName().startsWith(home.path()));
    QCOMPARE(user.value(u"splt/init_v103/VertSplitPos"_s).toInt(), 259);
    // Removing the file keeps this stored width out of any other test that opens the default
    // store.
    QFile::remove(user.fileName());
}

void TestLayout::storedPositionClampedAtFirstSizeChange() {
    TestStore store;
    store.settings.setValue(u"splt/init_v103/VertSplitPos"_s, 1000);
    SplitHost host(&store.settings);
    QVERIFY(QTest::qWaitForWindowExposed(&host.host));
    // 1000 is more than 600 - 150 allows, so the bar goes to 450.
    QCOMPARE(host.SplitX(), 450);
    // Clamped for this size only: the stored width is still what it wants.
    QCOMPARE(host.splitter->LeftPaneWidth(), 1000);
}

void TestLayout::horizontalSplit() {
    TestStore store;
    {
        // This style value gives a horizontal split, with minima of 50 for the top pane and 80 for
        // the bottom.
        SplitHost host(&store.settings, 0x50000002, 50, 80);
        CSSplitter* splitter = host.splitter;
        QCOMPARE(splitter->Kind(), CSSplitter::SplitKind::Horizontal);
        // Nothing stored: the bottom pane twice its minimum height.
        QCOMPARE(splitter->BottomPaneHeight(), 160);
        // The bottom pane takes 160 of 400, from y 240; the top pane is 237 high and the bar
        // covers 236 to 241.
        QCOMPARE(host.right->geometry(), QRect(0, 240, 600, 160));
        QCOMPARE(host.left->geometry(), QRect(0, 0, 600, 237));
        QCOMPARE(splitter->HorizontalBarRect(), QRect(0, 236, 600, 6));

        // Taller: the bottom pane keeps its height.
        splitter->resize(600, 500);
        // Growing by 100 leaves the bottom pane at 160 and gives the top the extra height.
        QCOMPARE(host.right->geometry(), QRect(0, 340, 600, 160));
        QCOMPARE(host.left->geometry(), QRect(0, 0, 600, 337));

        StartDrag(splitter, QPoint(300, 339), QPoint(300, 5));
        // Dragging up to 5 is clamped at the top minimum, 50, so the tracker starts at 49.
        QCOMPARE(splitter->Tracker()->geometry(), QRect(0, 49, 600, 3));
        QCOMPARE(splitter->cursor().shape(), Qt::SizeVerCursor);
        SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(300, 5));
        // The bottom pane starts one past the split, at 51, leaving 500 - 51 = 449 for it.
        QCOMPARE(host.right->geometry().y(), 51);
        QCOMPARE(splitter->BottomPaneHeight(), 449);

        Drag(splitter, QPoint(300, 50), QPoint(300, 490));
        // The bar stops at 500 - 80 = 420, so the bottom pane starts at 421 and is 79 high.
        QCOMPARE(host.right->geometry(), QRect(0, 421, 600, 79));
        QCOMPARE(splitter->BottomPaneHeight(), 79);

        // Hiding the left pane belongs to vertical splits only.
        splitter->HideLeftPane();
        // The left pane stays shown and visible.
        QVERIFY(splitter->IsLeftPaneShown());
        QVERIFY(host.left->isVisible());
    }
    // The horizontal split saves the bottom pane's height under its own key and writes no vertical
    // key.
    QCOMPARE(store.settings.value(u"splt/init_h103/HorizSplitPos"_s).toInt(), 79);
    QVERIFY(!store.settings.contains(u"splt/init_v103/VertSplitPos"_s));

    SplitHost again(&store.settings, 0x50000002, 50, 80);
    // In a 400-high splitter, a stored height of 79 puts the bottom pane at 321.
    QCOMPARE(again.right->geometry(), QRect(0, 321, 600, 79));
}

void TestLayout::bothSplitBitsLeaveHorizontal() {
    TestStore store;
    SplitHost host(&store.settings, 0x50000003, 100, 100);
    CSSplitter* splitter = host.splitter;
    QCOMPARE(splitter->Kind(), CSSplitter::SplitKind::Horizontal);
    // Twice the 100 minimum gives the bottom pane 200 of 400.
    QCOMPARE(host.right->geometry(), QRect(0, 200, 600, 200));

    // x 201 is where a vertical bar would be; a horizontal split starts no drag there.
    SendMouse(splitter, QEvent::MouseButtonPress, QPoint(201, 50));
    QVERIFY(!splitter->IsDragging());
    SendMouse(splitter, QEvent::MouseButtonRelease, QPoint(201, 50));
    // Too short for both minima: the top minimum wins.
    splitter->resize(600, 300);
    // 100 + 100 does not fit in 300 comfortably for the stored 200, so the top keeps its 100 and
    // the bottom pane starts at 101, 199 high.
    QCOMPARE(host.right->geometry(), QRect(0, 101, 600, 199));
}

void TestLayout::barCursor() {
    TestStore store;
    SplitHost host(&store.settings);
    Hover(host.splitter, QPoint(201, 80));
    // WA_SetCursor is set while the widget has its own cursor; hovering over the bar sets it to
    // the horizontal resize shape.
    QVERIFY(host.splitter->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(host.splitter->cursor().shape(), Qt::SizeHorCursor);
    Hover(host.splitter, QPoint(150, 80));
    // Hovering over a pane clears it again, so the panes show their own cursors.
    QVERIFY(!host.splitter->testAttribute(Qt::WA_SetCursor));
}

// ---- Window placement ---------------------------------------------------

void TestLayout::placementRecordLayout() {
    TestStore store;
    QWidget window;
    window.setGeometry(100, 120, 300, 200);
    WindowPlacementStore placements(&store.settings);
    // The record goes to the "Position" group under the window's name.
    QVERIFY(placements.SavePlacement(&window, kProgressWindowName, u"Position"_s));

    const QVariant value = store.settings.value(u"Position/"_s + kProgressWindowName);
    QCOMPARE(value.typeId(), int(QMetaType::QByteArray));
    const QByteArray bytes = value.toByteArray();
    // Eleven 32-bit fields; the rectangle is stored by its edges, 100 + 300 = 400 and 120 + 200 =
    // 320.
    QCOMPARE(bytes.size(), 44);
    // length, flags, show command, minimised and maximised positions, normal
    // rectangle as left, top, right, bottom; all 32-bit little-endian.
    QCOMPARE(bytes.toHex(), QByteArray("2c000000"
                                       "00000000"
                                       "01000000"
                                       "ffffffffffffffff"
                                       "ffffffffffffffff"
                                       "64000000"
                                       "78000000"
                                       "90010000"
                                       "40010000"));
    // The show override is written beside the record, 0 when none was read.
    QCOMPARE(store.settings.value(u"Position/Default"_s).toInt(), 0);
    // The store keeps the placement it last saved, byte for byte as written.
    QCOMPARE(placements.Placement().ToBytes(), bytes);

    // A maximised window saves its restored rectangle and the maximised state.
    window.show();
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(placements.SavePlacement(&window, kProgressWindowName, u"Position"_s));
    const QList<qint32> fields =
        Unpack(store.settings.value(u"Position/"_s + kProgressWindowName).toByteArray());
    QCOMPARE(fields.size(), 11);
    // Show command 3 is the maximised state, and the normal rectangle is still the restored one,
    // not the maximised geometry.
    QCOMPARE(fields[2], 3);
    QCOMPARE(fields.mid(7), (QList<qint32>{100, 120, 400, 320}));
}

void TestLayout::placementRoundTrip() {
    TestStore store;
    {
        QWidget window;
        window.setGeometry(50, 60, 320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        WindowPlacementStore placements(&store.settings);
        QVERIFY(placements.SavePlacement(&window, kMainWindowName, u"Position"_s));
    }

    QWidget window;
    window.setGeometry(10, 10, 100, 100);
    WindowPlacementStore placements(&store.settings);
    // Restoring takes the saved normal rectangle and the maximised command into a window at a
    // different place.
    QVERIFY(placements.RestorePlacement(&window, kMainWindowName, u"Position"_s));
    QCOMPARE(placements.Placement().NormalRect(), QRect(50, 60, 320, 240));
    QCOMPARE(placements.Placement().showCmd, WindowPlacement::kShowMaximized);
    window.show();
    QTRY_VERIFY(window.isMaximized());
    window.showNormal();
    // Leaving the maximised state returns the window to the saved rectangle.
    QTRY_COMPARE(window.geometry(), QRect(50, 60, 320, 240));

    // A normal window comes back normal, where it was.
    WindowPlacementStore saver(&store.settings);
    window.setGeometry(70, 80, 330, 250);
    // QTRY because a shown window's geometry can settle after the call.
    QTRY_COMPARE(window.geometry(), QRect(70, 80, 330, 250));
    QVERIFY(saver.SavePlacement(&window, kMainWindowName, u"Position"_s));
    QWidget other;
    WindowPlacementStore restorer(&store.settings);
    // Restored into a window that was never shown, it gets the saved rectangle and no maximised or
    // minimised state.
    QVERIFY(restorer.RestorePlacement(&other, kMainWindowName, u"Position"_s));
    QCOMPARE(other.geometry(), QRect(70, 80, 330, 250));
    QVERIFY(!(other.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)));
}

void TestLayout::firstRunPlacement() {
    TestStore store;
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    WindowPlacementStore placements(&store.settings);
    // Nothing stored: the restore fails, leaves the window's geometry as it was, and reads no
    // override.
    QVERIFY(!placements.RestorePlacement(&window, kMainWindowName, u"Position"_s));
    QCOMPARE(window.geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(WindowPlacementStore::ShowOverride(), 0);

    const QRect screen = window.screen()->availableGeometry();
    // The default keeps the window's size and centres it on the available area, with integer
    // division.
    const QRect centred(screen.x() + (screen.width() - 300) / 2,
                        screen.y() + (screen.height() - 200) / 2, 300, 200);
    QCOMPARE(placements.DefaultPlacement().NormalRect(), centred);
    // After a failed restore the current placement is the default one.
    QCOMPARE(placements.Placement(), placements.DefaultPlacement());

    // The default is worked out on the first restore only.
    window.setGeometry(0, 0, 500, 400);
    // Still failing, and the default stays centred for 300 by 200 although the window is now 500
    // by 400.
    QVERIFY(!placements.RestorePlacement(&window, kMainWindowName, u"Position"_s));
    QCOMPARE(placements.DefaultPlacement().NormalRect(), centred);
}

void TestLayout::showOverride_data() {
    // The stored show command, the record's flags, the override read from "Default", and the
    // command that should be used.
    QTest::addColumn<uint>("showCmd");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("override");
    QTest::addColumn<uint>("expected");

    // Override 1 keeps what was stored; 2, 3 and 4 force normal, maximised and minimised.
    QTest::newRow("1 leaves maximised") << 3u << 0u << 1 << 3u;
    QTest::newRow("1 leaves minimised") << 2u << 0u << 1 << 2u;
    QTest::newRow("2 makes normal") << 3u << 0u << 2 << 1u;
    QTest::newRow("3 maximises") << 1u << 0u << 3 << 3u;
    QTest::newRow("4 minimises") << 1u << 0u << 4 << 2u;
    // Without an override, minimised comes back normal, unless flag 2 marks it as minimised from
    // maximised; then it comes back maximised.
    QTest::newRow("none: minimised becomes normal") << 2u << 0u << 0 << 1u;
    QTest::newRow("none: minimised from maximised") << 2u << 2u << 0 << 3u;
    // An override of 7 behaves like none.
    QTest::newRow("other: minimised from maximised") << 2u << 2u << 7 << 3u;
    QTest::newRow("none: maximised stays") << 3u << 2u << 0 << 3u;
    QTest::newRow("none: normal stays") << 1u << 0u << 0 << 1u;
}

void TestLayout::showOverride() {
    QFETCH(uint, showCmd);
    QFETCH(uint, flags);
    QFETCH(int, override);
    QFETCH(uint, expected);
    QCOMPARE(WindowPlacementStore::AdjustedShowCommand(showCmd, flags, override), expected);
}

void TestLayout::storedOverrideApplies() {
    TestStore store;
    WindowPlacement normal;
    normal.SetNormalRect(QRect(40, 50, 300, 200));
    // A placement with a normal rectangle and, by default, the normal show command.
    store.settings.setValue(u"Position/"_s + kMainWindowName, normal.ToBytes());
    // Override 3 is meant to maximise the window whatever the record says.
    store.settings.setValue(u"Position/Default"_s, 3);

    QWidget window;
    WindowPlacementStore placements(&store.settings);
    QVERIFY(placements.RestorePlacement(&window, kMainWindowName, u"Position"_s));
    // ShowOverride is read without an instance: the value from the last restore.
    QCOMPARE(WindowPlacementStore::ShowOverride(), 3);
    // The record said normal; the override made it maximised.
    QCOMPARE(placements.Placement().showCmd, WindowPlacement::kShowMaximized);
    QVERIFY(window.windowState() & Qt::WindowMaximized);

    // Saving writes the override back as it was read.
    QVERIFY(placements.SavePlacement(&window, kMainWindowName, u"Position"_s));
    QCOMPARE(store.settings.value(u"Position/Default"_s).toInt(), 3);

    // Without an override, a window closed minimised comes back normal.
    store.settings.setValue(u"Position/Default"_s, 0);
    WindowPlacement minimised = normal;
    minimised.showCmd = WindowPlacement::kShowMinimized;
    store.settings.setValue(u"Position/"_s + kMainWindowName, minimised.ToBytes());
    QWidget other;
    WindowPlacementStore fresh(&store.settings);
    QVERIFY(fresh.RestorePlacement(&other, kMainWindowName, u"Position"_s));
    // The later restore read 0, replacing the earlier 3.
    QCOMPARE(WindowPlacementStore::ShowOverride(), 0);
    QVERIFY(!(other.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    // A window closed minimised comes back normal, at its saved rectangle.
    QCOMPARE(other.geometry(), QRect(40, 50, 300, 200));
}

void TestLayout::unreadablePlacement_data() {
    QTest::addColumn<QVariant>("value");

    // A record whose length field says 40 instead of 44.
    WindowPlacement wrongLength;
    wrongLength.length = 40;
    wrongLength.SetNormalRect(QRect(40, 50, 300, 200));
    // A default placement, whose normal rectangle is empty.
    WindowPlacement empty;
    // Twenty bytes, too few for the 11 fields.
    QTest::newRow("too short") << QVariant(QByteArray(20, '\1'));
    // A string rather than a byte array.
    QTest::newRow("text") << QVariant(QString(44, u'x'));
    QTest::newRow("wrong length field") << QVariant(wrongLength.ToBytes());
    QTest::newRow("empty rectangle") << QVariant(empty.ToBytes());
}

void TestLayout::unreadablePlacement() {
    QFETCH(QVariant, value);
    TestStore store;
    store.settings.setValue(u"Position/"_s + kMainWindowName, value);
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    WindowPlacementStore placements(&store.settings);
    // Every form is refused, the window keeps its geometry, and the store falls back to its
    // default placement.
    QVERIFY(!placements.RestorePlacement(&window, kMainWindowName, u"Position"_s));
    QCOMPARE(window.geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(placements.Placement(), placements.DefaultPlacement());
}

void TestLayout::dialogSavesPlacement() {
    TestStore store;
    RecordingSink sink;
    {
        // Held in a unique_ptr so the dialog is destroyed at the end of the block, which is when
        // it saves.
        auto dialog = std::make_unique<ProgressLikeDialog>();
        dialog->SetSettings(&store.settings);
        dialog->SetMessageSink(&sink);
        dialog->placementName = kProgressWindowName;
        dialog->setGeometry(30, 40, 420, 320);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Waits until the shown dialog really has this geometry, so the saved rectangle is the one
        // set here.
        QTRY_COMPARE(dialog->geometry(), QRect(30, 40, 420, 320));
    }
    const QList<qint32> fields =
        Unpack(store.settings.value(u"Position/"_s + kProgressWindowName).toByteArray());
    // Length 44, flags 0, normal show command 1, no minimised or maximised positions, and the
    // rectangle's edges 30 + 420 = 450 and 40 + 320 = 360.
    QCOMPARE(fields, (QList<qint32>{44, 0, 1, -1, -1, -1, -1, 30, 40, 450, 360}));
    QVERIFY(sink.messages.isEmpty());

    // Without a name, or never shown, nothing is written.
    store.settings.clear();
    {
        // Shown but without a placement name.
        ProgressLikeDialog unnamed;
        unnamed.SetSettings(&store.settings);
        unnamed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unnamed));
        // Named but never shown.
        ProgressLikeDialog unshown;
        unshown.SetSettings(&store.settings);
        unshown.placementName = kMainWindowName;
    }
    QVERIFY(store.settings.allKeys().isEmpty());
}

void TestLayout::failedSaveSaysSo() {
    QTemporaryDir dir;
    // A file where the store's folder should be: not even root can write.
    QFile blocker(dir.filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store's path runs through a plain file, so writing it must fail.
    QSettings unwritable(dir.filePath(u"blocker/store.ini"_s), QSettings::IniFormat);

    RecordingSink sink;
    {
        ProgressLikeDialog dialog;
        dialog.SetSettings(&unwritable);
        dialog.SetMessageSink(&sink);
        dialog.placementName = kProgressWindowName;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    // The failure reaches the sink as exactly this one message.
    QCOMPARE(sink.messages, QStringList{u"Fail to Save!"_s});
}

void TestLayout::fitInside_data() {
    QTest::addColumn<QRect>("area");
    // The available area, the stored window rectangle, the frame around it, and the minimum size.
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1600, 1000);
    QTest::newRow("fits: left alone") << screen << QRect(100, 100, 800, 600) << QMargins()
                                      << QSize() << QRect(100, 100, 800, 600);
    // A window exactly as large as the area stays as it is.
    QTest::newRow("fills the area exactly") << screen << screen << QMargins() << QSize() << screen;
    // Saved at scale 1 as 1200 x 750, read back at scale 2.
    QTest::newRow("twice the screen")
        << screen << QRect(200, 150, 2400, 1500) << QMargins() << QSize() << screen;
    // 400 + 599 ends at 999, 15 past the area's 984, so the window moves up 15 to 385.
    QTest::newRow("15 px below the bottom") << QRect(0, 0, 1280, 984) << QRect(200, 400, 600, 599)
                                            << QMargins() << QSize() << QRect(200, 385, 600, 599);
    // Only the position changes; x -300 moves to 0.
    QTest::newRow("off to the left")
        << screen << QRect(-300, 50, 400, 300) << QMargins() << QSize() << QRect(0, 50, 400, 300);
    // 1500 + 400 passes 1600, so x becomes 1200; y -40 becomes 0.
    QTest::newRow("off to the right and above")
        << screen << QRect(1500, -40, 400, 300) << QMargins() << QSize()
        << QRect(1200, 0, 400, 300);
    // Pulled back to the nearest place inside: 1600 - 400 = 1200 and 1000 - 300 = 700.
    QTest::newRow("wholly off the screen") << screen << QRect(5000, 3000, 400, 300) << QMargins()
                                           << QSize() << QRect(1200, 700, 400, 300);
    // The area starts at 27, so y 0 moves to 27.
    QTest::newRow("a panel on top") << QRect(0, 27, 1600, 973) << QRect(100, 0, 400, 300)
                                    << QMargins() << QSize() << QRect(100, 27, 400, 300);
    // The area of a second screen starts at x 1600, so x 1500 moves to 1600.
    QTest::newRow("second screen") << QRect(1600, 0, 1920, 1080) << QRect(1500, 100, 800, 600)
                                   << QMargins() << QSize() << QRect(1600, 100, 800, 600);
    // The frame counts: 600 + 400 plus a 4-pixel bottom frame reaches 1004, so the window moves up
    // 4.
    QTest::newRow("frame counted at the bottom")
        << screen << QRect(100, 600, 800, 400) << QMargins(4, 30, 4, 4) << QSize()
        << QRect(100, 596, 800, 400);
    // The window is shrunk so that it fits with its frame: 1600 - 8 = 1592 wide, 1000 - 34 = 966
    // high, at 4, 30.
    QTest::newRow("frame counted, too big")
        << screen << QRect(0, 0, 1600, 1000) << QMargins(4, 30, 4, 4) << QSize()
        << QRect(4, 30, 1592, 966);
    // The size is not cut below the minimum of 900 by 700; the top-left stays at the area's corner
    // instead.
    QTest::newRow("minimum wider than the area: top-left kept inside")
        << QRect(0, 0, 800, 600) << QRect(50, 50, 1000, 800) << QMargins() << QSize(900, 700)
        << QRect(0, 0, 900, 700);
    // The stored size is above the minimum, so nothing changes.
    QTest::newRow("minimum below the stored size changes nothing")
        << screen << QRect(10, 10, 500, 400) << QMargins() << QSize(300, 200)
        << QRect(10, 10, 500, 400);
}

void TestLayout::fitInside() {
    QFETCH(QRect, area);
    QFETCH(QRect, stored);
    QFETCH(QMargins, frame);
    QFETCH(QSize, minimum);
    QFETCH(QRect, expected);
    QCOMPARE(FitInside(stored, area, frame, minimum), expected);
}

void TestLayout::restoredWindowFitsTheScreen_data() {
    // Sizes are given as shares of the screen's available area, so rows fit any test screen.
    QTest::addColumn<double>("scale");  // of the stored size, to the screen's
    QTest::addColumn<double>("origin"); // where it starts, as a share of the screen
    QTest::addColumn<bool>("maximised");
    QTest::newRow("1.5 x the screen") << 1.5 << 0.0 << false;
    QTest::newRow("1.5 x the screen, closed maximised") << 1.5 << 0.0 << true;
    QTest::newRow("half the screen, off the bottom right") << 0.5 << 0.75 << false;
    QTest::newRow("as large as the screen") << 1.0 << 0.0 << false;
}

// A stored placement that does not fit: the window opens wholly on the
// screen, frame included, and as large as the screen allows.
void TestLayout::restoredWindowFitsTheScreen() {
    QFETCH(double, scale);
    QFETCH(double, origin);
    QFETCH(bool, maximised);
    TestStore store;
    // The available area of the primary screen, where the restored window is expected to open.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(int(area.width() * scale), int(area.height() * scale));
    WindowPlacement saved;
    saved.showCmd = maximised ? WindowPlacement::kShowMaximized : WindowPlacement::kShowNormal;
    saved.SetNormalRect(QRect(
        area.topLeft() + QPoint(int(area.width() * origin), int(area.height() * origin)), size));
    store.settings.setValue(u"Position/"_s + kProgressWindowName, saved.ToBytes());

    QWidget window;
    WindowPlacementStore placements(&store.settings);
    QVERIFY(placements.RestorePlacement(&window, kProgressWindowName, u"Position"_s));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A maximised record is checked after returning to normal, when the normal rectangle has been
    // fitted.
    if (maximised) {
        QTRY_VERIFY(window.isMaximized());
        window.showNormal();
        QTRY_VERIFY(!window.isMaximized());
    }
    // The whole frame must fit; QTRY because the window system can move the window after it is
    // shown.
    auto frameFits = [&] { return area.contains(window.frameGeometry()); };
    QTRY_VERIFY2(frameFits(), qPrintable(u"frame %1,%2 %3x%4"_s.arg(window.frameGeometry().x())
                                             .arg(window.frameGeometry().y())
                                             .arg(window.frameGeometry().width())
                                             .arg(window.frameGeometry().height())));
    // The frame's share of the size, so stored size plus frame can be compared with the area.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    // As large as stored plus frame, but no larger than the area: 1.5 times the screen comes out
    // exactly as large as the area.
    QCOMPARE(window.frameGeometry().size(), (size + frame).boundedTo(area.size()));
}

// Creates the application, runs every private slot in order, and returns the number of failures;
// the moc include is needed because the Q_OBJECT class lives in this source.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
