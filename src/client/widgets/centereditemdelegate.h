/*
 * A delegate whose paint forces centred alignment while its size hint stays the base delegate's.
 */
#pragma once

#include <QStyledItemDelegate>

// Paints list items centred, for MyCombobox's drop-down list.
class CenteredItemDelegate : public QStyledItemDelegate
{
public:
    // The parent, as a QObject, owns it.
    explicit CenteredItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
