#include "widgets/qtnavtreeview.h"

#include "widgets/qtnavtreedelegate.h"

#include <QStandardItemModel>

namespace {

// Every item at or below parent whose text is text, parents first.
void collect(QStandardItem* parent, const QString& text, QList<QStandardItem*>& found)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* item = parent->child(row, 0);
        if (!item)
            continue;
        if (item->text() == text)
            found.append(item);
        collect(item, text, found);
    }
}

} // namespace

QtNavTreeView::QtNavTreeView(QWidget* parent)
    : QTreeView(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setStyleSheet(QStringLiteral("QTreeView::branch {image:none;}"));
    m_delegate = new QtNavTreeDelegate(this, this);
    setItemDelegate(m_delegate);
}

void QtNavTreeView::addItem(const QString& text, QStandardItem* parent)
{
    auto* item = new QStandardItem(text);
    if (parent)
        parent->appendRow(item);
    else
        m_model->appendRow(item);
}

void QtNavTreeView::addItem(const QString& parentText, const QString& text)
{
    // All matches first, then the appends: a new child that carries its
    // parent's text is not itself matched again.
    QList<QStandardItem*> parents;
    collect(m_model->invisibleRootItem(), parentText, parents);
    for (QStandardItem* parent : qAsConst(parents))
        addItem(text, parent);
}

void QtNavTreeView::setItemInfo(const QString& text, const QString& info)
{
    m_infoMap.insert(text, info);
}

QString QtNavTreeView::itemInfo(const QModelIndex& index) const
{
    return m_infoMap.value(index.data(Qt::DisplayRole).toString());
}
