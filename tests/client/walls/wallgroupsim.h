#pragma once

// The simulated data server of the demo seed for the wall-group tests: the
// library logged in to it, the wall groups and walls cached, and readers
// of the wall requests it logged.

#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "siminstallation.h"
#include "simthread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace WallGroupSim {

const QUuid kFloorGroup(QStringLiteral("{56260fca-9006-5036-b0d8-a1ad933fd0cc}"));   // 一楼会议区
const QUuid kCommandGroup(QStringLiteral("{349f1ca3-d448-586c-bd0d-5ada3d9d5ce6}")); // 指挥中心
const QUuid kMeetingWall(QStringLiteral("{9a4b5412-6548-5731-8637-df25cf626e5d}"));  // 会议室拼接屏 (1, 1)
const QUuid kSeat(QStringLiteral("{ccd937d2-0592-5ed2-840d-37d2e0818347}"));         // 值班坐席 (1, 3)
const QUuid kColumnWall(QStringLiteral("{3c51e7a2-5d84-5f0b-9b6e-0a4f2d7c9e13}"));   // 接待区拼接屏 (2, 2)
const QUuid kCommandWall(QStringLiteral("{b7e626b6-7b91-5c5b-8070-e5efbc509fdb}"));  // 指挥中心大屏 (1, 1)

inline TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// One wall request as the server got it.
struct WallRequest
{
    quint32 op = 0;
    quint32 kind = 0;
    QUuid arg;     // bytes 16-31
    QUuid wallId;  // the record's id, or the id a delete carries
    QString name;  // empty for a delete
};

class Server
{
public:
    // Starts the server with the demo seed and logs the library in. Its
    // answers may come late on a busy machine: the library waits longer for
    // them (no test here waits for one to time out).
    bool start(QString* error)
    {
        TessafoldManage::setServerWaitScaleForTest(10);
        if (!SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &m_seed, error))
            return false;
        m_thread = new SimThread;
        m_server = m_thread->create<SimDataServer>();
        if (!m_server->listen(SimAddress::node(1))) {
            *error = QStringLiteral("the data server does not listen");
            return false;
        }
        QList<SimDataServer::User> users;
        for (const QJsonValue& v : m_seed.value(QStringLiteral("users")).toArray()) {
            const QJsonObject o = v.toObject();
            users.append({QUuid(o.value("id").toString()), o.value("name").toString(),
                          o.value("password").toString(), o.value("level").toInt(), QUuid()});
        }
        m_server->setUsers(users);
        if (!reset(error))
            return false;
        if (!lib()->connectTcpServer(m_server->address().toString(), m_server->port())
            || !lib()->userLogin(QStringLiteral("admin"), QStringLiteral("demo1234"))) {
            *error = QStringLiteral("no login");
            return false;
        }
        return true;
    }

    // The seed's resources again, no faults, no requests, fresh caches.
    bool reset(QString* error)
    {
        if (!m_server->store()->load(m_seed.value(QStringLiteral("resources")).toObject(), error))
            return false;
        m_server->clearFaults();
        m_server->clearRequests();
        lib()->updateEnumGroupRes(ClientLib::RES_WALL);
        m_walk = m_server->requestCount(SimDataServer::GetRes);
        m_server->clearRequests();
        return true;
    }

    void stop()
    {
        TessafoldManage::setServerWaitScaleForTest(1);
        lib()->clearEnumRes();
        lib()->closeConnection();
        if (m_server)
            m_server->shutdown();
        delete m_thread;
        m_thread = nullptr;
        m_server = nullptr;
    }

    SimDataServer* server() const { return m_server; }
    SimResourceStore* store() const { return m_server->store(); }

    // The add, delete and modify requests of walls and groups, in order.
    QList<WallRequest> changes() const
    {
        QList<WallRequest> out;
        for (const SimRequest& r : m_server->requests()) {
            if (r.command != SimDataServer::OptAdd && r.command != SimDataServer::OptDelete
                && r.command != SimDataServer::OptModify)
                continue;
            WallRequest w;
            w.op = r.command;
            w.kind = SimBytes::u32(r.frame, 12);
            w.arg = SimBytes::uuid(r.frame, 16);
            if (r.command == SimDataServer::OptDelete) {
                w.wallId = SimBytes::uuid(r.frame, 32);
            } else {
                w.wallId = SimBytes::uuid(r.frame, 36);
                int at = 52;
                w.name = SimBytes::text(r.frame, at);
            }
            out.append(w);
        }
        return out;
    }

    int requestCount(quint32 command) const { return m_server->requestCount(command); }
    // The get-one requests of one walk of the wall-group tree.
    int walkRequests() const { return m_walk; }

private:
    QJsonObject m_seed;
    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
    int m_walk = 0;
};

} // namespace WallGroupSim
