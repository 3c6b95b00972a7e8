/*
 * Serves the data server's session protocol over frames of [u32 length][u32 seq][u32
 * command][payload]. handleFrame dispatches on the command word and answers login, resource and
 * audio commands from m_store. Every answer goes through reply or replyThrough: they hand any
 * scripted fault for the command to applyStatus, which may change the status and body, then echo
 * the request's sequence word or send 0. readChange re-reads logged add, delete and modify frames
 * so changes() can list them. m_logins and m_echoSeq are shared under m_stateMutex.
 */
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
    // The sequence word follows the 4-byte length; the command word comes after it, at offset 8.
    return SimBytes::u32(frame, 4);
}

QByteArray SimDataServer::payloadOf(const QByteArray& frame)
{
    // Everything after the 12-byte header; a frame shorter than that gives an empty payload.
    return frame.mid(12);
}

SimDataServer::Change SimDataServer::readChange(const QByteArray& frame)
{
    Change c;
    bool ok = true;
    c.op = SimBytes::u32(frame, 8, &ok);
    // Frames of other commands, or too short to hold a command word, come back with readable still
    // false and nothing past op read.
    if (!ok || (c.op != OptAdd && c.op != OptDelete && c.op != OptModify))
        return c;
    const QByteArray payload = payloadOf(frame);
    c.kind = SimBytes::u32(payload, 0, &ok);
    c.arg = SimBytes::uuid(payload, 4, &ok);
    // A delete payload is [u32 kind][16 arg][16 id], so the id starts at 4 + 16 = 20, and nothing
    // after it is read.
    if (c.op == OptDelete) {
        c.id = SimBytes::uuid(payload, 20, &ok);
        c.readable = ok;
        return c;
    }
    // [u32 length][16 id][u32 N][N name][body]
    c.id = SimBytes::uuid(payload, 24, &ok);
    // The name starts after kind, arg, the length word and the id: 4 + 16 + 4 + 16 = 40; text
    // moves at past the name.
    int at = 40;
    c.name = SimBytes::text(payload, at, &ok);
    if (ok && c.kind == SimResourceStore::Group) {
        // [u32 leaf kind][u32 count][count x (16 id, u32 is-group)]; an add
        // may leave the leaves out, so only those that are there are read.
        const quint32 count = SimBytes::u32(payload, at + 4, &ok);
        for (quint32 i = 0; ok && i < count; ++i) {
            // Leaf i starts at at + 8 + 20 × i; with the name ending at 50, leaf 1 starts at 78
            // and needs bytes up to 98, or the loop stops.
            const int leaf = at + 8 + 20 * int(i);
            if (leaf + 20 > payload.size())
                break;
            c.children.append({SimBytes::uuid(payload, leaf), SimBytes::u32(payload, leaf + 16) != 0});
        }
    }
    // ok carries any short read of kind, arg, id, name or count; a leaf list cut short does not
    // clear it.
    c.readable = ok;
    return c;
}

QList<SimDataServer::Change> SimDataServer::changes() const
{
    QList<Change> out;
    for (const SimRequest& r : requests()) {
        // Only change commands are read, in the order requests() holds them.
        if (r.command == OptAdd || r.command == OptDelete || r.command == OptModify)
            out.append(readChange(r.frame));
    }
    return out;
}

quint32 SimDataServer::commandOf(const QByteArray& frame) const
{
    return SimBytes::u32(frame, 8);
}

void SimDataServer::reply(QTcpSocket* connection, const QByteArray& request, quint32 status,
                          const QByteArray& payload)
{
    // The fault scripted for this request's command is looked up here and handed on with the
    // reply.
    replyThrough(connection, request, status, payload, takeFault(commandOf(request)));
}

void SimDataServer::replyThrough(QTcpSocket* connection, const QByteArray& request, quint32 status,
                                 const QByteArray& payload, const std::optional<SimFault>& fault)
{
    quint32 st = status;
    QByteArray body = payload;
    applyStatus(fault, &st, &body);
    // The flag is copied under the lock so the socket write happens without holding m_stateMutex.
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
        // The payload must be exactly the two texts: a trailing byte, a short read or an unknown
        // login gives status 1 and nothing is added to m_logins.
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
        // The store both fills the list and picks the status; the list goes out as the payload
        // whatever the status.
        const quint32 status = m_store.list(SimBytes::u32(payload, 0), &list);
        reply(connection, frame, status, list);
        break;
    }
    case GetRes: {
        // A get is exactly [u32 kind][16 id]; any other size answers status 1 with an empty
        // record, and the store is not asked.
        bool ok = payload.size() == 20;
        QByteArray record;
        const quint32 status = ok ? m_store.getOne(SimBytes::u32(payload, 0), SimBytes::uuid(payload, 4), &record) : 1;
        reply(connection, frame, status, record);
        break;
    }
    case OptAdd:
    case OptDelete:
    case OptModify: {
        // A refusal scripted for the reply is a refusal: the store stays as it was.
        const std::optional<SimFault> fault = takeFault(commandOf(frame));
        // Only a positive scripted status counts as a refusal; a fault without one still lets the
        // store operate, then shapes the reply.
        const bool refused = fault && fault->status > 0;
        const quint32 status = refused ? quint32(fault->status) : m_store.operate(commandOf(frame), payload);
        // The fault already taken is passed on, so the command's fault is not looked up a second
        // time.
        replyThrough(connection, frame, status, QByteArray(), fault);
        break;
    }
    case AudioEnum:
    case AudioOpen:
    case AudioClose:
    case AudioParam: {
        QByteArray out;
        const quint32 status = m_store.audio(commandOf(frame), payload, &out);
        // On a failing status any output the store wrote is left out of the reply.
        reply(connection, frame, status, status == 0 ? out : QByteArray());
        break;
    }
    default:
        // Unknown commands get status 1 with no payload.
        reply(connection, frame, 1);
        break;
    }
}
