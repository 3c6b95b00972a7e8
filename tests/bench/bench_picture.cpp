// CPU of the picture clients: 100 clients at 25 frames per second of which
// 6 are shown in preview tiles, next to the 6 shown clients alone, in one
// run. Frames nobody shows are fetched but not decoded, so the 94 hidden
// clients should cost little beyond their sockets. The preview nodes run
// in another process (picture-sim) so that only the clients' CPU counts.

#include "preview/cgetimage.h"
#include "operation/csignalpreview.h"
#include "preview/imagemetatype.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int Nodes = 4;
constexpr int ChannelsPerNode = 25;
constexpr int FirstNode = 60;
constexpr int WarmUpMs = 2500;
constexpr int MeasureMs = 6000;

double g_baselineCpu = 0; // CPU share of the 6 shown clients alone

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

ClientLib::SIGNAL_RESOURCE signalNumber(int i)
{
    ClientLib::SIGNAL_RESOURCE s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("信号 %1").arg(i + 1);
    s.signalType = 1;
    const QByteArray host = SimAddress::nodeText(FirstNode + i % Nodes).toUtf8();
    std::memcpy(s.cmd, host.constData(), size_t(qMin(host.size(), 15)));
    qToLittleEndian<qint32>(i / Nodes, s.cmd + 20);
    return s;
}

void BM_PictureClients(benchmark::State& state)
{
    const int total = int(state.range(0));
    const int shown = int(state.range(1));

    QWidget window;
    auto* grid = new QGridLayout(&window);
    std::vector<CSignalPreView*> tiles;
    for (int i = 0; i < shown; ++i) {
        tiles.push_back(new CSignalPreView);
        tiles.back()->setFixedSize(320, 180);
        grid->addWidget(tiles.back(), i / 3, i % 3);
    }
    window.show();

    int frames = 0;
    QObject counter;
    std::vector<std::unique_ptr<CGetImage>> clients;
    for (int i = 0; i < total; ++i) {
        clients.emplace_back(new CGetImage(signalNumber(i), nullptr));
        clients.back()->setFps(25);
        if (i < shown) {
            tiles[size_t(i)]->m_name = QStringLiteral("信号 %1").arg(i + 1);
            QObject::connect(clients.back().get(), &PictureClient::sendImage, tiles[size_t(i)],
                             &CSignalPreView::updatePixmap);
            QObject::connect(clients.back().get(), &PictureClient::sendImage, &counter,
                             [&frames](QImage&) { ++frames; });
        }
    }
    runEvents(WarmUpMs);

    for (auto _ : state) {
        const int framesBefore = frames;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEvents(MeasureMs);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double cpuShare = (processCpuSeconds() - cpuBefore) / seconds;
        state.counters["cpu_pct"] = cpuShare * 100;
        state.counters["shown_fps"] = (frames - framesBefore) / seconds;
        if (total == shown)
            g_baselineCpu = cpuShare;
        else if (g_baselineCpu > 0)
            state.counters["cpu_ratio"] = cpuShare / g_baselineCpu;
    }
    clients.clear();
}

} // namespace

BENCHMARK(BM_PictureClients)
    ->ArgNames({"clients", "shown"})
    ->Args({6, 6})
    ->Args({100, 6})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerImageReferenceType();
    TessafoldManage::getInstance();

    QStringList args{QString::number(ChannelsPerNode)};
    for (int n = 0; n < Nodes; ++n)
        args.append(SimAddress::nodeText(FirstNode + n));
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_PICTURE_SIM), args))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
