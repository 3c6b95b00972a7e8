#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Reads the rest of one long reply body straight from a connected socket
// into memory the caller gives, on a thread of its own, while the caller
// works on the bytes already there (a list of thousands of records is
// decoded behind the bytes as they arrive instead of after the last one).
//
// The thread is made for the first read and kept. It only moves bytes: it
// allocates nothing and logs nothing, so the records the caller makes stay
// in the caller's own heap. It reads exactly the bytes asked for and never
// one more, so the next frame stays in the socket. The socket must not be
// used otherwise until the read has ended (the owner blocks in wait()).
//
// Where the system offers no such reads (supported() is false), callers
// read the body themselves.
class BodyReader
{
public:
    enum class State { Reading, Done, Closed, TimedOut, Failed };

    BodyReader() = default;
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    static bool supported();
    // Makes the thread on the first call; false when the system would not
    // (then the caller reads the body itself).
    bool ready();

    // Once ready(), starts reading `size` bytes from the socket `descriptor` into `dest`,
    // waiting at most `waitMs` for each piece. The memory stays the
    // caller's, and must stay put until the read has ended.
    void start(qintptr descriptor, char* dest, qint64 size, int waitMs);
    // Blocks until more than `seen` bytes are there or the read has ended;
    // returns how many are there. Every byte below the returned count may be
    // read by the caller.
    qint64 wait(qint64 seen);
    // Where the read stands; once it is not Reading, wait() returns at once.
    State state() const { return m_state.load(std::memory_order_acquire); }

private:
    struct Job {
        qintptr descriptor = -1;
        char* dest = nullptr;
        qint64 size = 0;
        int waitMs = 0;
    };
    void run();
    void read(const Job& job);
    void publish(qint64 got, State state);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_job;      // a read to do, or the end
    std::condition_variable m_progress; // bytes came, or the read ended
    bool m_pending = false;
    bool m_quit = false;
    Job m_next; // set by start(), copied by the thread when it takes it
    std::atomic<qint64> m_got{0};
    std::atomic<State> m_state{State::Done};
};
