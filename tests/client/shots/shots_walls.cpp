// Shots of the display wall page in the logged-in demo: "会议室拼接屏"
// chosen, its master cell and placed outputs on the grid, and the node list
// with outputs of this wall, of other walls and of none. Then the wall-group
// page with "一楼会议区" shown and a tile selected, and the add-wall dialog.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "walls/caddshowwalldlg.h"
#include "walls/cpainterview.h"
#include "walls/cshowareamgr.h"
#include "walls/cshowwallmgr.h"
#include "walls/cwallview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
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

} // namespace

VELMORANT_SHOTS(wallPage, 300, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 1, 1); // 系统管理 / 显示区域管理 / 显示墙管理
    auto* page = window->findChild<CShowWallMgr*>(QStringLiteral("tab_ShowWall"));
    auto* walls = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SpliceWall"));
    auto* nodes = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_DevNodes"));
    waitForNodes(nodes);
    const QList<QTableWidgetItem*> found = walls->findItems(QStringLiteral("会议室拼接屏"), Qt::MatchExactly);
    if (found.isEmpty())
        return;
    clickItem(walls, found.first());
    // The first free output in the middle of the list, between outputs of
    // this wall and of others, so that a small screen shows all three.
    for (int row = 0; row < nodes->rowCount(); ++row) {
        QTableWidgetItem* item = nodes->item(row, 0);
        if (item && item->data(Qt::UserRole + 1).toUuid().isNull()) {
            nodes->scrollToItem(item, QAbstractItemView::PositionAtCenter);
            break;
        }
    }
    Shots::shoot(window, QStringLiteral("main-walls"), true);
}

VELMORANT_SHOTS(wallGroupPage, 310, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 1, 0); // 系统管理 / 显示区域管理 / 显示区域管理
    auto* page = window->findChild<CShowAreaMgr*>(QStringLiteral("tab_ShowArea"));
    auto* groups = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SystemSet"));
    Shots::settle(500); // the refresh of the show
    const QList<QTableWidgetItem*> found = groups->findItems(QStringLiteral("一楼会议区"), Qt::MatchExactly);
    if (found.isEmpty())
        return;
    clickItem(groups, found.first());
    Shots::settle(200);
    CPainterView* view = page->painterView();
    for (auto it = view->walls().cbegin(); it != view->walls().cend(); ++it) {
        if (it.value().name == QStringLiteral("接待区拼接屏")) {
            clickAt(view, it.key()->geometry().center());
            break;
        }
    }
    Shots::shoot(window, QStringLiteral("main-wallgroups"), true);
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
