/*
 * Paints the rows of a QtNavTreeView with the view's fixed colours. Each row gets a state band, a
 * plus or minus sign before items with children that follows the view's expanded state, the text,
 * and a badge looked up by the row's text. Every row is 30 pixels high, whatever its content.
 */
#include "widgets/qtnavtreedelegate.h"

#include "widgets/navrowpainter.h"
#include "widgets/qtnavtreeview.h"

#include <QPainter>

QtNavTreeDelegate::QtNavTreeDelegate(QtNavTreeView* view, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view)
{
}

QSize QtNavTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(50, 30);
}

void QtNavTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    // Selection wins over hover, so a selected row keeps its colours under the mouse.
    const bool hover = !selected && (option.state & QStyle::State_MouseOver);
    const QRect& rect = option.rect;

    // The band starts left of the row so that it runs under the indentation.
    painter->fillRect(QRect(m_view->x() - 10, rect.top(), m_view->width(), rect.height()),
                      selected ? m_view->selectedBackColor()
                      : hover  ? m_view->hoverBackColor()
                               : m_view->normalBackColor());
    const QColor textColor = selected ? m_view->selectedTextColor()
                           : hover    ? m_view->hoverTextColor()
                                      : m_view->normalTextColor();

    if (index.model()->hasChildren(index))
        NavRowPainter::paintSign(painter, rect, rect.left() + 1,
                                 NavRowPainter::crossSign(textColor, !m_view->isExpanded(index)));

    NavRowPainter::paintText(painter, rect, 25, index.data(Qt::DisplayRole).toString(), textColor);

    // The badge is looked up by display text, so every item with the same text shows the same
    // badge.
    const QString info = m_view->itemInfo(index);
    if (!info.isEmpty())
        NavRowPainter::paintBadge(painter, rect, info, selected, m_view->selectedBackColor(),
                                  m_view->selectedTextColor());
    painter->restore();
}
