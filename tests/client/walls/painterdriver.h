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

// Whether an operator can choose the action in the menu as it stands: it
// and the submenus that hold it enabled.
inline bool offered(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a->isEnabled();
        if (a->menu() && a->isEnabled() && offered(a->menu(), text))
            return true;
    }
    return false;
}

// The actions the menu offered when it opened, by their texts.
inline QStringList offeredActions(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isEnabled())
            continue;
        if (a->menu())
            for (const QString& inner : offeredActions(a->menu()))
                out << inner;
        else
            out << a->text();
    }
    return out;
}

// A right press at a point, then the action of the menu it opened, as an
// operator chooses it: only when the menu offers it. False when no menu
// opened; `chosen` tells whether the action could be chosen.
inline bool menuAction(CPainterView* view, const QPoint& at, const QString& action, bool* chosen = nullptr)
{
    QMenu* menu = view->wallMenu();
    bool shown = false;
    bool enabled = false;
    const QMetaObject::Connection c = QObject::connect(menu, &QMenu::aboutToShow, [&] {
        shown = true;
        enabled = offered(menu, action);
    });
    press(view, Qt::RightButton, at);
    QObject::disconnect(c);
    if (shown) {
        QAction* a = findAction(menu, action);
        if (!a)
            qFatal("no action %s", qPrintable(action));
        if (enabled)
            a->trigger();
    }
    if (chosen)
        *chosen = shown && enabled;
    return shown;
}

// What a right press at a point offers, as the menu showed it.
inline QStringList menuOffers(CPainterView* view, const QPoint& at)
{
    QMenu* menu = view->wallMenu();
    QStringList out;
    const QMetaObject::Connection c =
        QObject::connect(menu, &QMenu::aboutToShow, [&out, menu] { out = offeredActions(menu); });
    press(view, Qt::RightButton, at);
    QObject::disconnect(c);
    return out;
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
