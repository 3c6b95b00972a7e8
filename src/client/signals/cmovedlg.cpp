/*
 * The "移动" dialog copies the group items of the page's tree below its own "Root" item and reports
 * the group the operator picks for the page's current item. The constructor gives "Root" the root
 * group id; initGroupTree must then be called with the page's tree and the item to move, and it
 * walks the tree depth first, copying only items not flagged as signals. BtnOk compares the chosen
 * group with the group the moved item is in now, emits sendNewGroupInfo only when they differ, and
 * closes the dialog in both cases.
 */
#include "signals/cmovedlg.h"

#include "common/recordtitle.h"
#include "ui_movedlg.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"
#include "widgets/resourceicons.h"

#include "clientlib.h"

#include <QIcon>
#include <QTreeWidget>

using namespace ClientLib;

namespace {

// Item data as the page's tree carries it.
constexpr int kIdRole = Qt::UserRole;
// True on the page's signal items; a group carries false or nothing here, and only such items are
// copied.
constexpr int kIsSignalRole = Qt::UserRole + 1;

QUuid idOf(const QTreeWidgetItem* item)
{
    // An item without a QUuid in this role yields the null id.
    return item->data(0, kIdRole).value<QUuid>();
}

QIcon folderIcon()
{
    return ResourceIcons::icon(QStringLiteral(":/icons/folder.png"));
}

} // namespace

CMoveDlg::CMoveDlg(QWidget* parent) : QDialog(parent), ui(new Ui::MoveDlg)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CMoveDlg::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CMoveDlg::BtnCancel);
    // The form's first top-level item stands for "Root"; choosing it reports ROOT_SIGNAL_GROUP_ID.
    QTreeWidgetItem* root = ui->treeWidget->topLevelItem(0);
    root->setData(0, kIdRole, QVariant::fromValue(ROOT_SIGNAL_GROUP_ID));
    root->setIcon(0, folderIcon());
}

CMoveDlg::~CMoveDlg()
{
    delete ui;
}

void CMoveDlg::initGroupTree(QTreeWidget* tree, QTreeWidgetItem* moveItem)
{
    // Kept for copyGroup, which greys the moved group, and for BtnOk, which reads its present
    // parent, so it must outlive the dialog's use.
    m_moveItem = moveItem;
    if (moveItem)
        setWindowTitle(RecordTitle::of(QStringLiteral("移动"), moveItem->text(0)));
    QTreeWidgetItem* root = ui->treeWidget->topLevelItem(0);
    // The page's top-level items are the children of its invisible root.
    addChildGroups(tree->invisibleRootItem(), root);
    root->setExpanded(true);
    ui->treeWidget->viewport()->update();
}

QTreeWidgetItem* CMoveDlg::copyGroup(const QTreeWidgetItem* group, QTreeWidgetItem* to)
{
    auto* copy = new QTreeWidgetItem(to, {group->text(0)});
    copy->setData(0, kIdRole, group->data(0, kIdRole));
    copy->setIcon(0, folderIcon());
    // The expander shows even on groups that hold no subgroups.
    copy->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Matched by id because the copy is a new item; a moved signal matches no group, so nothing is
    // greyed.
    if (m_moveItem && idOf(group) == idOf(m_moveItem)) {
        // A group cannot move into itself or below itself.
        copy->setFlags(copy->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        copy->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
    return copy;
}

// Depth first, in the children's order.
void CMoveDlg::addChildGroups(const QTreeWidgetItem* from, QTreeWidgetItem* to)
{
    for (int i = 0; i < from->childCount(); ++i) {
        const QTreeWidgetItem* child = from->child(i);
        if (child->data(0, kIsSignalRole).toBool())
            continue;
        QTreeWidgetItem* copy = copyGroup(child, to);
        addChildGroups(child, copy);
    }
}

void CMoveDlg::BtnOk()
{
    const QTreeWidgetItem* chosen = ui->treeWidget->currentItem();
    // Without a choice the dialog stays open.
    if (!chosen) {
        MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("请选择一项进行操作！"),
                              QStringLiteral("是(Y)"));
        return;
    }
    // An item without a parent item sits at the page's top level, which is the root group.
    const QTreeWidgetItem* present = m_moveItem ? m_moveItem->parent() : nullptr;
    const QUuid presentGroup = present ? idOf(present) : ROOT_SIGNAL_GROUP_ID;
    const QUuid target = idOf(chosen);
    // Example: an item at the top level with "Root" chosen gives ROOT_SIGNAL_GROUP_ID on both
    // sides, so nothing is emitted.
    if (target != presentGroup) {
        // Only "Root" has no parent here, and it reports the null id.
        const QUuid targetParent = chosen->parent() ? idOf(chosen->parent()) : QUuid();
        emit sendNewGroupInfo(target, targetParent);
    }
    close();
}

void CMoveDlg::BtnCancel()
{
    close();
}
