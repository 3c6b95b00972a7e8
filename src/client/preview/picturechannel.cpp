#include "picturechannel.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A whole answer, header and body, must be in within this time. A 4 MiB
// frame needs well under a second on the installation's network.
constexpr int DefaultFrameDeadlineMs = 3000;

// Read by every picture thread; only tests change it.
std::atomic<int> g_frameDeadlineMs{DefaultFrameDeadlineMs};

// The address of the node's picture port as the socket calls take it.
socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage* out)
{
    std::memset(out, 0, sizeof *out);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(out);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof *in;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
    in6->sin6_scope_id = address.scopeId().toUInt();
    return sizeof *in6;
}
}

PictureChannel::PictureChannel(QTcpSocket* socket, const std::atomic<bool>* stop)
    : m_socket(socket), m_stop(stop)
{
}

int PictureChannel::frameDeadlineMs()
{
    return g_frameDeadlineMs.load();
}

void PictureChannel::setFrameDeadlineMs(int ms)
{
    g_frameDeadlineMs.store(ms > 0 ? ms : DefaultFrameDeadlineMs);
}

const char* PictureChannel::failureText(Failure failure)
{
    switch (failure) {
    case Failure::None: return "none";
    case Failure::BadHost: return "no picture host address";
    case Failure::NotConnected: return "not connected";
    case Failure::WriteFailed: return "write not accepted";
    case Failure::NoAnswer: return "no answer";
    case Failure::BadLength: return "bad length word";
    case Failure::BodyStalled: return "body stalled";
    case Failure::TooSlow: return "answer too slow";
    case Failure::Lost: return "connection lost";
    case Failure::Stopped: return "stopped";
    }
    return "?";
}

bool PictureChannel::stopped() const
{
    return m_stop && m_stop->load();
}

bool PictureChannel::open(const QString& host, int waitMs)
{
    m_failure = Failure::None;
    const QHostAddress address(host);
    if (address.isNull()) {
        m_failure = Failure::BadHost;
        return false;
    }
    m_socket->abort();
    const int fd = connectWithin(address, waitMs);
    if (fd < 0)
        return false;
    if (!m_socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        m_failure = Failure::NotConnected;
        return false;
    }
    return true;
}

int PictureChannel::connectWithin(const QHostAddress& address, int waitMs)
{
    // QTcpSocket's own connect can only be waited for in one piece (a wait
    // that runs out gives the connection up), so the connection is made
    // here, in steps, and handed to the socket once it stands.
    sockaddr_storage peer;
    const socklen_t peerSize = socketAddress(address, PictureLink::Port, &peer);
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_failure = Failure::NotConnected;
        return -1;
    }
    const auto fail = [this, fd](Failure failure) {
        ::close(fd);
        m_failure = failure;
        return -1;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), peerSize) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return fail(Failure::NotConnected);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (stopped())
                return fail(Failure::Stopped);
            const qint64 left = waitMs - clock.elapsed();
            if (left <= 0)
                return fail(Failure::NotConnected);
            pollfd p{};
            p.fd = fd;
            p.events = POLLOUT;
            const int n = ::poll(&p, 1, int(std::min<qint64>(left, StepMs)));
            if (n > 0)
                break;
            if (n < 0 && errno != EINTR)
                return fail(Failure::NotConnected);
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return fail(Failure::NotConnected);
    }
    return fd;
}

bool PictureChannel::writeWhole(const QByteArray& bytes)
{
    if (m_socket->write(bytes) != bytes.size()) {
        m_failure = Failure::WriteFailed;
        return false;
    }
    m_socket->flush();
    return true;
}

bool PictureChannel::sendHello(qint32 signalType, qint32 channel)
{
    m_failure = Failure::None;
    return writeWhole(PictureLink::hello(signalType, channel));
}

qint64 PictureChannel::waitStep(qint64 fromMs, int limitMs, Failure onTimeout)
{
    if (stopped()) {
        m_failure = Failure::Stopped;
        return 0;
    }
    const int deadline = frameDeadlineMs();
    const qint64 now = m_answerClock.elapsed();
    if (now >= deadline) {
        m_failure = Failure::TooSlow;
        return 0;
    }
    const qint64 left = fromMs + limitMs - now;
    if (left <= 0) {
        m_failure = onTimeout;
        return 0;
    }
    return std::min<qint64>({left, deadline - now, StepMs});
}

bool PictureChannel::waitForBytes(qint64 need, qint64 fromMs, int limitMs, Failure onTimeout)
{
    while (m_socket->bytesAvailable() < need) {
        if (m_socket->state() != QAbstractSocket::ConnectedState && !stopped()) {
            m_failure = Failure::Lost;
            return false;
        }
        const qint64 step = waitStep(fromMs, limitMs, onTimeout);
        if (step <= 0)
            return false;
        // A wait that runs out leaves the socket connected; the loop decides.
        m_socket->waitForReadyRead(int(step));
    }
    return true;
}

PictureChannel::Result PictureChannel::fetch(qint32 frameId, const Waits& waits, PictureLink::Header* header)
{
    m_failure = Failure::None;
    m_reader.reset();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_failure = Failure::NotConnected;
        return Failed;
    }
    m_answerClock.start();
    if (!writeWhole(PictureLink::request(frameId)))
        return Failed;

    // The header is taken whole once all 16 bytes are in, never in part.
    if (!waitForBytes(PictureLink::HeaderSize, 0, waits.headerMs, Failure::NoAnswer)) {
        if (m_failure == Failure::NoAnswer && waits.silenceIsNoFrame && m_socket->bytesAvailable() == 0) {
            m_failure = Failure::None;
            return NoFrame;
        }
        return Failed;
    }
    char head[PictureLink::HeaderSize];
    m_socket->read(head, sizeof head);
    int used = 0;
    PictureReplyReader::Event event = m_reader.feed(head, sizeof head, &used);
    *header = m_reader.header();
    if (event == PictureReplyReader::Event::NoFrame)
        return NoFrame;
    if (event == PictureReplyReader::Event::Refused) {
        m_failure = Failure::BadLength;
        return Failed;
    }

    // The body: what the socket buffered, then the rest straight from the
    // connection into the body, in pieces as they come, each within the
    // piece wait and all within the frame deadline. (The socket's own
    // buffer would take a large body in pieces from the heap first, which
    // every thread of the process shares.)
    if (m_socket->bytesAvailable() > 0) {
        const int n = int(qMin<qint64>(m_socket->bytesAvailable(), m_reader.wanted()));
        const qint64 got = m_socket->read(m_reader.bodySpace(n), n);
        event = m_reader.commitBody(int(qMax<qint64>(got, 0)));
        if (got <= 0) {
            m_failure = Failure::Lost;
            return Failed;
        }
    }
    return readRest(event, waits) ? Frame : Failed;
}

bool PictureChannel::readRest(PictureReplyReader::Event event, const Waits& waits)
{
    const int fd = int(m_socket->socketDescriptor());
    qint64 lastPiece = m_answerClock.elapsed();
    while (event == PictureReplyReader::Event::NeedMore) {
        int available = 0;
        if (::ioctl(fd, FIONREAD, &available) != 0)
            available = 0;
        if (available > 0) {
            const int n = qMin(available, m_reader.wanted());
            const ssize_t got = ::recv(fd, m_reader.bodySpace(n), size_t(n), MSG_DONTWAIT);
            event = m_reader.commitBody(int(qMax<ssize_t>(got, 0)));
            if (got > 0) {
                lastPiece = m_answerClock.elapsed();
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            m_failure = Failure::Lost;
            return false;
        }
        const qint64 step = waitStep(lastPiece, waits.pieceMs, Failure::BodyStalled);
        if (step <= 0)
            return false;
        pollfd p{};
        p.fd = fd;
        p.events = POLLIN;
        const int ready = ::poll(&p, 1, int(step));
        if (ready < 0 && errno != EINTR) {
            m_failure = Failure::Lost;
            return false;
        }
        // Readable with nothing to read: the node closed the connection.
        if (ready > 0 && (::ioctl(fd, FIONREAD, &available) != 0 || available == 0)) {
            m_failure = Failure::Lost;
            return false;
        }
    }
    return true;
}
