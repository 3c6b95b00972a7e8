#pragma once

#include <QDialog>
#include <QUuid>

class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class MoveDlg;
}

// "移动": shows the page's signal groups below "Root" and lets the operator
// choose the group the page's current item moves into. The moved group
// itself, and so all below it, cannot be chosen.
class CMoveDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CMoveDlg(QWidget* parent = nullptr);
    ~CMoveDlg() override;

    // Copies the groups of the page's tree (items whose UserRole + 1 flag is
    // false) below "Root"; `moveItem` is the page's item to move, not owned.
    void initGroupTree(QTreeWidget* tree, QTreeWidgetItem* moveItem);

Q_SIGNALS:
    // The group that receives the item, and that group's parent (the null
    // id for "Root").
    void sendNewGroupInfo(QUuid newGroupID, QUuid newParentGroupID);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();

private:
    // Appends a copy of `group` below `to`, greyed without an expander when
    // it is the moved item; the copy.
    QTreeWidgetItem* copyGroup(const QTreeWidgetItem* group, QTreeWidgetItem* to);
    void addChildGroups(const QTreeWidgetItem* from, QTreeWidgetItem* to);

    Ui::MoveDlg* ui;
    QTreeWidgetItem* m_moveItem = nullptr;
};
