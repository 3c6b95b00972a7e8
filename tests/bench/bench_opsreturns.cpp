// The console's memory over returns to the operation page: each return
// releases the picture clients of the 100 previewable signals and makes new
// ones (new threads, which decode the shown tiles' frames). Resident memory
// is read after each return; after 50 it must stay within 10 MB of what it
// was after the first. The C library's live heap (heap_*_MB, glibc only)
// shows what the program really holds. The
// demo's simulated installation (velmorant-sim), in a process of its own,
// serves the data and the pictures.
//
// VELMORANT_SOAK_RETURNS sets the number of returns (50 by default).

#include "benchenv.h"
#include "operation/coptinterface.h"
#include "platform/heapmemory.h"
#include "preview/imagemetatype.h"
#include "tessafoldmanage.h"

#include "soak.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int Previewable = 100;
constexpr int FirstHost = 71; // preview nodes of the added signals: 127.0.0.71 to .74
constexpr int Hosts = 4;
constexpr int OnPageMs = 2000; // a glance at the previews
constexpr int AwayMs = 300;    // another page meanwhile

// Bytes the C library has handed out and not had back, over all arenas, in
// MB; -1 where that cannot be asked.
double heapInUseMb()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024 * 1024);
#else
    return -1;
#endif
}

int returns()
{
    bool ok = false;
    const int n = qEnvironmentVariable("VELMORANT_SOAK_RETURNS").toInt(&ok);
    return ok && n > 1 ? n : 50;
}

void BM_OperationPageReturns(benchmark::State& state)
{
    const int count = returns();
    for (auto _ : state) {
        ClientLib::USER_RESOURE admin;
        admin.name = QStringLiteral("admin");
        ClientLib::USER_RESOURE* user = &admin;
        SETTINGS settings;
        settings.nFps = 25;
        COptInterface page;
        // Styled as in the console's main window, whose sheet the page inherits.
        page.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
        page.resize(1366, 768);
        page.initResources(user, settings);

        QVector<QPointF> samples; // (minutes, MB) after each return
        QVector<double> heap;
        int fewest = Previewable; // picture clients after a return, at the least
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i) {
            page.show(); // the show's refresh releases the clients and makes new ones
            Soak::runEvents(OnPageMs);
            samples.append({clock.elapsed() / 60000.0, Soak::rssMb()});
            heap.append(heapInUseMb());
            fewest = qMin(fewest, int(page.imageClients().size()));
            page.hide();
            Soak::runEvents(AwayMs);
        }
        Soak::report("console", samples, samples.first().x());
        state.counters["returns"] = count;
        // Fewer than 100 when a refresh could not read the signal list.
        state.counters["clients_min"] = fewest;
        state.counters["rss_first_MB"] = samples.first().y();
        state.counters["rss_end_MB"] = samples.last().y();
        double high = 0;
        for (const QPointF& p : samples)
            high = qMax(high, p.y());
        state.counters["rss_max_MB"] = high;
        state.counters["heap_first_MB"] = heap.first();
        state.counters["heap_end_MB"] = heap.last();
        // What the process keeps beyond its live heap, end against first:
        // the arenas' and stacks' share, without the frames in flight.
        if (heap.first() >= 0)
            state.counters["kept_growth_MB"] =
                (samples.last().y() - heap.last()) - (samples.first().y() - heap.first());
        state.counters["slope_MB_min"] = Soak::slopeMbPerMinute(samples);
        state.counters["MB_per_return"] = (samples.last().y() - samples.first().y()) / (count - 1);
    }
}

} // namespace

BENCHMARK(BM_OperationPageReturns)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    HeapMemory::limitArenas(); // as the console's main does
    BenchEnv::quietOffscreen();
    QApplication app(argc, argv);
    registerImageReferenceType();
    TessafoldManage::getInstance();

    // The demo's installation with as many more signals as make 100 that
    // have a preview.
    QTemporaryDir dir;
    const QString seed = Soak::writeDemoSeed(QStringLiteral(VELMORANT_DEMO_SEED), dir.path(),
                                             Previewable - Soak::previewable(QStringLiteral(VELMORANT_DEMO_SEED)),
                                             FirstHost, Hosts);
    QProcess sim;
    if (seed.isEmpty() || !Soak::startDemoSim(sim, QStringLiteral(VELMORANT_SIM), seed))
        return 1;
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->connectTcpServer(QStringLiteral("127.0.0.1"), 8200)
        || !lib->userLogin(QStringLiteral("admin"), QStringLiteral("demo1234"))) {
        std::fprintf(stderr, "cannot log in to the simulated installation\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    lib->userLoginOut();
    lib->closeConnection();
    Soak::stopDemoSim(sim);
    return 0;
}
