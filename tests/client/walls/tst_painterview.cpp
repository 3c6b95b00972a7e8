// The wall layout editor against the walls of the simulated data server:
// tiles in their cells, selection by press, the context menu's add, delete
// and moves, and the operation list it hands to the page.

#include "walls/caddshowwalldlg.h"
#include "walls/cpainterview.h"
#include "walls/cwallnode.h"
#include "walls/cwallview.h"

#include "../widgets/pixelprobe.h"
#include "messageboxrecorder.h"
#include "painterdriver.h"
#include "wallgroupsim.h"
#include "widgettest.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>

using namespace ClientLib;
using namespace WallGroupSim;
using Operation = CPainterView::Operation;

namespace {

// 3 columns of 200 and 2 rows of 200 whole pixels, with two pixels to the
// right and one below that lie in no whole cell.
const QSize kViewSize(602, 401);

QPoint cellMiddle(int row, int col)
{
    return QPoint(col * 200 + 100, row * 200 + 100);
}

} // namespace

class TestPainterView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void gridBeforeAnyGroup();
    void tilesAtTheirCells();
    void countsOfZeroLeaveTilesInPlace();
    void pressSelects();
    void moves_data();
    void moves();
    void moveOntoATakenCell_data();
    void moveOntoATakenCell();
    void addOnAnOccupiedCellTwiceThenDestroy();
    void addOutsideEveryCell_data();
    void addOutsideEveryCell();
    void addThroughTheDialog();
    void operationListInEditOrder();
    void rebuildingEmptiesTheList_data();
    void rebuildingEmptiesTheList();
    void menuActsOnWhatItPointsAt_data();
    void menuActsOnWhatItPointsAt();

private:
    CWallView* tile(const QUuid& id) const { return PainterDriver::tile(m_view, id); }
    WALL_RESOURCE wallOf(const QUuid& id) const { return m_view->walls().value(tile(id)); }
    void press(Qt::MouseButton button, const QPoint& at);
    bool menuAction(const QPoint& at, const QString& action);
    bool isSelected(const QUuid& id) const { return tile(id) && tile(id)->isSelected(); }
    QRect expectedGeometry(int row, int col, int rows, int cols) const;
    QList<Operation> operations() const { return *m_view->getGroupAllOptWallRes(); }

    Server m_sim;
    CPainterView* m_view = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestPainterView::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.start(&error), qPrintable(error));
}

void TestPainterView::init()
{
    QString error;
    QVERIFY2(m_sim.reset(&error), qPrintable(error));
    m_boxes = new MessageBoxRecorder;
    m_view = new CPainterView;
    m_view->resize(kViewSize);
    m_view->setGroupList(lib()->getWallGroupRes());
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    // What the page does on a click on 一楼会议区: its computed size, then its walls.
    m_view->setRow(QStringLiteral("2"));
    m_view->setColumn(QStringLiteral("3"));
    m_view->showGroupAllWall(kFloorGroup);
}

void TestPainterView::cleanup()
{
    delete m_view;
    m_view = nullptr;
    delete m_boxes;
    m_boxes = nullptr;
}

void TestPainterView::cleanupTestCase()
{
    m_sim.stop();
}

void TestPainterView::press(Qt::MouseButton button, const QPoint& at)
{
    PainterDriver::press(m_view, button, at);
}

bool TestPainterView::menuAction(const QPoint& at, const QString& action)
{
    return PainterDriver::menuAction(m_view, at, action);
}

QRect TestPainterView::expectedGeometry(int row, int col, int rows, int cols) const
{
    const float h = float(double(m_view->height()) / rows);
    const float w = float(double(m_view->width()) / cols);
    return QRect(int(col * w + w / 5), int(row * h + h / 5), int(3 * (w / 5)), int(3 * (h / 5)));
}

// ------------------------------------------------------------------ the grid

void TestPainterView::gridBeforeAnyGroup()
{
    CPainterView fresh;
    fresh.resize(500, 500);
    QCOMPARE(fresh.rowCount(), 5);
    QCOMPARE(fresh.columnCount(), 5);
    // Dark dots along the line between the first two columns, none in the
    // middle of a column but for the outline.
    auto darkAt = [&fresh](int x) {
        const QImage image = fresh.grab().toImage();
        return PixelProbe::count(image, Qt::black, QRect(x - 1, 10, 3, 480), 90);
    };
    // Dotted: dark and light along the line.
    QVERIFY(darkAt(100) > 50);
    QVERIFY(darkAt(100) < 3 * 480 / 2);
    // Across a column only the four row lines are met.
    QVERIFY(darkAt(150) < 4 * 3 * 4);

    for (const QString& text : {QStringLiteral("33"), QString(), QStringLiteral("x"), QStringLiteral("-2")}) {
        fresh.setRow(text);
        QCOMPARE(fresh.rowCount(), 0);
        // Only the outline is left.
        QCOMPARE(darkAt(100), 0);
        QCOMPARE(darkAt(150), 0);
        fresh.setRow(QStringLiteral("32"));
        QCOMPARE(fresh.rowCount(), 32);
    }

    // No group: no menu.
    bool shown = false;
    const QMetaObject::Connection c = connect(fresh.wallMenu(), &QMenu::aboutToShow, this, [&shown] { shown = true; });
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QTest::mousePress(&fresh, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    disconnect(c);
    QVERIFY(!shown);
}

void TestPainterView::tilesAtTheirCells()
{
    QCOMPARE(m_view->walls().size(), 3);
    const QList<std::tuple<QUuid, QString, int, int, int, int>> walls = {
        {kMeetingWall, QStringLiteral("会议室拼接屏"), 1, 1, 2, 2},
        {kSeat, QStringLiteral("值班坐席"), 1, 3, 1, 2},
        {kColumnWall, QStringLiteral("接待区拼接屏"), 2, 2, 3, 1},
    };
    for (const auto& w : walls) {
        CWallView* t = tile(std::get<0>(w));
        QVERIFY(t);
        QVERIFY(t->isVisible());
        QCOMPARE(t->name(), std::get<1>(w));
        const int row = std::get<2>(w) - 1;
        const int col = std::get<3>(w) - 1;
        QCOMPARE(t->geometry(), expectedGeometry(row, col, 2, 3));
        QCOMPARE(t->node()->rows(), std::get<4>(w));
        QCOMPARE(t->node()->cols(), std::get<5>(w));
        const CPainterView::Cell cell = m_view->cellAt(t->geometry().center());
        QCOMPARE(cell.row, row);
        QCOMPARE(cell.col, col);
        QVERIFY(!t->isSelected());
    }
    // Whole-pixel cells: the last pixels at the right and bottom are in none.
    QCOMPARE(m_view->cellAt(QPoint(599, 399)).row, 1);
    QCOMPARE(m_view->cellAt(QPoint(599, 399)).col, 2);
    QCOMPARE(m_view->cellAt(QPoint(600, 100)).col, -1);
    QCOMPARE(m_view->cellAt(QPoint(600, 100)).row, 0);
    QCOMPARE(m_view->cellAt(QPoint(100, 400)).row, -1);

    // Tiles follow the size of the editor.
    m_view->resize(902, 601);
    QCOMPARE(tile(kColumnWall)->geometry(), expectedGeometry(1, 1, 2, 3));
}

void TestPainterView::countsOfZeroLeaveTilesInPlace()
{
    const QRect before = tile(kColumnWall)->geometry();
    for (const QString& text : {QString(), QStringLiteral("33")}) {
        m_view->setRow(text);
        QCOMPARE(m_view->rowCount(), 0);
        QCOMPARE(tile(kColumnWall)->geometry(), before);
        m_view->resize(700, 500);
        QCOMPARE(tile(kColumnWall)->geometry(), before);
        m_view->resize(kViewSize);
        m_view->setRow(QStringLiteral("2"));
        m_view->setColumn(text);
        QCOMPARE(tile(kColumnWall)->geometry(), before);
        m_view->setColumn(QStringLiteral("3"));
    }
    m_view->setRow(QStringLiteral("4"));
    QCOMPARE(tile(kColumnWall)->geometry(), expectedGeometry(1, 1, 4, 3));
}

// -------------------------------------------------------------- selection

void TestPainterView::pressSelects()
{
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(isSelected(kMeetingWall));
    QVERIFY(!isSelected(kColumnWall) && !isSelected(kSeat));
    press(Qt::LeftButton, cellMiddle(1, 1));
    QVERIFY(isSelected(kColumnWall));
    QVERIFY(!isSelected(kMeetingWall));
    // Empty space, and the margin of a cell beside its tile: no change.
    press(Qt::LeftButton, cellMiddle(0, 1));
    press(Qt::LeftButton, QPoint(205, 205));
    QVERIFY(isSelected(kColumnWall));

    // Two walls that the server keeps in one cell: the press picks one of
    // them, which can be moved off to free the other.
    lib()->idGetVideoWallRes(kColumnWall)->geometry.posRow = 1;
    lib()->idGetVideoWallRes(kColumnWall)->geometry.posCol = 1;
    m_view->showGroupAllWall(kFloorGroup);
    QCOMPARE(tile(kColumnWall)->geometry(), tile(kMeetingWall)->geometry());
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(isSelected(kColumnWall) != isSelected(kMeetingWall));
    QVERIFY(!isSelected(kSeat));
    const QUuid picked = isSelected(kColumnWall) ? kColumnWall : kMeetingWall;
    const QUuid other = picked == kColumnWall ? kMeetingWall : kColumnWall;
    QVERIFY(menuAction(cellMiddle(0, 0), QStringLiteral("向下移动")));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(tile(picked)->geometry(), expectedGeometry(1, 0, 2, 3));
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(isSelected(other));
    QVERIFY(!isSelected(picked));
}

void TestPainterView::moveOntoATakenCell_data()
{
    QTest::addColumn<QUuid>("wall");
    QTest::addColumn<QStringList>("actions"); // the last one is refused
    QTest::addColumn<int>("row");              // where the wall stays
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");

    const QString seat = QStringLiteral("该位置已有显示墙[值班坐席]，不能移动！");
    const QString meeting = QStringLiteral("该位置已有显示墙[会议室拼接屏]，不能移动！");
    const QString column = QStringLiteral("该位置已有显示墙[接待区拼接屏]，不能移动！");
    QTest::newRow("right onto a wall") << kMeetingWall << QStringList{"向右移动", "向右移动"} << 1 << 2 << seat;
    QTest::newRow("left onto a wall") << kColumnWall << QStringList{"向上移动", "向左移动"} << 1 << 2 << meeting;
    QTest::newRow("down onto a wall") << kMeetingWall << QStringList{"向右移动", "向下移动"} << 1 << 2 << column;
    QTest::newRow("up onto a wall") << kColumnWall << QStringList{"向右移动", "向上移动"} << 2 << 3 << seat;
    QTest::newRow("onto a wall not saved yet") << kColumnWall << QStringList{"add", "向左移动"} << 2 << 2
                                               << QStringLiteral("该位置已有显示墙[新墙]，不能移动！");
}

void TestPainterView::moveOntoATakenCell()
{
    QFETCH(QUuid, wall);
    QFETCH(QStringList, actions);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, text);
    if (actions.first() == QStringLiteral("add")) {
        QVERIFY(menuAction(cellMiddle(1, 0), QStringLiteral("添加显示墙")));
        m_view->addDialog()->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("新墙"));
        QTest::mouseClick(m_view->addDialog()->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
    }
    for (int i = 0; i < actions.size(); ++i) {
        if (actions.at(i) == QStringLiteral("add"))
            continue;
        press(Qt::LeftButton, tile(wall)->geometry().center());
        QVERIFY(isSelected(wall));
        QVERIFY(menuAction(tile(wall)->geometry().center(), actions.at(i)));
    }
    // Refused with a box; the wall, its tile and the list stay as they were.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, text);
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    QVERIFY(!m_boxes->boxes.first().parent);
    QCOMPARE(int(wallOf(wall).geometry.posRow), row);
    QCOMPARE(int(wallOf(wall).geometry.posCol), col);
    QCOMPARE(tile(wall)->geometry(), expectedGeometry(row - 1, col - 1, 2, 3));
    QVERIFY(isSelected(wall));
    int moves = 0;
    for (const Operation& op : operations()) {
        if (op.first.id != wall)
            continue;
        QCOMPARE(int(op.first.geometry.posRow), row);
        QCOMPARE(int(op.first.geometry.posCol), col);
        moves += op.second == OPT_MODIFY ? 1 : 0;
    }
    // The one move before the refused one (or, after an add, the wall as it
    // was handed out): the refused move adds nothing.
    QCOMPARE(moves, 1);
    // Every wall in a cell of its own.
    QSet<QPair<int, int>> cells;
    for (const WALL_RESOURCE& w : m_view->walls())
        cells.insert(qMakePair(int(w.geometry.posRow), int(w.geometry.posCol)));
    QCOMPARE(cells.size(), m_view->walls().size());
}

void TestPainterView::moves_data()
{
    QTest::addColumn<QUuid>("wall");
    QTest::addColumn<int>("storedRow");   // the cached position's row, 0 to keep the seed's
    QTest::addColumn<QString>("rows");    // the grid's counts while moving
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");         // where the wall is afterwards
    QTest::addColumn<int>("col");

    QTest::newRow("up from row 1") << kMeetingWall << 0 << "2" << "3" << "向上移动" << 1 << 1;
    QTest::newRow("down") << kMeetingWall << 0 << "2" << "3" << "向下移动" << 2 << 1;
    // Beyond a grid of 3 rows the tile lies out of sight: nothing there to
    // point at, so it stays where it is.
    QTest::newRow("down from row 5 with 3 rows") << kColumnWall << 5 << "3" << "3" << "向下移动" << 5 << 2;
    QTest::newRow("down at the last row") << kColumnWall << 0 << "2" << "3" << "向下移动" << 2 << 2;
    QTest::newRow("left") << kSeat << 0 << "2" << "3" << "向左移动" << 1 << 2;
    QTest::newRow("left from column 1") << kMeetingWall << 0 << "2" << "3" << "向左移动" << 1 << 1;
    QTest::newRow("right at the last column") << kSeat << 0 << "2" << "3" << "向右移动" << 1 << 3;
    QTest::newRow("right into a wider grid") << kSeat << 0 << "2" << "5" << "向右移动" << 1 << 4;
    QTest::newRow("down with 0 rows") << kMeetingWall << 0 << "" << "3" << "向下移动" << 1 << 1;
    QTest::newRow("down with 0 rows, from row 2") << kColumnWall << 0 << "33" << "3" << "向下移动" << 2 << 2;
    QTest::newRow("right with 0 columns") << kColumnWall << 0 << "2" << "" << "向右移动" << 2 << 2;
    QTest::newRow("up with 0 rows") << kColumnWall << 0 << "" << "3" << "向上移动" << 1 << 2;
}

void TestPainterView::moves()
{
    QFETCH(QUuid, wall);
    QFETCH(int, storedRow);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(int, col);

    if (storedRow) {
        lib()->idGetVideoWallRes(wall)->geometry.posRow = quint8(storedRow);
        m_view->setRow(QString::number(storedRow));
        m_view->showGroupAllWall(kFloorGroup);
    }
    // Selected on the grid that shows it, then moved on the one of the row,
    // from the menu of a right-click on it where it is now.
    press(Qt::LeftButton, tile(wall)->geometry().center());
    QVERIFY(isSelected(wall));
    const QRect before = tile(wall)->geometry();
    m_view->setRow(rows);
    m_view->setColumn(cols);
    const bool inSight = m_view->rect().contains(tile(wall)->geometry());
    QVERIFY(menuAction(inSight ? tile(wall)->geometry().center() : before.center(), action));

    QCOMPARE(int(wallOf(wall).geometry.posRow), row);
    QCOMPARE(int(wallOf(wall).geometry.posCol), col);
    if (m_view->rowCount() && m_view->columnCount())
        QCOMPARE(tile(wall)->geometry(), expectedGeometry(row - 1, col - 1, m_view->rowCount(), m_view->columnCount()));
    else
        QCOMPARE(tile(wall)->geometry(), before);
    if (!inSight) {
        QVERIFY(!m_view->hasEdits());
        return;
    }
    // Recorded whether or not it went anywhere.
    const QList<Operation> ops = operations();
    QCOMPARE(ops.first().first.id, wall);
    QCOMPARE(ops.first().second, int(OPT_MODIFY));
    QCOMPARE(int(ops.first().first.geometry.posRow), row);
    QCOMPARE(int(ops.first().first.geometry.posCol), col);
    QCOMPARE(ops.size(), 3);
}

// -------------------------------------------------------------------- adding

void TestPainterView::addOnAnOccupiedCellTwiceThenDestroy()
{
    QVERIFY(menuAction(cellMiddle(1, 0), QStringLiteral("添加显示墙")));
    QPointer<CAddShowWallDlg> first = m_view->addDialog();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    first->close();
    // Occupied, on the tile or beside it: the menu does not offer it, so no
    // other dialog comes.
    for (const QPoint& at : {cellMiddle(1, 1), cellMiddle(0, 0), QPoint(205, 205)}) {
        bool chosen = true;
        QVERIFY(PainterDriver::menuAction(m_view, at, QStringLiteral("添加显示墙"), &chosen));
        QVERIFY(!chosen);
        QCOMPARE(m_view->addDialog(), first.data());
        QVERIFY(!first->isVisible());
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(operations().size(), 3); // the untouched walls only
    // Destroyed in cleanup() with the closed dialog held.
    delete m_view;
    m_view = nullptr;
    QVERIFY(!first);
}

void TestPainterView::addOutsideEveryCell_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("right of the last whole column") << QPoint(601, 100);
    QTest::newRow("below the last whole row") << QPoint(100, 400);
    QTest::newRow("the corner") << QPoint(600, 400);
}

void TestPainterView::addOutsideEveryCell()
{
    QFETCH(QPoint, at);
    QVERIFY(menuAction(at, QStringLiteral("添加显示墙")));
    QVERIFY(!m_view->addDialog());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<CAddShowWallDlg*>(w));
    QCOMPARE(operations().size(), 3); // the untouched walls only
}

void TestPainterView::addThroughTheDialog()
{
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(isSelected(kMeetingWall));
    QVERIFY(menuAction(cellMiddle(1, 0), QStringLiteral("添加显示墙")));
    CAddShowWallDlg* dialog = m_view->addDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_y"))->text(), QStringLiteral("2"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_x"))->text(), QStringLiteral("1"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("东厅拼接屏"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Rows"))->setText(QStringLiteral("2"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    QCOMPARE(m_view->walls().size(), 4);
    CWallView* added = nullptr;
    for (CWallView* t : m_view->walls().keys())
        if (t->name() == QStringLiteral("东厅拼接屏"))
            added = t;
    QVERIFY(added);
    QVERIFY(added->isVisible());
    QCOMPARE(added->geometry(), expectedGeometry(1, 0, 2, 3));
    QCOMPARE(added->node()->rows(), 2);
    const QList<Operation> ops = operations();
    QCOMPARE(ops.first().second, int(OPT_ADD));
    QCOMPARE(ops.first().first.name, QStringLiteral("东厅拼接屏"));
    QCOMPARE(int(ops.first().first.geometry.posRow), 2);
    QCOMPARE(int(ops.first().first.geometry.posCol), 1);
    QCOMPARE(ops.first().first.nodeCount, 2);

    // Not cached before a save: a press on it changes no selection.
    press(Qt::LeftButton, added->geometry().center());
    QVERIFY(isSelected(kMeetingWall));
    QVERIFY(!added->isSelected());
    press(Qt::RightButton, added->geometry().center());
    QVERIFY(isSelected(kMeetingWall));
    // The cell is taken now: no add offered there, and no new dialog.
    bool chosen = true;
    QVERIFY(PainterDriver::menuAction(m_view, cellMiddle(1, 0), QStringLiteral("添加显示墙"), &chosen));
    QVERIFY(!chosen);
    QCOMPARE(m_view->addDialog(), dialog);
    QVERIFY(!dialog->isVisible());
}

// ------------------------------------------------------- the operation list

void TestPainterView::operationListInEditOrder()
{
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(menuAction(cellMiddle(0, 0), QStringLiteral("向下移动")));
    press(Qt::LeftButton, cellMiddle(0, 2));
    QVERIFY(isSelected(kSeat));
    QPointer<CWallView> seatTile = tile(kSeat);
    QVERIFY(menuAction(cellMiddle(0, 2), QStringLiteral("删除显示墙")));
    QVERIFY(!tile(kSeat));
    QTRY_VERIFY(!seatTile);
    QVERIFY(menuAction(cellMiddle(0, 2), QStringLiteral("添加显示墙")));
    m_view->addDialog()->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("新墙"));
    QTest::mouseClick(m_view->addDialog()->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
    // The meeting wall once more, pressed where it is now.
    press(Qt::LeftButton, cellMiddle(1, 0));
    QVERIFY(isSelected(kMeetingWall));
    QVERIFY(menuAction(cellMiddle(1, 0), QStringLiteral("复原")));
    QVERIFY(menuAction(cellMiddle(1, 0), QStringLiteral("向上移动")));
    // Nothing selected: delete and moves do nothing.
    tile(kMeetingWall)->setSelected(false);
    QVERIFY(menuAction(cellMiddle(0, 1), QStringLiteral("删除显示墙")));
    QVERIFY(menuAction(cellMiddle(0, 1), QStringLiteral("向上移动")));

    QTest::ignoreMessage(QtDebugMsg, "未进行操作的：接待区拼接屏");
    const QList<Operation> ops = operations();
    QCOMPARE(ops.size(), 5);
    const QList<std::tuple<QUuid, int, int, int>> expected = {
        {kMeetingWall, OPT_MODIFY, 2, 1},
        {kSeat, OPT_DELETE, 1, 3},
        {QUuid(), OPT_ADD, 1, 3},
        {kMeetingWall, OPT_MODIFY, 1, 1},
        {kColumnWall, OPT_MODIFY, 2, 2}, // untouched, as cached
    };
    for (int i = 0; i < ops.size(); ++i) {
        const auto& e = expected.at(i);
        if (!std::get<0>(e).isNull())
            QCOMPARE(ops.at(i).first.id, std::get<0>(e));
        else
            QCOMPARE(ops.at(i).first.name, QStringLiteral("新墙"));
        QCOMPARE(ops.at(i).second, std::get<1>(e));
        QCOMPARE(int(ops.at(i).first.geometry.posRow), std::get<2>(e));
        QCOMPARE(int(ops.at(i).first.geometry.posCol), std::get<3>(e));
    }
    // Handed out again: nothing is appended twice.
    QCOMPARE(operations().size(), 5);
    m_view->clearOptList();
    // Nothing was saved: every wall the cache gives the group is untouched.
    QCOMPARE(operations().size(), 3);
}

void TestPainterView::rebuildingEmptiesTheList_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<QUuid>>("listed"); // the untouched walls handed out afterwards

    QTest::newRow("another group") << "another group" << QList<QUuid>{kCommandWall};
    QTest::newRow("the same group again") << "same group" << QList<QUuid>{kMeetingWall, kSeat, kColumnWall};
    QTest::newRow("reset") << "reset" << QList<QUuid>{kMeetingWall, kSeat, kColumnWall};
    QTest::newRow("no group") << "no group" << QList<QUuid>{};
    QTest::newRow("all tiles destroyed") << "destroy" << QList<QUuid>{kMeetingWall, kSeat, kColumnWall};
}

void TestPainterView::rebuildingEmptiesTheList()
{
    QFETCH(QString, how);
    QFETCH(QList<QUuid>, listed);
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(menuAction(cellMiddle(0, 0), QStringLiteral("向下移动")));
    QVERIFY(menuAction(cellMiddle(0, 1), QStringLiteral("添加显示墙")));
    m_view->addDialog()->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("新墙"));
    QTest::mouseClick(m_view->addDialog()->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);

    QSignalSpy resetGrid(m_view, &CPainterView::notifyResetGrid);
    if (how == QStringLiteral("another group"))
        m_view->showGroupAllWall(kCommandGroup);
    else if (how == QStringLiteral("same group"))
        m_view->showGroupAllWall(kFloorGroup);
    else if (how == QStringLiteral("reset"))
        m_view->viewReset();
    else if (how == QStringLiteral("no group"))
        m_view->showGroupAllWall(QUuid());
    else
        m_view->destroyAllWall();
    QCOMPARE(resetGrid.count(), how == QStringLiteral("reset") ? 1 : 0);

    QList<QUuid> ids;
    for (const Operation& op : operations()) {
        QCOMPARE(op.second, int(OPT_MODIFY));
        ids << op.first.id;
    }
    QCOMPARE(ids, listed);
    if (how == QStringLiteral("reset")) {
        // Rebuilt from the cache: back where it was, nothing selected.
        QCOMPARE(int(wallOf(kMeetingWall).geometry.posRow), 1);
        QVERIFY(!isSelected(kMeetingWall));
        QCOMPARE(m_view->walls().size(), 3);
    }
}

void TestPainterView::menuActsOnWhatItPointsAt_data()
{
    QTest::addColumn<QString>("at");          // where the right-click lands
    QTest::addColumn<QStringList>("offered"); // what its menu offers
    QTest::addColumn<QString>("action");      // what the operator chooses
    QTest::addColumn<QUuid>("acted");         // the wall that changes, or none

    const QStringList onEmpty{"添加显示墙", "复原"};
    const QStringList onTile{"删除显示墙", "复原", "向上移动", "向下移动", "向左移动", "向右移动"};
    QTest::newRow("empty cell, 删除显示墙") << "empty (1, 2)" << onEmpty << "删除显示墙" << QUuid();
    QTest::newRow("empty cell, 向下移动") << "empty (0, 1)" << onEmpty << "向下移动" << QUuid();
    QTest::newRow("a taken cell beside its tile") << "margin" << QStringList{"复原"} << "删除显示墙" << QUuid();
    QTest::newRow("another wall's tile, 删除显示墙") << "seat" << onTile << "删除显示墙" << kSeat;
    QTest::newRow("another wall's tile, 向下移动") << "seat" << onTile << "向下移动" << kSeat;
    QTest::newRow("a wall not saved yet") << "added" << QStringList{"复原"} << "删除显示墙" << QUuid();
}

// 会议室拼接屏 selected, then a right-click elsewhere: the menu offers what
// fits what it points at, and acts on that alone, never on the wall
// selected before.
void TestPainterView::menuActsOnWhatItPointsAt()
{
    QFETCH(QString, at);
    QFETCH(QStringList, offered);
    QFETCH(QString, action);
    QFETCH(QUuid, acted);
    QPointer<CWallView> added;
    if (at == QStringLiteral("added")) {
        QVERIFY(menuAction(cellMiddle(1, 0), QStringLiteral("添加显示墙")));
        m_view->addDialog()->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("新墙"));
        QTest::mouseClick(m_view->addDialog()->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
        for (CWallView* t : m_view->walls().keys())
            if (t->name() == QStringLiteral("新墙"))
                added = t;
        QVERIFY(added);
    }
    press(Qt::LeftButton, cellMiddle(0, 0));
    QVERIFY(isSelected(kMeetingWall));
    const QPoint point = at == QStringLiteral("empty (1, 2)")   ? cellMiddle(1, 2)
                         : at == QStringLiteral("empty (0, 1)") ? cellMiddle(0, 1)
                         : at == QStringLiteral("margin")       ? QPoint(205, 205) // cell (1, 1), beside its tile
                         : at == QStringLiteral("seat")         ? tile(kSeat)->geometry().center()
                                                                : added->geometry().center();
    const int editsBefore = m_view->hasEdits() ? 1 : 0;
    QCOMPARE(PainterDriver::menuOffers(m_view, point), offered);
    bool chosen = false;
    QVERIFY(PainterDriver::menuAction(m_view, point, action, &chosen));
    QCOMPARE(chosen, !acted.isNull());
    QVERIFY(m_boxes->boxes.isEmpty());

    // The wall selected before is as it was, and is still selected unless
    // the click picked another.
    QCOMPARE(int(wallOf(kMeetingWall).geometry.posRow), 1);
    QCOMPARE(int(wallOf(kMeetingWall).geometry.posCol), 1);
    QCOMPARE(isSelected(kMeetingWall), acted.isNull());
    QList<Operation> edits = operations().mid(0, editsBefore + (acted.isNull() ? 0 : 1));
    for (const Operation& op : operations().mid(edits.size()))
        QCOMPARE(op.second, int(OPT_MODIFY)); // the untouched walls
    if (acted.isNull()) {
        QCOMPARE(m_view->walls().size(), added ? 4 : 3);
        QVERIFY(added.isNull() || !added->isSelected());
        return;
    }
    const Operation& edit = edits.last();
    QCOMPARE(edit.first.id, acted);
    if (action == QStringLiteral("删除显示墙")) {
        QCOMPARE(edit.second, int(OPT_DELETE));
        QVERIFY(!tile(acted));
        QCOMPARE(m_view->walls().size(), 2);
    } else {
        QCOMPARE(edit.second, int(OPT_MODIFY));
        QCOMPARE(int(wallOf(acted).geometry.posRow), 2);
        QVERIFY(isSelected(acted));
    }
}

VELMORANT_WIDGET_TEST_MAIN(TestPainterView)
#include "tst_painterview.moc"
