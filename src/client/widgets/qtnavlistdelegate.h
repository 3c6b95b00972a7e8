#pragma once

#include <QStyledItemDelegate>

class QtNavListView;

// Paints the rows of a navigation list with the colours and flags of its
// view: state colours, the expand icon of a group, separators and badges.
class QtNavListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // parent is the view whose colours and flags the rows take.
    explicit QtNavListDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPixmap expandIcon(const QColor& color, bool collapsed) const;

    QtNavListView* m_view;
};
