#pragma once

// Records for the wall panel's tests: a wall whose master node is a
// simulated controller, signals, and a panel laid out in a host widget the
// way the operation page holds it.

#include "clientlib.h"
#include "operation/cvirwnd.h"
#include "operation/wallpanel.h"

#include "simwallcontroller.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <cstring>
#include <memory>

namespace WallPanelTest {

inline ClientLib::NODE node(const QString& ip, bool master, quint8 row, quint8 col)
{
    ClientLib::NODE n;
    const QByteArray bytes = ip.toUtf8();
    std::memcpy(n.ip, bytes.constData(), size_t(qMin(bytes.size(), int(sizeof(n.ip)) - 1)));
    n.master = master ? 1 : 0;
    n.row = row;
    n.col = col;
    return n;
}

// A wall of rows x cols units whose first cell is the master node at `masterIp`
// (none when empty).
inline std::unique_ptr<ClientLib::WALL_RESOURCE> wall(quint8 rows, quint8 cols, quint16 unitWidth,
                                                      quint16 unitHeight, const QString& masterIp)
{
    auto w = std::make_unique<ClientLib::WALL_RESOURCE>();
    w->id = QUuid::createUuid();
    w->name = QStringLiteral("测试墙");
    w->geometry.rows = rows;
    w->geometry.cols = cols;
    w->geometry.unitWidth = unitWidth;
    w->geometry.unitHeight = unitHeight;
    if (!masterIp.isEmpty())
        w->nodes.append(node(masterIp, true, 0, 0));
    w->nodes.append(node(QStringLiteral("127.0.0.250"), false, 0, 1));
    w->nodeCount = w->nodes.size();
    return w;
}

// A signal whose parameter block names its picture host and channel.
inline ClientLib::SIGNAL_RESOURCE* signal(const QString& name, qint32 type, const QString& host = QString(),
                                          quint8 channel = 0)
{
    auto* s = new ClientLib::SIGNAL_RESOURCE;
    s->id = QUuid::createUuid();
    s->name = name;
    s->signalType = type;
    const QByteArray bytes = host.toUtf8();
    std::memcpy(s->cmd, bytes.constData(), size_t(qMin(bytes.size(), 15)));
    s->cmd[20] = channel;
    return s;
}

inline QString windowText(quint32 id, qint32 x, qint32 y, quint32 w, quint32 h, const QUuid& signal)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(id).arg(x).arg(y).arg(w).arg(h).arg(signal.toString());
}

// The windows a panel shows, and those of its controller, top-most first,
// each as "id x y w h signal".
inline QStringList shownWindows(const WallPanel* panel)
{
    QStringList out;
    for (const CVirWnd* v : panel->windows()) {
        const ClientLib::tagWININFO& w = *v->m_info;
        out << windowText(w.winId, w.rect.x, w.rect.y, w.rect.w, w.rect.h, w.signalId);
    }
    return out;
}

inline QStringList controllerWindows(const SimWallController* controller)
{
    QStringList out;
    for (const QByteArray& rec : controller->windows()) {
        const SimWallController::Window w = SimWallController::window(rec);
        out << windowText(w.winId, w.x, w.y, w.w, w.h, w.signalId);
    }
    return out;
}

// The panel as a child of a host widget, at the given size.
struct Host
{
    explicit Host(QSize panelSize)
    {
        host.resize(panelSize + QSize(40, 40));
        panel = new WallPanel(&host);
        panel->setGeometry(QRect(QPoint(0, 0), panelSize));
    }
    QWidget host;
    WallPanel* panel = nullptr;
};

} // namespace WallPanelTest
