// Shots of the users and rights page in the demo: the user list with
// 值班员 picked, and the user edit dialog open on that user.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "users/calluser.h"
#include "users/cnewedit.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>

VELMORANT_SHOTS(users, 300, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 2, 0); // "用户管理", " 所有用户 "
    auto* page = window->findChild<CAllUser*>(QStringLiteral("tab_AllUser"));
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_UserList"));
    const QList<QTableWidgetItem*> found = table->findItems(QStringLiteral("值班员"), Qt::MatchExactly);
    if (found.isEmpty())
        return;
    table->setCurrentItem(found.first());
    Shots::shoot(window, QStringLiteral("users"), true);

    page->findChild<QPushButton*>(QStringLiteral("pushButton_Edit"))->click();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (qobject_cast<CNewEdit*>(w) && w->isVisible()) {
            Shots::shoot(w, QStringLiteral("users-edit"), true);
            w->close();
        }
    }
    Shots::settle(200);
}
