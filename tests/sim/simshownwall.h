#pragma once

#include "simwallcontroller.h"

#include <QByteArray>
#include <QHash>
#include <QList>

// The windows a console shows that misses none of a controller's
// notifications: the top-most of the list it read and those opened while
// it had room, `bound` at most; an opening of a window it shows adds
// nothing, a moved window takes its rectangle and comes to the top, a layer
// change raises or lowers it, and what names a window it does not show
// changes nothing. What a console ends with after a flood is checked
// against it.
class SimShownWall
{
public:
    explicit SimShownWall(int bound);

    // The list read on connecting, top-most first.
    void load(const QList<QByteArray>& records);
    // One notification, its payload as the console's copy of it.
    void apply(quint32 type, const QByteArray& payload);
    void applyAll(const QList<SimWallController::Push>& pushes);

    bool shows(quint32 winId) const { return m_rects.contains(winId); }
    // The windows shown, top-most first, and each one's rectangle (the 16
    // bytes of a record's or a move's).
    const QList<quint32>& order() const { return m_order; }
    QByteArray rect(quint32 winId) const { return m_rects.value(winId); }

private:
    void open(const QByteArray& record);

    int m_bound;
    QList<quint32> m_order;
    QHash<quint32, QByteArray> m_rects;
};
