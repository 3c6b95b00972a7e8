// The firmware upload: one 64 MiB image to four devices, one after another,
// with the devices in another process (upgrade-sim). Reports the rate and
// how far the process's peak resident memory grows above what it held
// before the image was read, as a multiple of the image: the image once,
// one frame built from it and one piece in flight make about 2.

#include "devices/cupgradethread.h"

#include "simaddress.h"
#include "simprocess.h"
#include "soak.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Devices = 4;
constexpr int FirstNode = 70;
constexpr int ImageBytes = 64 * 1024 * 1024;

void BM_Upgrade(benchmark::State& state)
{
    QStringList ips;
    for (int n = 0; n < Devices; ++n)
        ips.append(SimAddress::nodeText(FirstNode + n));
    for (auto _ : state) {
        if (!Soak::resetPeak()) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        const qint64 baseKiB = Soak::statusKiB("VmRSS");
        // As the device page holds the file it read.
        QByteArray image(ImageBytes, '\x5A');
        QMap<QString, bool> results;
        QElapsedTimer clock;
        clock.start();
        {
            CUpgradeThread thread(ips, image);
            QObject::connect(&thread, &CUpgradeThread::notifyUpgraderesult, &thread,
                             [&results](QMap<QString, bool> r) { results = r; }, Qt::DirectConnection);
            thread.start();
            thread.wait();
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const qint64 peakKiB = Soak::statusKiB("VmHWM");
        if (results.size() != Devices || results.values().contains(false)) {
            state.SkipWithError("an upload failed");
            return;
        }
        const double growth = double(peakKiB - baseKiB) * 1024;
        state.counters["MB_per_s"] = double(ImageBytes) * Devices / seconds / 1e6;
        state.counters["peak_growth_MiB"] = growth / (1024.0 * 1024.0);
        state.counters["peak_x_image"] = growth / ImageBytes;
    }
}

} // namespace

BENCHMARK(BM_Upgrade)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);

    QStringList args;
    for (int n = 0; n < Devices; ++n)
        args.append(SimAddress::nodeText(FirstNode + n));
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_UPGRADE_SIM), args))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
