/*
 * Keeps the widgets a client's pictures are shown in and reports, through the callback given at
 * construction, the bounds in device pixels that cover them all, each dimension being the largest
 * among them. Adding a place installs an event filter and a destroyed connection on its widget, so
 * that resizes and deletions recompute the bounds, and removing or clearing takes them down again.
 * The callback runs only when the bounds change, with an invalid size once no place is left.
 */
#include "pictureplaces.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

PicturePlaces::PicturePlaces(std::function<void(QSize)> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed))
{
}

int PicturePlaces::indexOf(const QWidget* place) const
{
    for (int i = 0; i < m_places.size(); ++i)
        if (m_places.at(i).widget == place)
            return i;
    return -1;
}

void PicturePlaces::add(QWidget* place, DrawnSize drawnSize)
{
    if (!place)
        return;
    const int at = indexOf(place);
    if (at >= 0) {
        // A place added twice only gets its drawn size replaced, so its filter and connection are
        // never doubled.
        m_places[at].drawnSize = std::move(drawnSize);
    } else {
        m_places.append(Place{place, std::move(drawnSize)});
        place->installEventFilter(this);
        connect(place, &QObject::destroyed, this, &PicturePlaces::forget);
    }
    update();
}

void PicturePlaces::remove(QWidget* place)
{
    const int at = indexOf(place);
    if (at < 0)
        return;
    m_places.remove(at);
    place->removeEventFilter(this);
    disconnect(place, &QObject::destroyed, this, &PicturePlaces::forget);
    update();
}

void PicturePlaces::clear()
{
    for (const Place& p : qAsConst(m_places)) {
        if (p.widget) {
            p.widget->removeEventFilter(this);
            disconnect(p.widget, &QObject::destroyed, this, &PicturePlaces::forget);
        }
    }
    m_places.clear();
    update();
}

void PicturePlaces::forget(QObject* gone)
{
    // A widget tells it is destroyed while its pointers still lead to it:
    // it is dropped here without being asked anything.
    for (int i = m_places.size() - 1; i >= 0; --i)
        if (m_places.at(i).widget.isNull() || m_places.at(i).widget.data() == gone)
            m_places.remove(i);
    update();
}

void PicturePlaces::update()
{
    QSize bounds;
    for (const Place& p : qAsConst(m_places)) {
        const QWidget* widget = p.widget.data();
        if (!widget)
            continue;
        QSize drawn = p.drawnSize ? p.drawnSize(widget) : widget->size();
        const qreal ratio = widget->devicePixelRatioF();
        // Logical sizes are scaled and rounded up: 101 by 50 at ratio 1.5 gives 152 by 75.
        // Negative sizes count as 0.
        drawn = QSize(int(std::ceil(qMax(drawn.width(), 0) * ratio)), int(std::ceil(qMax(drawn.height(), 0) * ratio)));
        bounds = bounds.isValid() ? bounds.expandedTo(drawn) : drawn;
    }
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    if (m_changed)
        m_changed(bounds);
}

bool PicturePlaces::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        update();
    return QObject::eventFilter(watched, event);
}
