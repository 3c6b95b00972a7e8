#pragma once

#include <QStyledItemDelegate>

class QtNavTreeView;

// Paints the rows of a navigation tree: the state colour across the whole
// width, the sign of an item with children, the text and the badge.
class QtNavTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    QtNavTreeDelegate(QtNavTreeView* view, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QtNavTreeView* m_view;
};
