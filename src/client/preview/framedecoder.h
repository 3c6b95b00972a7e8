#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// The newest JPEG frame of a picture client, kept so that it can be decoded
// when something first shows it, and decoded again, larger, when the place
// that shows it grows. Frames are decoded no larger than the places that
// show them need, with libjpeg's own reduction, straight into the format
// the tiles and windows paint (Format_RGB32).
//
// The frames come from a peer. Every frame libjpeg starts on, of any colour
// space, sampling or number of scans, is decoded one way under one set of
// limits: a damaged one decodes to a null image; one whose decode would
// take more memory than the limit, worked out from its header before
// anything is allocated, is refused, and so is one that starts more scans
// or takes more decode time than the limits allow. A decode ends at its
// next scan or band of rows once the owner's stop flag is raised.
//
// Frames that fail cost their client, whatever their bytes: after a frame
// is refused or damaged, the client's next decode waits a pause, which
// doubles with each further failure up to the longest, and steps back only
// after several good decodes. Meanwhile its newest frame waits, undecoded.
// One refused for its decode time alone, which a busy machine stretches, is
// tried once more after the pause.
//
// Decodes share the processors the process may run on, less one, which is
// left to the window's thread: no more decodes run at once, in all
// decoders together, than that (at least one). While the window's thread,
// once watched, leaves its processor idle, that one is lent to one more
// decode: only while the thread lately wanted (ran, or was ready to run)
// less than half of a processor, over the last 20 ms and over the last
// 150 ms. A lent turn ends with its decode, so a window's thread that gets
// busy waits at most one decode for its processor. While more wait, each turn
// coming free goes to the one waiting decode whose client spent the least
// processor time (its decodes, and receiving its frames) since the clients
// decode beside one another: one that comes back from a rest is taken to
// have spent no less than the others, less a few milliseconds, and so goes
// before those that want more. Clients that need less than an equal share
// of the time get what they need, the others share the rest equally,
// whatever each piece of their work costs. A client none of whose frames
// was decoded yet waits as one that spent a whole decode's time beyond the
// others.
//
// Decodes run on their clients' threads. A turn coming free goes to the
// next waiting decode, whose thread alone is woken; but a client's thread
// whose own decode ended runs waiting decodes itself, in its turn, for up
// to a millisecond in all, those of clients whose decodes lately took no
// longer than is left (never once its client is stopped), so that the
// processor goes on at once rather than wait for a sleeping thread to wake.
//
// Frames nobody sees (refused or damaged) are bounded in all: a client
// whose frames failed lately, or none of whose frames was decoded yet,
// decodes only in one of two turns kept for such clients, so that their
// decodes, however long each runs and however busy the machine, keep no
// more than two processors busy at any moment. A client stays there while
// what its failed frames cost lately, halved every half a minute, is more
// than a tenth of a millisecond.
//
// Each turn keeps the working memory of its decodes from one to the next
// (DecodeArena), and makes it resident before the decode's time starts:
// the time limit charges decoding, not the kernel's cost of fresh pages
// (the client is charged for both). The memory kept is bounded by the turns
// times the memory limit, and what recent decodes did not need is given
// back.
class FrameDecoder
{
public:
    struct Limits
    {
        // Working memory of a decode, the decoded picture included. A
        // frame of several scans keeps coefficients for all its blocks,
        // whatever the reduction.
        qint64 memoryBytes = 64 * 1024 * 1024;
        // Ordinary encoders write at most a few dozen scans.
        int scans = 48;
        // CPU time of the thread that runs the decode.
        int decodeMs = 100;
        // The pause after a client's first failed frame, and the longest it
        // grows to.
        int refusalPauseMs = 250;
        int longestRefusalPauseMs = 2000;
        // A turn keeps the memory its decodes of about this long needed;
        // one unused this long gives all of it back.
        int keepMemoryMs = 10 * 1000;
    };

    // What the last decode came to.
    enum class Outcome {
        Decoded,
        Damaged,  // not a JPEG, or one libjpeg gave up on: a null image
        Refused,  // over a limit: a null image, and nothing to show for it
        Stopped,  // the stop flag was raised
        Deferred  // in the pause after failed frames: nothing decoded, the frame
                  // still waits
    };

    // `stop`, when given, is looked at during every decode.
    explicit FrameDecoder(const std::atomic<bool>* stop = nullptr);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Keeps a copy of the frame, in the storage of the last one.
    void keep(const QByteArray& jpeg);
    // Keeps the frame by taking its storage; `jpeg` gets the storage of the
    // last one, to be filled again.
    void take(QByteArray& jpeg);
    void clear();
    bool hasFrame() const { return !m_jpeg.isEmpty(); }
    // A frame is kept that was not decoded since it came, or that is to be
    // tried once more after its decode ran out of time.
    bool waiting() const { return hasFrame() && !m_decoded; }
    int frameBytes() const { return m_jpeg.size(); }

    // Decodes the kept frame for places of up to `place` device pixels; an
    // invalid size (no place known) decodes it whole. A null image unless
    // the outcome is Decoded. Nothing is decoded during the pause after
    // failed frames (Deferred). Waits first for a turn, or until the stop
    // flag is raised.
    QImage decode(QSize place);
    Outcome outcome() const { return m_outcome; }
    // Why the last decode gave a null image, for the log.
    const QString& failure() const { return m_failure; }
    // The kept frame was decoded and is smaller than `place` needs, and a
    // larger decode of it could serve the place better.
    bool smallerThan(QSize place) const;

    // The pause after failed frames is over, or there is none: decode()
    // would decode (once it has its turn).
    bool due() const;
    // How long until due() holds; 0 when it does.
    int msUntilDue() const;
    // CPU time of the calling thread that the client's frames took besides
    // their decodes (receiving them): charged as its decodes are. Called
    // on the thread that calls decode().
    void charge(qint64 cpuNs);
    // Decodes of this client wait for one of the turns kept for clients
    // whose frames failed lately or were never decoded.
    bool suspect() const;
    // All CPU time charged to the client so far, decodes included; read
    // from any thread.
    qint64 cpuCharged() const { return m_charged.load(); }
    // Failed frames not yet made up for by good decodes; 0: in good standing.
    int penaltyLevel() const { return m_level; }
    // The pause each decode now waits after the one before; 0 in good standing.
    int pauseMs() const { return m_pauseMs; }
    // The time the client's decodes waited for their turn, on the monotonic
    // clock; read from any thread.
    qint64 turnWaitNs() const { return m_turnWaitNs.load(); }
    // Decodes started and frames refused so far; read from any thread.
    int decodes() const { return m_decodes.load(); }
    int refusals() const { return m_refusals.load(); }
    // Page faults of the decoding thread during the part of the last decode
    // that its time limit charged.
    long chargedFaults() const { return m_chargedFaults; }

    // The size a frame of `frame` pixels is decoded at for places of up to
    // `place` device pixels: the smallest of libjpeg's fast reductions (to
    // a half, a quarter, an eighth, each rounded up) that covers the place,
    // else the whole frame.
    static QSize decodeSize(QSize frame, QSize place);

    // The limits of every decoder; tests move them.
    static Limits limits();
    static void setLimits(const Limits& limits);
    // Decodes under way in all decoders, and those waiting for their turn,
    // for tests and benchmarks.
    static int decodesUnderWay();
    static int decodesWaiting();
    // Turns given to a decode, whether it runs yet or its thread is still
    // to be woken; for benchmarks.
    static int turnsHeld();
    // Decodes that may run at once: the processors the thread that first
    // decoded (or asked) may run on, as processorsToUse() says, less one
    // for the window's thread, at least one.
    static int decodesAtOnce();
    // Of those, the decodes of suspect clients.
    static int suspectDecodesAtOnce();
    // Decodes that may run beyond decodesAtOnce() on the window's processor
    // while the window's thread leaves it idle: 1 when one is left to it.
    static int lendableDecodes();
    // Called on the window's thread (elsewhere it does nothing): from now
    // on its processor is lent while it idles. Until then none is lent.
    static void watchWindowThread();
    // No processor is lent any more; for tests.
    static void unwatchWindowThread();
    // The window's thread is watched and its processor is lent now.
    static bool lendingWindowsProcessor();
    // The most decodes of suspect clients that were under way at once, and
    // the CPU time that failed decodes took in all, since the last
    // setLimits(); for tests and benchmarks.
    static int mostSuspectDecodesSeen();
    static qint64 cpuWasted();
    // How often a decode waiting for its turn woke, for tests.
    static qint64 waiterWakeups();
    // The processors the calling thread may run on (its affinity).
    static int processorsToUse();
    // The calling thread's CPU time, in nanoseconds.
    static qint64 threadCpuNs();
    // Working memory the turns keep resident, and all they ever made
    // resident, in bytes.
    static qint64 memoryKept();
    static qint64 memoryMadeResident();
    // A stop flag was raised: the decodes waiting for their turn look at theirs.
    static void stopRaised();

    // What the client spent, as the turns see it. Read and written by the
    // client's thread, and by the thread that runs its decode while the
    // client's waits for it.
    struct Spending
    {
        double virtualNs = 0; // CPU time spent beside the others (see Turns)
        double wastedNs = 0;  // CPU time of failed decodes lately, halved every half a minute
        qint64 atNs = 0;      // when wastedNs was last brought up to date
        double costlyNs = -1; // its costliest decode lately, halved every second; -1: none yet
        qint64 costlyAtNs = 0;
    };

private:
    // Eighths of the frame's size decoded: 1, 2, 4 or 8.
    static int eighthsFor(QSize frame, QSize place);
    static QSize reducedSize(QSize frame, int eighths);
    // A picture of that size to decode into, made resident.
    QImage& pictureOf(QSize size);
    // The penalty after a decode that came to m_outcome.
    void reckon(const Limits& limits);

    const std::atomic<bool>* m_stop;
    QByteArray m_jpeg;
    bool m_decoded = false;
    bool m_triedAgain = false; // the kept frame already had its second decode
    QSize m_frameSize;   // the frame's own size, known once it was decoded
    QSize m_decodedSize; // the size it was decoded at
    Outcome m_outcome = Outcome::Decoded;
    QString m_failure;
    QImage m_pictures[3];
    int m_nextPicture = 0;
    int m_level = 0;
    int m_goodRun = 0;   // good decodes since the level last went up or down
    int m_pauseMs = 0;
    qint64 m_dueAtMs = 0; // on the monotonic clock
    Spending m_spending;
    std::atomic<qint64> m_charged{0};
    std::atomic<qint64> m_turnWaitNs{0};
    std::atomic<int> m_decodes{0};
    std::atomic<int> m_refusals{0};
    long m_chargedFaults = 0;
};
