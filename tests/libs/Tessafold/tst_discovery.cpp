// UDP device discovery inside the private network namespace of scripts/test
// (loopback plus two veth pairs on distinct subnets): one socket per local
// address, a probe that leaves through every interface, simulated devices
// answering from their own addresses, and datagrams that are no answer.

#include "devicediscovery.h"
#include "devmgr.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdevice.h"
#include "simthread.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace {

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

bool inNamespace()
{
    return qgetenv("VELMORANT_NETNS") == "1";
}

#define REQUIRE_NAMESPACE()                                                                        \
    do {                                                                                           \
        if (!inNamespace())                                                                        \
            QSKIP("discovery broadcasts run only inside the private network namespace of "         \
                  "scripts/test (VELMORANT_NETNS=1), never on the host's network");                \
    } while (false)

// The local IPv4 addresses that are not loopback, with their interfaces.
QList<QNetworkAddressEntry> localEntries(QList<int>* interfaceIndexes)
{
    QList<QNetworkAddressEntry> out;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = i.addressEntries();
        for (const QNetworkAddressEntry& e : entries) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.ip().isLoopback())
                continue;
            out.append(e);
            interfaceIndexes->append(i.index());
        }
    }
    return out;
}

int countOf(const QSignalSpy& spy, const QString& address)
{
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args.first().toString() == address;
    return n;
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void replyRecognition_data();
    void replyRecognition();

    void searchBeforeInitFails();
    void oneSocketPerLocalAddress();
    void probeLeavesThroughEveryInterface();
    void devicesAnswerFromTheirOwnAddress();
    void malformedDatagramsAreIgnored_data();
    void malformedDatagramsAreIgnored();
    void manyAnswersTakeSeveralTurns();
};

void TestDiscovery::replyRecognition_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("reported");

    const QByteArray reply = QByteArray::fromHex("CDAB3412");
    QTest::newRow("plain") << reply << "192.168.1.50" << "192.168.1.50";
    QTest::newRow("v4-mapped sender") << reply << "::ffff:192.168.1.50" << "192.168.1.50";
    QTest::newRow("five bytes") << QByteArray::fromHex("CDAB341200") << "192.168.1.50" << "";
    QTest::newRow("the probe itself") << QByteArray::fromHex("3412CDAB") << "192.168.1.50" << "";
    QTest::newRow("three bytes") << QByteArray::fromHex("CDAB34") << "192.168.1.50" << "";
    QTest::newRow("no sender") << reply << "" << "";
}

void TestDiscovery::replyRecognition()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, sender);
    QFETCH(QString, reported);
    QCOMPARE(DeviceDiscovery::replySender(datagram, QHostAddress(sender)), reported);
}

void TestDiscovery::searchBeforeInitFails()
{
    QTest::ignoreMessage(QtWarningMsg, "广播接口未初始化");
    QVERIFY(!lib()->searchDevice());
}

void TestDiscovery::oneSocketPerLocalAddress()
{
    REQUIRE_NAMESPACE();
    QList<int> indexes;
    const QList<QNetworkAddressEntry> entries = localEntries(&indexes);
    QVERIFY2(entries.size() >= 4, "the namespace has two veth pairs");

    lib()->initBroadcast();
    lib()->initBroadcast(); // opens nothing more
    const QList<QUdpSocket*> sockets = lib()->findChildren<QUdpSocket*>();
    QCOMPARE(sockets.size(), entries.size());
    for (const QNetworkAddressEntry& e : entries) {
        bool bound = false;
        for (QUdpSocket* s : sockets)
            bound = bound || (s->localAddress() == e.ip() && s->localPort() == DeviceDiscovery::kReplyPort);
        QVERIFY2(bound, qPrintable(e.ip().toString()));
    }
}

void TestDiscovery::probeLeavesThroughEveryInterface()
{
    REQUIRE_NAMESPACE();
    // The kernel hands a copy of every broadcast it sends back to local
    // sockets, marked with the interface it left through. The limited
    // broadcast's route points at the first pair; a probe from an address of
    // the second pair must still leave through the second pair.
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress::AnyIPv4, DeviceDiscovery::kProbePort,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    lib()->initBroadcast();
    QVERIFY(lib()->searchDevice());

    QList<int> indexes;
    const QList<QNetworkAddressEntry> entries = localEntries(&indexes);
    QHash<QString, int> leftThrough;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (listener.hasPendingDatagrams()) {
                const QNetworkDatagram d = listener.receiveDatagram();
                if (d.data() == DeviceDiscovery::probe() && d.senderPort() == DeviceDiscovery::kReplyPort)
                    leftThrough.insert(d.senderAddress().toString(), int(d.interfaceIndex()));
            }
            return leftThrough.size() >= entries.size();
        }(),
        2000);
    for (int i = 0; i < entries.size(); ++i) {
        const QString address = entries.at(i).ip().toString();
        QVERIFY2(leftThrough.contains(address), qPrintable(address));
        QCOMPARE(leftThrough.value(address), indexes.at(i));
    }
}

void TestDiscovery::devicesAnswerFromTheirOwnAddress()
{
    REQUIRE_NAMESPACE();
    SimThread thread;
    QList<SimDevice*> devices;
    for (int n = 1; n <= 3; ++n) {
        SimDevice* d = thread.create<SimDevice>();
        SimDevice::State s;
        s.network.ip = SimAddress::nodeText(n);
        s.version = QStringLiteral("V2.1.7");
        d->setState(s);
        QVERIFY(d->listen(SimAddress::node(n), 8204));
        QVERIFY(d->answerDiscovery());
        devices.append(d);
    }
    lib()->initBroadcast();
    const int sockets = lib()->findChildren<QUdpSocket*>().size();
    QSignalSpy found(lib(), &TessafoldManage::findDevice);
    QVERIFY(lib()->searchDevice());

    // Every device hears the probe of every socket and answers it; each
    // answer is reported once, by the address it came from.
    for (int n = 1; n <= 3; ++n) {
        SimDevice* d = devices.at(n - 1);
        QTRY_COMPARE(d->discoveryReplies(), sockets);
        QTRY_COMPARE(countOf(found, SimAddress::nodeText(n)), sockets);
    }
    QTest::qWait(100);
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(countOf(found, SimAddress::nodeText(n)), devices.at(n - 1)->discoveryReplies());

    // The address a device is found by is one the console reaches it on.
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(DevMgr::getInstance()->connectTcpServer(SimAddress::nodeText(n), 8204));
        NET_SDK::NETCFG net;
        QVERIFY(DevMgr::getInstance()->getNetCfg(0, net));
        QCOMPARE(net.ip, SimAddress::nodeText(n));
    }
    DevMgr::getInstance()->closeConnection();
    for (SimDevice* d : qAsConst(devices))
        d->shutdown();
}

void TestDiscovery::malformedDatagramsAreIgnored_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("five bytes") << QByteArray::fromHex("CDAB341200");
    QTest::newRow("the probe") << QByteArray::fromHex("3412CDAB");
    QTest::newRow("three bytes") << QByteArray::fromHex("CDAB34");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("byte order swapped") << QByteArray::fromHex("1234ABCD");
    QTest::newRow("large") << QByteArray(1400, char(0xCD));
}

void TestDiscovery::malformedDatagramsAreIgnored()
{
    REQUIRE_NAMESPACE();
    QFETCH(QByteArray, datagram);
    lib()->initBroadcast();
    QList<int> indexes;
    const QHostAddress target = localEntries(&indexes).first().ip();

    // The bad datagram first, then a good one from another sender: once the
    // good one is reported, the bad one has been read and dropped.
    QUdpSocket bad;
    QUdpSocket good;
    QVERIFY(bad.bind(SimAddress::node(20), 0));
    QVERIFY(good.bind(SimAddress::node(21), 0));
    QSignalSpy found(lib(), &TessafoldManage::findDevice);
    QCOMPARE(bad.writeDatagram(datagram, target, DeviceDiscovery::kReplyPort), qint64(datagram.size()));
    QTest::qWait(20);
    QCOMPARE(good.writeDatagram(QByteArray::fromHex("CDAB3412"), target, DeviceDiscovery::kReplyPort), qint64(4));
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.first().first().toString(), SimAddress::nodeText(21));
    QTest::qWait(50);
    QCOMPARE(found.size(), 1);
}

void TestDiscovery::manyAnswersTakeSeveralTurns()
{
    REQUIRE_NAMESPACE();
    lib()->initBroadcast();
    QList<int> indexes;
    const QHostAddress target = localEntries(&indexes).first().ip();

    // A zero timer counts the turns of the event loop; each answer reported
    // notes the turn it came in.
    int turn = 0;
    QTimer turns;
    turns.setInterval(0);
    connect(&turns, &QTimer::timeout, [&turn] { ++turn; });
    QMap<int, int> perTurn;
    QStringList senders;
    // Ends with this function, however it ends.
    connect(lib(), &TessafoldManage::findDevice, &turns, [&](const QString& ip) {
        ++perTurn[turn];
        senders << ip;
    });

    // 120 answers from as many senders, all waiting before any is read.
    constexpr int kAnswers = 120;
    QObject owner; // the senders go with it
    QList<QUdpSocket*> devices;
    for (int n = 1; n <= kAnswers; ++n) {
        auto* d = new QUdpSocket(&owner);
        QVERIFY(d->bind(SimAddress::node(100 + n), 0));
        devices << d;
    }
    for (QUdpSocket* d : qAsConst(devices))
        QCOMPARE(d->writeDatagram(QByteArray::fromHex("CDAB3412"), target, DeviceDiscovery::kReplyPort), qint64(4));
    turns.start();
    QTRY_COMPARE(senders.size(), kAnswers);
    turns.stop();

    // Every answer once; never all of them in one turn.
    senders.removeDuplicates();
    QCOMPARE(senders.size(), kAnswers);
    int most = 0;
    for (int n : qAsConst(perTurn))
        most = qMax(most, n);
    QVERIFY2(most < kAnswers / 2, qPrintable(QStringLiteral("%1 answers in one turn").arg(most)));
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
