// picture-sim: simulated preview nodes for the picture-client benchmark,
// in a process of their own so that only the clients' CPU is measured.
// Each node serves its channels from a pool of pictures drawn once, and
// lives in its own thread. Prints "ready" once every node listens; ends
// when its standard input closes. With --serve, every frame of every
// channel is the same bytes, still at 25 new frames a second: a camera-like
// picture of 1920 x 1080, or a hostile node's frame that takes 49 MiB to
// decode or that is always refused.
//
//   picture-sim [--serve=scene1080|hungry|refused] <channels per node> <address>...

#include "simjpeg.h"
#include "simpreviewnode.h"
#include "simprocess.h"
#include "simthread.h"

#include <QGuiApplication>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    QByteArray served;
    if (args.size() > 1 && args.at(1).startsWith(QLatin1String("--serve="))) {
        const QString kind = args.takeAt(1).mid(8);
        if (kind == QLatin1String("scene1080"))
            served = SimPreviewNode::encodeJpeg(SimJpeg::scene(QSize(1920, 1080)), 80);
        else if (kind == QLatin1String("hungry"))
            served = SimJpeg::hungryFrame();
        else if (kind == QLatin1String("refused"))
            served = SimJpeg::refusedFrame();
    }
    const int channels = args.size() > 2 ? args.at(1).toInt() : 0;
    if (channels < 1 || channels > 256 || (served.isEmpty() && args.size() != app.arguments().size())) {
        std::fprintf(stderr, "usage: picture-sim [--serve=scene1080|hungry|refused] <channels per node> <address>...\n");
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
        node->serveBytes(served);
        if (!node->listen(QHostAddress(address), 8203)) {
            std::fprintf(stderr, "picture-sim: cannot listen on %s\n", qPrintable(address));
            return 1;
        }
    }
    return SimProcess::serveUntilInputCloses(app);
}
