// CPU of the picture clients: 100 clients at 25 frames per second of which
// 6 are shown in preview tiles, next to the 6 shown clients alone, in one
// run. Frames nobody shows are fetched but not decoded, so the 94 hidden
// clients should cost little beyond their sockets. The same for the
// operation screen itself, shown with 100 previewable signals next to 6:
// its first page of tiles shows 6, the others' clients ask about once a
// second. The preview nodes run in another process (picture-sim) so that
// only the clients' CPU counts; the data server, idle while measuring, runs
// in this one.
//
// And the cost of one frame on its way into a tile: decoding it as a
// picture client does and drawing it into a preview tile of the operation
// screen, against libjpeg-turbo's own decode of the same frame reduced to
// the same size (the yardstick), and against decoding it whole as the
// clients did before they knew their places. Frames of 480 x 270, 640 x 360
// and 1920 x 1080, tiles as the page lays them out at 1920 x 1080 and at
// 1366 x 768. Each way alternates with the yardstick in rounds timed in
// CPU time, and each figure is the median of its rounds, so that a busy
// machine moves both alike.
//
// And what a frame from a faulty or hostile node costs, decoded or refused:
// the shared hostile frames and crafted ones, each decoded as a picture
// client does, for a tile of 320 x 180 and whole, in a process of its own
// (forked) so that no earlier decode has left memory to reuse. Its decode
// time in CPU time, and how far it raised the peak resident size. And how
// long releasing 100 clients takes, as the operation screen releases them,
// while every one of them decodes, or waits for its turn to decode, a
// crafted frame of 50,000 scans (ink, as only the decoder's limits stopped
// such a frame): the decoder's limits are lifted for it, so that the
// decodes last as long as such frames did.
//
// And what a window thread that stops for a while costs (it does in
// ordinary use: a silent device, the camera search): six tiles of the
// operation screen and four windows of 1200 x 675 on the wall panel, each
// showing a client of 1920 x 1080 frames at 25 per second, with the window
// thread blocked for 3 s three times. Resident growth over the three, and
// how long the window thread takes after each to get through what waited.
// And 100 shown clients of a hostile node, whose every frame takes 49 MiB
// to decode, or is always refused after up to the time a decode may take:
// the peak resident size, the longest the window thread went without its
// 10 ms timer after the first 2 s, how many clients still showed pictures
// in the 10 s after those, and the cores kept busy meanwhile. The nodes of
// both run in processes of their own.
//
// And what failing frames cost the others: the picture rate of 10 shown
// clients of good nodes alone, and beside 100 shown clients of nodes that
// look for a way around the clients' bounds: every frame refused in other
// bytes each time, good and refused frames in turn, valid frames as costly
// as their scans allow, a refused frame each time good standing returns or
// every 1.3 s, 4 MiB frames refused for their memory, small good frames
// padded to 4 MiB, and seeded mixes of all of these; the cores kept busy,
// the longest the window thread waited for its 10 ms timer after the first
// 2 s, the peak resident size, and how many of the 100 still showed
// pictures. Their nodes too run in a process of their own.
//
// And ordinary previews beside one another (BM_OrdinaryPreviews): 36 or 16
// tiles of 1080p frames at the default 66 ms, 10 of them beside 100 tiles
// of 640 x 360 frames, or beside 300 tiles of 320 x 180 at 25 a second;
// on the processors VELMORANT_BENCH_CPUS names, to compare with another
// build run beside it on processors of its own.

#include "operation/coptinterface.h"
#include "preview/cgetimage.h"
#include "preview/cgetimage1.h"
#include "operation/csignalpreview.h"
#include "operation/cvirwnd.h"
#include "platform/heapmemory.h"
#include "preview/framedecoder.h"
#include "preview/imagemetatype.h"
#include "preview/nosignalpicture.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simjpeg.h"
#include "simpreviewnode.h"
#include "simprocess.h"
#include "simthread.h"
#include "soak.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Nodes = 4;
constexpr int ChannelsPerNode = 25;
constexpr int FirstNode = 60;
constexpr int WarmUpMs = 2500;
constexpr int MeasureMs = 6000;
// The nodes of the blocked-window and the hostile cases.
constexpr int SceneNode = 70;
constexpr int FirstHostileNode = 72;
constexpr int FirstFailingNode = 76;

double g_baselineCpu = 0;     // CPU share of the 6 shown clients alone
double g_goodAloneFps = 0;    // pictures a second of each good client alone
double g_pageBaselineCpu = 0; // CPU share of the page with 6 signals
SimDataServer* g_server = nullptr;

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Signal i of `nodes` nodes from `firstNode` on, channels dealt round them.
ClientLib::SIGNAL_RESOURCE signalNumber(int i, int firstNode = FirstNode, int nodes = Nodes)
{
    ClientLib::SIGNAL_RESOURCE s;
    s.id = QUuid::createUuid();
    s.name = QStringLiteral("信号 %1").arg(i + 1);
    s.signalType = 1;
    const QByteArray host = SimAddress::nodeText(firstNode + i % nodes).toUtf8();
    std::memcpy(s.cmd, host.constData(), size_t(qMin(host.size(), 15)));
    qToLittleEndian<qint32>(i / nodes, s.cmd + 20);
    return s;
}

double mib(qint64 kib)
{
    return double(kib) / 1024;
}

// The peak resident size starts again from the present one.
void resetPeakResident()
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
}

// Measures the CPU share and the shown frames per second over MeasureMs.
void measure(benchmark::State& state, const int& frames, double* baseline, bool isBaseline)
{
    for (auto _ : state) {
        const int framesBefore = frames;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Soak::runEvents(MeasureMs);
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

QByteArray sceneJpeg(QSize size)
{
    return SimPreviewNode::encodeJpeg(SimJpeg::scene(size), 80);
}

// The operation screen's first preview tile, laid out on a page of this size
// (the page's share of a maximised main window on that screen).
QSize tileOnPage(QSize page)
{
    COptInterface screen;
    screen.resize(page);
    screen.show();
    QCoreApplication::processEvents();
    return screen.findChild<CSignalPreView*>(QStringLiteral("viewSignal0"))->size();
}

double threadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_DecodeAndDraw(benchmark::State& state)
{
    static const QSize frames[] = {{480, 270}, {640, 360}, {1920, 1080}};
    static const QSize pages[] = {{1920, 990}, {1366, 680}};
    const QSize frame = frames[state.range(0)];
    const QSize tileSize = tileOnPage(pages[state.range(1)]);
    const QByteArray jpeg = sceneJpeg(frame);

    QWidget window;
    window.resize(tileSize + QSize(20, 20));
    auto* tile = new CSignalPreView(&window);
    tile->setStyleSheet(QStringLiteral("background-color: rgb(50, 50, 149);")); // as the page's form sets it
    tile->setGeometry(QRect(QPoint(10, 10), tileSize));
    tile->m_name = QStringLiteral("主席台电脑");
    window.show();
    QCoreApplication::processEvents();
    const QSize place = tileSize * tile->devicePixelRatioF();

    // libjpeg-turbo reducing by the same power of two, into 32-bit pixels.
    tjhandle tj = tjInitDecompress();
    int tjWidth = frame.width();
    int tjHeight = frame.height();
    for (int eighths : {1, 2, 4, 8}) {
        const tjscalingfactor factor{eighths, 8};
        tjWidth = TJSCALED(frame.width(), factor);
        tjHeight = TJSCALED(frame.height(), factor);
        if (tjWidth >= place.width() && tjHeight >= place.height())
            break;
    }
    std::vector<unsigned char> pixels(size_t(tjWidth) * size_t(tjHeight) * 4);
    const auto yardstick = [&] {
        tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(), pixels.data(),
                      tjWidth, 0, tjHeight, TJPF_BGRX, 0);
    };
    FrameDecoder decoder;
    QSize decoded;
    const auto ours = [&] {
        decoder.keep(jpeg);
        QImage image = decoder.decode(place);
        decoded = image.size();
        tile->updatePixmap(image);
        tile->repaint();
    };
    const auto whole = [&] {
        QImage image = QImage::fromData(jpeg, "JPEG");
        tile->updatePixmap(image);
        tile->repaint();
    };

    // Rounds of about 10 ms of the yardstick each.
    for (int i = 0; i < 5; ++i) {
        yardstick();
        ours();
        whole();
    }
    // Timed in this thread's CPU time, which the other work of a busy
    // machine does not add to.
    const double once = threadCpuSeconds();
    yardstick();
    const int perRound = int(qBound(1.0, 0.01 / qMax(1e-6, threadCpuSeconds() - once), 200.0));
    const auto timed = [perRound](const std::function<void()>& run) {
        const double start = threadCpuSeconds();
        for (int i = 0; i < perRound; ++i)
            run();
        return (threadCpuSeconds() - start) * 1e6 / perRound;
    };
    // Each way against the yardstick in rounds of its own: the whole
    // pictures' large allocations would otherwise slow the next rounds.
    const auto against = [&](const std::function<void()>& run, double* yardstickUs) {
        std::vector<double> tjUs, runUs;
        for (int round = 0; round < 31; ++round) {
            tjUs.push_back(timed(yardstick));
            runUs.push_back(timed(run));
        }
        *yardstickUs = median(tjUs);
        return median(runUs);
    };
    for (auto _ : state) {
        double turboUs = 0;
        double turboWholeUs = 0;
        const double oursUs = against(ours, &turboUs);
        const double wholeUs = against(whole, &turboWholeUs);
        state.counters["tile_w"] = tileSize.width();
        state.counters["tile_h"] = tileSize.height();
        state.counters["decoded_w"] = decoded.width();
        state.counters["decoded_h"] = decoded.height();
        state.counters["turbo_us"] = turboUs;
        state.counters["ours_us"] = oursUs;
        state.counters["whole_us"] = wholeUs;
        state.counters["ratio"] = oursUs / turboUs;
        state.counters["whole_ratio"] = wholeUs / turboWholeUs;
    }
    tjDestroy(tj);
}

struct HostileFrame
{
    const char* name;
    QByteArray bytes;
};

const std::vector<HostileFrame>& hostileFrames()
{
    static const std::vector<HostileFrame> frames = [] {
        std::vector<HostileFrame> list;
        const auto shared = [&list](const char* name) {
            QFile file(QDir(QStringLiteral(VELMORANT_HOSTILE_FRAMES)).filePath(QString::fromLatin1(name)));
            file.open(QIODevice::ReadOnly);
            list.push_back({name, file.readAll()});
        };
        shared("progressive-cmyk-8192x4320.jpg");
        shared("progressive-cmyk-3000-scans.jpg");
        shared("progressive-ycbcr-8192x4320.jpg");
        // Within the memory a decode may take, with as many scans as an
        // ordinary encoder writes, each a pass over all blocks.
        SimJpeg::Craft subsampled;
        subsampled.size = QSize(4096, 2160);
        subsampled.firstSampling = QPoint(2, 2);
        subsampled.scans = 48;
        list.push_back({"crafted: progressive YCbCr 4:2:0 4096 x 2160, 48 scans", SimJpeg::craft(subsampled)});
        list.push_back({"crafted: progressive CMYK 2048 x 2048, 49 scans", SimJpeg::craft({2048, 2048}, 4, true, 49)});
        list.push_back({"crafted: progressive grey 8192 x 4320", SimJpeg::craft({8192, 4320}, 1, true)});
        SimJpeg::Craft ycck;
        ycck.size = QSize(8192, 4320);
        ycck.components = 4;
        ycck.ycck = true;
        ycck.firstSampling = QPoint(2, 2);
        ycck.progressive = false;
        list.push_back({"crafted: baseline YCCK 4:2:0 8192 x 4320", SimJpeg::craft(ycck)});
        list.push_back({"crafted: baseline grey 8192 x 4320", SimJpeg::craft({8192, 4320}, 1, false)});
        SimJpeg::Encoding progressive;
        progressive.progressive = true;
        list.push_back({"encoded: progressive YCbCr 3840 x 2160",
                        SimJpeg::encode(SimJpeg::scene({3840, 2160}), progressive)});
        SimJpeg::Encoding cmyk;
        cmyk.colour = SimJpeg::Colour::Cmyk;
        cmyk.progressive = true;
        list.push_back({"encoded: progressive CMYK 1920 x 1080", SimJpeg::encode(SimJpeg::scene({1920, 1080}), cmyk)});
        return list;
    }();
    return frames;
}

struct DecodeCost
{
    double cpuMs = -1;
    double residentMiB = -1;
    int width = 0;
    int height = 0;
    char failure[200] = {};
};

// One decode in a forked process: a fresh heap, and a peak resident size
// that starts at the resident size.
DecodeCost decodeInChild(const QByteArray& jpeg, QSize place)
{
    DecodeCost cost;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return cost;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        FrameDecoder decoder;
        decoder.keep(jpeg);
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear) {
            std::fputs("5", clear); // the peak resident size starts again from here
            std::fclose(clear);
        }
        const qint64 before = Soak::statusKiB("VmRSS");
        const double start = threadCpuSeconds();
        const QImage image = decoder.decode(place);
        DecodeCost result;
        result.cpuMs = (threadCpuSeconds() - start) * 1000;
        result.residentMiB = double(Soak::statusKiB("VmHWM") - before) / 1024;
        result.width = image.width();
        result.height = image.height();
        std::snprintf(result.failure, sizeof result.failure, "%s", qPrintable(decoder.failure()));
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (child > 0) {
        if (::read(pipeFds[0], &cost, sizeof cost) != ssize_t(sizeof cost))
            cost = DecodeCost();
        ::waitpid(child, nullptr, 0);
    }
    ::close(pipeFds[0]);
    return cost;
}

void BM_HostileFrame(benchmark::State& state)
{
    const HostileFrame& frame = hostileFrames().at(size_t(state.range(0)));
    const QSize place = state.range(1) == 0 ? QSize(320, 180) : QSize();
    for (auto _ : state) {
        std::vector<double> cpu;
        double resident = 0;
        DecodeCost last;
        for (int run = 0; run < 3; ++run) {
            last = decodeInChild(frame.bytes, place);
            cpu.push_back(last.cpuMs);
            resident = std::max(resident, last.residentMiB);
        }
        state.counters["decode_ms"] = median(cpu);
        state.counters["resident_MiB"] = resident;
        state.counters["decoded_w"] = last.width;
        state.counters["decoded_h"] = last.height;
        state.SetLabel(std::string(frame.name) + (place.isValid() ? ", 320 x 180 place" : ", whole")
                       + (last.failure[0] ? std::string(", refused: ") + last.failure : std::string()));
    }
}

void BM_ReleaseWhileDecoding(benchmark::State& state)
{
    constexpr int Count = 100;
    constexpr int ReleaseNodes = 4;
    FrameDecoder::Limits lifted;
    lifted.scans = 1000 * 1000;
    lifted.decodeMs = 1000 * 1000;
    FrameDecoder::setLimits(lifted);
    const QByteArray slow = SimJpeg::craft(QSize(512, 512), 4, true, 50 * 1000);
    std::vector<std::unique_ptr<SimThread>> threads;
    std::vector<SimPreviewNode*> nodes;
    for (int n = 0; n < ReleaseNodes; ++n) {
        threads.push_back(std::make_unique<SimThread>());
        nodes.push_back(threads.back()->create<SimPreviewNode>());
        nodes.back()->serveBytes(slow);
        nodes.back()->holdFrame(7);
        if (!nodes.back()->listen(SimAddress::node(FirstNode + Nodes + n), 8203)) {
            state.SkipWithError("no preview node");
            return;
        }
    }
    const auto served = [&nodes] {
        int n = 0;
        for (SimPreviewNode* node : nodes)
            n += node->framesServed();
        return n;
    };
    for (auto _ : state) {
        // Unshown, each client fetches the frame and keeps it; shown, all
        // of them set out to decode it at once: as many as there are cores
        // decode, the others wait for their turn.
        QVector<CGetImage1*> clients;
        const int servedBefore = served();
        for (int i = 0; i < Count; ++i) {
            ClientLib::SIGNAL_RESOURCE s = signalNumber(i);
            const QByteArray host = SimAddress::nodeText(FirstNode + Nodes + i % ReleaseNodes).toUtf8();
            std::memset(s.cmd, 0, 16);
            std::memcpy(s.cmd, host.constData(), size_t(qMin(host.size(), 15)));
            clients.append(new CGetImage1(s, nullptr));
        }
        QElapsedTimer wait;
        wait.start();
        while (served() - servedBefore < Count && wait.elapsed() < 60000)
            Soak::runEvents(50);
        QObject shown;
        for (CGetImage1* client : qAsConst(clients))
            QObject::connect(client, &PictureClient::sendImage, &shown, [](QImage&) {});
        const auto decoding = [] { return FrameDecoder::decodesUnderWay() + FrameDecoder::decodesWaiting(); };
        while (decoding() < Count && wait.elapsed() < 120000)
            Soak::runEvents(10);
        state.counters["decoding"] = decoding();
        QElapsedTimer release;
        release.start();
        PictureClient::releaseAll(clients, PictureClient::Release::Now);
        state.counters["release_ms"] = release.nsecsElapsed() / 1e6;
    }
    for (SimPreviewNode* node : nodes)
        node->shutdown();
    FrameDecoder::setLimits(FrameDecoder::Limits());
}

void BM_BlockedWindow(benchmark::State& state)
{
    constexpr int Tiles = 6;
    constexpr int Windows = 4;
    constexpr int Stalls = 3;
    constexpr int StallMs = 3000;
    const QSize windowSize(1200, 675);
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_PICTURE_SIM),
                   {QStringLiteral("--serve=scene1080"), QString::number(Tiles + Windows),
                    SimAddress::nodeText(SceneNode)})) {
        state.SkipWithError("no preview node");
        return;
    }
    // The tiles as the operation screen lays them out on a 1920 x 1080
    // screen, and the windows on the wall panel below them.
    const QSize tileSize = tileOnPage({1920, 990});
    QWidget screen;
    screen.resize(qMax(Tiles * (tileSize.width() + 10), 2 * (windowSize.width() + 10)),
                  tileSize.height() + 2 * (windowSize.height() + 10) + 20);
    std::vector<std::function<void(CGetImage*)>> show;
    for (int i = 0; i < Tiles; ++i) {
        auto* tile = new CSignalPreView(&screen);
        tile->setGeometry(QRect(QPoint(i * (tileSize.width() + 10), 0), tileSize));
        tile->m_name = QStringLiteral("信号 %1").arg(i + 1);
        show.push_back([tile](CGetImage* client) { client->showIn(tile, &CSignalPreView::updatePixmap); });
    }
    ClientLib::tagWININFO info;
    for (int i = 0; i < Windows; ++i) {
        info.winId = uint(i + 1);
        auto* view = new CVirWnd(&info, &screen);
        view->setGeometry(QRect(QPoint(i % 2 * (windowSize.width() + 10),
                                       tileSize.height() + 10 + i / 2 * (windowSize.height() + 10)),
                                windowSize));
        view->m_name = QStringLiteral("窗口 %1").arg(i + 1);
        show.push_back([view](CGetImage* client) { client->showIn(view, &CVirWnd::updatePixmap); });
    }
    screen.show();

    std::vector<int> received(show.size(), 0);
    QObject counter;
    std::vector<std::unique_ptr<CGetImage>> clients;
    for (size_t i = 0; i < show.size(); ++i) {
        clients.emplace_back(new CGetImage(signalNumber(int(i), SceneNode, 1), nullptr));
        clients.back()->setFps(25);
        show[i](clients.back().get());
        QObject::connect(clients.back().get(), &PictureClient::sendImage, &counter,
                         [&received, i](QImage&) { ++received[i]; });
    }
    const auto allShowing = [&received] {
        return std::all_of(received.cbegin(), received.cend(), [](int n) { return n > 0; });
    };
    QElapsedTimer wait;
    wait.start();
    while (!allShowing() && wait.elapsed() < 30000)
        Soak::runEvents(100);
    Soak::runEvents(WarmUpMs);

    for (auto _ : state) {
        HeapMemory::releaseFreed();
        const qint64 before = Soak::statusKiB("VmRSS");
        resetPeakResident();
        double longestRecoveryMs = 0;
        int mostDelivered = 0;
        for (int stall = 0; stall < Stalls; ++stall) {
            QThread::msleep(StallMs); // the window thread is busy elsewhere
            // Posted now, so that it runs once all that waited meanwhile was handled.
            QElapsedTimer recovery;
            recovery.start();
            bool recovered = false;
            QMetaObject::invokeMethod(&counter, [&] {
                longestRecoveryMs = std::max(longestRecoveryMs, recovery.nsecsElapsed() / 1e6);
                recovered = true;
            }, Qt::QueuedConnection);
            const std::vector<int> receivedBefore = received;
            while (!recovered)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            for (size_t i = 0; i < received.size(); ++i)
                mostDelivered = std::max(mostDelivered, received[i] - receivedBefore[i]);
            Soak::runEvents(2000);
        }
        state.counters["growth_MiB"] = mib(Soak::statusKiB("VmHWM") - before);
        state.counters["end_growth_MiB"] = mib(Soak::statusKiB("VmRSS") - before);
        state.counters["recovery_ms"] = longestRecoveryMs;
        state.counters["pictures_after_stall"] = mostDelivered;
        state.counters["all_showing"] = allShowing();
    }
    clients.clear();
}

// picture-sim serving `kind` (--serve=...) on `nodes` nodes from `firstNode`
// on, `channels` channels each.
bool startServing(SimProcess& sim, const char* kind, int channels, int firstNode, int nodes)
{
    QStringList args{QString::fromLatin1(kind), QString::number(channels)};
    for (int n = 0; n < nodes; ++n)
        args.append(SimAddress::nodeText(firstNode + n));
    return sim.start(QStringLiteral(VELMORANT_PICTURE_SIM), args);
}

// `count` preview tiles of 160 x 90, `columns` to a row, in `window`, shown.
std::vector<CSignalPreView*> smallTiles(QWidget& window, int count, int columns)
{
    auto* grid = new QGridLayout(&window);
    std::vector<CSignalPreView*> tiles;
    for (int i = 0; i < count; ++i) {
        tiles.push_back(new CSignalPreView);
        tiles.back()->setFixedSize(160, 90);
        grid->addWidget(tiles.back(), i / columns, i % columns);
    }
    window.show();
    Soak::runEvents(200);
    return tiles;
}

// The longest the window thread went without its 10 ms timer, once
// `fromMs` have passed since it was made.
class WindowGaps
{
public:
    explicit WindowGaps(qint64 fromMs)
    {
        m_clock.start();
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, [this, fromMs] {
            const qint64 now = m_clock.elapsed();
            if (m_lastTick >= fromMs && now - m_lastTick > m_longest) {
                m_longest = now - m_lastTick;
                m_longestEndedMs = now;
            }
            m_lastTick = now;
        });
        m_ticks.start(10);
    }
    void stop() { m_ticks.stop(); }
    qint64 longest() const { return m_longest; }
    // When the longest ended, from the start.
    qint64 longestEndedMs() const { return m_longestEndedMs; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
    qint64 m_longestEndedMs = 0;
};

// A client at 25 frames a second shown in `tile`; `pictures` counts its
// frames, not the no-signal picture of a link that failed.
CGetImage* countedClient(const ClientLib::SIGNAL_RESOURCE& signal, CSignalPreView* tile, QObject* counter,
                         int* pictures)
{
    auto* client = new CGetImage(signal, nullptr);
    client->setFps(25);
    client->showIn(tile, &CSignalPreView::updatePixmap);
    QObject::connect(client, &PictureClient::sendImage, counter,
                     [pictures, noSignal = noSignalPicture().cacheKey()](QImage& img) {
                         if (!img.isNull() && img.cacheKey() != noSignal)
                             ++*pictures;
                     });
    return client;
}

void BM_HostileClients(benchmark::State& state)
{
    constexpr int Count = 100;
    constexpr int HostileNodes = 4;
    constexpr int FirstMs = 2000;
    constexpr int HostileMeasureMs = 10000;
    const bool refused = state.range(0) == 1;
    SimProcess sim;
    if (!startServing(sim, refused ? "--serve=refused" : "--serve=hungry", Count / HostileNodes, FirstHostileNode,
                      HostileNodes)) {
        state.SkipWithError("no preview node");
        return;
    }
    QWidget window;
    const std::vector<CSignalPreView*> tiles = smallTiles(window, Count, 10);
    HeapMemory::releaseFreed();
    resetPeakResident();

    for (auto _ : state) {
        std::vector<int> pictures(Count, 0);
        QObject counter;
        WindowGaps gaps(FirstMs);
        QVector<CGetImage*> clients;
        for (int i = 0; i < Count; ++i)
            clients.append(countedClient(signalNumber(i, FirstHostileNode, HostileNodes), tiles[size_t(i)], &counter,
                                         &pictures[size_t(i)]));
        Soak::runEvents(FirstMs);
        std::fill(pictures.begin(), pictures.end(), 0);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Soak::runEvents(HostileMeasureMs);
        const double cores = (processCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
        gaps.stop();
        state.counters["peak_MiB"] = mib(Soak::statusKiB("VmHWM"));
        state.counters["longest_gap_ms"] = double(gaps.longest());
        state.counters["showing"] = double(std::count_if(pictures.cbegin(), pictures.cend(), [](int n) { return n > 0; }));
        state.counters["cores_busy"] = cores;
        PictureClient::releaseAll(clients, PictureClient::Release::Now);
        HeapMemory::releaseFreed();
    }
    state.SetLabel(refused ? "every frame refused" : "every frame needs 49 MiB");
}

// What the failing or hostile nodes of BM_FailingBesideGood serve.
struct FailingKind
{
    const char* serve; // picture-sim's --serve; null: none, the good clients alone
    const char* label;
};
const FailingKind failingKinds[] = {
    {nullptr, "10 good clients alone"},
    {"--serve=varying", "beside 100 refused in other bytes each time"},
    {"--serve=alternating", "beside 100 good and refused in turn"},
    {"--serve=costly", "beside 100 of valid frames that cost what their scans allow"},
    {"--serve=regain", "beside 100 refused once the client had four good frames"},
    {"--serve=timed", "beside 100 refused every 1.3 s between small good frames"},
    {"--serve=huge", "beside 100 of 4 MiB frames refused for their memory"},
    {"--serve=padded", "beside 100 of small good frames padded to 4 MiB"},
    {"--serve=mixed:1", "beside 100 of a mix of ploys, seed 1"},
    {"--serve=mixed:2", "beside 100 of a mix of ploys, seed 2"},
    {"--serve=mixed:3", "beside 100 of a mix of ploys, seed 3"},
};

void BM_FailingBesideGood(benchmark::State& state)
{
    constexpr int Good = 10;
    constexpr int Failing = 100;
    constexpr int FailingNodes = 4;
    constexpr int FirstMs = 3000;
    constexpr int FailingMeasureMs = 15000;
    const FailingKind& failingKind = failingKinds[state.range(0)];
    const char* kind = failingKind.serve;
    const int failing = kind ? Failing : 0;
    SimProcess sim;
    if (kind && !startServing(sim, kind, Failing / FailingNodes, FirstFailingNode, FailingNodes)) {
        state.SkipWithError("no preview node");
        return;
    }
    QWidget window;
    const std::vector<CSignalPreView*> tiles = smallTiles(window, Good + failing, 11);
    HeapMemory::releaseFreed();
    resetPeakResident();

    for (auto _ : state) {
        std::vector<int> pictures(size_t(Good + failing), 0);
        QObject counter;
        WindowGaps gaps(2000);
        QVector<CGetImage*> clients;
        for (int i = 0; i < Good + failing; ++i) {
            // The good ones on the nodes of the first picture-sim.
            const ClientLib::SIGNAL_RESOURCE signal =
                i < Good ? signalNumber(i) : signalNumber(i - Good, FirstFailingNode, FailingNodes);
            clients.append(countedClient(signal, tiles[size_t(i)], &counter, &pictures[size_t(i)]));
        }
        Soak::runEvents(FirstMs);
        const std::vector<int> before = pictures;
        const auto refused = [&clients] {
            int n = 0;
            for (const CGetImage* client : qAsConst(clients))
                n += client->framesRefused();
            return n;
        };
        const int refusedBefore = refused();
        // What the decoders charged the failing clients, received and decoded.
        const auto charged = [&clients] {
            qint64 ns = 0;
            for (int i = Good; i < clients.size(); ++i)
                ns += clients.at(i)->cpuCharged();
            return ns;
        };
        const qint64 chargedBefore = charged();
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Soak::runEvents(FailingMeasureMs);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double cores = (processCpuSeconds() - cpuBefore) / seconds;
        const double chargedCores = (charged() - chargedBefore) / 1e9 / seconds;
        gaps.stop();
        int goodPictures = 0;
        for (int i = 0; i < Good; ++i)
            goodPictures += pictures[size_t(i)] - before[size_t(i)];
        int showing = 0;
        int showingAll = 0;
        for (int i = Good; i < Good + failing; ++i) {
            showing += pictures[size_t(i)] > before[size_t(i)];
            showingAll += pictures[size_t(i)] > 0;
        }
        const double goodFps = goodPictures / seconds / Good;
        if (!kind)
            g_goodAloneFps = goodFps;
        state.counters["good_fps"] = goodFps;
        if (kind && g_goodAloneFps > 0)
            state.counters["good_ratio"] = goodFps / g_goodAloneFps;
        state.counters["cores_busy"] = cores;
        state.counters["longest_gap_ms"] = double(gaps.longest());
        state.counters["gap_ended_s"] = gaps.longestEndedMs() / 1000.0;
        state.counters["peak_MiB"] = mib(Soak::statusKiB("VmHWM"));
        if (kind) {
            state.counters["charged_cores"] = chargedCores;
            state.counters["refused_per_s"] = (refused() - refusedBefore) / seconds;
            state.counters["failing_showing"] = showing;
            state.counters["showing_any_time"] = showingAll;
        }
        PictureClient::releaseAll(clients, PictureClient::Release::Now);
        HeapMemory::releaseFreed();
    }
    state.SetLabel(failingKind.label);
}

// Ordinary previews at the default 66 ms beside one another: shown 1080p
// tiles (320 x 180) alone, and beside 640 x 360 tiles (160 x 90) or very
// many 320 x 180 ones at 25 a second; the processors the process may use
// are those of VELMORANT_BENCH_CPUS (a list for taskset: "0-3"), when set,
// for the clients and the window's thread, the nodes being elsewhere.
// Pictures a second per tile of each kind (mean, and the slowest tile's),
// the cores kept busy, the longest the window thread went without its
// 10 ms timer after the first 2 s, the context switches a second, and, of
// looks every half a millisecond while decodes waited for their turn (how
// many), the share of the turns with a decode under way, and of those given
// to a decode (whose thread a busy machine may not have run yet).
struct PreviewMix
{
    int hd;          // 1080p tiles at 15 a second
    int others;      // other tiles at `othersFps`
    const char* serve; // their frames
    int othersFps;
};
const PreviewMix previewMixes[] = {
    {36, 0, nullptr, 0},
    {16, 0, nullptr, 0},
    {10, 100, "--serve=scene640x360", 15},
    {10, 300, "--serve=scene320x180", 25},
};

// The processors of a taskset list ("0-3,6").
bool parseCpuList(const QByteArray& list, cpu_set_t* set)
{
    CPU_ZERO(set);
    for (const QByteArray& part : list.split(',')) {
        const QList<QByteArray> ends = part.split('-');
        bool ok1 = false;
        bool ok2 = true;
        const int from = ends.value(0).trimmed().toInt(&ok1);
        const int to = ends.size() > 1 ? ends.at(1).trimmed().toInt(&ok2) : from;
        if (!ok1 || !ok2 || from < 0 || to < from || to >= CPU_SETSIZE)
            return false;
        for (int cpu = from; cpu <= to; ++cpu)
            CPU_SET(cpu, set);
    }
    return CPU_COUNT(set) > 0;
}

void BM_OrdinaryPreviews(benchmark::State& state)
{
    constexpr int FirstMs = 4000;
    constexpr int PreviewMeasureMs = 12000;
    constexpr int FirstHdNode = 90;
    constexpr int HdNodes = 4;
    constexpr int FirstOtherNode = 94;
    constexpr int OtherNodes = 4;
    const PreviewMix& mix = previewMixes[state.range(0)];
    SimProcess hdSim;
    SimProcess otherSim;
    if (!startServing(hdSim, "--serve=scene1080", (mix.hd + HdNodes - 1) / HdNodes, FirstHdNode, HdNodes)
        || (mix.others > 0
            && !startServing(otherSim, mix.serve, (mix.others + OtherNodes - 1) / OtherNodes, FirstOtherNode,
                             OtherNodes))) {
        state.SkipWithError("no preview node");
        return;
    }
    // The nodes keep the processors they were started on; the clients,
    // made on this thread, and this thread itself, get those given.
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    const QByteArray cpus = qgetenv("VELMORANT_BENCH_CPUS");
    cpu_set_t given;
    if (!cpus.isEmpty() && (!parseCpuList(cpus, &given) || sched_setaffinity(0, sizeof given, &given) != 0)) {
        state.SkipWithError("VELMORANT_BENCH_CPUS: no such processors");
        return;
    }
    const auto restore = qScopeGuard([&before] { sched_setaffinity(0, sizeof before, &before); });

    QWidget window;
    auto* grid = new QGridLayout(&window);
    std::vector<CSignalPreView*> tiles;
    const int total = mix.hd + mix.others;
    for (int i = 0; i < total; ++i) {
        tiles.push_back(new CSignalPreView);
        if (i < mix.hd) {
            tiles.back()->setFixedSize(320, 180);
            grid->addWidget(tiles.back(), i / 6, i % 6);
        } else {
            tiles.back()->setFixedSize(160, 90);
            grid->addWidget(tiles.back(), 10 + (i - mix.hd) / 20, (i - mix.hd) % 20);
        }
    }
    window.show();
    Soak::runEvents(200);

    for (auto _ : state) {
        std::vector<int> pictures(size_t(total), 0);
        QObject counter;
        WindowGaps gaps(2000);
        // Looks at the turns every half a millisecond, kept while decodes
        // wait: a look of the window's timer would see too few of the short
        // stretches in which they do.
        double turnsInUse = 0;
        double turnsHeld = 0;
        int looks = 0;
        std::atomic<bool> looking{false};
        std::atomic<bool> lookingDone{false};
        std::thread look([&] {
            while (!lookingDone) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                if (!looking || FrameDecoder::decodesWaiting() == 0)
                    continue;
                turnsInUse += double(FrameDecoder::decodesUnderWay()) / FrameDecoder::decodesAtOnce();
                turnsHeld += double(FrameDecoder::turnsHeld()) / FrameDecoder::decodesAtOnce();
                ++looks;
            }
        });
        const auto endLooks = qScopeGuard([&] {
            lookingDone = true;
            if (look.joinable())
                look.join();
        });
        QVector<CGetImage*> clients;
        for (int i = 0; i < total; ++i) {
            const ClientLib::SIGNAL_RESOURCE signal =
                i < mix.hd ? signalNumber(i, FirstHdNode, HdNodes) : signalNumber(i - mix.hd, FirstOtherNode, OtherNodes);
            clients.append(countedClient(signal, tiles[size_t(i)], &counter, &pictures[size_t(i)]));
            clients.last()->setFps(quint16(i < mix.hd ? 15 : mix.othersFps));
        }
        Soak::runEvents(FirstMs);
        const std::vector<int> from = pictures;
        looking = true;
        rusage usageBefore{};
        getrusage(RUSAGE_SELF, &usageBefore);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Soak::runEvents(PreviewMeasureMs);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double cores = (processCpuSeconds() - cpuBefore) / seconds;
        rusage usageAfter{};
        getrusage(RUSAGE_SELF, &usageAfter);
        lookingDone = true;
        look.join();
        gaps.stop();
        const auto rates = [&](int first, int last, double* slowest) {
            double sum = 0;
            *slowest = 1e9;
            for (int i = first; i < last; ++i) {
                const double fps = (pictures[size_t(i)] - from[size_t(i)]) / seconds;
                sum += fps;
                *slowest = std::min(*slowest, fps);
            }
            return last > first ? sum / (last - first) : 0;
        };
        double hdSlowest = 0;
        state.counters["hd_fps"] = rates(0, mix.hd, &hdSlowest);
        state.counters["hd_slowest_fps"] = hdSlowest;
        if (mix.others > 0) {
            double othersSlowest = 0;
            state.counters["others_fps"] = rates(mix.hd, total, &othersSlowest);
            state.counters["others_slowest_fps"] = othersSlowest;
        }
        state.counters["cores_busy"] = cores;
        state.counters["longest_gap_ms"] = double(gaps.longest());
        state.counters["switches_per_s"] =
            double(usageAfter.ru_nvcsw + usageAfter.ru_nivcsw - usageBefore.ru_nvcsw - usageBefore.ru_nivcsw) / seconds;
        state.counters["turns_used_waiting"] = looks > 0 ? turnsInUse / looks : -1;
        state.counters["turns_held_waiting"] = looks > 0 ? turnsHeld / looks : -1;
        state.counters["waiting_looks"] = looks;
        state.counters["turns"] = FrameDecoder::decodesAtOnce();
        PictureClient::releaseAll(clients, PictureClient::Release::Now);
        HeapMemory::releaseFreed();
    }
    state.SetLabel(QStringLiteral("%1 x 1080p%2, on %3 processors")
                       .arg(mix.hd)
                       .arg(mix.others > 0 ? QStringLiteral(" beside %1 of %2 at %3/s")
                                                 .arg(mix.others)
                                                 .arg(QString::fromLatin1(mix.serve).mid(13))
                                                 .arg(mix.othersFps)
                                           : QString())
                       .arg(FrameDecoder::processorsToUse())
                       .toStdString());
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
            clients.back()->showIn(tiles[size_t(i)], &CSignalPreView::updatePixmap);
            QObject::connect(clients.back().get(), &PictureClient::sendImage, &counter,
                             [&frames](QImage&) { ++frames; });
        }
    }
    Soak::runEvents(WarmUpMs);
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
    Soak::runEvents(200); // the show's refresh makes the clients

    int frames = 0;
    QObject counter;
    const QVector<CGetImage*>& clients = page.imageClients();
    for (int i = 0; i < qMin(6, clients.size()); ++i)
        QObject::connect(clients.at(i), &PictureClient::sendImage, &counter, [&frames](QImage&) { ++frames; });
    Soak::runEvents(WarmUpMs);
    measure(state, frames, &g_pageBaselineCpu, total == 6);
}

} // namespace

BENCHMARK(BM_DecodeAndDraw)
    ->ArgNames({"frame", "page"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_HostileFrame)
    ->ArgNames({"frame", "whole"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ReleaseWhileDecoding)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_BlockedWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_HostileClients)
    ->ArgNames({"refused"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_FailingBesideGood)
    ->ArgNames({"failing"})
    ->DenseRange(0, int(sizeof failingKinds / sizeof failingKinds[0]) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_OrdinaryPreviews)
    ->ArgNames({"mix"})
    ->DenseRange(0, int(sizeof previewMixes / sizeof previewMixes[0]) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
    // As the console does: resident sizes are those it would have.
    HeapMemory::limitArenas();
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
