/*
 * Runs a simulated TCP node: listen opens a server in the node's thread, each accepted socket gets
 * a receive buffer and a serial number, and onReadyRead splits its bytes into length-prefixed
 * frames that are logged and passed to handleFrame. Replies go through deliver or deliverStream
 * into a per-socket queue that pump sends one at a time, while scripted faults alter, delay, split
 * or cut them. The address, port, faults, log and counters are read from other threads and sit
 * behind m_mutex; the socket maps have no lock and are changed in the node's thread, through
 * inNodeThread or the socket slots.
 */
#include "simnode.h"

#include "simbytes.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

SimNode::SimNode(const QString& name, QObject* parent)
    : QObject(parent), m_name(name)
{
}

SimNode::~SimNode() = default;

// Example: with the variable set to "a,b", requireLock("a") passes and requireLock("c") ends the
// process; with it unset, nothing is checked.
void SimNode::requireLock(const char* lock) const
{
    // Set for the tests CTest runs; a test run by hand, the demo and the
    // benchmarks have a namespace of their own.
    if (!qEnvironmentVariableIsSet("VELMORANT_TEST_LOCKS"))
        return;
    const QStringList held = qEnvironmentVariable("VELMORANT_TEST_LOCKS").split(QLatin1Char(','));
    if (!held.contains(QLatin1String(lock)))
        qFatal("%s %s answers discovery without the test's RESOURCE_LOCK %s: the searches of the "
               "tests beside it would find it",
               qPrintable(m_name), qPrintable(address().toString()), lock);
}

// The server is created on the first call and reused after; the address and port are read back
// from it, so port 0 records the port actually bound. ok is read after inNodeThread returns, so
// this relies on the lambda having run by then.
bool SimNode::listen(const QHostAddress& address, quint16 port)
{
    bool ok = false;
    inNodeThread([&] {
        if (!m_server) {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &SimNode::onNewConnection);
        }
        ok = m_server->listen(address, port);
        if (!ok)
            qWarning("%s: cannot listen on %s:%u: %s", qPrintable(m_name),
                     qPrintable(address.toString()), port, qPrintable(m_server->errorString()));
        QMutexLocker lock(&m_mutex);
        m_address = m_server->serverAddress();
        m_port = m_server->serverPort();
    });
    return ok;
}

void SimNode::shutdown()
{
    inNodeThread([this] {
        if (m_server)
            m_server->close();
        // Keys are copied first, as the disconnected handler may remove entries while the loop
        // runs.
        const QList<QTcpSocket*> open = m_buffers.keys();
        for (QTcpSocket* s : open)
            s->abort();
    });
}

QHostAddress SimNode::address() const
{
    QMutexLocker lock(&m_mutex);
    return m_address;
}

quint16 SimNode::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_port;
}

void SimNode::script(const SimFault& fault)
{
    QMutexLocker lock(&m_mutex);
    m_faults.append(fault);
}

void SimNode::clearFaults()
{
    QMutexLocker lock(&m_mutex);
    m_faults.clear();
}

// Turning the log off also discards what it holds.
void SimNode::setRequestLog(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_logRequests = on;
    if (!on)
        m_log.clear();
}

bool SimNode::logsRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_logRequests;
}

QList<SimRequest> SimNode::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

QList<SimRequest> SimNode::requests(quint32 command) const
{
    QMutexLocker lock(&m_mutex);
    QList<SimRequest> out;
    for (const SimRequest& r : m_log)
        if (r.command == command)
            out.append(r);
    return out;
}

int SimNode::requestCount(quint32 command) const
{
    // Builds the filtered copy only to count it.
    return requests(command).size();
}

void SimNode::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

int SimNode::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connectionCount;
}

int SimNode::repliesSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_repliesSent;
}

int SimNode::acceptedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_acceptedCount;
}

void SimNode::dropConnections()
{
    inNodeThread([this] {
        const QList<QTcpSocket*> open = m_buffers.keys();
        for (QTcpSocket* s : open)
            s->abort();
    });
}

void SimNode::setAccepting(bool accepting)
{
    inNodeThread([this, accepting] { m_accepting = accepting; });
}

void SimNode::pushToAll(const QByteArray& bytes)
{
    inNodeThread([this, bytes] {
        const QList<QTcpSocket*> open = m_buffers.keys();
        for (QTcpSocket* s : open)
            s->write(bytes);
    });
}

QList<QTcpSocket*> SimNode::connections() const
{
    return m_buffers.keys();
}

std::optional<SimFault> SimNode::takeFault(quint32 command)
{
    QMutexLocker lock(&m_mutex);
    return SimFault::take(m_faults, command);
}

void SimNode::onNewConnection()
{
    // Drains every pending connection; while not accepting, each is aborted and deleted unseen.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        if (!m_accepting) {
            s->abort();
            s->deleteLater();
            continue;
        }
        m_buffers.insert(s, QByteArray());
        // Serials rise per node and are never reused, so log entries tell connections apart after
        // a reconnect.
        m_serials.insert(s, m_nextSerial++);
        {
            QMutexLocker lock(&m_mutex);
            ++m_connectionCount;
            // m_connectionCount follows the open connections and falls on disconnect;
            // m_acceptedCount only rises.
            ++m_acceptedCount;
        }
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // Removing the socket from m_buffers is what stops onReadyRead and pump from using it
            // again.
            m_buffers.remove(s);
            m_serials.remove(s);
            m_outgoing.remove(s);
            m_sending.remove(s);
            {
                QMutexLocker lock(&m_mutex);
                --m_connectionCount;
            }
            // Deleted later, as this runs inside the socket's own signal.
            s->deleteLater();
        });
        connectionOpened(s);
    }
}

// Returns 0 while more bytes are needed, -1 for a declared body over maxRequestBody, else the
// prefix plus body. Example: 10 bytes with a length of 6 give 10; with 8, 0. The length is checked
// as soon as its four bytes arrive, before the body.
int SimNode::requestSize(QTcpSocket*, const QByteArray& buf, int pos) const
{
    if (buf.size() - pos < 4)
        return 0;
    const quint32 len = SimBytes::u32(buf, pos);
    if (len > maxRequestBody())
        return -1;
    if (quint32(buf.size() - pos - 4) < len)
        return 0;
    return 4 + int(len);
}

void SimNode::onReadyRead(QTcpSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buf = m_buffers[socket];
    buf.append(socket->readAll());
    int pos = 0;
    while (pos < buf.size()) {
        // Checked before every frame, partial ones included, so a cut can fall at any byte count.
        if (cutRequest(socket, buf, pos))
            return;
        const int size = requestSize(socket, buf, pos);
        if (size < 0) {
            qWarning("%s: request refused, closing", qPrintable(m_name));
            buf.clear();
            socket->abort();
            return;
        }
        if (size == 0)
            break;
        // A copy of its own: a frame that is all of the buffer would share
        // the read's whole allocation, and the log would keep that.
        const QByteArray frame(buf.constData() + pos, size);
        pos += size;
        if (logsRequests()) {
            SimRequest req;
            req.connection = m_serials.value(socket);
            req.command = commandOf(frame);
            req.frame = loggedFrame(frame);
            // Monotonic milliseconds, not wall-clock time.
            req.atMs = QDeadlineTimer::current().deadline();
            QMutexLocker lock(&m_mutex);
            m_log.append(req);
        }
        handleFrame(socket, frame);
        // buf refers into m_buffers, so it must not be touched once the handler has removed the
        // socket.
        if (!m_buffers.contains(socket))
            return; // the handler closed the connection
    }
    // Keeps only the unconsumed tail; an exact end leaves an empty buffer.
    m_buffers[socket] = buf.mid(pos);
}

bool SimNode::cutRequest(QTcpSocket* socket, const QByteArray& buf, int pos)
{
    // At most 64 bytes of the pending request are examined for its command.
    const QByteArray head = buf.mid(pos, 64);
    // The command is known once the bytes that hold it are in: padding the
    // head either way then reads the same word.
    const quint32 low = commandOf(head + QByteArray(16, '\0'));
    const quint32 high = commandOf(head + QByteArray(16, '\xFF'));
    // Example: if the command word lies past the bytes received so far, the two paddings read
    // different words and the cut is matched with no command.
    const std::optional<quint32> command = low == high ? std::optional<quint32>(low) : std::nullopt;
    std::optional<SimFault> cut;
    {
        QMutexLocker lock(&m_mutex);
        cut = SimFault::takeRequestCut(m_faults, command, buf.size() - pos);
    }
    if (!cut)
        return false;
    qWarning("%s: connection closed after %d request bytes", qPrintable(m_name), int(buf.size() - pos));
    socket->abort();
    return true;
}

void SimNode::applyStatus(const std::optional<SimFault>& fault, quint32* status, QByteArray* payload)
{
    // A negative status leaves the reply's status and payload as they are.
    if (!fault || fault->status < 0)
        return;
    *status = quint32(fault->status);
    if (fault->dropPayload)
        payload->clear();
}

void SimNode::deliver(QTcpSocket* connection, QByteArray reply, const std::optional<SimFault>& fault)
{
    Outgoing out;
    // Order matters: drop and silent end early; raw replaces the reply before zeroLength and twice
    // touch it, so appended bytes come once; closeAfter truncates last. Example: closeAfter 3 on a
    // 10-byte reply sends 3 bytes, then closes.
    if (fault) {
        const SimFault& f = *fault;
        if (f.drop) {
            connection->abort();
            return;
        }
        if (f.silent)
            return;
        if (!f.raw.isEmpty())
            reply = f.raw;
        if (f.zeroLength && reply.size() >= 4)
            reply.replace(0, 4, QByteArray(4, '\0'));
        if (f.twice)
            reply += reply;
        reply += f.append;
        out.pieces = f.pieces;
        out.gapMs = f.gapMs;
        out.delayMs = f.delayMs;
        if (f.closeAfter >= 0) {
            reply = reply.left(f.closeAfter);
            out.closeAfter = true;
        }
        if (f.closeWithReply) {
            // Held back until the close, which then leaves in the same
            // segment as the reply's last byte.
            const int on = 1;
            ::setsockopt(int(connection->socketDescriptor()), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
            out.closeAfter = true;
        }
    }
    out.bytes = reply;
    enqueue(connection, out);
}

void SimNode::deliverStream(QTcpSocket* connection, const QByteArray& head, std::function<QByteArray()> more)
{
    Outgoing out;
    out.bytes = head;
    out.more = std::move(more);
    enqueue(connection, out);
}

void SimNode::enqueue(QTcpSocket* socket, const Outgoing& out)
{
    m_outgoing[socket].append(out);
    pump(socket);
}

void SimNode::pump(QTcpSocket* socket)
{
    // One paced reply at a time per socket: while m_sending is set, further replies wait in the
    // queue.
    if (m_sending.value(socket) || !m_buffers.contains(socket))
        return;
    QList<Outgoing>& queue = m_outgoing[socket];
    if (queue.isEmpty())
        return;
    const Outgoing out = queue.takeFirst();
    // A plain reply is written at once, and the recursion moves straight on to the next queued
    // one.
    if (out.delayMs == 0 && out.pieces.isEmpty() && !out.closeAfter && !out.more) {
        socket->write(out.bytes);
        {
            QMutexLocker lock(&m_mutex);
            ++m_repliesSent;
        }
        pump(socket);
        return;
    }
    m_sending[socket] = true;
    // The socket may be deleted after a disconnect before the timer fires; the guard then skips
    // the write.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(out.delayMs, this, [this, guard, out] {
        if (guard)
            writePieces(guard, out.bytes, out.pieces, out.gapMs, out.closeAfter, out.more);
    });
}

void SimNode::writePieces(QTcpSocket* socket, QByteArray bytes, QList<int> pieces, int gapMs, bool closeAfter,
                          std::function<QByteArray()> more)
{
    // Example: 10 bytes with pieces {3, 4} and a 20 ms gap send 3, then 4 after 20 ms, then the
    // last 3 after another 20 ms, when no piece is left.
    if (pieces.isEmpty() || bytes.isEmpty()) {
        socket->write(bytes);
        socket->flush();
        if (more) {
            // A stream's callback is asked for its next chunk after each write; an empty chunk
            // ends the reply, and only then is it counted once.
            const QByteArray next = more();
            if (!next.isEmpty()) {
                QPointer<QTcpSocket> guard(socket);
                QTimer::singleShot(0, this, [this, guard, next, closeAfter, more] {
                    if (guard)
                        writePieces(guard, next, {}, 0, closeAfter, more);
                });
                return;
            }
        }
        {
            QMutexLocker lock(&m_mutex);
            ++m_repliesSent;
        }
        // m_sending stays set, so nothing queued behind a closing reply is sent.
        if (closeAfter) {
            socket->disconnectFromHost(); // after the bytes written so far
            return;
        }
        m_sending[socket] = false;
        pump(socket);
        return;
    }
    // A piece larger than what remains is clamped to the rest.
    const int n = qMin(pieces.takeFirst(), bytes.size());
    socket->write(bytes.left(n));
    socket->flush();
    const QByteArray rest = bytes.mid(n);
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(gapMs, this, [this, guard, rest, pieces, gapMs, closeAfter, more] {
        if (guard)
            writePieces(guard, rest, pieces, gapMs, closeAfter, more);
    });
}
