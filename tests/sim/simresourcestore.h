#pragma once

#include "simbytes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUuid>

// The data server's resources: users, access records, signals and signal
// groups, walls and seats and wall groups, scene modes, multi-function
// devices and audio routes, with encoders and decoders of its own written
// from the protocol tables. Answers the list, get-one, add, delete, modify
// and audio commands; changes are applied, so a later list shows them.
// Every method may be called from any thread.
class SimResourceStore
{
public:
    struct User {
        QUuid id;
        QString name;
        QString password;
        qint32 level = 0;
        QUuid reservedId;
    };

    struct Route {
        QUuid signalId;
        QUuid userId;
        qint32 channel = 0;
        qint32 param = 0;
    };

    struct Child {
        QUuid id;
        bool isGroup = false;
    };

    // A stored access record as this store reads its bytes.
    struct SignalRight {
        QUuid signalId;
        qint32 flags = 0;
    };
    struct WallRight {
        QUuid wallId;
        qint16 startRow = 0;
        qint16 startCol = 0;
        qint16 endRow = 0;
        qint16 endCol = 0;
    };
    struct ModeRight {
        QUuid modeId;
        qint32 value = 0;
    };
    struct AudioRight {
        QUuid deviceId;
        qint32 channel = 0;
    };
    struct AccessRecord {
        QUuid id;
        QUuid userId;
        QList<SignalRight> signalRights;
        QList<WallRight> wallRights;
        QList<ModeRight> modeRights;
        QList<AudioRight> audioRights;
    };

    // A stored scene mode: who saved it, on which wall.
    struct ModeInfo {
        QUuid id;
        QString name;
        QUuid wallId;
        QUuid ownerId;
        // What the record holds, read back with the store's own reading.
        struct Window {
            QUuid signalId;
            qint32 x = 0, y = 0;
            quint32 w = 0, h = 0;
            qint32 reserved = 0;
            quint32 winId = 0;
            qint32 type = 0;
        };
        QList<Window> windows;
        QList<Route> audios;
    };

    enum Kind { Wall = 1, Signal = 2, Mode = 3, Access = 5, UserKind = 6, Group = 7, Device = 10 };
    enum Operation { Add = 22, Delete = 23, Modify = 25 };

    // The two tree roots: the kind in the first field, the rest zero.
    static QUuid kindUuid(int kind);

    // Replaces everything but the users with the "resources" section of a
    // seed (schema in SimInstallation::load). False with a message on a bad seed.
    bool load(const QJsonObject& resources, QString* error);

    void setUsers(const QList<User>& users);
    QList<User> users() const;
    bool checkLogin(const QString& name, const QString& password) const;

    // ---- commands; each returns the status word and fills the reply payload
    quint32 list(quint32 kind, QByteArray* payload) const;
    quint32 getOne(quint32 kind, const QUuid& id, QByteArray* payload) const;
    // [u32 kind][16 arg][record or id] as the request carries it
    quint32 operate(quint32 op, const QByteArray& payload);
    quint32 audio(quint32 command, const QByteArray& payload, QByteArray* reply);

    // ---- for tests
    int count(int kind) const;
    QStringList names(int kind) const;
    QList<Child> children(const QUuid& groupId) const;
    void setChildren(const QUuid& groupId, const QList<Child>& children);
    QList<Route> routes() const;
    // What a record of a kind kept in the store holds after its name, as
    // the server would send it; empty when there is no such record.
    QByteArray recordBody(int kind, const QUuid& id) const;
    // Adds a signal of type `type` (not 5) to group `group`, for bulk tests.
    void addSignal(const QUuid& id, const QString& name, int type, const QUuid& group,
                   const QString& host, int channel);
    // Adds a signal group below `parent`.
    void addSignalGroup(const QUuid& id, const QString& name, const QUuid& parent);
    // The stored access records in server order, decoded from their bytes.
    QList<AccessRecord> accessRecords() const;
    // The stored scene modes in server order.
    QList<ModeInfo> modes() const;
    // The next `count` add, delete or modify operations on records of
    // `kind` are refused and change nothing (a reply fault only changes
    // the answer of an operation that was applied).
    void refuseOperations(int kind, int count = 1);
    // The next `count` audio requests of `command` (60 list, 61 open,
    // 62 close, 63 volume and mute) are refused and change nothing.
    void refuseAudio(int command, int count = 1);

    // A stored wall read back with the store's own reading of the record.
    struct StoredWall {
        QString name;
        QUuid group;    // the group whose children hold it (null: none)
        QUuid parentId; // the record's own field
        SimBytes::Geometry geometry;
        quint8 wallType = 0;
        QByteArray reserved; // the three bytes after the type
        qint32 nodeCount = 0;
        QList<SimBytes::Cell> nodes;
    };
    // False when no wall has that id or its record does not read.
    bool wall(const QUuid& id, StoredWall* out) const;

private:
    struct Record {
        int kind = 0;
        QUuid id;
        QString name;
        QByteArray body; // everything after the name
    };
    struct GroupRec {
        QUuid id;
        QString name;
        int leafKind = 0;
        QList<Child> children;
    };

    static QByteArray encode(const QUuid& id, const QString& name, const QByteArray& body);
    static QByteArray encodeUser(const User& u);
    static QByteArray encodeGroup(const GroupRec& g);

    int recordIndex(int kind, const QUuid& id) const;
    int groupIndex(const QUuid& id) const;
    void removeChildEverywhere(const QUuid& id);
    quint32 operateLocked(quint32 op, quint32 kind, const QUuid& arg, const QByteArray& rest);

    mutable QMutex m_mutex;
    QList<User> m_users;
    QList<Record> m_records; // server order, all kinds but users and groups
    QList<GroupRec> m_groups;
    QList<Route> m_routes;
    QHash<int, int> m_refusals; // kind -> operations still to refuse
    QHash<int, int> m_audioRefusals; // command -> requests still to refuse
};
