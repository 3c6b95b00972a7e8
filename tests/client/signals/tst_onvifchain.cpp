// The stream-address chain (GetCapabilities, GetProfiles, GetStreamUri per
// profile) against simulated cameras over HTTP on loopback: what reaches
// them, how they refuse, and how the chain ends when they misbehave.

#include "signals/onvifcodec.h"
#include "signals/onvifhelper.h"

#include "httpanswers.h"
#include "logrecorder.h"
#include "simaddress.h"
#include "simcamera.h"
#include "simonvif.h"
#include "simthread.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <numeric>

namespace {

const QString& kSoap = SimOnvif::soap;
const QString& kWsse = SimOnvif::secext;
const QString& kTds = SimOnvif::device;
const QString& kTrt = SimOnvif::media;
const QString kPassword = QStringLiteral("cam4444");

using Profiles = QList<SimCamera::Profile>;

using SimOnvif::qualified;

Profiles profiles(int n)
{
    Profiles out;
    for (int i = 1; i <= n; ++i)
        out.append({QStringLiteral("Profile_%1").arg(i),
                    QStringLiteral("rtsp://192.168.1.64:554/Streaming/Channels/10%1?transportmode=unicast&profile=Profile_%1").arg(i),
                    false});
    return out;
}

// A camera of one profile whose every answer is just under 1 MiB and the
// costliest to read.
SimCamera::Config costlyCamera()
{
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = profiles(1);
    config.costlyAnswers = true;
    return config;
}

// What the chain found, "token=uri" each.
QStringList described(const QList<OnvifStream>& streams)
{
    QStringList out;
    for (const OnvifStream& s : streams)
        out.append(s.token + QLatin1Char('=') + s.uri);
    return out;
}

QList<quint32> operations(const SimCamera* camera)
{
    QList<quint32> ops;
    const QList<SimRequest> log = camera->requests();
    for (const SimRequest& r : log)
        ops.append(r.command);
    return ops;
}

// A scripted misbehaviour of the camera for one row.
enum class Trouble {
    None,
    Garbage,
    Silence,
    Trickle,
    Endless,
    NoMedia,
    Skew,
    SmallSkew,
    WrongPassword,
    OtherUser,
    Attributes, // 100,000 attributes in one element of the answer
};

// The limits of the exchanges that ran into theirs, as logged.
QList<int> loggedTimeouts(const LogRecorder& log)
{
    static const QRegularExpression timeout(QStringLiteral("^ONVIF请求超时：.* (\\d+) ms$"));
    QList<int> limits;
    const QStringList warnings = log.messages(QtWarningMsg, timeout);
    for (const QString& w : warnings)
        limits.append(timeout.match(w).captured(1).toInt());
    return limits;
}

} // namespace

Q_DECLARE_METATYPE(Profiles)
Q_DECLARE_METATYPE(Trouble)
Q_DECLARE_METATYPE(SimCamera::Endless)
Q_DECLARE_METATYPE(SimCamera::Dialect)

class TestOnvifChain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chain_data();
    void chain();
    void firstStream_data();
    void firstStream();
    void wholeChainHasOneLimit_data();
    void wholeChainHasOneLimit();
    void eachWaitIsCutToWhatIsLeft_data();
    void eachWaitIsCutToWhatIsLeft();
    void chainsRunSeveralAtOnce();
    void endlessAnswersAreCutAsTheyCome_data();
    void endlessAnswersAreCutAsTheyCome();
    void costlyAnswersAreReadASliceAtATime();
    void answersInAreReadByTheChainsEnd_data();
    void answersInAreReadByTheChainsEnd();
    void costlyCamerasAreReadOneAfterAnother();
    void cheapAnswersAreNotKeptBehindCostlyOnes();
    void realShapes_data();
    void realShapes();
    void httpAnswersOverASocket_data();
    void httpAnswersOverASocket();
    void stoppedChainsEndWithoutACall_data();
    void stoppedChainsEndWithoutACall();
    void requestsAsCamerasReadThem();
    void mediaAddressNamesBothServices();
    void environmentProxyIsNotUsed();
    void replayedTokenIsRefused();
    void ptzRequestsReachTheCamera();
    void nothingListens();

private:
    SimCamera* startCamera(const SimCamera::Config& config);
    // A plain camera of the password with that many profiles.
    SimCamera* startCamera(int profileCount);

    std::unique_ptr<SimThread> m_thread;
    SimCamera* m_camera = nullptr;
    QList<SimCamera*> m_others;
};

void TestOnvifChain::init()
{
    m_thread = std::make_unique<SimThread>();
    OnvifHelper::setPostTimeout(0);
    // The chain's own limit is set by the tests about it: elsewhere a busy
    // machine must not run into it.
    OnvifHelper::setChainTimeout(10 * 60 * 1000);
}

void TestOnvifChain::cleanup()
{
    if (m_camera)
        m_camera->shutdown();
    m_camera = nullptr;
    for (SimCamera* c : qAsConst(m_others))
        c->shutdown();
    m_others.clear();
    m_thread.reset();
    OnvifHelper::setPostTimeout(0);
    OnvifHelper::setChainTimeout(0);
}

SimCamera* TestOnvifChain::startCamera(const SimCamera::Config& config)
{
    m_camera = m_thread->create<SimCamera>();
    m_camera->setConfig(config);
    if (!m_camera->listen(SimAddress::node(54), 0))
        return nullptr;
    return m_camera;
}

SimCamera* TestOnvifChain::startCamera(int profileCount)
{
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = profiles(profileCount);
    return startCamera(config);
}

void TestOnvifChain::chain_data()
{
    QTest::addColumn<Profiles>("cameraProfiles");
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<int>("troubleOp");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("streams");
    QTest::addColumn<QList<quint32>>("ops");
    QTest::addColumn<QStringList>("refusals");

    using C = SimCamera;
    const QList<quint32> capsOnly = {C::GetCapabilities};
    const QList<quint32> capsProfiles = {C::GetCapabilities, C::GetProfiles};
    const QList<quint32> two = {C::GetCapabilities, C::GetProfiles, C::GetStreamUri, C::GetStreamUri};
    const Profiles p2 = profiles(2);
    const QStringList both = {QStringLiteral("Profile_1=") + p2.at(0).uri, QStringLiteral("Profile_2=") + p2.at(1).uri};
    Profiles firstFails = p2;
    firstFails[0].failing = true;

    QTest::newRow("no profiles") << Profiles() << Trouble::None << 0 << false << QStringList() << capsProfiles
                                 << QStringList();
    QTest::newRow("one profile") << profiles(1) << Trouble::None << 0 << true << QStringList(both.mid(0, 1))
                                 << QList<quint32>{C::GetCapabilities, C::GetProfiles, C::GetStreamUri} << QStringList();
    QTest::newRow("two profiles") << p2 << Trouble::None << 0 << true << both << two << QStringList();
    QTest::newRow("one of two fails") << firstFails << Trouble::None << 0 << true << QStringList(both.mid(1)) << two
                                      << QStringList();
    QTest::newRow("wrong password") << p2 << Trouble::WrongPassword << 0 << false << QStringList() << capsOnly
                                    << QStringList{QStringLiteral("digest")};
    QTest::newRow("other user") << p2 << Trouble::OtherUser << 0 << false << QStringList() << capsOnly
                                << QStringList{QStringLiteral("user")};
    QTest::newRow("camera clock an hour ahead") << p2 << Trouble::Skew << 0 << false << QStringList() << capsOnly
                                                << QStringList{QStringLiteral("clock")};
    QTest::newRow("camera clock two minutes ahead") << p2 << Trouble::SmallSkew << 0 << true << both << two
                                                    << QStringList();
    QTest::newRow("no Media") << p2 << Trouble::NoMedia << 0 << false << QStringList() << capsOnly << QStringList();
    QTest::newRow("garbage with 200 for capabilities") << p2 << Trouble::Garbage << int(C::GetCapabilities) << false
                                                       << QStringList() << capsOnly << QStringList();
    QTest::newRow("garbage with 200 for profiles") << p2 << Trouble::Garbage << int(C::GetProfiles) << false
                                                   << QStringList() << capsProfiles << QStringList();
    QTest::newRow("garbage with 200 for one stream") << p2 << Trouble::Garbage << int(C::GetStreamUri) << true
                                                     << QStringList(both.mid(1)) << two << QStringList();
    QTest::newRow("silence for capabilities") << p2 << Trouble::Silence << int(C::GetCapabilities) << false
                                              << QStringList() << capsOnly << QStringList();
    QTest::newRow("silence for one stream") << p2 << Trouble::Silence << int(C::GetStreamUri) << true << QStringList(both.mid(1))
                                            << two << QStringList();
    QTest::newRow("trickled profiles") << p2 << Trouble::Trickle << int(C::GetProfiles) << false << QStringList()
                                       << capsProfiles << QStringList();
    QTest::newRow("endless profiles") << p2 << Trouble::Endless << int(C::GetProfiles) << false << QStringList()
                                      << capsProfiles << QStringList();
    QTest::newRow("endless capabilities") << p2 << Trouble::Endless << int(C::GetCapabilities) << false
                                          << QStringList() << capsOnly << QStringList();
    // What a camera's answers make us hold is bounded: its first 64
    // profiles are asked, no more.
    const Profiles p70 = profiles(70);
    QStringList first64;
    QList<quint32> ops64 = capsProfiles;
    for (int i = 0; i < 64; ++i) {
        first64.append(p70.at(i).token + QLatin1Char('=') + p70.at(i).uri);
        ops64.append(C::GetStreamUri);
    }
    QTest::newRow("seventy profiles: the first 64 asked") << p70 << Trouble::None << 0 << true << first64 << ops64
                                                          << QStringList();
    // Answers whose parse would cost the square of their size are refused
    // as garbage before they are parsed.
    QTest::newRow("100,000 attributes for capabilities") << p2 << Trouble::Attributes << int(C::GetCapabilities)
                                                         << false << QStringList() << capsOnly << QStringList();
    QTest::newRow("100,000 attributes for profiles") << p2 << Trouble::Attributes << int(C::GetProfiles) << false
                                                     << QStringList() << capsProfiles << QStringList();
}

void TestOnvifChain::chain()
{
    QFETCH(Profiles, cameraProfiles);
    QFETCH(Trouble, trouble);
    QFETCH(int, troubleOp);
    QFETCH(bool, result);
    QFETCH(QStringList, streams);
    QFETCH(QList<quint32>, ops);
    QFETCH(QStringList, refusals);

    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = cameraProfiles;
    config.noMedia = trouble == Trouble::NoMedia;
    if (trouble == Trouble::Skew)
        config.clockSkewSec = 3600;
    if (trouble == Trouble::SmallSkew)
        config.clockSkewSec = 120;
    if (trouble == Trouble::Attributes) {
        config.attributeFlood = 100000;
        config.attributeFloodOperation = SimCamera::Operation(troubleOp);
    }
    SimCamera* camera = startCamera(config);
    QVERIFY(camera);
    switch (trouble) {
    case Trouble::Garbage:
        camera->script([&] {
            SimFault f;
            f.command = troubleOp;
            f.raw = SimCamera::httpAnswer(200, "this is no answer <<<");
            return f;
        }());
        break;
    case Trouble::Silence:
        camera->script(SimFault::silence(troubleOp));
        break;
    case Trouble::Trickle:
        // About 20 s for the whole answer, far past the limit.
        camera->script(SimFault::split(troubleOp, QVector<int>(200, 8).toList(), 100));
        break;
    case Trouble::Endless:
        camera->setEndlessAnswer(SimCamera::Operation(troubleOp), true);
        break;
    default:
        break;
    }
    // Waits that end only by the limit are the default's, which the
    // camera's good answers have too.
    if (trouble == Trouble::Silence || trouble == Trouble::Trickle)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求超时")));
    if (trouble == Trouble::Endless)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF应答超过 1048576 字节")));
    if (cameraProfiles.size() > OnvifHelper::kMaxProfiles)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF设备有%1个媒体配置，只读取前64个")
                                                                  .arg(cameraProfiles.size())));
    // Refused by the count that comes before any parser; a busy machine's
    // camera may take its time to send the 900 KB.
    if (trouble == Trouble::Attributes)
        OnvifHelper::setPostTimeout(60000);
    if (trouble == Trouble::Attributes)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^ONVIF应答无法解析：more than 256 attributes in one element")));

    OnvifHelper helper;
    const QString user = trouble == Trouble::OtherUser ? QStringLiteral("operator") : QStringLiteral("admin");
    const QString password = trouble == Trouble::WrongPassword ? QStringLiteral("cam4445") : kPassword;
    QList<OnvifStream> found;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(helper.getStreamUris(camera->deviceUrl(), user, password, &found), result);
    // A limit ends the exchange, not the camera (the trickle alone would
    // take 20 s).
    if (trouble == Trouble::Silence || trouble == Trouble::Trickle)
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(described(found), streams);
    for (const OnvifStream& s : qAsConst(found)) {
        QVERIFY(s.name.isEmpty());
        QCOMPARE(s.width, 0);
        QCOMPARE(s.height, 0);
    }
    QCOMPARE(operations(camera), ops);
    QCOMPARE(camera->refusals(), refusals);
}

void TestOnvifChain::firstStream_data()
{
    QTest::addColumn<Profiles>("cameraProfiles");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stream"); // "token=uri", empty when none
    QTest::addColumn<int>("asked");      // GetStreamUri requests

    const Profiles p30 = profiles(30);
    Profiles secondGives = profiles(2);
    secondGives[0].failing = true;
    Profiles lastGives = profiles(64);
    Profiles pastTheBound = profiles(65);
    for (int i = 0; i < 63; ++i) {
        lastGives[i].failing = true;
        pastTheBound[i].failing = true;
    }
    pastTheBound[63].failing = true;
    auto described = [](const SimCamera::Profile& p) { return p.token + QLatin1Char('=') + p.uri; };

    QTest::newRow("thirty profiles: the first") << p30 << kPassword << described(p30.first()) << 1;
    QTest::newRow("the first gives none, the second") << secondGives << kPassword << described(secondGives.at(1)) << 2;
    QTest::newRow("the 64th gives one") << lastGives << kPassword << described(lastGives.at(63)) << 64;
    QTest::newRow("none of the first 64, the 65th would") << pastTheBound << kPassword << QString() << 64;
    QTest::newRow("no profiles") << Profiles() << kPassword << QString() << 0;
    QTest::newRow("wrong password") << p30 << QStringLiteral("cam4445") << QString() << 0;
}

// The dialog's chain: it ends at the first profile that gives an address.
void TestOnvifChain::firstStream()
{
    QFETCH(Profiles, cameraProfiles);
    QFETCH(QString, password);
    QFETCH(QString, stream);
    QFETCH(int, asked);
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = cameraProfiles;
    SimCamera* camera = startCamera(config);
    QVERIFY(camera);
    if (cameraProfiles.size() > OnvifHelper::kMaxProfiles)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF设备有%1个媒体配置，只读取前64个")
                                                                  .arg(cameraProfiles.size())));
    OnvifHelper helper;
    OnvifStream found;
    QCOMPARE(helper.getFirstStreamUri(camera->deviceUrl(), QStringLiteral("admin"), password, &found),
             !stream.isEmpty());
    if (!stream.isEmpty())
        QCOMPARE(found.token + QLatin1Char('=') + found.uri, stream);
    QCOMPARE(camera->requestCount(SimCamera::GetStreamUri), asked);
    QCOMPARE(camera->requestCount(SimCamera::GetProfiles), password == kPassword ? 1 : 0);
}

void TestOnvifChain::wholeChainHasOneLimit_data()
{
    QTest::addColumn<bool>("firstOnly");
    QTest::newRow("the dialog's chain") << true;
    QTest::newRow("every stream") << false;
}

// A camera that lets every GetStreamUri run into the exchange's limit: the
// chain as a whole still ends by its own limit, not after 64 of them.
void TestOnvifChain::wholeChainHasOneLimit()
{
    QFETCH(bool, firstOnly);
    SimCamera* camera = startCamera(OnvifHelper::kMaxProfiles);
    QVERIFY(camera);
    camera->script(SimFault::silence(SimCamera::GetStreamUri, OnvifHelper::kMaxProfiles));
    // 64 exchanges of two seconds would take two minutes: the chain's 9 s
    // end it. The camera's good answers have two seconds each.
    OnvifHelper::setPostTimeout(2000);
    OnvifHelper::setChainTimeout(9000);

    OnvifHelper helper;
    LogRecorder log;
    bool had = false;
    if (firstOnly) {
        OnvifStream found;
        had = helper.getFirstStreamUri(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found);
    } else {
        QList<OnvifStream> found;
        had = helper.getStreamUris(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found);
    }
    QVERIFY(!had);
    // The exchanges run one after another, each into its wait: together no
    // longer than the chain's time, so at most 4 whole ones and one cut.
    // Each of them reached the camera, which counts it in its own time.
    const QList<int> limits = loggedTimeouts(log);
    QTRY_COMPARE_WITH_TIMEOUT(camera->requestCount(SimCamera::GetStreamUri), limits.size(), 60000);
    const int asked = limits.size();
    QVERIFY2(asked >= 2 && asked <= 5, qPrintable(QString::number(asked)));
    QVERIFY2(std::accumulate(limits.cbegin(), limits.cend(), 0) <= 9000,
             qPrintable(QString::number(std::accumulate(limits.cbegin(), limits.cend(), 0))));

    // The limit is the chain's: the next chain has its whole time again.
    camera->clearFaults();
    camera->script(SimFault::silence(SimCamera::GetStreamUri, 2));
    OnvifStream found;
    QVERIFY(helper.getFirstStreamUri(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found));
}

void TestOnvifChain::eachWaitIsCutToWhatIsLeft_data()
{
    QTest::addColumn<int>("chainMs");
    QTest::addColumn<int>("endMs"); // the caller's end; -1 for none
    QTest::newRow("by the chain's own limit") << 500 << -1;
    QTest::newRow("by the caller's end") << 60000 << 500;
}

// An exchange waits no longer than what is left of its chain: a camera
// that accepts and never answers holds the chain's time, not the
// exchange's.
void TestOnvifChain::eachWaitIsCutToWhatIsLeft()
{
    QFETCH(int, chainMs);
    QFETCH(int, endMs);
    SimCamera* camera = startCamera(1);
    QVERIFY(camera);
    camera->script(SimFault::silence(SimCamera::GetCapabilities));
    OnvifHelper::setPostTimeout(5000);
    OnvifHelper::setChainTimeout(chainMs);
    LogRecorder log;

    OnvifHelper helper;
    if (endMs < 0) {
        OnvifStream found;
        QVERIFY(!helper.getFirstStreamUri(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found));
    } else {
        bool ended = false;
        helper.readStreamsLater(camera->deviceUrl(), QStringLiteral("admin"), kPassword, 1, QDeadlineTimer(endMs),
                                [&](const QList<OnvifStream>& streams) {
                                    QVERIFY(streams.isEmpty());
                                    ended = true;
                                });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
    }
    const QList<int> limits = loggedTimeouts(log);
    QCOMPARE(limits.size(), 1);
    QVERIFY2(limits.first() > 0 && limits.first() <= 500, qPrintable(QString::number(limits.first())));
    QTRY_COMPARE_WITH_TIMEOUT(camera->requests().size(), 1, 60000);
}

// The dialog's chains run side by side on the event loop: each camera's
// wait overlaps the others'.
void TestOnvifChain::chainsRunSeveralAtOnce()
{
    SimCamera* camera = startCamera(1);
    QVERIFY(camera);
    // Far longer than sending the requests takes, however busy the machine.
    SimFault slow = SimFault::delay(SimFault::AnyCommand, 1500);
    slow.times = -1;
    camera->script(slow);
    OnvifHelper helper;
    constexpr int kChains = 4;
    QList<QStringList> done;
    bool returned = false;
    for (int i = 0; i < kChains; ++i) {
        helper.readStreamsLater(camera->deviceUrl(), QStringLiteral("admin"), kPassword, 1,
                                QDeadlineTimer(QDeadlineTimer::Forever), [&](const QList<OnvifStream>& streams) {
                                    QVERIFY(returned);
                                    done.append(described(streams));
                                });
    }
    returned = true;
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), kChains, 60000);
    for (const QStringList& streams : qAsConst(done))
        QCOMPARE(streams, QStringList{QStringLiteral("Profile_1=") + profiles(1).first().uri});
    // Every chain's first request came before any chain's second.
    const QList<quint32> ops = operations(camera);
    QCOMPARE(ops.mid(0, kChains), QVector<quint32>(kChains, SimCamera::GetCapabilities).toList());
    QCOMPARE(ops.size(), 3 * kChains);
}

void TestOnvifChain::endlessAnswersAreCutAsTheyCome_data()
{
    QTest::addColumn<SimCamera::Endless>("how");
    QTest::addColumn<int>("operation");
    using E = SimCamera::Endless;
    const struct {
        const char* name;
        E how;
    } kinds[] = {{"until the close", E::UntilClose}, {"chunked", E::Chunked},      {"one-byte chunks", E::TinyChunks},
                 {"a length past any limit", E::Announced}, {"headers", E::Head}, {"a chunk size line", E::ChunkExtension},
                 {"trailers", E::Trailers}};
    for (const auto& k : kinds) {
        QTest::addRow("%s, capabilities", k.name) << k.how << int(SimCamera::GetCapabilities);
        QTest::addRow("%s, profiles", k.name) << k.how << int(SimCamera::GetProfiles);
    }
}

// An answer without end, however it is framed, is cut by its bytes as they
// come, not by the exchange's time: what the helper holds of it stays
// within a few times the answer's limit, and its connection is closed.
void TestOnvifChain::endlessAnswersAreCutAsTheyCome()
{
    QFETCH(SimCamera::Endless, how);
    QFETCH(int, operation);
    SimCamera* camera = startCamera(2);
    QVERIFY(camera);
    camera->setEndlessAnswer(SimCamera::Operation(operation), how);
    // Only the bytes can end it here.
    OnvifHelper::setPostTimeout(10 * 60 * 1000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF应答(超过 1048576 字节|无效)")));
    OnvifHelper helper;
    QList<OnvifStream> found;
    QVERIFY(!helper.getStreamUris(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found));
    QVERIFY(found.isEmpty());
    QVERIFY2(helper.peakHeldBytes() <= 4 * OnvifHelper::kMaxAnswerBytes, qPrintable(QString::number(helper.peakHeldBytes())));
    QCOMPARE(helper.heldBytes(), 0);
    QCOMPARE(camera->requestCount(SimCamera::GetStreamUri), 0);
    QTRY_COMPARE_WITH_TIMEOUT(camera->connectionCount(), 0, 60000);
}

// Answers of just under 1 MiB that are the costliest to read: the chain
// still reads them, a slice at a time, the event loop turning between
// slices (here a slice is the smallest piece of work: some 700 tags and 128
// pieces of 16 K for each answer), however the bytes came.
void TestOnvifChain::costlyAnswersAreReadASliceAtATime()
{
    SimCamera* camera = startCamera(costlyCamera());
    QVERIFY(camera);
    OnvifHelper::setPostTimeout(10 * 60 * 1000);
    OnvifHelper::setReadSlice(0);
    const auto restore = qScopeGuard([] { OnvifHelper::setReadSlice(-1); });
    OnvifHelper helper;
    // Turns of the event loop at which the helper held less than at the
    // turn before: reading went on between them.
    int turns = 0;
    qint64 held = 0;
    QTimer turn;
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] {
        if (helper.heldBytes() < held)
            ++turns;
        held = helper.heldBytes();
    });
    QList<OnvifStream> found;
    bool ended = false;
    helper.readStreamsLater(camera->deviceUrl(), QStringLiteral("admin"), kPassword, 1,
                            QDeadlineTimer(QDeadlineTimer::Forever), [&](const QList<OnvifStream>& streams) {
                                found = streams;
                                ended = true;
                            });
    turn.start();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10 * 60 * 1000);
    turn.stop();
    QCOMPARE(described(found), QStringList{QStringLiteral("Profile_1=") + profiles(1).first().uri});
    // Far more than the pieces the bytes came in (64 K at most).
    QVERIFY2(turns >= 3 * 300, qPrintable(QString::number(turns)));
    QVERIFY2(helper.peakHeldBytes() <= 4 * OnvifHelper::kMaxAnswerBytes, qPrintable(QString::number(helper.peakHeldBytes())));
}

void TestOnvifChain::answersInAreReadByTheChainsEnd_data()
{
    QTest::addColumn<bool>("read");
    QTest::newRow("read after the exchange's wait") << true;
    QTest::newRow("cut at the chain's end") << false;
}

// An answer whose bytes all came within the exchange's wait is the
// helper's to read, by the chain's end: here the thread is held, once the
// capabilities answer is in and being read, past that wait (or past the
// chain's end), and reading it goes on a piece at a time after that. The
// camera has the whole wait to send its answer, however busy the machine:
// the hold is counted from what the exchange itself has waited.
void TestOnvifChain::answersInAreReadByTheChainsEnd()
{
    QFETCH(bool, read);
    SimCamera* camera = startCamera(costlyCamera());
    QVERIFY(camera);
    constexpr int kWaitMs = 15000;
    OnvifHelper::setPostTimeout(kWaitMs);
    OnvifHelper::setChainTimeout(read ? 10 * 60 * 1000 : kWaitMs);
    OnvifHelper::setReadSlice(0);
    const auto restore = qScopeGuard([] { OnvifHelper::setReadSlice(-1); });
    if (!read)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF应答未能读完")));
    LogRecorder log;
    OnvifHelper helper;
    // Made before the chain's own: it ends no later.
    const QDeadlineTimer chainEnd(kWaitMs, Qt::PreciseTimer);
    QList<OnvifStream> found;
    bool ended = false;
    const int chain = helper.readStreamsLater(camera->deviceUrl(), QStringLiteral("admin"), kPassword, 1,
                                              QDeadlineTimer(QDeadlineTimer::Forever),
                                              [&](const QList<OnvifStream>& streams) {
                                                  found = streams;
                                                  ended = true;
                                              });
    qint64 waited = -1; // what the exchange had waited, as last seen
    QElapsedTimer sinceSeen;
    bool held = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        const qint64 now = helper.chainWaitMs(chain);
        if (now >= 0) {
            waited = now;
            sinceSeen.start();
        } else if (waited >= 0 && !held) {
            held = true;
            const qint64 waitLeft = kWaitMs - waited - sinceSeen.elapsed();
            QThread::msleep(quint64(qMax<qint64>(0, read ? waitLeft : chainEnd.remainingTime()) + 200));
        }
    });
    watch.start();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10 * 60 * 1000);
    watch.stop();
    QVERIFY(held);
    const QStringList cut = log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF应答未能读完")));
    if (read) {
        QCOMPARE(described(found), QStringList{QStringLiteral("Profile_1=") + profiles(1).first().uri});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    } else {
        QVERIFY(found.isEmpty());
        QCOMPARE(cut.size(), 1);
        QCOMPARE(camera->requestCount(SimCamera::GetStreamUri), 0);
    }
    QVERIFY(loggedTimeouts(log).isEmpty());
}

// Cameras whose every answer is the costliest to read, asked at once: the
// answers are read camera by camera, in the order the chains started, so
// that the first camera is through before the others' second questions,
// and an end would cut off only the last cameras, not every one.
void TestOnvifChain::costlyCamerasAreReadOneAfterAnother()
{
    const SimCamera::Config config = costlyCamera();
    QList<SimCamera*> cameras = {startCamera(config)};
    for (int node : {55, 56}) {
        m_others.append(m_thread->create<SimCamera>());
        m_others.last()->setConfig(config);
        QVERIFY(m_others.last()->listen(SimAddress::node(node), 0));
        cameras.append(m_others.last());
    }
    QVERIFY(cameras.first());
    // Only the reading is looked at here.
    OnvifHelper::setPostTimeout(10 * 60 * 1000);
    OnvifHelper helper;
    QList<int> ended;
    int othersAsked = -1; // the others' second questions, as the first ended
    for (int i = 0; i < cameras.size(); ++i) {
        helper.readStreamsLater(cameras.at(i)->deviceUrl(), QStringLiteral("admin"), kPassword, 1,
                                QDeadlineTimer(QDeadlineTimer::Forever), [&, i](const QList<OnvifStream>& streams) {
                                    if (ended.isEmpty())
                                        othersAsked = cameras.at(1)->requestCount(SimCamera::GetProfiles)
                                            + cameras.at(2)->requestCount(SimCamera::GetProfiles);
                                    QCOMPARE(streams.size(), 1);
                                    ended.append(i);
                                });
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 10 * 60 * 1000);
    QCOMPARE(ended, (QList<int>{0, 1, 2}));
    // The second may have been read a little while the first's answers
    // were on their way; read in turn, both would have been asked.
    QVERIFY2(othersAsked <= 1, qPrintable(QString::number(othersAsked)));
}

// Cameras whose every answer is the costliest to read, asked first, and a
// good camera asked after them: every answer has its first reading in
// turns, so that the good camera's chain is through while every costly one
// is still being read, and an end would cut off the costly ones, not the
// good one.
void TestOnvifChain::cheapAnswersAreNotKeptBehindCostlyOnes()
{
    QList<SimCamera*> cameras = {startCamera(costlyCamera())};
    QVERIFY(cameras.first());
    SimCamera::Config good;
    good.password = kPassword;
    good.profiles = profiles(1);
    for (int node : {55, 56, 57}) {
        m_others.append(m_thread->create<SimCamera>());
        m_others.last()->setConfig(node == 57 ? good : costlyCamera());
        QVERIFY(m_others.last()->listen(SimAddress::node(node), 0));
        cameras.append(m_others.last());
    }
    // Only the reading is looked at here.
    OnvifHelper::setPostTimeout(10 * 60 * 1000);
    OnvifHelper helper;
    QList<int> ended;
    for (int i = 0; i < cameras.size(); ++i) {
        helper.readStreamsLater(cameras.at(i)->deviceUrl(), QStringLiteral("admin"), kPassword, 1,
                                QDeadlineTimer(QDeadlineTimer::Forever), [&, i](const QList<OnvifStream>& streams) {
                                    QCOMPARE(streams.size(), 1);
                                    ended.append(i);
                                });
    }
    // The good camera's three answers came while each costly camera's
    // first was being read.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 4, 10 * 60 * 1000);
    QCOMPARE(ended.first(), 3);
}

void TestOnvifChain::realShapes_data()
{
    QTest::addColumn<SimCamera::Dialect>("dialect");
    QTest::addColumn<bool>("rightPassword");
    SimCamera::Dialect d;
    QTest::newRow("SOAP-ENV:") << d << true;
    QTest::newRow("SOAP-ENV:, a SOAP 1.2 fault") << d << false;
    d.envelope = QStringLiteral("env");
    QTest::newRow("env:") << d << true;
    QTest::newRow("env:, a SOAP 1.2 fault") << d << false;
    d.envelope = QStringLiteral("s");
    QTest::newRow("s:") << d << true;
    QTest::newRow("s:, a SOAP 1.2 fault") << d << false;
    d = SimCamera::Dialect();
    d.extensions = true;
    QTest::newRow("extension elements") << d << true;
    d = SimCamera::Dialect();
    d.utf16Declared = true;
    QTest::newRow("UTF-8 bytes declared utf-16") << d << true;
    QTest::newRow("UTF-8 bytes declared utf-16, a fault") << d << false;
    d = SimCamera::Dialect();
    d.gbkNames = true;
    QTest::newRow("GBK names in answers declared UTF-8") << d << true;
    d.envelope = QStringLiteral("env");
    d.extensions = true;
    d.utf16Declared = true;
    QTest::newRow("all of these") << d << true;
}

// Answers as the firmware of several makes writes them: the chain has the
// media address, every profile's token and its stream address.
void TestOnvifChain::realShapes()
{
    QFETCH(SimCamera::Dialect, dialect);
    QFETCH(bool, rightPassword);
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = profiles(2);
    config.dialect = dialect;
    SimCamera* camera = startCamera(config);
    QVERIFY(camera);
    if (!rightPassword)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求失败.* 400 ")));
    const QString password = rightPassword ? kPassword : QStringLiteral("cam4445");
    OnvifHelper helper;
    OnvifServices services;
    QCOMPARE(helper.getMediaAddress(camera->deviceUrl(), QStringLiteral("admin"), password, services), rightPassword);
    if (!rightPassword) {
        QCOMPARE(camera->refusals(), QStringList{QStringLiteral("digest")});
        return;
    }
    QCOMPARE(services.mediaUrl, camera->mediaUrl());
    QList<OnvifStream> found;
    QVERIFY(helper.getStreamUris(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found));
    const Profiles p = profiles(2);
    QCOMPARE(described(found), (QStringList{QStringLiteral("Profile_1=") + p.at(0).uri, QStringLiteral("Profile_2=") + p.at(1).uri}));
    QVERIFY(camera->refusals().isEmpty());
}

void TestOnvifChain::httpAnswersOverASocket_data()
{
    HttpAnswers::addColumns();
    HttpAnswers::addRows();
}

// The answers of the HTTP table, sent by a camera over a real socket in
// seeded random pieces: what the exchange hands on is what the table reads.
void TestOnvifChain::httpAnswersOverASocket()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SimCamera* camera = startCamera(1);
    QVERIFY(camera);
    SimFault answer;
    answer.command = SimCamera::GetCapabilities;
    answer.raw = bytes;
    answer.pieces = HttpAnswers::splits(bytes.size(), qHash(QByteArray(QTest::currentDataTag())),
                                        bytes.size() < 64 * 1024 ? 64 : 64 * 1024);
    if (answer.pieces.size() > 100)
        answer.pieces = answer.pieces.mid(0, 100);
    if (closes)
        answer.closeAfter = bytes.size();
    camera->script(answer);
    const bool answered = state == int(OnvifHttpAnswer::State::Done) && status >= 200 && status <= 299;
    // An answer that never ends waits out the exchange; the others end by
    // their bytes, however long they take to come.
    OnvifHelper::setPostTimeout(state == int(OnvifHttpAnswer::State::More) ? 500 : 60000);
    LogRecorder log;
    OnvifHelper helper;
    const OnvifCodec::Request request = OnvifCodec::getCapabilities();
    QString reply = QStringLiteral("untouched");
    QCOMPARE(helper.postSoap(camera->deviceUrl(), helper.buildSecureEnvelope(request.body, QStringLiteral("admin"), kPassword),
                             request.action, &reply),
             answered);
    QCOMPARE(reply, answered ? QString::fromUtf8(body) : QStringLiteral("untouched"));
    QVERIFY(helper.peakHeldBytes() <= 4 * OnvifHelper::kMaxAnswerBytes);
}

void TestOnvifChain::stoppedChainsEndWithoutACall_data()
{
    QTest::addColumn<bool>("deleteHelper");
    QTest::newRow("stopChains") << false;
    QTest::newRow("the helper deleted") << true;
}

// Chains ended from outside call nothing back and leave no connection.
void TestOnvifChain::stoppedChainsEndWithoutACall()
{
    QFETCH(bool, deleteHelper);
    SimCamera* camera = startCamera(1);
    QVERIFY(camera);
    SimFault silent = SimFault::silence(SimFault::AnyCommand);
    silent.times = -1;
    camera->script(silent);
    auto helper = std::make_unique<OnvifHelper>();
    int called = 0;
    for (int i = 0; i < 3; ++i)
        helper->readStreamsLater(camera->deviceUrl(), QStringLiteral("admin"), kPassword, 1,
                                 QDeadlineTimer(QDeadlineTimer::Forever), [&](const QList<OnvifStream>&) { ++called; });
    QTRY_COMPARE_WITH_TIMEOUT(camera->requestCount(SimCamera::GetCapabilities), 3, 60000);
    if (deleteHelper)
        helper.reset();
    else
        helper->stopChains();
    QTRY_COMPARE_WITH_TIMEOUT(camera->connectionCount(), 0, 60000);
    QTest::qWait(50);
    QCOMPARE(called, 0);
}

void TestOnvifChain::requestsAsCamerasReadThem()
{
    SimCamera* camera = startCamera(2);
    QVERIFY(camera);
    OnvifHelper helper;
    QList<OnvifStream> found;
    QVERIFY(helper.getStreamUris(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found));

    const QList<SimRequest> log = camera->requests();
    QCOMPARE(log.size(), 4);
    const struct {
        const char* path;
        QString action;
        QString operation;
        QString token;
    } expected[] = {
        {SimCamera::kDevicePath, kTds + QStringLiteral("/GetCapabilities"), qualified(kTds, "GetCapabilities"), QString()},
        {SimCamera::kMediaPath, kTrt + QStringLiteral("/GetProfiles"), qualified(kTrt, "GetProfiles"), QString()},
        {SimCamera::kMediaPath, kTrt + QStringLiteral("/GetStreamUri"), qualified(kTrt, "GetStreamUri"),
         QStringLiteral("Profile_1")},
        {SimCamera::kMediaPath, kTrt + QStringLiteral("/GetStreamUri"), qualified(kTrt, "GetStreamUri"),
         QStringLiteral("Profile_2")},
    };
    QSet<QString> nonces;
    for (int i = 0; i < log.size(); ++i) {
        const SimCamera::Request r = SimCamera::readRequest(log.at(i).frame);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray(expected[i].path));
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/soap+xml; charset=utf-8"));
        QCOMPARE(QString::fromUtf8(r.headers.value("soapaction")), expected[i].action);
        QVERIFY(r.xmlOk);
        QCOMPARE(r.operation().qualified(), expected[i].operation);
        if (!expected[i].token.isEmpty())
            QCOMPARE(r.operation().child(kTrt, QStringLiteral("ProfileToken"))->text, expected[i].token);
        // Serialised with one space of indentation.
        QVERIFY2(r.body.contains("\n <s:Header>"), r.body.left(200).constData());
        const SimXmlElement* token = r.envelope.path(
            {qualified(kSoap, "Header"), qualified(kWsse, "Security"), qualified(kWsse, "UsernameToken")});
        QVERIFY(token);
        nonces.insert(token->child(kWsse, QStringLiteral("Nonce"))->text);
    }
    QCOMPARE(nonces.size(), 4); // a token of its own for every request
}

void TestOnvifChain::mediaAddressNamesBothServices()
{
    SimCamera* camera = startCamera(1);
    QVERIFY(camera);
    OnvifHelper helper;
    OnvifServices services;
    QVERIFY(helper.getMediaAddress(camera->deviceUrl(), QStringLiteral("admin"), kPassword, services));
    QCOMPARE(services.deviceUrl, camera->deviceUrl());
    QCOMPARE(services.mediaUrl, camera->mediaUrl());
    QVERIFY(services.ptzUrl.isEmpty() && services.imagingUrl.isEmpty());
}

void TestOnvifChain::environmentProxyIsNotUsed()
{
    // A proxy named by the environment would get the requests and their
    // tokens: here it is a closed port, which fails every request sent to it.
    // Qt passes loopback addresses by any proxy, so the camera listens on an
    // address of the private namespace's links.
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("needs an address that is not loopback: only inside the private network namespace");
    QHostAddress link;
    const QList<QHostAddress> local = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : local)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && link.isNull())
            link = a;
    QVERIFY(!link.isNull());
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(port);
    const QByteArray keep[] = {qgetenv("http_proxy"), qgetenv("no_proxy"), qgetenv("NO_PROXY")};
    qputenv("http_proxy", proxy);
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");

    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = profiles(1);
    m_camera = m_thread->create<SimCamera>();
    m_camera->setConfig(config);
    SimCamera* camera = m_camera;
    QVERIFY(camera->listen(link, 0));
    bool ok = false;
    {
        OnvifHelper helper;
        QList<OnvifStream> found;
        ok = helper.getStreamUris(camera->deviceUrl(), QStringLiteral("admin"), kPassword, &found);
    }
    const char* names[] = {"http_proxy", "no_proxy", "NO_PROXY"};
    for (int i = 0; i < 3; ++i) {
        if (keep[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], keep[i]);
    }
    QVERIFY(ok);
    QCOMPARE(camera->requests().size(), 3);
}

void TestOnvifChain::replayedTokenIsRefused()
{
    SimCamera* camera = startCamera(1);
    QVERIFY(camera);
    OnvifHelper helper;
    const OnvifCodec::Request request = OnvifCodec::getCapabilities();
    const QDomDocument envelope = helper.buildSecureEnvelope(request.body, QStringLiteral("admin"), kPassword);
    QString reply;
    QVERIFY(helper.postSoap(camera->deviceUrl(), envelope, request.action, &reply));
    QVERIFY(reply.contains(QLatin1String("GetCapabilitiesResponse")));
    QString second = QStringLiteral("untouched");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求失败.* 400 ")));
    QVERIFY(!helper.postSoap(camera->deviceUrl(), envelope, request.action, &second));
    QCOMPARE(second, QStringLiteral("untouched"));
    QCOMPARE(camera->refusals(), QStringList{QStringLiteral("replay")});
}

void TestOnvifChain::ptzRequestsReachTheCamera()
{
    SimCamera* camera = startCamera(0);
    QVERIFY(camera);
    const QString ptz = camera->deviceUrl().replace(QLatin1String(SimCamera::kDevicePath), QLatin1String("/onvif/PTZ"));
    OnvifHelper helper;
    // The camera has no PTZ service: each answer is a fault, which is not read.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求失败")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求失败")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求失败")));
    helper.ptzMove(ptz, QStringLiteral("Profile_1"), QStringLiteral("admin"), kPassword, 0.5, -0.5, 3);
    helper.ptzZoom(ptz, QStringLiteral("Profile_1"), QStringLiteral("admin"), kPassword, -1);
    helper.ptzStop(ptz, QStringLiteral("Profile_1"), QStringLiteral("admin"), kPassword, true, true);
    QCOMPARE(operations(camera), (QList<quint32>{SimCamera::ContinuousMove, SimCamera::ContinuousMove, SimCamera::Stop}));
    const QList<SimRequest> log = camera->requests();
    QCOMPARE(SimCamera::readRequest(log.at(0).frame).headers.value("soapaction"),
             QByteArray("http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove"));
    QCOMPARE(SimCamera::readRequest(log.at(2).frame).headers.value("soapaction"),
             QByteArray("http://www.onvif.org/ver20/ptz/wsdl/Stop"));
    QCOMPARE(camera->refusals(), QVector<QString>(3, QStringLiteral("action")).toList());
}

void TestOnvifChain::nothingListens()
{
    QTcpServer closed;
    QVERIFY(closed.listen(SimAddress::node(54), 0));
    const QString url = QStringLiteral("http://%1:%2/onvif/device_service")
                            .arg(SimAddress::nodeText(54))
                            .arg(closed.serverPort());
    closed.close();
    OnvifHelper helper;
    QList<OnvifStream> found;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求失败")));
    QVERIFY(!helper.getStreamUris(url, QStringLiteral("admin"), kPassword, &found));
    QVERIFY(found.isEmpty());
}

QTEST_GUILESS_MAIN(TestOnvifChain)
#include "tst_onvifchain.moc"
