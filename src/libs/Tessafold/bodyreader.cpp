/*
 * Runs socket reads on a worker thread. start() posts a Job under m_mutex and wakes run() through
 * m_job. run() copies the job and calls read(), which publishes the count and State after each
 * piece through m_progress. wait() blocks on m_progress until the count passes what the caller saw
 * or the state leaves Reading. The destructor sets m_quit and joins, and because run() checks it
 * only between jobs, a read in progress ends first.
 */
#include "bodyreader.h"

#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace {
// One read takes at most this much: the caller hears of the bytes in
// pieces it can decode while the next ones come.
constexpr qint64 kPiece = 64 * 1024;
} // namespace

BodyReader::~BodyReader()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_job.notify_one();
    m_thread.join();
}

bool BodyReader::supported()
{
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

bool BodyReader::ready()
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void BodyReader::start(qintptr descriptor, char* dest, qint64 size, int waitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next = {descriptor, dest, size, waitMs};
        m_pending = true;
        // The count is reset in the same lock that sets Reading, so a wait() on this job never
        // sees the previous job's count.
        m_got.store(0, std::memory_order_relaxed);
        m_state.store(State::Reading, std::memory_order_release);
    }
    m_job.notify_one();
}

qint64 BodyReader::wait(qint64 seen)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_progress.wait(lock, [this, seen] {
        return m_got.load(std::memory_order_acquire) > seen || state() != State::Reading;
    });
    return m_got.load(std::memory_order_acquire);
}

void BodyReader::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_job.wait(lock, [this] { return m_pending || m_quit; });
            if (m_quit)
                return;
            m_pending = false;
            job = m_next;
        }
        // The job is read from its own copy: the moment the last piece is
        // published the owner may start the next one.
        read(job);
    }
}

void BodyReader::publish(qint64 got, State state)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Storing under the mutex means a waiter testing its predicate cannot miss the notify that
        // follows.
        m_got.store(got, std::memory_order_release);
        m_state.store(state, std::memory_order_release);
    }
    m_progress.notify_one();
}

void BodyReader::read(const Job& job)
{
#ifdef Q_OS_UNIX
    const int fd = int(job.descriptor);
    // A zero-byte job ends Done without touching the socket.
    if (job.size == 0) {
        publish(0, State::Done);
        return;
    }
    qint64 got = 0;
    while (got < job.size) {
        // Each piece is capped at kPiece. A 200 KiB body arrives as 64, 64, 64 and 8 KiB, with a
        // publish after each.
        const ssize_t n = ::recv(fd, job.dest + got, size_t(qMin(job.size - got, kPiece)), 0);
        if (n > 0) {
            got += n;
            publish(got, got == job.size ? State::Done : State::Reading);
            continue;
        }
        if (n == 0) {
            publish(got, State::Closed);
            return;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN or EWOULDBLOCK means a non-blocking socket is empty for now, so the code polls
        // for more.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            publish(got, State::Failed);
            return;
        }
        pollfd p{fd, POLLIN, 0};
        int ready;
        // The poll is retried when a signal interrupts it, with the full waitMs each time.
        do
            ready = ::poll(&p, 1, job.waitMs);
        while (ready < 0 && errno == EINTR);
        // No data within waitMs for this piece ends the read, keeping the bytes already published.
        if (ready == 0) {
            publish(got, State::TimedOut);
            return;
        }
        if (ready < 0) {
            publish(got, State::Failed);
            return;
        }
    }
#else
    Q_UNUSED(job);
    publish(0, State::Failed);
#endif
}
