#include "widgets/currentrowfollower.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QUuid>

CurrentRowFollower::CurrentRowFollower(QTableWidget* table) : QObject(table), m_table(table)
{
    // A table widget's model, and so its selection model, is set once.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CurrentRowFollower::currentChanged);
    connect(table, &QTableWidget::itemClicked, this, &CurrentRowFollower::clicked);
    table->viewport()->installEventFilter(this);
}

bool CurrentRowFollower::flush()
{
    if (!m_pending)
        return false;
    m_pending = false;
    // No current row (a filter hid it, a row went): the page has done what
    // that needs itself.
    if (QTableWidgetItem* item = m_table->currentItem())
        emit chosen(item);
    return true;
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

void CurrentRowFollower::clicked(QTableWidgetItem* item)
{
    // A click that moved the highlight is told as that move.
    if (!flush())
        emit chosen(item);
}

void CurrentRowFollower::currentChanged()
{
    if (m_quiet > 0) {
        // What the page set is what it follows: a move made before it is
        // no longer waiting.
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
