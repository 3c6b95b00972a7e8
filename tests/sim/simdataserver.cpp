#include "simdataserver.h"

#include "simbytes.h"

#include <QTcpSocket>

SimDataServer::SimDataServer(QObject* parent)
    : SimNode(QStringLiteral("data server"), parent)
{
}

void SimDataServer::setUsers(const QList<User>& users)
{
    m_store.setUsers(users);
}

QList<SimDataServer::User> SimDataServer::users() const
{
    return m_store.users();
}

QStringList SimDataServer::logins() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_logins;
}

void SimDataServer::setEchoingSeq(bool echo)
{
    QMutexLocker lock(&m_stateMutex);
    m_echoSeq = echo;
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
    bool echo = true;
    {
        QMutexLocker lock(&m_stateMutex);
        echo = m_echoSeq;
    }
    deliver(connection, SimBytes::sessionReply(echo ? seqOf(request) : 0, st, body), fault);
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
        const bool known = ok && at == payload.size() && m_store.checkLogin(name, password);
        if (known) {
            QMutexLocker lock(&m_stateMutex);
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
        QByteArray list;
        const quint32 status = m_store.list(SimBytes::u32(payload, 0), &list);
        reply(connection, frame, status, list);
        break;
    }
    case GetRes: {
        bool ok = payload.size() == 20;
        QByteArray record;
        const quint32 status = ok ? m_store.getOne(SimBytes::u32(payload, 0), SimBytes::uuid(payload, 4), &record) : 1;
        reply(connection, frame, status, record);
        break;
    }
    case OptAdd:
    case OptDelete:
    case OptModify:
        reply(connection, frame, m_store.operate(commandOf(frame), payload));
        break;
    case AudioEnum:
    case AudioOpen:
    case AudioClose:
    case AudioParam: {
        QByteArray out;
        const quint32 status = m_store.audio(commandOf(frame), payload, &out);
        reply(connection, frame, status, status == 0 ? out : QByteArray());
        break;
    }
    default:
        reply(connection, frame, 1);
        break;
    }
}
