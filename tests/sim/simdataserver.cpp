#include "simdataserver.h"

#include "simbytes.h"

#include <QTcpSocket>

SimDataServer::SimDataServer(QObject* parent)
    : SimNode(QStringLiteral("data server"), parent)
{
}

void SimDataServer::setUsers(const QList<User>& users)
{
    QMutexLocker lock(&m_stateMutex);
    m_users = users;
}

QList<SimDataServer::User> SimDataServer::users() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_users;
}

QStringList SimDataServer::logins() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_logins;
}

quint32 SimDataServer::seqOf(const QByteArray& frame)
{
    return SimBytes::u32(frame, 4);
}

QByteArray SimDataServer::payloadOf(const QByteArray& frame)
{
    return frame.mid(12);
}

quint32 SimDataServer::commandOf(const QByteArray& frame) const
{
    return SimBytes::u32(frame, 8);
}

void SimDataServer::reply(QTcpSocket* connection, const QByteArray& request, quint32 status,
                          const QByteArray& payload)
{
    const quint32 command = commandOf(request);
    const std::optional<SimFault> fault = takeFault(command);
    quint32 st = status;
    QByteArray body = payload;
    applyStatus(fault, &st, &body);
    deliver(connection, SimBytes::sessionReply(seqOf(request), st, body), fault);
}

void SimDataServer::handleFrame(QTcpSocket* connection, const QByteArray& frame)
{
    const QByteArray payload = payloadOf(frame);
    switch (commandOf(frame)) {
    case Login: {
        bool ok = true;
        int at = 0;
        const QString name = SimBytes::text(payload, at, &ok);
        const QString password = SimBytes::text(payload, at, &ok);
        bool known = false;
        if (ok && at == payload.size()) {
            QMutexLocker lock(&m_stateMutex);
            for (const User& u : qAsConst(m_users))
                known = known || (u.name == name && u.password == password);
            if (known)
                m_logins.append(name);
        }
        reply(connection, frame, known ? 0 : 1);
        break;
    }
    case Logout:
    case Heartbeat:
        reply(connection, frame, 0);
        break;
    case EnumRes: {
        const quint32 kind = SimBytes::u32(payload, 0);
        if (kind == 0) { // the liveness probe: an empty list
            QByteArray list;
            SimBytes::putU32(list, 0);
            reply(connection, frame, 0, list);
        } else {
            reply(connection, frame, 1);
        }
        break;
    }
    default:
        reply(connection, frame, 1);
        break;
    }
}
