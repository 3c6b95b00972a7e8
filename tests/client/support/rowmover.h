#pragma once

// Moves the current row of a page's list the ways an operator does
// besides a click: a press dragged onto another row, and the keys. Each
// returns once the event loop has run what the move queued, as it would
// before the operator's next input.

#include <QApplication>
#include <QMouseEvent>
#include <QTableWidget>
#include <QtTest>

#include "itemdrag.h"

namespace RowMover {

// Pressed on one row and let go a few pixels into the next one (above or
// below): the view makes that row current and emits no click.
inline void pressDrag(QTableWidget* table, int fromRow, int toRow)
{
    ItemDrag::pressDrag(table, table->visualItemRect(table->item(fromRow, 0)),
                        table->visualItemRect(table->item(toRow, 0)));
}

// An arrow key, or Ctrl+Home or Ctrl+End (in a table Home and End alone
// stay in the row), on the list: as the keyboard sends it, to the list's
// window, which hands it to the widget with the focus. The list is given
// the focus first, as Tab would, unless it takes none: then, as for the
// operator, the key never reaches it (sent straight to the list, it would).
inline void key(QTableWidget* table, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if ((table->focusPolicy() & Qt::TabFocus) && table->window()->focusWidget() != table)
        table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table->window()->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

// "press-drag" or a key ("Down", "Up", "Ctrl+Home", "Ctrl+End") from row
// `from`; the press-drag goes to the row after or before it, by `to`.
inline void move(QTableWidget* table, const QString& how, int from, int to)
{
    if (how == QLatin1String("press-drag"))
        pressDrag(table, from, to);
    else if (how == QLatin1String("Down"))
        key(table, Qt::Key_Down);
    else if (how == QLatin1String("Up"))
        key(table, Qt::Key_Up);
    else if (how == QLatin1String("Ctrl+Home"))
        key(table, Qt::Key_Home, Qt::ControlModifier);
    else if (how == QLatin1String("Ctrl+End"))
        key(table, Qt::Key_End, Qt::ControlModifier);
    else
        qFatal("no such move %s", qPrintable(how));
}

} // namespace RowMover
