// The firmware upload against simulated devices: each way a device can
// fail, followed by a healthy device that must still be upgraded; three
// devices reporting through queued connections into a real status window;
// and no cross-thread complaint from Qt on the way.

#include "devices/cdevrestartstatus.h"
#include "devices/cupgradethread.h"
#include "devices/devicetaskresults.h"
#include "widgettest.h"

#include "devmgr.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdevice.h"
#include "siminstallation.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QListView>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QStringListModel>

#include <memory>

Q_DECLARE_METATYPE(SimFault)

namespace {

constexpr int CaseNode = 1;
constexpr int HealthyNode = 2;
constexpr int ThirdNode = 3;
constexpr int RefusingNode = 4; // refuses every image through its seeded faults
constexpr int SilentNode = 250; // nothing listens there
constexpr int RebootMs = 150;
// A device asked again while it reboots stays away this long: far longer
// than the upload takes to come back to it, however slow the machine.
constexpr int LongRebootMs = 3000;
// A silent device's answer is given up after this; every answer that comes
// is waited for as long as the upload waits by default.
constexpr int SilenceWaitMs = 3000;
// Generous bounds on what the simulated devices are seen to do.
constexpr int SeenMs = 30000;

QString ip(int node)
{
    return SimAddress::nodeText(node);
}

QMutex g_logMutex;
QStringList g_log;
QStringList g_threadComplaints;
QtMessageHandler g_previous = nullptr;

// Qt's warnings about objects used from a thread they do not live in.
bool crossThread(const QString& msg)
{
    static const char* const marks[] = {"different thread", "another thread", "Cannot queue arguments",
                                        "Cannot create children", "moveToThread", "Timers cannot",
                                        "QSocketNotifier"};
    for (const char* mark : marks)
        if (msg.contains(QLatin1String(mark)))
            return true;
    return false;
}

void recording(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
        if (crossThread(msg))
            g_threadComplaints.append(msg);
    }
    g_previous(type, ctx, msg);
}

bool logged(const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    for (const QString& line : qAsConst(g_log))
        if (line.contains(text))
            return true;
    return false;
}

// An answer to the image that stops after its length word.
QByteArray fourBytesThenSilence()
{
    return SimBytes::hex("04000000");
}

// An image whose first line names the version it brings.
QByteArray image(int size)
{
    QByteArray block(4093, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char('a' + i % 23);
    QByteArray out("V2.2.0\n");
    out.reserve(size + block.size());
    while (out.size() < size)
        out.append(block);
    out.truncate(size);
    return out;
}

QList<quint32> commands(const SimDevice* device)
{
    QList<quint32> out;
    const QList<SimRequest> log = device->requests();
    for (const SimRequest& r : log)
        out.append(r.command);
    return out;
}

// What one run of the thread reported, received on the GUI thread.
struct Run {
    QList<int> progress;
    QList<QMap<QString, bool>> results;
    int finished = 0;
    QPointer<CUpgradeThread> thread;
};

// Starts an upload as the device page does; the thread deletes itself.
std::unique_ptr<Run> start(const QStringList& ips, QByteArray data, QObject* context,
                           int replyWaitMs = CUpgradeThread::ReplyWaitMs)
{
    auto run = std::make_unique<Run>();
    auto* thread = new CUpgradeThread(ips, data);
    thread->setReplyWait(replyWaitMs);
    thread->setWriteWait(2000);
    Run* r = run.get();
    QObject::connect(thread, &CUpgradeThread::notifyProgressbar, context, [r](int v) { r->progress.append(v); });
    QObject::connect(thread, &CUpgradeThread::notifyUpgraderesult, context,
                     [r](QMap<QString, bool> m) { r->results.append(m); });
    QObject::connect(thread, &CUpgradeThread::threadFinish, context, [r] { ++r->finished; });
    QObject::connect(thread, &CUpgradeThread::threadFinish, thread, &QObject::deleteLater);
    run->thread = thread;
    thread->start(QThread::InheritPriority);
    return run;
}

} // namespace

class TestUpgradeThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void resultsCrossThreadsByTheirName();
    void oneDeviceThenAHealthyOne_data();
    void oneDeviceThenAHealthyOne();
    void threeDevicesIntoTheStatusWindow();
    void emptyListStillFinishes();

private:
    SimDevice* device(int node) const;

    std::unique_ptr<SimInstallation> m_sim;
    SimDevice::State m_initial[5];
};

SimDevice* TestUpgradeThread::device(int node) const
{
    for (SimDevice* d : m_sim->devices())
        if (d->state().network.ip == ip(node))
            return d;
    return nullptr;
}

void TestUpgradeThread::initTestCase()
{
    g_previous = qInstallMessageHandler(recording);
    registerDeviceTaskResults();
    // The version read back after an upgrade is waited for at length.
    DevMgr::setReplyWaitScaleForTest(5);

    // The devices come from a seed, as the demo's do: each away for a moment
    // when it reboots, one refusing every image.
    const QString seed = QStringLiteral(R"({
        "dataServer": { "address": "127.0.0.20", "port": 8200 },
        "devices": [
            { "address": "127.0.0.1", "mac": "00-1a-2b-3c-4d-01", "version": "V2.1.7", "rebootMs": %1 },
            { "address": "127.0.0.2", "mac": "00-1a-2b-3c-4d-02", "version": "V2.1.7", "rebootMs": %1 },
            { "address": "127.0.0.3", "mac": "00-1a-2b-3c-4d-03", "version": "V2.1.7", "rebootMs": %1 },
            { "address": "127.0.0.4", "mac": "00-1a-2b-3c-4d-04", "version": "V2.1.7", "rebootMs": %1,
              "faults": [ { "command": 10, "times": -1, "status": 3 } ] }
        ]
    })").arg(RebootMs);
    QJsonObject seedObject;
    QString error;
    QVERIFY2(SimInstallation::parseSeed(SimAddress::localise(seed).toUtf8(), &seedObject, &error), qPrintable(error));
    m_sim = std::make_unique<SimInstallation>();
    QVERIFY2(m_sim->load(seedObject, &error), qPrintable(error));
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    for (int node = 1; node <= 4; ++node) {
        QVERIFY(device(node));
        m_initial[node] = device(node)->state();
    }
}

void TestUpgradeThread::init()
{
    for (int node = 1; node <= 4; ++node) {
        SimDevice* d = device(node);
        // Back from the last test's reboots before anything else.
        QTRY_VERIFY_WITH_TIMEOUT(!d->isAway(), SeenMs);
        d->setRebootMs(RebootMs);
        if (node != RefusingNode)
            d->clearFaults();
        d->clearRequests();
        d->setState(m_initial[node]);
    }
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

void TestUpgradeThread::cleanup()
{
    QMutexLocker lock(&g_logMutex);
    QVERIFY2(g_threadComplaints.isEmpty(), qPrintable(g_threadComplaints.join(QLatin1Char('\n'))));
}

void TestUpgradeThread::cleanupTestCase()
{
    DevMgr::setReplyWaitScaleForTest(1);
    DevMgr::getInstance()->closeConnection();
    m_sim.reset();
    qInstallMessageHandler(g_previous);
}

void TestUpgradeThread::resultsCrossThreadsByTheirName()
{
    const int id = QMetaType::type("QMap<QString, bool>");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<DeviceTaskResults>());
    registerDeviceTaskResults(); // again: harmless
    QCOMPARE(QMetaType::type("QMap<QString, bool>"), id);
}

void TestUpgradeThread::oneDeviceThenAHealthyOne_data()
{
    QTest::addColumn<int>("caseNode");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<SimFault>("fault"); // scripted on the case device when it has a command
    QTest::addColumn<bool>("twice");     // the case address listed twice in a row
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("imageTaken"); // the case device received the whole image
    QTest::addColumn<QString>("logLine");

    const SimFault none;
    SimFault eightBytes;
    eightBytes.command = SimDevice::Upgrade;
    eightBytes.raw = SimBytes::hex("00000000 00000000"); // the length word is not looked at
    SimFault fourBytes;
    fourBytes.command = SimDevice::Upgrade;
    fourBytes.raw = fourBytesThenSilence();

    const int size = 300000;
    // More than the sockets on both sides can hold, so that the writing fails.
    const int large = 32 * 1024 * 1024;
    QTest::newRow("success") << CaseNode << size << none << false << true << true << "升级成功，正在重启中......";
    QTest::newRow("nothing listening") << SilentNode << size << none << false << false << false
                                       << "connectToHost timeout";
    QTest::newRow("status 3") << RefusingNode << size << none << false << false << true
                              << "升级回传的数据包: 04 00 00 00 03 00 00 00";
    QTest::newRow("exactly 8 bytes") << CaseNode << size << eightBytes << false << true << true
                                     << "升级回传的数据包: 00 00 00 00 00 00 00 00";
    QTest::newRow("4 bytes, then silence") << CaseNode << size << fourBytes << false << false << true
                                           << "tcp服务端数据回传超时";
    QTest::newRow("no reply") << CaseNode << size << SimFault::silence(SimDevice::Upgrade) << false << false
                              << true << "tcp服务端数据回传超时";
    QTest::newRow("closed halfway through the image")
        << CaseNode << size << SimFault::closeAfterRequest(SimDevice::Upgrade, size / 2) << false << false << false
        << "";
    QTest::newRow("closed early in a large image")
        << CaseNode << large << SimFault::closeAfterRequest(SimDevice::Upgrade, 1024 * 1024) << false << false
        << false << "tcp数据发送失败";
    QTest::newRow("same address twice while it reboots") << CaseNode << size << none << true << false << true
                                                         << "";
}

void TestUpgradeThread::oneDeviceThenAHealthyOne()
{
    QFETCH(int, caseNode);
    QFETCH(int, imageSize);
    QFETCH(SimFault, fault);
    QFETCH(bool, twice);
    QFETCH(bool, expected);
    QFETCH(bool, imageTaken);
    QFETCH(QString, logLine);

    SimDevice* subject = caseNode == SilentNode ? nullptr : device(caseNode);
    SimDevice* healthy = device(HealthyNode);
    if (fault.command != SimFault::AnyCommand)
        subject->script(fault);
    const SimDevice::Firmware before = subject ? subject->firmware() : SimDevice::Firmware();
    const SimDevice::Firmware healthyBefore = healthy->firmware();
    if (twice)
        subject->setRebootMs(LongRebootMs);

    const QByteArray data = image(imageSize);
    const QByteArray kept = imageSize <= SimDevice::kKeptImageBytes ? data : QByteArray();
    const QByteArray checksum = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    QStringList ips{ip(caseNode)};
    if (twice)
        ips.append(ip(caseNode));
    ips.append(ip(HealthyNode));

    // Given up on a silent device within a few seconds; every other answer
    // waited for at length.
    const bool silent = fault.silent || fault.raw == fourBytesThenSilence();
    const std::unique_ptr<Run> run = start(ips, data, this, silent ? SilenceWaitMs : CUpgradeThread::ReplyWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!run->thread, 120000);
    QTRY_COMPARE(run->finished, 1);

    // One entry per address, the later outcome for a repeated one.
    QCOMPARE(run->results.size(), 1);
    QMap<QString, bool> want;
    want.insert(ip(caseNode), expected);
    want.insert(ip(HealthyNode), true);
    QCOMPARE(run->results.first(), want);
    QCOMPARE(run->progress, twice ? (QList<int>{33, 66, 100}) : (QList<int>{50, 100}));
    if (!logLine.isEmpty())
        QVERIFY2(logged(logLine), qPrintable(logLine));

    // The healthy device after it was upgraded whatever came before.
    const SimDevice::Firmware h = healthy->firmware();
    QCOMPARE(h.images, healthyBefore.images + 1);
    QCOMPARE(h.size, qint64(imageSize));
    QCOMPARE(h.bytes, kept);
    QCOMPARE(h.sha256, checksum);
    // The reboot frame may still be on its way when the thread has ended.
    QTRY_COMPARE_WITH_TIMEOUT(commands(healthy), (QList<quint32>{SimDevice::Upgrade, SimDevice::Reboot}), SeenMs);
    QTRY_COMPARE_WITH_TIMEOUT(healthy->firmware().returns, healthyBefore.returns + 1, SeenMs);

    if (!subject)
        return;
    const SimDevice::Firmware got = subject->firmware();
    if (imageTaken) {
        QVERIFY(got.images > before.images);
        QCOMPARE(got.size, qint64(data.size()));
        QCOMPARE(got.sha256, checksum);
        QCOMPARE(got.bytes, kept);
    } else {
        QCOMPARE(got.images, before.images);
    }
    // Only a device that took the image is told to reboot, and only once.
    const bool tookIt = expected || twice;
    QTRY_COMPARE_WITH_TIMEOUT(subject->requestCount(SimDevice::Reboot), tookIt ? 1 : 0, SeenMs);
    if (tookIt)
        QCOMPARE(commands(subject).mid(0, 2), (QList<quint32>{SimDevice::Upgrade, SimDevice::Reboot}));

    // Away and back after the reboot, with the version the image brought;
    // a refused image leaves the version as it was.
    QTRY_COMPARE_WITH_TIMEOUT(subject->firmware().returns, before.returns + (tookIt ? 1 : 0), SeenMs);
    QCOMPARE(subject->firmware().absences, before.absences + (tookIt ? 1 : 0));
    QCOMPARE(subject->state().version, tookIt ? QStringLiteral("V2.2.0") : QStringLiteral("V2.1.7"));
    if (tookIt) {
        // As the device page will read it.
        QString version;
        QVERIFY(DevMgr::getInstance()->connectTcpServer(ip(caseNode), 8204));
        QVERIFY(DevMgr::getInstance()->getVersionInfo(version));
        QCOMPARE(version, QStringLiteral("V2.2.0"));
        DevMgr::getInstance()->closeConnection();
    }
}

void TestUpgradeThread::threeDevicesIntoTheStatusWindow()
{
    // The third device takes its time to answer, so that the window is seen
    // busy after the first two.
    // Long enough that the window is still busy when the test looks,
    // however late it gets to.
    device(ThirdNode)->script(SimFault::delay(SimDevice::Upgrade, 5000));
    const int before[] = {device(CaseNode)->firmware().returns, device(ThirdNode)->firmware().returns};
    const QStringList ips{ip(CaseNode), ip(SilentNode), ip(ThirdNode)};

    CDevRestartStatus dlg(QStringLiteral("设备升级"));
    dlg.showVerifyList(ips);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    QByteArray data = image(100000);
    auto* thread = new CUpgradeThread(ips, data);
    QPointer<CUpgradeThread> guard(thread);
    QList<int> progress;
    connect(thread, &CUpgradeThread::notifyProgressbar, this, [&progress](int v) { progress.append(v); });
    connect(thread, &CUpgradeThread::notifyProgressbar, &dlg, &CDevRestartStatus::setProgressBar);
    // By the registered name, as a binding made by name would travel.
    QVERIFY(connect(thread, SIGNAL(notifyUpgraderesult(QMap<QString, bool>)), &dlg,
                    SLOT(upgradeDataShow(QMap<QString, bool>))));
    connect(thread, &CUpgradeThread::threadFinish, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);

    auto* bar = dlg.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 66, SeenMs);
    dlg.close();
    QVERIFY(dlg.isVisible());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("校验文件总数：3"));

    QTRY_VERIFY_WITH_TIMEOUT(!guard, 60000);
    QCOMPARE(progress, (QList<int>{33, 66, 100}));
    QCOMPARE(bar->value(), 100);
    QMap<QString, bool> want{{ip(CaseNode), true}, {ip(SilentNode), false}, {ip(ThirdNode), true}};
    QStringList lines;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        lines.append(it.key() + (it.value() ? QStringLiteral("  升级成功") : QStringLiteral("  升级失败")));
    auto* model = qobject_cast<QStringListModel*>(dlg.findChild<QListView*>(QStringLiteral("listView"))->model());
    QTRY_COMPARE(model ? model->stringList() : QStringList(), lines);
    model = qobject_cast<QStringListModel*>(dlg.findChild<QListView*>(QStringLiteral("listView"))->model());
    QCOMPARE(model->stringList(), lines);
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("label"))->text(),
             QStringLiteral("升级设备总数：3   升级成功：2   升级失败：1"));
    QVERIFY(dlg.close());
    QCOMPARE(device(ThirdNode)->firmware().bytes, data);
    // Both upgraded devices rebooted and are back.
    QTRY_COMPARE_WITH_TIMEOUT(device(CaseNode)->firmware().returns, before[0] + 1, SeenMs);
    QTRY_COMPARE_WITH_TIMEOUT(device(ThirdNode)->firmware().returns, before[1] + 1, SeenMs);
}

void TestUpgradeThread::emptyListStillFinishes()
{
    const std::unique_ptr<Run> run = start({}, image(10), this);
    QTRY_VERIFY(!run->thread);
    QTRY_COMPARE(run->finished, 1);
    QCOMPARE(run->results.size(), 1);
    QVERIFY(run->results.first().isEmpty());
    QVERIFY(run->progress.isEmpty());
}

VELMORANT_WIDGET_TEST_MAIN(TestUpgradeThread)
#include "tst_upgradethread.moc"
