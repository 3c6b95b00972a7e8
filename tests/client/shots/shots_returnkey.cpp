// Shots of Return in an open drop-down list, on the whole screen: the user
// edit dialog on 运维管理员 with its 权限 list opened from the keyboard and
// moved up to 系统管理员, then after Return: the list closed, the dialog
// still open showing 系统管理员, nothing stored (the dialog is cancelled).

#include "shots.h"

#include "shell/cvelmorant.h"
#include "users/calluser.h"
#include "users/cnewedit.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// A key as the window system delivers it: to the dialog's window, which Qt
// routes on to an open list.
void press(QWidget* dialog, Qt::Key key)
{
    QTest::keyClick(dialog->windowHandle(), key);
    Shots::settle(200);
}

} // namespace

VELMORANT_SHOTS(users_returnkey, 307, Shots::ScreenShots)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 2, 0); // "用户管理", " 所有用户 "
    auto* page = window->findChild<CAllUser*>(QStringLiteral("tab_AllUser"));
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_UserList"));
    const QList<QTableWidgetItem*> found = table->findItems(QStringLiteral("运维管理员"), Qt::MatchExactly);
    if (found.isEmpty())
        return;
    const QRect cell = table->visualItemRect(found.first());
    Shots::answeringBoxes(QStringLiteral("否(N)"), [table, cell] { Shots::click(table->viewport(), cell.center()); });
    Shots::settle(100);

    page->findChild<QPushButton*>(QStringLiteral("pushButton_Edit"))->click();
    QPointer<CNewEdit> dialog = qobject_cast<CNewEdit*>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    Shots::shoot(dialog, QStringLiteral("users-edit-level-closed"), true);
    auto* level = dialog->findChild<QComboBox*>(QStringLiteral("comboBox"));
    level->setFocus(Qt::TabFocusReason);
    press(dialog, Qt::Key_F4);
    press(dialog, Qt::Key_Up);
    Shots::shootAsItIs(dialog, QStringLiteral("users-edit-level-list-open"));
    press(dialog, Qt::Key_Return);
    Shots::shootAsItIs(dialog, QStringLiteral("users-edit-level-after-return"));
    // A Return that also pressed OK would have closed the dialog by now.
    if (!dialog || !dialog->isVisible()) {
        std::fprintf(stderr, "users_returnkey: the dialog closed on Return\n");
        return;
    }
    std::printf("after Return: dialog open, 权限 %s\n", qPrintable(level->currentText()));
    dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Cancel"))->click();
    Shots::settle(200);
}
