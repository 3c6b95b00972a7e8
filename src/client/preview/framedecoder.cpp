#include "framedecoder.h"

#include "decodearena.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The turns go to the clients that spent least since they decode beside
// one another (their virtual time). One that comes back from a rest, or
// starts, is taken to have spent no less than the others less this much:
// it goes before those that want more, and its rest buys it nothing more.
constexpr double RestCreditNs = 10e6;
// A client none of whose frames was decoded yet is taken to have spent,
// beyond all the others, the time one decode may take, up to this much.
constexpr double MostUnknownNs = 1e9;
// What its failed frames cost lately, every half a minute: a client that
// refuses a frame now and then stays suspect between its refusals.
constexpr double WastedHalfLifeNs = 30e9;
// A client whose failed frames cost more than this lately is suspect.
constexpr double SuspectAboveNs = 100e3;
// The turns that suspect clients may have at once: frames nobody sees keep
// no more processors busy than this.
constexpr int SuspectTurns = 2;

// A client's thread whose decode ended runs, after its own, the decodes
// that wait, for up to this long in all, those of clients whose decodes
// lately took no longer than is left: its own client waits that much more
// at most, and the turn does not wait for their threads to wake.
constexpr double HelpNs = 1e6;
// What a client's decodes take lately: the costliest, halved every second.
constexpr double CostHalfLifeNs = 1e9;

// The window's processor is lent while its thread wanted less than this
// share of it, over both stretches below, sampled at most this often.
constexpr double WindowIdleBelow = 0.5;
constexpr qint64 WindowShortStretchNs = 20 * 1000 * 1000;
constexpr qint64 WindowLongStretchNs = 150 * 1000 * 1000;
constexpr qint64 WindowSampleEveryNs = 4 * 1000 * 1000;

// Set by tests and read by every decode; the defaults otherwise.
std::atomic<qint64> g_memoryBytes{FrameDecoder::Limits().memoryBytes};
std::atomic<int> g_scans{FrameDecoder::Limits().scans};
std::atomic<int> g_decodeMs{FrameDecoder::Limits().decodeMs};
std::atomic<int> g_refusalPauseMs{FrameDecoder::Limits().refusalPauseMs};
std::atomic<int> g_longestRefusalPauseMs{FrameDecoder::Limits().longestRefusalPauseMs};
std::atomic<int> g_keepMemoryMs{FrameDecoder::Limits().keepMemoryMs};
std::atomic<int> g_underWay{0};
std::atomic<int> g_waiting{0};
std::atomic<qint64> g_madeResident{0};
std::atomic<int> g_mostSuspect{0};
std::atomic<qint64> g_wastedNs{0};
std::atomic<qint64> g_wakeups{0};

qint64 monotonicMs();
qint64 nanoseconds(clockid_t clock);

double halved(double value, double elapsedNs, double halfLifeNs)
{
    return elapsedNs <= 0 ? value : value * std::exp2(-elapsedNs / halfLifeNs);
}

// The window's thread as the decodes see it: whether it leaves its
// processor idle. What it wanted is the time it ran and the time it was
// ready to run but waited for a processor (the kernel's schedstat), so
// that a thread kept from running by a busy machine counts as busy; where
// the kernel does not tell, its CPU time alone.
class WindowWatch
{
public:
    void watch()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_watched)
            return;
        if (m_fd < 0) {
            const QByteArray path = "/proc/self/task/" + QByteArray::number(qint64(::syscall(SYS_gettid))) + "/schedstat";
            m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        }
        if (pthread_getcpuclockid(pthread_self(), &m_clock) != 0 && m_fd < 0)
            return;
        m_count = 0;
        m_lend = false;
        m_nextSampleNs = 0;
        m_watched = true;
    }

    void unwatch()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watched = false;
        m_lend = false;
    }

    // The verdict, brought up to date when a sample is due; cheap otherwise.
    bool lend()
    {
        if (!m_watched.load(std::memory_order_relaxed))
            return false;
        const qint64 now = nanoseconds(CLOCK_MONOTONIC);
        if (now >= m_nextSampleNs.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
            if (lock.owns_lock() && m_watched && now >= m_nextSampleNs)
                sample(now);
        }
        return m_lend.load(std::memory_order_relaxed);
    }

private:
    struct Sample
    {
        qint64 atNs = 0;
        qint64 wantedNs = 0;
    };
    static constexpr int Kept = 64; // over 250 ms of samples

    qint64 wantedNs() const
    {
        if (m_fd >= 0) {
            char text[96];
            const ssize_t n = ::pread(m_fd, text, sizeof text - 1, 0);
            if (n > 0) {
                text[n] = 0;
                unsigned long long ran = 0, waited = 0;
                if (std::sscanf(text, "%llu %llu", &ran, &waited) == 2)
                    return qint64(ran + waited);
            }
        }
        return nanoseconds(m_clock);
    }

    // The share of a processor the thread wanted since the newest sample at
    // least `stretchNs` old (else the oldest), and `at` now.
    double wanted(const Sample& at, qint64 stretchNs) const
    {
        for (int i = 1; i < m_count; ++i) {
            const Sample& s = m_samples[(m_newest - i + Kept) % Kept];
            if (at.atNs - s.atNs >= stretchNs || i == m_count - 1)
                return double(at.wantedNs - s.wantedNs) / double(std::max<qint64>(1, at.atNs - s.atNs));
        }
        return 1;
    }

    void sample(qint64 now)
    {
        m_nextSampleNs = now + WindowSampleEveryNs;
        m_newest = (m_newest + 1) % Kept;
        m_samples[m_newest] = Sample{now, wantedNs()};
        m_count = std::min(m_count + 1, Kept);
        const Sample& at = m_samples[m_newest];
        m_lend = m_count > 1 && m_samples[(m_newest - m_count + 1 + Kept) % Kept].atNs <= now - WindowShortStretchNs
                 && wanted(at, WindowShortStretchNs) < WindowIdleBelow
                 && wanted(at, WindowLongStretchNs) < WindowIdleBelow;
    }

    std::mutex m_mutex;
    std::atomic<bool> m_watched{false};
    std::atomic<bool> m_lend{false};
    std::atomic<qint64> m_nextSampleNs{0};
    int m_fd = -1;
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID;
    Sample m_samples[Kept];
    int m_newest = 0;
    int m_count = 0;
};

WindowWatch& windowWatch()
{
    static WindowWatch w;
    return w;
}

// A decode waiting for its turn, or under way. Its client's thread runs it
// once given a turn, unless the thread of another client, whose decode
// just ended in a turn, runs it there first; the client's thread waits
// meanwhile on a condition of its own, so that a turn coming free wakes
// that one alone.
struct Job
{
    // The order of the decodes that wait: the virtual time of their client;
    // the least goes first, then the one that came first.
    double virtualNs = 0;
    quint64 order = 0;
    bool suspect = false;
    // What a decode of its client took lately, at most; unknown: infinite.
    double expectedNs = std::numeric_limits<double>::infinity();
    const std::atomic<bool>* stop = nullptr;
    // The decode itself, run with the turn's memory.
    void (*run)(void* context, DecodeArena& arena) = nullptr;
    void* context = nullptr;
    // Given: its turn is `slot`, for its client's thread to run it in.
    enum class State { Waiting, Given, Running, Done } state = State::Waiting;
    int slot = -1;
    std::condition_variable woken;
    qint64 startedNs = 0; // on the monotonic clock
    std::exception_ptr thrown;
};

// A turn to decode and the working memory it keeps.
struct Slot
{
    DecodeArena arena;
    qint64 lastUsedMs = 0;
    bool inUse = false;
    double virtualNs = 0; // of the client whose decode runs in it
};

// The turns to decode, shared by every decoder.
struct Turns
{
    std::mutex mutex;
    const int processors = FrameDecoder::processorsToUse();
    const int atOnce = std::max(1, processors - 1);
    // The window's processor, while its thread leaves it idle.
    const int lendable = processors > 1 ? 1 : 0;
    const int suspectAtOnce = std::min(atOnce, SuspectTurns);
    std::vector<Slot> turnSlots = std::vector<Slot>(size_t(atOnce + lendable));
    // Turns not in use: the one used longest ago first, so that the few
    // that light work needs keep their memory warm.
    std::vector<int> unused;
    std::vector<Job*> waiting;
    quint64 arrivals = 0;
    int suspectUnderWay = 0;
    // The least virtual time of the clients that wait or decode, as it
    // grows: those that come back from a rest are brought up to it, less
    // RestCreditNs.
    double floorNs = 0;

    // Whether the window's processor is lent now: brought up to date
    // before the lock is taken, read under it.
    bool lending = false;

    Turns()
    {
        for (int i = 0; i < int(turnSlots.size()); ++i)
            unused.push_back(i);
    }

    int held() const { return int(turnSlots.size() - unused.size()); }

    // One more decode may start beside the `others` under way.
    bool turnFor(int others) const { return others < atOnce || (lending && others < atOnce + lendable); }

    // The virtual time the client waits with: no less than the others'
    // less the credit of a rest; for one never decoded, beyond theirs.
    double enter(FrameDecoder::Spending& s, bool unknown, double unknownNs)
    {
        raiseFloor();
        s.virtualNs = std::max(s.virtualNs, unknown ? floorNs + std::min(unknownNs, MostUnknownNs)
                                                    : floorNs - RestCreditNs);
        return s.virtualNs;
    }

    bool mayStart(bool suspect) const { return !suspect || suspectUnderWay < suspectAtOnce; }

    void raiseFloor()
    {
        double least = std::numeric_limits<double>::infinity();
        for (const Job* j : waiting)
            least = std::min(least, j->virtualNs);
        for (const Slot& slot : turnSlots) {
            if (slot.inUse)
                least = std::min(least, slot.virtualNs);
        }
        if (!std::isinf(least))
            floorNs = std::max(floorNs, least);
    }

    // The decode that a turn coming free goes to, no longer waiting: that
    // of the client that spent least lately, among those that may start,
    // when its decodes lately took no longer than `mostExpectedNs`. Null:
    // none.
    Job* next(double mostExpectedNs = std::numeric_limits<double>::infinity())
    {
        auto best = waiting.end();
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (!mayStart((*it)->suspect))
                continue;
            if (best == waiting.end() || (*it)->virtualNs < (*best)->virtualNs
                || ((*it)->virtualNs == (*best)->virtualNs && (*it)->order < (*best)->order))
                best = it;
        }
        if (best == waiting.end() || (*best)->expectedNs > mostExpectedNs)
            return nullptr;
        Job* j = *best;
        waiting.erase(best);
        --g_waiting;
        return j;
    }

    void give(int slot, Job* j)
    {
        Slot& s = turnSlots[size_t(slot)];
        s.inUse = true;
        s.virtualNs = j->virtualNs;
        j->slot = slot;
        j->state = Job::State::Given;
        raiseFloor();
        if (!j->suspect)
            return;
        ++suspectUnderWay;
        int most = g_mostSuspect.load();
        while (suspectUnderWay > most && !g_mostSuspect.compare_exchange_weak(most, suspectUnderWay)) {
        }
    }

    // A turn comes free: to the next decode, whose thread is woken, else
    // among the free ones, `warm` at the end (used next), otherwise at the
    // front.
    void handOn(int slot, bool warm)
    {
        // The slot is neither free nor under way yet.
        if (turnFor(held() - 1)) {
            if (Job* j = next()) {
                give(slot, j);
                j->woken.notify_one();
                return;
            }
        }
        unused.insert(warm ? unused.end() : unused.begin(), slot);
    }

    // The window's processor, lent since the last turn came free, goes to
    // the next decode that waits.
    void lendIdle()
    {
        if (!lending || unused.empty() || !turnFor(held()))
            return;
        if (Job* j = next()) {
            const int slot = unused.back();
            unused.pop_back();
            give(slot, j);
            j->woken.notify_one();
        }
    }

    // The decode in the turn ended, and the turn goes on. With
    // `helpLeftNs`, the next decode is returned instead, to be run by the
    // caller in the same turn, when its client's decodes lately took no
    // longer than that.
    Job* finished(int slot, Job& j, const double* helpLeftNs)
    {
        Slot& s = turnSlots[size_t(slot)];
        s.lastUsedMs = monotonicMs();
        s.inUse = false;
        if (j.suspect)
            --suspectUnderWay;
        j.state = Job::State::Done;
        if (helpLeftNs && *helpLeftNs > 0 && turnFor(held() - 1)) {
            if (Job* helped = next(*helpLeftNs)) {
                give(slot, helped);
                helped->state = Job::State::Running;
                return helped;
            }
        }
        handOn(slot, true);
        lendIdle();
        return nullptr;
    }

    void run(Job& job)
    {
        job.startedNs = nanoseconds(CLOCK_MONOTONIC);
        try {
            job.run(job.context, turnSlots[size_t(job.slot)].arena);
        } catch (...) {
            job.thrown = std::current_exception();
        }
    }

    // Runs the decode once it has a turn: at once when one is free. False
    // when the stop flag was raised before it had one.
    bool decode(Job& job, FrameDecoder::Spending& spending, double unknownNs)
    {
        const bool lend = windowWatch().lend();
        std::unique_lock<std::mutex> lock(mutex);
        lending = lend;
        job.virtualNs = enter(spending, unknownNs > 0, unknownNs);
        job.order = ++arrivals;
        if (!unused.empty() && mayStart(job.suspect) && turnFor(held())) {
            const int slot = unused.back();
            unused.pop_back();
            give(slot, &job);
        } else {
            waiting.push_back(&job);
            ++g_waiting;
            while (job.state == Job::State::Waiting && !(job.stop && job.stop->load())) {
                job.woken.wait(lock);
                ++g_wakeups;
            }
            if (job.state == Job::State::Waiting) {
                waiting.erase(std::find(waiting.begin(), waiting.end(), &job));
                --g_waiting;
                return false;
            }
            // Run by another client's thread.
            while (job.state == Job::State::Running)
                job.woken.wait(lock);
        }
        if (job.state == Job::State::Given) {
            job.state = Job::State::Running;
            lock.unlock();
            run(job);
            const bool lendNow = windowWatch().lend();
            lock.lock();
            lending = lendNow;
            // A decode that came to wait meanwhile would wait again while
            // its thread is woken: cheap ones are run here, for a little
            // while, so the processor goes on at once. Not once this
            // client is stopped: it is to end now.
            double helpLeftNs = HelpNs;
            const auto help = [&]() -> const double* { return job.stop && job.stop->load() ? nullptr : &helpLeftNs; };
            for (Job* helped = finished(job.slot, job, help()); helped;) {
                lock.unlock();
                const qint64 from = nanoseconds(CLOCK_MONOTONIC);
                run(*helped);
                const bool lendAfter = windowWatch().lend();
                helpLeftNs -= double(nanoseconds(CLOCK_MONOTONIC) - from);
                lock.lock();
                lending = lendAfter;
                Job& done = *helped;
                helped = finished(done.slot, done, help());
                done.woken.notify_one();
            }
        }
        if (job.thrown)
            std::rethrow_exception(job.thrown);
        return true;
    }
};

Turns& turns()
{
    static Turns t;
    return t;
}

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
    m_spending.atNs = nanoseconds(CLOCK_MONOTONIC);
}

FrameDecoder::~FrameDecoder() = default;

FrameDecoder::Limits FrameDecoder::limits()
{
    Limits limits;
    limits.memoryBytes = g_memoryBytes.load();
    limits.scans = g_scans.load();
    limits.decodeMs = g_decodeMs.load();
    limits.refusalPauseMs = g_refusalPauseMs.load();
    limits.longestRefusalPauseMs = g_longestRefusalPauseMs.load();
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
    g_keepMemoryMs = limits.keepMemoryMs;
    g_mostSuspect = 0;
    g_wastedNs = 0;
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

int FrameDecoder::turnsHeld()
{
    Turns& t = turns();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.held();
}

int FrameDecoder::lendableDecodes()
{
    return turns().lendable;
}

void FrameDecoder::watchWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        windowWatch().watch();
}

void FrameDecoder::unwatchWindowThread()
{
    windowWatch().unwatch();
}

bool FrameDecoder::lendingWindowsProcessor()
{
    return windowWatch().lend();
}

int FrameDecoder::suspectDecodesAtOnce()
{
    return turns().suspectAtOnce;
}

int FrameDecoder::mostSuspectDecodesSeen()
{
    return g_mostSuspect.load();
}

qint64 FrameDecoder::cpuWasted()
{
    return g_wastedNs.load();
}

qint64 FrameDecoder::waiterWakeups()
{
    return g_wakeups.load();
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
    for (Job* j : t.waiting) {
        if (j->stop && j->stop->load())
            j->woken.notify_one();
    }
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
    if (m_level == 0)
        return 0;
    return int(qBound<qint64>(0, m_dueAtMs - monotonicMs(), std::numeric_limits<int>::max()));
}

void FrameDecoder::charge(qint64 cpuNs)
{
    if (cpuNs <= 0)
        return;
    m_charged += cpuNs;
    const qint64 now = nanoseconds(CLOCK_MONOTONIC);
    const double elapsed = double(now - m_spending.atNs);
    m_spending.virtualNs += double(cpuNs);
    m_spending.wastedNs = halved(m_spending.wastedNs, elapsed, WastedHalfLifeNs);
    m_spending.atNs = now;
}

bool FrameDecoder::suspect() const
{
    if (m_decodes == 0)
        return true;
    const qint64 now = nanoseconds(CLOCK_MONOTONIC);
    return halved(m_spending.wastedNs, double(now - m_spending.atNs), WastedHalfLifeNs) > SuspectAboveNs;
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
        m_failure = QStringLiteral("paused after failed frames");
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
    // Run in a turn, on this thread or, while this one waits, on that of
    // another client whose decode just ended; what it writes is read here
    // once it is done.
    const auto run = [&](DecodeArena& arena) {
        ++m_decodes;
        ++g_underWay;
        // Charged to the client whole, whatever comes of it.
        const qint64 spentFrom = threadCpuNs();
        // Charged from the start; once the memory it works in is resident,
        // only from then on.
        startCharging(d);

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
    };
    // The costliest decode of the client lately, as of `atNs`.
    const auto costlyAt = [this](qint64 atNs) {
        return halved(m_spending.costlyNs, double(atNs - m_spending.costlyAtNs), CostHalfLifeNs);
    };
    Job job;
    job.suspect = suspect();
    if (m_spending.costlyNs >= 0)
        job.expectedNs = costlyAt(nanoseconds(CLOCK_MONOTONIC));
    job.stop = m_stop;
    job.context = const_cast<void*>(static_cast<const void*>(&run));
    job.run = [](void* context, DecodeArena& arena) { (*static_cast<decltype(run)*>(context))(arena); };
    const qint64 askedAt = nanoseconds(CLOCK_MONOTONIC);
    // A client whose frames were never decoded is not taken to be cheap: it
    // waits as one that spent a whole decode's time beyond the others.
    if (!turns().decode(job, m_spending, m_decodes == 0 ? qMax(1.0, limits.decodeMs * 1e6) : 0)) {
        m_turnWaitNs += nanoseconds(CLOCK_MONOTONIC) - askedAt;
        m_outcome = Outcome::Stopped;
        m_failure = QStringLiteral("stopped");
        return QImage();
    }
    m_turnWaitNs += job.startedNs - askedAt;
    const qint64 now = nanoseconds(CLOCK_MONOTONIC);
    m_spending.costlyNs = std::max(m_spending.costlyNs < 0 ? 0.0 : costlyAt(now), double(spent));
    m_spending.costlyAtNs = now;
    charge(spent);
    giveBackIdleMemory(monotonicMs(), limits.keepMemoryMs);

    m_outcome = ok ? Outcome::Decoded : d.failure;
    if (m_outcome == Outcome::Refused || m_outcome == Outcome::Damaged) {
        m_spending.wastedNs += double(spent);
        g_wastedNs += spent;
    }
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
