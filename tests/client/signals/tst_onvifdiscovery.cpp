// Camera discovery inside the private network namespace of scripts/test:
// the Probe leaves through every link, simulated cameras joined to the
// group on a veth link answer from their own loopback addresses, some of
// them badly. Consoles listening on 3702 at the same time would split the
// answers, so these tests hold a lock of their own.

#include "signals/onvifcodec.h"
#include "signals/onvifhelper.h"

#include "logrecorder.h"
#include "simaddress.h"
#include "simcamera.h"
#include "simencoder.h"
#include "simthread.h"
#include "simxml.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

namespace {

#define REQUIRE_NAMESPACE()                                                                        \
    do {                                                                                           \
        if (qgetenv("VELMORANT_NETNS") != "1")                                                     \
            QSKIP("camera discovery runs only inside the private network namespace of "            \
                  "scripts/test (VELMORANT_NETNS=1), never on the host's network");                \
    } while (false)

// Answers that all wait to be read at once need the receive buffer that a
// search asks for.
#define REQUIRE_BUFFER()                                                                           \
    do {                                                                                           \
        QUdpSocket socket;                                                                         \
        QVERIFY(socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0));                              \
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,                     \
                               OnvifHelper::kDiscoveryBufferBytes);                                \
        if (socket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt()            \
            < OnvifHelper::kDiscoveryBufferBytes)                                                  \
            QSKIP("the system grants a socket less receive buffer than a search asks for");        \
    } while (false)

// One camera of a row: its node number, discovery behaviour, delay and model.
struct Camera
{
    int node;
    SimCamera::Discovery discovery;
    int delayMs;
    QString hardware;
};

// What a row expects reported, "node:hardware" each, with "+2" after the
// node when the XAddrs held a second address.
using Cameras = QList<Camera>;

} // namespace

Q_DECLARE_METATYPE(Cameras)
Q_DECLARE_METATYPE(SimCamera::Dialect)

class TestOnvifDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void search_data();
    void search();
    void heardOnSeveralLinksReportedOnce();
    void everySearchHasItsOwnMessageId();
    void searchOfNoTimeReturnsAtOnce();
    void answersHeardWhileTheSlotRanPastTheTime();
    void floodEndsAtItsTime_data();
    void floodEndsAtItsTime();
    void atMostAThousandCamerasAreReported();
    void aHostNamesItsShareOfCameras();
    void eachChannelOfAnEncoderIsACamera();
    void aHostRepeatingItselfIsReadItsShare();
    void answersWaitWhileTheThreadIsBusy();
    void attributeFloodIsGarbage();
    void stopSearchEndsItAtOnce();
    void eventLoopRunsWhileListening();
    void dialectsAreHeard_data();
    void dialectsAreHeard();

private:
    SimCamera* start(const Camera& c);
    // A camera answering every Probe with matches of `cameras` addresses
    // in turn, each padded with `scopeBytes` of scopes, for far longer than
    // any search here; with `hosts`, each from a host of its own.
    SimCamera* startFlood(int cameras, int scopeBytes, bool hosts = false);
    QString describe(const OnvifDev& dev) const;

    std::unique_ptr<SimThread> m_thread;
    QList<SimCamera*> m_cameras;
};

void TestOnvifDiscovery::init()
{
    m_thread = std::make_unique<SimThread>();
}

void TestOnvifDiscovery::cleanup()
{
    for (SimCamera* c : qAsConst(m_cameras))
        c->shutdown();
    m_cameras.clear();
    m_thread.reset();
}

SimCamera* TestOnvifDiscovery::start(const Camera& c)
{
    SimCamera* camera = m_thread->create<SimCamera>();
    SimCamera::Config config;
    config.password = QStringLiteral("cam4444");
    config.hardware = c.hardware;
    config.discovery = c.discovery;
    config.discoveryDelayMs = c.delayMs;
    camera->setConfig(config);
    m_cameras.append(camera);
    if (!camera->listen(SimAddress::node(c.node), 0) || !camera->answerDiscovery())
        return nullptr;
    return camera;
}

SimCamera* TestOnvifDiscovery::startFlood(int cameras, int scopeBytes, bool hosts)
{
    SimCamera* camera = start({61, SimCamera::Discovery::Flood, 0, QStringLiteral("FLOOD")});
    if (!camera)
        return nullptr;
    SimCamera::Config config = camera->config();
    config.floodCameras = cameras;
    config.floodMs = 20000;
    config.floodPadBytes = scopeBytes;
    config.floodHosts = hosts;
    camera->setConfig(config);
    return camera;
}

QString TestOnvifDiscovery::describe(const OnvifDev& dev) const
{
    for (int i = 0; i < m_cameras.size(); ++i) {
        SimCamera* c = m_cameras.at(i);
        if (dev.xaddrs == c->deviceUrl())
            return QStringLiteral("%1:%2").arg(c->address().toString().section(QLatin1Char('.'), 3)).arg(dev.hardware);
        if (dev.xaddrs.startsWith(c->deviceUrl() + QLatin1Char(' ')))
            return QStringLiteral("%1+2:%2").arg(c->address().toString().section(QLatin1Char('.'), 3)).arg(dev.hardware);
    }
    return QStringLiteral("unknown %1").arg(dev.xaddrs);
}

void TestOnvifDiscovery::search_data()
{
    QTest::addColumn<Cameras>("cameras");
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<bool>("garbage");

    using D = SimCamera::Discovery;
    const QString hw = QStringLiteral("DS-2CD2T47G2");
    QTest::newRow("two in arrival order")
        << Cameras{{61, D::Plain, 400, hw}, {62, D::Plain, 0, QStringLiteral("IPC-HFW2431S")}}
        << QStringList{QStringLiteral("62:IPC-HFW2431S"), QStringLiteral("61:") + hw} << false;
    QTest::newRow("no hardware scope") << Cameras{{61, D::Plain, 0, QString()}} << QStringList{QStringLiteral("61:")}
                                       << false;
    QTest::newRow("first of two matches") << Cameras{{61, D::TwoMatches, 0, hw}}
                                          << QStringList{QStringLiteral("61:") + hw} << false;
    QTest::newRow("two addresses kept whole") << Cameras{{61, D::TwoXAddrs, 0, hw}}
                                              << QStringList{QStringLiteral("61+2:") + hw} << false;
    QTest::newRow("repeated answer once") << Cameras{{61, D::Repeated, 0, hw}}
                                          << QStringList{QStringLiteral("61:") + hw} << false;
    QTest::newRow("empty address skipped")
        << Cameras{{61, D::EmptyXAddrs, 0, hw}, {62, D::Plain, 200, hw}} << QStringList{QStringLiteral("62:") + hw}
        << false;
    QTest::newRow("garbage logged and skipped")
        << Cameras{{61, D::Garbage, 0, hw}, {62, D::Plain, 200, hw}} << QStringList{QStringLiteral("62:") + hw}
        << true;
    QTest::newRow("silence") << Cameras{{61, D::Silent, 0, hw}} << QStringList() << false;
}

void TestOnvifDiscovery::search()
{
    REQUIRE_NAMESPACE();
    QFETCH(Cameras, cameras);
    QFETCH(QStringList, reported);
    QFETCH(bool, garbage);
    for (const Camera& c : qAsConst(cameras))
        QVERIFY(start(c));
    if (garbage)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to parse discovery response: \x01\x02 no xml")));

    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    // Far past the cameras' delays, however busy the machine.
    const QList<OnvifDev> list = helper.searchDevices(3000);
    QStringList emitted;
    for (const QList<QVariant>& args : qAsConst(found))
        emitted.append(describe(args.first().value<OnvifDev>()));
    QStringList returned;
    for (const OnvifDev& d : list)
        returned.append(describe(d));
    QCOMPARE(returned, reported);
    QCOMPARE(emitted, reported);
    for (SimCamera* c : qAsConst(m_cameras))
        QVERIFY(!c->probes().isEmpty());
}

void TestOnvifDiscovery::heardOnSeveralLinksReportedOnce()
{
    REQUIRE_NAMESPACE();
    // The Probe leaves through each of the namespace's links, and the camera
    // answers every copy it hears.
    SimCamera* camera = start({61, SimCamera::Discovery::Plain, 0, QStringLiteral("X1")});
    QVERIFY(camera);
    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    const QList<OnvifDev> list = helper.searchDevices(3000);
    QTRY_VERIFY2(camera->discoveryReplies() >= 2, qPrintable(QString::number(camera->discoveryReplies())));
    QCOMPARE(list.size(), 1);
    QCOMPARE(found.size(), 1);
    QCOMPARE(list.first().xaddrs, camera->deviceUrl());
}

void TestOnvifDiscovery::everySearchHasItsOwnMessageId()
{
    REQUIRE_NAMESPACE();
    SimCamera* camera = start({61, SimCamera::Discovery::Silent, 0, QString()});
    QVERIFY(camera);
    OnvifHelper helper;
    QSet<QString> ids;
    for (int search = 0; search < 2; ++search) {
        const int before = camera->probes().size();
        helper.searchDevices(300);
        QTRY_VERIFY(camera->probes().size() > before);
        const QList<QByteArray> probes = camera->probes().mid(before);
        QSet<QString> thisSearch;
        for (const QByteArray& p : probes) {
            SimXmlElement e;
            QVERIFY(SimXml::read(p, &e));
            thisSearch.insert(e.children.value(0).children.value(0).text);
        }
        QCOMPARE(thisSearch.size(), 1); // the same Probe on every link
        ids += thisSearch;
    }
    QCOMPARE(ids.size(), 2);
}

void TestOnvifDiscovery::searchOfNoTimeReturnsAtOnce()
{
    REQUIRE_NAMESPACE();
    SimCamera* camera = start({61, SimCamera::Discovery::Plain, 0, QString()});
    QVERIFY(camera);
    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    // No wait for an answer: the event loop never ran.
    bool ran = false;
    QTimer::singleShot(0, this, [&] { ran = true; });
    QVERIFY(helper.searchDevices(0).isEmpty());
    QVERIFY(!ran);
    QTRY_VERIFY(!camera->probes().isEmpty()); // the Probes went out
    QCOMPARE(found.size(), 0);
}

// The slot of the first camera runs past the search's time, as a slow
// camera's stream chain does: the second camera answered meanwhile, and is
// still reported.
void TestOnvifDiscovery::answersHeardWhileTheSlotRanPastTheTime()
{
    REQUIRE_NAMESPACE();
    QVERIFY(start({61, SimCamera::Discovery::Plain, 0, QStringLiteral("FIRST")}));
    SimCamera* second = start({62, SimCamera::Discovery::Plain, 300, QStringLiteral("SECOND")});
    QVERIFY(second);
    constexpr int kSearchMs = 3000;
    OnvifHelper helper;
    QStringList reported;
    QElapsedTimer clock;
    connect(&helper, &OnvifHelper::findDevice, this, [&](const OnvifDev& dev) {
        reported.append(describe(dev));
        if (reported.size() > 1)
            return;
        // Keeps the event loop running, as the chain does, until the second
        // camera has answered and the search's time is past.
        QTRY_VERIFY_WITH_TIMEOUT(second->discoveryReplies() > 0, 60000);
        while (clock.elapsed() <= kSearchMs)
            QTest::qWait(50);
    });
    clock.start();
    const QList<OnvifDev> list = helper.searchDevices(kSearchMs);
    const QStringList expected = {QStringLiteral("61:FIRST"), QStringLiteral("62:SECOND")};
    QCOMPARE(reported, expected);
    QCOMPARE(list.size(), 2);
}

void TestOnvifDiscovery::floodEndsAtItsTime_data()
{
    QTest::addColumn<int>("cameras");
    QTest::newRow("one camera answering without end") << 1;
    QTest::newRow("ever new cameras") << 100000;
}

// Answers that come faster than they are read never hold the search past
// its time: the clock is looked at between them.
void TestOnvifDiscovery::floodEndsAtItsTime()
{
    REQUIRE_NAMESPACE();
    QFETCH(int, cameras);
    // Answers of 8 KB, far costlier to read than to send: they come faster
    // than they are read however busy the machine is.
    SimCamera* camera = startFlood(cameras, 8000);
    QVERIFY(camera);
    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    QElapsedTimer clock;
    clock.start();
    const QList<OnvifDev> list = helper.searchDevices(1500);
    const qint64 elapsed = clock.elapsed();
    // Its 1500 ms, one wait of 200 ms and the datagram at hand; the flood
    // goes on for 20 s.
    QVERIFY2(elapsed < 1500 + 2500, qPrintable(QString::number(elapsed)));
    QVERIFY(!list.isEmpty());
    QCOMPARE(found.size(), list.size());
    if (cameras == 1)
        QCOMPARE(list.first().xaddrs, camera->floodAddress(0));
}

// Ever new cameras answering, each from a host of its own: the first
// thousand are reported and kept, the rest named once in the log. A loaded
// machine may read fewer than a thousand answers in one search; it searches
// again then.
void TestOnvifDiscovery::atMostAThousandCamerasAreReported()
{
    REQUIRE_NAMESPACE();
    SimCamera* camera = startFlood(1500, 0, true);
    QVERIFY(camera);
    bool capped = false;
    for (int search = 0; search < 6 && !capped; ++search) {
        OnvifHelper helper;
        QSignalSpy found(&helper, &OnvifHelper::findDevice);
        LogRecorder log;
        const QList<OnvifDev> list = helper.searchDevices(10000);
        const int logged = log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("超过1000个"))).size();
        QVERIFY2(list.size() <= 1000, qPrintable(QString::number(list.size())));
        QCOMPARE(found.size(), list.size());
        QVERIFY(logged <= 1);
        QSet<QString> distinct;
        for (const OnvifDev& d : list) {
            QVERIFY2(d.xaddrs.startsWith(camera->deviceUrl() + QStringLiteral("/flood")), qPrintable(d.xaddrs));
            distinct.insert(d.xaddrs);
        }
        QCOMPARE(distinct.size(), list.size());
        // Cameras past the thousandth were heard, and named once.
        capped = list.size() == 1000 && logged == 1;
    }
    QVERIFY(capped);
}

// One host naming a thousand addresses: its first kMaxCamerasPerHost are
// cameras, ranked in the order it named them, and what it sends past them
// is not read; the cameras that answer after it are reported as ever,
// each the first of its host.
void TestOnvifDiscovery::aHostNamesItsShareOfCameras()
{
    REQUIRE_NAMESPACE();
    SimCamera* flood = startFlood(1000, 0);
    QVERIFY(flood);
    SimCamera::Config config = flood->config();
    config.floodMs = 0; // each address once, as a host that names them
    flood->setConfig(config);
    // While the host's answers still come or wait to be read.
    QVERIFY(start({62, SimCamera::Discovery::Plain, 300, QStringLiteral("SECOND")}));
    QVERIFY(start({63, SimCamera::Discovery::Plain, 600, QStringLiteral("THIRD")}));
    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    // Ended once the last camera is reported, however busy the machine:
    // what the host sent came before it.
    connect(&helper, &OnvifHelper::findDevice, this, [&](const OnvifDev& dev) {
        if (describe(dev) == QStringLiteral("63:THIRD"))
            helper.stopSearch();
    });
    LogRecorder log;
    const QList<OnvifDev> list = helper.searchDevices(60000);
    QCOMPARE(flood->discoveryReplies(), 1000);
    QStringList others;
    QList<int> floodRanks;
    for (const OnvifDev& d : list) {
        if (d.xaddrs.startsWith(flood->deviceUrl() + QStringLiteral("/flood"))) {
            floodRanks.append(d.hostRank);
            continue;
        }
        QCOMPARE(d.hostRank, 0);
        others.append(describe(d));
    }
    QCOMPARE(others, QStringList({QStringLiteral("62:SECOND"), QStringLiteral("63:THIRD")}));
    QList<int> ranks;
    for (int i = 0; i < OnvifHelper::kMaxCamerasPerHost; ++i)
        ranks.append(i);
    QCOMPARE(floodRanks, ranks);
    QCOMPARE(found.size(), list.size());
    const QString floodHost = flood->address().toString();
    QCOMPARE(log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF主机"))),
             QStringList{QStringLiteral("ONVIF主机%1名下的摄像头已有%2个，其余应答不再读取")
                             .arg(floodHost)
                             .arg(OnvifHelper::kMaxCamerasPerHost)});
}

// A 16-channel encoder on one address answers once per channel (on every
// link), each channel its own service on its own port: sixteen cameras,
// ranked 0 to 15 in the order they were heard; the camera beside it is
// its host's first.
void TestOnvifDiscovery::eachChannelOfAnEncoderIsACamera()
{
    REQUIRE_NAMESPACE();
    SimEncoder encoder(m_thread.get(), 16);
    SimCamera::Config config;
    config.password = QStringLiteral("cam4444");
    config.hardware = QStringLiteral("ENC-16");
    const auto shutdown = qScopeGuard([&] { encoder.shutdown(); });
    QVERIFY(encoder.start(SimAddress::node(61), config));
    QVERIFY(start({62, SimCamera::Discovery::Plain, 100, QStringLiteral("SECOND")}));
    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    // Ended once all are reported, however busy the machine; each answers
    // on every link, the repeats passed over.
    connect(&helper, &OnvifHelper::findDevice, this, [&] {
        if (found.size() == 17)
            QTimer::singleShot(500, &helper, [&] { helper.stopSearch(); });
    });
    const QList<OnvifDev> list = helper.searchDevices(60000);
    QStringList channels;
    int second = 0;
    for (const OnvifDev& d : list) {
        if (describe(d) == QStringLiteral("62:SECOND")) {
            QCOMPARE(d.hostRank, 0);
            ++second;
            continue;
        }
        QCOMPARE(d.hardware, QStringLiteral("ENC-16"));
        QCOMPARE(d.hostRank, channels.size());
        channels.append(d.xaddrs);
    }
    QCOMPARE(second, 1);
    QStringList expected = encoder.deviceUrls();
    expected.sort();
    channels.sort();
    QCOMPARE(channels, expected);
    QCOMPARE(found.size(), 17);
}

// A host that sends each of its hundred cameras' answer eight times in a
// row (800 answers, some 1 MB, all waiting to be read) has its share of
// answers read, and the rest passed over unread: the cameras of its first
// 512 answers, said once in the log; the camera that answers after it is
// reported.
void TestOnvifDiscovery::aHostRepeatingItselfIsReadItsShare()
{
    REQUIRE_NAMESPACE();
    REQUIRE_BUFFER();
    SimCamera* flood = startFlood(100, 0);
    QVERIFY(flood);
    SimCamera::Config config = flood->config();
    config.floodMs = 0;
    config.floodRepeats = 8;
    flood->setConfig(config);
    QVERIFY(start({62, SimCamera::Discovery::Plain, 300, QStringLiteral("SECOND")}));
    OnvifHelper helper;
    // Ended once the camera after it is reported, however busy the
    // machine: what the host had sent by then came before it.
    int sentBefore = 0;
    connect(&helper, &OnvifHelper::findDevice, this, [&](const OnvifDev& dev) {
        if (describe(dev) == QStringLiteral("62:SECOND")) {
            sentBefore = flood->discoveryReplies();
            helper.stopSearch();
        }
    });
    LogRecorder log;
    const QList<OnvifDev> list = helper.searchDevices(60000);
    QCOMPARE(sentBefore, 800);
    QStringList others;
    int floodCameras = 0;
    for (const OnvifDev& d : list) {
        if (d.xaddrs.startsWith(flood->deviceUrl() + QStringLiteral("/flood")))
            ++floodCameras;
        else
            others.append(describe(d));
    }
    QCOMPARE(others, QStringList{QStringLiteral("62:SECOND")});
    QCOMPARE(floodCameras, OnvifHelper::kMaxAnswersPerHost / 8);
    QCOMPARE(log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF主机"))),
             QStringList{QStringLiteral("ONVIF主机%1的应答已读%2个，其余不再读取")
                             .arg(flood->address().toString())
                             .arg(OnvifHelper::kMaxAnswersPerHost)});
}

// A thousand cameras answering at once, each from a host of its own, while
// the thread is busy elsewhere (here the slot of the first camera found
// holds it until every answer was sent): their answers wait to be read,
// none lost.
void TestOnvifDiscovery::answersWaitWhileTheThreadIsBusy()
{
    REQUIRE_NAMESPACE();
    REQUIRE_BUFFER();
    // Answers of some 3 KB, as cameras of many scopes send.
    constexpr int kCameras = OnvifHelper::kMaxCameras;
    SimCamera* flood = startFlood(kCameras, 2000, true);
    QVERIFY(flood);
    SimCamera::Config config = flood->config();
    config.floodMs = 0; // each once
    flood->setConfig(config);
    OnvifHelper helper;
    int reported = 0;
    connect(&helper, &OnvifHelper::findDevice, this, [&](const OnvifDev&) {
        if (++reported == 1) {
            const QDeadlineTimer bound(60000);
            while (flood->discoveryReplies() < kCameras && !bound.hasExpired())
                QThread::msleep(10);
        }
        if (reported == kCameras)
            helper.stopSearch();
    });
    const QList<OnvifDev> list = helper.searchDevices(60000);
    QCOMPARE(flood->discoveryReplies(), kCameras);
    QCOMPARE(list.size(), kCameras);
}

// An answer of one element of 1,000 attributes (9 KB) is refused by the
// count before any parser, logged as garbage; the search goes on.
void TestOnvifDiscovery::attributeFloodIsGarbage()
{
    REQUIRE_NAMESPACE();
    SimCamera* flood = start({61, SimCamera::Discovery::Attributes, 0, QStringLiteral("FLOOD")});
    QVERIFY(flood);
    SimCamera::Config config = flood->config();
    config.attributeFlood = 1000;
    flood->setConfig(config);
    QVERIFY(start({62, SimCamera::Discovery::Plain, 1000, QStringLiteral("PLAIN")}));
    OnvifHelper helper;
    QSignalSpy found(&helper, &OnvifHelper::findDevice);
    LogRecorder log;
    const QList<OnvifDev> list = helper.searchDevices(5000);
    QCOMPARE(list.size(), 1);
    QCOMPARE(describe(list.first()), QStringLiteral("62:PLAIN"));
    QCOMPARE(found.size(), 1);
    const QStringList garbage =
        log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to parse discovery response:")));
    QVERIFY(!garbage.isEmpty());
    QVERIFY(garbage.size() <= flood->discoveryReplies());
    // What it sent, refused by the count.
    OnvifAnswerReader reader({{QStringLiteral("ProbeMatch")}, {}, {}});
    OnvifCodec::readWhole(&reader, garbage.first().mid(garbage.first().indexOf(QLatin1Char('<'))).toUtf8());
    QCOMPARE(reader.state(), OnvifAnswerReader::State::Refused);
    QCOMPARE(reader.error(), QStringLiteral("more than 256 attributes in one element"));
}

// The dialog ends a search when it is closed: searchDevices returns at once
// with what it had, reporting nothing more.
void TestOnvifDiscovery::stopSearchEndsItAtOnce()
{
    REQUIRE_NAMESPACE();
    QVERIFY(start({61, SimCamera::Discovery::Plain, 0, QStringLiteral("FIRST")}));
    QVERIFY(start({62, SimCamera::Discovery::Plain, 300, QStringLiteral("SECOND")}));
    OnvifHelper helper;
    QStringList reported;
    connect(&helper, &OnvifHelper::findDevice, this, [&](const OnvifDev& dev) {
        reported.append(describe(dev));
        helper.stopSearch();
    });
    // Were the stop not heard, the search would run its minute and report both.
    const QList<OnvifDev> list = helper.searchDevices(60000);
    QCOMPARE(reported, QStringList{QStringLiteral("61:FIRST")});
    QCOMPARE(list.size(), 1);
}

// While no answer is pending the event loop runs, so that what the slot
// started (the dialog's stream chains) goes on, and the window repaints.
void TestOnvifDiscovery::eventLoopRunsWhileListening()
{
    REQUIRE_NAMESPACE();
    SimCamera* camera = start({61, SimCamera::Discovery::Silent, 0, QString()});
    QVERIFY(camera);
    OnvifHelper helper;
    bool ran = false;
    // The timer's slot ends the search: were the loop not run while
    // listening, the search would take its whole minute, however fast the
    // machine.
    QTimer::singleShot(0, this, [&] {
        ran = true;
        helper.stopSearch();
    });
    QVERIFY(helper.searchDevices(60000).isEmpty());
    QVERIFY(ran);
}

void TestOnvifDiscovery::dialectsAreHeard_data()
{
    QTest::addColumn<SimCamera::Dialect>("dialect");
    SimCamera::Dialect d;
    QTest::newRow("SOAP-ENV: and d:") << d;
    d.discovery = QStringLiteral("wsdd");
    QTest::newRow("SOAP-ENV: and wsdd:") << d;
    d.envelope = QStringLiteral("env");
    QTest::newRow("env: and wsdd:") << d;
    d.envelope = QStringLiteral("s");
    d.discovery = QStringLiteral("d");
    QTest::newRow("s: and d:") << d;
    d.utf16Declared = true;
    QTest::newRow("s: and d:, UTF-8 bytes declared utf-16") << d;
}

// Discovery answers as the firmware of several makes writes them; a
// datagram is XML bytes, read as a parser reads them, so an answer whose
// declaration names utf-16 over UTF-8 bytes is no XML.
void TestOnvifDiscovery::dialectsAreHeard()
{
    REQUIRE_NAMESPACE();
    QFETCH(SimCamera::Dialect, dialect);
    SimCamera* camera = start({61, SimCamera::Discovery::Plain, 0, QStringLiteral("DS-2CD2T47G2")});
    QVERIFY(camera);
    SimCamera::Config config = camera->config();
    config.dialect = dialect;
    camera->setConfig(config);
    if (dialect.utf16Declared)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to parse discovery response:")));
    OnvifHelper helper;
    const QList<OnvifDev> list = helper.searchDevices(3000);
    QStringList returned;
    for (const OnvifDev& d : list)
        returned.append(describe(d));
    QCOMPARE(returned, dialect.utf16Declared ? QStringList() : QStringList{QStringLiteral("61:DS-2CD2T47G2")});
}

QTEST_GUILESS_MAIN(TestOnvifDiscovery)
#include "tst_onvifdiscovery.moc"
