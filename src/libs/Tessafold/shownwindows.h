#pragma once

#include <QObject>
#include <QtGlobal>

// What a receiver of window notifications may tell its notification thread:
// which windows it shows. A receiver that implements it (and names it in
// Q_INTERFACES) lets the thread drop, as it reads them, the moves of windows
// it does not show and that no notification still waiting for it names:
// such a move changes nothing the receiver shows, and a controller that
// moves more windows than a receiver shows then never holds the reading
// back.
//
// The thread asks from its own thread while the receiver's thread changes
// what it shows, so the answer is given under the receiver's own lock, and
// the receiver outlives the thread. A change the receiver makes while it
// handles a notification is answered for once its slot has returned. While
// the receiver reads a window list whose windows it is about to show, it
// answers true for every window, so that no move newer than that list is
// lost.
class ShownWindows
{
public:
    virtual ~ShownWindows() = default;
    virtual bool showsWindow(quint32 winId) const = 0;
};

Q_DECLARE_INTERFACE(ShownWindows, "Velmorant.Tessafold.ShownWindows/1.0")
