// Shots of the signal dialogs: the property dialog for a picture-host
// signal and for a camera with its stream addresses derived, the group
// dialog creating below a group, the move dialog with the moved group
// greyed, and the search dialog with the cameras and the input devices of
// the simulated demo installation.

#include "shots.h"

#include "signals/cgroupproperty.h"
#include "signals/cmovedlg.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUuid>

#include <cstdio>

using Shots::shoot;

namespace {

// The helpers find a child of the dialog by object name, passed as a Latin-1 C string.
void setText(QWidget* dialog, const char* edit, const QString& text)
{
    dialog->findChild<QLineEdit*>(QLatin1String(edit))->setText(text);
}

void choose(QWidget* dialog, const char* combo, const QString& text)
{
    auto* box = dialog->findChild<QComboBox*>(QLatin1String(combo));
    // When the text is absent, findText returns -1, and setCurrentIndex(-1) leaves the box with no
    // current item.
    box->setCurrentIndex(box->findText(text));
}

void check(QWidget* dialog, const char* box)
{
    dialog->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
}

// pageItem makes a top-level item when parent is null. Role UserRole holds a fresh random QUuid,
// and UserRole + 1 holds isSignal, which also chooses between the signal icon and the folder icon.
QTreeWidgetItem* pageItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, bool isSignal)
{
    auto* item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(tree, {name});
    item->setData(0, Qt::UserRole, QVariant::fromValue(QUuid::createUuid()));
    item->setData(0, Qt::UserRole + 1, isSignal);
    item->setIcon(0, QIcon(isSignal ? QStringLiteral(":/icons/signal.png") : QStringLiteral(":/icons/folder.png")));
    return item;
}

} // namespace

VELMORANT_SHOTS(signalDialogs, 30, Shots::WindowShots)
{
    CSigResPropertyDlg picture(true);
    // The group name is shown with a UUID made up on the spot; no real group stands behind it.
    picture.setGroup(QStringLiteral("一号厅"), QUuid::createUuid());
    choose(&picture, "comboBox_SignalResType", QStringLiteral("DHD信号"));
    setText(&picture, "lineEdit_SignalResName", QStringLiteral("主席台电脑"));
    setText(&picture, "lineEdit_SignalResUrl", QStringLiteral("192.168.1.20"));
    setText(&picture, "lineEdit_Channel", QStringLiteral("2"));
    check(&picture, "checkBox_Audio");
    shoot(&picture, QStringLiteral("signal-property-dhd"));

    CSigResPropertyDlg camera(true);
    // The type is chosen first, and the camera fields are filled after it.
    choose(&camera, "comboBox_SignalResType", QStringLiteral("IP视频信号"));
    setText(&camera, "lineEdit_SignalResName", QStringLiteral("大厅摄像机"));
    setText(&camera, "lineEdit_UserName", QStringLiteral("admin"));
    setText(&camera, "lineEdit_Password", QStringLiteral("demo1234"));
    choose(&camera, "comboBox_CameraType", QStringLiteral("海康威视(hik)"));
    setText(&camera, "lineEdit_CameraIP", QStringLiteral("192.168.1.64"));
    setText(&camera, "lineEdit_Channel_2", QStringLiteral("1"));
    choose(&camera, "comboBox_Protocol", QStringLiteral("RTP"));
    check(&camera, "checkBox_Default");
    choose(&camera, "comboBox_SubUrl", QStringLiteral("H265"));
    shoot(&camera, QStringLiteral("signal-property-rtp"));

    CGroupProperty group(QString(), true);
    // The parent group has to be added before choose() can find 一号厅 in comboBox.
    group.addParentGroup(QStringLiteral("一号厅"), QUuid::createUuid());
    choose(&group, "comboBox", QStringLiteral("一号厅"));
    setText(&group, "lineEdit", QStringLiteral("东区"));
    shoot(&group, QStringLiteral("group-property"));

    // The page's tree as the input signal page holds it; "二号厅" moves.
    QTreeWidget page;
    // The tree built here is: 一号厅 holds 东区 (which holds 东区摄像机) and 主席台电脑; 二号厅 holds 南区; 三号厅 and
    // 值班电脑 stand at the top level.
    QTreeWidgetItem* hall1 = pageItem(&page, nullptr, QStringLiteral("一号厅"), false);
    pageItem(&page, pageItem(&page, hall1, QStringLiteral("东区"), false), QStringLiteral("东区摄像机"), true);
    pageItem(&page, hall1, QStringLiteral("主席台电脑"), true);
    QTreeWidgetItem* hall2 = pageItem(&page, nullptr, QStringLiteral("二号厅"), false);
    pageItem(&page, hall2, QStringLiteral("南区"), false);
    pageItem(&page, nullptr, QStringLiteral("三号厅"), false);
    pageItem(&page, nullptr, QStringLiteral("值班电脑"), true);
    CMoveDlg move;
    // hall2, that is 二号厅, is passed to initGroupTree as the group being moved.
    move.initGroupTree(&page, hall2);
    auto* tree = move.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // The third child of the move dialog's first top-level item is made current before the shot.
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    shoot(&move, QStringLiteral("move-group"));
}

VELMORANT_SHOTS(searchDialog, 31, Shots::WindowShots)
{
    // The demo's cameras answer only inside the private network namespace;
    // its input devices answer on loopback anyway.
    const bool installation = Shots::loginDialog() != nullptr;
    // Discovery needs both an installation, shown by an existing login dialog, and VELMORANT_NETNS
    // set to "1".
    const bool discovery = installation && qgetenv("VELMORANT_NETNS") == "1";
    QList<ClientLib::SIGNAL_RESOURCE> results;

    // Both search dialogs write into the same results list.
    CSearchDlg cameras(&results);
    setText(&cameras, "lineEdit_Name", QStringLiteral("admin"));
    setText(&cameras, "lineEdit_Password", QStringLiteral("cam4444"));
    check(&cameras, "checkBoxAuthentication");
    auto* table = cameras.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    if (discovery) {
        cameras.show();
        cameras.findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch"))->click();
    } else {
        std::fprintf(stderr, "search-cameras: no camera discovery here; the rows are written in\n");
        // Without discovery, two loopback device-service addresses are written in as checked,
        // checkable rows; only the second carries port 8080.
        for (const char* row : {"http://127.0.0.54/onvif/device_service", "http://127.0.0.55:8080/onvif/device_service"}) {
            table->insertRow(table->rowCount());
            auto* item = new QTableWidgetItem(QString::fromLatin1(row));
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Checked);
            table->setItem(table->rowCount() - 1, 0, item);
        }
    }
    // The camera on 8080 clicked: its port shows, the other is unticked.
    const QList<QTableWidgetItem*> on8080 = table->findItems(QStringLiteral(":8080"), Qt::MatchContains);
    if (!on8080.isEmpty())
        cameras.clickedItem(on8080.first());
    shoot(&cameras, QStringLiteral("search-cameras"));

    CSearchDlg inputs(&results);
    choose(&inputs, "comboBox", QStringLiteral("输入设备"));
    check(&inputs, "checkBox_Audio");
    // The input devices are inserted only when an installation is present.
    if (installation) {
        inputs.InsertSingleIPDevInfo(QStringLiteral("127.0.0.41"));
        inputs.InsertSingleIPDevInfo(QStringLiteral("127.0.0.42"));
    }
    shoot(&inputs, QStringLiteral("search-inputs"));
}
