#pragma once

#include "simnode.h"
#include "simresourcestore.h"

#include <QString>
#include <QUuid>

// The simulated data server: login against its users, logout, heartbeat,
// the liveness probe, and the resource and audio commands answered from
// its resource store; each reply goes through the scripted faults.
class SimDataServer : public SimNode
{
    Q_OBJECT

public:
    using User = SimResourceStore::User;

    enum Command : quint32 {
        Login = 0,
        Logout = 1,
        Heartbeat = 10,
        EnumRes = 20,
        GetRes = 21,
        OptAdd = 22,
        OptDelete = 23,
        OptModify = 25,
        AudioEnum = 60,
        AudioOpen = 61,
        AudioClose = 62,
        AudioParam = 63,
    };

    explicit SimDataServer(QObject* parent = nullptr);

    // The resources it serves; safe to use from any thread.
    SimResourceStore* store() { return &m_store; }

    void setUsers(const QList<User>& users);
    QList<User> users() const;
    // Names of the users logged in, in order of their logins.
    QStringList logins() const;
    // false: replies carry sequence word 0 instead of the request's, as a
    // server does that keeps no track of them.
    void setEchoingSeq(bool echo);

    // A request's fields: [u32 length][u32 seq][u32 command][payload].
    static quint32 seqOf(const QByteArray& frame);
    static QByteArray payloadOf(const QByteArray& frame);

    // A change request (add, delete or modify) read with the server's own
    // reading: [u32 kind][16 arg] then the record, or the id to delete.
    struct Change {
        quint32 op = 0;
        quint32 kind = 0;
        QUuid arg;
        QUuid id;   // the record's id, or the one deleted
        QString name; // the record's name; empty for a delete
        QList<SimResourceStore::Child> children; // a group record's leaves
        bool readable = false; // false: not a change request, or cut short
    };
    static Change readChange(const QByteArray& frame);
    // Every change request received so far, in order.
    QList<Change> changes() const;

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;

    // A reply with status and payload, through the faults for that command.
    void reply(QTcpSocket* connection, const QByteArray& request, quint32 status,
               const QByteArray& payload = QByteArray());
    // The same through a fault already taken for it.
    void replyThrough(QTcpSocket* connection, const QByteArray& request, quint32 status,
                      const QByteArray& payload, const std::optional<SimFault>& fault);

private:
    SimResourceStore m_store;
    QStringList m_logins;
    bool m_echoSeq = true;
};
