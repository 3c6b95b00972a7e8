#pragma once

// Shared by the window-control tests: little helpers that build the
// library's records and the simulated controller's bytes for the same window.

#include "clientlib.h"

#include "simbytes.h"
#include "simwallcontroller.h"

#include <QByteArray>
#include <QUuid>

#include <cstring>

namespace WinTest {

inline QByteArray le32(quint32 v)
{
    QByteArray out;
    SimBytes::putU32(out, v);
    return out;
}

// A window as the controller keeps it.
inline SimWallController::Window simWindow(quint32 winId, qint32 x, qint32 y, quint32 w, quint32 h,
                                           qint32 signalType = 2)
{
    SimWallController::Window win;
    win.signalType = signalType;
    win.winId = winId;
    win.x = x;
    win.y = y;
    win.w = w;
    win.h = h;
    win.userId = QUuid(0x11223344, 0x5566, 0x7788, 1, 2, 3, 4, 5, 6, 7, 8);
    win.signalId = QUuid(0xA0A1A2A3, 0xB0B1, 0xC0C1, 9, 10, 11, 12, 13, 14, 15, 16);
    win.cmd = QByteArray("192.168.1.50\0ch=3", 17);
    return win;
}

inline QByteArray simRecord(quint32 winId, qint32 x, qint32 y, quint32 w, quint32 h)
{
    return SimWallController::record(simWindow(winId, x, y, w, h));
}

// The same window filled field by field into the library's record.
inline ClientLib::tagWININFO libWindow(const SimWallController::Window& win)
{
    ClientLib::tagWININFO info;
    info.signalType = win.signalType;
    info.winId = win.winId;
    info.rect.x = win.x;
    info.rect.y = win.y;
    info.rect.w = win.w;
    info.rect.h = win.h;
    info.userId = win.userId;
    info.signalId = win.signalId;
    std::memcpy(info.cmd, win.cmd.constData(), size_t(qMin(win.cmd.size(), int(sizeof(info.cmd)))));
    return info;
}

inline QByteArray bytesOf(const void* record, int size)
{
    return QByteArray(static_cast<const char*>(record), size);
}

} // namespace WinTest
