// Shots of the users and rights pages in the demo: the user list with
// 值班员 picked and the first of its wall areas on the picker, the user
// edit dialog open on that user, a new user named 值班员 refused, and the
// temporary rights of 值班员.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "users/calluser.h"
#include "users/cnewedit.h"
#include "users/cusrtemprights.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

namespace {

// The user dialog is application-modal: the one open is the modal widget.
CNewEdit* openDialog()
{
    return qobject_cast<CNewEdit*>(QApplication::activeModalWidget());
}

} // namespace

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
    // Current first, then selected, as a click does: the rights load on
    // the selection change.
    table->setCurrentItem(found.first(), QItemSelectionModel::NoUpdate);
    table->selectRow(found.first()->row());
    Shots::settle(100);
    auto* areas = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_SpliceWall"));
    if (areas->rowCount() > 0)
        areas->selectRow(0);
    Shots::shoot(window, QStringLiteral("users"), true);
    // The lower groups of the rights area: the areas and the audio channels.
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Shots::shoot(window, QStringLiteral("users-rights-lower"), true);
    scroll->verticalScrollBar()->setValue(0);

    page->findChild<QPushButton*>(QStringLiteral("pushButton_Edit"))->click();
    if (CNewEdit* dialog = openDialog()) {
        Shots::shoot(dialog, QStringLiteral("users-edit"), true);
        dialog->close();
    }
    Shots::settle(200);

    // A second 值班员: the box runs modal, shot and closed from inside its loop.
    page->findChild<QPushButton*>(QStringLiteral("pushButton_NewCreate"))->click();
    if (CNewEdit* dialog = openDialog()) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_UserName"))->setText(QStringLiteral("值班员"));
        Shots::shootNextBox(QStringLiteral("users-name-taken"));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK"))->click();
        dialog->close();
    }
    Shots::settle(200);
}

VELMORANT_SHOTS(users_temprights, 310, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 2, 1); // "用户管理", "用户临时权限"
    Shots::settle(200);
    auto* page = window->findChild<CUsrTempRights*>(QStringLiteral("tab_UserTempRights"));
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_UserList"));
    const QList<QTableWidgetItem*> found = table->findItems(QStringLiteral("值班员"), Qt::MatchExactly);
    if (found.isEmpty())
        return;
    table->selectRow(found.first()->row());
    // What a click on the row delivers.
    emit table->cellClicked(found.first()->row(), 0);
    Shots::shoot(window, QStringLiteral("users-temprights"), true);
    Shots::showPage(0, 2, 0);
}
