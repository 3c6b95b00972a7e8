#pragma once

#include "simfault.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A received request, kept for assertions.
struct SimRequest
{
    int connection = 0;   // serial number of the connection it came on
    quint32 command = 0;
    QByteArray frame;     // the whole frame, length word included
    qint64 atMs = 0;      // when it was taken in, ms of the monotonic clock
};

// Base of the simulated TCP nodes: accepts connections, cuts the byte
// stream into [u32 length][body] frames, logs each request and sends replies
// through the scripted faults. Lives in a thread of its own (SimThread); the
// public methods may be called from any thread.
class SimNode : public QObject
{
    Q_OBJECT

public:
    explicit SimNode(const QString& name, QObject* parent = nullptr);
    ~SimNode() override;

    // Starts listening; blocks until the node's thread has done so.
    bool listen(const QHostAddress& address, quint16 port = 0);
    // Stops listening and closes every connection.
    void shutdown();
    QHostAddress address() const;
    quint16 port() const;
    QString name() const { return m_name; }

    void script(const SimFault& fault);
    void clearFaults();

    // Every request is logged for the tests' assertions unless this is
    // turned off (the demo's long runs read none of it); off also empties it.
    void setRequestLog(bool on);
    bool logsRequests() const;
    QList<SimRequest> requests() const;
    QList<SimRequest> requests(quint32 command) const;
    int requestCount(quint32 command) const;
    void clearRequests();

    int connectionCount() const;
    // Replies (and pushes through the reply queue) written out whole.
    int repliesSent() const;
    // Connections accepted since the node started, closed ones included.
    int acceptedCount() const;
    // Closes every open connection (the listener stays).
    void dropConnections();
    // While false, new connections are accepted and closed at once.
    void setAccepting(bool accepting);

    // Writes raw bytes to every open connection (pushed data).
    void pushToAll(const QByteArray& bytes);

protected:
    // Every test of a run shares one network namespace, so whatever a node
    // answers to a discovery reaches the searches of all of them. Under
    // CTest a node that is about to answer one stops the test at once unless
    // the test holds `lock`, however rarely a search would have heard it.
    void requireLock(const char* lock) const;
    // Runs fn in the node's thread and waits for it.
    template <typename Fn>
    void inNodeThread(Fn fn)
    {
        if (QThread::currentThread() == thread())
            fn();
        else
            QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
    }

    // The command word of a request frame (for faults and the log).
    virtual quint32 commandOf(const QByteArray& frame) const = 0;
    // One complete request frame, length word included. Runs in the node's thread.
    virtual void handleFrame(QTcpSocket* connection, const QByteArray& frame) = 0;
    // A request whose length word exceeds this is refused by closing the connection.
    virtual quint32 maxRequestBody() const { return 64u * 1024 * 1024; }
    // Size of the complete request starting at buf[pos]: 0 while it is not
    // all there, -1 to refuse it. By default requests are [u32 length][body].
    virtual int requestSize(QTcpSocket* connection, const QByteArray& buf, int pos) const;
    virtual void connectionOpened(QTcpSocket*) {}
    // What the request log keeps of a frame (all of it by default).
    virtual QByteArray loggedFrame(const QByteArray& frame) const { return frame; }

    // The fault that applies to the next reply to `command`, if any.
    std::optional<SimFault> takeFault(quint32 command);
    // A fault's status word, and its dropping of the payload, applied to a reply.
    static void applyStatus(const std::optional<SimFault>& fault, quint32* status, QByteArray* payload);
    // Sends a reply through a fault (or plainly when there is none).
    void deliver(QTcpSocket* connection, QByteArray reply, const std::optional<SimFault>& fault);
    // Sends a long reply as it is made: `head` at once, then what `more`
    // gives, a piece per turn of the node's event loop, until it gives none.
    // Replies queued after it wait for its end.
    void deliverStream(QTcpSocket* connection, const QByteArray& head, std::function<QByteArray()> more);
    QList<QTcpSocket*> connections() const;
    mutable QMutex m_stateMutex; // for subclasses' state shared with the test thread

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    // Closes the connection when a scripted fault cuts the request that
    // starts at buf[pos]; true when it did.
    bool cutRequest(QTcpSocket* socket, const QByteArray& buf, int pos);
    // Replies leave each connection in order: a delayed or split reply holds
    // back the ones queued after it, as a server working one request at a
    // time would.
    struct Outgoing {
        QByteArray bytes;
        QList<int> pieces;
        int gapMs = 0;
        int delayMs = 0;
        bool closeAfter = false; // close the connection once these bytes are out
        std::function<QByteArray()> more; // the rest, a piece at a time
    };
    void enqueue(QTcpSocket* socket, const Outgoing& out);
    void pump(QTcpSocket* socket);
    void writePieces(QTcpSocket* socket, QByteArray bytes, QList<int> pieces, int gapMs, bool closeAfter,
                     std::function<QByteArray()> more);

    QHash<QTcpSocket*, QList<Outgoing>> m_outgoing;
    QHash<QTcpSocket*, bool> m_sending;

    const QString m_name;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QTcpSocket*, int> m_serials;
    int m_nextSerial = 1;
    bool m_accepting = true;

    mutable QMutex m_mutex;
    QList<SimFault> m_faults;
    QList<SimRequest> m_log;
    bool m_logRequests = true;
    QHostAddress m_address;
    quint16 m_port = 0;
    int m_connectionCount = 0;
    int m_acceptedCount = 0;
    int m_repliesSent = 0;
};
