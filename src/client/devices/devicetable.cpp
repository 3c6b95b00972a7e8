#include "devices/devicetable.h"

DeviceTable::DeviceTable(QWidget* parent)
    : QTableWidget(parent)
{
}

int DeviceTable::beginAppend()
{
    // A change waiting from before gets its whole layout and repaint now,
    // so that none of it is taken for part of the append.
    executeDelayedItemsLayout();
    m_appending = rowCount();
    insertRow(m_appending);
    return m_appending;
}

void DeviceTable::endAppend()
{
    if (m_appending < 0)
        return;
    const int row = m_appending;
    executeDelayedItemsLayout();
    m_appending = -1;
    // The new row with its grid line; below the visible rows this is nothing.
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void DeviceTable::doItemsLayout()
{
    if (m_appending < 0) {
        QTableWidget::doItemsLayout();
        return;
    }
    // The rows above stay where they were: scroll bars, header and cell
    // widgets follow the new row, and nothing is repainted wholesale.
    updateGeometries();
}

void DeviceTable::updateEditorGeometries()
{
    if (m_appending < 0) {
        QTableWidget::updateEditorGeometries();
        return;
    }
    // The cell widgets of the rows above stay where they are: only the new
    // row's is placed, as the view places every one of them.
    QStyleOptionViewItem option = viewOptions();
    for (int column = 0; column < columnCount(); ++column) {
        const QModelIndex index = model()->index(m_appending, column);
        QWidget* widget = indexWidget(index);
        if (!widget)
            continue;
        option.rect = visualRect(index);
        if (QAbstractItemDelegate* delegate = itemDelegate(index))
            delegate->updateEditorGeometry(widget, option, index);
    }
}
