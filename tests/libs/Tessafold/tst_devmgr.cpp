// The device configuration client against a simulated device over loopback:
// every command's frame byte for byte, on DevMgr's device socket and on the
// data-server connection (the twins); what the device holds read back and
// what is saved reaching it; failed, short, silent, cut and doubled replies;
// reboot and reset written without reading; backup data kept out of the log.

#include "devmgr.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdevice.h"
#include "siminstallation.h"
#include "simthread.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QtTest>

#include <functional>

using namespace ClientLib;

namespace {

// One command on one of the two clients: DevMgr, or the twin on TessafoldManage.
using Call = std::function<bool(bool twin)>;

// Every call in this file goes through this one DevMgr instance, so a connection opened by one
// test is still open in the next unless a test closes it.
DevMgr* mgr()
{
    return DevMgr::getInstance();
}

// The twin client on the data-server connection, also a single shared instance; several tests
// close it at their end so that later tests start with it down.
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// The same call on whichever client the row runs on.
template <typename F>
Call onEither(F f)
{
    // The generic lambda is compiled once for each client type, so a row's single body must
    // compile against both DevMgr and TessafoldManage with the same method names.
    return [f](bool twin) { return twin ? f(*lib()) : f(*mgr()); };
}

using SimBytes::hex;
using SimBytes::le32;

QByteArray frame(quint32 command, const QByteArray& payload = QByteArray())
{
    // The length word counts the command word plus the payload, not itself. A bare reboot gives
    // 04000000 09000000, and a 1012-byte restore body gives length 0x3F4 (F4030000).
    return le32(4 + quint32(payload.size())) + le32(command) + payload;
}

QByteArray field(const QByteArray& utf8, int size)
{
    return utf8 + QByteArray(size - utf8.size(), '\0');
}

// Written by whichever thread logs, read by the test's.
QMutex g_logMutex;
// Every message text is kept in order, so the backup test can check each logged line and count the
// frame lines.
QStringList g_log;
// Set only while the recording handler is installed; recordingHandler calls it for every message,
// so the usual output still appears.
QtMessageHandler g_previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
    }
    // Forwarding happens outside the lock, so a handler that logs again cannot deadlock on
    // g_logMutex.
    g_previousHandler(type, ctx, msg);
}

NET_SDK::DEVCFG sampleConfig()
{
    NET_SDK::DEVCFG cfg;
    // A nonzero reserved word is used so the frame test can see it reach the wire little-endian,
    // as 3412.
    cfg.reserved = 0x1234;
    cfg.functions = QStringList{"主控", "KVM"};
    cfg.inputType = NET_SDK::INPUT_HDMI_DVI;
    cfg.inputCount = 2;
    // -1 checks that a signed count travels as the single byte FF, and that the device then stores
    // qint8(-1).
    cfg.outputCount = -1;
    cfg.reserved2 = 7;
    return cfg;
}

NET_SDK::NETCFG sampleNetwork()
{
    NET_SDK::NETCFG cfg;
    cfg.ip = QStringLiteral("192.168.1.20");
    cfg.gateway = QStringLiteral("192.168.1.1");
    cfg.mask = QStringLiteral("255.255.255.0");
    cfg.extraIps = QStringLiteral("大厅,10.0.0.2");
    // Filled on purpose: the expected network bytes carry the six raw mac bytes and never this
    // text, so a client sending macText would break the frame row.
    cfg.macText = QStringLiteral("never sent");
    cfg.mac = hex("001A2B3C4D5E");
    // 1000 is sent as le32(1000) at the end of the network record, and savesReachTheDevice reads
    // it back as 1000u.
    cfg.speed = 1000;
    return cfg;
}

tagMASTER_RESOURCE sampleMaster()
{
    tagMASTER_RESOURCE m;
    m.wallType = WALL_TYPE_SEAT;
    m.hdmiOut = 1;
    m.nodeCount = 2;
    m.extraCount = 1;
    m.geometry.posRow = 1;
    m.geometry.posCol = 2;
    m.geometry.rows = 1;
    m.geometry.cols = 2;
    m.geometry.unitWidth = 1920;
    m.geometry.unitHeight = 1080;
    // Two cells on one row: only the first is marked master, and each cell's channel and column
    // equal its index, matching simCell in sampleMasterBytes.
    for (int col = 0; col < 2; ++col) {
        NODE n;
        qstrcpy(n.ip, col == 0 ? "10.0.0.11" : "10.0.0.12");
        n.master = col == 0;
        n.channel = quint8(col);
        n.col = quint8(col);
        m.nodes.append(n);
    }
    MASTER_EXTRA e;
    // All bytes of the one extra entry are 0xEE so that any shift or reordering in the encoded
    // record shows up against the 28 0xEE bytes the device codec expects.
    std::fill(std::begin(e.bytes), std::end(e.bytes), quint8(0xEE));
    m.extra.append(e);
    return m;
}

// Builds a cell in the device's own types, so the expected master bytes come from the simulator's
// codec rather than from the client's.
SimDevice::MasterNode simCell(const char* ip, int master, int channel, int col)
{
    SimDevice::MasterNode n;
    n.ip = QString::fromLatin1(ip);
    n.master = quint8(master);
    n.channel = quint8(channel);
    n.col = quint8(col);
    return n;
}

// The sample master record as the device should receive it, spelled with
// the device's own codec.
QByteArray sampleMasterBytes()
{
    // Must agree field for field with sampleMaster. The frame test compares the client's encoding
    // of sampleMaster against these bytes, so changing one without the other breaks the "save
    // master" row.
    return SimDevice::masterRecord(1, 1, 1, 2, 1, 2, 1920, 1080,
                                   {simCell("10.0.0.11", 1, 0, 0), simCell("10.0.0.12", 0, 1, 1)},
                                   {QByteArray(28, char(0xEE))});
}

// The sample network record as the console must send it.
QByteArray sampleNetworkBytes()
{
    // 132 bytes in all: three 20-byte address fields, a 60-byte field whose UTF-8 text is 15
    // bytes, 6 mac bytes, two more bytes and a 32-bit speed. The save frame's length 0x8C = 140 is
    // these 132 bytes plus the index word and the command word.
    return field("192.168.1.20", 20) + field("192.168.1.1", 20) + field("255.255.255.0", 20)
        + field(QStringLiteral("大厅,10.0.0.2").toUtf8(), 60) + hex("001A2B3C4D5E 00 01") + le32(1000);
}

// A device's answers are waited for this many times as long, so that a
// machine slow to run the simulated device cannot make them late; the tests
// of the waits themselves set 1.
constexpr int kWaitScale = 10;

// 15 marker bytes plus 200 'b' gives 215 bytes. The marker text is what the log check searches
// for, both as text and as hex.
const QByteArray kBackupBlob = QByteArray("BACKUP-PAYLOAD-") + QByteArray(200, 'b');
// 16 marker bytes plus 984 'r' gives exactly 1000 bytes. That is the E8030000 size word in the
// restore frame, and the 1016-byte sendData line is 4 + 4 + 4 + 4 + 1000.
const QByteArray kRestoreBlob = QByteArray("RESTORE-PAYLOAD-") + QByteArray(984, 'r');

} // namespace

// Registration is needed so QFETCH can carry a std::function through the data tables.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(SimFault)

class TestDevMgr : public QObject
{
    Q_OBJECT

private slots:
    // Creates the device once, on its own SimThread; every test after that shares it and only
    // resets its state in init.
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Must stay the first test slot: Qt runs slots in declaration order, and every later test may
    // leave DevMgr connected.
    void nothingIsSentBeforeAConnection();
    void connectFailures();

    void commandFrames_data();
    void commandFrames();
    void readsWhatTheDeviceHolds();
    void savesReachTheDevice();

    void failedReplies_data();
    void failedReplies();
    void silentDevice_data();
    void silentDevice();
    void payloadEndsWithTheFrame();
    void replyInPieces();

    void rebootAndResetWriteWithoutReading_data();
    void rebootAndResetWriteWithoutReading();
    void twinsRefuseWhileTheServerIsDown();
    void refusedBeforeSending();
    void backupAndRestoreLoggedByCountOnly();

    void seededDevicesReportTheirOwnAddress();
    void demoSeedLoads();

private:
    // Both clients reach the same simulated device at node 1, port 8204, which initTestCase
    // listens on.
    bool connectClient(bool twin)
    {
        return twin ? lib()->connectTcpServer(SimAddress::nodeText(1), 8204)
                    : mgr()->connectTcpServer(SimAddress::nodeText(1), 8204);
    }
    SimDevice::State initialState() const;

    // Owns the device's thread, so it is deleted only after the device has shut down in
    // cleanupTestCase.
    SimThread* m_thread = nullptr;
    SimDevice* m_device = nullptr;
};

SimDevice::State TestDevMgr::initialState() const
{
    SimDevice::State s;
    // The device reports its own loopback node address as its IP; readsWhatTheDeviceHolds compares
    // against the same nodeText(1).
    s.network.ip = SimAddress::nodeText(1);
    s.network.gateway = QStringLiteral("127.0.0.1");
    s.network.mask = QStringLiteral("255.0.0.0");
    s.network.extraIps = QStringLiteral("备用,127.0.0.99");
    s.network.mac = hex("001A2B3C4D5E");
    s.network.speed = 1000;
    // Two bits that readsWhatTheDeviceHolds expects back as a two-name function list, which is
    // also the list a factory reset restores.
    s.config.functions = 0x002 | 0x008;
    s.config.outputCount = 2;
    // 24 bytes of 0x77 are held on the device, so the read test can check that the reserved block
    // is copied to the caller unchanged.
    s.config.reserved3 = QByteArray(24, char(0x77));
    s.master = sampleMasterBytes();
    // Stored with a line ending; the client is expected to return "V2.1.7" without it.
    s.version = QStringLiteral("V2.1.7\r\n");
    s.backup = kBackupBlob;
    return s;
}

void TestDevMgr::initTestCase()
{
    m_thread = new SimThread;
    m_device = m_thread->create<SimDevice>();
    m_device->setState(initialState());
    // Fails the whole case at once if the loopback node port cannot be bound, since every test
    // needs this device.
    QVERIFY(m_device->listen(SimAddress::node(1), 8204));
}

void TestDevMgr::init()
{
    // Runs before each test so that any test that lowered the scale, such as silentDevice or
    // replyInPieces, does not leave it lowered for the next one.
    DevMgr::setReplyWaitScaleForTest(kWaitScale);
    TessafoldManage::setServerWaitScaleForTest(kWaitScale); // the twins' waits
    // Faults, recorded requests, accepting and state are all reset, so a script that a test left
    // unused cannot fire in a later test.
    m_device->clearFaults();
    m_device->clearRequests();
    m_device->setAccepting(true);
    m_device->setState(initialState());
}

void TestDevMgr::cleanupTestCase()
{
    DevMgr::setReplyWaitScaleForTest(1);
    TessafoldManage::setServerWaitScaleForTest(1);
    // Both clients are closed before the device shuts down, and the thread is deleted only after
    // the shutdown.
    mgr()->closeConnection();
    lib()->closeConnection();
    m_device->shutdown();
    delete m_thread;
}

// ------------------------------------------------------------------ connection

void TestDevMgr::nothingIsSentBeforeAConnection()
{
    NET_SDK::DEVCFG cfg;
    // Expected to fail locally, before any socket exists; connectionCount below proves no
    // connection was even attempted.
    QVERIFY(!mgr()->getDevInfo(cfg));
    QVERIFY(!mgr()->reboot());
    QVERIFY(!lib()->getDevInfo(cfg)); // the data-server connection is down too
    // Gives a stray write time to reach the device on its thread before the count is checked.
    QTest::qWait(50);
    QCOMPARE(m_device->connectionCount(), 0);
    QVERIFY(m_device->requests().isEmpty());
}

void TestDevMgr::connectFailures()
{
    QElapsedTimer clock;
    clock.start();
    // The failed connect must log exactly this warning; any other warning, or none, fails the
    // test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^connectToHost timeout")));
    // Node 250 has nothing listening. The elapsed bound shows the connect gives up within about a
    // second, not after a reply wait.
    QVERIFY(!mgr()->connectTcpServer(SimAddress::nodeText(250), 8204));
    QVERIFY(clock.elapsed() < 1300);
    QString version;
    QVERIFY(!mgr()->getVersionInfo(version));

    // A device that takes the connection and closes it at once.
    m_device->setAccepting(false);
    clock.restart();
    // The result is not checked because the connect may succeed before the device closes the
    // socket; only the next exchange has to fail.
    mgr()->connectTcpServer(SimAddress::nodeText(1), 8204);
    QVERIFY(!mgr()->getVersionInfo(version));
    // 3000 × 10 / 2 = 15000 ms, half the scaled version wait, so passing shows the peer's close
    // ends the call rather than its wait running out.
    QVERIFY(clock.elapsed() < 3000 * kWaitScale / 2); // the close ends it, not the wait
    QVERIFY(version.isEmpty());

    // Connecting again closes whatever was left and works.
    m_device->setAccepting(true);
    // Reconnecting after the dead socket must give a working exchange without any explicit
    // closeConnection first.
    QVERIFY(mgr()->connectTcpServer(SimAddress::nodeText(1), 8204));
    QVERIFY(mgr()->getVersionInfo(version));
    QCOMPARE(version, QStringLiteral("V2.1.7"));
}

// --------------------------------------------------------------------- frames

void TestDevMgr::commandFrames_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("reboot") << onEither([](auto& c) { return c.reboot(); }) << hex("04000000 09000000");
    // Command 0x30 with no payload; like reboot it is written without waiting for a reply (see
    // rebootAndResetWriteWithoutReading).
    QTest::newRow("factory reset") << onEither([](auto& c) { return c.clearConfig(); })
                                   << hex("04000000 30000000");
    QTest::newRow("read configuration") << onEither([](auto& c) {
        NET_SDK::DEVCFG cfg;
        return c.getDevInfo(cfg);
    }) << hex("04000000 02000000");
    QTest::newRow("save configuration") << onEither([](auto& c) {
        NET_SDK::DEVCFG cfg = sampleConfig();
        // The 0x55 fill never reaches the wire: the expected 24 reserved bytes are zeros, so the
        // client sends zeros and not the caller's bytes.
        std::fill(std::begin(cfg.reserved3), std::end(cfg.reserved3), char(0x55));
        return c.SaveDevConfig(cfg);
    }) << frame(1, hex("3412 0802 01 02 FF 07") + QByteArray(24, '\0'));
    QTest::newRow("read network") << onEither([](auto& c) {
        NET_SDK::NETCFG cfg;
        return c.getNetCfg(0, cfg);
    }) << hex("08000000 04000000 00000000");
    QTest::newRow("save network") << onEither([](auto& c) {
        NET_SDK::NETCFG cfg = sampleNetwork();
        return c.SaveNetConfig(0, cfg);
    }) << (hex("8C000000 03000000 00000000") + sampleNetworkBytes());
    QTest::newRow("load master") << onEither([](auto& c) {
        tagMASTER_RESOURCE m;
        return c.LoadMDevConfig(m);
    }) << hex("04000000 06000000");
    QTest::newRow("save master") << onEither([](auto& c) {
        tagMASTER_RESOURCE m = sampleMaster();
        return c.SaveMasterConfig(m);
    }) << frame(5, sampleMasterBytes());
    QTest::newRow("version") << onEither([](auto& c) {
        QString v;
        return c.getVersionInfo(v);
    }) << hex("04000000 0B000000");
    // The mask is sent as a 32-bit word, so RESMASK_ALL appears as FFFF0000 after command 0x0C.
    QTest::newRow("backup all") << onEither([](auto& c) {
        QByteArray data;
        return c.Backups(RESMASK_ALL, data);
    }) << hex("08000000 0C000000 FFFF0000");
    // The two clients take the restore data in different forms: DevMgr takes a pointer to a
    // QByteArray, the twin a raw pointer and a length. The frame is the same: mask, a 32-bit size
    // and the 1000 bytes.
    QTest::newRow("restore 1000 bytes") << Call([](bool twin) {
        QByteArray data = kRestoreBlob;
        return twin ? lib()->Restore(RESMASK_ALL, reinterpret_cast<unsigned char*>(data.data()), data.size())
                    : mgr()->Restore(RESMASK_ALL, &data);
    }) << (hex("F4030000 0D000000 FFFF0000 E8030000") + kRestoreBlob);
    // An empty buffer still sends a complete frame with size 0 (length 12 = command, mask, size).
    // Such a frame resets the device, which is why refusedBeforeSending keeps a null buffer apart
    // from an empty one.
    QTest::newRow("reset by empty restore") << Call([](bool twin) {
        QByteArray none;
        return twin ? lib()->Restore(0x21, nullptr, 0) : mgr()->Restore(0x21, &none);
    }) << hex("0C000000 0D000000 21000000 00000000");
}

void TestDevMgr::commandFrames()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, expected);

    // Each row runs on DevMgr first and then on the twin, clearing the recorded requests in
    // between, so exactly one frame per client is compared.
    for (bool twin : {false, true}) {
        const char* client = twin ? "twin on the data-server connection" : "DevMgr";
        m_device->clearRequests();
        QVERIFY2(connectClient(twin), client);
        QVERIFY2(call(twin), client);
        // The device records on its own thread, so the count is polled rather than read once.
        QTRY_COMPARE(m_device->requests().size(), 1);
        QCOMPARE(m_device->requests().first().frame, expected);
    }
    lib()->closeConnection();
}

void TestDevMgr::readsWhatTheDeviceHolds()
{
    QVERIFY(connectClient(false));
    NET_SDK::NETCFG net;
    QVERIFY(mgr()->getNetCfg(0, net));
    QCOMPARE(net.ip, SimAddress::nodeText(1));
    QCOMPARE(net.gateway, QStringLiteral("127.0.0.1"));
    QCOMPARE(net.mask, QStringLiteral("255.0.0.0"));
    QCOMPARE(net.extraIps, QStringLiteral("备用,127.0.0.99"));
    // The six mac bytes come back formatted as lower-case hex pairs joined by dashes, next to the
    // raw bytes in net.mac.
    QCOMPARE(net.macText, QStringLiteral("00-1a-2b-3c-4d-5e"));
    QCOMPARE(net.mac, hex("001A2B3C4D5E"));
    QCOMPARE(net.speed, 1000);

    NET_SDK::DEVCFG cfg;
    QVERIFY(mgr()->getDevInfo(cfg));
    QCOMPARE(cfg.functions, (QStringList{"视频输出", "主控"}));
    QCOMPARE(cfg.outputCount, 2);
    QCOMPARE(QByteArray(cfg.reserved3, 24), QByteArray(24, char(0x77)));

    tagMASTER_RESOURCE m;
    QVERIFY(mgr()->LoadMDevConfig(m));
    QCOMPARE(int(m.nodeCount), 2);
    QCOMPARE(m.nodes.size(), 2);
    QCOMPARE(QString::fromLatin1(m.nodes.at(1).ip), QStringLiteral("10.0.0.12"));
    QCOMPARE(m.extra.size(), 1);

    QString version;
    QVERIFY(mgr()->getVersionInfo(version));
    QCOMPARE(version, QStringLiteral("V2.1.7"));

    QByteArray backup;
    // A mask other than all is used so the device's record of seen().backupMask proves the
    // caller's mask was sent, not a fixed one.
    QVERIFY(mgr()->Backups(0x0021, backup));
    QCOMPARE(backup, kBackupBlob);
    QCOMPARE(m_device->seen().backupMask, 0x0021);
}

void TestDevMgr::savesReachTheDevice()
{
    QVERIFY(connectClient(false));
    NET_SDK::NETCFG net = sampleNetwork();
    // Each field is then read from the device's state, not from a reply, so this shows the save
    // frame was decoded as sent.
    QVERIFY(mgr()->SaveNetConfig(0, net));
    const SimDevice::State s = m_device->state();
    QCOMPARE(s.network.ip, net.ip);
    QCOMPARE(s.network.extraIps, net.extraIps);
    QCOMPARE(s.network.mac, net.mac);
    QCOMPARE(s.network.speed, 1000u);
    QCOMPARE(m_device->seen().netSetFlag, quint8(1));

    NET_SDK::DEVCFG cfg = sampleConfig();
    QVERIFY(mgr()->SaveDevConfig(cfg));
    // Only two of the names are sent, and 0x208 is the bit form the frame test also expects.
    QCOMPARE(m_device->state().config.functions, quint16(0x208));
    QCOMPARE(m_device->state().config.outputCount, qint8(-1));

    // The wall page's round: load, change the wall's part, save.
    tagMASTER_RESOURCE m;
    QVERIFY(mgr()->LoadMDevConfig(m));
    m.wallType = WALL_TYPE_WALL;
    m.nodes.removeLast();
    m.nodeCount = quint8(m.nodes.size());
    // Saves the structure as loaded, minus one cell; the extra entries were loaded from the device
    // and are sent back with it.
    QVERIFY(mgr()->SaveMasterConfig(m));
    tagMASTER_RESOURCE back;
    QVERIFY(mgr()->LoadMDevConfig(back));
    QCOMPARE(int(back.wallType), int(WALL_TYPE_WALL));
    QCOMPARE(back.nodes.size(), 1);
    QCOMPARE(back.extra.size(), 1); // kept from the device

    QByteArray data = kRestoreBlob;
    // A mask other than all, checked on the device side through seen().restoreMask.
    QVERIFY(mgr()->Restore(0x0002, &data));
    QCOMPARE(m_device->state().backup, kRestoreBlob);
    QCOMPARE(m_device->seen().restoreMask, 0x0002);
}

// ------------------------------------------------------------------- failures

namespace {
// A command whose output must stay as the caller left it when it fails:
// returns the command's result and whether the output is untouched.
using Checked = std::function<QPair<bool, bool>()>;

// Each read branch first sets a marker in its output, so a failed call that still wrote a partial
// or decoded value is caught. The save branches have no output and always report true for
// "untouched".
Checked checkedCall(quint32 command)
{
    switch (command) {
    case SimDevice::GetDevInfo:
        return [] {
            NET_SDK::DEVCFG cfg;
            cfg.functions = QStringList{"kept"};
            const bool ok = mgr()->getDevInfo(cfg);
            return qMakePair(ok, cfg.functions == QStringList{"kept"});
        };
    case SimDevice::GetNetCfg:
        return [] {
            NET_SDK::NETCFG cfg;
            cfg.ip = QStringLiteral("kept");
            const bool ok = mgr()->getNetCfg(0, cfg);
            return qMakePair(ok, cfg.ip == QStringLiteral("kept") && cfg.macText.isEmpty());
        };
    case SimDevice::LoadMasterConfig:
        return [] {
            tagMASTER_RESOURCE m;
            m.hdmiOut = 9;
            const bool ok = mgr()->LoadMDevConfig(m);
            return qMakePair(ok, m.hdmiOut == 9 && m.nodes.isEmpty() && m.extra.isEmpty());
        };
    case SimDevice::GetVersion:
        return [] {
            QString v = QStringLiteral("kept");
            const bool ok = mgr()->getVersionInfo(v);
            return qMakePair(ok, v == QStringLiteral("kept"));
        };
    case SimDevice::Backup:
        return [] {
            QByteArray data("kept");
            const bool ok = mgr()->Backups(RESMASK_ALL, data);
            return qMakePair(ok, data == QByteArray("kept"));
        };
    case SimDevice::SaveDevConfig:
        return [] {
            NET_SDK::DEVCFG cfg = sampleConfig();
            return qMakePair(mgr()->SaveDevConfig(cfg), true);
        };
    case SimDevice::SaveNetConfig:
        return [] {
            NET_SDK::NETCFG cfg = sampleNetwork();
            return qMakePair(mgr()->SaveNetConfig(0, cfg), true);
        };
    case SimDevice::SaveMasterConfig:
        return [] {
            tagMASTER_RESOURCE m = sampleMaster();
            return qMakePair(mgr()->SaveMasterConfig(m), true);
        };
    // Reached only by Restore in kWaitingCommands; any other command not listed above would also
    // run a restore here.
    default:
        return [] {
            QByteArray data = kRestoreBlob;
            return qMakePair(mgr()->Restore(RESMASK_ALL, &data), true);
        };
    }
}

// Only these four decode a record from the reply, so only they get the "status 0, record cut
// short" rows.
const quint32 kReadingCommands[] = {SimDevice::GetDevInfo, SimDevice::GetNetCfg, SimDevice::LoadMasterConfig,
                                    SimDevice::GetVersion};
// Every command that waits for a reply. Reboot and factory reset are absent because they are
// written without reading.
const quint32 kWaitingCommands[] = {SimDevice::GetDevInfo,     SimDevice::GetNetCfg,     SimDevice::LoadMasterConfig,
                                    SimDevice::GetVersion,     SimDevice::Backup,        SimDevice::SaveDevConfig,
                                    SimDevice::SaveNetConfig,  SimDevice::SaveMasterConfig, SimDevice::Restore};
} // namespace

void TestDevMgr::failedReplies_data()
{
    QTest::addColumn<quint32>("command");
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<bool>("connectionSurvives");

    // Three rows for each of the nine waiting commands, plus four cut-record rows below: 31 rows.
    // The row name carries the command number.
    for (quint32 command : kWaitingCommands) {
        // A refusal that still carries the device's usual payload.
        QTest::addRow("%u: status 3 with payload", command) << command << SimFault::failWith(command, 3, true)
                                                            << true;

        // Length 2 and two bytes: a complete frame too short to hold even the 4-byte status word.
        SimFault noStatus;
        noStatus.command = command;
        noStatus.raw = le32(2) + hex("0000");
        QTest::addRow("%u: reply shorter than its status", command) << command << noStatus << true;

        // The device closes after sending part of its reply, so the row expects the connection to
        // be gone afterwards.
        QTest::addRow("%u: closed mid-frame", command) << command << SimFault::closeMidFrame(command, 6) << false;
    }
    for (quint32 command : kReadingCommands) {
        SimFault truncated;
        truncated.command = command;
        // Length 7 covers the status word 0 and three bytes, fewer than any record the four
        // reading commands decode.
        truncated.raw = le32(7) + le32(0) + "abc";
        QTest::addRow("%u: status 0, record cut short", command) << command << truncated << true;
    }
}

void TestDevMgr::failedReplies()
{
    QFETCH(quint32, command);
    QFETCH(SimFault, fault);
    QFETCH(bool, connectionSurvives);

    QVERIFY(connectClient(false));
    m_device->script(fault);
    QElapsedTimer clock;
    clock.start();
    // checkedCall returns a callable that is run here at once, with the clock already started.
    const QPair<bool, bool> outcome = checkedCall(command)();
    QVERIFY(!outcome.first);
    QVERIFY2(outcome.second, "the output was changed by a failed command");
    // Far less than the shortest wait, however slow the machine.
    QVERIFY2(clock.elapsed() < 1000 * kWaitScale / 2, "a broken reply must not be waited out");

    // After a failure the client stays connected and the next exchange
    // reads its own reply; after the device closed, a new connection does.
    if (!connectionSurvives)
        QVERIFY(connectClient(false));
    // This reply has to parse cleanly, which shows that no part of the broken reply stayed in the
    // socket to be read as this one.
    QString version;
    QVERIFY(mgr()->getVersionInfo(version));
    QCOMPARE(version, QStringLiteral("V2.1.7"));
}

void TestDevMgr::silentDevice_data()
{
    QTest::addColumn<quint32>("command");
    QTest::addColumn<int>("scale"); // of the waits, as a test sets it
    QTest::addColumn<int>("waitMs");
    QTest::newRow("save configuration waits 1000 ms") << quint32(SimDevice::SaveDevConfig) << 1 << 1000;
    QTest::newRow("version waits 3000 ms") << quint32(SimDevice::GetVersion) << 1 << 3000;
    QTest::newRow("twice as long for a test") << quint32(SimDevice::SaveDevConfig) << 2 << 2000;
}

void TestDevMgr::silentDevice()
{
    QFETCH(quint32, command);
    QFETCH(int, scale);
    QFETCH(int, waitMs);
    // init puts kWaitScale back before the next test, so this test does not restore it.
    DevMgr::setReplyWaitScaleForTest(scale);
    QVERIFY(connectClient(false));
    m_device->script(SimFault::silence(command));
    QElapsedTimer clock;
    clock.start();
    const QPair<bool, bool> outcome = checkedCall(command)();
    QVERIFY(!outcome.first);
    QVERIFY(outcome.second);
    // 50 ms of slack below the nominal wait and 1000 ms above it; with a scale of 2 the 1000 ms
    // save wait has to last at least 1950 ms.
    QVERIFY(clock.elapsed() >= waitMs - 50);
    QVERIFY(clock.elapsed() < waitMs + 1000);
}

void TestDevMgr::payloadEndsWithTheFrame()
{
    QVERIFY(connectClient(false));
    // Two backup replies in one write: the data is the first frame's payload.
    SimFault twice;
    // The device sends its backup reply twice in one write, so the client must stop reading at the
    // first frame's length.
    twice.command = SimDevice::Backup;
    twice.twice = true;
    m_device->script(twice);
    QByteArray data;
    QVERIFY(mgr()->Backups(RESMASK_ALL, data));
    QCOMPARE(data, kBackupBlob);

    // Bytes that are no frame at all after the version reply.
    SimFault junk;
    // Non-frame bytes follow the version reply; the client must drop them rather than keep them
    // for the next exchange.
    junk.command = SimDevice::GetVersion;
    junk.append = "junk after the frame";
    m_device->script(junk);
    QString version;
    QVERIFY(mgr()->getVersionInfo(version));
    QCOMPARE(version, QStringLiteral("V2.1.7"));

    // Neither leftover is taken for the next reply.
    m_device->script(SimFault::failWith(SimDevice::GetVersion, 5, false));
    // A failing reply with no payload is scripted for this call alone; the next call succeeds only
    // if no leftover bytes from the doubled backup or the junk are read as its reply.
    QVERIFY(!mgr()->getVersionInfo(version));
    QVERIFY(mgr()->getVersionInfo(version));

    // A backup with status 0 and nothing after it is an empty backup.
    SimDevice::State s = initialState();
    // A status-0 reply with no data must give true and clear the caller's buffer: "kept" is set
    // first so the test can see it was replaced.
    s.backup.clear();
    m_device->setState(s);
    data = "kept";
    QVERIFY(mgr()->Backups(RESMASK_ALL, data));
    QVERIFY(data.isEmpty());
}

void TestDevMgr::replyInPieces()
{
    QVERIFY(connectClient(false));
    QString version;
    // Six bytes now, the rest after 2000 ms. That is well inside the scaled 30000 ms version wait,
    // so the client has to join the pieces.
    m_device->script(SimFault::split(SimDevice::GetVersion, {6}, 2000));
    QVERIFY(mgr()->getVersionInfo(version));
    QCOMPARE(version, QStringLiteral("V2.1.7"));

    // The rest later than the 3000 ms it is waited for: the wait is waited
    // out whole (waits end late on a busy machine, never early).
    DevMgr::setReplyWaitScaleForTest(1);
    // 4500 ms is past the unscaled 3000 ms wait; the lower bound of 2950 ms shows the wait is not
    // cut short.
    m_device->script(SimFault::split(SimDevice::GetVersion, {6}, 4500));
    version.clear();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!mgr()->getVersionInfo(version));
    QVERIFY(clock.elapsed() >= 2950);
    QVERIFY(version.isEmpty());
    DevMgr::setReplyWaitScaleForTest(kWaitScale);
    // Still connected; the rest of the late reply is skipped.
    QVERIFY(mgr()->getVersionInfo(version));
    QCOMPARE(version, QStringLiteral("V2.1.7"));
}

// ------------------------------------------------------- reboot, reset, guards

void TestDevMgr::rebootAndResetWriteWithoutReading_data()
{
    QTest::addColumn<bool>("twin");
    QTest::addColumn<bool>("reset");
    QTest::newRow("reboot") << false << false;
    QTest::newRow("factory reset") << false << true;
    QTest::newRow("reboot, twin") << true << false;
    QTest::newRow("factory reset, twin") << true << true;
}

void TestDevMgr::rebootAndResetWriteWithoutReading()
{
    QFETCH(bool, twin);
    QFETCH(bool, reset);

    // For a reset, the functions are first changed to the saved sample, so the read at the end can
    // tell whether the reset took effect on the device.
    QVERIFY(connectClient(twin));
    const quint32 command = reset ? SimDevice::ClearConfig : SimDevice::Reboot;
    if (reset) {
        NET_SDK::DEVCFG cfg = sampleConfig();
        QVERIFY(twin ? lib()->SaveDevConfig(cfg) : mgr()->SaveDevConfig(cfg));
    }
    // A device that answers anyway: the answer must not become the next reply.
    SimFault answer;
    answer.command = command;
    // A well-formed frame that a client which read after the write would take as its reply; a
    // client that writes without reading leaves it unread.
    answer.raw = frame(0, hex("00000000"));
    m_device->script(answer);

    // The counter is chosen by the row, so a reboot row cannot pass on a reset count or the other
    // way round.
    auto count = [this, reset] { return reset ? m_device->seen().factoryResets : m_device->seen().reboots; };
    const int before = count();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(twin ? (reset ? lib()->clearConfig() : lib()->reboot())
                 : (reset ? mgr()->clearConfig() : mgr()->reboot()));
    // Well under any reply wait, which shows the call returns after writing, without waiting for
    // an answer.
    QVERIFY(clock.elapsed() < 500);
    QTRY_COMPARE(count(), before + 1);

    NET_SDK::DEVCFG cfg;
    // This read must get its own reply, not the scripted answer left in the socket. For a reboot
    // row the functions were never changed, so the expected list holds either way.
    QVERIFY(twin ? lib()->getDevInfo(cfg) : mgr()->getDevInfo(cfg));
    // After a reset the device is back to its factory functions.
    QCOMPARE(cfg.functions, (QStringList{"视频输出", "主控"}));
    lib()->closeConnection();
}

void TestDevMgr::twinsRefuseWhileTheServerIsDown()
{
    // With the data-server connection down, each twin call must fail without writing, including
    // reboot, which needs no reply.
    lib()->closeConnection();
    NET_SDK::DEVCFG cfg;
    QByteArray data;
    QVERIFY(!lib()->getDevInfo(cfg));
    QVERIFY(!lib()->Backups(RESMASK_ALL, data));
    QVERIFY(!lib()->reboot());
    QTest::qWait(50);
    QVERIFY(m_device->requests().isEmpty());
}

void TestDevMgr::refusedBeforeSending()
{
    QVERIFY(connectClient(false));
    QVERIFY(connectClient(true));

    // 256 cells cannot be counted in one byte.
    tagMASTER_RESOURCE m = sampleMaster();
    // 256 entries while the count byte is 0: one byte cannot hold 256, and the client must refuse
    // rather than send a count that disagrees with the cells.
    m.nodes.resize(256);
    m.nodeCount = 0;
    // Both clients log the same warning for the oversized table; each expectation covers one call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("主控配置条目过多")));
    QVERIFY(!mgr()->SaveMasterConfig(m));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("主控配置条目过多")));
    QVERIFY(!lib()->SaveMasterConfig(m));

    // No buffer is not the same as an empty one, which would reset the device.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("还原数据缺失")));
    // Each client's null-buffer refusal has its own warning. The twin also refuses a null pointer
    // given a nonzero length.
    QVERIFY(!mgr()->Restore(RESMASK_ALL, nullptr));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("还原数据无效")));
    QVERIFY(!lib()->Restore(RESMASK_ALL, nullptr, 5));

    QTest::qWait(50);
    // None of the four refused calls may have put a frame on the wire.
    QVERIFY(m_device->requests().isEmpty());
    lib()->closeConnection();
}

void TestDevMgr::backupAndRestoreLoggedByCountOnly()
{
    // Turns on the frame-logging category so every send and receive is logged and the check below
    // has lines to inspect.
    QLoggingCategory::setFilterRules(QStringLiteral("tessafold.frames.debug=true"));
    {
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
    // Installed after the log is cleared, and the previous handler is put back before the lines
    // are checked.
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    for (bool twin : {false, true}) {
        m_device->setState(initialState());
        QVERIFY(connectClient(twin));
        QByteArray data;
        QVERIFY(twin ? lib()->Backups(RESMASK_ALL, data) : mgr()->Backups(RESMASK_ALL, data));
        QCOMPARE(data, kBackupBlob);
        QByteArray restore = kRestoreBlob;
        // Each client does one backup and one 1000-byte restore, so two lines of each kind are
        // expected.
        QVERIFY(twin ? lib()->Restore(RESMASK_ALL, reinterpret_cast<unsigned char*>(restore.data()),
                                      restore.size())
                     : mgr()->Restore(RESMASK_ALL, &restore));
    }
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    lib()->closeConnection();

    // The markers are checked both as text and as upper-case spaced hex; the case-insensitive
    // search also catches lower-case hex dumps.
    const QStringList secrets = {
        QStringLiteral("BACKUP-PAYLOAD"),
        QStringLiteral("RESTORE-PAYLOAD"),
        QString::fromLatin1(QByteArray("BACKUP-PAY").toHex(' ').toUpper()),
        QString::fromLatin1(QByteArray("RESTORE-PA").toHex(' ').toUpper()),
        QString::fromLatin1(QByteArray("bbbbbbbb").toHex(' ').toUpper()),
        QString::fromLatin1(QByteArray("rrrrrrrr").toHex(' ').toUpper()),
    };
    int restoreLines = 0;
    int backupLines = 0;
    QStringList lines;
    {
        QMutexLocker lock(&g_logMutex);
        lines = g_log;
    }
    for (const QString& line : qAsConst(lines)) {
        for (const QString& secret : secrets)
            QVERIFY2(!line.contains(secret, Qt::CaseInsensitive), qPrintable(line));
        // A restore frame totals 1016 bytes: a 4-byte length word plus length 1012.
        if (line.startsWith(QStringLiteral("sendData")) && line.contains(QStringLiteral("1016 bytes")))
            ++restoreLines;
        // The received backup line counts 4 more bytes than the 215-byte blob, 219 in all.
        if (line.startsWith(QStringLiteral("recvData"))
            && line.contains(QStringLiteral("%1 bytes").arg(4 + kBackupBlob.size())))
            ++backupLines;
    }
    // Both clients logged both exchanges, by their byte counts.
    QCOMPARE(restoreLines, 2);
    QCOMPARE(backupLines, 2);
}

// ----------------------------------------------------------------------- seeds

void TestDevMgr::seededDevicesReportTheirOwnAddress()
{
    // Addresses are filled in from nodes 4 to 6: the data server at node 4, the devices at 5 and
    // 6. The second device's mac uses colons, yet it is expected back in the dashed form.
    const QString seedText = QStringLiteral(R"({
        "dataServer": { "address": "%1", "port": 8200 },
        "devices": [
            { "address": "%2", "gateway": "127.0.0.1", "mask": "255.0.0.0", "mac": "00-1a-2b-3c-4d-05",
              "functions": ["视频输出", "主控"], "outputs": 2, "version": "V2.1.7",
              "master": { "rows": 1, "cols": 2, "nodes": [
                  { "ip": "%2", "master": 1, "channel": 0, "row": 0, "col": 0 },
                  { "ip": "%3", "master": 0, "channel": 0, "row": 0, "col": 1 } ] } },
            { "address": "%3", "mac": "00:1a:2b:3c:4d:06", "functions": ["视频输入", "KVM"],
              "inputType": 1, "inputs": 1, "version": "V2.0.9", "backup": "配置" }
        ]
    })")
                                 .arg(SimAddress::nodeText(4), SimAddress::nodeText(5), SimAddress::nodeText(6));
    QJsonObject seed;
    QString error;
    QVERIFY2(SimInstallation::parseSeed(seedText.toUtf8(), &seed, &error), qPrintable(error));
    SimInstallation installation;
    QVERIFY2(installation.load(seed, &error), qPrintable(error));
    // The installation stays in scope to the end of the test, so both seeded devices keep
    // answering while the client connects to them in turn.
    QVERIFY2(installation.start(&error), qPrintable(error));
    QCOMPARE(installation.devices().size(), 2);

    // Each device must report its own address and mac, not the seed's first one, which shows that
    // each device's state comes from its own entry.
    for (int n : {5, 6}) {
        QVERIFY(mgr()->connectTcpServer(SimAddress::nodeText(n), 8204));
        NET_SDK::NETCFG net;
        QVERIFY(mgr()->getNetCfg(0, net));
        QCOMPARE(net.ip, SimAddress::nodeText(n));
        QCOMPARE(net.macText, QStringLiteral("00-1a-2b-3c-4d-0%1").arg(n));
    }
    NET_SDK::DEVCFG cfg;
    // Still connected to node 6 after the loop, so this reads the second seeded device.
    QVERIFY(mgr()->getDevInfo(cfg));
    QCOMPARE(cfg.functions, (QStringList{"视频输入", "KVM"}));
    // The seed's input type 1 has to read back as the same value as INPUT_HDMI_DVI.
    QCOMPARE(cfg.inputType, int(NET_SDK::INPUT_HDMI_DVI));
    QByteArray backup;
    QVERIFY(mgr()->Backups(RESMASK_ALL, backup));
    // A text backup in the seed is returned as its UTF-8 bytes.
    QCOMPARE(QString::fromUtf8(backup), QStringLiteral("配置"));

    // Reconnects to node 5, whose seed entry holds a two-cell master layout; the second cell names
    // node 6.
    QVERIFY(mgr()->connectTcpServer(SimAddress::nodeText(5), 8204));
    tagMASTER_RESOURCE m;
    QVERIFY(mgr()->LoadMDevConfig(m));
    QCOMPARE(m.nodes.size(), 2);
    QCOMPARE(QString::fromLatin1(m.nodes.at(1).ip), SimAddress::nodeText(6));
    QCOMPARE(int(m.nodes.at(0).master), 1);
    mgr()->closeConnection();
}

void TestDevMgr::demoSeedLoads()
{
    QJsonObject seed;
    QString error;
    // The seed directory comes from a compile-time macro, so the test reads the demo file shipped
    // with the build.
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_SEED_DIR "/demo.json"), &seed, &error),
             qPrintable(error));
    SimInstallation installation;
    QVERIFY2(installation.load(seed, &error), qPrintable(error));

    // Discovery, walls and previews agree: every address that a wall cell or
    // a picture host names is a device, and each wall's master device holds
    // that wall's layout.
    QHash<QString, QJsonObject> devices;
    // One entry for each distinct address: a later entry with the same address replaces the
    // earlier one, so the size check fails unless the installation's device count equals the
    // number of distinct addresses.
    for (const QJsonValue& v : seed.value(QStringLiteral("devices")).toArray())
        devices.insert(v.toObject().value(QStringLiteral("address")).toString(), v.toObject());
    QCOMPARE(installation.devices().size(), devices.size());
    const QJsonObject resources = seed.value(QStringLiteral("resources")).toObject();
    for (const QJsonValue& w : resources.value(QStringLiteral("walls")).toArray()) {
        const QJsonObject wall = w.toObject();
        const QJsonArray cells = wall.value(QStringLiteral("nodes")).toArray();
        for (const QJsonValue& c : cells) {
            const QString ip = c.toObject().value(QStringLiteral("ip")).toString();
            QVERIFY2(devices.contains(ip), qPrintable(ip));
            // Only a cell marked master is checked against a device's layout; the other cells only
            // have to name a known device.
            if (!c.toObject().value(QStringLiteral("master")).toBool())
                continue;
            const QJsonObject master = devices.value(ip).value(QStringLiteral("master")).toObject();
            QCOMPARE(master.value(QStringLiteral("rows")), wall.value(QStringLiteral("rows")));
            QCOMPARE(master.value(QStringLiteral("cols")), wall.value(QStringLiteral("cols")));
            // The master device must hold exactly one layout cell for each cell of the wall.
            QCOMPARE(master.value(QStringLiteral("nodes")).toArray().size(), cells.size());
        }
    }
    for (const QJsonValue& v : resources.value(QStringLiteral("signals")).toArray()) {
        // A signal with no host is allowed and skips the device check.
        const QString host = v.toObject().value(QStringLiteral("host")).toString();
        // 198.51.100.x: a signal whose address nobody holds, on purpose.
        QVERIFY2(host.isEmpty() || host.startsWith(QStringLiteral("198.51.100.")) || devices.contains(host),
                 qPrintable(host));
    }
}

// No GUI application is created, so the test runs where no display is available.
QTEST_GUILESS_MAIN(TestDevMgr)
#include "tst_devmgr.moc"
