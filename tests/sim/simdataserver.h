#pragma once

#include "simnode.h"

#include <QString>
#include <QUuid>

// The simulated data server: login against its users, logout, heartbeat
// and the liveness probe, each reply going through the scripted faults.
class SimDataServer : public SimNode
{
    Q_OBJECT

public:
    struct User {
        QUuid id;
        QString name;
        QString password;
        qint32 level = 0;
        QUuid reservedId;
    };

    enum Command : quint32 {
        Login = 0,
        Logout = 1,
        Heartbeat = 10,
        EnumRes = 20,
        GetRes = 21,
    };

    explicit SimDataServer(QObject* parent = nullptr);

    void setUsers(const QList<User>& users);
    QList<User> users() const;
    // Names of the users logged in, in order of their logins.
    QStringList logins() const;

    // A request's fields: [u32 length][u32 seq][u32 command][payload].
    static quint32 seqOf(const QByteArray& frame);
    static QByteArray payloadOf(const QByteArray& frame);

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;

    // A reply with status and payload, through the faults for that command.
    void reply(QTcpSocket* connection, const QByteArray& request, quint32 status,
               const QByteArray& payload = QByteArray());

private:
    QList<User> m_users;
    QStringList m_logins;
};
