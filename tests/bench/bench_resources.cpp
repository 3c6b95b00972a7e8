// Resource enumeration through the library next to a plain read of the same
// bytes from the same simulated servers, in one run: a list of 20,000
// signal records, and the walk of a signal tree of 200 groups (and 2,000
// signals), one request per object. The list is read twice over: from a
// server that makes each reply from its store, and ("Replayed") from one
// that sends a reply made once, so that only the transfer of the bytes is
// left next to the library's reading of them.
//
// The plain read: a QTcpSocket of its own in the same thread sends the same
// requests and, for each, blocks until the whole reply frame is there,
// reading it into one buffer reused for every reply. Nothing is decoded.
// The run ends with the library's time over the plain read's, in real time
// and in the benchmark thread's CPU time.
//
// The machine's speed drifts between one benchmark and the next, so each
// list is also timed "Paired": the library's list and the plain read take
// turns in one loop, on connections open side by side, and the ratio is of
// their summed real times, which then met the same drift.
//
// Beside them, without the network: the list reply's payload decoded alone
// ("ListDecode", also added to the plain read of the replayed reply, and
// "PairedReplayedDecoded", where the plain read decodes it in turn), and what any decoding must at least do for it ("ListFloor":
// one record made and one name converted per signal), so that the cost of
// the reading itself can be told from that of the records.

#include "tessafoldmanage.h"
#include "resourcecodec.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMap>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kListed = 20000;
constexpr int kTopGroups = 20;
constexpr int kSubGroups = 9;
constexpr int kLeavesPerGroup = 10;
constexpr int kTreeLeaves = kTopGroups * (kSubGroups + 1) * kLeavesPerGroup;

SimThread* g_thread = nullptr;
SimDataServer* g_list = nullptr; // 20,000 signals in the root
SimDataServer* g_replay = nullptr; // the same list reply, made once
SimDataServer* g_tree = nullptr; // 200 groups, 2,000 signals
QList<QPair<int, QUuid>> g_walkOrder; // (kind, id) of every fetch of a walk
QByteArray g_payload; // the list reply's payload

QUuid root()
{
    return SimResourceStore::kindUuid(2);
}

QString host(int i)
{
    return QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

void fillList()
{
    SimResourceStore* s = g_list->store();
    QString error;
    s->load(QJsonObject(), &error);
    for (int i = 0; i < kListed; ++i)
        s->addSignal(QUuid::createUuid(), QStringLiteral("信号源%1").arg(i), 1 + i % 4, root(), host(i), i % 8);
    QByteArray payload;
    s->list(SimResourceStore::Signal, &payload);
    g_payload = payload;
    SimFault f;
    f.command = SimDataServer::EnumRes;
    f.times = -1;
    f.raw = SimBytes::sessionReply(1, 0, payload);
    g_replay->script(f);
}

void addLeaves(SimResourceStore* s, const QUuid& group, int* n)
{
    for (int k = 0; k < kLeavesPerGroup; ++k, ++*n) {
        const QUuid id = QUuid::createUuid();
        s->addSignal(id, QStringLiteral("摄像机%1").arg(*n), 2, group, host(*n), *n % 8);
    }
}

// Fetch order of the walk: each child in order, a group's subtree right after it.
void recordOrder(SimResourceStore* s, const QUuid& group)
{
    for (const SimResourceStore::Child& c : s->children(group)) {
        g_walkOrder.append({c.isGroup ? 7 : 2, c.id});
        if (c.isGroup)
            recordOrder(s, c.id);
    }
}

void fillTree()
{
    SimResourceStore* s = g_tree->store();
    QString error;
    s->load(QJsonObject(), &error);
    int n = 0;
    for (int t = 0; t < kTopGroups; ++t) {
        const QUuid top = QUuid::createUuid();
        s->addSignalGroup(top, QStringLiteral("区域%1").arg(t), root());
        for (int g = 0; g < kSubGroups; ++g) {
            const QUuid sub = QUuid::createUuid();
            s->addSignalGroup(sub, QStringLiteral("楼层%1-%2").arg(t).arg(g), top);
            addLeaves(s, sub, &n);
        }
        addLeaves(s, top, &n);
    }
    g_walkOrder = {{7, root()}};
    recordOrder(s, root());
}

QByteArray request(quint32 command, int kind, const QUuid& id)
{
    QByteArray out;
    SimBytes::putU32(out, 28);
    SimBytes::putU32(out, 1);
    SimBytes::putU32(out, command);
    SimBytes::putU32(out, quint32(kind));
    SimBytes::putUuid(out, id);
    return out;
}

// One request and its whole reply frame on a plain socket; the reply's bytes.
qint64 exchange(QTcpSocket& socket, const QByteArray& req, QByteArray& buf)
{
    socket.write(req);
    while (socket.bytesAvailable() < 4)
        if (!socket.waitForReadyRead(3000))
            return -1;
    char len[4];
    socket.read(len, 4);
    const qint64 frame = 4 + qint64(SimBytes::u32(QByteArray(len, 4), 0));
    if (buf.size() < frame)
        buf.resize(int(frame));
    qint64 got = 4;
    while (got < frame) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(3000))
            return -1;
        got += socket.read(buf.data() + got, frame - got);
    }
    return frame;
}

bool connectPlain(QTcpSocket& socket, SimDataServer* server)
{
    socket.connectToHost(server->address(), server->port());
    return socket.waitForConnected(1000);
}

// A fresh connection moves a reply of megabytes in more, smaller rounds
// until it has grown its windows, and the server's first lists grow its
// heap: each side lists a few times before it is timed.
constexpr int kWarmUps = 5;

void listLibrary(benchmark::State& state, SimDataServer* server)
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->connectTcpServer(server->address().toString(), server->port())) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (int i = 0; i < kWarmUps; ++i) {
        QVector<ClientLib::SIGNAL_RESOURCE*> records;
        auto* list = &records;
        lib->getAllSignalRes(list);
        qDeleteAll(records);
    }
    for (auto _ : state) {
        auto* list = new QVector<ClientLib::SIGNAL_RESOURCE*>;
        if (!lib->getAllSignalRes(list) || list->size() != kListed) {
            state.SkipWithError("list failed");
            break;
        }
        state.PauseTiming();
        qDeleteAll(*list);
        delete list;
        state.ResumeTiming();
    }
    state.counters["records"] = kListed;
    lib->closeConnection();
}

void listPlain(benchmark::State& state, SimDataServer* server)
{
    QTcpSocket socket;
    if (!connectPlain(socket, server)) {
        state.SkipWithError("cannot connect");
        return;
    }
    const QByteArray req = request(20, 2, QUuid());
    QByteArray buf;
    qint64 bytes = 0;
    for (int i = 0; i < kWarmUps; ++i)
        exchange(socket, req, buf);
    for (auto _ : state) {
        bytes = exchange(socket, req, buf);
        if (bytes < 0) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buf.constData());
    }
    state.counters["bytes"] = double(bytes);
}

void BM_ListLibrary(benchmark::State& state)
{
    listLibrary(state, g_list);
}

void BM_ListPlain(benchmark::State& state)
{
    listPlain(state, g_list);
}

void BM_ListLibraryReplayed(benchmark::State& state)
{
    listLibrary(state, g_replay);
}

void BM_ListPlainReplayed(benchmark::State& state)
{
    listPlain(state, g_replay);
}

// The library's list and the plain read in turns; which goes first changes
// every iteration. With `decode`, the plain read also decodes the reply's
// payload into records, as the library must: what is left of the ratio is
// the cost of the library's reading itself.
void listPaired(benchmark::State& state, SimDataServer* server, bool decode)
{
    using Clock = std::chrono::steady_clock;
    TessafoldManage* lib = TessafoldManage::getInstance();
    QTcpSocket socket;
    if (!lib->connectTcpServer(server->address().toString(), server->port()) || !connectPlain(socket, server)) {
        state.SkipWithError("cannot connect");
        return;
    }
    const QByteArray req = request(20, 2, QUuid());
    QByteArray buf;
    auto library = [lib]() {
        QVector<ClientLib::SIGNAL_RESOURCE*> records;
        auto* list = &records;
        const Clock::time_point start = Clock::now();
        const bool ok = lib->getAllSignalRes(list) && records.size() == kListed;
        const Clock::duration took = Clock::now() - start;
        qDeleteAll(records);
        return ok ? took : Clock::duration(-1);
    };
    auto plain = [&socket, &req, &buf, decode]() {
        QVector<ClientLib::SIGNAL_RESOURCE*> records;
        const Clock::time_point start = Clock::now();
        const qint64 frame = exchange(socket, req, buf);
        bool ok = frame > 0;
        if (ok && decode) {
            // The payload after the length word, sequence and status words.
            ok = ResourceCodec::readList(buf.constData() + 12, int(frame) - 12, records) && records.size() == kListed;
        }
        const Clock::duration took = Clock::now() - start;
        qDeleteAll(records);
        return ok ? took : Clock::duration(-1);
    };
    for (int i = 0; i < kWarmUps; ++i) {
        library();
        plain();
    }
    Clock::duration libraryTotal{0};
    Clock::duration plainTotal{0};
    bool libraryFirst = true;
    for (auto _ : state) {
        const Clock::duration a = libraryFirst ? library() : plain();
        const Clock::duration b = libraryFirst ? plain() : library();
        if (a.count() < 0 || b.count() < 0) {
            state.SkipWithError("list failed");
            break;
        }
        libraryTotal += libraryFirst ? a : b;
        plainTotal += libraryFirst ? b : a;
        state.SetIterationTime(std::chrono::duration<double>(a + b).count());
        libraryFirst = !libraryFirst;
    }
    if (plainTotal.count() > 0)
        state.counters["lib/plain"] = double(libraryTotal.count()) / double(plainTotal.count());
    lib->closeConnection();
}

void BM_ListPaired(benchmark::State& state)
{
    listPaired(state, g_list, false);
}

void BM_ListPairedReplayed(benchmark::State& state)
{
    listPaired(state, g_replay, false);
}

void BM_ListPairedReplayedDecoded(benchmark::State& state)
{
    listPaired(state, g_replay, true);
}

void BM_ListDecode(benchmark::State& state)
{
    for (auto _ : state) {
        QVector<ClientLib::SIGNAL_RESOURCE*> out;
        if (!ResourceCodec::readList(g_payload, out) || out.size() != kListed) {
            state.SkipWithError("decode failed");
            break;
        }
        state.PauseTiming();
        qDeleteAll(out);
        state.ResumeTiming();
    }
}

void BM_ListFloor(benchmark::State& state)
{
    const QByteArray name = QStringLiteral("信号源12345").toUtf8();
    for (auto _ : state) {
        QVector<ClientLib::SIGNAL_RESOURCE*> out;
        out.reserve(kListed);
        for (int i = 0; i < kListed; ++i) {
            auto* rec = new ClientLib::SIGNAL_RESOURCE;
            rec->name = QString::fromUtf8(name.constData(), name.size());
            out.append(rec);
        }
        benchmark::DoNotOptimize(out.constData());
        state.PauseTiming();
        qDeleteAll(out);
        state.ResumeTiming();
    }
}

void BM_WalkLibrary(benchmark::State& state)
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->connectTcpServer(g_tree->address().toString(), g_tree->port())) {
        state.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : state) {
        if (!lib->updateEnumGroupRes(2) || lib->getSignalRes()->size() != kTreeLeaves) {
            state.SkipWithError("walk failed");
            break;
        }
    }
    state.counters["objects"] = g_walkOrder.size();
    state.counters["groups"] = lib->getSignalGroupRes()->size() - 1; // the root aside
    lib->clearEnumRes();
    lib->closeConnection();
}

void BM_WalkPlain(benchmark::State& state)
{
    QTcpSocket socket;
    if (!connectPlain(socket, g_tree)) {
        state.SkipWithError("cannot connect");
        return;
    }
    QList<QByteArray> requests;
    for (const auto& fetch : qAsConst(g_walkOrder))
        requests.append(request(21, fetch.first, fetch.second));
    QByteArray buf;
    for (auto _ : state) {
        for (const QByteArray& req : qAsConst(requests)) {
            if (exchange(socket, req, buf) < 0) {
                state.SkipWithError("short read");
                return;
            }
        }
    }
    state.counters["objects"] = g_walkOrder.size();
}

} // namespace

// Several iterations each: the first list of a run also pays for the heap
// its records grow into.
BENCHMARK(BM_ListLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ListPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ListLibraryReplayed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ListPlainReplayed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ListPaired)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_ListPairedReplayed)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_ListPairedReplayedDecoded)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_ListDecode)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ListFloor)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WalkLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_WalkPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

namespace {

// The console's rows, and each benchmark's real and CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    QMap<QString, QPair<double, double>> times;
    QMap<QString, double> paired; // library / plain of the paired runs

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const QString name = QString::fromStdString(run.run_name.function_name);
            times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            const auto ratio = run.counters.find("lib/plain");
            if (ratio != run.counters.end())
                paired[name] = ratio->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printPaired(const char* what, const QString& name) const
    {
        if (paired.contains(name))
            std::printf("%s, paired: library / plain = %.2f in real time\n", what, paired.value(name));
    }

    // The library's real time over the plain read's and the payload's decode's together.
    void printOverSum(const char* what, const QString& library, const QString& plain, const QString& decode) const
    {
        if (!times.contains(library) || !times.contains(plain) || !times.contains(decode))
            return;
        std::printf("%s: library / (plain + decode) = %.2f in real time\n", what,
                    times.value(library).first / (times.value(plain).first + times.value(decode).first));
    }

    void printRatio(const char* what, const QString& library, const QString& plain) const
    {
        if (!times.contains(library) || !times.contains(plain))
            return;
        const QPair<double, double> l = times.value(library);
        const QPair<double, double> p = times.value(plain);
        std::printf("%s: library / plain = %.2f in real time, %.2f in CPU time\n", what, l.first / p.first,
                    l.second / p.second);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    g_thread = new SimThread;
    g_list = g_thread->create<SimDataServer>();
    g_tree = g_thread->create<SimDataServer>();
    g_replay = g_thread->create<SimDataServer>();
    if (!g_list->listen(SimAddress::node(1)) || !g_tree->listen(SimAddress::node(2))
        || !g_replay->listen(SimAddress::node(3)))
        return 1;
    fillList();
    fillTree();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.printRatio("list", QStringLiteral("BM_ListLibrary"), QStringLiteral("BM_ListPlain"));
    reporter.printRatio("list, reply replayed", QStringLiteral("BM_ListLibraryReplayed"),
                        QStringLiteral("BM_ListPlainReplayed"));
    reporter.printPaired("list", QStringLiteral("BM_ListPaired"));
    reporter.printPaired("list, reply replayed", QStringLiteral("BM_ListPairedReplayed"));
    reporter.printOverSum("list, reply replayed", QStringLiteral("BM_ListLibraryReplayed"),
                          QStringLiteral("BM_ListPlainReplayed"), QStringLiteral("BM_ListDecode"));
    reporter.printPaired("list, reply replayed, the plain read decoding too",
                         QStringLiteral("BM_ListPairedReplayedDecoded"));
    reporter.printRatio("walk", QStringLiteral("BM_WalkLibrary"), QStringLiteral("BM_WalkPlain"));
    g_list->shutdown();
    g_tree->shutdown();
    g_replay->shutdown();
    delete g_thread;
    return 0;
}
