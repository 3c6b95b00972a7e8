/*
 * Lets the device-output table start drags: dragData wraps the current row's UserRole text in MIME
 * data, and startDrag runs a copy-or-move drag only when a draggable row yields some.
 */
#include "walls/cdevnodelist.h"

#include <QDrag>
#include <QMimeData>

CDevNodeList::CDevNodeList(QWidget* parent) : QTableWidget(parent) {}

QMimeData* CDevNodeList::dragData() const
{
    const QTableWidgetItem* item = currentItem();
    if (!item || !(item->flags() & Qt::ItemIsDragEnabled))
        return nullptr;
    auto* data = new QMimeData;
    data->setText(item->data(Qt::UserRole).toString());
    return data;
}

void CDevNodeList::startDrag(Qt::DropActions)
{
    QMimeData* data = dragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}
