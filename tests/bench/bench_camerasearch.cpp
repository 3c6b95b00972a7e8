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
// - the stream chain alone against the attribute floods: how long it takes;
// - "鉴权" against many cameras at once (camerasearch-sim's chunked, costly,
//   costlygood, crowd, silentfirst, manyaddresses, ordinary and encoder): how long the search
//   takes, how far the peak resident size grows, the longest the window's
//   thread went without a turn of its event loop, how many of the good
//   cameras are listed, in all and in the search's first 5 s, how many of
//   an encoder's channels are listed, and when the last row came;
// - closing the dialog 3 s into a search of cameras with endless chunked
//   answers: how long until the search has returned.

#include "benchenv.h"
#include "signals/csearchdlg.h"
#include "signals/onvifhelper.h"

#include "simprocess.h"
#include "soak.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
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

// The modes of many cameras, which of their offsets are good cameras, and
// the offset of an encoder whose channels are good cameras too.
struct Many
{
    const char* mode;
    std::function<bool(int)> good;
    int goodCount;
    int encoder = -1;
    int channels = 0;
};
const Many kMany[] = {
    {"chunked", [](int) { return false; }, 0},
    {"costly", [](int) { return false; }, 0},
    {"crowd", [](int i) { return i % 2 == 0; }, 500},
    {"silentfirst", [](int i) { return i >= 200; }, 20},
    {"manyaddresses", [](int i) { return i >= 1; }, 20},
    {"ordinary", [](int) { return true; }, 16},
    {"costlygood", [](int i) { return i >= 16; }, 4},
    {"encoder", [](int i) { return i >= 501 && i <= 520; }, 20, 521, 16},
};

// The offset of a row's host from kAddress.
qint64 offsetOf(const QTableWidgetItem* item)
{
    const QHostAddress host(QUrl(item->text()).host());
    return qint64(host.toIPv4Address()) - QHostAddress(kAddress).toIPv4Address();
}

// The good cameras a table lists, an encoder's channels apart.
int goodRows(const QTableWidget* table, const Many& many)
{
    int good = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const qint64 offset = offsetOf(table->item(row, 0));
        good += offset >= 0 && offset != many.encoder && many.good(int(offset)) ? 1 : 0;
    }
    return good;
}

// The encoder's channels a table lists.
int channelRows(const QTableWidget* table, const Many& many)
{
    int channels = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        channels += many.encoder >= 0 && offsetOf(table->item(row, 0)) == many.encoder ? 1 : 0;
    return channels;
}

// Argument: the mode, by its index in kMany; the second, 1 to close the
// dialog 3 s into the search.
void BM_ManyCameras(benchmark::State& state)
{
    const Many& many = kMany[state.range(0)];
    const bool closing = state.range(1) == 1;
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_CAMERASEARCH_SIM), {QString::fromLatin1(many.mode), kAddress})) {
        state.SkipWithError("no simulated camera");
        return;
    }
    QList<ClientLib::SIGNAL_RESOURCE> results;
    auto* dialog = new CSearchDlg(&results);
    dialog->show();
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("admin"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"))->setText(QStringLiteral("cam4444"));
    dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxAuthentication"))->setChecked(true);
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    auto* search = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch"));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state) {
        Run run;
        int goodBy5s = 0;
        qint64 maxGapMs = 0;
        qint64 closeMs = -1;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            maxGapMs = qMax(maxGapMs, sinceTick.restart());
        });
        QElapsedTimer closeClock;
        QElapsedTimer searchClock;
        qint64 lastRowMs = 0;
        const QMetaObject::Connection rows =
            QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, [&] { lastRowMs = searchClock.elapsed(); });
        QTimer::singleShot(5000, Qt::PreciseTimer, table, [&] { goodBy5s = goodRows(table, many); });
        if (closing)
            QTimer::singleShot(3000, dialog, [&] {
                closeClock.start();
                dialog->close();
            });
        const bool measured = measure(
            [&] {
                sinceTick.start();
                searchClock.start();
                tick.start();
                search->click(); // runs the whole search
                tick.stop();
                if (closeClock.isValid())
                    closeMs = closeClock.elapsed();
                return table->rowCount();
            },
            &run);
        if (!measured) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        QObject::disconnect(rows);
        report(state, run);
        state.counters["good"] = goodRows(table, many);
        state.counters["last_row_s"] = lastRowMs / 1000.0;
        state.counters["good_of"] = many.goodCount;
        if (many.encoder >= 0) {
            state.counters["channels"] = channelRows(table, many);
            state.counters["channels_of"] = many.channels;
        }
        state.counters["good_by_5s"] = goodBy5s;
        state.counters["max_gap_ms"] = double(maxGapMs);
        if (closing)
            state.counters["close_ms"] = double(closeMs);
    }
    delete dialog;
}

} // namespace

BENCHMARK(BM_ManyCameras)
    ->ArgNames({"mode", "close"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({6, 0})
    ->Args({7, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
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
