// The camera search against cameras that misbehave, each in a process of
// its own (camerasearch-sim), inside the private network namespace:
//
// - a ProbeMatch flood: how long searchDevices(5000) takes while a camera
//   answers every Probe with 30 s of matches, and how many cameras it
//   reports;
// - "鉴权" against a camera of 30 profiles that answers each request after
//   2.5 s, one of 3,000 profiles whose stream addresses are 700 KB each,
//   40 cameras that accept and never answer beside a good one (which
//   answers the Probe last), and a camera whose capabilities or profiles
//   answer holds one element of 100,000 attributes (900 KB): how long the
//   dialog's search takes, how far the peak resident size grows above what
//   the process held before, and whether the good camera is listed (with
//   the right password, and with a wrong one);
// - the stream chain alone against the attribute floods: how long it takes.

#include "benchenv.h"
#include "signals/csearchdlg.h"
#include "signals/onvifhelper.h"

#include "simprocess.h"
#include "soak.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

const QString kAddress = QStringLiteral("127.0.0.71");

struct Run
{
    double seconds = 0;
    double growthMiB = 0;
    int found = 0;
    bool kept = false;
};

// The cameras of BM_AuthenticatedSearch, by its first argument.
const char* const kCameras[] = {"slow", "huge", "silent", "capsflood", "profilesflood"};

// One run of `search`, which returns how many cameras it found.
bool measure(const std::function<int()>& search, Run* run)
{
    if (!Soak::resetPeak())
        return false;
    const qint64 baseKiB = Soak::statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    run->found = search();
    run->seconds = clock.nsecsElapsed() / 1e9;
    run->growthMiB = double(Soak::statusKiB("VmHWM") - baseKiB) / 1024;
    return true;
}

void report(benchmark::State& state, const Run& run)
{
    state.SetIterationTime(run.seconds);
    state.counters["seconds"] = run.seconds;
    state.counters["peak_growth_MiB"] = run.growthMiB;
    state.counters["cameras"] = run.found;
    state.counters["kept"] = run.kept;
}

void BM_ProbeFlood(benchmark::State& state)
{
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_CAMERASEARCH_SIM), {QStringLiteral("flood"), kAddress})) {
        state.SkipWithError("no simulated camera");
        return;
    }
    for (auto _ : state) {
        Run run;
        if (!measure([] { return OnvifHelper().searchDevices(5000).size(); }, &run)) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        report(state, run);
    }
}

// Arguments: the camera, by its index in kCameras; 1 for the right
// password, 0 for a wrong one. "kept": the camera on kAddress is listed.
void BM_AuthenticatedSearch(benchmark::State& state)
{
    const QString camera = QString::fromLatin1(kCameras[state.range(0)]);
    const bool rightPassword = state.range(1) == 1;
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_CAMERASEARCH_SIM), {camera, kAddress})) {
        state.SkipWithError("no simulated camera");
        return;
    }
    QList<ClientLib::SIGNAL_RESOURCE> results;
    CSearchDlg dialog(&results);
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("admin"));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"))
        ->setText(rightPassword ? QStringLiteral("cam4444") : QStringLiteral("cam5555"));
    dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxAuthentication"))->setChecked(true);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    auto* search = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch"));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state) {
        Run run;
        const bool measured = measure(
            [&] {
                search->click(); // runs the whole search
                return table->rowCount();
            },
            &run);
        if (!measured) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        for (int row = 0; row < table->rowCount(); ++row)
            run.kept = run.kept || table->item(row, 0)->text().contains(QStringLiteral("//%1/").arg(kAddress));
        report(state, run);
    }
}

// The stream chain against a camera whose capabilities (0) or profiles (1)
// answer holds one element of 100,000 attributes: how long until it ends.
void BM_AttributeFloodChain(benchmark::State& state)
{
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_CAMERASEARCH_SIM),
                   {QString::fromLatin1(kCameras[3 + state.range(0)]), kAddress})) {
        state.SkipWithError("no simulated camera");
        return;
    }
    const QString url = QStringLiteral("http://%1/onvif/device_service").arg(kAddress);
    for (auto _ : state) {
        Run run;
        const bool measured = measure(
            [&] {
                OnvifHelper helper;
                OnvifStream stream;
                return helper.getFirstStreamUri(url, QStringLiteral("admin"), QStringLiteral("cam4444"), &stream) ? 1 : 0;
            },
            &run);
        if (!measured) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        report(state, run);
    }
}

} // namespace

BENCHMARK(BM_ProbeFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuthenticatedSearch)
    ->ArgNames({"camera", "right_password"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeFloodChain)
    ->ArgNames({"profiles"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchEnv::quietOffscreen();
    QApplication app(argc, argv);
    if (!BenchEnv::insidePrivateNetwork("bench_camerasearch", "uses multicast"))
        return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
