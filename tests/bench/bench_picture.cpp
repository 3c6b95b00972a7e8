// CPU of the picture clients: 100 clients at 25 frames per second of which
// 6 are shown in preview tiles, next to the 6 shown clients alone, in one
// run. Frames nobody shows are fetched but not decoded, so the 94 hidden
// clients should cost little beyond their sockets. The same for the
// operation screen itself, shown with 100 previewable signals next to 6:
// its first page of tiles shows 6, the others' clients ask about once a
// second. The preview nodes run in another process (picture-sim) so that
// only the clients' CPU counts; the data server, idle while measuring, runs
// in this one.

#include "operation/coptinterface.h"
#include "preview/cgetimage.h"
#include "operation/csignalpreview.h"
#include "preview/imagemetatype.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simprocess.h"
#include "simthread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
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

double g_baselineCpu = 0;     // CPU share of the 6 shown clients alone
double g_pageBaselineCpu = 0; // CPU share of the page with 6 signals
SimDataServer* g_server = nullptr;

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

// Measures the CPU share and the shown frames per second over MeasureMs.
void measure(benchmark::State& state, const int& frames, double* baseline, bool isBaseline)
{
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
        if (isBaseline)
            *baseline = cpuShare;
        else if (*baseline > 0)
            state.counters["cpu_ratio"] = cpuShare / *baseline;
    }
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
    measure(state, frames, &g_baselineCpu, total == shown);
    clients.clear();
}

void BM_OperationPage(benchmark::State& state)
{
    const int total = int(state.range(0));
    QJsonArray list;
    for (int i = 0; i < total; ++i) {
        const ClientLib::SIGNAL_RESOURCE s = signalNumber(i);
        list.append(QJsonObject{{"id", s.id.toString()},
                                {"name", s.name},
                                {"type", 1},
                                {"host", SimAddress::nodeText(FirstNode + i % Nodes)},
                                {"channel", i / Nodes}});
    }
    QString error;
    if (!g_server->store()->load(QJsonObject{{"signals", list}}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    ClientLib::USER_RESOURE admin;
    admin.name = QStringLiteral("admin");
    ClientLib::USER_RESOURE* user = &admin;
    SETTINGS settings;
    settings.nFps = 25;
    COptInterface page;
    page.resize(1366, 768);
    page.initResources(user, settings);
    page.show();
    runEvents(200); // the show's refresh makes the clients

    int frames = 0;
    QObject counter;
    const QVector<CGetImage*>& clients = page.imageClients();
    for (int i = 0; i < qMin(6, clients.size()); ++i)
        QObject::connect(clients.at(i), &PictureClient::sendImage, &counter, [&frames](QImage&) { ++frames; });
    runEvents(WarmUpMs);
    measure(state, frames, &g_pageBaselineCpu, total == 6);
}

} // namespace

BENCHMARK(BM_PictureClients)
    ->ArgNames({"clients", "shown"})
    ->Args({6, 6})
    ->Args({100, 6})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_OperationPage)
    ->ArgNames({"signals"})
    ->Arg(6)
    ->Arg(100)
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
    // The data server the operation screen logs in to.
    SimThread serverThread;
    g_server = serverThread.create<SimDataServer>();
    g_server->setUsers({{QUuid::createUuid(), QStringLiteral("admin"), QStringLiteral("bench"), 0, QUuid()}});
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!g_server->listen(SimAddress::node(1), 8200) || !lib->connectTcpServer(SimAddress::nodeText(1), 8200)
        || !lib->userLogin(QStringLiteral("admin"), QStringLiteral("bench"))) {
        std::fprintf(stderr, "no simulated data server\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    lib->userLoginOut();
    lib->closeConnection();
    g_server->shutdown();
    return 0;
}
