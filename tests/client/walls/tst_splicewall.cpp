// The wall grid and the node list on their own: where the cells lie, which
// cell a point falls in, what a drop of a node text does (and that any
// other text does nothing), the master and clear actions of the cell menu,
// grids of no row or column, and what a drag from the node list carries.

#include "walls/cdevnodelist.h"
#include "walls/csplicewall.h"
#include "widgets/customlabel.h"

#include "widgettest.h"

#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <memory>

using ClientLib::NODE;

namespace {

// Counts bytes of the fixed-size ip buffer up to its first NUL, or the whole buffer if there is
// none. An empty buffer gives an empty string, which is how the tests tell an unfilled node.
QString addressOf(const NODE* node)
{
    return QString::fromUtf8(node->ip, int(qstrnlen(node->ip, sizeof node->ip)));
}

// A grid of rows × columns cells at a fixed size, shown.
struct Grid
{
    // The counts go in as decimal text because the setters take strings. resetNodes then builds
    // the nodes that node() looks up by row and column, after the wall already has its size.
    Grid(int rows, int cols, QSize size = QSize(301, 201))
    {
        wall.resize(size);
        wall.setRowCount(QString::number(rows));
        wall.setColumnCount(QString::number(cols));
        wall.resetNodes();
        wall.show();
    }

    // Searches getNodes() one by one for the node at (row, col). It returns nullptr when no node
    // sits there, for example after zero counts. The tests dereference the result directly, so
    // they only ask for positions the grid holds.
    NODE* node(int row, int col)
    {
        const QVector<NODE*> nodes = wall.getNodes();
        for (NODE* n : nodes)
            if (n->row == row && n->col == col)
                return n;
        return nullptr;
    }

    // The label drawn at a point of the grid.
    CustomLabel* labelAt(QPoint pos)
    {
        // findChildren searches all descendants. The first label whose geometry contains pos wins,
        // and nullptr means no label covers that point.
        const QList<CustomLabel*> labels = wall.findChildren<CustomLabel*>();
        for (CustomLabel* l : labels)
            if (l->geometry().contains(pos))
                return l;
        return nullptr;
    }

    // The labels inside the grid, left to right then top to bottom.
    QList<QRect> drawnCells()
    {
        QList<QRect> out;
        // Only labels whose geometry meets the wall's own rectangle count, so a label lying wholly
        // outside the widget is left out. For a 2 × 3 grid this gives 6 rectangles, although
        // getNodes() holds 12 nodes.
        const QList<CustomLabel*> labels = wall.findChildren<CustomLabel*>();
        for (const CustomLabel* l : labels)
            if (wall.rect().intersects(l->geometry()))
                out << l->geometry();
        // Sorting by y first and then x gives row-major order, matching placement_data's lists:
        // {201, 2} comes before {2, 151}.
        std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        return out;
    }

    bool drop(const QString& text, QPoint pos)
    {
        // Sends a drag-enter and then a drop straight to the wall, both carrying text-only data
        // and allowing copy or move, with no real drag loop. The stack data outlives both
        // synchronous sendEvent calls. The result is whether the wall accepted the drop event.
        QMimeData data;
        data.setText(text);
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&wall, &enter);
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&wall, &drop);
        return drop.isAccepted();
    }

    // A right press at pos, the menu shown and dismissed, then one of its
    // actions as if chosen there. False when no menu came up.
    bool menuAction(QPoint pos, const QString& action)
    {
        QMenu* menu = wall.cellMenu();
        bool shown = false;
        // On aboutToShow, records that the menu came up and queues a zero-delay close, so the menu
        // shuts at the next event-loop pass instead of waiting for a user.
        const QMetaObject::Connection c = QObject::connect(menu, &QMenu::aboutToShow, menu, [&shown, menu] {
            shown = true;
            QTimer::singleShot(0, menu, &QMenu::close);
        });
        QTest::mousePress(&wall, Qt::RightButton, Qt::NoModifier, pos);
        QTest::mouseRelease(&wall, Qt::RightButton, Qt::NoModifier, pos);
        // Disconnecting right after the click keeps handlers from piling up over repeated calls on
        // the same menu.
        QObject::disconnect(c);
        if (!shown)
            return false;
        // Triggers every action whose text matches exactly, after the menu has closed. A text with
        // no matching action triggers nothing but still returns true, because the menu did show.
        const QList<QAction*> actions = menu->actions();
        for (QAction* a : actions)
            if (a->text() == action)
                a->trigger();
        return true;
    }

    CSpliceWall wall;
};

// The middle of cell (row, col) of a 301 × 201 grid of 2 rows and 3 columns.
QPoint middle(int row, int col)
{
    // Valid only for the 301 × 201 wall of 2 × 3 cells, whose cells start every 100 pixels. For
    // example, cell (1, 2) gives (250, 150).
    return QPoint(col * 100 + 50, row * 100 + 50);
}

} // namespace

class TestSpliceWall : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void resizeKeepsThePlacedNodes();
    void hitTest_data();
    void hitTest();
    void resetNodesHoldsTheSpareRowAndColumn();
    void zeroCounts_data();
    void zeroCounts();
    void dropPlacesAnOutputInOneCell();
    void badDropTexts_data();
    void badDropTexts();
    void dropOutsideEveryCell();
    void masterAndClearLabels();
    void setNodesShowsStoredCells();
    void nodeListDragCarriesTheNodeText();
};

void TestSpliceWall::placement_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QList<QRect>>("cells");

    // Inner sizes (W - 2C - 2) / C and (H - 2R - 2) / R, offsets 2 + 2i + i·size.
    QTest::newRow("1 x 3, W 301") << QSize(301, 100) << 1 << 3
                                  << QList<QRect>{{2, 2, 97, 96}, {101, 2, 97, 96}, {201, 2, 97, 96}};
    // Inner height (301 - 6 - 2) / 3 = 97, and inner width 100 - 2 - 2 = 96 for the single column.
    QTest::newRow("3 x 1, H 301") << QSize(100, 301) << 3 << 1
                                  << QList<QRect>{{2, 2, 96, 97}, {2, 101, 96, 97}, {2, 201, 96, 97}};
    // Inner width (400 - 4 - 2) / 2 = 197 and height (300 - 4 - 2) / 2 = 147. The second column
    // starts at 2 + 2 + 197 = 201 and the second row at 2 + 2 + 147 = 151.
    QTest::newRow("2 x 2") << QSize(400, 300) << 2 << 2
                           << QList<QRect>{{2, 2, 197, 147}, {201, 2, 197, 147},
                                           {2, 151, 197, 147}, {201, 151, 197, 147}};
}

void TestSpliceWall::placement()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QList<QRect>, cells);
    Grid grid(rows, cols, size);
    // Compares the whole ordered list, so an extra drawn label or a shifted cell fails the row.
    QCOMPARE(grid.drawnCells(), cells);
}

void TestSpliceWall::resizeKeepsThePlacedNodes()
{
    Grid grid(1, 3, QSize(301, 100));
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), QPoint(150, 50)));
    // After the resize, the middle cell must be (601 - 6 - 2) / 3 = 197 wide and 200 - 4 = 196
    // tall. The dropped output must stay in node (0, 1) rather than being lost in the relayout.
    grid.wall.resize(601, 200);
    QCOMPARE(grid.drawnCells().value(1), QRect(201, 2, 197, 196));
    // The label shows an empty first line, because the cell is not the master, followed by a
    // newline and the dropped text.
    QCOMPARE(grid.labelAt(QPoint(300, 100))->text(), QStringLiteral("\n10.0.0.7-2"));
    QCOMPARE(addressOf(grid.node(0, 1)), QStringLiteral("10.0.0.7"));
}

void TestSpliceWall::hitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("row"); // -1: no cell
    QTest::addColumn<int>("col");

    // W 301, H 201, 2 rows and 3 columns: bands of 100 pixels.
    QTest::newRow("x 1") << QPoint(1, 1) << 0 << 0; // (0, 0) would be the middle to QTest
    QTest::newRow("x 99") << QPoint(99, 50) << 0 << 0;
    QTest::newRow("x 100") << QPoint(100, 50) << 0 << 1;
    QTest::newRow("x 201") << QPoint(201, 150) << 1 << 2;
    QTest::newRow("x 299") << QPoint(299, 199) << 1 << 2;
    // Three bands of 100 end at x 299 and two end at y 199, so x 300 and y 200 fall in the
    // remainder. Row -1 there means no cell.
    QTest::newRow("x 300: right remainder") << QPoint(300, 50) << -1 << -1;
    QTest::newRow("y 200: bottom remainder") << QPoint(50, 200) << -1 << -1;
}

void TestSpliceWall::hitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(int, row);
    QFETCH(int, col);
    Grid grid(2, 3);
    grid.node(1, 1)->master = 1; // a press on no cell takes the mark away
    // The master action marks only the cell the press hit, so the set of master nodes shows which
    // cell, if any, pos reached.
    QVERIFY(grid.menuAction(pos, QStringLiteral("设置主控")));
    QList<QPoint> masters;
    const QVector<NODE*> nodes = grid.wall.getNodes();
    for (const NODE* n : nodes)
        if (n->master)
            masters << QPoint(n->col, n->row);
    QCOMPARE(masters, row < 0 ? QList<QPoint>() : QList<QPoint>{QPoint(col, row)});
}

void TestSpliceWall::resetNodesHoldsTheSpareRowAndColumn()
{
    Grid grid(2, 3);
    const QVector<NODE*> nodes = grid.wall.getNodes();
    // A 2 × 3 grid holds (2 + 1) × (3 + 1) = 12 nodes: one spare row and one spare column. Every
    // node starts with channel 255, no master mark and an empty address.
    QCOMPARE(nodes.size(), 12);
    for (const NODE* n : nodes) {
        QCOMPARE(int(n->channel), 255);
        QCOMPARE(int(n->master), 0);
        QVERIFY(addressOf(n).isEmpty());
    }
    // Every drawn cell takes an output; the spare row and column none.
    int channel = 1;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            QVERIFY(grid.drop(QStringLiteral("10.0.0.%1-%2").arg(r + 1).arg(channel++), middle(r, c)));
    int filled = 0;
    for (const NODE* n : nodes) {
        const bool spare = n->row == 2 || n->col == 3;
        QCOMPARE(addressOf(n).isEmpty(), spare);
        filled += spare ? 0 : 1;
    }
    QCOMPARE(filled, 6);
    // Cell (1, 2) received channel 6, and the node stores the text's channel minus one.
    QCOMPARE(int(grid.node(1, 2)->channel), 5);
    QCOMPARE(grid.drawnCells().size(), 6);
}

void TestSpliceWall::zeroCounts_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::newRow("no rows") << "0" << "3";
    QTest::newRow("no columns") << "2" << "0";
    // An empty row text must act like a count of 0.
    QTest::newRow("rows cleared") << "" << "3";
    QTest::newRow("neither") << "0" << "0";
}

void TestSpliceWall::zeroCounts()
{
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    // Starting from a filled 2 × 3 grid makes the zero counts tear down existing nodes and labels.
    Grid grid(2, 3);
    grid.wall.setRowCount(rows);
    grid.wall.setColumnCount(cols);
    grid.wall.resetNodes();
    QVERIFY(grid.wall.getNodes().isEmpty());
    QVERIFY(grid.wall.findChildren<CustomLabel*>().isEmpty());
    // Even given a node, the wall keeps no nodes while it has no cells.
    grid.wall.setNodes(QVector<NODE>(1));
    QVERIFY(grid.wall.getNodes().isEmpty());
    // With no cells, a right press brings up no menu and a drop is refused.
    QVERIFY(!grid.menuAction(QPoint(10, 10), QStringLiteral("设置主控")));
    QVERIFY(!grid.drop(QStringLiteral("10.0.0.7-2"), QPoint(10, 10)));
    grid.wall.resize(400, 300);
    QVERIFY(!grid.wall.grab().isNull()); // only the border is painted
}

void TestSpliceWall::dropPlacesAnOutputInOneCell()
{
    Grid grid(2, 3);
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), middle(0, 1)));
    QCOMPARE(addressOf(grid.node(0, 1)), QStringLiteral("10.0.0.7"));
    // The text's channel 2 is stored as 1.
    QCOMPARE(int(grid.node(0, 1)->channel), 1);
    CustomLabel* first = grid.labelAt(middle(0, 1));
    QCOMPARE(first->text(), QStringLiteral("\n10.0.0.7-2"));
    QCOMPARE(first->m_text, first->text());

    // The same output again moves it.
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), middle(1, 1)));
    // Moving an output resets its old cell to an empty address and channel 255, and clears the old
    // label's text.
    QVERIFY(addressOf(grid.node(0, 1)).isEmpty());
    QCOMPARE(int(grid.node(0, 1)->channel), 255);
    QCOMPARE(first->text(), QString());
    QCOMPARE(grid.labelAt(middle(1, 1))->text(), QStringLiteral("\n10.0.0.7-2"));

    // Another channel of the same device leaves it where it is; a drop on a
    // filled cell replaces what was there.
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-1"), middle(1, 2)));
    // The first output stays at (1, 1) with stored channel 1.
    QCOMPARE(int(grid.node(1, 1)->channel), 1);
    QVERIFY(grid.drop(QStringLiteral("192.168.100.200-255"), middle(1, 2)));
    QCOMPARE(addressOf(grid.node(1, 2)), QStringLiteral("192.168.100.200"));
    // Channel 255, the top of the accepted range, is stored as 254; badDropTexts rejects 0 and
    // 256.
    QCOMPARE(int(grid.node(1, 2)->channel), 254);
    QCOMPARE(grid.labelAt(middle(1, 2))->text(), QStringLiteral("\n192.168.100.200-255"));
}

void TestSpliceWall::badDropTexts_data()
{
    QTest::addColumn<QString>("text");
    // Each text must be refused both on an occupied cell and on an empty one, leaving every node
    // as it was.
    QTest::newRow("no dash") << "10.0.0.7";
    QTest::newRow("channel 0") << "10.0.0.7-0";
    QTest::newRow("channel 256") << "10.0.0.7-256";
    QTest::newRow("address of 20 bytes") << "10.0.0.77777777777777-1";
    QTest::newRow("not an address") << "信号源-1";
    QTest::newRow("empty") << "";
    QTest::newRow("two dashes") << "10.0.0.7-1-1";
}

void TestSpliceWall::badDropTexts()
{
    QFETCH(QString, text);
    Grid grid(2, 3);
    // A valid output goes in first so the test can see that a refused drop leaves an occupied cell
    // intact.
    QVERIFY(grid.drop(QStringLiteral("10.0.0.9-1"), middle(0, 0)));
    QVERIFY(!grid.drop(text, middle(0, 0)));
    QVERIFY(!grid.drop(text, middle(1, 2)));
    QCOMPARE(addressOf(grid.node(0, 0)), QStringLiteral("10.0.0.9"));
    const QVector<NODE*> nodes = grid.wall.getNodes();
    // Every other node must still be empty with channel 255.
    for (const NODE* n : nodes)
        if (n->row != 0 || n->col != 0)
            QVERIFY(addressOf(n).isEmpty() && n->channel == 255);
}

void TestSpliceWall::dropOutsideEveryCell()
{
    Grid grid(2, 3);
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), middle(0, 0)));
    QVERIFY(grid.drop(QStringLiteral("10.0.0.8-1"), middle(0, 1)));
    // In the right-hand remainder: no cell takes it, the cell that held it lets go.
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), QPoint(300, 50)));
    QVERIFY(addressOf(grid.node(0, 0)).isEmpty());
    QCOMPARE(addressOf(grid.node(0, 1)), QStringLiteral("10.0.0.8"));
    // No node keeps the address at all, so the output was removed rather than moved.
    for (const NODE* n : grid.wall.getNodes())
        QVERIFY(addressOf(n) != QStringLiteral("10.0.0.7"));
}

void TestSpliceWall::masterAndClearLabels()
{
    Grid grid(2, 3);
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), middle(0, 1)));
    QVERIFY(grid.drop(QStringLiteral("10.0.0.8-1"), middle(1, 0)));
    CustomLabel* a = grid.labelAt(middle(0, 1));
    CustomLabel* b = grid.labelAt(middle(1, 0));
    CustomLabel* empty = grid.labelAt(middle(1, 2));

    QVERIFY(grid.menuAction(middle(0, 1), QStringLiteral("设置主控")));
    QCOMPARE(a->text(), QStringLiteral("主控\n10.0.0.7-2"));
    QCOMPARE(a->m_text, a->text());
    // Only one cell carries the mark: marking (1, 0) drops the first line of (0, 1).
    QVERIFY(grid.menuAction(middle(1, 0), QStringLiteral("设置主控")));
    QCOMPARE(a->text(), QStringLiteral("\n10.0.0.7-2"));
    QCOMPARE(b->text(), QStringLiteral("主控\n10.0.0.8-1"));
    QVERIFY(grid.menuAction(middle(1, 2), QStringLiteral("设置主控")));
    // An empty cell can be the master. Its label then shows the mark line and an empty second
    // line.
    QCOMPARE(empty->text(), QStringLiteral("主控\n"));
    QCOMPARE(b->text(), QStringLiteral("\n10.0.0.8-1"));

    // Clearing keeps the master mark.
    QVERIFY(grid.menuAction(middle(1, 0), QStringLiteral("设置主控")));
    QVERIFY(grid.menuAction(middle(1, 0), QStringLiteral("清除")));
    QCOMPARE(b->text(), QStringLiteral("主控\n"));
    QCOMPARE(a->text(), QStringLiteral("\n10.0.0.7-2"));
    // Clear-all works from any cell, even an empty one. It empties every node's address and
    // channel, but node (1, 0) keeps its master flag and label line.
    QVERIFY(grid.menuAction(middle(0, 0), QStringLiteral("清除所有")));
    QCOMPARE(a->text(), QString());
    QCOMPARE(b->text(), QStringLiteral("主控\n"));
    QCOMPARE(int(grid.node(1, 0)->master), 1);
    for (const NODE* n : grid.wall.getNodes())
        QVERIFY(addressOf(n).isEmpty() && n->channel == 255);
    // "清除" on no cell does nothing.
    QVERIFY(grid.drop(QStringLiteral("10.0.0.7-2"), middle(0, 1)));
    // The menu still comes up over the remainder, but the clear acts on no cell.
    QVERIFY(grid.menuAction(QPoint(300, 50), QStringLiteral("清除")));
    QCOMPARE(a->text(), QStringLiteral("\n10.0.0.7-2"));
}

void TestSpliceWall::setNodesShowsStoredCells()
{
    Grid grid(1, 2, QSize(201, 100));
    NODE master;
    qstrcpy(master.ip, "10.0.0.21");
    master.master = 1;
    // Stored channels are zero-based and shown plus one: channel 0 appears as "-1" and channel 1
    // as "-2".
    master.channel = 0;
    NODE other;
    qstrcpy(other.ip, "10.0.0.31");
    other.channel = 1;
    other.col = 1;
    QVector<NODE> nodes;
    nodes << master << other;
    grid.wall.setNodes(nodes);
    // getNodes returns the two nodes given, not a full grid of empty ones.
    QCOMPARE(grid.wall.getNodes().size(), 2);
    QCOMPARE(grid.labelAt(QPoint(50, 50))->text(), QStringLiteral("主控\n10.0.0.21-1"));
    QCOMPARE(grid.labelAt(QPoint(150, 50))->m_text, QStringLiteral("\n10.0.0.31-2"));
    // destroyAllLabel empties both the node list and the wall's labels.
    grid.wall.destroyAllLabel();
    QVERIFY(grid.wall.getNodes().isEmpty());
    QVERIFY(grid.wall.findChildren<CustomLabel*>().isEmpty());
}

void TestSpliceWall::nodeListDragCarriesTheNodeText()
{
    CDevNodeList list;
    list.setColumnCount(1);
    list.setRowCount(2);
    auto* free = new QTableWidgetItem(QStringLiteral("10.0.0.7-2\n"));
    free->setData(Qt::UserRole, QStringLiteral("10.0.0.7-2"));
    // This item's display text has extra lines and its drag flag removed. The drag text must come
    // from the UserRole value, not from the display text.
    auto* other = new QTableWidgetItem(QStringLiteral("10.0.0.8-1\n状态:[已配置]\n所在显示墙:[大屏]"));
    other->setData(Qt::UserRole, QStringLiteral("10.0.0.8-1"));
    other->setFlags(other->flags() & ~Qt::ItemIsDragEnabled);
    list.setItem(0, 0, free);
    list.setItem(1, 0, other);

    // With no current item, dragData returns null.
    QVERIFY(!list.dragData()); // no current row
    list.setCurrentItem(free);
    // The test takes ownership of the returned data and deletes it through unique_ptr.
    std::unique_ptr<QMimeData> data(list.dragData());
    QVERIFY(data);
    // The carried text is the UserRole value without the trailing newline of the display text.
    QCOMPARE(data->text(), QStringLiteral("10.0.0.7-2"));
    list.setCurrentItem(other);
    // A current item that is not drag-enabled yields no data.
    QVERIFY(!list.dragData());
}

VELMORANT_WIDGET_TEST_MAIN(TestSpliceWall)
#include "tst_splicewall.moc"
