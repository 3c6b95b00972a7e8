// Shots of the users and rights pages in the demo: the user list with
// 值班员 picked and the first of its wall areas on the picker, a press
// dragged from 值班员 onto 运维管理员 (the rights follow; the delete question
// names 运维管理员; with an edit of 值班员's rights, its question), the user
// edit dialog open on that user, a new user named 值班员 refused, the list
// after a new user, a wall area ending before it starts refused at
// "权限保存", a search that hid the picked 值班员, ten notches of the wheel
// over the wall areas, Down in the user list from the keyboard, and the
// temporary rights of 值班员.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "users/calluser.h"
#include "users/cnewedit.h"
#include "users/cusrtemprights.h"
#include "rowmover.h"
#include "widgettest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// The user dialog is application-modal: the one open is the modal widget.
CNewEdit* openDialog()
{
    return qobject_cast<CNewEdit*>(QApplication::activeModalWidget());
}

// Picks the user of that name on the user page with a click on its row.
// Unsaved rights of the user before are asked about: answered with the
// button of that text. False when the name is not listed.
bool pickUser(QTableWidget* table, const QString& name, const QString& answer = QStringLiteral("否(N)"))
{
    const QList<QTableWidgetItem*> found = table->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    const QRect cell = table->visualItemRect(found.first());
    Shots::answeringBoxes(answer, [table, cell] { Shots::click(table->viewport(), cell.center()); });
    return true;
}

// " 所有用户 " brought to the front of the main window; null without one.
CAllUser* userPageInFront()
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return nullptr;
    Shots::showPage(0, 2, 0); // "用户管理", " 所有用户 "
    return window->findChild<CAllUser*>(QStringLiteral("tab_AllUser"));
}

int rowOf(QTableWidget* table, const QString& name)
{
    const QList<QTableWidgetItem*> found = table->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? -1 : found.first()->row();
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
    if (!pickUser(table, QStringLiteral("值班员")))
        return;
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

    // Pressed on 值班员 and let go on 运维管理员: the right half follows the
    // highlight, its title naming 运维管理员.
    RowMover::pressDrag(table, rowOf(table, QStringLiteral("值班员")), rowOf(table, QStringLiteral("运维管理员")));
    Shots::settle(100);
    Shots::shoot(window, QStringLiteral("users-press-drag"), true);
    // Asked to delete: the question names the user highlighted (closed
    // unanswered, nothing goes).
    Shots::shootNextBox(QStringLiteral("users-delete-asks"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_Delete"))->click();
    Shots::settle(100);
    // Back on 值班员, a signal moved to "全权限" and the press dragged off
    // again: asked first, naming 值班员; the box closed, the highlight
    // stays with the edit.
    pickUser(table, QStringLiteral("值班员"));
    auto* none = page->findChild<QTreeWidget*>(QStringLiteral("treeWidget_NoAccess"));
    if (none->topLevelItemCount() > 0 && none->topLevelItem(0)->childCount() > 0) {
        none->topLevelItem(0)->child(0)->setSelected(true);
        page->findChild<QPushButton*>(QStringLiteral("pushButton_HightAc"))->click();
    }
    Shots::shootNextBox(QStringLiteral("users-press-drag-asks"));
    RowMover::pressDrag(table, rowOf(table, QStringLiteral("值班员")), rowOf(table, QStringLiteral("运维管理员")));
    Shots::settle(100);
    Shots::shoot(window, QStringLiteral("users-press-drag-stayed"), true);
    // Dropped, as the shots go on without it.
    pickUser(table, QStringLiteral("运维管理员"));
    pickUser(table, QStringLiteral("值班员"));
    Shots::settle(100);

    // Ten notches of the wheel meant to scroll the rights area, the mouse
    // resting on the wall box of 值班员's area: the area scrolls; brought
    // back, the area still reads 值班坐席 1-1 to 1-2.
    auto* wallGroupBox = page->findChild<QWidget*>(QStringLiteral("groupBox_22"));
    const int areasAt = wallGroupBox->mapTo(scroll->widget(), QPoint(0, 0)).y();
    scroll->verticalScrollBar()->setValue(areasAt - scroll->viewport()->height() / 3);
    if (QWidget* wallBox = areas->cellWidget(0, 1)) {
        const QPoint at = wallBox->mapTo(window, wallBox->rect().center());
        for (int notch = 0; notch < 10; ++notch)
            WidgetTest::wheel(window, at);
        Shots::shoot(window, QStringLiteral("users-wheel"), true);
        scroll->verticalScrollBar()->setValue(areasAt);
        Shots::shoot(window, QStringLiteral("users-wheel-areas"), true);
    }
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

    // A new user typed with blanks around its name: listed without them,
    // as an ordinary user.
    page->findChild<QPushButton*>(QStringLiteral("pushButton_NewCreate"))->click();
    if (CNewEdit* dialog = openDialog()) {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_UserName"))->setText(QStringLiteral(" 夜班员 "));
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"))->setText(QStringLiteral("night-44"));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK"))->click();
    }
    Shots::settle(200);
    Shots::shoot(window, QStringLiteral("users-new-user"), true);

    // An area of 值班员 from column 2 to column 1, refused at "权限保存",
    // with the wall areas at the top of the rights area.
    auto* wallGroup = page->findChild<QWidget*>(QStringLiteral("groupBox_22"));
    scroll->verticalScrollBar()->setValue(wallGroup->mapTo(scroll->widget(), QPoint(0, 0)).y());
    page->findChild<QPushButton*>(QStringLiteral("BTN_Add"))->click();
    const int row = areas->rowCount() - 1;
    // What choosing in each box delivers.
    auto choose = [areas, row](int column, int index) {
        auto* box = qobject_cast<QComboBox*>(areas->cellWidget(row, column));
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    choose(1, 0);
    choose(3, 1);
    choose(5, 0);
    Shots::settle(100);
    Shots::shootNextBox(QStringLiteral("users-area-inverted"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_SaveAccess"))->click();
    Shots::settle(200);
    // Put away unsaved: another user picked as the shots pick them.
    pickUser(table, QStringLiteral("夜班员"));
    scroll->verticalScrollBar()->setValue(0);
    Shots::settle(100);
}

// 值班员 picked, then a search for 运维: the row goes out of sight and with it
// the pick; the rights area is put away and the buttons are off. Then the
// search reset: every row back, none picked.
VELMORANT_SHOTS(users_filter, 305, Shots::BothModes)
{
    CAllUser* page = userPageInFront();
    if (!page)
        return;
    QWidget* window = page->window();
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_UserList"));
    if (!pickUser(table, QStringLiteral("值班员")))
        return;
    Shots::settle(100);
    page->findChild<QLineEdit*>(QStringLiteral("lineEdit_UserList"))->setText(QStringLiteral("运维"));
    page->findChild<QPushButton*>(QStringLiteral("pushButton_UserFind"))->click();
    Shots::shoot(window, QStringLiteral("users-filter-hid-picked"), true);
    page->findChild<QPushButton*>(QStringLiteral("pushButton_UserRest"))->click();
    Shots::shoot(window, QStringLiteral("users-filter-reset"), true);
}

// The second user of the list clicked, then Down from the keyboard: the
// third one is highlighted, and the rights half shows its rights under its
// name.
VELMORANT_SHOTS(users_down, 307, Shots::BothModes)
{
    CAllUser* page = userPageInFront();
    if (!page)
        return;
    QWidget* window = page->window();
    auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidget_UserList"));
    if (table->rowCount() < 3)
        return;
    // The click and the key as the window system delivers them: the click
    // gives the list the focus, and the key goes to it.
    const QRect row = table->visualItemRect(table->item(1, 0));
    QWindow* screenWindow = window->windowHandle();
    QTest::mouseClick(screenWindow, Qt::LeftButton, Qt::NoModifier,
                      screenWindow->mapFromGlobal(table->viewport()->mapToGlobal(row.center())));
    Shots::settle(100);
    QTest::keyClick(screenWindow, Qt::Key_Down);
    Shots::settle(200);
    Shots::shoot(window, QStringLiteral("users-after-down"), true);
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
