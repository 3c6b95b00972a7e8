#pragma once

// Presses and menu choices on the wall layout editor, made where an
// operator makes them: on the widget under the point (a tile's label, say),
// from which the press travels up to the editor.

#include "walls/cpainterview.h"
#include "walls/cwallview.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QtTest>

namespace PainterDriver {

// The middle of a cell of whole pixels.
inline QPoint cellMiddle(const CPainterView* view, int row, int col)
{
    const int cw = view->width() / view->columnCount();
    const int ch = view->height() / view->rowCount();
    return QPoint(col * cw + cw / 2, row * ch + ch / 2);
}

inline QAction* findAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = findAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// A press and release; a menu that opens is closed again at once.
inline void press(CPainterView* view, Qt::MouseButton button, const QPoint& at)
{
    QWidget* target = view;
    QPoint pos = at;
    if (QWidget* child = view->childAt(at)) {
        target = child;
        pos = child->mapFrom(view, at);
    }
    QMenu* menu = view->wallMenu();
    const QMetaObject::Connection c = QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    QTest::mousePress(target, button, Qt::NoModifier, pos);
    QTest::mouseRelease(target, button, Qt::NoModifier, pos);
    QObject::disconnect(c);
}

// A right press at a point, then the action of the menu it opened; false
// when no menu opened.
inline bool menuAction(CPainterView* view, const QPoint& at, const QString& action)
{
    QMenu* menu = view->wallMenu();
    bool shown = false;
    const QMetaObject::Connection c = QObject::connect(menu, &QMenu::aboutToShow, [&shown] { shown = true; });
    press(view, Qt::RightButton, at);
    QObject::disconnect(c);
    if (shown) {
        QAction* a = findAction(menu, action);
        if (!a)
            qFatal("no action %s", qPrintable(action));
        a->trigger();
    }
    return shown;
}

// The tile of a wall, or null.
inline CWallView* tile(const CPainterView* view, const QUuid& id)
{
    const QMap<CWallView*, ClientLib::WALL_RESOURCE>& walls = view->walls();
    for (auto it = walls.cbegin(); it != walls.cend(); ++it)
        if (it.value().id == id)
            return it.key();
    return nullptr;
}

} // namespace PainterDriver
