// Shots of the display wall page in the logged-in demo: "会议室拼接屏"
// chosen, its master cell and placed outputs on the grid, and the node list
// with outputs of this wall, of other walls and of none; then the box of an
// apply that one device missed; the form following a press dragged onto
// the next wall, and the question before unapplied cell edits are put away.
// Then the wall-group page with "一楼会议区" shown and a tile selected, the
// box of a move onto a taken cell and the page after it, the question on
// leaving unsaved wall-group edits, the page following a press dragged onto
// the next group, the page after a wall it holds was deleted by another
// console, and the add-wall dialog with its refusals.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "walls/caddshowwalldlg.h"
#include "walls/cpainterview.h"
#include "walls/cshowareamgr.h"
#include "walls/cshowwallmgr.h"
#include "walls/cwallview.h"
#include "tessafoldmanage.h"

#include <QDropEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Waits until the node list has stopped growing: the devices' answers to
// the page's search have all come in.
void waitForNodes(QTableWidget* nodes)
{
    QElapsedTimer timer;
    timer.start();
    int last = -1;
    while (timer.elapsed() < 8000) {
        Shots::settle(500);
        if (nodes->rowCount() > 0 && nodes->rowCount() == last)
            return;
        last = nodes->rowCount();
    }
}

// A left click at a point of a widget, as the operator makes it.
void clickAt(QWidget* target, const QPoint& at)
{
    Shots::click(target, at);
}

// A click on a row.
void clickItem(QTableWidget* table, QTableWidgetItem* item)
{
    clickAt(table->viewport(), table->visualItemRect(item).center());
}

// Pressed on a row and let go a few pixels into the next one, as a hurried
// click comes out: the next row is current, and no click was made.
void pressDragToNext(QTableWidget* table, int row)
{
    QWidget* rows = table->viewport();
    const QPoint from = table->visualItemRect(table->item(row, 0)).center();
    const QPoint to(from.x(), table->visualItemRect(table->item(row + 1, 0)).top() + 3);
    QMouseEvent press(QEvent::MouseButtonPress, from, rows->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(rows, &press);
    QMouseEvent move(QEvent::MouseMove, to, rows->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rows, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, rows->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(rows, &release);
}

// An output dropped on a point of the wall's grid, as the node list drags it.
void dropOutput(QWidget* grid, const QPoint& cell, const QString& output)
{
    QMimeData data;
    data.setText(output);
    QDragEnterEvent enter(cell, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &enter);
    QDropEvent drop(cell, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &drop);
}

// Selects a wall's tile with a click, as the operator does before a move.
bool selectWall(CPainterView* view, const QString& name)
{
    for (auto it = view->walls().cbegin(); it != view->walls().cend(); ++it) {
        if (it.value().name == name) {
            clickAt(view, it.key()->geometry().center());
            return it.key()->isSelected();
        }
    }
    return false;
}

// A right press at a point of the editor, its menu closed again at once,
// then the action of that text when the menu offered it.
bool menuAction(CPainterView* view, const QPoint& at, const QString& action)
{
    QMenu* menu = view->wallMenu();
    const QMetaObject::Connection c = QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    QWidget* target = view->childAt(at) ? view->childAt(at) : view;
    const QPoint pos = target->mapFrom(view, at);
    QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QObject::disconnect(c);
    QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* a = actions.at(i);
        if (a->menu() && a->isEnabled())
            actions << a->menu()->actions();
        else if (a->text() == action && a->isEnabled()) {
            a->trigger();
            return true;
        }
    }
    return false;
}

// Selects a wall's tile and moves it one cell from the menu of a right-click
// on it ("向左移动" and the like).
bool moveWall(CPainterView* view, const QString& name, const QString& action)
{
    if (!selectWall(view, name))
        return false;
    for (auto it = view->walls().cbegin(); it != view->walls().cend(); ++it)
        if (it.value().name == name)
            return menuAction(view, it.key()->geometry().center(), action);
    return false;
}

// The group shown as the server has it again, for the shots that follow:
// the edits put away first, so that "重置" does not ask about them.
void dropEdits(CShowAreaMgr* page)
{
    page->painterView()->clearOptList();
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Reset"))->click();
    Shots::settle(200);
}

// The display wall page with "会议室拼接屏" clicked once the node list is
// full; null when there is no main window or no such wall.
CShowWallMgr* showMeetingWall()
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return nullptr;
    // As shown afresh, an edit an earlier shot left dropped: the page asks
    // about it as it is shown again after another page, or when told to
    // refresh.
    Shots::answeringBoxes(QStringLiteral("否(N)"), [] {
        Shots::showPage(0, 1, 1); // 系统管理 / 显示区域管理 / 显示墙管理
    });
    auto* page = window->findChild<CShowWallMgr*>(QStringLiteral("tab_ShowWall"));
    auto* walls = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SpliceWall"));
    Shots::answeringBoxes(QStringLiteral("否(N)"), [page] { page->executeComplexOpt(); });
    waitForNodes(page->findChild<QTableWidget*>(QStringLiteral("tableWidget_DevNodes")));
    const QList<QTableWidgetItem*> found = walls->findItems(QStringLiteral("会议室拼接屏"), Qt::MatchExactly);
    if (found.isEmpty())
        return nullptr;
    clickItem(walls, found.first());
    return page;
}

// The wall-group page with "一楼会议区" clicked; null when there is no main
// window or no such group.
CShowAreaMgr* showFloorGroup()
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return nullptr;
    Shots::showPage(0, 1, 0); // 系统管理 / 显示区域管理 / 显示区域管理
    auto* page = window->findChild<CShowAreaMgr*>(QStringLiteral("tab_ShowArea"));
    auto* groups = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SystemSet"));
    Shots::settle(500); // the refresh of the show
    const QList<QTableWidgetItem*> found = groups->findItems(QStringLiteral("一楼会议区"), Qt::MatchExactly);
    if (found.isEmpty())
        return nullptr;
    clickItem(groups, found.first());
    Shots::settle(200);
    return page;
}

} // namespace

VELMORANT_SHOTS(wallPage, 300, Shots::BothModes)
{
    CShowWallMgr* page = showMeetingWall();
    if (!page)
        return;
    auto* nodes = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_DevNodes"));
    // The first free output in the middle of the list, between outputs of
    // this wall and of others, so that a small screen shows all three.
    for (int row = 0; row < nodes->rowCount(); ++row) {
        QTableWidgetItem* item = nodes->item(row, 0);
        if (item && item->data(Qt::UserRole + 1).toUuid().isNull()) {
            nodes->scrollToItem(item, QAbstractItemView::PositionAtCenter);
            break;
        }
    }
    Shots::shoot(Shots::mainWindow(), QStringLiteral("main-walls"), true);
}

VELMORANT_SHOTS(wallGroupPage, 310, Shots::BothModes)
{
    CShowAreaMgr* page = showFloorGroup();
    if (!page)
        return;
    selectWall(page->painterView(), QStringLiteral("接待区拼接屏"));
    Shots::shoot(Shots::mainWindow(), QStringLiteral("main-wallgroups"), true);
}

// 接待区拼接屏 selected, then a right-click on the empty cell in row 2,
// column 1: the menu open there offers 添加显示墙 alone.
VELMORANT_SHOTS(wallGroupMenuOnEmptyCell, 316, Shots::BothModes)
{
    CShowAreaMgr* page = showFloorGroup();
    if (!page)
        return;
    CPainterView* view = page->painterView();
    selectWall(view, QStringLiteral("接待区拼接屏"));
    Shots::settle(200);
    const QPoint cell(view->width() / view->columnCount() / 2,
                      view->height() / view->rowCount() + view->height() / view->rowCount() / 2);
    QMenu* menu = view->wallMenu();
    const QMetaObject::Connection c = QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QTimer::singleShot(700, menu, [menu] {
            Shots::shootAsItIs(menu, Shots::screenMode() ? QStringLiteral("main-wallgroups-menu-empty-cell")
                                                         : QStringLiteral("wallgroups-menu-empty-cell"));
            menu->close();
        });
    });
    QMouseEvent press(QEvent::MouseButtonPress, cell, view->mapToGlobal(cell), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QObject::disconnect(c);
    Shots::settle(200);
}

VELMORANT_SHOTS(addWallDialog, 311, Shots::BothModes)
{
    // As the editor opens it for the empty cell in row 2, column 1.
    CAddShowWallDlg dialog(2, 1);
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("前台拼接屏"));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Rows"))->setText(QStringLiteral("2"));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Columns"))->setText(QStringLiteral("3"));
    Shots::shoot(&dialog, QStringLiteral("add-wall"));
}

VELMORANT_SHOTS(wallPartialApply, 305, Shots::BothModes)
{
    CShowWallMgr* page = showMeetingWall();
    if (!page)
        return;
    // The last cell gets an output of an address no device holds (dropped
    // as the node list would drag it): that device cannot be reached.
    auto* grid = page->findChild<QWidget*>(QStringLiteral("widget_SpliceWall"));
    dropOutput(grid, QPoint(grid->width() * 3 / 4, grid->height() * 3 / 4), QStringLiteral("127.0.0.99-1"));
    Shots::settle(200);
    Shots::shootNextBox(Shots::screenMode() ? QStringLiteral("main-walls-partial-apply") : QStringLiteral("partial-apply"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Apply"))->click();
    Shots::settle(300);
}

// A wall renamed to blanks alone: 应用 refuses it with the add-wall dialog's
// box, and the form keeps what was typed.
VELMORANT_SHOTS(wallBlankName, 306, Shots::BothModes)
{
    CShowWallMgr* page = showMeetingWall();
    if (!page)
        return;
    page->findChild<QLineEdit*>(QStringLiteral("lineEdit_name"))->setText(QStringLiteral(" \u3000 "));
    Shots::shootNextBox(Shots::screenMode() ? QStringLiteral("main-walls-blank-name") : QStringLiteral("walls-blank-name"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Apply"))->click();
    Shots::settle(300);
    if (Shots::screenMode())
        Shots::shoot(page->window(), QStringLiteral("main-walls-blank-name-after"), true);
}

// 会议室拼接屏 clicked, then pressed and let go on 值班坐席: the form shows
// 值班坐席, which 应用 would write.
VELMORANT_SHOTS(wallPressDragged, 307, Shots::ScreenShots)
{
    CShowWallMgr* page = showMeetingWall();
    if (!page)
        return;
    pressDragToNext(page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SpliceWall")), 0);
    Shots::settle(300);
    Shots::shoot(page->window(), QStringLiteral("main-walls-press-dragged"), true);
}

// An output dropped on 会议室拼接屏's last cell, then 值班坐席 clicked: the
// question comes first; closed, the page stays on the edited wall.
VELMORANT_SHOTS(wallUnsaved, 308, Shots::BothModes)
{
    CShowWallMgr* page = showMeetingWall();
    if (!page)
        return;
    auto* grid = page->findChild<QWidget*>(QStringLiteral("widget_SpliceWall"));
    dropOutput(grid, QPoint(grid->width() * 3 / 4, grid->height() * 3 / 4), QStringLiteral("127.0.0.61-1"));
    Shots::settle(200);
    auto* walls = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SpliceWall"));
    Shots::shootNextBox(Shots::screenMode() ? QStringLiteral("main-walls-unsaved") : QStringLiteral("walls-unsaved"));
    clickItem(walls, walls->item(1, 0));
    Shots::settle(300);
    if (Shots::screenMode())
        Shots::shoot(page->window(), QStringLiteral("main-walls-unsaved-stayed"), true);
    // The edit dropped, as when the page is shown again and it is not kept.
    Shots::answeringBoxes(QStringLiteral("否(N)"), [page] { page->executeComplexOpt(); });
    Shots::settle(300);
}

VELMORANT_SHOTS(wallGroupRefusedMove, 312, Shots::BothModes)
{
    CShowAreaMgr* page = showFloorGroup();
    if (!page)
        return;
    // 接待区拼接屏 one cell left, under 会议室拼接屏, which then may not move
    // down.
    CPainterView* view = page->painterView();
    if (!moveWall(view, QStringLiteral("接待区拼接屏"), QStringLiteral("向左移动")))
        return;
    Shots::settle(200);
    Shots::shootNextBox(Shots::screenMode() ? QStringLiteral("main-wallgroups-refused-move")
                                            : QStringLiteral("wallgroups-refused-move"));
    if (moveWall(view, QStringLiteral("会议室拼接屏"), QStringLiteral("向下移动")))
        Shots::shoot(Shots::mainWindow(), QStringLiteral("main-wallgroups-after-refused-move"), true);
    dropEdits(page);
}

VELMORANT_SHOTS(wallGroupUnsaved, 314, Shots::BothModes)
{
    CShowAreaMgr* page = showFloorGroup();
    if (!page)
        return;
    // 会议室拼接屏 one cell down, then 指挥中心 clicked: the question comes
    // before the edit would be dropped.
    auto* groups = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SystemSet"));
    const QList<QTableWidgetItem*> found = groups->findItems(QStringLiteral("指挥中心"), Qt::MatchExactly);
    if (found.isEmpty() || !moveWall(page->painterView(), QStringLiteral("会议室拼接屏"), QStringLiteral("向下移动")))
        return;
    Shots::settle(200);
    Shots::shootNextBox(Shots::screenMode() ? QStringLiteral("main-wallgroups-unsaved")
                                            : QStringLiteral("wallgroups-unsaved"));
    clickItem(groups, found.first());
    // Closed, the box stays with the edit.
    dropEdits(page);
}

// "一楼会议区" clicked, then pressed and let go on "指挥中心": the page shows
// 指挥中心, which 修改 and 删除 would act on.
VELMORANT_SHOTS(wallGroupPressDragged, 315, Shots::ScreenShots)
{
    CShowAreaMgr* page = showFloorGroup();
    if (!page)
        return;
    pressDragToNext(page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SystemSet")), 0);
    Shots::settle(300);
    Shots::shoot(Shots::mainWindow(), QStringLiteral("main-wallgroups-press-dragged"), true);
}

// 临时墙 added to 一楼会议区 and saved; another console deletes it; here it
// is moved down and "保存配置" pressed: the page says once that it is gone,
// and its tile goes with its move.
VELMORANT_SHOTS(wallGroupWallGone, 317, Shots::BothModes)
{
    CShowAreaMgr* page = showFloorGroup();
    if (!page)
        return;
    CPainterView* view = page->painterView();
    auto* save = page->findChild<QPushButton*>(QStringLiteral("pushButton_Save"));
    // A third row, for the move.
    auto* rows = page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Row"));
    rows->setText(QStringLiteral("3"));
    emit rows->textEdited(rows->text());
    const QPoint cell(view->width() * 5 / 6, view->height() / 2);
    if (!menuAction(view, cell, QStringLiteral("添加显示墙")) || !view->addDialog())
        return;
    view->addDialog()->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("临时墙"));
    view->addDialog()->findChild<QPushButton*>(QStringLiteral("BTN_Ok"))->click();
    save->click();
    Shots::settle(200);
    // The other console: gone from the server, still in this one's caches.
    TessafoldManage* lib = TessafoldManage::getInstance();
    const ClientLib::tagWALL_RESOURCE* gone = nullptr;
    for (const ClientLib::WALL_RESOURCE& wall : view->walls())
        if (wall.name == QStringLiteral("临时墙"))
            gone = lib->idGetVideoWallRes(wall.id);
    if (!gone || !lib->wallResOpt(*gone, view->currentGroup(), ClientLib::OPT_DELETE))
        return;
    if (!moveWall(view, QStringLiteral("临时墙"), QStringLiteral("向下移动")))
        return;
    Shots::settle(200);
    Shots::shootNextBox(Shots::screenMode() ? QStringLiteral("main-wallgroups-wall-gone")
                                            : QStringLiteral("wallgroups-wall-gone"));
    save->click();
    Shots::settle(300);
    if (Shots::screenMode())
        Shots::shoot(Shots::mainWindow(), QStringLiteral("main-wallgroups-wall-gone-after"), true);
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Reset"))->click();
    Shots::settle(200);
}

VELMORANT_SHOTS(addWallRefusals, 313, Shots::BothModes)
{
    CAddShowWallDlg dialog(2, 1);
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("前台拼接屏"));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Rows"))->clear();
    Shots::shoot(&dialog, QStringLiteral("add-wall-blank-rows"), true);
    Shots::shootNextBox(QStringLiteral("add-wall-blank-rows-box"));
    dialog.findChild<QPushButton*>(QStringLiteral("BTN_Ok"))->click();
    // Set, not typed: the field's validator keeps 40 out of the keyboard.
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Rows"))->setText(QStringLiteral("2"));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Columns"))->setText(QStringLiteral("40"));
    Shots::shootNextBox(QStringLiteral("add-wall-columns-out-of-range-box"));
    dialog.findChild<QPushButton*>(QStringLiteral("BTN_Ok"))->click();
    dialog.hide();
}
