// The input signal page's tree built from the library's caches, filled by
// the simulated data server with 1,000 and with 10,000 signals in groups of
// the same proportions (ten groups, one of them on top, per 200 signals).
// The ratio of the two times is printed at the end: with the caches indexed
// once per build it stays close to the ratio of the sizes.

#include "signals/cinputsignalresmgr.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times how long the input signal page takes to build its signal tree from the library's caches,
// for 1,000 and for 10,000 signals. main fills one simulated server per size before the benchmarks
// run. Each benchmark run connects and fills the caches once; each iteration clears the tree
// untimed and times only setSettings with its own clock. The per-build milliseconds it stores let
// main print the ratio of the two sizes once all runs are done.
constexpr int kSubGroups = 9;
constexpr int kSignalsPerTop = 200;

SimThread* g_thread = nullptr;
QMap<int, SimDataServer*> g_servers; // by number of signals
QMap<int, double> g_msPerBuild;

QUuid root()
{
    return SimResourceStore::kindUuid(2);
}

void fill(SimResourceStore* s, int signalCount)
{
    QString error;
    s->load(QJsonObject(), &error);
    // Twenty signals per group: 200 over the nine subgroups plus the top group itself.
    const int perGroup = kSignalsPerTop / (kSubGroups + 1);
    int n = 0;
    // Sizes round down to whole top groups: 1,000 signals give 5 top groups and 50 groups in all,
    // 10,000 give 50 and 500.
    for (int t = 0; t < signalCount / kSignalsPerTop; ++t) {
        const QUuid top = QUuid::createUuid();
        s->addSignalGroup(top, QStringLiteral("区域%1").arg(t), root());
        auto addSignals = [&](const QUuid& group) {
            for (int k = 0; k < perGroup; ++k, ++n)
                s->addSignal(QUuid::createUuid(), QStringLiteral("信号源%1").arg(n), 1 + n % 4, group,
                             QStringLiteral("10.2.%1.%2").arg(n / 250).arg(n % 250 + 1), n % 8);
        };
        for (int g = 0; g < kSubGroups; ++g) {
            const QUuid sub = QUuid::createUuid();
            s->addSignalGroup(sub, QStringLiteral("楼层%1-%2").arg(t).arg(g), top);
            addSignals(sub);
        }
        addSignals(top);
    }
}

int itemCount(QTreeWidget* tree)
{
    int n = 0;
    // The iterator walks every level, so groups and the signals under them are all counted.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

void BM_BuildTree(benchmark::State& state)
{
    const int signalCount = int(state.range(0));
    SimDataServer* server = g_servers.value(signalCount);
    TessafoldManage* lib = TessafoldManage::getInstance();
    // The caches are filled before the page is made and are not refilled between builds.
    if (!lib->connectTcpServer(server->address().toString(), server->port()) || !lib->updateEnumGroupRes(2)
        || lib->getSignalRes()->size() != signalCount) {
        state.SkipWithError("the caches could not be filled");
        return;
    }
    CInputSignalResMgr page;
    auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("treeWidgetVideoSource"));
    SETTINGS settings;
    qint64 nsecs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        tree->clear();
        state.ResumeTiming();
        clock.start();
        // Only this call adds to nsecs; the benchmark's own real time also takes in the clock's
        // start and read.
        page.setSettings(settings); // takes the caches and builds the tree
        nsecs += clock.nsecsElapsed();
    }
    // One entry of the group cache is the root, which the check leaves out: for 1,000 signals the
    // tree must hold 1,000 + 50 = 1,050 items.
    const int groups = lib->getSignalGroupRes()->size() - 1;
    if (itemCount(tree) != signalCount + groups)
        state.SkipWithError("the tree misses items");
    state.counters["signals"] = signalCount;
    state.counters["groups"] = groups;
    // This mean per build is the one main uses for the ratio printed at the end.
    g_msPerBuild[signalCount] = double(nsecs) / 1e6 / double(state.iterations());
    lib->clearEnumRes();
    lib->closeConnection();
}

} // namespace

BENCHMARK(BM_BuildTree)->ArgName("signals")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Debug logging is switched off even when QT_LOGGING_RULES is already set, while the platform
    // below is only a default.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_thread = new SimThread;
    int node = 1;
    for (int count : {1000, 10000}) {
        auto* server = g_thread->create<SimDataServer>();
        if (!server->listen(SimAddress::node(node++)))
            return 1;
        fill(server->store(), count);
        g_servers.insert(count, server);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The 1,000-signal time must be above zero before it is divided by, and the 10,000-signal run
    // must have reported at all.
    if (g_msPerBuild.value(1000) > 0 && g_msPerBuild.contains(10000))
        std::printf("buildTree, 10,000 signals against 1,000: %.1f times the time\n",
                    g_msPerBuild.value(10000) / g_msPerBuild.value(1000));
    for (SimDataServer* server : qAsConst(g_servers))
        server->shutdown();
    delete g_thread;
    return 0;
}
