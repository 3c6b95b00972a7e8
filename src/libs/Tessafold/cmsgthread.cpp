#include "cmsgthread.h"

#include "framelink.h"
#include "linksocket.h"
#include "sessionframe.h"
#include "shownwindows.h"
#include "tessafoldlogging.h"
#include "tessafoldmanage.h"
#include "wirewriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMetaType>
#include <QTcpSocket>
#include <QTimer>
#include <QWaitCondition>
#include <QtEndian>

#include <memory>
#include <vector>

namespace {
constexpr int kConnectWaitMs = 1000;
constexpr int kReplyWaitMs = 1000;
constexpr int kIdleWaitMs = 1000;
constexpr int kBodyWaitMs = 3000;
constexpr int kNapMs = 100;
constexpr int kNapsBeforeRetry = 40;
// Socket waits are cut into slices so that a stop request is seen quickly.
constexpr int kSliceMs = 100;
constexpr qint64 kReadChunk = 32768;
// A window moved or resized: [u32 winId][rectangle].
constexpr int kNotifyMove = 164;

// The window a notification other than a move names, if any: opened and
// source changed carry a record whose id follows its signal type; closed
// and layer begin with the id.
bool namedWindow(int type, const char* copy, quint32* winId)
{
    switch (type) {
    case 161:
    case 167:
        *winId = qFromLittleEndian<quint32>(copy + 4);
        return true;
    case 162:
    case 165:
        *winId = qFromLittleEndian<quint32>(copy);
        return true;
    default:
        return false;
    }
}
} // namespace

CMsgThread::CMsgThread(QString host, void (*callback)(int, char*), QObject* receiver)
    : QThread(nullptr)
{
    Q_UNUSED(callback); // delivery goes to the receiver's slot only
    if (!host.isEmpty())
        m_host = host;
    m_tcpSocket = LinkSocket::create(nullptr);
    m_tcpSocket->setReadBufferSize(kReadBuffer);
    m_tcpSocket->moveToThread(this);
    // Runs in the notification thread, which owns the socket.
    LinkSocket::onLinkError(m_tcpSocket, m_tcpSocket,
                            [this](QAbstractSocket::SocketError) { m_subscribed.storeRelease(0); });
    m_waitCond = new QWaitCondition;
    m_triedCond = new QWaitCondition;
    qRegisterMetaType<char*>("char*");
    m_receiver = receiver;
    m_shown = qobject_cast<ShownWindows*>(receiver);
    if (receiver) {
        if (receiver->thread() != thread())
            qCWarning(lcTessafold) << "notification receiver lives in another thread than its client";
        m_receiverConnected =
            bool(connect(this, SIGNAL(notifymsg(int,char*)), receiver, SLOT(masterNotify(int,char*))));
    }
    m_stop.storeRelease(0);
    m_subscribed.storeRelease(0);
    m_wait = false;
    start(QThread::InheritPriority);
}

CMsgThread::~CMsgThread()
{
    retire();
    wait();
    delete m_tcpSocket;
    delete m_waitCond;
    delete m_triedCond;
    // Notifications still waiting go with this object, their copies freed.
}

void CMsgThread::retire()
{
    QMutexLocker lock(&m_mutex);
    m_stop.storeRelease(1);
    // The reader asks what is shown under this lock only.
    m_shown = nullptr;
    m_receiverConnected = false;
    m_waitCond->wakeAll();
    m_triedCond->wakeAll();
}

bool CMsgThread::waitForFirstAttempt(int ms) const
{
    const QDeadlineTimer deadline(qMax(0, ms));
    QMutexLocker lock(&m_mutex);
    while (!m_tried && !stopRequested()) {
        if (!m_triedCond->wait(&m_mutex, deadline))
            break;
    }
    return m_tried;
}

void CMsgThread::pause()
{
    QMutexLocker lock(&m_mutex);
    m_wait = true;
}

void CMsgThread::resume()
{
    QMutexLocker lock(&m_mutex);
    m_wait = false;
    m_waitCond->wakeAll();
}

int CMsgThread::waiting() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_waiting.size());
}

int CMsgThread::waitingMoves() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitingMoves.size();
}

int CMsgThread::waitingPeak() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitingPeak;
}

int CMsgThread::waitingMovesPeak() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitingMovesPeak;
}

qint64 CMsgThread::droppedMoves() const
{
    QMutexLocker lock(&m_mutex);
    return m_droppedMoves;
}

bool CMsgThread::waitWhilePaused()
{
    QMutexLocker lock(&m_mutex);
    while (m_wait && !stopRequested())
        m_waitCond->wait(&m_mutex);
    return !stopRequested();
}

bool CMsgThread::napBeforeRetry()
{
    for (int i = 0; i < kNapsBeforeRetry; ++i) {
        if (stopRequested())
            return false;
        QThread::msleep(kNapMs);
    }
    return !stopRequested();
}

bool CMsgThread::waitForData(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!stopRequested() && m_tcpSocket->state() == QAbstractSocket::ConnectedState) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return false;
        if (m_tcpSocket->waitForReadyRead(int(qMin<qint64>(left, kSliceMs)))
            || m_tcpSocket->bytesAvailable() > 0)
            return true;
    }
    return false;
}

void CMsgThread::disconnect()
{
    m_subscribed.storeRelease(0);
    LinkSocket::close(m_tcpSocket);
}

bool CMsgThread::connectServer(const QString& host, quint16 port)
{
    // A connection whose subscription was refused is kept as it is. A
    // subscription is only worth its connection, however it was lost.
    if (m_tcpSocket->state() == QAbstractSocket::ConnectedState)
        return true;
    disconnect();
    m_stream.reset();
    FrameLink link(m_tcpSocket, SessionFrame::kReplyHead, NotifyStream::kMaxBody);
    if (!link.connectTo(host, port, kConnectWaitMs) || stopRequested())
        return false;

    QByteArray on;
    WireWriter(on).u32(0);
    const QByteArray request =
        SessionFrame::request(TessafoldManage::nextSeq(), SessionFrame::CMD_MSG_REPORT, on);
    if (!link.writeAll(request))
        return false;
    if (m_tcpSocket->bytesAvailable() == 0 && !waitForData(kReplyWaitMs))
        return false; // nothing came: the connection stays and is read unsubscribed
    QByteArray body;
    const FrameLink::Result r = link.readFrame(body, 0, kReplyWaitMs, FrameLink::sessionSeq(request));
    if (r != FrameLink::Result::Ok) {
        // Half a reply or a bad length word: the stream cannot be trusted.
        qCWarning(lcTessafoldLink) << "notification subscription at" << host << "failed:" << FrameLink::describe(r);
        disconnect();
        return false;
    }
    const quint32 status = SessionFrame::status(body);
    if (status != 0) {
        qCWarning(lcTessafoldLink).nospace() << "notification subscription refused by " << host << " (status "
                             << status << "); the connection is kept and not subscribed again";
        return false;
    }
    m_subscribed.storeRelease(1);
    m_subscriptions.fetchAndAddRelease(1);
    // Told in the receiver's thread, before anything read after it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (stopRequested() || !m_onSubscribed)
                return;
            // The handler may end this thread, and with it itself.
            const std::function<void()> handler = m_onSubscribed;
            handler();
        },
        Qt::QueuedConnection);
    return true;
}

bool CMsgThread::moveUnneeded(quint32 winId) const
{
    // What names the window may still make it shown (an opening); until the
    // receiver has handled it, its moves wait.
    return m_shown && !m_named.contains(winId) && !m_shown->showsWindow(winId);
}

void CMsgThread::noteNamed(quint32 winId, int delta)
{
    const int n = m_named.value(winId) + delta;
    if (n > 0)
        m_named.insert(winId, n);
    else
        m_named.remove(winId);
}

bool CMsgThread::post(int type, std::unique_ptr<char[]> copy)
{
    QMutexLocker lock(&m_mutex);
    const bool move = type == kNotifyMove;
    const quint32 winId = move ? qFromLittleEndian<quint32>(copy.get()) : 0;
    if (move) {
        // The newer move makes the older one of no use: it goes, and the
        // newer one takes the later place, as the window it raises would.
        const auto older = m_waitingMoves.find(winId);
        if (older != m_waitingMoves.end()) {
            older.value()->copy = std::move(copy);
            m_waiting.splice(m_waiting.end(), m_waiting, older.value());
            return true;
        }
    }
    const auto full = [this, move] {
        return move ? m_waitingMoves.size() >= kMaxWaitingMoves : m_waitingOthers >= kMaxWaiting;
    };
    for (;;) {
        // Asked again after each wait: what the receiver shows changes as
        // it takes notifications.
        if (move && moveUnneeded(winId)) {
            ++m_droppedMoves;
            m_readerHeld = false;
            return true;
        }
        if (!full() || stopRequested())
            break;
        m_readerHeld = true;
        m_waitCond->wait(&m_mutex);
    }
    m_readerHeld = false;
    if (stopRequested())
        return false;
    quint32 named = 0;
    if (!move && namedWindow(type, copy.get(), &named))
        noteNamed(named, 1);
    m_waiting.push_back(Waiting{type, std::move(copy)});
    if (move)
        m_waitingMoves.insert(winId, std::prev(m_waiting.end()));
    else
        ++m_waitingOthers;
    m_waitingPeak = qMax(m_waitingPeak, int(m_waiting.size()));
    m_waitingMovesPeak = qMax(m_waitingMovesPeak, m_waitingMoves.size());
    if (!m_drainScheduled) {
        m_drainScheduled = true;
        scheduleDrain();
    }
    return true;
}

void CMsgThread::scheduleDrain()
{
    // Runs in this object's thread, the receiver's. Should this object go
    // first, the call goes with it.
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void CMsgThread::drain()
{
    // A receiver may reconnect or delete the client from within a
    // notification, which deletes this object.
    const QPointer<CMsgThread> alive(this);
    if (stopRequested())
        return;
    // A notification costs little beside the repaint it causes: while
    // repaints are costly, more are handed over for each.
    const qint64 budget = qBound<qint64>(kBatchMs, m_repaintMs, kLongestBatchMs);
    m_batchClock.start();
    for (int handed = 0; handed < kBatch && (handed == 0 || m_batchClock.elapsed() < budget); ++handed) {
        Waiting next;
        {
            QMutexLocker lock(&m_mutex);
            if (m_waiting.empty())
                break;
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
            if (next.type == kNotifyMove)
                m_waitingMoves.remove(qFromLittleEndian<quint32>(next.copy.get()));
            else
                --m_waitingOthers;
            if (m_readerHeld)
                m_waitCond->wakeAll(); // room again for the reader
        }
        // What the copy names is read before the receiver takes it.
        quint32 named = 0;
        const bool names = next.type != kNotifyMove && namedWindow(next.type, next.copy.get(), &named);
        deliver(next.type, next.copy.release());
        if (!alive || stopRequested())
            return;
        if (names) {
            // The receiver has shown what this notification made it show.
            QMutexLocker lock(&m_mutex);
            noteNamed(named, -1);
        }
    }
    m_batchMs = m_batchClock.elapsed();
    // The receiver repaints what the batch changed with low priority, after
    // the events posted meanwhile: this one comes after that.
    QCoreApplication::postEvent(this, new QEvent(turnOverEvent()), Qt::LowEventPriority);
}

QEvent::Type CMsgThread::turnOverEvent()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool CMsgThread::event(QEvent* e)
{
    if (e->type() != turnOverEvent())
        return QThread::event(e);
    // Half as long again for the receiver's own work as the batch and its
    // repaint took; a timer in any case, which comes after what was posted
    // meanwhile.
    const qint64 busy = m_batchClock.elapsed();
    m_repaintMs = busy - m_batchMs;
    const int pause = int(qBound<qint64>(1, busy * 3 / 2, kLongestPauseMs));
    QTimer::singleShot(pause, this, [this] { resumeDrain(); });
    return true;
}

void CMsgThread::resumeDrain()
{
    if (stopRequested())
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_waiting.empty()) {
            m_drainScheduled = false;
            return;
        }
    }
    drain();
}

void CMsgThread::deliver(int type, char* copy)
{
    if (!m_receiver || !m_receiverConnected) {
        delete[] copy;
        return;
    }
    // Emitted in the receiver's thread: the slot runs now and owns the copy.
    emit notifymsg(type, copy);
}

void CMsgThread::noteBuffered()
{
    const qint64 n = m_tcpSocket->bytesAvailable();
    if (n > m_bufferedPeak.loadRelaxed())
        m_bufferedPeak.storeRelease(n);
}

void CMsgThread::readOnce(char* chunk)
{
    noteBuffered();
    const qint64 want = qMin<qint64>(kReadChunk, m_stream.wanted());
    const qint64 n = m_tcpSocket->read(chunk, want);
    if (n <= 0)
        return;
    m_quiet.restart();
    int pos = 0;
    while (pos < n) {
        int used = 0;
        const NotifyStream::Event ev = m_stream.feed(chunk + pos, int(n - pos), &used);
        pos += used;
        switch (ev) {
        case NotifyStream::Event::NeedMore:
            break;
        case NotifyStream::Event::Notification:
            if (!post(int(m_stream.type()), m_stream.takeCopy()))
                return; // stopping
            break;
        case NotifyStream::Event::Dropped:
            switch (m_stream.dropReason()) {
            case NotifyStream::Drop::UnknownType:
                qCDebug(lcTessafold, "[%s %d] msg = %d\n", "cmsgthread.cpp", __LINE__, int(m_stream.type()));
                break;
            case NotifyStream::Drop::Oversize:
                qCWarning(lcTessafold) << "notification of" << m_stream.lastLength() << "bytes is over"
                           << NotifyStream::kMaxBody << "- drained and dropped";
                break;
            case NotifyStream::Drop::Empty:
            case NotifyStream::Drop::NoType:
                qCWarning(lcTessafold) << "notification of" << m_stream.lastLength() << "bytes has no type, dropped";
                break;
            }
            break;
        case NotifyStream::Event::Lost:
            qCWarning(lcTessafoldLink) << "notification length word" << m_stream.lastLength()
                       << "is beyond any frame; reconnecting";
            disconnect();
            return;
        }
    }
}

void CMsgThread::run()
{
    std::vector<char> chunk(static_cast<size_t>(kReadChunk));
    m_quiet.start();
    while (!stopRequested()) {
        const bool connected = connectServer(m_host, kPort);
        {
            QMutexLocker lock(&m_mutex);
            if (!m_tried) {
                m_tried = true;
                m_triedCond->wakeAll();
            }
        }
        if (!connected) {
            if (!napBeforeRetry())
                break;
            continue;
        }
        if (!waitWhilePaused())
            break;
        if (m_tcpSocket->bytesAvailable() > 0) {
            readOnce(chunk.data());
            continue;
        }
        if (waitForData(kIdleWaitMs))
            continue; // back to the top: a pause may have come meanwhile
        if (m_stream.midFrame() && !m_stream.abandoned() && m_quiet.elapsed() >= kBodyWaitMs) {
            // The rest of it is skipped should it still come.
            qCWarning(lcTessafold) << "notification incomplete after" << kBodyWaitMs << "ms, dropped";
            m_stream.abandon();
        }
    }
    disconnect();
    delete m_tcpSocket;
    m_tcpSocket = nullptr;
}
