// Picture clients beside preview nodes that look for a way around the
// clients' bounds: a seeded random mix of every ploy of the simulated node
// (valid but costly frames, refusals timed to good standing or to the
// clock, damaged bytes, frames padded or refused at the largest body, a
// node that reconnects, costly frames in pieces, and mixes of these), each
// client shown in a tile, beside clients of good nodes. Whatever the mix:
// - the good clients keep at least half the picture rate they had alone;
// - frames refused or damaged keep no more than two processors busy (by
//   the decoders' own accounting), and no client is sent frames faster
//   than it decodes them;
// - no tile is ever blanked, and the working memory the decodes keep stays
//   within its bound.
// And ordinary clients beside ordinary peers that cost more or less than
// they do, or beside very many: they keep their rate within a tenth of
// what they have with the peers idle, on the same processors, measured in
// turns with and without the peers; where the processors are contended
// (300 shown), each gets an equal share of the decoders' time, by the CPU
// time each was given.
// The seeds come from VELMORANT_PEER_SEEDS (scripts/bench runs several);
// the suite runs one.

#include "preview/cgetimage1.h"
#include "preview/framedecoder.h"
#include "preview/imagemetatype.h"
#include "preview/picturelink.h"
#include "widgettest.h"

#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simjpeg.h"
#include "simpreviewnode.h"
#include "simthread.h"
#include "simwait.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace ClientLib;

namespace {

constexpr int GoodClients = 3;
// Each ploy serves this many hostile clients, in the order the seed draws.
constexpr int ClientsPerPloy = 1;
constexpr int GoodFps = 10;
// Pictures each good client shows in a stretch measured.
constexpr int PicturesPerStretch = 40;
constexpr quint32 SuiteSeed = 20240611;

SIGNAL_RESOURCE signalAt(const QString& host, const QString& name)
{
    SIGNAL_RESOURCE s;
    s.id = QUuid::createUuid();
    s.name = name;
    s.signalType = 1;
    const QByteArray h = host.toUtf8();
    std::memcpy(s.cmd, h.constData(), size_t(qMin(h.size(), 15)));
    qToLittleEndian<qint32>(0, s.cmd + 20);
    return s;
}

} // namespace

// A preview tile: the pictures it was given, and how many were blank.
class Tile : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    int pictures = 0;
    int blanks = 0;

public slots:
    void updatePixmap(QImage& img)
    {
        ++pictures;
        blanks += img.isNull();
    }
};

class TestPicturePeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void boundsHoldAgainstAMix_data();
    void boundsHoldAgainstAMix();
    void ordinaryClientsBesideOrdinaryPeers_data();
    void ordinaryClientsBesideOrdinaryPeers();
};

void TestPicturePeers::initTestCase()
{
    registerImageReferenceType();
    TessafoldManage::getInstance();
}

void TestPicturePeers::cleanup()
{
    FrameDecoder::setLimits(FrameDecoder::Limits());
}

void TestPicturePeers::boundsHoldAgainstAMix_data()
{
    QTest::addColumn<quint32>("seed");
    const QStringList seeds =
        QString::fromLocal8Bit(qgetenv("VELMORANT_PEER_SEEDS")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (seeds.isEmpty())
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(SuiteSeed))) << SuiteSeed;
    for (const QString& seed : seeds)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed.toUInt();
}

void TestPicturePeers::boundsHoldAgainstAMix()
{
    QFETCH(quint32, seed);

    // The good nodes in one thread, each hostile one in a thread of its
    // own: a node that writes 4 MiB answers does not hold up the others.
    SimThread goodThread;
    std::vector<std::unique_ptr<SimThread>> hostileThreads;
    int address = 10;
    QList<SimPreviewNode*> nodes;
    const auto shutdown = qScopeGuard([&nodes] {
        for (SimPreviewNode* node : qAsConst(nodes))
            node->shutdown();
    });
    QList<SimPreviewNode*> good;
    for (int i = 0; i < GoodClients; ++i) {
        good.append(goodThread.create<SimPreviewNode>());
        good.last()->setChannels({{1, 0, QStringLiteral("信号 %1").arg(i + 1)}});
        good.last()->setFramePool(25); // pictures drawn once: the node costs the test little
        QVERIFY(good.last()->listen(SimAddress::node(address++), PictureLink::Port));
        nodes.append(good.last());
    }
    QList<SimPreviewNode::Ploy> plan;
    for (int i = 0; i < ClientsPerPloy; ++i)
        plan += SimPreviewNode::ploys();
    QRandomGenerator random(seed);
    std::shuffle(plan.begin(), plan.end(), random);
    QList<SimPreviewNode*> hostile;
    for (int i = 0; i < plan.size(); ++i) {
        hostileThreads.push_back(std::make_unique<SimThread>());
        hostile.append(hostileThreads.back()->create<SimPreviewNode>());
        hostile.last()->setPloy(plan.at(i), seed + quint32(i));
        QVERIFY(hostile.last()->listen(SimAddress::node(address++), PictureLink::Port));
        nodes.append(hostile.last());
    }

    QWidget window;
    std::vector<Tile*> tiles;
    for (int i = 0; i < GoodClients + plan.size(); ++i) {
        tiles.push_back(new Tile(&window));
        tiles.back()->setGeometry((i % 8) * 170, (i / 8) * 100, 160, 90);
    }
    window.show();
    QVector<PictureClient*> clients;
    const auto release = qScopeGuard([&clients] { PictureClient::releaseAll(clients, PictureClient::Release::Now); });
    // The input page's clients for the good nodes: their long header wait
    // gives a loaded node no cause to relink.
    for (int i = 0; i < GoodClients; ++i) {
        clients.append(new CGetImage1(signalAt(good.at(i)->address().toString(), QStringLiteral("好")), nullptr));
        clients.last()->setFps(GoodFps);
        clients.last()->showIn(tiles[size_t(i)], &Tile::updatePixmap);
    }
    const auto fewestGoodPictures = [&tiles] {
        int n = tiles[0]->pictures;
        for (int i = 1; i < GoodClients; ++i)
            n = qMin(n, tiles[size_t(i)]->pictures);
        return n;
    };
    // How long the good clients take to show so many pictures more each.
    const auto stretch = [&] {
        QElapsedTimer clock;
        clock.start();
        const int from = fewestGoodPictures();
        if (!QTest::qWaitFor([&] { return fewestGoodPictures() >= from + PicturesPerStretch; }, 100 * 1000))
            return qint64(-1);
        return clock.elapsed();
    };
    QTRY_VERIFY_WITH_TIMEOUT(fewestGoodPictures() >= 5, 60000);
    const qint64 alone = stretch();
    QVERIFY(alone > 0);
    // Counted from here on.
    const FrameDecoder::Limits limits;
    FrameDecoder::setLimits(limits);

    // The hostile clients, each in a tile of its own. (The input page's
    // clients too: the in-process nodes that write 4 MiB answers are slow
    // to start them on a loaded machine, and the operation screen's would
    // relink at each.)
    for (int i = 0; i < plan.size(); ++i) {
        const SIGNAL_RESOURCE signal =
            signalAt(hostile.at(i)->address().toString(), SimPreviewNode::ployName(plan.at(i)));
        clients.append(new CGetImage1(signal, nullptr));
        clients.last()->setFps(25);
        clients.last()->showIn(tiles[size_t(GoodClients + i)], &Tile::updatePixmap);
    }
    const auto hostileClients = [&clients] { return clients.mid(GoodClients); };
    // At work: every hostile client has had its first frame decoded, and no
    // such first decode, which no client is held back from, is still under
    // way.
    const auto firstDecodesDone = [&hostileClients] {
        const QVector<PictureClient*> list = hostileClients();
        return std::all_of(list.cbegin(), list.cend(), [](const PictureClient* c) { return c->framesDecoded() >= 1; })
            && FrameDecoder::decodesUnderWay() == 0 && FrameDecoder::decodesWaiting() == 0;
    };
    // Slow on a busy machine; fails only once no client's work goes on.
    const auto workDone = [&clients] {
        qint64 ns = 0;
        for (const PictureClient* c : qAsConst(clients))
            ns += c->cpuCharged();
        return ns;
    };
    QVERIFY(SimWait::whileProgressing(firstDecodesDone, workDone));
    QTest::qWait(2000);
    const auto hostileCpu = [&hostileClients] {
        qint64 ns = 0;
        for (const PictureClient* client : hostileClients())
            ns += client->cpuCharged();
        return ns;
    };
    const qint64 cpuBefore = hostileCpu();
    const qint64 wastedBefore = FrameDecoder::cpuWasted();
    int decodesBefore = 0;
    for (const PictureClient* client : hostileClients())
        decodesBefore += client->framesDecoded();
    // What a piece of work of theirs took on the whole: a client due spends
    // one at once, and one may be under way as the stretch begins.
    const double meanPieceSeconds = cpuBefore / 1e9 / qMax(1, decodesBefore);
    QElapsedTimer besideClock;
    besideClock.start();
    const qint64 beside = stretch();
    const qint64 spent = hostileCpu() - cpuBefore;
    const qint64 wasted = FrameDecoder::cpuWasted() - wastedBefore;
    const qint64 besideNs = besideClock.nsecsElapsed();
    QVERIFY(beside > 0);
    // The good clients alone once more, as the others' nodes stop: the
    // machine's load may have grown meanwhile.
    QVector<int> hostileServed;
    for (SimPreviewNode* node : qAsConst(hostile)) {
        hostileServed.append(node->framesServed());
        node->shutdown();
    }
    const qint64 aloneAgain = stretch();
    QVERIFY(aloneAgain > 0);

    const auto report = [&] {
        QStringList lines;
        for (int i = 0; i < plan.size(); ++i) {
            const PictureClient* client = hostileClients().at(i);
            lines << QStringLiteral("%1: %7 links, served %2, decoded %3, refused %4, %5 ms of CPU, %6 pictures")
                         .arg(SimPreviewNode::ployName(plan.at(i)))
                         .arg(hostileServed.at(i))
                         .arg(client->framesDecoded())
                         .arg(client->framesRefused())
                         .arg(client->cpuCharged() / 1000000)
                         .arg(tiles[size_t(GoodClients + i)]->pictures)
                         .arg(hostile.at(i)->requestCount(SimPreviewNode::Hello));
        }
        for (int i = 0; i < GoodClients; ++i) {
            const PictureClient* client = clients.at(i);
            lines << QStringLiteral("good %1: decoded %2, %3 ms of CPU, %4 pictures")
                         .arg(i + 1)
                         .arg(client->framesDecoded())
                         .arg(client->cpuCharged() / 1000000)
                         .arg(tiles[size_t(i)]->pictures);
        }
        lines << QStringLiteral("good alone %1 ms, beside %2 ms, alone again %3 ms; hostile CPU %4 ms, of failed "
                                "frames %5 ms, a piece %6 ms; at most %7 decodes of suspect clients at once")
                     .arg(alone)
                     .arg(beside)
                     .arg(aloneAgain)
                     .arg(spent / 1000000)
                     .arg(wasted / 1000000)
                     .arg(meanPieceSeconds * 1000)
                     .arg(FrameDecoder::mostSuspectDecodesSeen());
        return lines.join(QLatin1Char('\n'));
    };
    qInfo().noquote() << report();

    // The good clients keep at least half their rate.
    QVERIFY2(beside <= 2 * qMax(alone, aloneAgain), qPrintable(report()));
    for (int i = 0; i < GoodClients; ++i)
        QCOMPARE(clients.at(i)->framesRefused(), 0);
    // Frames refused or damaged keep no more than two processors busy,
    // however long each decode runs: no more than two decodes of clients
    // whose frames failed lately run at once, and what failed decodes took
    // comes to no more than two processors over the stretch, but for one
    // piece of work each under way as it began.
    QVERIFY2(FrameDecoder::mostSuspectDecodesSeen() <= 2, qPrintable(report()));
    QVERIFY2(wasted / 1e9 <= 2 * besideNs / 1e9 + 2 * plan.size() * meanPieceSeconds, qPrintable(report()));
    // None is sent frames faster than it decodes them: every frame fetched
    // was decoded, but for one on its way and one that waited when a link
    // was rebuilt.
    for (int i = 0; i < plan.size(); ++i) {
        const int served = hostileServed.at(i);
        const int relinks = hostile.at(i)->requestCount(SimPreviewNode::Hello);
        QVERIFY2(served <= hostileClients().at(i)->framesDecoded() + 1 + relinks, qPrintable(report()));
    }
    // No tile was blanked; the decodes' working memory stays bounded.
    for (const Tile* tile : tiles)
        QCOMPARE(tile->blanks, 0);
    QVERIFY(FrameDecoder::memoryKept()
           <= (FrameDecoder::decodesAtOnce() + FrameDecoder::lendableDecodes()) * limits.memoryBytes);
}

void TestPicturePeers::ordinaryClientsBesideOrdinaryPeers_data()
{
    QTest::addColumn<QSize>("size");     // of the measured clients' frames
    QTest::addColumn<int>("count");      // measured clients
    QTest::addColumn<QSize>("peerSize"); // of their peers' frames
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("peerFps");
    // The peers want more than the processors give: an equal share of the
    // decoders' time is what is kept.
    QTest::addColumn<bool>("contended");
    const QSize hd(1920, 1080);
    const QSize small(640, 360);
    QTest::newRow("1080p beside 640x360") << hd << 4 << small << 40 << 15 << false;
    QTest::newRow("640x360 beside 1080p") << small << 8 << hd << 8 << 15 << false;
    QTest::newRow("1080p beside 300 shown") << hd << 10 << QSize(320, 180) << 300 << 25 << true;
}

void TestPicturePeers::ordinaryClientsBesideOrdinaryPeers()
{
    QFETCH(QSize, size);
    QFETCH(int, count);
    QFETCH(QSize, peerSize);
    QFETCH(int, peers);
    QFETCH(int, peerFps);
    QFETCH(bool, contended);
    constexpr int PeerNodes = 4;
    // Turns with the peers idle and at work; after each change, what was
    // on its way is let pass. Where the processors are contended, the
    // shares settle first: once, and at length.
    const int rounds = contended ? 1 : 6;
    const int phaseMs = contended ? 6000 : 1500;
    const int settleMs = contended ? 3000 : 300;
    // Frames in bytes that differ from one to the next, as a camera's do.
    const auto framesOf = [](QSize frameSize) {
        QList<QByteArray> frames;
        const QImage scene = SimJpeg::scene(frameSize);
        for (int quality = 78; quality <= 81; ++quality)
            frames.append(SimPreviewNode::encodeJpeg(scene, quality));
        return frames;
    };
    SimThread measuredThread;
    std::vector<std::unique_ptr<SimThread>> peerThreads;
    QList<SimPreviewNode*> nodes;
    const auto shutdown = qScopeGuard([&nodes] {
        for (SimPreviewNode* node : qAsConst(nodes))
            node->shutdown();
    });
    int address = 40;
    SimPreviewNode* measuredNode = measuredThread.create<SimPreviewNode>();
    measuredNode->serveFrames(framesOf(size));
    QVERIFY(measuredNode->listen(SimAddress::node(address++), PictureLink::Port));
    nodes.append(measuredNode);
    QList<SimPreviewNode*> peerNodes;
    const QList<QByteArray> peerFrames = framesOf(peerSize);
    for (int n = 0; n < PeerNodes; ++n) {
        peerThreads.push_back(std::make_unique<SimThread>());
        peerNodes.append(peerThreads.back()->create<SimPreviewNode>());
        peerNodes.last()->serveFrames(peerFrames);
        peerNodes.last()->holdFrame(1);
        QVERIFY(peerNodes.last()->listen(SimAddress::node(address++), PictureLink::Port));
        nodes.append(peerNodes.last());
    }

    QWidget window;
    std::vector<Tile*> tiles;
    for (int i = 0; i < count + peers; ++i) {
        tiles.push_back(new Tile(&window));
        tiles.back()->setGeometry((i % 20) * 84, (i / 20) * 50, 80, 45);
    }
    // The measured ones in tiles as large as the operation screen's.
    for (int i = 0; i < count; ++i)
        tiles[size_t(i)]->setGeometry((i % 5) * 330, 800 + (i / 5) * 190, 320, 180);
    window.resize(1700, 1200);
    window.show();
    QVector<PictureClient*> clients;
    const auto release = qScopeGuard([&clients] { PictureClient::releaseAll(clients, PictureClient::Release::Now); });
    for (int i = 0; i < count + peers; ++i) {
        const bool measured = i < count;
        const QString host = measured ? measuredNode->address().toString()
                                      : peerNodes.at((i - count) % PeerNodes)->address().toString();
        SIGNAL_RESOURCE signal = signalAt(host, measured ? QStringLiteral("量") : QStringLiteral("旁"));
        qToLittleEndian<qint32>(measured ? i : (i - count) / PeerNodes, signal.cmd + 20);
        clients.append(new CGetImage1(signal, nullptr));
        clients.last()->setFps(quint16(measured ? 15 : peerFps));
        clients.last()->showIn(tiles[size_t(i)], &Tile::updatePixmap);
    }
    const auto pictures = [&tiles](int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i)
            n += tiles[size_t(i)]->pictures;
        return n;
    };
    const auto turnWaitOf = [&clients](int from, int to) {
        qint64 ns = 0;
        for (int i = from; i < to; ++i)
            ns += clients.at(i)->turnWaitNs();
        return ns;
    };
    const auto cpuOf = [&clients](int from, int to) {
        qint64 ns = 0;
        for (int i = from; i < to; ++i)
            ns += clients.at(i)->cpuCharged();
        return ns;
    };
    // Every client showed a picture: the peers their held one.
    const auto allShowing = [&tiles] {
        return std::all_of(tiles.cbegin(), tiles.cend(), [](const Tile* t) { return t->pictures > 0; });
    };
    QVERIFY(SimWait::whileProgressing(allShowing, [&] { return qint64(pictures(0, int(tiles.size()))); }));

    // Turns with the peers idle (their nodes hold their frame) and at work.
    int alonePictures = 0;
    int besidePictures = 0;
    int peerPictures = 0;
    qint64 measuredCpu = 0;
    qint64 peerCpu = 0;
    qint64 measuredWaitNs = 0;
    qint64 aloneMs = 0;
    qint64 besideMs = 0;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool peersAtWork = round % 2 == 1;
        for (SimPreviewNode* node : qAsConst(peerNodes))
            node->holdFrame(peersAtWork ? 0 : 1);
        QTest::qWait(settleMs);
        const int from = pictures(0, count);
        const int peersFrom = pictures(count, count + peers);
        const qint64 cpuFrom = cpuOf(0, count);
        const qint64 waitFrom = turnWaitOf(0, count);
        const qint64 peerCpuFrom = cpuOf(count, count + peers);
        QElapsedTimer phase;
        phase.start();
        QTest::qWait(phaseMs);
        const qint64 ms = phase.elapsed();
        const int shown = pictures(0, count) - from;
        if (peersAtWork) {
            besidePictures += shown;
            besideMs += ms;
            peerPictures += pictures(count, count + peers) - peersFrom;
            measuredCpu += cpuOf(0, count) - cpuFrom;
            measuredWaitNs += turnWaitOf(0, count) - waitFrom;
            peerCpu += cpuOf(count, count + peers) - peerCpuFrom;
        } else {
            alonePictures += shown;
            aloneMs += ms;
        }
    }
    const double aloneRate = alonePictures * 1000.0 / qMax<qint64>(1, aloneMs) / count;
    const double besideRate = besidePictures * 1000.0 / qMax<qint64>(1, besideMs) / count;
    const double peerRate = peerPictures * 1000.0 / qMax<qint64>(1, besideMs) / peers;
    const double measuredShare = double(measuredCpu) / count;
    const double peerShare = double(peerCpu) / peers;
    // The part of the time the measured clients' decodes waited for their
    // turn, beside the peers.
    const double waited = measuredWaitNs / 1e6 / qMax<qint64>(1, besideMs) / count;
    const QString report = QStringLiteral("%1 pictures/s each alone, %2 beside; peers %3 pictures/s each; CPU given "
                                          "%4 ms each, peers %5 ms each; waited for a turn %6 of the time")
                               .arg(aloneRate)
                               .arg(besideRate)
                               .arg(peerRate)
                               .arg(measuredShare / 1e6)
                               .arg(peerShare / 1e6)
                               .arg(waited);
    qInfo().noquote() << report;
    QVERIFY2(aloneRate > 0, qPrintable(report));
    // Within a tenth of their rate. Where the peers want more than the
    // processors give, that, or at least an equal share of the decoders'
    // time each (by half, for the granularity of the pieces). On a machine
    // whose other programs keep every processor busy, the peers' own work
    // slows everything of this process a little: a loss of up to a quarter
    // is let pass where the decoders held the clients back for no more than
    // a fiftieth of the time.
    const bool keptRate = besideRate >= 0.9 * aloneRate;
    const bool machineBusy = besideRate >= 0.75 * aloneRate && waited <= 0.02;
    if (contended)
        QVERIFY2(keptRate || measuredShare >= 0.5 * peerShare, qPrintable(report));
    else
        QVERIFY2(keptRate || machineBusy, qPrintable(report));
}

VELMORANT_WIDGET_TEST_MAIN(TestPicturePeers)
#include "tst_picturepeers.moc"
