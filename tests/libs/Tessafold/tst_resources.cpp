// Resource lists, caches, group-tree walks, operations and audio commands of
// the singleton against the simulated data server seeded with the demo
// installation: what reaches the wire, byte for byte, what comes back into
// the caches, and how truncated, absurd and missing replies fail.

#include "codetables.h"
#include "framelink.h"
#include "tessafoldmanage.h"

#include "siminstallation.h"
#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QJsonObject>
#include <QMutex>
#include <QtTest>

using namespace ClientLib;
using Store = SimResourceStore;

Q_DECLARE_METATYPE(SimFault)

namespace {

// Written by whichever thread logs, read by the test's.
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
    }
    if (type != QtDebugMsg)
        g_previousHandler(type, ctx, msg);
}

void clearLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

QStringList loggedLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

QByteArray le32(quint32 v)
{
    QByteArray out;
    SimBytes::putU32(out, v);
    return out;
}

QByteArray uuid(const QUuid& id)
{
    QByteArray out;
    SimBytes::putUuid(out, id);
    return out;
}

template <typename T>
QList<QUuid> idsOf(const QVector<T*>& v)
{
    QList<QUuid> out;
    for (const T* r : v)
        out << r->id;
    return out;
}

template <typename T>
QStringList namesOf(const QVector<T*>& v)
{
    QStringList out;
    for (const T* r : v)
        out << r->name;
    return out;
}

// The tree as the store holds it, walked independently: groups in post-order
// and leaves in the order the walk meets them.
void expectedWalk(Store* store, const QUuid& group, QList<QUuid>* groups, QList<QUuid>* leaves)
{
    for (const Store::Child& c : store->children(group)) {
        if (c.isGroup)
            expectedWalk(store, c.id, groups, leaves);
        else
            leaves->append(c.id);
    }
    groups->append(group);
}

template <typename T>
void freeList(QVector<T*>* v)
{
    qDeleteAll(*v);
    delete v;
}

const QUuid kAdmin("{6f1c1a52-3b0e-4c1e-9d7a-1b2c3d4e5f60}");
const QUuid kDuty("{0b7d2e44-8a11-4f5b-b3c2-77aa55cc3301}");

// The library's waits for the data server, lengthened this many times: the
// server's thread, kept from the processor on a busy machine, still answers
// in time. A list may take kListWaitMs to begin and as long again for each
// further piece; the tests of those waits derive their faults from it.
constexpr int kWaitScale = 4;
constexpr int kListWaitMs = 1000 * kWaitScale;

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listsAppendInServerOrder();
    void listedRecordsCarryTheSeed();
    void listFailuresAppendNothing_data();
    void listFailuresAppendNothing();
    void longListInPiecesAndCutShort();
    void longListRefusedOrStalled();
    void tricklingReplyEndsAtItsDeadline();
    void slowLongListWithinItsDeadline();
    void replyDeadlines_data();
    void replyDeadlines();
    void cacheRefreshKeepsVectorsAndSurvivesFailures();

    void treeWalkIsPostOrder_data();
    void treeWalkIsPostOrder();
    void failedChildKeepsTheRest();
    void cycleAndSharedChild();
    void failedRootLeavesCachesUntouched();
    void truncatedChildReply();
    void childWithoutReplyEndsTheWalk_data();
    void childWithoutReplyEndsTheWalk();

    void deleteFrames_data();
    void deleteFrames();
    void groupFrames();
    void countWordsMatchTheEntriesSent();
    void recordFramesAndStoreChanges();
    void passwordsStayOutOfTheLog();
    void badOperationCodeSendsNothing();

    void audioCommands();
    void audioFailures();

private:
    void reseed();
    // 5,000 signals more in the root: a list reply of about 1.5 MB, far
    // more than one read of the socket takes.
    void addLongList()
    {
        for (int i = 0; i < 5000; ++i)
            store()->addSignal(QUuid::createUuid(), QStringLiteral("信号源%1").arg(i), 1 + i % 4, ROOT_SIGNAL_GROUP_ID,
                               QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1), i % 8);
    }
    bool connectLib()
    {
        return lib()->connectTcpServer(m_server->address().toString(), m_server->port());
    }
    Store* store() { return m_server->store(); }
    QByteArray lastFrame(quint32 command) const
    {
        const QList<SimRequest> seen = m_server->requests(command);
        return seen.isEmpty() ? QByteArray() : seen.last().frame;
    }

    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
    QJsonObject m_seed;
};

void TestResources::initTestCase()
{
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &m_seed, &error),
             qPrintable(error));
    m_thread = new SimThread;
    m_server = m_thread->create<SimDataServer>();
    QVERIFY(m_server->listen(SimAddress::node(1)));
    reseed();
    QVERIFY(connectLib());
}

void TestResources::reseed()
{
    QList<SimDataServer::User> users;
    for (const QJsonValue& v : m_seed.value(QStringLiteral("users")).toArray()) {
        const QJsonObject o = v.toObject();
        users.append({QUuid(o.value("id").toString()), o.value("name").toString(),
                      o.value("password").toString(), o.value("level").toInt(), QUuid()});
    }
    m_server->setUsers(users);
    QString error;
    QVERIFY2(store()->load(m_seed.value(QStringLiteral("resources")).toObject(), &error), qPrintable(error));
}

void TestResources::init()
{
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    m_server->clearFaults();
    m_server->clearRequests();
    clearLog();
    if (!lib()->m_connected)
        QVERIFY(connectLib());
}

void TestResources::cleanupTestCase()
{
    lib()->clearEnumRes();
    lib()->closeConnection();
    m_server->shutdown();
    delete m_thread;
    qInstallMessageHandler(g_previousHandler);
    TessafoldManage::setServerWaitScaleForTest(1);
}

// ---------------------------------------------------------------------- lists

void TestResources::listsAppendInServerOrder()
{
    QVector<USER_RESOURE*>* users = new QVector<USER_RESOURE*>{new USER_RESOURE, new USER_RESOURE,
                                                                new USER_RESOURE};
    QVERIFY(lib()->getAllUserRes(users));
    QCOMPARE(users->size(), 6); // the three already there stay in front
    QCOMPARE(namesOf(*users).mid(3), store()->names(Store::UserKind));
    QCOMPARE(users->at(4)->password, QStringLiteral("duty5678"));
    QCOMPARE(users->at(4)->level, int(USER_LEVEL_USER));
    freeList(users);

    auto* signalList = new QVector<SIGNAL_RESOURCE*>;
    QVERIFY(lib()->getAllSignalRes(signalList));
    QCOMPARE(signalList->size(), 15);
    QCOMPARE(namesOf(*signalList), store()->names(Store::Signal));
    freeList(signalList);
    auto* walls = new QVector<tagWALL_RESOURCE*>;
    QVERIFY(lib()->getAllVideoWallRes(walls));
    QCOMPARE(namesOf(*walls), store()->names(Store::Wall));
    freeList(walls);
    auto* modes = new QVector<MODE_RESOURCE*>;
    QVERIFY(lib()->getSceneModeRes(modes));
    QCOMPARE(namesOf(*modes), store()->names(Store::Mode));
    freeList(modes);
    auto* access = new QVector<ACCESS_RESOURCE*>;
    QVERIFY(lib()->getAllUserAccessRes(access));
    QCOMPARE(access->size(), 2);
    QCOMPARE(access->at(0)->userId, kAdmin);
    QCOMPARE(access->at(0)->signalRights.size(), 14);
    freeList(access);
    auto* devices = new QVector<MDEV_RESOURCE*>;
    QVERIFY(lib()->getAllMDeviceRes(devices));
    QCOMPARE(namesOf(*devices), store()->names(Store::Device));
    freeList(devices);

    // A null vector is refused without a request.
    QVector<USER_RESOURE*>* none = nullptr;
    QVERIFY(!lib()->getAllUserRes(none));
}

void TestResources::listedRecordsCarryTheSeed()
{
    auto* walls = new QVector<tagWALL_RESOURCE*>;
    QVERIFY(lib()->getAllVideoWallRes(walls));
    QCOMPARE(walls->size(), 4);
    const tagWALL_RESOURCE* command = walls->at(1);
    QCOMPARE(command->name, QStringLiteral("指挥中心大屏"));
    QCOMPARE(int(command->geometry.rows), 3);
    QCOMPARE(int(command->geometry.unitWidth), 1920);
    QCOMPARE(command->nodeCount, 9);
    QCOMPARE(command->nodes.size(), 9);
    QCOMPARE(QString::fromLatin1(command->nodes.at(0).ip), SimAddress::nodeText(22));
    QCOMPARE(int(command->nodes.at(0).master), 1);
    QCOMPARE(int(walls->at(2)->wallType), int(WALL_TYPE_SEAT));
    // One column of three rows, stored as its three cells.
    const tagWALL_RESOURCE* column = walls->at(3);
    QCOMPARE(int(column->geometry.rows), 3);
    QCOMPARE(int(column->geometry.cols), 1);
    QCOMPARE(int(column->geometry.posRow), 2);
    QCOMPARE(int(column->geometry.posCol), 2);
    QCOMPARE(column->nodeCount, 3);
    QCOMPARE(int(column->nodes.at(2).row), 2);
    QCOMPARE(int(column->nodes.at(2).channel), 1);
    qDeleteAll(*walls);
    delete walls;

    auto* devices = new QVector<MDEV_RESOURCE*>;
    QVERIFY(lib()->getAllMDeviceRes(devices));
    const MDEV_RESOURCE* amp = devices->at(0);
    QCOMPARE(int(amp->mdevType), int(MDEV_AUDIO_OUT));
    QCOMPARE(int(amp->channelCount), 4);
    // Its channels: [u32 L][name][u32 number] each.
    const QByteArray ext = amp->extBytes();
    int at = 0;
    QCOMPARE(SimBytes::text(ext, at), QStringLiteral("大厅广播"));
    QCOMPARE(SimBytes::u32(ext, at), 1u);
    qDeleteAll(*devices);
    delete devices;

    auto* signalList = new QVector<SIGNAL_RESOURCE*>;
    QVERIFY(lib()->getAllSignalRes(signalList));
    for (SIGNAL_RESOURCE* s : qAsConst(*signalList)) {
        if (s->signalType == SIGTYPE_IPC) {
            IPC ipc;
            lib()->getCmdParse(ipc, s->cmd);
            QVERIFY(ipc.mainUrl.startsWith(QStringLiteral("rtsp://") + SimAddress::nodeText(5)));
            QCOMPARE(ipc.userName, QStringLiteral("admin"));
        } else {
            tagSIGNAL sig;
            lib()->getCmdParse(sig, s->cmd);
            // A preview node, or the documentation block nobody holds.
            const QString host = QString::fromLatin1(sig.host);
            QVERIFY2(host.startsWith(SimAddress::nodeText(4)) || host.startsWith(QStringLiteral("198.51.100.")),
                     qPrintable(host));
        }
    }
    qDeleteAll(*signalList);
    delete signalList;
}

void TestResources::listFailuresAppendNothing_data()
{
    QTest::addColumn<SimFault>("fault");

    QTest::newRow("status 1") << SimFault::failWith(SimDataServer::EnumRes, 1, false);
    QTest::newRow("status 1 with payload") << SimFault::failWith(SimDataServer::EnumRes, 1, true);
    SimFault shortList;
    shortList.command = SimDataServer::EnumRes;
    {
        // Two users announced, one and a bit sent.
        QByteArray user;
        SimBytes::putU32(user, 24 + 5 + 4 + 2 + 20);
        SimBytes::putUuid(user, kAdmin);
        SimBytes::putText(user, "admin");
        SimBytes::putText(user, "pw");
        SimBytes::putI32(user, 0);
        SimBytes::putUuid(user, QUuid());
        shortList.raw = SimBytes::sessionReply(1, 0, le32(2) + user + user.left(50));
    }
    QTest::newRow("second record cut short") << shortList;
    SimFault absurd;
    absurd.command = SimDataServer::EnumRes;
    absurd.raw = SimBytes::sessionReply(1, 0, le32(0xFFFFFFFF) + QByteArray(100, '\x01'));
    QTest::newRow("absurd count") << absurd;
    SimFault noCount;
    noCount.command = SimDataServer::EnumRes;
    noCount.raw = SimBytes::sessionReply(1, 0, QByteArray(2, '\0'));
    QTest::newRow("no count") << noCount;
    SimFault zero;
    zero.command = SimDataServer::EnumRes;
    zero.zeroLength = true;
    QTest::newRow("zero length word") << zero;
    QTest::newRow("no reply") << SimFault::silence(SimDataServer::EnumRes);
}

void TestResources::listFailuresAppendNothing()
{
    QFETCH(SimFault, fault);
    m_server->script(fault);
    auto* users = new QVector<USER_RESOURE*>{new USER_RESOURE};
    QElapsedTimer t;
    t.start();
    QVERIFY(!lib()->getAllUserRes(users));
    // Within the first wait and a half, also when nothing comes at all.
    QVERIFY2(t.elapsed() < kListWaitMs * 5 / 2, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(users->size(), 1);
    // The next exchange reads its own reply.
    QVERIFY(lib()->getAllUserRes(users));
    QCOMPARE(users->size(), 1 + store()->count(Store::UserKind));
    qDeleteAll(*users);
    delete users;
}

void TestResources::longListInPiecesAndCutShort()
{
    // Not about the waits: on a busy machine a hundred pauses of the server
    // can outlast a list's whole deadline at the usual lengthening.
    TessafoldManage::setServerWaitScaleForTest(3 * kWaitScale);
    addLongList();
    const QStringList signalNames = store()->names(Store::Signal);
    const QStringList userNames = store()->names(Store::UserKind);
    // Whole, then in a hundred pieces with pauses between them; each time
    // a short reply after the long one is read on its own.
    for (bool split : {false, true}) {
        if (split)
            m_server->script(SimFault::split(SimDataServer::EnumRes, QVector<int>(100, 997).toList(), 5));
        auto* list = new QVector<SIGNAL_RESOURCE*>;
        QVERIFY(lib()->getAllSignalRes(list));
        QCOMPARE(namesOf(*list), signalNames);
        QCOMPARE(list->last()->signalType, 1 + 4999 % 4);
        // Every record whole, the demo's cameras (their block twice) among them.
        for (const SIGNAL_RESOURCE* rec : qAsConst(*list)) {
            QByteArray body;
            SimBytes::putU32(body, quint32(rec->signalType));
            body.append(reinterpret_cast<const char*>(rec->cmd), int(sizeof rec->cmd));
            if (rec->signalType == SIGTYPE_IPC)
                body.append(reinterpret_cast<const char*>(rec->cmd), int(sizeof rec->cmd));
            QCOMPARE(body, store()->recordBody(Store::Signal, rec->id));
        }
        freeList(list);
        auto* users = new QVector<USER_RESOURE*>;
        QVERIFY(lib()->getAllUserRes(users));
        QCOMPARE(namesOf(*users), userNames);
        freeList(users);
    }
    // Cut short by the server closing the connection: nothing is appended.
    m_server->script(SimFault::closeMidFrame(SimDataServer::EnumRes, 700000));
    auto* list = new QVector<SIGNAL_RESOURCE*>{new SIGNAL_RESOURCE};
    QVERIFY(!lib()->getAllSignalRes(list));
    QCOMPARE(list->size(), 1);
    freeList(list);
    reseed();
}

void TestResources::longListRefusedOrStalled()
{
    addLongList();
    const QStringList signalNames = store()->names(Store::Signal);
    auto* list = new QVector<SIGNAL_RESOURCE*>{new SIGNAL_RESOURCE};
    // Refused, the whole list following the head: nothing is appended.
    m_server->script(SimFault::failWith(SimDataServer::EnumRes, 2, true));
    QVERIFY(!lib()->getAllSignalRes(list));
    QCOMPARE(list->size(), 1);
    // Stopped half-way for twice as long as the library waits for a further
    // piece: nothing is appended. The rest, coming late, is not read as the
    // next reply, which waits long enough for the rest and then its own.
    m_server->script(SimFault::split(SimDataServer::EnumRes, {700000}, 2 * kListWaitMs));
    QVERIFY(!lib()->getAllSignalRes(list));
    QCOMPARE(list->size(), 1);
    QVERIFY(lib()->m_connected);
    TessafoldManage::setServerWaitScaleForTest(3 * kWaitScale);
    QVERIFY(lib()->getAllSignalRes(list));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    QCOMPARE(namesOf(*list).mid(1), signalNames);
    freeList(list);
    auto* users = new QVector<USER_RESOURE*>;
    QVERIFY(lib()->getAllUserRes(users));
    QCOMPARE(namesOf(*users), store()->names(Store::UserKind));
    freeList(users);
    reseed();
}

void TestResources::tricklingReplyEndsAtItsDeadline()
{
    // A byte every 25th of a further wait never stops for as long as one,
    // and goes on for three of them; yet the reply is given up once its whole
    // deadline (the first and a further wait, for a reply this short) has
    // passed: nothing appended, still connected.
    const int gapMs = kListWaitMs / 25;
    const int bytes = 75;
    m_server->script(SimFault::split(SimDataServer::EnumRes, QVector<int>(bytes, 1).toList(), gapMs));
    auto* list = new QVector<SIGNAL_RESOURCE*>{new SIGNAL_RESOURCE};
    QVERIFY(!lib()->getAllSignalRes(list));
    QCOMPARE(list->size(), 1);
    QVERIFY(lib()->m_connected);
    // Once the rest has trickled in (skipped, never read as a reply), the
    // connection serves as before; every attempt meanwhile appends nothing.
    bool listed = false;
    for (QDeadlineTimer until(2 * bytes * gapMs + 2 * kListWaitMs); !listed && !until.hasExpired();
         QTest::qWait(50)) {
        listed = lib()->getAllSignalRes(list);
        if (!listed)
            QCOMPARE(list->size(), 1);
    }
    QVERIFY(listed);
    QCOMPARE(namesOf(*list).mid(1), store()->names(Store::Signal));
    freeList(list);
}

void TestResources::slowLongListWithinItsDeadline()
{
    // About 1.5 MB in ten pieces, paced to take as long as the first and a
    // further wait together and a third of its second per 256 KiB besides:
    // each pause well within a further wait, the whole longer than both
    // waits and well within its deadline.
    addLongList();
    QByteArray payload;
    QCOMPARE(store()->list(RES_SIGNAL, &payload), 0u);
    const qint64 bothWaits = 2 * kListWaitMs;
    const qint64 allowance = qint64(8 + payload.size()) * 1000 / (256 * 1024);
    const int gapMs = int((bothWaits + allowance / 3) / 9);
    QVERIFY2(9 * gapMs > bothWaits && gapMs < kListWaitMs / 2, qPrintable(QString::number(gapMs)));
    m_server->script(SimFault::split(SimDataServer::EnumRes, QVector<int>(9, 150000).toList(), gapMs));
    auto* list = new QVector<SIGNAL_RESOURCE*>;
    QVERIFY(lib()->getAllSignalRes(list));
    QCOMPARE(namesOf(*list), store()->names(Store::Signal));
    freeList(list);
    reseed();
}

void TestResources::replyDeadlines_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<int>("furtherMs");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<qint64>("deadlineMs");
    QTest::newRow("a short reply: its two waits") << 3000 << 500 << 12u << qint64(3500);
    QTest::newRow("a second per 256 KiB") << 1000 << 1000 << quint32(5 * 256 * 1024) << qint64(7000);
    QTest::newRow("never more than 30 s") << 1000 << 1000 << quint32(64u << 20) << qint64(30000);
    QTest::newRow("largest length word") << 3000 << 3000 << 0xFFFFFFFFu << qint64(30000);
}

void TestResources::replyDeadlines()
{
    QFETCH(int, firstMs);
    QFETCH(int, furtherMs);
    QFETCH(quint32, length);
    QFETCH(qint64, deadlineMs);
    QCOMPARE(FrameLink::replyDeadlineMs(firstMs, furtherMs, length), deadlineMs);
}

void TestResources::cacheRefreshKeepsVectorsAndSurvivesFailures()
{
    QVector<tagWALL_RESOURCE*>* walls = lib()->getVideoWallRes();
    QVERIFY(walls);
    QVERIFY(lib()->updateEnumRes(RES_WALL));
    QCOMPARE(lib()->getVideoWallRes(), walls); // the same vector, refilled
    QCOMPARE(walls->size(), store()->count(Store::Wall));
    const QList<QUuid> before = idsOf(*walls);
    tagWALL_RESOURCE* first = walls->first();

    m_server->script(SimFault::failWith(SimDataServer::EnumRes, 2, false));
    QVERIFY(!lib()->updateEnumRes(RES_WALL));
    QCOMPARE(walls->first(), first); // untouched, not freed
    QCOMPARE(idsOf(*walls), before);
    QCOMPARE(lib()->idGetVideoWallRes(before.at(1)), walls->at(1));
    QCOMPARE(lib()->idGetVideoWallRes(QUuid::createUuid()), nullptr);

    QVERIFY(lib()->getEnumRes(RES_WALL)); // appends after the old records
    QCOMPARE(walls->size(), 2 * before.size());
    QCOMPARE(lib()->idGetVideoWallRes(before.at(1)), walls->at(1)); // the first in cache order

    const int requests = m_server->requests().size();
    QVERIFY(!lib()->updateEnumRes(RES_GROUP));
    QVERIFY(!lib()->getEnumRes(4));
    QCOMPARE(m_server->requests().size(), requests);

    for (int kind : {RES_SIGNAL, RES_MODE, RES_ACCESS, RES_USER, RES_MDEV})
        QVERIFY(lib()->updateEnumRes(kind));
    QCOMPARE(lib()->getUserRes()->size(), store()->count(Store::UserKind));
    QCOMPARE(lib()->getMdeviceRes()->size(), 2);
    QCOMPARE(lib()->getModeRes()->size(), 1);
    QCOMPARE(lib()->getUserAccessRes()->size(), 2);
    lib()->clearEnumRes();
    QCOMPARE(lib()->getVideoWallRes(), walls);
    QVERIFY(walls->isEmpty());
    QVERIFY(lib()->getSignalRes()->isEmpty());
    QVERIFY(lib()->getUserRes()->isEmpty());
}

// ------------------------------------------------------------------ tree walks

void TestResources::treeWalkIsPostOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("signal tree") << int(RES_SIGNAL);
    QTest::newRow("display-area tree") << int(RES_WALL);
}

void TestResources::treeWalkIsPostOrder()
{
    QFETCH(int, type);
    const QUuid root = KIND_UUID(type);
    QList<QUuid> groups, leaves;
    expectedWalk(store(), root, &groups, &leaves);
    QVERIFY(groups.size() > 2);

    QVector<tagGROUP_RESOURCE*>* groupCache =
        type == RES_SIGNAL ? lib()->getSignalGroupRes() : lib()->getWallGroupRes();
    QVERIFY(lib()->updateEnumGroupRes(type));
    QCOMPARE(idsOf(*groupCache), groups);
    QCOMPARE(groupCache->last()->id, root);
    if (type == RES_SIGNAL) {
        QCOMPARE(idsOf(*lib()->getSignalRes()), leaves);
        const tagGROUP_RESOURCE* meeting = lib()->idGetSignalGroupRes(groups.at(2));
        QVERIFY(meeting);
        QCOMPARE(meeting->name, QStringLiteral("会议室"));
        QCOMPARE(meeting->childCount, 2);
        QCOMPARE(meeting->leafKind, int(RES_SIGNAL));
        QVERIFY(lib()->idGetSignalRes(leaves.first()));
    } else {
        QCOMPARE(idsOf(*lib()->getVideoWallRes()), leaves);
        QVector<tagGROUP_RESOURCE*> butRoot;
        lib()->getWallGroupRes(&butRoot);
        QCOMPARE(idsOf(butRoot), groups.mid(0, groups.size() - 1));
    }
    // One request per object of the tree, root included.
    QCOMPARE(m_server->requestCount(SimDataServer::GetRes), groups.size() + leaves.size());
    QVERIFY(!lib()->updateEnumGroupRes(3));
}

void TestResources::failedChildKeepsTheRest()
{
    const QUuid root = ROOT_SIGNAL_GROUP_ID;
    const QList<Store::Child> saved = store()->children(root);
    const QUuid first = saved.first().id; // a group with children
    const QUuid missing = QUuid::createUuid();
    store()->setChildren(root, {saved.first(), {missing, false}});

    QVERIFY(!lib()->updateEnumGroupRes(RES_SIGNAL)); // the loss is reported
    const QVector<tagGROUP_RESOURCE*>* groups = lib()->getSignalGroupRes();
    QVERIFY(!groups->isEmpty());
    QCOMPARE(groups->last()->id, root);
    QCOMPARE(groups->last()->children.size(), 2); // still lists both
    QCOMPARE(groups->last()->children.at(1).id, missing);
    QVERIFY(lib()->idGetSignalGroupRes(first));
    QVERIFY(!lib()->getSignalRes()->isEmpty());

    // getGroupInfo appends what it gets and reports the same failure.
    const int before = groups->size();
    QVERIFY(!lib()->getGroupInfo(RES_SIGNAL));
    QCOMPARE(groups->size(), 2 * before);
    store()->setChildren(root, saved);
    QVERIFY(lib()->updateEnumGroupRes(RES_SIGNAL));
    QCOMPARE(lib()->getSignalGroupRes(), groups); // refilled in place
    QCOMPARE(groups->size(), 7);
}

void TestResources::cycleAndSharedChild()
{
    QList<QUuid> groups, leaves;
    expectedWalk(store(), ROOT_SIGNAL_GROUP_ID, &groups, &leaves);
    const QUuid meeting = groups.at(2);        // 会议室
    const QUuid meetingOne = groups.at(0);     // 一号会议室, below it
    const QList<Store::Child> saved = store()->children(meetingOne);
    // 一号会议室 names its own parent and itself; the monitoring group's
    // last signal is also placed here.
    const QUuid shared = store()->children(groups.at(4)).last().id;
    store()->setChildren(meetingOne, saved + QList<Store::Child>{{meeting, true}, {meetingOne, true},
                                                                 {shared, false}});
    QElapsedTimer t;
    t.start();
    QVERIFY(!lib()->updateEnumGroupRes(RES_SIGNAL));
    QVERIFY(t.elapsed() < 5000);
    const QVector<tagGROUP_RESOURCE*>* cached = lib()->getSignalGroupRes();
    QCOMPARE(idsOf(*cached), groups); // every group once, still in post-order
    int seen = 0;
    for (const SIGNAL_RESOURCE* s : *lib()->getSignalRes())
        seen += s->id == shared ? 1 : 0;
    QCOMPARE(seen, 2); // fetched in both branches
    QCOMPARE(lib()->idGetSignalRes(shared), lib()->getSignalRes()->at(saved.size()));
    store()->setChildren(meetingOne, saved);
}

void TestResources::failedRootLeavesCachesUntouched()
{
    QVERIFY(lib()->updateEnumGroupRes(RES_WALL));
    const QVector<tagGROUP_RESOURCE*> groups = *lib()->getWallGroupRes();
    const QVector<tagWALL_RESOURCE*> walls = *lib()->getVideoWallRes();
    m_server->script(SimFault::failWith(SimDataServer::GetRes, 1, false));
    QVERIFY(!lib()->updateEnumGroupRes(RES_WALL));
    QCOMPARE(*lib()->getWallGroupRes(), groups);
    QCOMPARE(*lib()->getVideoWallRes(), walls);
    // Status 0 with a record that does not decode is no tree either.
    SimFault garbage;
    garbage.command = SimDataServer::GetRes;
    garbage.raw = SimBytes::sessionReply(0, 0, le32(200) + uuid(ROOT_WALL_GROUP_ID));
    m_server->script(garbage);
    QVERIFY(!lib()->updateEnumGroupRes(RES_WALL));
    QCOMPARE(*lib()->getWallGroupRes(), groups);
    QCOMPARE(*lib()->getVideoWallRes(), walls);
    m_server->script(SimFault::silence(SimDataServer::GetRes));
    QVERIFY(!lib()->updateEnumGroupRes(RES_WALL));
    QCOMPARE(*lib()->getVideoWallRes(), walls);
    QCOMPARE(walls.first()->name, QStringLiteral("会议室拼接屏")); // not freed
}

void TestResources::truncatedChildReply()
{
    // The root answers plainly; its first child's reply is cut short and
    // the second child's is absurd.
    SimFault cut;
    cut.command = SimDataServer::GetRes;
    cut.after = 1;
    cut.raw = SimBytes::sessionReply(1, 0, le32(200) + uuid(QUuid::createUuid()) + le32(3));
    m_server->script(cut);
    SimFault absurd;
    absurd.command = SimDataServer::GetRes;
    QByteArray group = le32(60) + uuid(QUuid::createUuid()) + le32(0) + le32(RES_WALL) + le32(0x7FFFFFFF);
    absurd.raw = SimBytes::sessionReply(1, 0, group);
    m_server->script(absurd);
    QVERIFY(!lib()->updateEnumGroupRes(RES_WALL));
    QCOMPARE(lib()->getWallGroupRes()->last()->id, ROOT_WALL_GROUP_ID);
    QCOMPARE(lib()->getWallGroupRes()->size(), 1);
    QVERIFY(lib()->updateEnumGroupRes(RES_WALL));
    QCOMPARE(lib()->getWallGroupRes()->size(), 3);
}

void TestResources::childWithoutReplyEndsTheWalk_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<bool>("goesOn");
    // From the third object on (the root and its first child answer).
    SimFault refused = SimFault::failWith(SimDataServer::GetRes, 1, false);
    refused.after = 2;
    QTest::newRow("refused child: skipped") << refused << true;
    SimFault silent = SimFault::silence(SimDataServer::GetRes, -1);
    silent.after = 2;
    QTest::newRow("silent server: walk ends") << silent << false;
    SimFault lost = SimFault::dropConnection(SimDataServer::GetRes);
    lost.after = 2;
    QTest::newRow("lost link: walk ends") << lost << false;
}

void TestResources::childWithoutReplyEndsTheWalk()
{
    QFETCH(SimFault, fault);
    QFETCH(bool, goesOn);
    QList<QUuid> groups, leaves;
    expectedWalk(store(), ROOT_SIGNAL_GROUP_ID, &groups, &leaves);
    const int objects = groups.size() + leaves.size();
    QVERIFY(objects > 6);
    const QUuid firstChild = store()->children(ROOT_SIGNAL_GROUP_ID).first().id;
    // The third object asked for; refused, it is lost with what is below it.
    const Store::Child third = store()->children(firstChild).first();
    QList<QUuid> thirdGroups, thirdLeaves;
    if (third.isGroup)
        expectedWalk(store(), third.id, &thirdGroups, &thirdLeaves);
    const int below = thirdGroups.size() + thirdLeaves.size() - (third.isGroup ? 1 : 0);

    m_server->script(fault);
    QVERIFY(!lib()->updateEnumGroupRes(RES_SIGNAL));
    // Every other object was asked for, or none after the one without a reply.
    QCOMPARE(m_server->requestCount(SimDataServer::GetRes), goesOn ? objects - below : 3);
    // What was fetched is installed: the root (last) and its first child
    // group, which got as far as its first child.
    const QVector<tagGROUP_RESOURCE*>* cached = lib()->getSignalGroupRes();
    QCOMPARE(cached->last()->id, ROOT_SIGNAL_GROUP_ID);
    QVERIFY(lib()->idGetSignalGroupRes(firstChild));
    QCOMPARE(cached->size(), goesOn ? groups.size() - thirdGroups.size() : 2);
    m_server->clearFaults();
    if (!lib()->m_connected)
        QVERIFY(connectLib());
    QVERIFY(lib()->updateEnumGroupRes(RES_SIGNAL));
    QCOMPARE(idsOf(*cached), groups);
}

// ----------------------------------------------------------------- operations

void TestResources::deleteFrames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("signal") << int(RES_SIGNAL) << 48;
    QTest::newRow("wall") << int(RES_WALL) << 48;
    QTest::newRow("device") << int(RES_MDEV) << 48;
    QTest::newRow("signal group") << int(RES_GROUP) << 48;
    QTest::newRow("user") << int(RES_USER) << 52;
    QTest::newRow("access") << int(RES_ACCESS) << 52;
    QTest::newRow("mode") << int(RES_MODE) << 52;
}

void TestResources::deleteFrames()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    reseed();
    const QUuid arg(0x01020304, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    bool ok = false;
    QUuid id;
    switch (kind) {
    case RES_SIGNAL: {
        SIGNAL_RESOURCE s;
        s.id = id = QUuid::createUuid();
        s.name = QStringLiteral("不会发出的名字");
        ok = lib()->signalResOpt(s, arg, OPT_DELETE);
        break;
    }
    case RES_WALL: { tagWALL_RESOURCE w; w.id = id = QUuid::createUuid(); ok = lib()->wallResOpt(w, arg, OPT_DELETE); break; }
    case RES_MDEV: { MDEV_RESOURCE d; d.id = id = QUuid::createUuid(); ok = lib()->mDeviceResOpt(d, arg, OPT_DELETE); break; }
    case RES_GROUP: { tagGROUP_RESOURCE g; g.id = id = QUuid::createUuid(); ok = lib()->signalGroupResOpt(g, arg, OPT_DELETE); break; }
    case RES_USER: {
        USER_RESOURE u;
        u.id = id = kDuty;
        u.password = QStringLiteral("duty5678");
        ok = lib()->userResOpt(u, arg, OPT_DELETE);
        QVERIFY(ok); // the store knows this user and drops it
        QCOMPARE(store()->names(Store::UserKind), (QStringList{"admin", "运维管理员"}));
        break;
    }
    case RES_ACCESS: { ACCESS_RESOURCE a; a.id = id = QUuid::createUuid(); ok = lib()->accessResOpt(a, arg, OPT_DELETE); break; }
    case RES_MODE: { MODE_RESOURCE m; m.id = id = QUuid::createUuid(); ok = lib()->modeResOpt(m, arg, OPT_DELETE); break; }
    }
    Q_UNUSED(ok);
    const QByteArray frame = lastFrame(OPT_DELETE);
    QCOMPARE(frame.size(), size);
    QCOMPARE(SimBytes::u32(frame, 0), quint32(size - 4));
    QCOMPARE(SimBytes::u32(frame, 8), quint32(OPT_DELETE));
    QCOMPARE(SimBytes::u32(frame, 12), quint32(kind));
    QCOMPARE(frame.mid(16, 16), uuid(arg));
    QCOMPARE(frame.mid(32, 16), uuid(id));
    QCOMPARE(frame.mid(48), QByteArray(size - 48, '\0'));
}

void TestResources::groupFrames()
{
    reseed();
    tagGROUP_RESOURCE g;
    g.id = QUuid::createUuid();
    g.name = QStringLiteral("新组"); // two characters, six bytes
    g.leafKind = RES_SIGNAL;
    g.childCount = 2;
    g.children = {{QUuid::createUuid(), 0}, {QUuid::createUuid(), 1}};
    QVERIFY(lib()->signalGroupResOpt(g, ROOT_SIGNAL_GROUP_ID, OPT_ADD));
    QByteArray frame = lastFrame(OPT_ADD);
    QCOMPARE(frame.size(), 70);
    QByteArray expected = le32(66) + frame.mid(4, 4) + le32(22) + le32(RES_GROUP) + uuid(ROOT_SIGNAL_GROUP_ID)
        + le32(38) + uuid(g.id) + le32(6) + g.name.toUtf8() + le32(RES_SIGNAL) + le32(2);
    QCOMPARE(frame, expected);
    QCOMPARE(store()->children(ROOT_SIGNAL_GROUP_ID).last().id, g.id);

    // The wall-group add: sized as if its three children were there, that tail zero.
    tagGROUP_RESOURCE w;
    w.id = QUuid::createUuid();
    w.name = QStringLiteral("二楼");
    w.leafKind = RES_WALL;
    w.childCount = 3;
    w.children = {{QUuid::createUuid(), 0}, {QUuid::createUuid(), 0}, {QUuid::createUuid(), 1}};
    QVERIFY(lib()->wallGroupResOpt(w, ROOT_WALL_GROUP_ID, OPT_ADD));
    frame = lastFrame(OPT_ADD);
    QCOMPARE(frame.size(), 6 + 92 + 32);
    expected = le32(6 + 92 + 28) + frame.mid(4, 4) + le32(22) + le32(RES_GROUP) + uuid(ROOT_WALL_GROUP_ID)
        + le32(6 + 92) + uuid(w.id) + le32(6) + w.name.toUtf8() + le32(RES_WALL) + le32(3) + QByteArray(60, '\0');
    QCOMPARE(frame, expected);

    // Modify carries every child.
    w.children.removeLast();
    w.children.append({QUuid(QStringLiteral("{227fdf5d-2f3f-5b03-a23f-cc84f0d5b8de}")), 1});
    QVERIFY(lib()->wallGroupResOpt(w, QUuid(), OPT_MODIFY));
    frame = lastFrame(OPT_MODIFY);
    QByteArray children;
    for (const GROUP_LEAF& c : qAsConst(w.children))
        children += uuid(c.id) + le32(quint32(c.isGroup));
    expected = le32(6 + 92 + 28) + frame.mid(4, 4) + le32(25) + le32(RES_GROUP) + uuid(QUuid())
        + le32(6 + 92) + uuid(w.id) + le32(6) + w.name.toUtf8() + le32(RES_WALL) + le32(3) + children;
    QCOMPARE(frame, expected);
    QCOMPARE(store()->children(w.id).size(), 3);

    // A group without children: add and modify frames are the same size.
    tagGROUP_RESOURCE empty;
    empty.id = QUuid::createUuid();
    empty.leafKind = RES_WALL;
    QVERIFY(lib()->wallGroupResOpt(empty, ROOT_WALL_GROUP_ID, OPT_ADD));
    QCOMPARE(lastFrame(OPT_ADD).size(), 64);
}

void TestResources::countWordsMatchTheEntriesSent()
{
    reseed();
    const auto node = [](const char* ip) {
        NODE n;
        qstrncpy(n.ip, ip, sizeof n.ip);
        return n;
    };
    tagWALL_RESOURCE wall;
    wall.id = QUuid::createUuid();
    wall.name = QStringLiteral("W");
    wall.nodes = {node("10.0.0.1"), node("10.0.0.2"), node("10.0.0.3")};
    wall.nodeCount = 1; // the count word rules: one cell goes out
    QVERIFY(lib()->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_ADD));
    QByteArray frame = lastFrame(OPT_ADD);
    QCOMPARE(SimBytes::u32(frame, 32), quint32(1 + 60 + 28));
    QCOMPARE(frame.size(), 32 + 1 + 60 + 28);
    QCOMPARE(SimBytes::fixed(frame, 32 + 1 + 60, 20), QStringLiteral("10.0.0.1"));

    tagGROUP_RESOURCE group;
    group.id = QUuid::createUuid();
    group.leafKind = RES_WALL;
    group.children = {{QUuid::createUuid(), 0}, {QUuid::createUuid(), 0}};
    group.childCount = 1;
    QVERIFY(lib()->wallGroupResOpt(group, ROOT_WALL_GROUP_ID, OPT_ADD));
    QCOMPARE(lastFrame(OPT_ADD).size(), 32 + 32 + 20);
    QVERIFY(lib()->wallGroupResOpt(group, QUuid(), OPT_MODIFY));
    frame = lastFrame(OPT_MODIFY);
    QCOMPARE(frame.size(), 32 + 32 + 20);
    QCOMPARE(SimBytes::uuid(frame, 32 + 32), group.children.first().id);

    // A count beyond the list, or below zero, is refused and nothing is sent.
    const int before = m_server->requests().size();
    clearLog();
    wall.nodeCount = 4;
    QVERIFY(!lib()->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_MODIFY));
    wall.nodeCount = -1;
    QVERIFY(!lib()->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_ADD));
    group.childCount = 3;
    QVERIFY(!lib()->wallGroupResOpt(group, QUuid(), OPT_MODIFY));
    group.childCount = 0x7FFFFFFF; // 20 times that is past any int
    QVERIFY(!lib()->wallGroupResOpt(group, ROOT_WALL_GROUP_ID, OPT_ADD));
    QVERIFY(!lib()->signalGroupResOpt(group, QUuid(), OPT_MODIFY));
    // The probe's answer comes after whatever went out before it.
    QVERIFY(lib()->devAbnormalDetect());
    QCOMPARE(m_server->requests().size(), before + 1);
    QCOMPARE(loggedLines().filter(QStringLiteral("not sent")).size(), 5);
    // An add without children carries the count word alone.
    group.id = QUuid::createUuid();
    group.leafKind = RES_SIGNAL;
    QVERIFY(lib()->signalGroupResOpt(group, ROOT_SIGNAL_GROUP_ID, OPT_ADD));
    QCOMPARE(SimBytes::u32(lastFrame(OPT_ADD), 32 + 28), 0x7FFFFFFFu);
}

void TestResources::recordFramesAndStoreChanges()
{
    reseed();
    // A camera source: its block twice, N + 540.
    SIGNAL_RESOURCE cam;
    cam.id = QUuid::createUuid();
    cam.name = QStringLiteral("ABCD");
    cam.signalType = SIGTYPE_IPC;
    cam.cmd[0] = 0;
    cam.cmd[1] = 0;
    cam.cmd[2] = CAMERA_HIK;
    QList<QUuid> groups, leaves;
    expectedWalk(store(), ROOT_SIGNAL_GROUP_ID, &groups, &leaves);
    QVERIFY(lib()->signalResOpt(cam, groups.at(3), OPT_ADD));
    const QByteArray frame = lastFrame(OPT_ADD);
    QCOMPARE(frame.size(), 544 + 32);
    QCOMPARE(SimBytes::u32(frame, 32), 544u);
    QCOMPARE(frame.mid(32 + 24 + 4 + 4, 256), frame.mid(32 + 24 + 4 + 4 + 256, 256));
    QCOMPARE(store()->children(groups.at(3)).last().id, cam.id);
    QCOMPARE(cam.length, 0); // the caller's record is unchanged

    // A signal added to a group the server does not know: refused.
    SIGNAL_RESOURCE stray = cam;
    stray.id = QUuid::createUuid();
    stray.signalType = SIGTYPE_CV;
    QVERIFY(!lib()->signalResOpt(stray, QUuid::createUuid(), OPT_ADD));

    // Modify shows in the next list.
    cam.name = QStringLiteral("东门新机位");
    QVERIFY(lib()->signalResOpt(cam, groups.at(3), OPT_MODIFY));
    QVERIFY(store()->names(Store::Signal).contains(cam.name));

    // A device without extra data: N + 52, nothing after extLen.
    MDEV_RESOURCE dev;
    auto* devices = new QVector<MDEV_RESOURCE*>;
    QVERIFY(lib()->getAllMDeviceRes(devices));
    dev = *devices->first();
    qDeleteAll(*devices);
    delete devices;
    dev.setExt(QByteArray());
    dev.channelCount = 0;
    QVERIFY(lib()->mDeviceResOpt(dev, KIND_UUID(RES_MDEV), OPT_MODIFY));
    const QByteArray mdev = lastFrame(OPT_MODIFY);
    const int n = dev.name.toUtf8().size();
    QCOMPARE(SimBytes::u32(mdev, 32), quint32(n + 52));
    QCOMPARE(mdev.size(), 32 + n + 52);
    QCOMPARE(SimBytes::u32(mdev, mdev.size() - 4), 0u);

    // A wall of 2 x 2 units: N + 60 + 4 x 28; then deleted, the list no longer has it.
    auto* walls = new QVector<tagWALL_RESOURCE*>;
    QVERIFY(lib()->getAllVideoWallRes(walls));
    tagWALL_RESOURCE wall = *walls->first();
    qDeleteAll(*walls);
    delete walls;
    wall.id = QUuid::createUuid();
    wall.name = QStringLiteral("新墙");
    const int seededWalls = store()->count(Store::Wall);
    QVERIFY(lib()->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_ADD));
    QCOMPARE(SimBytes::u32(lastFrame(OPT_ADD), 32), quint32(6 + 60 + 4 * 28));
    QCOMPARE(store()->count(Store::Wall), seededWalls + 1);
    QVERIFY(lib()->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_DELETE));
    QCOMPARE(store()->count(Store::Wall), seededWalls);
    QVERIFY(!lib()->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_DELETE)); // gone already

    // Access and mode records round-trip through the store.
    auto* access = new QVector<ACCESS_RESOURCE*>;
    QVERIFY(lib()->getAllUserAccessRes(access));
    ACCESS_RESOURCE duty = *access->at(1);
    qDeleteAll(*access);
    access->clear();
    duty.modeRights.append({QUuid::createUuid(), 1});
    QVERIFY(lib()->accessResOpt(duty, KIND_UUID(RES_ACCESS), OPT_MODIFY));
    QCOMPARE(SimBytes::u32(lastFrame(OPT_MODIFY), 32),
             quint32(56 + 20 * (duty.signalRights.size() + 1 + duty.audioRights.size()) + 24 * duty.wallRights.size()));
    QVERIFY(lib()->getAllUserAccessRes(access));
    QCOMPARE(access->at(1)->modeRights.size(), 1);
    QCOMPARE(access->at(1)->userId, kDuty);
    qDeleteAll(*access);
    delete access;
}

void TestResources::passwordsStayOutOfTheLog()
{
    reseed();
    QLoggingCategory::setFilterRules(QStringLiteral("tessafold.frames.debug=true"));
    USER_RESOURE u;
    u.id = QUuid::createUuid();
    u.name = QStringLiteral("operator");
    u.password = QStringLiteral("s3cretPW");
    u.level = USER_LEVEL_ADMIN;
    QVERIFY(lib()->userResOpt(u, KIND_UUID(RES_USER), OPT_ADD));
    const QByteArray frame = lastFrame(OPT_ADD);
    QCOMPARE(SimBytes::u32(frame, 32), quint32(8 + 8 + 48));
    QVERIFY(frame.contains("s3cretPW"));
    QVERIFY(m_server->store()->checkLogin(QStringLiteral("operator"), QStringLiteral("s3cretPW")));
    u.password = QStringLiteral("n3wPW");
    QVERIFY(lib()->userResOpt(u, KIND_UUID(RES_USER), OPT_MODIFY));
    QVERIFY(m_server->store()->checkLogin(QStringLiteral("operator"), QStringLiteral("n3wPW")));

    SIGNAL_RESOURCE cam;
    cam.id = QUuid::createUuid();
    cam.signalType = SIGTYPE_IPC;
    IPC ipc;
    ipc.password = QStringLiteral("camPW77");
    ipc.mainUrl = QStringLiteral("rtsp://u:camPW77@cam/1");
    QVERIFY(CodeTables::writeIpc(ipc, cam.cmd));
    QVERIFY(lib()->signalResOpt(cam, ROOT_SIGNAL_GROUP_ID, OPT_ADD));

    const QStringList lines = loggedLines();
    const QString log = lines.join(QLatin1Char('\n'));
    for (const char* secret : {"s3cretPW", "n3wPW", "camPW77"})
        QVERIFY2(!log.contains(QLatin1String(secret)), secret);
    for (const char* secret : {"s3cretPW", "n3wPW", "camPW77"})
        QVERIFY(!log.contains(QString::fromLatin1(QByteArray(secret).toHex(' ').toUpper())));
    // Each was logged by its 12-byte head alone.
    int heads = 0;
    for (const QString& line : lines)
        heads += line.startsWith(QLatin1String("sendData")) && line.endsWith(QLatin1String(" ...")) ? 1 : 0;
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(heads, 3);
}

void TestResources::badOperationCodeSendsNothing()
{
    SIGNAL_RESOURCE s;
    QVERIFY(!lib()->signalResOpt(s, ROOT_SIGNAL_GROUP_ID, 24));
    QVERIFY(!lib()->userResOpt(USER_RESOURE(), KIND_UUID(RES_USER), 0));
    // The probe's answer comes after whatever went out before it.
    QVERIFY(lib()->devAbnormalDetect());
    QCOMPARE(m_server->requests().size(), 1);
}

// ---------------------------------------------------------------------- audio

void TestResources::audioCommands()
{
    reseed();
    QVector<VRTQAUDIO> routes(1);
    QVERIFY(lib()->AudioEnum(routes, QUuid()));
    QCOMPARE(routes.size(), 3); // the old entry stays in front
    QCOMPARE(routes.at(2).param, 0x80 | 40);
    QCOMPARE(routes.at(2).userId, kDuty);
    QCOMPARE(lastFrame(SimDataServer::AudioEnum), le32(8) + lastFrame(SimDataServer::AudioEnum).mid(4, 4) + le32(60));
    QVector<VRTQAUDIO> mine;
    QVERIFY(lib()->AudioEnum(mine, kDuty));
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.at(0).channel, 1);

    QUuid signal = QUuid::createUuid();
    QUuid user = kAdmin;
    QVERIFY(lib()->AudioOpen(4, 30, signal, user));
    QCOMPARE(lastFrame(SimDataServer::AudioOpen),
             le32(48) + lastFrame(SimDataServer::AudioOpen).mid(4, 4) + le32(61) + uuid(signal) + uuid(user) + le32(4)
                 + le32(30));
    QVERIFY(lib()->AudioParamSet(4, 0x80 | 40));
    QCOMPARE(lastFrame(SimDataServer::AudioParam),
             le32(16) + lastFrame(SimDataServer::AudioParam).mid(4, 4) + le32(63) + le32(4) + le32(0xA8));
    QCOMPARE(store()->routes().last().param, 0xA8);
    QVERIFY(lib()->AudioClose(4));
    QCOMPARE(lastFrame(SimDataServer::AudioClose),
             le32(12) + lastFrame(SimDataServer::AudioClose).mid(4, 4) + le32(62) + le32(4));
    QCOMPARE(store()->routes().size(), 2);
    QVERIFY(!lib()->AudioParamSet(4, 10)); // nothing routed there any more
}

void TestResources::audioFailures()
{
    reseed();
    QVector<VRTQAUDIO> routes;
    m_server->script(SimFault::failWith(SimDataServer::AudioEnum, 3, true));
    QVERIFY(!lib()->AudioEnum(routes, QUuid()));
    SimFault cut;
    cut.command = SimDataServer::AudioEnum;
    cut.raw = SimBytes::sessionReply(1, 0, le32(3) + QByteArray(2 * 44 + 10, '\x07'));
    m_server->script(cut);
    QVERIFY(!lib()->AudioEnum(routes, QUuid()));
    SimFault absurd = cut;
    absurd.raw = SimBytes::sessionReply(1, 0, le32(0x7FFFFFFF));
    m_server->script(absurd);
    QVERIFY(!lib()->AudioEnum(routes, QUuid()));
    QVERIFY(routes.isEmpty());
    // The server closes the channel but its answer never comes.
    m_server->script(SimFault::silence(SimDataServer::AudioClose));
    QVERIFY(!lib()->AudioClose(1));
    QVERIFY(lib()->AudioEnum(routes, QUuid()));
    QCOMPARE(routes.size(), 1);
    lib()->closeConnection();
    QVERIFY(!lib()->AudioOpen(1, 1, routes[0].signalId, routes[0].userId));
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
