#include "framedecoder.h"

#include "decodearena.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Storage grown by a larger frame is given back once frames are this small again.
constexpr int LargestKeptFrame = 1024 * 1024;
// No preview frame is larger: a header that claims more is refused rather
// than allowed to size the allocations.
constexpr int LargestSide = 8192;
constexpr qint64 LargestArea = qint64(8192) * 4320;
// Rows handed to libjpeg per call: the stop flag and the limits are looked
// at between such bands.
constexpr int RowsPerRead = 16;
constexpr int PictureBytesPerPixel = 4; // Format_RGB32

// Good decodes that make up for one failed frame.
constexpr int GoodDecodesToEase = 4;
// A client's level grows until its pause is the longest, and never past this.
constexpr int HighestLevel = 16;

// What a client spent lately is halved every second; the most one piece of
// its work cost, every four, so that a costly frame now and then among
// cheap ones still prices the client.
constexpr double RecentHalfLifeNs = 1e9;
constexpr double PriceHalfLifeNs = 4e9;
// The time in which a steady spending of one processor adds up to `recentNs`.
const double RecentSpanNs = RecentHalfLifeNs / std::log(2.0);
// No work is priced below this, so that no client's allowance is unbounded.
constexpr double LeastPriceNs = 50e3;
// Held clients are held until all spend less than this part of the budget.
constexpr double StayHeldBelow = 0.8;
// The allowances are worked out again at most this often.
constexpr qint64 AllowancesEveryNs = 10 * 1000 * 1000;

// Set by tests and read by every decode; the defaults otherwise.
std::atomic<qint64> g_memoryBytes{FrameDecoder::Limits().memoryBytes};
std::atomic<int> g_scans{FrameDecoder::Limits().scans};
std::atomic<int> g_decodeMs{FrameDecoder::Limits().decodeMs};
std::atomic<int> g_refusalPauseMs{FrameDecoder::Limits().refusalPauseMs};
std::atomic<int> g_longestRefusalPauseMs{FrameDecoder::Limits().longestRefusalPauseMs};
std::atomic<int> g_cpuMsPerSecond{FrameDecoder::Limits().cpuMsPerSecond};
std::atomic<int> g_keepMemoryMs{FrameDecoder::Limits().keepMemoryMs};
std::atomic<int> g_underWay{0};
std::atomic<int> g_waiting{0};
std::atomic<qint64> g_madeResident{0};

qint64 monotonicMs();
qint64 nanoseconds(clockid_t clock);

double halved(double value, double elapsedNs, double halfLifeNs)
{
    return elapsedNs <= 0 ? value : value * std::exp2(-elapsedNs / halfLifeNs);
}

// A turn to decode and the working memory it keeps.
struct Slot
{
    DecodeArena arena;
    qint64 lastUsedMs = 0;
};

// A decode waiting for its turn: given one when `slot` is set.
struct Waiter
{
    double priceNs = 0; // of its client: the least goes first
    quint64 order = 0;  // then the one that came first
    int slot = -1;
};

// The turns to decode, and what every client spent lately, shared by every
// decoder.
struct Turns
{
    std::mutex mutex;
    std::condition_variable changed;
    const int atOnce = FrameDecoder::processorsToUse();
    std::vector<Slot> turnSlots = std::vector<Slot>(size_t(atOnce));
    // Turns not in use: the one used longest ago first, so that the few
    // that light work needs keep their memory warm.
    std::vector<int> unused;
    std::vector<Waiter*> waiting;
    quint64 arrivals = 0;

    std::vector<FrameDecoder::Spending*> clients;
    // Each client's allowance is `level` over its price (infinite: none is
    // held), worked out at `levelAtNs`; debts are paid at `paidAt`, the last
    // level that held anyone, while none is held.
    double level = std::numeric_limits<double>::infinity();
    double paidAt = 0;
    qint64 levelAtNs = std::numeric_limits<qint64>::min() / 2;

    Turns()
    {
        for (int i = 0; i < atOnce; ++i)
            unused.push_back(i);
    }

    // The decode that a turn coming free goes to: that of the client whose
    // work costs least. Null: none waits.
    Waiter* next()
    {
        if (waiting.empty())
            return nullptr;
        auto least = std::min_element(waiting.begin(), waiting.end(), [](const Waiter* a, const Waiter* b) {
            return a->priceNs < b->priceNs || (a->priceNs == b->priceNs && a->order < b->order);
        });
        Waiter* w = *least;
        waiting.erase(least);
        return w;
    }

    // A turn comes free: to the next decode, else among the free ones,
    // `warm` at the end (used next), otherwise at the front.
    void handOn(int slot, bool warm)
    {
        if (Waiter* w = next()) {
            w->slot = slot;
            changed.notify_all();
            return;
        }
        unused.insert(warm ? unused.end() : unused.begin(), slot);
    }

    static double priceAt(const FrameDecoder::Spending& s, qint64 nowNs)
    {
        return std::max(LeastPriceNs, halved(s.priceNs, double(nowNs - s.atNs), PriceHalfLifeNs));
    }

    // The level of the allowances now. All clients together may spend the
    // budget. While they spend less, nobody is held. Once they spend more,
    // each is held to the level over its price, and pays off by waiting
    // what it spends from then on; those that spend less than their
    // allowance leave the rest to the others: the level is that at which
    // what all spend, each within its allowance, comes to the budget.
    double levelAt(qint64 nowNs)
    {
        if (nowNs - levelAtNs < AllowancesEveryNs)
            return level;
        levelAtNs = nowNs;
        struct Client
        {
            double share;  // of a processor, lately
            double weight; // one over its price
        };
        std::vector<Client> list;
        list.reserve(clients.size());
        double weights = 0;
        double spent = 0;
        for (const FrameDecoder::Spending* s : clients) {
            const double share = halved(s->recentNs, double(nowNs - s->atNs), RecentHalfLifeNs) / RecentSpanNs;
            list.push_back({share, 1 / priceAt(*s, nowNs)});
            weights += list.back().weight;
            spent += share;
        }
        const bool held = !std::isinf(level);
        // Those that spend least for their price are within any level that
        // holds others back.
        std::sort(list.begin(), list.end(),
                  [](const Client& a, const Client& b) { return a.share / a.weight < b.share / b.weight; });
        const double budget = FrameDecoder::cpuBudget();
        double left = budget;
        level = std::numeric_limits<double>::infinity();
        for (const Client& c : list) {
            if (c.share / c.weight > left / weights) {
                level = left / weights;
                paidAt = level;
                break;
            }
            left -= c.share;
            weights -= c.weight;
        }
        // Once held, clients stay held at the last level until they spend
        // clearly less than the budget: otherwise, each time what they
        // spent lately dips below it, they would all set out at once.
        if (std::isinf(level) && held && spent >= StayHeldBelow * budget)
            level = paidAt;
        return level;
    }

    // The CPU time a client still has to pay off, as of now. It pays at its
    // allowance, and at that of the last level that held anyone while
    // nobody is held: what was spent then is paid off however little the
    // others spend meanwhile, so that they spend no more than the budget on
    // the whole.
    double owedAt(const FrameDecoder::Spending& s, qint64 nowNs)
    {
        if (s.owedNs <= 0)
            return 0;
        return std::max(0.0, s.owedNs - double(nowNs - s.atNs) * allowanceAt(s, nowNs));
    }

    // The share of a processor the client pays off at: the level over the
    // price of its work when it last spent (a client waiting to pay does
    // not grow cheaper meanwhile).
    double allowanceAt(const FrameDecoder::Spending& s, qint64 nowNs)
    {
        const double atLevel = std::isinf(levelAt(nowNs)) ? paidAt : level;
        return atLevel / std::max(LeastPriceNs, s.priceNs);
    }

    // The client spent `ns` of CPU time just now: while all together spend
    // more than the budget, it is to be paid off.
    void charge(FrameDecoder::Spending& s, qint64 ns)
    {
        const qint64 now = nanoseconds(CLOCK_MONOTONIC);
        const bool held = !std::isinf(levelAt(now));
        const double owed = owedAt(s, now);
        s.recentNs = halved(s.recentNs, double(now - s.atNs), RecentHalfLifeNs) + double(ns);
        s.priceNs = std::max(halved(s.priceNs, double(now - s.atNs), PriceHalfLifeNs), double(ns));
        s.owedNs = owed + (held ? double(ns) : 0);
        s.atNs = now;
    }

    // Nanoseconds until the client is within its allowance.
    qint64 heldFor(const FrameDecoder::Spending& s)
    {
        const qint64 now = nanoseconds(CLOCK_MONOTONIC);
        const double owed = owedAt(s, now);
        if (owed <= 0)
            return 0;
        // Others spend all the budget: until they spend less.
        const double allowance = allowanceAt(s, now);
        if (allowance <= 0)
            return qint64(3600) * 1000 * 1000 * 1000;
        return qint64(std::min(std::ceil(owed / allowance), 3600e9));
    }
};

Turns& turns()
{
    static Turns t;
    return t;
}

// A turn to decode, held while the object lives; none when the stop flag
// was raised before one came.
class Turn
{
public:
    // `unknownPriceNs`: what the client's work is taken to cost while none
    // of it was decoded yet.
    Turn(const std::atomic<bool>* stop, const FrameDecoder::Spending& spending, double unknownPriceNs)
    {
        Turns& t = turns();
        std::unique_lock<std::mutex> lock(t.mutex);
        if (!t.unused.empty()) {
            m_slot = t.unused.back();
            t.unused.pop_back();
            return;
        }
        Waiter waiter;
        waiter.priceNs = unknownPriceNs > 0 ? unknownPriceNs : Turns::priceAt(spending, nanoseconds(CLOCK_MONOTONIC));
        waiter.order = ++t.arrivals;
        t.waiting.push_back(&waiter);
        ++g_waiting;
        t.changed.wait(lock, [&] { return waiter.slot >= 0 || (stop && stop->load()); });
        --g_waiting;
        if (waiter.slot < 0)
            t.waiting.erase(std::find(t.waiting.begin(), t.waiting.end(), &waiter));
        m_slot = waiter.slot;
    }
    ~Turn()
    {
        if (m_slot < 0)
            return;
        Turns& t = turns();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.turnSlots[size_t(m_slot)].lastUsedMs = monotonicMs();
        t.handOn(m_slot, true);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    bool held() const { return m_slot >= 0; }
    // Its working memory, for the holder alone.
    DecodeArena& arena() const { return turns().turnSlots[size_t(m_slot)].arena; }

private:
    int m_slot = -1;
};

// Turns that no decode used for `keepMs` give all their memory back: one
// large frame, or a burst of decodes at once, does not leave it held.
void giveBackIdleMemory(qint64 nowMs, qint64 keepMs)
{
    Turns& t = turns();
    for (;;) {
        int slot = -1;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            for (auto it = t.unused.begin(); it != t.unused.end(); ++it) {
                const Slot& s = t.turnSlots[size_t(*it)];
                if (s.arena.resident() > 0 && nowMs - s.lastUsedMs >= keepMs) {
                    slot = *it;
                    t.unused.erase(it);
                    break;
                }
            }
        }
        if (slot < 0)
            return;
        // Outside the lock: giving pages back takes the kernel a while.
        t.turnSlots[size_t(slot)].arena.release();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.handOn(slot, false);
    }
}

qint64 nanoseconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 monotonicMs()
{
    return nanoseconds(CLOCK_MONOTONIC) / 1000000;
}

long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of the step that was running. The
// steps below hold nothing that needs destroying between their setjmp and
// their calls into libjpeg. The progress monitor ends a decode the same way.
struct Decompress
{
    jpeg_decompress_struct info{}; // zeroed: destroying it is safe before it was made
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    FrameDecoder::Outcome failure = FrameDecoder::Outcome::Damaged;
    const std::atomic<bool>* stop = nullptr;
    FrameDecoder::Limits limits;
    // Decode time is the thread's CPU time, which a busy machine does not
    // add to. Its clock is a system call; the monotonic clock is not, and a
    // thread spends no more CPU time than passes, so the CPU clock is read
    // only once as much time has passed as the decode has left.
    qint64 startCpuNs = 0;
    qint64 nextCpuCheckNs = 0; // on the monotonic clock
    qint64 workingMemory = 0;
    qint64 pictureBytes = 0;
    bool overTime = false; // refused for its decode time
    long faultsAtStart = 0;
};

Decompress& decompressOf(j_common_ptr info)
{
    return *static_cast<Decompress*>(info->client_data);
}

[[noreturn]] void giveUp(Decompress& d, FrameDecoder::Outcome outcome)
{
    d.failure = outcome;
    std::longjmp(d.jump, 1);
}

void errorExit(j_common_ptr info)
{
    Decompress& d = decompressOf(info);
    (*info->err->format_message)(info, d.message);
    giveUp(d, FrameDecoder::Outcome::Damaged);
}

// An allocation of libjpeg's would take the decode past its working memory,
// which the reckoning from the header fell short of.
void arenaOverflow(j_common_ptr info, size_t wanted)
{
    Decompress& d = decompressOf(info);
    const qint64 bytes = qint64(wanted) + d.pictureBytes;
    std::snprintf(d.message, sizeof d.message, "over %lld MiB of working memory",
                  static_cast<long long>((bytes + 1024 * 1024 - 1) / (1024 * 1024)));
    giveUp(d, FrameDecoder::Outcome::Refused);
}

// The decode's time starts: from here on, what the thread spends is charged.
void startCharging(Decompress& d)
{
    d.startCpuNs = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    d.nextCpuCheckNs = nanoseconds(CLOCK_MONOTONIC) + qint64(d.limits.decodeMs) * 1000000;
    d.faultsAtStart = threadPageFaults();
}

// Warnings (a damaged but decodable frame) are not worth a line per frame.
void quietMessage(j_common_ptr, int)
{
}

// Called by libjpeg before each row of blocks it reads while taking in the
// scans of a frame of several, and at each call for rows.
void monitor(j_common_ptr info)
{
    Decompress& d = decompressOf(info);
    if (d.stop && d.stop->load(std::memory_order_relaxed)) {
        std::snprintf(d.message, sizeof d.message, "stopped");
        giveUp(d, FrameDecoder::Outcome::Stopped);
    }
    if (d.info.input_scan_number > d.limits.scans) {
        std::snprintf(d.message, sizeof d.message, "more than %d scans", d.limits.scans);
        giveUp(d, FrameDecoder::Outcome::Refused);
    }
    const qint64 now = nanoseconds(CLOCK_MONOTONIC);
    if (now >= d.nextCpuCheckNs) {
        const qint64 left = qint64(d.limits.decodeMs) * 1000000 - (nanoseconds(CLOCK_THREAD_CPUTIME_ID) - d.startCpuNs);
        if (left < 0) {
            std::snprintf(d.message, sizeof d.message, "more than %d ms of decoding", d.limits.decodeMs);
            d.overTime = true;
            giveUp(d, FrameDecoder::Outcome::Refused);
        }
        d.nextCpuCheckNs = now + std::max<qint64>(left, 100000);
    }
}

bool create(Decompress& d)
{
    // Armed before the decompressor is made, which can fail too.
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.emit_message = quietMessage;
    d.info.client_data = &d;
    if (setjmp(d.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.progress.progress_monitor = monitor;
    d.info.progress = &d.progress;
    return true;
}

bool readHeader(Decompress& d, const QByteArray& jpeg)
{
    if (setjmp(d.jump))
        return false;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool inkFrame(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

qint64 roundedUp(qint64 value, qint64 step)
{
    return (value + step - 1) / step * step;
}

// The decode's working memory, from the header alone: the picture; the
// coefficients, which a frame of several scans keeps for every block of the
// whole frame whatever the reduction; and the rows of samples on their way
// from blocks to pixels, counted as whole-size rows of three row groups.
qint64 workingMemory(j_decompress_ptr decompress)
{
    const jpeg_decompress_struct& info = *decompress;
    qint64 bytes = qint64(info.output_width) * info.output_height * PictureBytesPerPixel;
    const bool allBlocks = jpeg_has_multiple_scans(decompress);
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const qint64 blocksWide = roundedUp(component.width_in_blocks, component.h_samp_factor);
        const qint64 blocksHigh = allBlocks ? roundedUp(component.height_in_blocks, component.v_samp_factor)
                                            : component.v_samp_factor;
        bytes += blocksWide * blocksHigh * qint64(sizeof(JBLOCK));
        bytes += blocksWide * DCTSIZE * component.v_samp_factor * DCTSIZE * 3;
    }
    // Upsampled rows, and a band of ink rows.
    bytes += qint64(info.output_width) * info.out_color_components * info.max_v_samp_factor * DCTSIZE * 2;
    if (inkFrame(info))
        bytes += qint64(info.output_width) * info.out_color_components * RowsPerRead;
    return bytes;
}

// Sets the output the frame is decoded into, and works out its size and
// the memory its decode takes.
bool setOutput(Decompress& d, unsigned eighths)
{
    if (setjmp(d.jump))
        return false;
    d.info.scale_num = eighths;
    d.info.scale_denom = 8;
    // Straight into the 32-bit pixels of Format_RGB32 (B, G, R, X in
    // memory); ink is taken as it is and turned into those pixels here.
    d.info.out_color_space = inkFrame(d.info) ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_calc_output_dimensions(&d.info);
    d.workingMemory = workingMemory(&d.info);
    return true;
}

bool startDecompress(Decompress& d)
{
    if (setjmp(d.jump))
        return false;
    return jpeg_start_decompress(&d.info);
}

// Adobe's writers store ink inverted, and Qt's reader reads it so: a full
// value is no ink.
void inkToRgb32(const JSAMPLE* ink, JDIMENSION width, QRgb* out)
{
    for (JDIMENSION x = 0; x < width; ++x, ink += 4) {
        const unsigned k = ink[3];
        out[x] = qRgb(int(ink[0] * k / 255), int(ink[1] * k / 255), int(ink[2] * k / 255));
    }
}

bool readRows(Decompress& d, uchar* bits, qsizetype bytesPerLine)
{
    if (setjmp(d.jump))
        return false;
    const bool ink = d.info.out_color_space == JCS_CMYK;
    JSAMPARRAY band = ink ? (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                                        d.info.output_width * 4, RowsPerRead)
                          : nullptr;
    JSAMPROW rows[RowsPerRead];
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION first = d.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(RowsPerRead, d.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = ink ? band[i] : bits + (first + i) * bytesPerLine;
        const JDIMENSION read = jpeg_read_scanlines(&d.info, rows, count);
        if (read == 0)
            return false;
        if (ink) {
            for (JDIMENSION i = 0; i < read; ++i)
                inkToRgb32(band[i], d.info.output_width, reinterpret_cast<QRgb*>(bits + (first + i) * bytesPerLine));
        }
    }
    // The rest of the frame is not read: whatever follows the last row
    // changes nothing in the picture.
    return true;
}

} // namespace

FrameDecoder::FrameDecoder(const std::atomic<bool>* stop) : m_stop(stop)
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    m_spending.atNs = nanoseconds(CLOCK_MONOTONIC);
    t.clients.push_back(&m_spending);
}

FrameDecoder::~FrameDecoder()
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.clients.erase(std::find(t.clients.begin(), t.clients.end(), &m_spending));
}

FrameDecoder::Limits FrameDecoder::limits()
{
    Limits limits;
    limits.memoryBytes = g_memoryBytes.load();
    limits.scans = g_scans.load();
    limits.decodeMs = g_decodeMs.load();
    limits.refusalPauseMs = g_refusalPauseMs.load();
    limits.longestRefusalPauseMs = g_longestRefusalPauseMs.load();
    limits.cpuMsPerSecond = g_cpuMsPerSecond.load();
    limits.keepMemoryMs = g_keepMemoryMs.load();
    return limits;
}

void FrameDecoder::setLimits(const Limits& limits)
{
    g_memoryBytes = limits.memoryBytes;
    g_scans = limits.scans;
    g_decodeMs = limits.decodeMs;
    g_refusalPauseMs = limits.refusalPauseMs;
    g_longestRefusalPauseMs = limits.longestRefusalPauseMs;
    g_cpuMsPerSecond = limits.cpuMsPerSecond;
    g_keepMemoryMs = limits.keepMemoryMs;
    // The allowances start afresh from the new budget.
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.levelAtNs = std::numeric_limits<qint64>::min() / 2;
    t.paidAt = 0;
    for (Spending* s : t.clients)
        s->owedNs = 0;
}

int FrameDecoder::decodesUnderWay()
{
    return g_underWay.load();
}

int FrameDecoder::decodesWaiting()
{
    return g_waiting.load();
}

int FrameDecoder::decodesAtOnce()
{
    return turns().atOnce;
}

int FrameDecoder::processorsToUse()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

qint64 FrameDecoder::threadCpuNs()
{
    return nanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

double FrameDecoder::cpuBudget()
{
    const int ms = g_cpuMsPerSecond.load();
    if (ms > 0)
        return ms / 1000.0;
    return std::max(1.0, turns().atOnce / 5.0);
}

double FrameDecoder::cpuSpentLately()
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    const qint64 now = nanoseconds(CLOCK_MONOTONIC);
    double spent = 0;
    for (const Spending* s : t.clients)
        spent += halved(s->recentNs, double(now - s->atNs), RecentHalfLifeNs) / RecentSpanNs;
    return spent;
}

qint64 FrameDecoder::memoryKept()
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    qint64 bytes = 0;
    for (const Slot& slot : t.turnSlots)
        bytes += qint64(slot.arena.resident());
    return bytes;
}

qint64 FrameDecoder::memoryMadeResident()
{
    return g_madeResident.load();
}

void FrameDecoder::stopRaised()
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.changed.notify_all();
}

void FrameDecoder::keep(const QByteArray& jpeg)
{
    if (m_jpeg.capacity() > LargestKeptFrame && jpeg.size() <= LargestKeptFrame)
        m_jpeg = QByteArray();
    m_jpeg.resize(jpeg.size());
    std::memcpy(m_jpeg.data(), jpeg.constData(), size_t(jpeg.size()));
    m_decoded = false;
    m_triedAgain = false;
    m_decodedSize = QSize();
}

void FrameDecoder::take(QByteArray& jpeg)
{
    m_jpeg.swap(jpeg);
    m_decoded = false;
    m_triedAgain = false;
    m_decodedSize = QSize();
}

void FrameDecoder::clear()
{
    // The penalty stays: a relinked node sends the same frames again. The
    // storage stays too, for the frames of the new link.
    m_jpeg.resize(0);
    for (QImage& picture : m_pictures)
        picture = QImage();
    m_decoded = false;
    m_frameSize = QSize();
    m_decodedSize = QSize();
}

bool FrameDecoder::due() const
{
    return msUntilDue() == 0;
}

int FrameDecoder::msUntilDue() const
{
    const qint64 paused = m_level == 0 ? 0 : qMax<qint64>(0, m_dueAtMs - monotonicMs());
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Less than a millisecond is not waited for: what is owed stays owed.
    const qint64 held = t.heldFor(m_spending) / 1000000;
    return int(qMin<qint64>(qMax(paused, held), std::numeric_limits<int>::max()));
}

void FrameDecoder::charge(qint64 cpuNs)
{
    if (cpuNs <= 0)
        return;
    m_charged += cpuNs;
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.charge(m_spending, cpuNs);
}

void FrameDecoder::reckon(const Limits& limits)
{
    if (m_outcome == Outcome::Refused || m_outcome == Outcome::Damaged) {
        // A damaged frame can cost as much as a refused one before libjpeg
        // gives up on it.
        m_goodRun = 0;
        const qint64 longest = qMax(0, limits.longestRefusalPauseMs);
        if (m_level == 0 || (m_pauseMs < longest && m_level < HighestLevel))
            ++m_level;
    } else if (m_outcome == Outcome::Decoded && m_level > 0 && ++m_goodRun >= GoodDecodesToEase) {
        --m_level;
        m_goodRun = 0;
    }
    if (m_level == 0) {
        m_pauseMs = 0;
        return;
    }
    const qint64 pause = qint64(qMax(0, limits.refusalPauseMs)) << qMin(m_level - 1, 30);
    m_pauseMs = int(qMin<qint64>(pause, qMax(0, limits.longestRefusalPauseMs)));
    m_dueAtMs = monotonicMs() + m_pauseMs;
}

QImage FrameDecoder::decode(QSize place)
{
    m_failure.clear();
    if (!due()) {
        m_outcome = Outcome::Deferred;
        m_failure = m_level > 0 && monotonicMs() < m_dueAtMs ? QStringLiteral("paused after failed frames")
                                                               : QStringLiteral("over its allowance of processor time");
        return QImage();
    }
    m_decoded = true;
    m_decodedSize = QSize();
    const Limits limits = FrameDecoder::limits();
    QImage image;
    bool ok = false;
    Decompress d;
    d.stop = m_stop;
    d.limits = limits;
    qint64 spent = 0;
    {
        // A client whose frames were never decoded is not taken to be cheap:
        // it waits as one whose frames take the whole decode time.
        const Turn turn(m_stop, m_spending, m_decodes == 0 ? limits.decodeMs * 1e6 : 0);
        if (!turn.held()) {
            m_outcome = Outcome::Stopped;
            m_failure = QStringLiteral("stopped");
            return QImage();
        }
        ++m_decodes;
        ++g_underWay;
        // Charged to the client whole, whatever comes of it.
        const qint64 spentFrom = threadCpuNs();
        // Charged from the start; once the memory it works in is resident,
        // only from then on.
        startCharging(d);
        DecodeArena& arena = turn.arena();

        ok = create(d) && readHeader(d, m_jpeg);
        if (ok) {
            m_frameSize = QSize(int(d.info.image_width), int(d.info.image_height));
            if (m_frameSize.width() > LargestSide || m_frameSize.height() > LargestSide
                || qint64(m_frameSize.width()) * m_frameSize.height() > LargestArea) {
                std::snprintf(d.message, sizeof d.message, "%d x %d pixels", m_frameSize.width(), m_frameSize.height());
                d.failure = Outcome::Refused;
                ok = false;
            }
        }
        ok = ok && setOutput(d, unsigned(eighthsFor(m_frameSize, place)));
        if (ok && d.workingMemory > d.limits.memoryBytes) {
            std::snprintf(d.message, sizeof d.message, "%lld MiB of working memory",
                          static_cast<long long>((d.workingMemory + 1024 * 1024 - 1) / (1024 * 1024)));
            d.failure = Outcome::Refused;
            ok = false;
        }
        QImage* picture = nullptr;
        if (ok) {
            // libjpeg's share, should the reckoning above fall short, is
            // what the picture leaves. It and the picture are made resident
            // before the decode's time starts.
            const QSize size(int(d.info.output_width), int(d.info.output_height));
            d.pictureBytes = qint64(size.width()) * size.height() * PictureBytesPerPixel;
            const qint64 share = d.limits.memoryBytes - d.pictureBytes;
            if (arena.reserve(size_t(d.limits.memoryBytes))) {
                g_madeResident += qint64(arena.makeResident(size_t(d.workingMemory - d.pictureBytes)));
                arena.install(&d.info, size_t(share), arenaOverflow);
            } else {
                d.info.mem->max_memory_to_use = long(share);
            }
            picture = &pictureOf(size);
            ok = !picture->isNull();
            startCharging(d);
        }
        ok = ok && startDecompress(d);
        // Written while this decoder alone holds it, so bits() copies nothing.
        ok = ok && readRows(d, picture->bits(), picture->bytesPerLine());
        m_chargedFaults = threadPageFaults() - d.faultsAtStart;
        if (ok)
            image = *picture;
        jpeg_destroy_decompress(&d.info);
        arena.keep(monotonicMs(), limits.keepMemoryMs);
        spent = threadCpuNs() - spentFrom;
        --g_underWay;
    }
    charge(spent);
    giveBackIdleMemory(monotonicMs(), limits.keepMemoryMs);

    m_outcome = ok ? Outcome::Decoded : d.failure;
    if (ok) {
        m_decodedSize = image.size();
    } else {
        m_failure = d.message[0] ? QString::fromLatin1(d.message) : QStringLiteral("no picture in the frame");
        if (m_outcome == Outcome::Refused) {
            ++m_refusals;
            // Over its memory or scans, a frame is always refused; over its
            // time, it may not be the next time, once.
            m_decoded = !d.overTime || m_triedAgain;
            m_triedAgain = true;
        }
    }
    reckon(limits);
    return image;
}

QImage& FrameDecoder::pictureOf(QSize size)
{
    // A picture handed out is held until the tiles and windows have a newer
    // one; then it is decoded into again. At most two are held, the one the
    // places show and the one on its way to them, so three take turns and a
    // steady stream of frames allocates nothing.
    for (QImage& picture : m_pictures) {
        if (picture.size() == size && picture.isDetached()) {
            // The GUI thread's last reads of it happen before its release
            // of it, which the count just read has seen.
            std::atomic_thread_fence(std::memory_order_acquire);
            return picture;
        }
    }
    // Another size, or a place that no longer shows this client's pictures
    // still holds one: a free one, or else the oldest, is made anew.
    constexpr int Count = int(sizeof m_pictures / sizeof m_pictures[0]);
    int at = m_nextPicture;
    for (int i = 0; i < Count; ++i) {
        const int candidate = (m_nextPicture + i) % Count;
        if (m_pictures[candidate].isNull() || m_pictures[candidate].isDetached()) {
            at = candidate;
            break;
        }
    }
    m_nextPicture = (at + 1) % Count;
    QImage& fresh = m_pictures[at];
    fresh = QImage(size, QImage::Format_RGB32);
    if (!fresh.isNull())
        DecodeArena::touchPages(fresh.bits(), size_t(fresh.sizeInBytes()));
    return fresh;
}

bool FrameDecoder::smallerThan(QSize place) const
{
    if (!m_decoded || m_decodedSize.isEmpty() || m_decodedSize == m_frameSize)
        return false;
    if (!place.isValid())
        return true;
    return m_decodedSize.width() < place.width() || m_decodedSize.height() < place.height();
}

int FrameDecoder::eighthsFor(QSize frame, QSize place)
{
    // libjpeg reduces by M/8 in its inverse DCT, rounding the size up; by
    // 1/2, 1/4 and 1/8 it does so fast, in its SIMD code.
    if (!place.isValid() || frame.isEmpty())
        return 8;
    for (int eighths : {1, 2, 4}) {
        const QSize reduced = reducedSize(frame, eighths);
        if (reduced.width() >= qMax(place.width(), 1) && reduced.height() >= qMax(place.height(), 1))
            return eighths;
    }
    return 8;
}

QSize FrameDecoder::reducedSize(QSize frame, int eighths)
{
    return QSize((frame.width() * eighths + 7) / 8, (frame.height() * eighths + 7) / 8);
}

QSize FrameDecoder::decodeSize(QSize frame, QSize place)
{
    return reducedSize(frame, eighthsFor(frame, place));
}
