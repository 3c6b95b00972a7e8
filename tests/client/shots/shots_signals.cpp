// Shots of the signal dialogs: the property dialog for a picture-host
// signal and for a camera with its stream addresses derived, the group
// dialog creating below a group, and the move dialog with the moved group
// greyed.

#include "shots.h"

#include "signals/cgroupproperty.h"
#include "signals/cmovedlg.h"
#include "signals/csigrespropertydlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QTreeWidget>
#include <QUuid>

using Shots::shoot;

namespace {

void setText(QWidget* dialog, const char* edit, const QString& text)
{
    dialog->findChild<QLineEdit*>(QLatin1String(edit))->setText(text);
}

void choose(QWidget* dialog, const char* combo, const QString& text)
{
    auto* box = dialog->findChild<QComboBox*>(QLatin1String(combo));
    box->setCurrentIndex(box->findText(text));
}

void check(QWidget* dialog, const char* box)
{
    dialog->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
}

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
    picture.setGroup(QStringLiteral("一号厅"), QUuid::createUuid());
    choose(&picture, "comboBox_SignalResType", QStringLiteral("DHD信号"));
    setText(&picture, "lineEdit_SignalResName", QStringLiteral("主席台电脑"));
    setText(&picture, "lineEdit_SignalResUrl", QStringLiteral("192.168.1.20"));
    setText(&picture, "lineEdit_Channel", QStringLiteral("2"));
    check(&picture, "checkBox_Audio");
    shoot(&picture, QStringLiteral("signal-property-dhd"));

    CSigResPropertyDlg camera(true);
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
    group.addParentGroup(QStringLiteral("一号厅"), QUuid::createUuid());
    choose(&group, "comboBox", QStringLiteral("一号厅"));
    setText(&group, "lineEdit", QStringLiteral("东区"));
    shoot(&group, QStringLiteral("group-property"));

    // The page's tree as the input signal page holds it; "二号厅" moves.
    QTreeWidget page;
    QTreeWidgetItem* hall1 = pageItem(&page, nullptr, QStringLiteral("一号厅"), false);
    pageItem(&page, pageItem(&page, hall1, QStringLiteral("东区"), false), QStringLiteral("东区摄像机"), true);
    pageItem(&page, hall1, QStringLiteral("主席台电脑"), true);
    QTreeWidgetItem* hall2 = pageItem(&page, nullptr, QStringLiteral("二号厅"), false);
    pageItem(&page, hall2, QStringLiteral("南区"), false);
    pageItem(&page, nullptr, QStringLiteral("三号厅"), false);
    pageItem(&page, nullptr, QStringLiteral("值班电脑"), true);
    CMoveDlg move;
    move.initGroupTree(&page, hall2);
    auto* tree = move.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(2));
    shoot(&move, QStringLiteral("move-group"));
}
