/*
 * Builds a fixed installation as JSON that SimDataServer's store loads, and a Server wrapper that
 * runs that server on its own SimThread and connects the TessafoldManage singleton to it as root.
 * A test program calls start once, seeds the store before each case, and reads back the stored
 * access records and the add, delete and modify requests the client sent. stop ends both the
 * connection and the thread. headOf and signalFlags turn requests and records into values simple
 * to compare.
 */
#pragma once

// A small installation for the rights tests: users of every level, signals
// of four types, walls (two of them named alike), audio devices whose
// channels come out of order, and helpers to build access records and to
// read the rights back from the simulated server.

#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace RightsSim {

using Store = SimResourceStore;
using User = SimDataServer::User;

// All tests share this one client, and its connection outlives each seed.
inline TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

const QUuid kRoot("{a1000000-0000-4000-8000-000000000001}");
const QUuid kOps("{a1000000-0000-4000-8000-000000000004}");
const QUuid kDuty("{a1000000-0000-4000-8000-000000000005}");
const QUuid kGuest("{a1000000-0000-4000-8000-000000000006}");
const QString kRootPassword = QStringLiteral("r00t-Pa55");

// Signals: two DHD, two AHD, one CV, one NET.
const QUuid kS1("{b1000000-0000-4000-8000-000000000001}");
const QUuid kS2("{b1000000-0000-4000-8000-000000000002}");
const QUuid kS3("{b1000000-0000-4000-8000-000000000003}");
const QUuid kS4("{b1000000-0000-4000-8000-000000000004}");
const QUuid kS5("{b1000000-0000-4000-8000-000000000005}");
const QUuid kS6("{b1000000-0000-4000-8000-000000000006}");
// Listed in no resource array, so an access entry naming it refers to nothing stored.
const QUuid kUnknownSignal("{b1000000-0000-4000-8000-0000000000ff}");

// Walls: 墙A 2 × 3, 墙B 3 × 4, and a second 墙A of 2 × 2.
const QUuid kW1("{b2000000-0000-4000-8000-000000000001}");
const QUuid kW2("{b2000000-0000-4000-8000-000000000002}");
const QUuid kW3("{b2000000-0000-4000-8000-000000000003}");
const QUuid kUnknownWall("{b2000000-0000-4000-8000-0000000000ff}");

// Devices: 功放一 (channels 3, 1, 10), 功放二 (1, 12), and 矩阵, which is
// not an audio output.
const QUuid kD1("{b3000000-0000-4000-8000-000000000001}");
const QUuid kD2("{b3000000-0000-4000-8000-000000000002}");
const QUuid kD3("{b3000000-0000-4000-8000-000000000003}");
const QUuid kUnknownDevice("{b3000000-0000-4000-8000-0000000000ff}");

const QUuid kMode1("{c3000000-0000-4000-8000-000000000001}");
const QUuid kMode2("{c3000000-0000-4000-8000-000000000002}");
const QUuid kMode3("{c3000000-0000-4000-8000-000000000003}");

// kGuest's level is the plain number 7, not one of the named ClientLib levels the others use.
inline QList<User> users()
{
    return {
        {kRoot, QStringLiteral("root"), kRootPassword, ClientLib::USER_LEVEL_SYSADMIN, QUuid()},
        {kOps, QStringLiteral("运维管理员"), QStringLiteral("ops2468"), ClientLib::USER_LEVEL_ADMIN, QUuid()},
        {kDuty, QStringLiteral("值班员"), QStringLiteral("duty5678"), ClientLib::USER_LEVEL_USER, QUuid()},
        {kGuest, QStringLiteral("访客"), QStringLiteral("gue5t-77"), 7, QUuid()},
    };
}

// Every id field in the JSON uses this braced QUuid text.
inline QString text(const QUuid& id)
{
    return id.toString();
}

// All signals share one host and channel 0; only id, name and type differ.
inline QJsonObject signal(const QUuid& id, const char* name, int type)
{
    return {{"id", text(id)}, {"name", QString::fromUtf8(name)}, {"type", type},
            {"host", "127.0.0.60"}, {"channel", 0}};
}

inline QJsonObject wall(const QUuid& id, const char* name, int rows, int cols)
{
    return {{"id", text(id)}, {"name", QString::fromUtf8(name)}, {"rows", rows}, {"cols", cols}};
}

// Channels are appended in the order given, so kD1 is stored with 3, 1, 10 unsorted.
inline QJsonObject device(const QUuid& id, const char* name, int type, const QList<QPair<int, QString>>& channels)
{
    QJsonArray list;
    for (const auto& c : channels)
        list.append(QJsonObject{{"name", c.second}, {"number", c.first}});
    return {{"id", text(id)}, {"name", QString::fromUtf8(name)}, {"ip", "127.0.0.61"}, {"type", type},
            {"channels", list}};
}

// An audio device whose block is the bytes given, claiming `count` channels.
inline QJsonObject rawDevice(const QUuid& id, const char* name, int count, const char* hex)
{
    // Carries channelCount and the hex text as extHex instead of a channels list, with type fixed
    // to 1, so a test can make the claimed count and the bytes disagree.
    return {{"id", text(id)}, {"name", QString::fromUtf8(name)}, {"ip", "127.0.0.61"}, {"type", 1},
            {"channelCount", count}, {"extHex", QString::fromLatin1(hex)}};
}

// Each pair is a signal id and its flags, becoming {"id", "flags"}.
inline QJsonArray signalEntries(const QList<QPair<QUuid, int>>& entries)
{
    QJsonArray out;
    for (const auto& e : entries)
        out.append(QJsonObject{{"id", text(e.first)}, {"flags", e.second}});
    return out;
}

// Start and end cells of an area on one wall; nothing here checks them against the wall's size.
struct Area {
    QUuid wall;
    int startRow, startCol, endRow, endCol;
};

inline QJsonArray wallEntries(const QList<Area>& areas)
{
    QJsonArray out;
    for (const Area& a : areas)
        out.append(QJsonObject{{"id", text(a.wall)}, {"startRow", a.startRow}, {"startCol", a.startCol},
                               {"endRow", a.endRow}, {"endCol", a.endCol}});
    return out;
}

// Each pair is a device and a channel number, not an index: {kD1, 10} names 十号.
inline QJsonArray audioEntries(const QList<QPair<QUuid, int>>& entries)
{
    QJsonArray out;
    for (const auto& e : entries)
        out.append(QJsonObject{{"device", text(e.first)}, {"channel", e.second}});
    return out;
}

// Omitted lists become empty arrays, so every record has all five keys; modes carry only their id.
inline QJsonObject access(const QUuid& user, const QJsonArray& signalList, const QJsonArray& walls = {},
                          const QJsonArray& audio = {}, const QList<QUuid>& modes = {})
{
    QJsonArray modeList;
    for (const QUuid& m : modes)
        modeList.append(QJsonObject{{"id", text(m)}});
    return {{"user", text(user)}, {"signals", signalList}, {"walls", walls}, {"modes", modeList}, {"audio", audio}};
}

// The resources, with `accessList` as the stored access records and
// `extraDevices` after the three devices.
inline QJsonObject resources(const QJsonArray& accessList, const QJsonArray& extraDevices = {})
{
    // Every mode lies on kW1 with no windows or audio: kMode1 is owned by kOps, kMode2 by kDuty,
    // kMode3 by kRoot.
    auto mode = [](const QUuid& id, const char* name, const QUuid& owner) {
        return QJsonObject{{"id", text(id)}, {"name", QString::fromUtf8(name)}, {"wall", text(kW1)},
                           {"owner", text(owner)}, {"windows", QJsonArray()}, {"audios", QJsonArray()}};
    };
    QJsonArray devices{
        device(kD1, "功放一", 1, {{3, QStringLiteral("三号")}, {1, QStringLiteral("一号")}, {10, QStringLiteral("十号")}}),
        device(kD2, "功放二", 1, {{1, QStringLiteral("一号二")}, {12, QStringLiteral("十二号")}}),
        device(kD3, "矩阵", 0, {{5, QStringLiteral("五号")}}),
    };
    // Extra devices follow kD1, kD2 and kD3, keeping those three first.
    for (const QJsonValue& d : extraDevices)
        devices.append(d);
    return QJsonObject{
        {"signals", QJsonArray{signal(kS1, "主席台电脑", 1), signal(kS2, "值班电脑", 1), signal(kS3, "大厅摄像机", 2),
                               signal(kS4, "车库摄像机", 2), signal(kS5, "模拟一", 3), signal(kS6, "抓屏", 4)}},
        {"walls", QJsonArray{wall(kW1, "墙A", 2, 3), wall(kW2, "墙B", 3, 4), wall(kW3, "墙A", 2, 2)}},
        {"devices", devices},
        {"access", accessList},
        {"modes", QJsonArray{mode(kMode1, "模式一", kOps), mode(kMode2, "模式二", kDuty), mode(kMode3, "模式三", kRoot)}},
    };
}

// The simulated server for one test program, logged in as root.
class Server
{
public:
    void start()
    {
        m_thread = new SimThread;
        m_server = m_thread->create<SimDataServer>();
        // If listen fails, QVERIFY returns from start with the test failed and m_server already
        // set.
        QVERIFY(m_server->listen(SimAddress::node(1)));
    }

    // Replaces users and resources and clears faults. Only the first seed connects and logs in,
    // because lib() keeps its connection. Requests are cleared last, so operations() counts
    // neither the login nor earlier cases.
    void seed(const QJsonObject& res)
    {
        m_server->setUsers(users());
        QString error;
        QVERIFY2(m_server->store()->load(res, &error), qPrintable(error));
        m_server->clearFaults();
        if (!lib()->m_connected) {
            QVERIFY(lib()->connectTcpServer(m_server->address().toString(), m_server->port()));
            QVERIFY(lib()->userLogin(QStringLiteral("root"), kRootPassword));
        }
        m_server->clearRequests();
    }

    void stop()
    {
        // Needs a prior start, since it shuts the server down and deletes its thread.
        lib()->closeConnection();
        m_server->shutdown();
        delete m_thread;
    }

    SimDataServer* operator->() const { return m_server; }
    Store* store() const { return m_server->store(); }

    // The add, delete and modify requests so far.
    QList<SimRequest> operations() const
    {
        QList<SimRequest> out;
        const QList<SimRequest> all = m_server->requests();
        for (const SimRequest& r : all)
            if (r.command == SimDataServer::OptAdd || r.command == SimDataServer::OptDelete
                || r.command == SimDataServer::OptModify)
                out << r;
        return out;
    }

    // The stored record of a user; `found` false when there is none.
    Store::AccessRecord record(const QUuid& user, bool* found = nullptr) const
    {
        // If several records share the user, the first in store order is returned.
        const QList<Store::AccessRecord> records = store()->accessRecords();
        for (const Store::AccessRecord& r : records) {
            if (r.userId == user) {
                if (found)
                    *found = true;
                return r;
            }
        }
        if (found)
            *found = false;
        return {};
    }

private:
    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
};

// The [u32 kind][16 arg] head of an operation's payload.
inline QPair<quint32, QUuid> headOf(const SimRequest& r)
{
    // Reads the kind at offset 0 and the id at offset 4, the first 20 bytes of the payload.
    const QByteArray payload = SimDataServer::payloadOf(r.frame);
    return {SimBytes::u32(payload, 0), SimBytes::uuid(payload, 4)};
}

// Signal entries as "tag:flags" texts, tags S1..S6 for the known signals.
inline QStringList signalFlags(const Store::AccessRecord& r)
{
    const QList<QPair<QUuid, QString>> tags{{kS1, "S1"}, {kS2, "S2"}, {kS3, "S3"}, {kS4, "S4"},
                                            {kS5, "S5"}, {kS6, "S6"}, {kUnknownSignal, "S?"}};
    QStringList out;
    // An unknown id stays as its braced text. Flags are lowercase hex without padding, so kS3 with
    // flags 10 gives "S3:0xa".
    for (const Store::SignalRight& s : r.signalRights) {
        QString tag = s.signalId.toString();
        for (const auto& t : tags)
            if (t.first == s.signalId)
                tag = t.second;
        out << QStringLiteral("%1:0x%2").arg(tag).arg(s.flags, 0, 16);
    }
    return out;
}

} // namespace RightsSim
