// The picture clients against a simulated preview node over loopback: the
// hello and request bytes, frame ids, frame rates, what a failing link shows,
// relinking after silence and bad answers, a socket error that comes late,
// frames refused by the decoder and the pace they leave their client to,
// beside clients of good nodes, a frame that needs 49 MiB, and how quickly
// a client can be destroyed whatever its node does or its decoder is doing.
// CGetJpg and CGetJpg1 speak the same link.

#include "preview/cgetimage.h"
#include "preview/cgetimage1.h"
#include "preview/cgetjpg.h"
#include "preview/cgetjpg1.h"
#include "preview/framedecoder.h"
#include "preview/imagemetatype.h"
#include "preview/picturechannel.h"
#include "widgettest.h"

#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simjpeg.h"
#include "simpreviewnode.h"
#include "simthread.h"
#include "simwait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ClientLib;

Q_DECLARE_METATYPE(SimFault)

namespace {

enum Kind { Operation, InputPage };

// A trickling node is given up after 1.5 s here rather than 3 s.
constexpr int ShortFrameDeadlineMs = 1500;

SIGNAL_RESOURCE signalAt(const QString& host, int type, int channel, const QString& name = QStringLiteral("测试信号"))
{
    SIGNAL_RESOURCE s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.signalType = type;
    const QByteArray h = host.toUtf8();
    std::memcpy(s.cmd, h.constData(), size_t(qMin(h.size(), 15)));
    qToLittleEndian<qint32>(channel, s.cmd + 20);
    return s;
}

// Written by the picture threads, read by the test's.
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// The picture clients' lines, which come in the preview category.
void recording(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (qstrcmp(ctx.category, "velmorant.preview") == 0) {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
    }
    g_previous(type, ctx, msg);
}

int loggedCount(const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    int n = 0;
    for (const QString& line : qAsConst(g_log))
        n += line.contains(text);
    return n;
}

bool logged(const QString& text)
{
    return loggedCount(text) > 0;
}

// An answer to a frame request carrying these bytes as the frame.
QByteArray frameAnswer(qint32 frameId, const QByteArray& jpeg)
{
    QByteArray answer;
    SimBytes::putI32(answer, frameId);
    SimBytes::putI32(answer, jpeg.size());
    answer.append(8, '\0');
    return answer + jpeg;
}

// A body of `size` bytes sent 100 bytes every 300 ms after the header:
// never quiet for the 500 ms piece wait, and slow to end.
SimFault trickle(int size)
{
    SimFault f;
    f.command = SimPreviewNode::FrameRequest;
    f.bodySize = size;
    f.pieces = QList<int>({PictureLink::HeaderSize});
    for (int i = 0; i < size / 100; ++i)
        f.pieces.append(100);
    f.gapMs = 300;
    return f;
}

// A listener that never takes a connection, its queue of one filled: the
// kernel drops every further handshake, so a connect to it stays pending.
class FullListener
{
public:
    ~FullListener()
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    bool open(const QHostAddress& address, quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        const int listener = newSocket(0);
        const int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 0) != 0)
            return false;
        for (int i = 0; i < 8; ++i) {
            const int client = newSocket(SOCK_NONBLOCK);
            if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                continue;
            if (errno != EINPROGRESS)
                return false;
            pollfd p{client, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0)
                return true; // this one waits: the queue is full
        }
        return false;
    }

private:
    int newSocket(int flags)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
        m_fds.push_back(fd);
        return fd;
    }

    std::vector<int> m_fds;
};

// The frame id of the node's last frame request, -1 before any.
qint32 lastRequestedFrame(SimPreviewNode* node)
{
    const QList<SimRequest> requests = node->requests(SimPreviewNode::FrameRequest);
    return requests.isEmpty() ? -1 : SimPreviewNode::requestedFrameId(requests.last().frame);
}

} // namespace

// Stands for a tile or window on the GUI thread.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QList<QImage> images;
    QList<bool> states;

    int noSignalCount() const
    {
        const QImage noSignal(QStringLiteral(":/image/nosignal.png"));
        int n = 0;
        for (const QImage& img : images)
            n += img == noSignal;
        return n;
    }
    int nullCount() const
    {
        int n = 0;
        for (const QImage& img : images)
            n += img.isNull();
        return n;
    }
    int pictureCount() const
    {
        int n = 0;
        for (const QImage& img : images)
            n += !img.isNull() && img.size() == QSize(480, 270);
        return n;
    }

public slots:
    void updatePixmap(QImage& img) { images.append(img); }
    void connectState(bool isError) { states.append(isError); }
};

// A widget that shows a client's pictures, as a tile or a window does.
class PlaceWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    QList<QImage> images;

public slots:
    void updatePixmap(QImage& img) { images.append(img); }
};

class TestPictureClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void helloAndFirstRequest_data();
    void helloAndFirstRequest();
    void frameIdIsEchoed();
    void setFpsIntervals_data();
    void setFpsIntervals();
    void pauseFollowsTheRate();
    void linkReportedBeforeAnyoneListens();
    void noSignalOnlyAfterALinkThatWasUp();
    void relinkAfterSilence_data();
    void relinkAfterSilence();
    void badAnswersEndTheCycle_data();
    void badAnswersEndTheCycle();
    void largestBodyIsRead();
    void frameBeforeACloseIsShown();
    void splitHeaderIsReadWhole();
    void timedOutWaitIsNotALostLink();
    void tricklingBodyMeetsTheDeadline();
    void failedLinkIsReported();
    void stopEndsAPendingConnect();
    void framesNobodyShowsAreNotDecoded();
    void unshownClientKeepsItsNewestFrame();
    void keptFrameIsShownBeforeAnotherIsAskedFor();
    void failedFramesKeepTheLastPicture_data();
    void failedFramesKeepTheLastPicture();
    void refusedFramesWaitTheirPause();
    void aHeldClientAsksOnceItMayDecode();
    void failingNodesBesideGoodOnes_data();
    void failingNodesBesideGoodOnes();
    void frameNeeding49MiBIsShown();
    void receivingIsCharged();
    void lateSocketErrorKeepsTheNewLink();
    void decodedSizeFollowsThePlaces_data();
    void decodedSizeFollowsThePlaces();
    void grownPlaceIsSharpenedAtOnce();
    void promptDestruction_data();
    void promptDestruction();
    void releaseDoesNotAddUpWaits_data();
    void releaseDoesNotAddUpWaits();
    void releaseDoesNotWaitForDecodes();
    void jpgClient();
    void jpgThreadKeepsTheNewestFrame();

private:
    SimPreviewNode* startNode();
    std::unique_ptr<PictureClient> makeClient(Kind kind, const SIGNAL_RESOURCE& sig, Receiver* receiver);
    // A client of this kind with pictures coming from a fresh node: m_node,
    // m_receiver, m_client.
    bool startFlow(Kind kind);

    SimPreviewNode* m_node = nullptr;
    Receiver m_receiver;
    std::unique_ptr<PictureClient> m_client;

    SimThread* m_thread = nullptr;
    QList<SimPreviewNode*> m_nodes;
    int m_nextAddress = 10;
};

void TestPictureClients::initTestCase()
{
    PictureChannel::setFrameDeadlineMs(ShortFrameDeadlineMs);
    QLoggingCategory::setFilterRules(QStringLiteral("velmorant.preview.debug=true"));
    registerImageReferenceType();
    TessafoldManage::getInstance();
    m_thread = new SimThread;
    g_previous = qInstallMessageHandler(recording);
}

void TestPictureClients::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    delete m_thread;
}

void TestPictureClients::cleanup()
{
    m_client.reset();
    m_receiver.images.clear();
    m_receiver.states.clear();
    m_node = nullptr;
    for (SimPreviewNode* node : qAsConst(m_nodes))
        node->shutdown();
    m_nodes.clear();
    FrameDecoder::setLimits(FrameDecoder::Limits());
    PictureChannel::setFrameDeadlineMs(ShortFrameDeadlineMs);
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

SimPreviewNode* TestPictureClients::startNode()
{
    auto* node = m_thread->create<SimPreviewNode>();
    node->setChannels({{1, 0, QStringLiteral("主席台电脑")}, {3, 2, QStringLiteral("模拟摄像机")}});
    if (!node->listen(SimAddress::node(m_nextAddress++), PictureLink::Port))
        return nullptr;
    m_nodes.append(node);
    return node;
}

bool TestPictureClients::startFlow(Kind kind)
{
    m_node = startNode();
    if (!m_node)
        return false;
    m_client = makeClient(kind, signalAt(m_node->address().toString(), 1, 0), &m_receiver);
    return QTest::qWaitFor([this] { return m_receiver.pictureCount() >= 1; }, 20000);
}

std::unique_ptr<PictureClient> TestPictureClients::makeClient(Kind kind, const SIGNAL_RESOURCE& sig,
                                                              Receiver* receiver)
{
    std::unique_ptr<PictureClient> client;
    if (kind == Operation) {
        client.reset(new CGetImage(sig, nullptr));
    } else {
        auto* c = new CGetImage1(sig, nullptr);
        if (receiver)
            connect(c, &CGetImage1::connectState, receiver, &Receiver::connectState);
        client.reset(c);
    }
    if (receiver)
        connect(client.get(), &PictureClient::sendImage, receiver, &Receiver::updatePixmap);
    return client;
}

void TestPictureClients::helloAndFirstRequest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("hello");
    QTest::newRow("operation, DHD channel 0") << int(Operation) << 1 << 0 << SimBytes::hex("02000000 01 00 01 03");
    QTest::newRow("input page, CV channel 2") << int(InputPage) << 3 << 2 << SimBytes::hex("02000000 03 02 01 03");
    // Only the low bytes of the type and channel travel.
    QTest::newRow("low bytes") << int(Operation) << 0x104 << 0x203 << SimBytes::hex("02000000 04 03 01 03");
}

void TestPictureClients::helloAndFirstRequest()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(QByteArray, hello);
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    Receiver receiver;
    const SIGNAL_RESOURCE sig = signalAt(node->address().toString(), type, channel);
    auto client = makeClient(Kind(kind), sig, &receiver);
    QCOMPARE(client->m_signalRes.id, sig.id); // how the page finds a signal's client
    QTRY_VERIFY(node->requestCount(SimPreviewNode::FrameRequest) >= 1);
    const QList<SimRequest> log = node->requests();
    QCOMPARE(log.at(0).command, quint32(SimPreviewNode::Hello));
    QCOMPARE(log.at(0).frame, hello);
    QCOMPARE(log.at(1).frame, SimBytes::hex("00000000 00000000 00000000"));
    QTRY_VERIFY(receiver.pictureCount() >= 1);
}

void TestPictureClients::frameIdIsEchoed()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    node->holdFrame(7);
    Receiver receiver;
    auto client = makeClient(InputPage, signalAt(node->address().toString(), 1, 0), &receiver);
    QTRY_VERIFY(node->requestCount(SimPreviewNode::FrameRequest) >= 4);
    QList<qint32> ids;
    for (const SimRequest& r : node->requests(SimPreviewNode::FrameRequest))
        ids.append(SimPreviewNode::requestedFrameId(r.frame));
    // 0 after the hello; 7 once frame 7 came, and still 7 while the node has
    // nothing newer.
    QCOMPARE(ids.mid(0, 4), QList<qint32>({0, 7, 7, 7}));
    QTRY_COMPARE(receiver.images.size(), 1);

    // An explicit "no newer frame" answer keeps the id too.
    SimFault none;
    none.command = SimPreviewNode::FrameRequest;
    none.zeroLength = true;
    node->script(none);
    node->holdFrame(9);
    QTRY_VERIFY(receiver.images.size() == 2);
    node->clearRequests();
    QTRY_VERIFY(node->requestCount(SimPreviewNode::FrameRequest) >= 1);
    QCOMPARE(SimPreviewNode::requestedFrameId(node->requests(SimPreviewNode::FrameRequest).at(0).frame), 9);
    QCOMPARE(node->requestCount(SimPreviewNode::Hello), 0);
}

void TestPictureClients::setFpsIntervals_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("interval");
    QTest::newRow("0") << 0 << 200;
    QTest::newRow("1") << 1 << 1000;
    QTest::newRow("3") << 3 << 333;
    QTest::newRow("5") << 5 << 200;
    QTest::newRow("10") << 10 << 100;
    QTest::newRow("15") << 15 << 66;
    QTest::newRow("20") << 20 << 50;
    QTest::newRow("25") << 25 << 40;
    QTest::newRow("26") << 26 << 200;
    QTest::newRow("65535") << 65535 << 200;
}

void TestPictureClients::setFpsIntervals()
{
    QFETCH(int, fps);
    QFETCH(int, interval);
    // No node: the client sits in its relink pause meanwhile.
    CGetImage client(signalAt(SimAddress::nodeText(250), 1, 0), nullptr);
    QCOMPARE(client.interval(), quint16(66));
    client.setFps(quint16(fps));
    QCOMPARE(int(client.interval()), interval);
}

void TestPictureClients::pauseFollowsTheRate()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    CGetImage1 client(signalAt(node->address().toString(), 1, 0), nullptr);
    Receiver receiver;
    connect(&client, &PictureClient::sendImage, &receiver, &Receiver::updatePixmap);
    client.setFps(2);
    QTRY_VERIFY(node->requestCount(SimPreviewNode::FrameRequest) >= 1);
    QElapsedTimer timer;
    timer.start();
    node->clearRequests();
    QTRY_VERIFY_WITH_TIMEOUT(node->requestCount(SimPreviewNode::FrameRequest) >= 2, 20000);
    // Two requests 500 ms apart at the least.
    QVERIFY2(timer.elapsed() >= 500, qPrintable(QString::number(timer.elapsed())));
}

void TestPictureClients::linkReportedBeforeAnyoneListens()
{
    // The client links at once; the page connects to its report only after
    // the constructor returned. On a busy machine the link can come first.
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    CGetImage1 client(signalAt(node->address().toString(), 1, 0), nullptr);
    // The link is reported before the hello is sent.
    QTRY_COMPARE(node->requestCount(SimPreviewNode::Hello), 1);
    Receiver receiver;
    connect(&client, &CGetImage1::connectState, &receiver, &Receiver::connectState);
    QTRY_COMPARE(receiver.states, QList<bool>{false});
    // Heard once: a second listener hears only what comes next.
    Receiver later;
    connect(&client, &CGetImage1::connectState, &later, &Receiver::connectState);
    QCoreApplication::processEvents();
    QCOMPARE(receiver.states, QList<bool>{false});
    QVERIFY(later.states.isEmpty());
}

void TestPictureClients::noSignalOnlyAfterALinkThatWasUp()
{
    // A node that cannot be reached gives no picture at all.
    Receiver unreached;
    auto lonely = makeClient(Operation, signalAt(SimAddress::nodeText(251), 1, 0), &unreached);
    QVERIFY(startFlow(Operation));
    QTRY_VERIFY(m_receiver.pictureCount() >= 2);
    const int shown = m_receiver.noSignalCount(); // 0 unless a 100 ms wait ran out

    m_node->dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(m_receiver.noSignalCount() > shown, 20000);
    // Relinked: a second hello, and pictures again after the no-signal one.
    QTRY_VERIFY_WITH_TIMEOUT(m_node->requestCount(SimPreviewNode::Hello) >= 2, 20000);
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_receiver.pictureCount() > before, 20000);
    QCOMPARE(unreached.images.size(), 0);
}

void TestPictureClients::relinkAfterSilence_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("operation") << int(Operation);
    QTest::newRow("input page") << int(InputPage);
}

void TestPictureClients::relinkAfterSilence()
{
    QFETCH(int, kind);
    QVERIFY(startFlow(Kind(kind)));
    m_node->script(SimFault::silence(SimPreviewNode::FrameRequest));
    QTRY_VERIFY_WITH_TIMEOUT(m_node->requestCount(SimPreviewNode::Hello) >= 2, 20000);
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_receiver.pictureCount() > before, 20000);
    if (kind == Operation) {
        QVERIFY(m_receiver.noSignalCount() >= 1);
    } else {
        // The input page keeps its last picture and follows the link.
        QCOMPARE(m_receiver.noSignalCount(), 0);
        QTRY_VERIFY(m_receiver.states.size() >= 2);
        QVERIFY(!m_receiver.states.contains(true));
    }
}

void TestPictureClients::badAnswersEndTheCycle_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("log");
    auto claim = [](qint64 length) {
        SimFault f;
        f.command = SimPreviewNode::FrameRequest;
        f.lengthField = length;
        return f;
    };
    QTest::newRow("negative length") << claim(-1) << QStringLiteral("图片长度无效");
    QTest::newRow("most negative length") << claim(qint64(INT_MIN)) << QStringLiteral("图片长度无效");
    QTest::newRow("one byte over 4 MiB") << claim(4194305) << QStringLiteral("图片长度无效");
    SimFault garbage;
    garbage.command = SimPreviewNode::FrameRequest;
    garbage.raw = SimBytes::hex("07000000 FFFFFF7F 0000 0000 00000000");
    QTest::newRow("garbage") << garbage << QStringLiteral("图片长度无效");
    SimFault cut;
    cut.command = SimPreviewNode::FrameRequest;
    cut.closeAfter = 100;
    QTest::newRow("closed mid body") << cut << QString();
    QTest::newRow("dropped") << SimFault::dropConnection(SimPreviewNode::FrameRequest) << QString();
}

void TestPictureClients::badAnswersEndTheCycle()
{
    QFETCH(SimFault, fault);
    QFETCH(QString, log);
    QVERIFY(startFlow(Operation));
    const int shown = m_receiver.noSignalCount();
    // The bad answer, until the client has read one: on a busy machine the
    // node may answer after the client's short header wait, to a link the
    // client already gave up.
    fault.times = -1;
    m_node->script(fault);
    // A link rebuilt may wait out a failed attempt: generous bounds.
    QTRY_VERIFY_WITH_TIMEOUT(m_receiver.noSignalCount() > shown, 20000);
    if (!log.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(logged(log), 60000);
    m_node->clearFaults();
    // Pictures again, on a new link.
    QTRY_VERIFY_WITH_TIMEOUT(m_node->requestCount(SimPreviewNode::Hello) >= 2, 20000);
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_receiver.pictureCount() > before, 20000);
}

void TestPictureClients::largestBodyIsRead()
{
    QVERIFY(startFlow(InputPage));
    SimFault largest;
    largest.command = SimPreviewNode::FrameRequest;
    largest.bodySize = PictureLink::MaxBody;
    m_node->script(largest);
    // Read whole, and the link stays; it does not decode, and the place
    // keeps the picture it shows.
    QTRY_VERIFY(logged(QStringLiteral("无法解码")));
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY(m_receiver.pictureCount() > before);
    QCOMPARE(m_node->requestCount(SimPreviewNode::Hello), 1);
    QCOMPARE(m_receiver.nullCount(), 0);
}

void TestPictureClients::frameBeforeACloseIsShown()
{
    // The first answer: its header, then its body in two pieces 100 ms
    // apart, the connection closed right after the last. The frame is read
    // whole and shown; then the node answers nothing, on the new link too.
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    const QByteArray frame = SimPreviewNode::encodeJpeg(SimJpeg::scene(QSize(480, 270)), 80);
    node->serveBytes(frame);
    SimFault closing = SimFault::closeMidFrame(SimPreviewNode::FrameRequest, PictureLink::HeaderSize + frame.size());
    closing.pieces = {PictureLink::HeaderSize, 1000};
    closing.gapMs = 100;
    node->script(closing);
    node->script(SimFault::silence(SimPreviewNode::FrameRequest, -1));
    Receiver receiver;
    auto client = makeClient(InputPage, signalAt(node->address().toString(), 1, 0), &receiver);
    QTRY_VERIFY(node->requestCount(SimPreviewNode::Hello) >= 2);
    QTRY_COMPARE(receiver.pictureCount(), 1);
    QCOMPARE(client->framesDecoded(), 1);
    QCOMPARE(receiver.nullCount(), 0);
}

void TestPictureClients::splitHeaderIsReadWhole()
{
    QVERIFY(startFlow(InputPage));
    // Ten header bytes, then the rest 40 ms later: within the header wait.
    m_node->script(SimFault::split(SimPreviewNode::FrameRequest, {10}, 40));
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY(m_receiver.pictureCount() >= before + 3);
    QCOMPARE(m_node->requestCount(SimPreviewNode::Hello), 1);
}

void TestPictureClients::timedOutWaitIsNotALostLink()
{
    QVERIFY(startFlow(InputPage));
    // A body in pieces 250 ms apart: the client's short waits run out
    // several times on a link that is fine.
    m_node->script(SimFault::split(SimPreviewNode::FrameRequest, {16, 2000, 2000, 2000}, 250));
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_receiver.pictureCount() >= before + 3, 20000);
    QCOMPARE(m_node->requestCount(SimPreviewNode::Hello), 1);
}

void TestPictureClients::tricklingBodyMeetsTheDeadline()
{
    QVERIFY(startFlow(InputPage));
    m_node->script(trickle(4000));
    QElapsedTimer timer;
    timer.start();
    // Given up at the deadline, long before the 12 s the body would take.
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("读取图片超过时限")), 20000);
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QTRY_COMPARE(m_node->requestCount(SimPreviewNode::Hello), 2);
}

void TestPictureClients::failedLinkIsReported()
{
    Receiver receiver;
    auto client = makeClient(InputPage, signalAt(SimAddress::nodeText(252), 1, 0), &receiver);
    QTRY_COMPARE(receiver.states, QList<bool>({true}));
    QCOMPARE(receiver.images.size(), 0);

    // A host text that is no address is not looked up; it is logged once.
    Receiver named;
    auto byName = makeClient(Operation, signalAt(QStringLiteral("localhost"), 1, 0), &named);
    QTRY_VERIFY(logged(QStringLiteral("预览节点地址无效")));
}

void TestPictureClients::stopEndsAPendingConnect()
{
    FullListener node;
    QVERIFY(node.open(SimAddress::node(251), PictureLink::Port));
    QTcpSocket socket;
    std::atomic<bool> stop{false};
    PictureChannel channel(&socket, &stop);
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    // Far longer than the stop takes to come: only the flag ends the wait.
    const bool opened = channel.open(SimAddress::nodeText(251), 8000);
    stopper.join();
    QVERIFY(!opened);
    QCOMPARE(int(channel.failure()), int(PictureChannel::Failure::Stopped));
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void TestPictureClients::framesNobodyShowsAreNotDecoded()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    SimFault filler;
    filler.command = SimPreviewNode::FrameRequest;
    filler.bodySize = 300; // no JPEG: decoding it would be logged
    filler.times = -1;
    node->script(filler);
    auto client = makeClient(Operation, signalAt(node->address().toString(), 1, 0), nullptr);
    QTRY_VERIFY(node->requestCount(SimPreviewNode::FrameRequest) >= 2);
    QVERIFY(!logged(QStringLiteral("无法解码")));

    Receiver receiver;
    connect(client.get(), &PictureClient::sendImage, &receiver, &Receiver::updatePixmap);
    QTRY_VERIFY(logged(QStringLiteral("无法解码")));
    // Frame after frame that does not decode: none reaches the place, and
    // the streak is logged once.
    QTRY_VERIFY(client->framesDecoded() >= 3);
    QCoreApplication::processEvents();
    QCOMPARE(receiver.images.size(), 0);
    QCOMPARE(loggedCount(QStringLiteral("无法解码")), 1);
}

void TestPictureClients::unshownClientKeepsItsNewestFrame()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    node->holdFrame(7);
    auto client = makeClient(Operation, signalAt(node->address().toString(), 1, 0), nullptr);
    client->setFps(25);
    // Nothing shows it: whatever its rate, it asks about once a second, on
    // the same link, and keeps the rate it was given for when it is shown.
    // Once it holds frame 7 it asks with that id (the node may be too slow
    // with the first picture it draws, and the client then links again).
    // Whatever the phase then, three requests span two pauses.
    QTRY_VERIFY_WITH_TIMEOUT(lastRequestedFrame(node) == 7, 8000);
    node->clearRequests();
    QElapsedTimer slow;
    slow.start();
    QTRY_VERIFY_WITH_TIMEOUT(node->requestCount(SimPreviewNode::FrameRequest) >= 3, 8000);
    QVERIFY2(slow.elapsed() >= 1800, qPrintable(QString::number(slow.elapsed())));
    QCOMPARE(client->interval(), quint16(40));
    QCOMPARE(node->requestCount(SimPreviewNode::Hello), 0);

    // The pause between requests as the node saw it.
    const auto meanGapMs = [node] {
        const QList<SimRequest> asked = node->requests(SimPreviewNode::FrameRequest);
        return double(asked.last().atMs - asked.first().atMs) / (asked.size() - 1);
    };
    const double unshownGapMs = meanGapMs();

    // A tile that comes later gets frame 7 at once although the node has
    // nothing newer: well before the pause the client was in would end.
    // From then on the client asks at its rate.
    Receiver receiver;
    QElapsedTimer timer;
    timer.start();
    connect(client.get(), &PictureClient::sendImage, &receiver, &Receiver::updatePixmap);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.pictureCount(), 1, 20000);
    QVERIFY2(timer.elapsed() < unshownGapMs * 3 / 4,
             qPrintable(QStringLiteral("%1 ms, pauses of %2 ms").arg(timer.elapsed()).arg(unshownGapMs)));
    node->clearRequests();
    QTRY_VERIFY_WITH_TIMEOUT(node->requestCount(SimPreviewNode::FrameRequest) >= 5, 20000);
    QVERIFY2(meanGapMs() < unshownGapMs / 4,
             qPrintable(QStringLiteral("%1 ms, unshown %2 ms").arg(meanGapMs()).arg(unshownGapMs)));
    QCOMPARE(node->requestCount(SimPreviewNode::Hello), 0);
}

void TestPictureClients::keptFrameIsShownBeforeAnotherIsAskedFor()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    node->holdFrame(7);
    auto client = makeClient(Operation, signalAt(node->address().toString(), 1, 0), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(lastRequestedFrame(node) == 7, 8000);
    // The node falls silent while nothing shows the client; a tile comes
    // before the client asks again (about a second). It is shown the frame
    // kept, though the next request fails and the no-signal picture follows.
    node->script(SimFault::silence(SimPreviewNode::FrameRequest, -1));
    Receiver receiver;
    connect(client.get(), &PictureClient::sendImage, &receiver, &Receiver::updatePixmap);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.noSignalCount() >= 1, 20000);
    QCOMPARE(receiver.pictureCount(), 1);
    QVERIFY(!receiver.images.first().isNull());
    QCOMPARE(receiver.images.first().size(), QSize(480, 270));
}

void TestPictureClients::failedFramesKeepTheLastPicture_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("notLogged");
    // A frame whose decode would take more memory than a frame may: each of
    // all its blocks' coefficients, whatever the tile.
    SimJpeg::Craft craft;
    craft.size = QSize(4096, 4096);
    const QByteArray refused = SimJpeg::craft(craft);
    // Garbage after the start marker.
    QByteArray garbage(2000, '\x5A');
    garbage.replace(0, 2, QByteArray("\xFF\xD8", 2));
    const QString refusal = QStringLiteral("超出解码限制");
    const QString damage = QStringLiteral("无法解码");
    QTest::newRow("refused, operation") << int(Operation) << refused << refusal << damage;
    QTest::newRow("refused, input page") << int(InputPage) << refused << refusal << damage;
    QTest::newRow("damaged, operation") << int(Operation) << garbage << damage << refusal;
    QTest::newRow("damaged, input page") << int(InputPage) << garbage << damage << refusal;
}

void TestPictureClients::failedFramesKeepTheLastPicture()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, frame);
    QFETCH(QString, log);
    QFETCH(QString, notLogged);
    QVERIFY(startFlow(Kind(kind)));
    // Frame after frame that gives no picture.
    SimFault failing;
    failing.command = SimPreviewNode::FrameRequest;
    failing.times = -1;
    failing.raw = frameAnswer(0x7FFF0000, frame);
    m_node->script(failing);
    QTRY_VERIFY_WITH_TIMEOUT(logged(log), 20000);
    const int decoded = m_client->framesDecoded();
    QTRY_VERIFY_WITH_TIMEOUT(m_client->framesDecoded() >= decoded + 3, 20000);
    // Pictures again once the node sends ordinary frames; none was null
    // meanwhile, and the failures were logged once for the client.
    m_node->clearFaults();
    const int before = m_receiver.pictureCount();
    QTRY_VERIFY(m_receiver.pictureCount() > before);
    // On the same link (the operation screen's client may relink when a
    // loaded node misses its short header wait).
    if (kind == InputPage)
        QCOMPARE(m_node->requestCount(SimPreviewNode::Hello), 1);
    QCOMPARE(m_receiver.nullCount(), 0);
    QCOMPARE(loggedCount(log), 1);
    QVERIFY(!logged(notLogged));
}

void TestPictureClients::refusedFramesWaitTheirPause()
{
    // Refused after its 48 scans, not after the decode time, which the page
    // faults of a loaded machine make come sooner or later; small, so that
    // its refusal costs little.
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000;
    limits.refusalPauseMs = 500;
    limits.longestRefusalPauseMs = 500;
    FrameDecoder::setLimits(limits);
    QVERIFY(startFlow(Operation));
    QWidget window;
    PlaceWidget& tile = *new PlaceWidget(&window);
    tile.resize(160, 90);
    m_client->showIn(&tile, &PlaceWidget::updatePixmap);
    window.show();
    const auto decodedForTheTile = [&tile] {
        return !tile.images.isEmpty() && tile.images.last().size() == QSize(240, 135);
    };
    QTRY_VERIFY(decodedForTheTile());
    QCOMPARE(m_client->framesRefused(), 0);

    // Every new frame the node has is refused, in other bytes each time:
    // the client decodes once a pause, and asks for a frame only when it
    // may decode it.
    m_node->serveBytes(SimJpeg::craft({256, 256}, 3, true, 49));
    m_node->stampServedFrames(true);
    QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("超出解码限制")), 20000);
    QVERIFY(logged(QStringLiteral("more than 48 scans")));
    QElapsedTimer clock;
    clock.start();
    const int refused = m_client->framesRefused();
    const int served = m_node->framesServed();
    QTRY_VERIFY_WITH_TIMEOUT(m_client->framesRefused() >= refused + 6, 20000);
    // Each refusal but the first of the stretch waited a pause.
    const qint64 elapsed = clock.elapsed();
    const int refusals = m_client->framesRefused() - refused;
    QVERIFY2(refusals <= 1 + elapsed / limits.refusalPauseMs,
             qPrintable(QStringLiteral("%1 refused in %2 ms").arg(refusals).arg(elapsed)));
    // No frame was fetched that was not decoded (but for the one that may
    // be on its way now).
    const int fetched = m_node->framesServed() - served;
    QVERIFY2(fetched <= refusals + 1, qPrintable(QStringLiteral("%1 served, %2 refused").arg(fetched).arg(refusals)));
    QCOMPARE(loggedCount(QStringLiteral("超出解码限制")), 1);

    // Good frames again: pictures come at the paused pace, then at the
    // client's rate once four made up for the refusals.
    tile.images.clear();
    m_node->serveBytes(QByteArray());
    QTRY_VERIFY(decodedForTheTile());
    const int decoded = m_client->framesDecoded();
    QTRY_VERIFY_WITH_TIMEOUT(m_client->framesDecoded() >= decoded + 10, 20000);
    QCOMPARE(m_receiver.nullCount(), 0);
    // A new streak of refusals is logged again.
    m_node->serveBytes(SimJpeg::craft({256, 256}, 3, true, 49));
    QTRY_COMPARE_WITH_TIMEOUT(loggedCount(QStringLiteral("超出解码限制")), 2, 20000);
}

void TestPictureClients::aHeldClientAsksOnceItMayDecode()
{
    // Refused by their scans, after a pause of 3 s each.
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000;
    limits.refusalPauseMs = 3000;
    limits.longestRefusalPauseMs = 3000;
    FrameDecoder::setLimits(limits);
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    node->serveBytes(SimJpeg::craft({256, 256}, 3, true, 49));
    node->stampServedFrames(true);
    Receiver receiver;
    auto client = makeClient(InputPage, signalAt(node->address().toString(), 1, 0), &receiver);
    client->setFps(25);
    QTRY_VERIFY_WITH_TIMEOUT(client->framesRefused() >= 1, 20000);
    // When the next refusals are seen, on the clock the node's log keeps.
    QList<qint64> refusedAt;
    QElapsedTimer bound;
    bound.start();
    for (int seen = client->framesRefused(); refusedAt.size() < 3 && bound.elapsed() < 60000;) {
        QThread::msleep(5);
        if (client->framesRefused() > seen) {
            seen = client->framesRefused();
            refusedAt.append(QDeadlineTimer::current().deadline());
        }
    }
    QCOMPARE(refusedAt.size(), 3);
    // The frame each was decoded from was asked for once the pause before
    // it was over, not at once after the refusal before: the newest frame
    // when the client may decode it, not one that waited out the pause.
    const QList<SimRequest> asked = node->requests(SimPreviewNode::FrameRequest);
    const qint64 halfPause = limits.refusalPauseMs / 2;
    for (int k = 1; k < refusedAt.size(); ++k) {
        // The last request before the refusal: the one that brought its frame.
        const auto brought = std::find_if(asked.crbegin(), asked.crend(),
                                          [&](const SimRequest& r) { return r.atMs <= refusedAt.at(k); });
        QVERIFY(brought != asked.crend());
        const qint64 after = brought->atMs - refusedAt.at(k - 1);
        QVERIFY2(after >= halfPause, qPrintable(QStringLiteral("asked %1 ms after the refusal before").arg(after)));
        // And as soon as the pause is over: it sleeps out its pause, no
        // longer (2 s to spare for a busy machine).
        QVERIFY2(after <= limits.refusalPauseMs + 2000,
                 qPrintable(QStringLiteral("asked %1 ms after the refusal before").arg(after)));
    }
}

void TestPictureClients::failingNodesBesideGoodOnes_data()
{
    QTest::addColumn<bool>("alternating"); // good and refused frames, else refused only
    QTest::addColumn<bool>("stamped");     // each frame in other bytes
    QTest::newRow("refused, a byte changed each time") << false << true;
    QTest::newRow("good and refused in turn") << true << false;
    QTest::newRow("good and refused in turn, a byte changed each time") << true << true;
}

void TestPictureClients::failingNodesBesideGoodOnes()
{
    QFETCH(bool, alternating);
    QFETCH(bool, stamped);
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000; // refused for its scans, not its time
    limits.refusalPauseMs = 400;
    limits.longestRefusalPauseMs = 1000;
    FrameDecoder::setLimits(limits);
    // Two good nodes and a failing one, a client of each; the input page's
    // clients, whose long header wait gives a loaded node no cause to relink.
    QList<SimPreviewNode*> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.append(startNode());
        QVERIFY(nodes.last());
    }
    SimPreviewNode* failing = nodes.last();
    const QByteArray refused = SimJpeg::craft({256, 256}, 3, true, 49);
    QImage picture(480, 270, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    failing->serveFrames(alternating ? QList<QByteArray>{SimPreviewNode::encodeJpeg(picture, 80), refused}
                                     : QList<QByteArray>{refused});
    failing->stampServedFrames(stamped);
    Receiver receivers[3];
    std::vector<std::unique_ptr<PictureClient>> clients;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        clients.push_back(makeClient(InputPage, signalAt(nodes[i]->address().toString(), 1, 0), &receivers[i]));
        clients.back()->setFps(25);
    }
    PictureClient& bad = *clients.back();

    // The good clients show picture after picture while the failing one
    // decodes frame after frame.
    QTRY_VERIFY_WITH_TIMEOUT(receivers[0].pictureCount() >= 20 && receivers[1].pictureCount() >= 20
                                 && bad.framesDecoded() >= 6,
                             60000);
    const qint64 elapsed = clock.elapsed();
    const int refusals = bad.framesRefused();
    QVERIFY(refusals >= 1);
    // Its frames were decoded no faster than its pauses let them: each
    // refusal after the first waited one.
    QVERIFY2(refusals <= 1 + elapsed / limits.refusalPauseMs,
             qPrintable(QStringLiteral("%1 refused in %2 ms").arg(refusals).arg(elapsed)));
    // And it was sent no frame that it did not decode (but for the one that
    // may be on its way now).
    QVERIFY2(failing->framesServed() <= bad.framesDecoded() + 1,
             qPrintable(QStringLiteral("%1 decoded of %2").arg(bad.framesDecoded()).arg(failing->framesServed())));
    QCOMPARE(clients[0]->framesRefused(), 0);
    QCOMPARE(clients[1]->framesRefused(), 0);
    // Of good and refused frames in turn, the good ones are shown.
    if (alternating)
        QTRY_VERIFY_WITH_TIMEOUT(receivers[2].pictureCount() >= 2, 30000);
    else
        QCOMPARE(receivers[2].images.size(), 0);
    // One streak, logged once. (Good frames in turn may end a streak by
    // chance: four in a row at the client's pace.)
    if (!alternating)
        QCOMPARE(loggedCount(QStringLiteral("超出解码限制")), 1);
}

void TestPictureClients::frameNeeding49MiBIsShown()
{
    // Its decode keeps the coefficients of all its blocks. The time limit is
    // lifted: whether fresh memory is charged is tst_framedecoder's to see.
    FrameDecoder::Limits limits;
    limits.decodeMs = 60 * 1000;
    FrameDecoder::setLimits(limits);
    QVERIFY(startFlow(InputPage));
    QWidget window;
    PlaceWidget& tile = *new PlaceWidget(&window);
    tile.resize(160, 90);
    m_client->showIn(&tile, &PlaceWidget::updatePixmap);
    window.show();
    m_node->serveBytes(SimJpeg::hungryFrame());
    m_node->stampServedFrames(true);
    // An eighth of 4096 x 2096.
    const auto decoded = [&tile] {
        return std::count_if(tile.images.cbegin(), tile.images.cend(),
                             [](const QImage& image) { return image.size() == QSize(512, 262); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(decoded() >= 3, 30000);
    QCOMPARE(m_client->framesRefused(), 0);
    QVERIFY(FrameDecoder::memoryKept()
           <= (FrameDecoder::decodesAtOnce() + FrameDecoder::lendableDecodes()) * limits.memoryBytes);
}

void TestPictureClients::receivingIsCharged()
{
    // Small good frames padded to 4 MiB: what they cost is mostly their
    // receiving, which counts with decoding in the client's share of the
    // processors. Unshown, the client decodes nothing, and is charged.
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    node->setPloy(SimPreviewNode::Ploy::Padded);
    auto client = makeClient(InputPage, signalAt(node->address().toString(), 1, 0), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(node->framesServed() >= 2, 20000);
    QCOMPARE(client->framesDecoded(), 0);
    QVERIFY(client->cpuCharged() > 0);
}

void TestPictureClients::lateSocketErrorKeepsTheNewLink()
{
    QVERIFY(startFlow(InputPage));
    const int hellos = m_node->requestCount(SimPreviewNode::Hello);
    // The window's thread is held while the node drops the link and the
    // client links again and fetches on the new link.
    m_node->dropConnections();
    QElapsedTimer held;
    held.start();
    while (m_node->requestCount(SimPreviewNode::Hello) == hellos && held.elapsed() < 10000)
        QThread::msleep(5);
    QCOMPARE(m_node->requestCount(SimPreviewNode::Hello), hellos + 1);
    // The old link's error was handled where the socket reported it, at
    // once, not queued to a thread that is held or has no event loop.
    QVERIFY(logged(QStringLiteral("预览链路出错")));
    const int served = m_node->framesServed();
    while (m_node->framesServed() < served + 3 && held.elapsed() < 20000)
        QThread::msleep(5);
    QVERIFY(m_node->framesServed() >= served + 3);
    // Back: the old link's error does not drop the new one.
    const int pictures = m_receiver.pictureCount();
    QTRY_VERIFY(m_receiver.pictureCount() >= pictures + 5);
    QCOMPARE(m_node->requestCount(SimPreviewNode::Hello), hellos + 1);
}

void TestPictureClients::decodedSizeFollowsThePlaces_data()
{
    // The node's frames are 480 x 270: an eighth is 60 x 34 (33.75 rounded
    // up), a quarter 120 x 68, a half 240 x 135.
    QTest::addColumn<QList<QSize>>("places");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("an eighth") << QList<QSize>{{50, 30}} << QSize(60, 34);
    QTest::newRow("a quarter") << QList<QSize>{{100, 56}} << QSize(120, 68);
    QTest::newRow("a quarter, filled") << QList<QSize>{{120, 68}} << QSize(120, 68);
    QTest::newRow("a pixel wider") << QList<QSize>{{121, 60}} << QSize(240, 135);
    QTest::newRow("a half, filled") << QList<QSize>{{240, 135}} << QSize(240, 135);
    QTest::newRow("a pixel taller") << QList<QSize>{{200, 136}} << QSize(480, 270);
    QTest::newRow("larger than the frame") << QList<QSize>{{640, 400}} << QSize(480, 270);
    // Wide and tall: the frame covers both, whichever came first.
    QTest::newRow("two places, the larger last") << QList<QSize>{{100, 40}, {50, 100}} << QSize(240, 135);
    QTest::newRow("two places, the larger first") << QList<QSize>{{50, 100}, {100, 40}} << QSize(240, 135);
}

void TestPictureClients::decodedSizeFollowsThePlaces()
{
    QFETCH(QList<QSize>, places);
    QFETCH(QSize, decoded);
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    // The input page's client: the operation screen's would show its
    // no-signal picture should a loaded node miss its short header wait.
    auto client = makeClient(InputPage, signalAt(node->address().toString(), 1, 0), nullptr);
    QWidget window;
    QList<PlaceWidget*> shown;
    for (const QSize& size : qAsConst(places)) {
        auto* place = new PlaceWidget(&window);
        place->resize(size);
        client->addPlace(place); // all known before any is connected
        shown.append(place);
    }
    for (PlaceWidget* place : qAsConst(shown))
        client->showIn(place, &PlaceWidget::updatePixmap);
    window.show();
    // Every place gets the frames, each at the one size that covers them all.
    QTRY_VERIFY(std::all_of(shown.cbegin(), shown.cend(), [](const PlaceWidget* p) { return p->images.size() >= 2; }));
    for (PlaceWidget* place : qAsConst(shown)) {
        for (const QImage& image : qAsConst(place->images)) {
            QCOMPARE(image.size(), decoded);
            QCOMPARE(image.format(), QImage::Format_RGB32);
            // Never smaller than a place, unless the whole frame is.
            const QSize whole(480, 270);
            QVERIFY(image.size() == whole || (image.width() >= place->width() && image.height() >= place->height()));
        }
    }
}

void TestPictureClients::grownPlaceIsSharpenedAtOnce()
{
    // The node has nothing newer than frame 7 to send: a sharper picture can
    // only come from the frame the client keeps. (The input page's client,
    // whose long header wait gives a loaded node no cause to relink.)
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    node->holdFrame(7);
    auto client = makeClient(InputPage, signalAt(node->address().toString(), 1, 0), nullptr);
    client->setFps(25);
    QWidget window;
    window.resize(400, 300);
    PlaceWidget& place = *new PlaceWidget(&window);
    place.resize(100, 56);
    window.show();
    client->showIn(&place, &PlaceWidget::updatePixmap);
    QTRY_VERIFY_WITH_TIMEOUT(lastRequestedFrame(node) == 7, 8000);
    // Handed over through the client's thread: the picture may still be on its way.
    QTRY_COMPARE(place.images.size(), 1);
    QCOMPARE(place.images.last().size(), QSize(120, 68));
    const int served = node->framesServed();

    place.resize(200, 112);
    QTRY_COMPARE(place.images.size(), 2);
    QCOMPARE(place.images.last().size(), QSize(240, 135));
    // Smaller again: the sharper picture serves; nothing is decoded.
    place.resize(100, 56);
    place.resize(230, 130);
    // Past the frame's half: whole.
    place.resize(300, 100);
    QTRY_COMPARE(place.images.size(), 3);
    QCOMPARE(place.images.last().size(), QSize(480, 270));
    QCOMPARE(node->framesServed(), served);
    QCOMPARE(node->requestCount(SimPreviewNode::Hello), 1);
}

void TestPictureClients::promptDestruction_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("node"); // what the node does
    for (int kind : {int(Operation), int(InputPage)}) {
        const QString name = kind == Operation ? QStringLiteral("operation") : QStringLiteral("input page");
        QTest::newRow(qPrintable(name + ", unreachable")) << kind << QStringLiteral("unreachable");
        QTest::newRow(qPrintable(name + ", silent")) << kind << QStringLiteral("silent");
        QTest::newRow(qPrintable(name + ", trickling")) << kind << QStringLiteral("trickling");
        QTest::newRow(qPrintable(name + ", refusing")) << kind << QStringLiteral("refusing");
    }
}

void TestPictureClients::promptDestruction()
{
    QFETCH(int, kind);
    QFETCH(QString, node);
    QString host = SimAddress::nodeText(253);
    SimPreviewNode* sim = nullptr;
    if (node != QStringLiteral("unreachable")) {
        sim = startNode();
        QVERIFY(sim);
        host = sim->address().toString();
        if (node == QStringLiteral("silent")) {
            sim->script(SimFault::silence(SimPreviewNode::FrameRequest, -1));
        } else if (node == QStringLiteral("trickling")) {
            sim->script(trickle(2000));
        } else {
            sim->setAccepting(false);
        }
    }
    Receiver receiver;
    auto client = makeClient(Kind(kind), signalAt(host, 1, 0), &receiver);
    // Into the wait, the pause or the body.
    if (sim && node != QStringLiteral("refusing"))
        QTRY_VERIFY(sim->requestCount(SimPreviewNode::FrameRequest) >= 1);
    QTest::qWait(350);
    QElapsedTimer timer;
    timer.start();
    client.reset();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void TestPictureClients::releaseDoesNotAddUpWaits_data()
{
    QTest::addColumn<bool>("now");
    QTest::newRow("deleted later, as a refresh does") << false;
    QTest::newRow("deleted at once, as the page's end does") << true;
}

void TestPictureClients::releaseDoesNotAddUpWaits()
{
    QFETCH(bool, now);
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("needs an address that nobody holds on the private network namespace's network");
    // Nobody answers for this address on the namespace's network, so every
    // connection stays unanswered for the whole connection wait; between
    // attempts each client pauses. Started a second apart, the clients are
    // spread over that cycle: joined one after another, each would be met
    // at the start of a new wait.
    constexpr int Count = 5;
    const SIGNAL_RESOURCE sig = signalAt(QStringLiteral("198.51.100.77"), 1, 0);
    QVector<CGetImage*> clients;
    QList<QPointer<CGetImage>> alive;
    for (int i = 0; i < Count; ++i) {
        if (i > 0)
            QTest::qWait(1000);
        clients.append(new CGetImage(sig, nullptr));
        alive.append(clients.last());
    }
    QTest::qWait(1000);
    QElapsedTimer timer;
    timer.start();
    PictureClient::releaseAll(clients, now ? PictureClient::Release::Now : PictureClient::Release::Later);
    QVERIFY(clients.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // About one connection wait in all.
    QVERIFY2(timer.elapsed() < 1600, qPrintable(QString::number(timer.elapsed())));
    for (const QPointer<CGetImage>& client : qAsConst(alive))
        QVERIFY(client.isNull());
}

void TestPictureClients::releaseDoesNotWaitForDecodes()
{
    // Limits lifted: each frame keeps its client decoding for seconds of
    // CPU time, 100 clients for minutes on this machine, far longer than
    // they take to start. The answers, 200 kB each, get the usual deadline.
    FrameDecoder::Limits limits;
    limits.scans = 1000 * 1000;
    limits.decodeMs = 1000 * 1000;
    FrameDecoder::setLimits(limits);
    PictureChannel::setFrameDeadlineMs(0);
    const QByteArray slow = SimJpeg::craft(QSize(1024, 1024), 1, true, 20 * 1000);
    constexpr int Nodes = 4;
    constexpr int Count = 100;
    // A thread of its own for each node, so that 25 clients per node get
    // their answers within the header wait however loaded the machine.
    std::vector<std::unique_ptr<SimThread>> threads;
    QList<SimPreviewNode*> nodes;
    for (int n = 0; n < Nodes; ++n) {
        threads.push_back(std::make_unique<SimThread>());
        auto* node = threads.back()->create<SimPreviewNode>();
        QVERIFY(node->listen(SimAddress::node(m_nextAddress++), PictureLink::Port));
        node->serveBytes(slow);
        node->holdFrame(7);
        nodes.append(node);
    }
    // Unshown, each client fetches the frame and keeps it; shown, all of
    // them set out to decode it at about the same time. (The input page's
    // clients, whose long header wait gives the loaded nodes no cause to
    // relink.)
    QVector<CGetImage1*> clients;
    const auto releaseOnFailure = qScopeGuard([&clients] {
        PictureClient::releaseAll(clients, PictureClient::Release::Now);
    });
    for (int i = 0; i < Count; ++i)
        clients.append(new CGetImage1(signalAt(nodes.at(i % Nodes)->address().toString(), 1, i / Nodes), nullptr));
    const auto holding = [&nodes] {
        int n = 0;
        for (SimPreviewNode* node : qAsConst(nodes))
            n += node->linksHolding(7);
        return n;
    };
    QVERIFY(SimWait::whileProgressing([&] { return holding() == Count; }, [&] { return qint64(holding()); }));
    Receiver receiver;
    for (CGetImage1* client : qAsConst(clients))
        connect(client, &PictureClient::sendImage, &receiver, &Receiver::updatePixmap);
    // None of them decoded a frame yet: they decode in the turns kept for
    // clients not known to be good; the others wait for their turn.
    const auto decoding = [] { return FrameDecoder::decodesUnderWay() + FrameDecoder::decodesWaiting(); };
    QVERIFY(SimWait::whileProgressing([&] { return decoding() == Count; }, [&] { return qint64(decoding()); }));
    QCOMPARE(FrameDecoder::decodesUnderWay(), qMin(Count, FrameDecoder::suspectDecodesAtOnce()));

    // Released as a page releases its clients: every decode sees its
    // client's stop and ends at its next scan, and none waiting starts;
    // none runs to its end.
    PictureClient::releaseAll(clients, PictureClient::Release::Now);
    QCOMPARE(FrameDecoder::decodesUnderWay(), 0);
    QCOMPARE(FrameDecoder::decodesWaiting(), 0);
    QCOMPARE(loggedCount(QStringLiteral("解码因停止而中断")), Count);
    QCoreApplication::processEvents();
    QCOMPARE(receiver.images.size(), 0);
}

void TestPictureClients::jpgClient()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    SIGNAL_RESOURCE sig = signalAt(node->address().toString(), 3, 2);
    CGetJpg jpg;
    // Each answer is waited for 100 ms, which a loaded machine's node can
    // miss: here the answers that come are waited for as long as they take.
    jpg.setAnswerWaitMs(60 * 1000);
    PictureChannel::setFrameDeadlineMs(60 * 1000);
    QVERIFY(jpg.setLinkHost(sig.cmd, sig.signalType));
    QTRY_COMPARE(node->requestCount(SimPreviewNode::Hello), 1);
    node->holdFrame(5);
    QByteArray body;
    QCOMPARE(jpg.GetImage(body), 1);
    QCOMPARE(QImage::fromData(body, "JPEG").size(), QSize(480, 270));
    QCOMPARE(jpg.GetImage(body), 0); // nothing newer than 5
    QCOMPARE(SimPreviewNode::requestedFrameId(node->requests(SimPreviewNode::FrameRequest).last().frame), 5);

    // No answer within the wait is "no frame" for this client (the node
    // answers nothing at all to this request).
    node->script(SimFault::silence(SimPreviewNode::FrameRequest));
    jpg.setAnswerWaitMs(100);
    QCOMPARE(jpg.GetImage(body), 0);
    QVERIFY(jpg.isLinked());
    jpg.setAnswerWaitMs(60 * 1000);

    // A length over 4 MiB closes the link.
    QVERIFY(jpg.setLinkHost(sig.cmd, sig.signalType));
    QTRY_COMPARE(node->requestCount(SimPreviewNode::Hello), 2);
    SimFault over;
    over.command = SimPreviewNode::FrameRequest;
    over.lengthField = 4194305;
    node->script(over);
    QCOMPARE(jpg.GetImage(body), -1);
    QVERIFY(!jpg.isLinked());
    QCOMPARE(jpg.GetImage(body), -1);

    SIGNAL_RESOURCE nowhere = signalAt(SimAddress::nodeText(254), 1, 0);
    QVERIFY(!jpg.setLinkHost(nowhere.cmd, nowhere.signalType));
    QVERIFY(logged(QStringLiteral("连接服务器失败！")));
}

void TestPictureClients::jpgThreadKeepsTheNewestFrame()
{
    SimPreviewNode* node = startNode();
    QVERIFY(node);
    SIGNAL_RESOURCE sig = signalAt(node->address().toString(), 1, 0);
    auto jpg = std::make_unique<CGetJpg1>(sig.cmd, sig.signalType);
    jpg->startPaused(10);
    QTRY_VERIFY(jpg->isParked());
    QCOMPARE(node->connectionCount(), 0); // paused from the start
    QByteArray frame;
    QVERIFY(!jpg->takeFrame(frame));

    jpg->resume();
    QTRY_VERIFY(node->framesServed() >= CGetJpg1::MaxQueued + 3);
    jpg->pause();
    // Once parked, the cycle under way when the pause came has ended and no
    // other starts. (A loaded node may still answer the request of a cycle
    // that gave up its wait: the count settles, then stays.)
    QTRY_VERIFY(jpg->isParked());
    int served = node->framesServed();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const int before = served;
            QTest::qWait(150);
            served = node->framesServed();
            return served == before;
        }(),
        5000);
    QVERIFY(jpg->takeFrame(frame));
    QCOMPARE(QImage::fromData(frame, "JPEG").size(), QSize(480, 270));
    QVERIFY(!jpg->takeFrame(frame)); // the older ones went with it
    QTest::qWait(100);
    QCOMPARE(node->framesServed(), served);

    jpg->resume();
    QTRY_VERIFY(node->framesServed() > served);
    QElapsedTimer timer;
    timer.start();
    jpg.reset();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

VELMORANT_WIDGET_TEST_MAIN(TestPictureClients)
#include "tst_pictureclients.moc"
