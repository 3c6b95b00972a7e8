/*
 * Centres each item by painting it from a copy of the style option with only its alignment
 * replaced; sizes come unchanged from the base delegate.
 */
#include "widgets/centereditemdelegate.h"

CenteredItemDelegate::CenteredItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CenteredItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem centred(option);
    // The caller's option stays untouched; any alignment it set is overridden here.
    centred.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(painter, centred, index);
}

QSize CenteredItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}
