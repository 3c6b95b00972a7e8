/*
 * Decides whether a view hides a row, and strips hidden rows from a view's selection and current
 * index; drop() asks isHidden() about each selected index, then about the current one.
 */
#include "widgets/hiddenrows.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QTableView>
#include <QTreeView>

bool HiddenRows::isHidden(const QAbstractItemView* view, const QModelIndex& index)
{
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        // Walks up to the root, so a row under a hidden top-level row counts as hidden too; an
        // invalid index ends the walk at once and gives false.
        for (QModelIndex at = index; at.isValid(); at = at.parent())
            if (tree->isRowHidden(at.row(), at.parent()))
                return true;
        return false;
    }
    if (const auto* table = qobject_cast<const QTableView*>(view))
        return index.isValid() && table->isRowHidden(index.row());
    if (const auto* list = qobject_cast<const QListView*>(view))
        return index.isValid() && list->isRowHidden(index.row());
    return false;
}

bool HiddenRows::drop(QAbstractItemView* view)
{
    QItemSelectionModel* model = view ? view->selectionModel() : nullptr;
    if (!model)
        return false;
    QItemSelection hidden;
    const QModelIndexList selected = model->selectedIndexes();
    for (const QModelIndex& index : selected)
        if (isHidden(view, index))
            hidden.select(index, index);
    if (!hidden.isEmpty())
        model->select(hidden, QItemSelectionModel::Deselect);
    if (!isHidden(view, model->currentIndex()))
        return false;
    // NoUpdate moves the current index without touching the selection just pruned.
    model->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}
