// Shots of the display wall page in the logged-in demo: "会议室拼接屏"
// chosen, its master cell and placed outputs on the grid, and the node list
// with outputs of this wall, of other walls and of none.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "walls/cshowwallmgr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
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

// A click on a row, as the operator makes it.
void clickItem(QTableWidget* table, QTableWidgetItem* item)
{
    const QPoint at = table->visualItemRect(item).center();
    QWidget* target = table->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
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
