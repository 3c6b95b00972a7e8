// Shots of the dialogs in which things are named, in the logged-in demo, as
// a hurried operator uses them: a group name of blanks and its box, then
// " 测试组 " twice and an overlong name, listed without their blanks; a
// signal, a wall group and a multi-function device named with blanks alone,
// and their boxes. What is created goes again after.

#include "shots.h"

#include "shell/cvelmorant.h"
#include "signals/cgroupproperty.h"
#include "signals/cinputsignalresmgr.h"
#include "signals/cmulfuncdevdlg.h"
#include "signals/coutputsignalresmgr.h"
#include "signals/csigrespropertydlg.h"
#include "walls/cshowareamgr.h"
#include "widgets/cgenedlg.h"
#include "tessafoldmanage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The dialog of that class the last step opened, or null.
template <typename T>
T* openDialog()
{
    Shots::settle(200);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void press(QWidget* parent, const char* button)
{
    parent->findChild<QPushButton*>(QLatin1String(button))->click();
}

void setName(QWidget* dialog, const char* field, const QString& text)
{
    dialog->findChild<QLineEdit*>(QLatin1String(field))->setText(text);
}

// The box a refused OK shows, shot; the dialog shot first with what was typed.
void refuse(QWidget* dialog, const char* ok, const QString& name)
{
    Shots::shoot(dialog, name, true);
    Shots::shootNextBox(name + QStringLiteral("-box"));
    press(dialog, ok);
    Shots::settle(200);
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

} // namespace

VELMORANT_SHOTS(names, 318, Shots::BothModes)
{
    CVelmorant* window = Shots::mainWindow();
    if (!window)
        return;
    TessafoldManage* lib = TessafoldManage::getInstance();

    // The input page: groups under 监控中心.
    Shots::showPage(0, 3, 0);
    auto* page = window->findChild<CInputSignalResMgr*>(QStringLiteral("tab_InSignalRes"));
    auto* tree = page->findChild<QTreeWidget*>(QStringLiteral("treeWidgetVideoSource"));
    Shots::settle(500);
    QTreeWidgetItem* centre = findItem(tree, QStringLiteral("监控中心"));
    if (!centre)
        return;
    const QString overlong = QStringLiteral("监控中心东区一号楼地下车库出入口摄像机分组 ").repeated(4);
    const QStringList typed{QStringLiteral(" 测试组 "), QStringLiteral("测试组"), QStringLiteral("\u3000") + overlong};
    for (int i = -1; i < typed.size(); ++i) {
        tree->setCurrentItem(centre);
        press(page, "BTN_NewCreateGroup");
        auto* dialog = openDialog<CGroupProperty>();
        if (!dialog)
            return;
        dialog->findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(1);
        if (i < 0) {
            setName(dialog, "lineEdit", QStringLiteral("\u3000 \u00a0"));
            refuse(dialog, "pushButton_OK", QStringLiteral("names-group-blank"));
            dialog->close();
            continue;
        }
        setName(dialog, "lineEdit", typed.at(i));
        press(dialog, "pushButton_OK");
        Shots::settle(200);
    }
    centre = findItem(tree, QStringLiteral("监控中心"));
    if (centre) {
        centre->setExpanded(true);
        tree->setCurrentItem(findItem(tree, QStringLiteral("测试组")));
    }
    Shots::shoot(window, QStringLiteral("names-groups-trimmed"), true);

    tree->setCurrentItem(centre);
    press(page, "BTN_NewCreate");
    if (auto* dialog = openDialog<CSigResPropertyDlg>()) {
        dialog->findChild<QComboBox*>(QStringLiteral("comboBox_SignalResType"))->setCurrentText(QStringLiteral("DHD信号"));
        setName(dialog, "lineEdit_SignalResUrl", QStringLiteral("127.0.0.41"));
        setName(dialog, "lineEdit_SignalResName", QStringLiteral("   "));
        refuse(dialog, "pushButton_OK", QStringLiteral("names-signal-blank"));
        dialog->close();
    }

    // The groups made here go again.
    const QVector<ClientLib::GROUP_RESOURCE*> groups = *lib->getSignalGroupRes();
    const ClientLib::GROUP_RESOURCE* parent = lib->idGetSignalGroupRes(centre->data(0, Qt::UserRole).value<QUuid>());
    for (const ClientLib::GROUP_RESOURCE* group : groups)
        if (parent && (group->name == QStringLiteral("测试组") || group->name == overlong.trimmed()))
            lib->signalGroupResOpt(*group, parent->id, ClientLib::OPT_DELETE);
    page->executeComplexOpt();
    Shots::settle(300);

    // The wall-group page: a group of blanks.
    Shots::showPage(0, 1, 0);
    auto* areas = window->findChild<CShowAreaMgr*>(QStringLiteral("tab_ShowArea"));
    Shots::settle(500);
    press(areas, "pushButton_Add");
    if (CGeneDlg* dialog = areas->groupDialog()) {
        setName(dialog, "lineEdit", QStringLiteral(" \t "));
        refuse(dialog, "pushButton_OK", QStringLiteral("names-wallgroup-blank"));
        dialog->close();
    }

    // The output page: a device of blanks.
    Shots::showPage(0, 3, 1);
    auto* outputs = window->findChild<COutputSignalResMgr*>();
    Shots::settle(300);
    press(outputs, "pushButton_NewCreate");
    if (auto* dialog = openDialog<CMulFuncDevDlg>()) {
        dialog->findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentText(QStringLiteral("回显服务"));
        setName(dialog, "lineEdit_IP", QStringLiteral("127.0.0.38"));
        setName(dialog, "lineEdit_Name", QStringLiteral("\u00a0\u00a0"));
        refuse(dialog, "pushButton_OK", QStringLiteral("names-device-blank"));
        dialog->close();
    }
    Shots::settle(200);
}
