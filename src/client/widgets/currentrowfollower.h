#pragma once

#include <QObject>

#include <functional>

class QModelIndex;
class QTableWidget;
class QTableWidgetItem;
class QUuid;

// Keeps a page's form on the current row of its list, however the row
// moved: a click, a press dragged onto another row, an arrow key, Ctrl+Home
// or Ctrl+End, a typed letter. A move is told once the view is done with
// the input that made it (a mouse move only once the button is let go), so
// that a question the page asks opens after the gesture and the page's
// answer (the highlight put back) is not overwritten by the view. The
// page's own moves (a refill, putting the highlight back) are made quietly
// and not told. Rows carry their record's id in Qt::UserRole.
class CurrentRowFollower : public QObject
{
    Q_OBJECT

public:
    // Whose the mouse's moves of the current row are.
    enum class Mouse {
        Follows, // a click, or a press dragged onto a row, chooses it
        Page     // the page handles the mouse itself: only the keys' moves are told
    };

    explicit CurrentRowFollower(QTableWidget* table, Mouse mouse = Mouse::Follows);

    // Tells a move that is still waiting now. True when there was one: the
    // page then already follows the current row. Every button that acts on
    // the row calls it first.
    bool flush();

    // The first row holding that id, or -1.
    int rowOf(const QUuid& id) const;
    // That row made current and highlighted (none for -1), quietly.
    void setCurrentRow(int row);

    // Before the form shows the record of `item` in place of its own:
    // `settle` asks about the form's edits. When it keeps them, or the row
    // went meanwhile (the question runs an event loop), `back` puts the
    // highlight and the form back on the record shown, and the result is
    // null. Otherwise the row, current and highlighted.
    QTableWidgetItem* take(QTableWidgetItem* item, const std::function<bool()>& settle,
                           const std::function<void()>& back);

    // While one lives, the page moves the current row itself.
    class Quiet
    {
    public:
        explicit Quiet(CurrentRowFollower* follower) : m_follower(follower) { ++m_follower->m_quiet; }
        ~Quiet() { --m_follower->m_quiet; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        CurrentRowFollower* m_follower;
    };

Q_SIGNALS:
    // The highlight moved onto this row, or it was clicked where it stood
    // (shown afresh). The item is the current one, or the first of its row
    // when the current cell holds none (a cell widget).
    void chosen(QTableWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentChanged();
    void clicked(const QModelIndex& index);
    // The item of that cell, or the first of its row when the cell holds
    // none; null for no row.
    QTableWidgetItem* itemAt(const QModelIndex& index) const;
    void tellLater();

    QTableWidget* m_table;
    Mouse m_mouse;
    bool m_held = false;    // a button is down on the rows
    bool m_pending = false; // a move not told yet
    int m_quiet = 0;
};
