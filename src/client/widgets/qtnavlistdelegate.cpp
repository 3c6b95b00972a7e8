/*
 * Paints each row of a QtNavListView from the TreeNode the model hands out under Qt::UserRole.
 * Every colour and switch is read from the view at paint time, so the view's setters need no
 * delegate update. A row is drawn in this order: state background, expand icon for a node with
 * children, text, optional separator, then optional badge. sizeHint makes group rows 35 pixels
 * high and every other row 28.
 */
#include "widgets/qtnavlistdelegate.h"

#include "widgets/navrowpainter.h"
#include "widgets/qtnavlistmodel.h"
#include "widgets/qtnavlistview.h"

#include <QPainter>

// m_view is null when the parent is not a QtNavListView; paint then draws nothing.
QtNavListDelegate::QtNavListDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_view(qobject_cast<QtNavListView*>(parent))
{
}

QSize QtNavListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* node = index.data(Qt::UserRole).value<QtNavListModel::TreeNode*>();
    return node && node->level == 1 ? QSize(50, 35) : QSize(50, 28);
}

void QtNavListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const auto* node = index.data(Qt::UserRole).value<QtNavListModel::TreeNode*>();
    if (!m_view || !node)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    // Selection wins over hover, so a selected row under the mouse keeps its selected colours.
    const bool hover = !selected && (option.state & QStyle::State_MouseOver);
    const QRect& rect = option.rect;

    painter->fillRect(rect, selected ? m_view->selectedBackColor()
                            : hover  ? m_view->hoverBackColor()
                                     : m_view->normalBackColor());
    const QColor textColor = selected ? m_view->selectedTextColor()
                           : hover    ? m_view->hoverTextColor()
                                      : m_view->normalTextColor();

    if (!node->children.isEmpty()) {
        QColor iconColor = textColor;
        // With the icon background on, the icon takes a back colour for contrast: the normal one
        // on a selected or hovered row, the selected one otherwise.
        if (m_view->iconBgcVisible())
            iconColor = selected || hover ? m_view->normalBackColor() : m_view->selectedBackColor();
        const QPixmap icon = expandIcon(iconColor, node->collapse);
        if (!icon.isNull())
            NavRowPainter::paintSign(painter, rect, 1, icon);
    }

    NavRowPainter::paintText(painter, rect, node->level == 1 ? 25 : 35,
                             index.data(Qt::DisplayRole).toString(), textColor);

    // Groups always get the line; items get it only when the model marked them as the last shown
    // row of their group.
    if (m_view->lineVisible() && (node->level == 1 || node->last)) {
        painter->setPen(QPen(m_view->lineColor(), 1));
        painter->drawLine(QPoint(rect.left(), rect.bottom() + 1),
                          QPoint(rect.right() + 1, rect.bottom() + 1));
    }

    if (m_view->infoVisible() && !node->info.isEmpty())
        NavRowPainter::paintBadge(painter, rect, node->info, selected, m_view->selectedBackColor(),
                                  m_view->selectedTextColor());
    painter->restore();
}

// A style outside the switch yields a null pixmap, which paint skips.
QPixmap QtNavListDelegate::expandIcon(const QColor& color, bool collapsed) const
{
    switch (m_view->iconStyle()) {
    case QtNavListView::CrossIcon:
        return NavRowPainter::crossSign(color, collapsed);
    case QtNavListView::TriangleIcon: {
        QPixmap icon(18, 16);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Collapsed gives a triangle pointing right and expanded one pointing down, both inside
        // the 18 by 16 pixmap.
        const QPolygon triangle = collapsed
            ? QPolygon({QPoint(6, 4), QPoint(6, 12), QPoint(16, 8)})
            : QPolygon({QPoint(6, 4), QPoint(18, 4), QPoint(12, 10)});
        p.drawPolygon(triangle, Qt::OddEvenFill);
        return icon;
    }
    }
    return QPixmap();
}
