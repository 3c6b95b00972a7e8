// Picture clients beside preview nodes that look for a way around the
// clients' bounds: a seeded random mix of every ploy of the simulated node
// (valid but costly frames, refusals timed to good standing or to the
// clock, damaged bytes, frames padded or refused at the largest body, a
// node that reconnects, costly frames in pieces, and mixes of these), each
// client shown in a tile, beside clients of good nodes. Whatever the mix:
// - the good clients keep at least half the picture rate they had alone;
// - the hostile clients' frames take no more processor time than the
//   budget allows over the time (by the decoders' own accounting), and
//   none is sent frames faster than it decodes them;
// - no tile is ever blanked, and the working memory the decodes keep stays
//   within its bound.
// The seeds come from VELMORANT_PEER_SEEDS (scripts/bench runs several);
// the suite runs one.

#include "preview/cgetimage1.h"
#include "preview/framedecoder.h"
#include "preview/imagemetatype.h"
#include "preview/picturelink.h"
#include "widgettest.h"

#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simpreviewnode.h"
#include "simthread.h"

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
// The budget of processor time is this many times what the good clients
// spent alone: well above what they need (as the console's is, a quarter
// of the machine), and far below what any machine offers, so that clients
// that get around it show.
constexpr int BudgetPerGoodNeed = 6;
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
    const auto goodCpu = [&clients] {
        qint64 ns = 0;
        for (int i = 0; i < GoodClients; ++i)
            ns += clients.at(i)->cpuCharged();
        return ns;
    };
    QTRY_VERIFY_WITH_TIMEOUT(fewestGoodPictures() >= 5, 60000);
    const qint64 goodCpuBefore = goodCpu();
    const qint64 alone = stretch();
    QVERIFY(alone > 0);
    FrameDecoder::Limits limits;
    limits.cpuMsPerSecond = int(qMax<qint64>(50, BudgetPerGoodNeed * (goodCpu() - goodCpuBefore) / 1000 / alone));
    FrameDecoder::setLimits(limits);
    const int budgetMs = limits.cpuMsPerSecond;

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
    QTRY_VERIFY_WITH_TIMEOUT(firstDecodesDone(), 120000);
    // The budget is spent: each client is held to its allowance.
    QTest::qWait(2000);
    const auto hostileCpu = [&hostileClients] {
        qint64 ns = 0;
        for (const PictureClient* client : hostileClients())
            ns += client->cpuCharged();
        return ns;
    };
    const qint64 cpuBefore = hostileCpu();
    int decodesBefore = 0;
    for (const PictureClient* client : hostileClients())
        decodesBefore += client->framesDecoded();
    // What a piece of work of theirs took on the whole: a client due spends
    // one at once, and one may be under way as the stretch begins.
    const double meanPieceSeconds = cpuBefore / 1e9 / qMax(1, decodesBefore);
    const qint64 beside = stretch();
    const qint64 spent = hostileCpu() - cpuBefore;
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
        lines << QStringLiteral("good alone %1 ms, beside %2 ms, alone again %3 ms; hostile CPU %4 ms, budget %5 ms/s, "
                                "a piece %6 ms")
                     .arg(alone)
                     .arg(beside)
                     .arg(aloneAgain)
                     .arg(spent / 1000000)
                     .arg(budgetMs)
                     .arg(meanPieceSeconds * 1000);
        return lines.join(QLatin1Char('\n'));
    };
    qInfo().noquote() << report();

    // The good clients keep at least half their rate.
    QVERIFY2(beside <= 2 * qMax(alone, aloneAgain), qPrintable(report()));
    for (int i = 0; i < GoodClients; ++i)
        QCOMPARE(clients.at(i)->framesRefused(), 0);
    // The hostile ones spend within the budget, but for the budget's worth
    // of some 1.5 s (the time in which what they spent lately follows what
    // they spend) and two pieces of work each.
    const double allowedSeconds =
        budgetMs / 1000.0 * (beside / 1000.0 + 1.5) + 2 * plan.size() * meanPieceSeconds;
    QVERIFY2(spent / 1e9 <= allowedSeconds, qPrintable(report()));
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
    QVERIFY(FrameDecoder::memoryKept() <= FrameDecoder::decodesAtOnce() * limits.memoryBytes);
}

VELMORANT_WIDGET_TEST_MAIN(TestPicturePeers)
#include "tst_picturepeers.moc"
