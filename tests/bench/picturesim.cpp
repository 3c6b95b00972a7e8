// picture-sim: simulated preview nodes for the picture-client benchmark,
// in a process of their own so that only the clients' CPU is measured.
// Each node serves its channels from a pool of pictures drawn once, and
// lives in its own thread. Prints "ready" once every node listens; ends
// when its standard input closes. With --serve, every channel serves the
// same frames, still at 25 new ones a second: a camera-like picture of
// 1920 x 1080, or of another size (scene640x360), in bytes that change
// from frame to frame, or a hostile node's frame that takes 49 MiB to
// decode or that is always refused: the same bytes each time (refused),
// or other bytes each time (varying), or a good picture of 480 x 270 and
// the refused frame in turn (alternating).
// Or each node serves by one of the simulated node's ploys (costly,
// damaged, regain, timed, huge, padded, reconnecting, trickled, or mixed
// with a seed: mixed:7).
//
//   picture-sim [--serve=<kind>] <channels per node> <address>...

#include "simjpeg.h"
#include "simpreviewnode.h"
#include "simprocess.h"
#include "simthread.h"

#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// "scene640x360": a camera-like picture of that size; invalid otherwise.
QSize sceneSize(const QString& kind)
{
    if (!kind.startsWith(QLatin1String("scene")))
        return QSize();
    const QStringList sides = kind.mid(5).split(QLatin1Char('x'));
    if (sides.size() != 2)
        return QSize();
    const QSize size(sides.at(0).toInt(), sides.at(1).toInt());
    return size.width() > 0 && size.width() <= 4096 && size.height() > 0 && size.height() <= 4096 ? size : QSize();
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    QList<QByteArray> served;
    bool stamped = false; // each frame in other bytes
    SimPreviewNode::Ploy ploy = SimPreviewNode::Ploy::Ordinary;
    quint32 seed = 1;
    const QHash<QString, SimPreviewNode::Ploy> ploys{
        {QStringLiteral("costly"), SimPreviewNode::Ploy::Costly},
        {QStringLiteral("damaged"), SimPreviewNode::Ploy::Damaged},
        {QStringLiteral("regain"), SimPreviewNode::Ploy::RegainStanding},
        {QStringLiteral("timed"), SimPreviewNode::Ploy::Timed},
        {QStringLiteral("huge"), SimPreviewNode::Ploy::Huge},
        {QStringLiteral("padded"), SimPreviewNode::Ploy::Padded},
        {QStringLiteral("reconnecting"), SimPreviewNode::Ploy::Reconnecting},
        {QStringLiteral("trickled"), SimPreviewNode::Ploy::Trickled},
        {QStringLiteral("mixed"), SimPreviewNode::Ploy::Mixed}};
    bool known = true;
    if (args.size() > 1 && args.at(1).startsWith(QLatin1String("--serve="))) {
        const QStringList kindAndSeed = args.takeAt(1).mid(8).split(QLatin1Char(':'));
        const QString kind = kindAndSeed.first();
        if (kindAndSeed.size() > 1)
            seed = kindAndSeed.at(1).toUInt();
        if (ploys.contains(kind)) {
            ploy = ploys.value(kind);
        } else if (kind == QLatin1String("scene1080") || sceneSize(kind).isValid()) {
            // Bytes that differ from frame to frame, as a camera's do.
            const QImage scene = SimJpeg::scene(kind == QLatin1String("scene1080") ? QSize(1920, 1080) : sceneSize(kind));
            for (int quality = 78; quality <= 81; ++quality)
                served.append(SimPreviewNode::encodeJpeg(scene, quality));
        } else if (kind == QLatin1String("hungry")) {
            served.append(SimJpeg::hungryFrame());
        } else if (kind == QLatin1String("refused") || kind == QLatin1String("varying")) {
            served.append(SimJpeg::refusedFrame());
            stamped = kind == QLatin1String("varying");
        } else if (kind == QLatin1String("alternating")) {
            served.append(SimPreviewNode::encodeJpeg(SimJpeg::scene(QSize(480, 270)), 80));
            served.append(SimJpeg::refusedFrame());
        } else {
            known = false;
        }
    }
    const int channels = args.size() > 2 ? args.at(1).toInt() : 0;
    if (channels < 1 || channels > 256 || !known) {
        std::fprintf(stderr,
                     "usage: picture-sim [--serve=scene1080|scene<w>x<h>|hungry|refused|varying|alternating|costly|damaged|regain|"
                     "timed|huge|padded|reconnecting|trickled|mixed[:seed]] <channels per node> <address>...\n");
        return 2;
    }
    std::vector<std::unique_ptr<SimThread>> threads;
    for (const QString& address : args.mid(2)) {
        threads.push_back(std::make_unique<SimThread>());
        auto* node = threads.back()->create<SimPreviewNode>();
        QList<SimPreviewNode::Channel> list;
        for (int c = 0; c < channels; ++c)
            list.append({1, c, QStringLiteral("信号 %1").arg(c + 1)});
        node->setChannels(list);
        node->setFramePool(25);
        node->setFrameInterval(40);
        node->serveFrames(served);
        node->stampServedFrames(stamped);
        node->setPloy(ploy, seed * 1000 + quint32(threads.size()));
        if (!node->listen(QHostAddress(address), 8203)) {
            std::fprintf(stderr, "picture-sim: cannot listen on %s\n", qPrintable(address));
            return 1;
        }
    }
    return SimProcess::serveUntilInputCloses(app);
}
