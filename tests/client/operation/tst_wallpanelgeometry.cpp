// The wall panel's geometry: units and grid cells laid out from the panel
// size, the panel's own resize to whole cells, scaling between panel and
// wall pixels, hit tests on shared edges, what is painted, the grid count
// and its dialog, and walls that have no units.

#include "operation/cgridlinesetdlg.h"
#include "operation/wallpanel.h"

#include "messageboxrecorder.h"
#include "simaddress.h"
#include "simthread.h"
#include "simwallcontroller.h"
#include "wallpaneltestsupport.h"
#include "widgettest.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace ClientLib;
using namespace WallPanelTest;

namespace {

// Runs the wall panel against a simulated wall controller that listens on node 1 for the whole
// test case; initTestCase starts it and cleanupTestCase shuts it down. Each test builds a Host
// around a panel of a chosen size, and show() gives the panel a rows x cols wall aimed at that
// node, then checks that the panel connected. Layout, hit tests and scaling are read back through
// the panel's accessors, and painting through a grabbed image. A MessageBoxRecorder made in init
// collects message boxes, and cleanup fails the test if any were recorded, then releases the wall.
QRECT qrect(int x, int y, int w, int h)
{
    return QRECT(x, y, w, h);
}

// Background colour of the panel's area; painted pixels are compared with it to tell lines and
// borders from empty space.
const QColor kLightGrey(QStringLiteral("lightgrey"));

} // namespace

// Lets QRECT serve as a column type in the data-driven tests and be read back with QFETCH.
Q_DECLARE_METATYPE(QRECT)

class TestWallPanelGeometry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void layoutFromPanelSize_data();
    void layoutFromPanelSize();
    void gridCellsTileTheirUnit();
    void scaling_data();
    void scaling();
    void hitTestsOnSharedEdges();
    void narrowPanelScalesToNothing();
    void paintsGridLinesAtTheTruncatedStep();
    void withoutWallNothingIsPaintedOrLaidOut();
    void gridCountZeroBecomesOne();
    void wallWithoutUnitsLaysOutNothing_data();
    void wallWithoutUnitsLaysOutNothing();
    void gridDialogIsDeletedAfterItsFinishedSignal();

private:
    // The panel of `host` showing a wall of rows x cols units of 1920 x 1080.
    void show(Host& host, quint8 rows, quint8 cols, quint16 unitWidth = 1920, quint16 unitHeight = 1080);

    SimThread* m_thread = nullptr;
    SimWallController* m_controller = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
    // Holds the wall given to the panel; it lives until cleanup resets it after each test.
    std::unique_ptr<WALL_RESOURCE> m_wall;
};

void TestWallPanelGeometry::initTestCase()
{
    m_thread = new SimThread;
    m_controller = m_thread->create<SimWallController>();
    // The isConnected check in show() depends on this listener on node 1.
    QVERIFY(m_controller->listen(SimAddress::node(1), SimWallController::kPort));
}

void TestWallPanelGeometry::init()
{
    m_boxes = new MessageBoxRecorder;
}

void TestWallPanelGeometry::cleanup()
{
    // Any message box raised during a test makes it fail here.
    QCOMPARE(m_boxes->boxes.size(), 0);
    delete m_boxes;
    m_boxes = nullptr;
    m_wall.reset();
}

void TestWallPanelGeometry::cleanupTestCase()
{
    m_controller->shutdown();
    delete m_thread;
}

void TestWallPanelGeometry::show(Host& host, quint8 rows, quint8 cols, quint16 unitWidth, quint16 unitHeight)
{
    // The wall names the same node the controller listens on, which is what lets the panel
    // connect.
    m_wall = wall(rows, cols, unitWidth, unitHeight, SimAddress::nodeText(1));
    WALL_RESOURCE* w = m_wall.get();
    host.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.host));
    host.panel->setWall(&w);
    QVERIFY(host.panel->isConnected());
}

void TestWallPanelGeometry::layoutFromPanelSize_data()
{
    QTest::addColumn<QSize>("panelSize");
    QTest::addColumn<float>("cellWidth");
    QTest::addColumn<float>("cellHeight");
    QTest::addColumn<QSize>("settledSize");
    QTest::addColumn<QRECT>("lastUnitPanel");

    // Both rows fit cell = (side - 1) / count truncated and a settled side of cell * count + 1:
    // 600 / 3 = 200 and 300 / 2 = 150 give back 601 x 301, so the last unit, column 2 and row 1,
    // sits at (400, 150).
    QTest::newRow("601 x 301 keeps its size") << QSize(601, 301) << 200.f << 150.f << QSize(601, 301)
                                               << qrect(400, 150, 200, 150);
    // 649 / 3 = 216.33 and 319 / 2 = 159.5 truncate to 216 and 159, so the panel shrinks itself to
    // 216 * 3 + 1 = 649 by 159 * 2 + 1 = 319.
    QTest::newRow("650 x 320 shrinks to whole cells") << QSize(650, 320) << 216.f << 159.f << QSize(649, 319)
                                                       << qrect(432, 159, 216, 159);
}

void TestWallPanelGeometry::layoutFromPanelSize()
{
    QFETCH(QSize, panelSize);
    QFETCH(float, cellWidth);
    QFETCH(float, cellHeight);
    QFETCH(QSize, settledSize);
    QFETCH(QRECT, lastUnitPanel);

    Host host(panelSize);
    show(host, 2, 3);
    WallPanel* panel = host.panel;
    QCOMPARE(panel->cellWidth(), cellWidth);
    QCOMPARE(panel->cellHeight(), cellHeight);
    QTRY_COMPARE(panel->size(), settledSize);
    // The panel's own resize lays nothing out a second time.
    QCOMPARE(panel->cellWidth(), cellWidth);

    const QVector<WallPanel::UnitCell>& units = panel->unitCells();
    // Units are numbered row by row: index i is row i / 3 and column i % 3.
    QCOMPARE(units.size(), 6);
    for (int i = 0; i < units.size(); ++i) {
        QCOMPARE(units.at(i).index, i);
        QCOMPARE(units.at(i).row, i / 3);
        QCOMPARE(units.at(i).col, i % 3);
    }
    const WallPanel::UnitCell& last = units.last();
    QCOMPARE(last.panelRect, lastUnitPanel);
    // Wall coordinates come from the unit size alone: column 2 times 1920 gives 3840, and row 1
    // times 1080 gives 1080.
    QCOMPARE(last.wallRect, qrect(3840, 1080, 1920, 1080));

    // Once the panel's own resize is over, a resize from outside lays the
    // cells out again.
    QCoreApplication::processEvents();
    // 300 / 3 gives a cell width of 100, and 100 * 3 + 1 keeps the width at 301.
    panel->resize(301, 301);
    QCOMPARE(panel->cellWidth(), 100.f);
    QTRY_COMPARE(panel->size(), QSize(301, 301));
}

void TestWallPanelGeometry::gridCellsTileTheirUnit()
{
    Host host(QSize(601, 301));
    show(host, 2, 3);
    WallPanel* panel = host.panel;
    // A grid of 3 splits each of the six units into 3 x 3 cells, stored unit after unit and row by
    // row inside each unit.
    panel->clickWallGrid(3);
    QCOMPARE(panel->gridCount(), 3u);
    const QVector<WallPanel::GridCell>& cells = panel->gridCells();
    QCOMPARE(cells.size(), 6 * 9);

    // The first unit (0, 0, 200, 150): x edges 0, 67, 133, 200; y edges 0, 50, 100, 150.
    const QList<QRECT> firstRow = {qrect(0, 0, 67, 50), qrect(67, 0, 66, 50), qrect(133, 0, 67, 50)};
    for (int j = 0; j < 3; ++j)
        QCOMPARE(cells.at(j).panelRect, firstRow.at(j));
    // Cell 8 is the first unit's last cell, at row 2 and column 2.
    QCOMPARE(cells.at(8).panelRect, qrect(133, 100, 67, 50));
    // Wall cells of 640 x 360; the last unit's last cell ends on the wall's corner.
    QCOMPARE(cells.at(0).wallRect, qrect(0, 0, 640, 360));
    QCOMPARE(cells.at(4).wallRect, qrect(640, 360, 640, 360));
    // The last unit at (3840, 1080) plus two wall cells each way gives 3840 + 1280 = 5120 and 1080
    // + 720 = 1800.
    QCOMPARE(cells.last().wallRect, qrect(5120, 1800, 640, 360));
    // The second unit's cells follow the first unit's nine.
    QCOMPARE(cells.at(9).panelRect, qrect(200, 0, 67, 50));
    QCOMPARE(cells.at(9).wallRect, qrect(1920, 0, 640, 360));

    // Uneven sizes still tile without gaps.
    panel->clickWallGrid(4);
    // The loop checks that each of the first unit's four top cells starts where the one before it
    // ended, and that the row ends at the unit's width of 200.
    QCOMPARE(panel->gridCells().size(), 6 * 16);
    int x = 0;
    for (int j = 0; j < 4; ++j) {
        const QRECT& r = panel->gridCells().at(j).panelRect;
        QCOMPARE(r.x, x);
        x += r.w;
    }
    QCOMPARE(x, 200);
}

void TestWallPanelGeometry::scaling_data()
{
    QTest::addColumn<bool>("toPanel");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    // Unit width 1920 on cells of 200 pixels: 9.6 wall pixels to one.
    QTest::newRow("wall 960 -> 100") << true << 960 << 100;
    QTest::newRow("wall 1920 -> 200") << true << 1920 << 200;
    // 1000 / 9.6 = 104.17, which comes out as 104.
    QTest::newRow("wall 1000 -> 104") << true << 1000 << 104;
    QTest::newRow("panel 100 -> 960") << false << 100 << 960;
    // 101 * 9.6 = 969.6 comes out as 970, so panel to wall rounds to the nearest value rather than
    // truncating.
    QTest::newRow("panel 101 -> 970") << false << 101 << 970;
    // 67 * 9.6 = 643.2 comes out as 643, the wall width of a 67-pixel grid column.
    QTest::newRow("panel 67 -> 643") << false << 67 << 643;
}

void TestWallPanelGeometry::scaling()
{
    QFETCH(bool, toPanel);
    QFETCH(int, from);
    QFETCH(int, to);

    Host host(QSize(601, 301));
    show(host, 2, 3);
    if (toPanel) {
        QRECT panel;
        // x and w carry the same value, so each row checks that both position and width are
        // scaled.
        host.panel->wallToPanel(tagWINPOSITION{from, 0, quint32(from), 0}, panel);
        QCOMPARE(panel.x, to);
        QCOMPARE(panel.w, to);
    } else {
        tagWINPOSITION wall;
        host.panel->panelToWall(qrect(from, 0, from, 0), wall);
        QCOMPARE(wall.x, to);
        QCOMPARE(wall.w, quint32(to));
    }
}

void TestWallPanelGeometry::hitTestsOnSharedEdges()
{
    Host host(QSize(601, 301));
    show(host, 2, 3);
    WallPanel* panel = host.panel;
    panel->clickWallGrid(1);
    QRECT cell;
    // x = 200 is the edge between the first and second unit; the forward test (false) gives the
    // cell to the right, the reverse test (true) the one to the left.
    QVERIFY(panel->gridCellAt(QPoint(200, 10), cell, false));
    QCOMPARE(cell, qrect(1920, 0, 1920, 1080));
    QVERIFY(panel->gridCellAt(QPoint(200, 10), cell, true));
    QCOMPARE(cell, qrect(0, 0, 1920, 1080));
    // (200, 150) is the corner of four units: forward gives unit 4 at (1920, 1080), and reverse
    // gives unit 0 at the origin.
    QVERIFY(panel->unitCellAt(QPoint(200, 150), cell, false));
    QCOMPARE(cell, qrect(1920, 1080, 1920, 1080));
    QVERIFY(panel->unitCellAt(QPoint(200, 150), cell, true));
    QCOMPARE(cell, qrect(0, 0, 1920, 1080));
    // The outer edges: the forward test stops short of them, the reverse one reaches them.
    QVERIFY(!panel->unitCellAt(QPoint(600, 10), cell, false));
    QVERIFY(panel->unitCellAt(QPoint(600, 10), cell, true));
    QVERIFY(!panel->unitCellAt(QPoint(0, 0), cell, true));
    QVERIFY(panel->unitCellAt(QPoint(0, 0), cell, false));
    // A point left of the panel hits nothing.
    QVERIFY(!panel->gridCellAt(QPoint(-1, 5), cell, false));
}

void TestWallPanelGeometry::narrowPanelScalesToNothing()
{
    Host host(QSize(3, 301));
    show(host, 2, 3);
    // (3 - 1) / 3 truncates to a cell width of 0.
    QCOMPARE(host.panel->cellWidth(), 0.f);
    QRECT panel = qrect(1, 2, 3, 4);
    host.panel->wallToPanel(tagWINPOSITION{960, 540, 1920, 1080}, panel);
    // With a zero cell width the result is all zeros, overwriting whatever the rectangle held.
    QCOMPARE(panel, qrect(0, 0, 0, 0));
}

void TestWallPanelGeometry::paintsGridLinesAtTheTruncatedStep()
{
    Host host(QSize(601, 301));
    show(host, 2, 3);
    host.panel->clickWallGrid(3);
    const QImage image = host.panel->grab().toImage();
    const auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
    // Vertical lines at 66 and 132 (the step 200 / 3 truncated), not at the cell edges 67 and 133.
    QVERIFY(at(66, 25).lightness() > kLightGrey.lightness());
    QVERIFY(at(132, 25).lightness() > kLightGrey.lightness());
    QCOMPARE(at(67, 25), kLightGrey);
    QCOMPARE(at(133, 25), kLightGrey);
    // Horizontal lines at 50 and 100 inside the unit.
    QVERIFY(at(20, 50).lightness() > kLightGrey.lightness());
    // The line is one pixel thick: the row below y = 50 is background again.
    QCOMPARE(at(20, 51), kLightGrey);
    // Unit borders in black, the area around them in light grey.
    QCOMPARE(at(0, 20), QColor(Qt::black));
    QCOMPARE(at(200, 20), QColor(Qt::black));
    QCOMPARE(at(20, 150), QColor(Qt::black));
    QCOMPARE(at(20, 20), kLightGrey);
}

void TestWallPanelGeometry::withoutWallNothingIsPaintedOrLaidOut()
{
    Host host(QSize(601, 301));
    host.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.host));
    WallPanel* panel = host.panel;
    const QImage image = panel->grab().toImage();
    // Samples every 25 pixels; with no wall, none of the sampled pixels is the light-grey
    // background.
    for (int y = 0; y < image.height(); y += 25)
        for (int x = 0; x < image.width(); x += 25)
            QVERIFY(QColor(image.pixel(x, y)) != kLightGrey);
    panel->resize(400, 200);
    // A resize without a wall computes no cells.
    QCOMPARE(panel->cellWidth(), 0.f);
    QVERIFY(panel->unitCells().isEmpty());
    // The count is stored even though there is nothing to lay out.
    panel->clickWallGrid(3);
    QCOMPARE(panel->gridCount(), 3u);
    QVERIFY(panel->gridCells().isEmpty());
}

void TestWallPanelGeometry::gridCountZeroBecomesOne()
{
    Host host(QSize(601, 301));
    host.panel->clickWallGrid(0);
    // Before a wall is set, a count of 0 is stored as given.
    QCOMPARE(host.panel->gridCount(), 0u);
    show(host, 2, 3);
    // Setting the wall lifts the count to 1, so each unit gets exactly one grid cell.
    QCOMPARE(host.panel->gridCount(), 1u);
    QCOMPARE(host.panel->gridCells().size(), 6);
}

void TestWallPanelGeometry::wallWithoutUnitsLaysOutNothing_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("no rows") << 0 << 3;
    QTest::newRow("no columns") << 2 << 0;
    QTest::newRow("neither") << 0 << 0;
}

void TestWallPanelGeometry::wallWithoutUnitsLaysOutNothing()
{
    QFETCH(int, rows);
    QFETCH(int, cols);

    Host host(QSize(601, 301));
    show(host, quint8(rows), quint8(cols));
    WallPanel* panel = host.panel;
    // Zero rows or columns leave both cell sizes at 0, and neither the resize nor the new grid
    // count below changes the empty layout.
    QCOMPARE(panel->cellWidth(), 0.f);
    QCOMPARE(panel->cellHeight(), 0.f);
    QVERIFY(panel->unitCells().isEmpty());
    QVERIFY(panel->gridCells().isEmpty());
    panel->resize(500, 250);
    panel->clickWallGrid(2);
    QVERIFY(panel->gridCells().isEmpty());
    QRECT r = qrect(1, 1, 1, 1);
    panel->wallToPanel(tagWINPOSITION{100, 100, 100, 100}, r);
    QCOMPARE(r, qrect(0, 0, 0, 0));
    // Unlike a panel without a wall, this one paints its background light grey.
    QCOMPARE(QColor(panel->grab().toImage().pixel(10, 10)), kLightGrey);
}

void TestWallPanelGeometry::gridDialogIsDeletedAfterItsFinishedSignal()
{
    Host host(QSize(601, 301));
    show(host, 2, 3);
    WallPanel* panel = host.panel;
    panel->clickWallGrid(5);
    QPointer<CGridLineSetDlg> dialog;
    // The dialog is looked up among top-level widgets because it is shown without a parent.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CGridLineSetDlg*>(w))
            dialog = d;
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->parent());

    // Still there once every handler of finished has run, gone at the next turn.
    bool aliveAfterFinished = false;
    // This handler runs during the OK click below; the QPointer check after the click shows that
    // the dialog still existed once it ran.
    connect(dialog.data(), &QDialog::rejected, [&] { aliveAfterFinished = true; });
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit")), "3");
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    QVERIFY(aliveAfterFinished);
    QVERIFY(dialog);
    QCOMPARE(panel->gridCount(), 3u);
    QCOMPARE(panel->gridCells().size(), 6 * 9);
    // The QPointer turns null once the dialog is destroyed, and QTRY_VERIFY keeps processing
    // events until then.
    QTRY_VERIFY(!dialog);
}

VELMORANT_WIDGET_TEST_MAIN(TestWallPanelGeometry)
#include "tst_wallpanelgeometry.moc"
