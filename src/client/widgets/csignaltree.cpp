/*
 * Builds the signal tree from a caller-owned list and starts drags from it. setSignals files each
 * signal under a top-level folder found by its simplified type text, creating the folder on first
 * use. startDrag sends a leaf's id as text only while that id is still in the list. Each leaf
 * keeps its signal's id in Qt::UserRole, which links the two steps.
 */
#include "widgets/csignaltree.h"

#include "tessafoldmanage.h"
#include "widgets/resourceicons.h"

#include <QDrag>
#include <QMimeData>

using namespace ClientLib;

CSignalTree::CSignalTree(QWidget* parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
}

void CSignalTree::setSignals(QVector<SIGNAL_RESOURCE*>* signalList)
{
    m_signals = signalList;
    if (!signalList)
        return;
    for (const SIGNAL_RESOURCE* signal : qAsConst(*signalList)) {
        const QString type = TessafoldManage::getInstance()->getSimpleSignalType(signal->signalType);
        QTreeWidgetItem* folder = nullptr;
        // Folders are matched by their display text, so two signal types that simplify to the same
        // text share one folder.
        for (int i = 0; i < topLevelItemCount() && !folder; ++i)
            if (topLevelItem(i)->text(0) == type)
                folder = topLevelItem(i);
        if (!folder) {
            folder = new QTreeWidgetItem;
            folder->setData(0, Qt::DisplayRole, type);
            folder->setData(0, Qt::ToolTipRole, type);
            folder->setData(0, Qt::DecorationRole, ResourceIcons::icon(QStringLiteral(":/icons/folder.png")));
            folder->setData(0, Qt::TextAlignmentRole, int(Qt::AlignVCenter));
            // Folders cannot be selected; startDrag also turns down any item without a parent.
            folder->setFlags(folder->flags() & ~Qt::ItemIsSelectable);
            addTopLevelItem(folder);
        }
        auto* item = new QTreeWidgetItem;
        item->setData(0, Qt::DisplayRole, signal->name);
        item->setData(0, Qt::ToolTipRole, signal->name);
        item->setData(0, Qt::UserRole, QVariant::fromValue(signal->id));
        item->setData(0, Qt::DecorationRole, ResourceIcons::icon(QStringLiteral(":/icons/signal.png")));
        item->setData(0, Qt::TextAlignmentRole, int(Qt::AlignLeft | Qt::AlignVCenter));
        folder->addChild(item);
        folder->setExpanded(true);
    }
}

void CSignalTree::startDrag(Qt::DropActions)
{
    const QTreeWidgetItem* item = currentItem();
    if (!item || !item->parent() || !m_signals)
        return;
    const QUuid id = item->data(0, Qt::UserRole).value<QUuid>();
    bool listed = false;
    for (const SIGNAL_RESOURCE* signal : qAsConst(*m_signals))
        listed = listed || signal->id == id;
    // The list may have been reloaded since the tree was built.
    if (!listed)
        return;
    auto* mime = new QMimeData;
    mime->setText(id.toString());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec runs until the drag is dropped or cancelled; the drag object is owned by the tree.
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}
