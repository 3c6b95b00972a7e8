// The device page's fill: "搜索" until the last of N devices is listed, with
// the devices answering the broadcast from another process
// (devicepage-sim), and the GUI thread's longest stall meanwhile, seen by a
// 10 ms timer. Runs only inside the private network namespace.
//
// A fill in linear time lists 250 devices in about ten times the time of
// 25, and its longest stall does not grow with the list: the run ends with
// both ratios, fill(250) / fill(25) and stall(250) / stall(25).

#include "benchenv.h"
#include "devices/cdevicemgr.h"

#include "simprocess.h"
#include "tessafoldmanage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

CDeviceMgr* g_page = nullptr;
// By number of devices: the mean fill in seconds, the longest stall in ms.
QMap<int, double> g_fill;
QMap<int, double> g_stall;

// One "搜索" until `devices` rows are listed: its seconds (negative when
// not every device was listed) and the longest stall meanwhile.
double searchAndFill(int devices, qint64* longest)
{
    auto* table = g_page->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    auto* search = g_page->findChild<QPushButton*>(QStringLiteral("pushButton_Search"));
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    *longest = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] { *longest = qMax(*longest, sinceTick.restart()); });
    clock.start();
    sinceTick.start();
    probe.start();
    search->click();
    while (table->rowCount() < devices && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    probe.stop();
    return table->rowCount() == devices ? seconds : -1;
}

void BM_SearchFill(benchmark::State& state)
{
    const int devices = int(state.range(0));
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_DEVICEPAGE_SIM), {QString::number(devices)})) {
        state.SkipWithError("no simulated devices");
        return;
    }
    // A search that is not timed: the simulated devices' first answers
    // and the first repaint of a page that other rows filled are no part
    // of a fill.
    qint64 longest = 0;
    if (searchAndFill(devices, &longest) < 0) {
        state.SkipWithError("not every device was listed");
        return;
    }
    double worstStallMs = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        const double seconds = searchAndFill(devices, &longest);
        if (seconds < 0) {
            state.SkipWithError("not every device was listed");
            return;
        }
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        worstStallMs = qMax(worstStallMs, double(longest));
    }
    state.counters["stall_ms"] = worstStallMs;
    g_fill[devices] = totalSeconds / double(state.iterations());
    g_stall[devices] = worstStallMs;
    g_page->clearDevList();
}

} // namespace

BENCHMARK(BM_SearchFill)->Arg(25)->Arg(250)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchEnv::quietOffscreen();
    QApplication app(argc, argv);
    if (!BenchEnv::insidePrivateNetwork("bench_devicepage", "broadcasts"))
        return 0;
    CDeviceMgr page;
    page.resize(1790, 885);
    page.show();
    // The first paint (fonts, style) is not part of any fill.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    g_page = &page;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_fill.contains(25) && g_fill.contains(250) && g_fill[25] > 0 && g_stall[25] > 0)
        std::printf("fill(250) / fill(25) = %.1f   stall(250) / stall(25) = %.1f\n", g_fill[250] / g_fill[25],
                    g_stall[250] / g_stall[25]);
    return 0;
}
