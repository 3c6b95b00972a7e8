// The wall panel against a wall controller that misbehaves on purpose, the
// controller in a process of its own (wall-sim):
//   - a window list of 20,000 windows;
//   - 4,000 "window opened" pushed as fast as the connection takes them;
//   - "window moved" pushed as fast as the connection takes it for 10 s,
//     over an ordinary wall of 16 windows, over 1,024 windows (as many as a
//     wall shows), and over 4,000 windows, of which the wall shows the
//     top-most 1,024;
//   - a controller that answers until the console has subscribed and then
//     nothing more, its wall shown for two minutes;
//   - seeded random mixes of window notifications that try to get around
//     what the console keeps of them (moves over far more windows than are
//     shown, over just fewer, as many and just more, new ids, ids never
//     opened, openings and closings among them, frames cut at random).
//   - one that answers every request just under the 3 s wait, one that
//     answers each in 290 ms, one that answers just under the wait and at
//     once in turn, and one that trickles each keep-alive's reply a byte just
//     under each 3 s wait, each shown for three minutes;
//   - one at which another operator changes the wall just after each list
//     has left, its wall chosen ten times over;
//   - one whose requests and connections each draw a strategy of the
//     simulated controller's table for a minute (seeded), then all answered;
//   - one that answers at once, and one that refuses connects once the
//     console has subscribed, each for a minute.
// Each case runs in a child process of its own whose address space is held
// to 6 GiB and its time to 400 s, so that a console that would take the
// machine's memory or never return dies instead; the run says whether it
// lived. Per case: resident growth at its peak (read by the parent while the
// child runs, so that a child that dies has one too) and at the end, the
// windows shown, and what a 10 ms timer on the window's thread saw: its
// longest gap (how long the thread was held), and during the flood the share
// of its ticks that came. After the flood, how many shown windows ended where
// their last notification put them, how long after the last notification was
// written the last of them got there, and whether the stacking follows the
// order of the last moves. Of the silent controller: the share of each of
// the two minutes after it went silent that the window's thread was held
// (the timer's gaps of over 50 ms); of the slow and trickling ones, of each
// of the two minutes from the wall's choice. Of a mix: the windows shown that
// are not where the controller has them once it stops (none, when sound), and
// how long after the last notification the last of them got there. Of the
// changing one, in how many of the ten choices the panel came to show exactly
// the controller's windows (ids, places, sources and order). Of the mixed
// one, the share of its minute that the thread was held, and whether the
// panel showed the controller's windows exactly once all was answered. Of the
// prompt and the refusing one, the panel's timer: the median time between its
// ticks; of the prompt one also how long choosing the wall held the window
// (the page lets the wall go and chooses it again, five times: the longest),
// against how long the list alone holds it (a refresh: the longest of five).

#include "benchenv.h"
#include "clientlib.h"
#include "operation/cvirwnd.h"
#include "operation/wallpanel.h"
#include "preview/cgetimage.h"

#include "simaddress.h"
#include "simnotifymix.h"
#include "simprocess.h"
#include "simshownwall.h"
#include "soak.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ClientLib;

namespace {

constexpr int ControllerNode = 31;
constexpr rlim_t AddressSpace = rlim_t(6) << 30;
constexpr int ChildSeconds = 400;
constexpr int FloodMs = 10000;
// Ticks counted inside the flood, clear of its start and end.
constexpr qint64 TicksFromMs = 500;
constexpr qint64 TicksToMs = 9500;
// The silent controller's wall is watched this long, in minutes.
constexpr int SilentMinutes = 2;
// The slow ones' walls, in minutes.
constexpr int SlowMinutes = 3;
// A gap between ticks longer than this is time the thread was held.
constexpr qint64 HeldGapMs = 50;
// Notifications in a mix.
constexpr int MixNotifications = 60000;

// Choices of the wall at the changing controller.
constexpr int ChangeRuns = 10;
// How long the mixed controller draws its strategies.
constexpr int MixedMs = 60000;

enum class Case {
    Listed,
    Opened,
    Flood,
    Flood1024,
    Flood4000,
    Silent,
    Mix,
    Slow,
    Tardy,
    Alternating,
    Trickle,
    Change,
    Mixed,
    Prompt,
    Refuse
};
// How long the panel's timer is watched at the prompt and the refusing one.
constexpr int TimerWatchMs = 60000;

using Figures = QMap<QString, double>;

// The 10 ms timer on the window's thread: when each tick came.
struct Ticker
{
    QElapsedTimer clock;
    std::vector<qint64> at;
    // The panel's own count of its time in exchanges at each tick.
    const WallPanel* panel = nullptr;
    std::vector<qint64> panelHeld;
    QTimer timer;

    Ticker()
    {
        at.reserve(200000);
        panelHeld.reserve(200000);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            at.push_back(clock.elapsed());
            panelHeld.push_back(panel ? panel->heldMs() : 0);
        });
    }
    void start()
    {
        at.clear();
        panelHeld.clear();
        clock.start();
        timer.start();
    }
    // By the panel's count, what it held in [from, to): each tick's growth
    // spread over the time since the tick before.
    double panelHeldBetween(qint64 from, qint64 to) const
    {
        double held = 0;
        for (size_t i = 1; i < at.size(); ++i) {
            const qint64 a = at[i - 1];
            const qint64 b = at[i];
            const double grew = double(panelHeld[i] - panelHeld[i - 1]);
            const qint64 overlap = qMin(b, to) - qMax(a, from);
            if (overlap > 0 && b > a)
                held += grew * double(overlap) / double(b - a);
        }
        return held;
    }
    // The most of any span of `span` starting at a tick in [from, to - span].
    double panelHeldWorst(qint64 span, qint64 from, qint64 to) const
    {
        double most = 0;
        for (qint64 t : at)
            if (t >= from && t + span <= to)
                most = qMax(most, panelHeldBetween(t, t + span));
        return most;
    }
    qint64 longestGap() const
    {
        qint64 longest = at.empty() ? clock.elapsed() : at.front();
        for (size_t i = 1; i < at.size(); ++i)
            longest = qMax(longest, at[i] - at[i - 1]);
        return at.empty() ? longest : qMax(longest, clock.elapsed() - at.back());
    }
    int ticksBetween(qint64 from, qint64 to) const
    {
        int n = 0;
        for (qint64 t : at)
            n += t >= from && t < to ? 1 : 0;
        return n;
    }
    // The time inside [from, to) covered by gaps of over HeldGapMs.
    qint64 heldBetween(qint64 from, qint64 to) const
    {
        qint64 held = 0;
        for (size_t i = 1; i < at.size(); ++i) {
            if (at[i] - at[i - 1] <= HeldGapMs)
                continue;
            held += qMax<qint64>(0, qMin(at[i], to) - qMax(at[i - 1], from));
        }
        return held;
    }
};

void runEventsUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double mib(qint64 kib)
{
    return double(kib) / 1024.0;
}

// The windows as "<id>:<x>:<y>:<w>:<h>:<signalId>", top-most first, as
// wall-sim says the controller's truth.
QList<QByteArray> shownWindows(const WallPanel* panel)
{
    QList<QByteArray> out;
    for (const CVirWnd* v : panel->windows()) {
        const tagWININFO& w = *v->m_info;
        out.append(QByteArray::number(w.winId) + ':' + QByteArray::number(w.rect.x) + ':'
                   + QByteArray::number(w.rect.y) + ':' + QByteArray::number(w.rect.w) + ':'
                   + QByteArray::number(w.rect.h) + ':' + w.signalId.toByteArray(QUuid::WithoutBraces));
    }
    return out;
}

// One case, in the child: the console's side. Says its resident size before
// the case on `fd` at once.
Figures runCase(Case c, int fd, int seed)
{
    static char name[] = "bench_wallpanel";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    QApplication app(argc, argv);

    const QString address = SimAddress::nodeText(ControllerNode);
    QStringList args{address};
    switch (c) {
    case Case::Listed: args << "list" << "20000"; break;
    case Case::Opened: args << "open" << "4000"; break;
    case Case::Flood: args << "flood" << "16" << QString::number(FloodMs); break;
    case Case::Flood1024: args << "flood" << "1024" << QString::number(FloodMs); break;
    case Case::Flood4000: args << "flood" << "4000" << QString::number(FloodMs); break;
    case Case::Silent: args << "silent" << "16"; break;
    case Case::Mix: args << "mix" << QString::number(seed) << QString::number(MixNotifications); break;
    case Case::Slow: args << "slow" << "16" << "3000"; break;
    case Case::Tardy: args << "tardy" << "16" << "3000"; break;
    case Case::Alternating: args << "alternating" << "16" << "3000"; break;
    case Case::Trickle: args << "trickle" << "16" << "3000"; break;
    case Case::Change: args << "change" << "16"; break;
    case Case::Mixed: args << "mixed" << "16" << QString::number(MixedMs) << QString::number(seed); break;
    case Case::Prompt: args << "prompt" << "16"; break;
    case Case::Refuse: args << "refuse" << "16"; break;
    }
    SimProcess sim;
    if (!sim.start(QStringLiteral(VELMORANT_WALL_SIM), args))
        return {{"sim", 0}};

    // The operation page's panel at its size in a maximised 1920 x 1080 window.
    QWidget host;
    host.resize(1240, 720);
    auto* panel = new WallPanel(&host);
    panel->setGeometry(0, 0, 1201, 676);
    USER_RESOURE userRecord;
    userRecord.id = QUuid::createUuid();
    USER_RESOURE* user = &userRecord;
    QVector<SIGNAL_RESOURCE*> signalList;
    QVector<CGetImage*> clientList;
    QVector<CGetImage*>* clients = &clientList;
    panel->setContext(&user, &signalList, &clients);
    WALL_RESOURCE wallRecord;
    wallRecord.id = QUuid::createUuid();
    wallRecord.name = QStringLiteral("大屏");
    wallRecord.geometry.rows = 2;
    wallRecord.geometry.cols = 2;
    wallRecord.geometry.unitWidth = 1920;
    wallRecord.geometry.unitHeight = 1080;
    NODE master;
    const QByteArray ip = address.toUtf8();
    std::memcpy(master.ip, ip.constData(), size_t(ip.size()));
    master.master = 1;
    wallRecord.nodes.append(master);
    wallRecord.nodeCount = 1;
    WALL_RESOURCE* wall = &wallRecord;
    host.show();

    // The idle window's ticks, and the resident size everything is measured from.
    Ticker ticker;
    ticker.panel = panel;
    ticker.start();
    Soak::runEvents(2000);
    const double idleTicksPerSecond = ticker.ticksBetween(500, 2000) / 1.5;
    const qint64 before = Soak::statusKiB("VmRSS");
    const std::string said = "before_KiB " + std::to_string(before) + '\n';
    if (write(fd, said.data(), said.size()) < 0)
        return {{"pipe", 0}};

    ticker.start();
    panel->setWall(&wall);
    Figures f;
    QList<QByteArray> moved;
    QHash<quint32, tagWINPOSITION> mixTruth;
    bool done = false;
    qint64 lastWrittenAt = 0; // the monotonic clock's ms
    qint64 silentAt = 0;
    int truthChanges = 0;       // the changes the last truth line counts
    QList<QByteArray> truth;    // the controller's windows after them
    bool prompt = false;        // the mixed controller answers all again
    // When the panel's timer ticked.
    std::vector<qint64> ticks;
    QObject::connect(panel->timer(), &QTimer::timeout, [&] { ticks.push_back(ticker.clock.elapsed()); });
    const auto readSim = [&] {
        for (QByteArray line = sim.takeLine(); !line.isEmpty(); line = sim.takeLine()) {
            if (line == "refusing") {
                done = true;
            } else if (line.startsWith("truth ")) {
                QList<QByteArray> words = line.trimmed().split(' ');
                words.removeFirst();
                truthChanges = words.takeFirst().toInt();
                truth = words;
            } else if (line == "prompt") {
                prompt = true;
            } else if (line.startsWith("moved ")) {
                moved.append(line);
            } else if (line.startsWith("window ")) {
                const QList<QByteArray> w = line.split(' ');
                mixTruth.insert(w.value(1).toUInt(), tagWINPOSITION{w.value(2).toInt(), w.value(3).toInt(),
                                                                 w.value(4).toUInt(), w.value(5).toUInt()});
            } else if (line.startsWith("done ")) {
                lastWrittenAt = line.split(' ').value(2).trimmed().toLongLong();
                done = true;
            } else if (line.startsWith("silent ")) {
                silentAt = line.split(' ').value(1).trimmed().toLongLong();
                done = true;
            }
        }
        return done;
    };
    switch (c) {
    case Case::Listed:
        Soak::runEvents(3000);
        break;
    case Case::Opened: {
        runEventsUntil(readSim, 120000);
        // Then until nothing changes for a second.
        int shown = -1;
        QElapsedTimer quiet;
        quiet.start();
        runEventsUntil(
            [&] {
                if (panel->windows().size() != shown) {
                    shown = panel->windows().size();
                    quiet.restart();
                }
                return quiet.elapsed() >= 1000;
            },
            120000);
        break;
    }
    case Case::Silent: {
        runEventsUntil(readSim, 60000);
        if (!silentAt)
            return {{"sim", 0}};
        // The ticker's clock in the monotonic clock's ms.
        const qint64 from = silentAt - ticker.clock.msecsSinceReference();
        const qint64 minute = 60000;
        runEventsUntil([&] { return ticker.clock.elapsed() >= from + SilentMinutes * minute; },
                       SilentMinutes * int(minute) + 10000);
        for (int m = 0; m < SilentMinutes; ++m)
            f[QStringLiteral("held_min%1_pct").arg(m + 1)] =
                100.0 * double(ticker.heldBetween(from + m * minute, from + (m + 1) * minute)) / double(minute);
        break;
    }
    case Case::Mix: {
        // What a panel that missed nothing shows, from the same mix.
        SimNotifyMix mix(quint32(seed), WallPanel::kMaxWindows);
        SimShownWall reference(WallPanel::kMaxWindows);
        reference.load(mix.randomMix(MixNotifications, nullptr));
        reference.applyAll(mix.pushes());
        runEventsUntil(readSim, 300000);
        // The windows shown that are not what that panel shows, or not
        // where the controller has them.
        const auto wrong = [&] {
            const QVector<CVirWnd*>& views = panel->windows();
            int n = qAbs(views.size() - reference.order().size());
            for (int i = 0; i < views.size(); ++i) {
                const tagWINPOSITION& r = views.at(i)->m_info->rect;
                const quint32 id = views.at(i)->m_info->winId;
                const QByteArray rect = QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
                const tagWINPOSITION want = mixTruth.value(id);
                const bool right = i < reference.order().size() && reference.order().at(i) == id
                                   && reference.rect(id) == rect && mixTruth.contains(id) && r.x == want.x
                                   && r.y == want.y && r.w == want.w && r.h == want.h;
                n += right ? 0 : 1;
            }
            return n;
        };
        runEventsUntil([&] { return wrong() == 0; }, 60000);
        f["settle_s"] = (ticker.clock.msecsSinceReference() + ticker.clock.elapsed() - lastWrittenAt) / 1000.0;
        f["wrong_windows"] = wrong();
        f["wall_windows"] = mixTruth.size();
        break;
    }
    case Case::Slow:
    case Case::Tardy:
    case Case::Alternating:
    case Case::Trickle: {
        const qint64 minute = 60000;
        runEventsUntil([&] { return ticker.clock.elapsed() >= SlowMinutes * minute; }, SlowMinutes * int(minute));
        for (int m = 0; m < SlowMinutes; ++m)
            f[QStringLiteral("held_min%1_pct").arg(m + 1)] =
                100.0 * double(ticker.heldBetween(m * minute, (m + 1) * minute)) / double(minute);
        // The most of any minute after the first, from each tick on.
        qint64 most = 0;
        for (qint64 t : ticker.at)
            if (t >= minute && t + minute <= SlowMinutes * minute)
                most = qMax(most, ticker.heldBetween(t, t + minute));
        f["held_worst_min_pct"] = 100.0 * double(most) / double(minute);
        // The same by the panel's own count of the time it spent in
        // exchanges, which a busy machine's other stalls do not add to.
        f["panel_held_worst_min_pct"] = 100.0 * ticker.panelHeldWorst(minute, minute, SlowMinutes * minute) / double(minute);
        break;
    }
    case Case::Prompt:
    case Case::Refuse: {
        if (c == Case::Refuse)
            runEventsUntil(readSim, 60000);
        if (c == Case::Prompt) {
            // The wall chosen again as the page does, and the list alone.
            Soak::runEvents(500);
            qint64 setWallMs = 0;
            qint64 listMs = 0;
            for (int i = 0; i < 5; ++i) {
                panel->disconnectWall();
                Soak::runEvents(200);
                QElapsedTimer held;
                held.start();
                panel->setWall(&wall);
                setWallMs = qMax(setWallMs, held.elapsed());
                Soak::runEvents(200);
                held.restart();
                panel->clickWindowRefresh();
                listMs = qMax(listMs, held.elapsed());
                Soak::runEvents(200);
            }
            f["setwall_ms"] = double(setWallMs);
            f["list_ms"] = double(listMs);
        }
        ticks.clear();
        Soak::runEvents(TimerWatchMs);
        std::vector<qint64> gaps;
        for (size_t i = 1; i < ticks.size(); ++i)
            gaps.push_back(ticks[i] - ticks[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        f["ticks"] = double(ticks.size());
        f["tick_median_ms"] = gaps.empty() ? 0.0 : double(gaps[gaps.size() / 2]);
        break;
    }
    case Case::Change: {
        int exact = 0;
        for (int run = 1; run <= ChangeRuns; ++run) {
            if (run > 1) {
                // The page lets the wall go before it shows one again.
                panel->disconnectWall();
                panel->setWall(&wall);
            }
            runEventsUntil(
                [&] {
                    readSim();
                    return truthChanges >= run;
                },
                10000);
            runEventsUntil(
                [&] {
                    readSim();
                    return truthChanges >= run && shownWindows(panel) == truth;
                },
                3000);
            exact += truthChanges >= run && shownWindows(panel) == truth ? 1 : 0;
        }
        f["exact_runs"] = exact;
        f["runs"] = ChangeRuns;
        break;
    }
    case Case::Mixed: {
        runEventsUntil(
            [&] {
                readSim();
                return prompt;
            },
            MixedMs + 30000);
        const qint64 mixedFor = ticker.clock.elapsed();
        f["held_mixed_pct"] = 100.0 * double(ticker.heldBetween(0, mixedFor)) / double(qMax<qint64>(1, mixedFor));
        // Answered again: the panel reconnects and shows the controller's
        // windows, however the strategies left it.
        runEventsUntil(
            [&] {
                readSim();
                return panel->isConnected() && shownWindows(panel) == truth;
            },
            90000);
        f["exact_at_end"] = panel->isConnected() && shownWindows(panel) == truth ? 1 : 0;
        f["changes"] = truthChanges;
        break;
    }
    case Case::Flood:
    case Case::Flood1024:
    case Case::Flood4000: {
        Soak::runEvents(int(TicksToMs));
        f["tick_share"] = ticker.ticksBetween(TicksFromMs, TicksToMs) / ((TicksToMs - TicksFromMs) / 10.0);
        runEventsUntil(readSim, 120000);
        // Where each window's last move put it, and the order of the last
        // moves: the last moved lies on top.
        QHash<quint32, tagWINPOSITION> last;
        QList<quint32> order;
        for (const QByteArray& line : moved) {
            const QList<QByteArray> w = line.split(' ');
            const quint32 id = w.value(1).toUInt();
            last.insert(id, tagWINPOSITION{w.value(2).toInt(), w.value(3).toInt(), w.value(4).toUInt(),
                                           w.value(5).toUInt()});
            order.prepend(id);
        }
        const auto atLast = [&] {
            int n = 0;
            for (const CVirWnd* v : panel->windows()) {
                const tagWINPOSITION want = last.value(v->m_info->winId);
                const tagWINPOSITION& r = v->m_info->rect;
                n += last.contains(v->m_info->winId) && r.x == want.x && r.y == want.y && r.w == want.w
                             && r.h == want.h
                         ? 1
                         : 0;
            }
            return n;
        };
        // Every window shown (each of them moved) at its last place.
        runEventsUntil([&] { return !panel->windows().isEmpty() && atLast() == panel->windows().size(); },
                       120000);
        // From the last notification written to the last window at its place.
        f["settle_s"] = (ticker.clock.msecsSinceReference() + ticker.clock.elapsed() - lastWrittenAt) / 1000.0;
        f["at_last_place"] = atLast();
        QList<quint32> stacked;
        QSet<quint32> shownIds;
        for (const CVirWnd* v : panel->windows()) {
            stacked.append(v->m_info->winId);
            shownIds.insert(v->m_info->winId);
        }
        QList<quint32> shownOrder;
        for (quint32 id : qAsConst(order))
            if (shownIds.contains(id))
                shownOrder.append(id);
        f["order_kept"] = stacked == shownOrder ? 1 : 0;
        break;
    }
    }
    f["lived"] = 1;
    f["shown"] = panel->windows().size();
    f["longest_gap_ms"] = double(ticker.longestGap());
    f["idle_ticks_s"] = idleTicksPerSecond;
    f["growth_end_MiB"] = mib(Soak::statusKiB("VmRSS") - before);
    return f;
}

// Runs a case in a child process and reads its figures; "lived" 0 when the
// child died.
Figures inChild(Case c, int seed = 0)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const rlimit limit{AddressSpace, AddressSpace};
        setrlimit(RLIMIT_AS, &limit);
        alarm(ChildSeconds);
        const Figures f = runCase(c, fds[1], seed);
        std::string out;
        for (auto it = f.begin(); it != f.end(); ++it)
            out += it.key().toStdString() + ' ' + std::to_string(it.value()) + '\n';
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    // The child's peak resident size, read while it runs.
    qint64 peakKiB = 0;
    std::string text;
    char buf[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) < 0)
            break;
        peakKiB = qMax(peakKiB, Soak::statusKiB("VmHWM", pid));
        if (p.revents == 0)
            continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Figures f;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
        const QStringList kv = line.split(' ');
        f[kv.value(0)] = kv.value(1).toDouble();
    }
    if (f.contains("before_KiB"))
        f["growth_peak_MiB"] = mib(peakKiB - qint64(f.take("before_KiB")));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "  the console died (%s %d)\n", WIFSIGNALED(status) ? "signal" : "exit",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        f["lived"] = 0;
    }
    return f;
}

void report(benchmark::State& state, Case c, int seed = 0)
{
    for (auto _ : state) {
        const Figures f = inChild(c, seed);
        for (auto it = f.begin(); it != f.end(); ++it)
            state.counters[it.key().toStdString()] = it.value();
    }
}

void BM_ListedWindows20000(benchmark::State& state)
{
    report(state, Case::Listed);
}

void BM_OpenedNotifications4000(benchmark::State& state)
{
    report(state, Case::Opened);
}

void BM_MoveFlood10s(benchmark::State& state)
{
    report(state, Case::Flood);
}

void BM_MoveFlood1024Windows10s(benchmark::State& state)
{
    report(state, Case::Flood1024);
}

void BM_MoveFlood4000Windows10s(benchmark::State& state)
{
    report(state, Case::Flood4000);
}

void BM_SilentController2min(benchmark::State& state)
{
    report(state, Case::Silent);
}

void BM_NotificationMix(benchmark::State& state)
{
    report(state, Case::Mix, int(state.range(0)));
}

void BM_SlowController3min(benchmark::State& state)
{
    report(state, Case::Slow);
}

void BM_Late290msController3min(benchmark::State& state)
{
    report(state, Case::Tardy);
}

void BM_SlowAndPromptInTurn3min(benchmark::State& state)
{
    report(state, Case::Alternating);
}

void BM_TricklingKeepAlive3min(benchmark::State& state)
{
    report(state, Case::Trickle);
}

void BM_ChangeAfterTheList(benchmark::State& state)
{
    report(state, Case::Change);
}

void BM_PromptController1min(benchmark::State& state)
{
    report(state, Case::Prompt);
}

void BM_RefusingController1min(benchmark::State& state)
{
    report(state, Case::Refuse);
}

void BM_MixedStrategies1min(benchmark::State& state)
{
    report(state, Case::Mixed, int(state.range(0)));
}

} // namespace

BENCHMARK(BM_ListedWindows20000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenedNotifications4000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MoveFlood10s)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MoveFlood1024Windows10s)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MoveFlood4000Windows10s)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SilentController2min)->Iterations(1)->Unit(benchmark::kSecond);
// Seeds of their own, beyond the one the tests run.
BENCHMARK(BM_NotificationMix)->DenseRange(1, 8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SlowController3min)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Late290msController3min)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SlowAndPromptInTurn3min)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TricklingKeepAlive3min)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ChangeAfterTheList)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PromptController1min)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RefusingController1min)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MixedStrategies1min)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // No QApplication here: each case forks a child that makes its own.
    BenchEnv::quietOffscreen();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
