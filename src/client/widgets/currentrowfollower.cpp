#include "widgets/currentrowfollower.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QUuid>

CurrentRowFollower::CurrentRowFollower(QTableWidget* table, Mouse mouse)
    : QObject(table), m_table(table), m_mouse(mouse)
{
    // A table widget's model, and so its selection model, is set once.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CurrentRowFollower::currentChanged);
    // Any cell, a cell widget's too (a press beside its box reaches the view).
    connect(table, &QAbstractItemView::clicked, this, &CurrentRowFollower::clicked);
    table->viewport()->installEventFilter(this);
}

bool CurrentRowFollower::flush()
{
    if (!m_pending)
        return false;
    m_pending = false;
    // No current row (a filter hid it, a row went): the page has done what
    // that needs itself.
    if (QTableWidgetItem* item = itemAt(m_table->currentIndex()))
        emit chosen(item);
    return true;
}

QTableWidgetItem* CurrentRowFollower::itemAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    QTableWidgetItem* item = m_table->item(index.row(), index.column());
    for (int column = 0; !item && column < m_table->columnCount(); ++column)
        item = m_table->item(index.row(), column);
    return item;
}

int CurrentRowFollower::rowOf(const QUuid& id) const
{
    if (id.isNull())
        return -1;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* item = m_table->item(row, 0);
        if (item && item->data(Qt::UserRole).toUuid() == id)
            return row;
    }
    return -1;
}

void CurrentRowFollower::setCurrentRow(int row)
{
    const Quiet quiet(this);
    m_table->setCurrentItem(row >= 0 ? m_table->item(row, 0) : nullptr);
}

QTableWidgetItem* CurrentRowFollower::take(QTableWidgetItem* item, const std::function<bool()>& settle,
                                           const std::function<void()>& back)
{
    if (!item)
        return nullptr;
    // By id: the question's own event loop may refill the list meanwhile.
    const QUuid id = item->data(Qt::UserRole).toUuid();
    const int row = settle() ? rowOf(id) : -1;
    if (row < 0) {
        back();
        return nullptr;
    }
    setCurrentRow(row);
    return m_table->item(row, 0);
}

void CurrentRowFollower::clicked(const QModelIndex& index)
{
    if (m_mouse == Mouse::Page)
        return;
    // A click that moved the highlight is told as that move.
    if (flush())
        return;
    if (QTableWidgetItem* item = itemAt(index))
        emit chosen(item);
}

void CurrentRowFollower::currentChanged()
{
    // What the page set is what it follows: a move made before it is no
    // longer waiting. So is what the mouse set, when the mouse is the page's.
    if (m_quiet > 0 || (m_held && m_mouse == Mouse::Page)) {
        m_pending = false;
        return;
    }
    m_pending = true;
    // Told once the view is done with the input that moved it: a key press
    // goes on to set the selection after the current row has changed.
    if (!m_held)
        tellLater();
}

void CurrentRowFollower::tellLater()
{
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

bool CurrentRowFollower::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_held = true;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
        // After the view has taken the release (and emitted its click, which
        // tells the move at once). A release that never comes (the list
        // hidden under the button) must not hold back the moves that follow.
        m_held = false;
        if (m_pending)
            tellLater();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
