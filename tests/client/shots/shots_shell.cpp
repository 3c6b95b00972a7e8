// Shots of the shell: the dialogs of its menus, the shared widgets, the
// login dialogs and the main window after a login.

#include "shots.h"

#include "operation/cgridlinesetdlg.h"
#include "platform/accesscode.h"
#include "shell/cabout.h"
#include "shell/clogindlg.h"
#include "shell/cmanager.h"
#include "shell/cnouserlogindlg.h"
#include "shell/csystemset.h"
#include "shell/cvelmorant.h"
#include "tessafoldmanage.h"
#include "widgets/cgenedlg.h"
#include "widgets/customlabel.h"
#include "widgets/customtabstyle.h"
#include "widgets/mybutton.h"
#include "widgets/mycombobox.h"
#include "widgets/myheadview.h"
#include "widgets/mylineedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

using Shots::shoot;

namespace {

// widgetGallery returns a parentless QDialog that the caller owns; every widget below hangs off
// its grid layout. Its style sheet and font are set on the dialog itself, so each child takes them
// on without any setup of its own.
QWidget* widgetGallery()
{
    auto* page = new QDialog;
    page->setWindowTitle(QStringLiteral("共享控件"));
    page->setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    page->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    auto* grid = new QGridLayout(page);

    // Tab bars as the main window and the operation screen set them up.
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabWidget"));
    // Each tab bar gets its own CustomTabStyle instance. The top bar and the West bar differ only
    // in the arguments they pass.
    tabs->tabBar()->setStyle(new CustomTabStyle(150, 30, false));
    tabs->addTab(new QWidget, QIcon(QStringLiteral(":/icons/explorer.png")), QStringLiteral("系统管理"));
    tabs->addTab(new QWidget, QIcon(QStringLiteral(":/icons/graph.png")), QStringLiteral("操作界面"));
    auto* west = new QTabWidget;
    west->setTabPosition(QTabWidget::West);
    west->tabBar()->setStyle(new CustomTabStyle(120, 50, true));
    for (const char* text : {"设备管理", "显示区域管理", "用户管理", "信号源管理"})
        west->addTab(new QWidget, QString::fromUtf8(text));
    // Index 3 is 信号源管理, the fourth tab added by the loop, so one disabled tab shows next to the
    // enabled ones.
    west->setTabEnabled(3, false);
    grid->addWidget(tabs, 0, 0, 1, 2);
    grid->addWidget(west, 1, 0, 3, 1);

    // A device table with the check-box header, checked.
    auto* table = new QTableWidget(3, 3);
    auto* header = new MyHeadview(0, Qt::Horizontal, table);
    table->setHorizontalHeader(header);
    // Column 0 gets an empty label, so its header section carries no text.
    table->setHorizontalHeaderLabels({QString(), QStringLiteral("设备地址"), QStringLiteral("名字")});
    table->setAlternatingRowColors(true);
    for (int row = 0; row < 3; ++row) {
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("198.51.100.%1").arg(10 + row)));
        table->setItem(row, 2, new QTableWidgetItem(QStringLiteral("解码器 %1").arg(row + 1)));
    }
    // Row 1 is selected so that a selected row shows between the alternating row colours.
    table->selectRow(1);
    header->setUnchecked();
    grid->addWidget(table, 1, 1);

    auto* fields = new QGroupBox(QStringLiteral("输入与选择"));
    auto* form = new QGridLayout(fields);
    auto* combo = new MyCombobox;
    combo->addItems({QStringLiteral("HDMI 输入"), QStringLiteral("网络摄像机")});
    form->addWidget(combo, 0, 0);
    auto* warn = new MyLineEdit;
    // 300 is above 255, so this text is no valid IPv4 address; setWarning(true) then shows the
    // field's warning look on it.
    warn->setText(QStringLiteral("192.168.1.300"));
    warn->setWarning(true);
    form->addWidget(warn, 0, 1);
    auto* elided = new MyButton;
    elided->setText(QStringLiteral("推送临时显示权限给所有用户"));
    // The fixed width of 110 is narrower than this label, so the shot shows how MyButton draws
    // text that does not fit.
    elided->setFixedWidth(110);
    form->addWidget(elided, 1, 0);
    auto* label = new CustomLabel(QStringLiteral("单元 1-2 解码器"));
    label->setFixedSize(160, 40);
    form->addWidget(label, 1, 1);
    auto* on = new QRadioButton(QStringLiteral("功能键"));
    on->setChecked(true);
    form->addWidget(on, 2, 0);
    auto* check = new QCheckBox(QStringLiteral("全选"));
    check->setChecked(true);
    form->addWidget(check, 2, 1);
    auto* slider = new QSlider(Qt::Horizontal);
    // With QSlider's default range of 0 to 99, the value 60 puts the handle a little past the
    // middle.
    slider->setValue(60);
    form->addWidget(slider, 3, 0, 1, 2);
    auto* disabled = new QPushButton(QStringLiteral("不可用"));
    disabled->setEnabled(false);
    form->addWidget(disabled, 4, 0);
    auto* edit = new QLineEdit(QStringLiteral("普通输入"));
    form->addWidget(edit, 4, 1);
    grid->addWidget(fields, 2, 1);

    // Trees and the toolbar icons.
    auto* tree = new QTreeWidget;
    tree->setHeaderLabel(QStringLiteral("名字"));
    tree->setIconSize(QSize(24, 24));
    auto* walls = new QTreeWidgetItem(tree, {QStringLiteral("显示墙")});
    walls->setIcon(0, QIcon(QStringLiteral(":/icons/folder.png")));
    auto* wall = new QTreeWidgetItem(walls, {QStringLiteral("大厅拼接墙")});
    wall->setIcon(0, QIcon(QStringLiteral(":/icons/wall.png")));
    auto* seats = new QTreeWidgetItem(tree, {QStringLiteral("坐席")});
    seats->setIcon(0, QIcon(QStringLiteral(":/icons/folder.png")));
    auto* seat = new QTreeWidgetItem(seats, {QStringLiteral("值班席 1")});
    seat->setIcon(0, QIcon(QStringLiteral(":/icons/seat.png")));
    auto* sig = new QTreeWidgetItem(tree, {QStringLiteral("摄像机 A")});
    sig->setIcon(0, QIcon(QStringLiteral(":/icons/signal.png")));
    auto* audio = new QTreeWidgetItem(tree, {QStringLiteral("音频 1")});
    audio->setIcon(0, QIcon(QStringLiteral(":/icons/signalaudio.png")));
    tree->expandAll();
    tree->setCurrentItem(wall);
    auto* icons = new QWidget;
    auto* row = new QHBoxLayout(icons);
    // Each name becomes a resource path; for example, "cell4" gives ":/icons/cell4.png".
    for (const char* name : {"cell4", "cell3", "cell2", "cell1", "cellmax", "close", "closeall", "refresh"}) {
        auto* b = new QToolButton;
        b->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name))));
        b->setIconSize(QSize(35, 35));
        row->addWidget(b);
    }
    for (const char* name : {"prepage", "nextpage"}) {
        auto* b = new QToolButton;
        // These page buttons take their icons from :/image rather than :/icons, and get a
        // transparent background.
        b->setStyleSheet(QStringLiteral("QToolButton{background-color:transparent;}"));
        b->setIcon(QIcon(QStringLiteral(":/image/%1.png").arg(QLatin1String(name))));
        b->setIconSize(QSize(40, 110));
        row->addWidget(b);
    }
    auto* play = new QToolButton;
    play->setObjectName(QStringLiteral("PlayBtn"));
    // The icon has two states: On draws voice.png and Off draws mute.png. Since the button is
    // checkable and checked, the voice picture shows.
    QIcon sound;
    sound.addFile(QStringLiteral(":/image/voice.png"), QSize(), QIcon::Normal, QIcon::On);
    sound.addFile(QStringLiteral(":/image/mute.png"), QSize(), QIcon::Normal, QIcon::Off);
    play->setIcon(sound);
    play->setIconSize(QSize(50, 50));
    play->setCheckable(true);
    play->setChecked(true);
    row->addWidget(play);
    auto* nosignal = new QLabel;
    // KeepAspectRatio fits the picture inside 160 by 90 without stretching it.
    nosignal->setPixmap(QPixmap(QStringLiteral(":/image/nosignal.png"))
                            .scaled(160, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(nosignal);
    grid->addWidget(tree, 3, 1);
    grid->addWidget(icons, 4, 0, 1, 2);
    // The dialog is resized to 1000 by 900 so that the whole gallery fits into a single shot.
    page->resize(1000, 900);
    return page;
}

} // namespace

// Every dialog here lives on the stack and is shot in turn. All of them are destroyed in reverse
// order when the function returns.
VELMORANT_SHOTS(shellDialogs, 10, Shots::WindowShots)
{
    CSystemSet systemSet;
    shoot(&systemSet, QStringLiteral("settings"));

    CGeneDlg addDevice(QStringLiteral("添加设备"), QStringLiteral("IP"));
    // The same CGeneDlg class serves both inputs; only the title and the label passed in differ.
    // Only the device dialog gets a value typed in.
    addDevice.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("198.51.100.20"));
    shoot(&addDevice, QStringLiteral("input-device"));

    CGeneDlg group(QStringLiteral("组属性"), QStringLiteral("名字"));
    shoot(&group, QStringLiteral("input-group"));

    CGridLineSetDlg gridLines;
    gridLines.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("3"));
    shoot(&gridLines, QStringLiteral("gridlines"));

    CManager tools;
    // Three BtnCreate calls come before the table writes. Those writes name only rows 0 and 1 in
    // column 1. QTableWidget ignores setItem on a row it does not have.
    for (int i = 0; i < 3; ++i)
        tools.BtnCreate();
    auto* table = tools.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("远程桌面")));
    table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("记事本")));
    // Cell (1, 1), the 记事本 entry, is made current so that the shot shows a highlighted row.
    table->setCurrentCell(1, 1);
    shoot(&tools, QStringLiteral("tools"));

    CAbout about;
    shoot(&about, QStringLiteral("about"));

    // The unique_ptr deletes the gallery after its shot, and its children go with it.
    std::unique_ptr<QWidget> gallery(widgetGallery());
    shoot(gallery.get(), QStringLiteral("widgets"));
}

// The login dialog and the device-only entry, before any login.
VELMORANT_SHOTS(loginDialogs, 100, Shots::BothModes)
{
    // Unless VELMORANT_NETNS is exactly "1", the test returns before any shot.
    if (qgetenv("VELMORANT_NETNS") != "1")
        return;
    QString error;
    // A save failure is only reported on stderr; the shots go on. deviceOnly later types the same
    // 135790 into the device-only entry.
    if (!AccessCode::save(AccessCode::makeHash(QStringLiteral("135790")), &error))
        std::fprintf(stderr, "access code: %s\n", qPrintable(error));
    CLoginDlg* login = Shots::loginDialog();
    if (!login)
        return;
    login->findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->setText(QStringLiteral("demo1234"));
    shoot(login, QStringLiteral("login"));
    // After shortcutLogin, each visible CNoUserLoginDlg among the top-level widgets is shot. If
    // none is visible, there is no shot.
    login->shortcutLogin();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (qobject_cast<CNoUserLoginDlg*>(w) && w->isVisible())
            shoot(w, QStringLiteral("login-device-only"));
    }
}

// The main window after the login, on the system tab (the operation screen
// has shots of its own).
VELMORANT_SHOTS(mainWindow, 200, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 0);
    shoot(window, QStringLiteral("main-system"), true);
}

// The main window restored from maximised the first time, on the system
// tab's display wall page, whose filter's 重置 lies at its right edge; then
// maximised again for the shots that follow.
VELMORANT_SHOTS(mainWindowRestored, 9000, Shots::ScreenShots)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    Shots::showPage(0, 1, 1);
    // showNormal is followed by a long settle so that the restored geometry is in place before the
    // shot.
    window->showNormal();
    Shots::settle(1500);
    Shots::shoot(window, QStringLiteral("main-restored"), true);
    // The window is maximised again so that later shots find it as the other shots expect.
    window->showMaximized();
    Shots::settle(1000);
}

// Logout, then the device-only entry with the code set above. Last: it ends
// the logged-in session.
VELMORANT_SHOTS(deviceOnly, 10000, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    CLoginDlg* login = Shots::loginDialog();
    if (!window || !login)
        return;
    // action_U is triggered, and the window is then dropped from Shots with forgetMainWindow
    // before the settle.
    window->findChild<QAction*>(QStringLiteral("action_U"))->trigger();
    Shots::forgetMainWindow();
    Shots::settle(300);
    login->shortcutLogin();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (qobject_cast<CNoUserLoginDlg*>(w) && w->isVisible()) {
            // The code typed here is the one saved in loginDialogs, entered before pushButton is
            // clicked.
            w->findChild<QLineEdit*>(QStringLiteral("editPwd"))->setText(QStringLiteral("135790"));
            w->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        }
    }
    // The top-level list is taken again after the clicks, so a main window shown by them is
    // included.
    const QWidgetList after = QApplication::topLevelWidgets();
    for (QWidget* w : after) {
        if (qobject_cast<CVelmorant*>(w) && w->isVisible()) {
            // In screen mode the window is maximised before its shot; in window mode it is shot as
            // it opened.
            if (Shots::screenMode())
                w->showMaximized();
            shoot(w, QStringLiteral("main-device-only"));
        }
    }
}
