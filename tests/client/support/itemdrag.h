#pragma once

// A press on one item of a list, table or tree, dragged onto another and let
// go there: the view makes the item let go on current and emits no click,
// as it does for an operator's hurried mouse.

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

namespace ItemDrag {

// `from` and `to` are the items' rectangles in the view's viewport
// (visualItemRect, visualRect).
inline void pressDrag(QAbstractItemView* view, const QRect& from, const QRect& target)
{
    QWidget* items = view->viewport();
    const QPoint start = from.center();
    // A few pixels into the target, from the side the press came from.
    const QPoint end(start.x(), target.top() > start.y() ? target.top() + 3 : target.bottom() - 3);
    QTest::mousePress(items, Qt::LeftButton, Qt::NoModifier, start);
    // QTest's own move carries no button: the held one is given here.
    QMouseEvent move(QEvent::MouseMove, end, items->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(items, &move);
    QTest::mouseRelease(items, Qt::LeftButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
}

} // namespace ItemDrag
