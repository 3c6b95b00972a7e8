/*
 * Keeps its own logged-in connection to the data server alive on a worker thread. init() stores
 * the user under m_userMutex and starts run(), which logs in whenever it is not logged in, sends a
 * heartbeat and then naps for the interval. heartStatus() is emitted only when the state switches
 * between up and down. stopThread() sets m_stop and wakes the nap under m_sleepMutex, so the loop
 * ends without waiting out the interval.
 */
#include "autoheart.h"

#include "framelink.h"
#include "linksocket.h"
#include "sessionframe.h"
#include "tessafoldlogging.h"
#include "tessafoldmanage.h"
#include "waitscale.h"

#include <QTcpSocket>

namespace {
// Waits of the heartbeat connection (as a test may lengthen them).
constexpr int kConnectWaitMs = 500;
constexpr int kReplyWaitMs = 500;
} // namespace

AutoHeart::AutoHeart(QString host, unsigned short interval, int port, QObject* parent)
    : QThread(parent), m_host(host), m_port(port), m_interval(interval)
{
    m_tcpSocket = LinkSocket::create(nullptr, LinkSocket::KeepAlive);
    // The socket was made without a parent, so it can move to the thread whose run() uses it.
    m_tcpSocket->moveToThread(this);
    m_link = new FrameLink(m_tcpSocket, SessionFrame::kReplyHead, SessionFrame::kMaxReply);
}

AutoHeart::~AutoHeart()
{
    stopThread();
    wait();
    // The link is deleted before the socket it was built on, and only after wait() has let run()
    // end.
    delete m_link;
    delete m_tcpSocket;
}

void AutoHeart::init(ClientLib::USER_RESOURE user)
{
    {
        QMutexLocker lock(&m_userMutex);
        m_user = user;
    }
    if (!isRunning()) {
        // The flag is cleared so that a thread started again after stopThread() does not end at
        // once.
        m_stop.storeRelease(0);
        start(QThread::InheritPriority);
    }
}

void AutoHeart::stopThread()
{
    QMutexLocker lock(&m_sleepMutex);
    m_stop.storeRelease(1);
    m_wake.wakeAll();
}

bool AutoHeart::nap(int ms)
{
    QMutexLocker lock(&m_sleepMutex);
    if (m_stop.loadAcquire())
        return true;
    // stopThread() takes the same mutex, so a stop set after the check above still wakes this wait
    // rather than being missed.
    m_wake.wait(&m_sleepMutex, ulong(ms));
    return m_stop.loadAcquire() != 0;
}

bool AutoHeart::sendData(const QByteArray& request, QByteArray& reply, int timeout)
{
    return m_link->exchange(request, true, reply, WaitScale::server(timeout), WaitScale::server(kReplyWaitMs),
                            FrameLink::sessionSeq(request))
        == FrameLink::Result::Ok;
}

bool AutoHeart::connectServer()
{
    // A logged-in connection is reused, and only a failed heartbeat clears m_loggedIn.
    if (m_loggedIn)
        return true;
    // Any leftover socket is closed before a fresh connect and login.
    disconnect();
    if (!m_link->connectTo(m_host, quint16(m_port), WaitScale::server(kConnectWaitMs)))
        return false;
    if (!userLogin())
        return false;
    m_loggedIn = true;
    return true;
}

bool AutoHeart::userLogin()
{
    ClientLib::USER_RESOURE user;
    {
        QMutexLocker lock(&m_userMutex);
        user = m_user;
    }
    const QByteArray request = SessionFrame::request(TessafoldManage::nextSeq(), SessionFrame::CMD_LOGIN,
                                                     SessionFrame::loginPayload(user.name, user.password));
    QByteArray reply;
    return sendData(request, reply, kReplyWaitMs) && SessionFrame::status(reply) == 0;
}

bool AutoHeart::keepLife()
{
    const QByteArray request = SessionFrame::request(TessafoldManage::nextSeq(), SessionFrame::CMD_HEARTBEAT);
    QByteArray reply;
    // An empty reply counts as a lost heartbeat.
    return sendData(request, reply, kReplyWaitMs) && !reply.isEmpty() && SessionFrame::status(reply) == 0;
}

void AutoHeart::disconnect()
{
    LinkSocket::close(m_tcpSocket);
}

void AutoHeart::run()
{
    // The connection the console just logged in on counts as up; a heartbeat
    // that cannot get through from the start reports the loss at once and
    // keeps trying, like any later loss.
    bool up = true;
    while (!m_stop.loadAcquire()) {
        if (connectServer()) {
            if (!up) {
                emit heartStatus(true);
                up = true;
            }
            if (!keepLife()) {
                qCDebug(lcTessafoldLink) << "heartbeat lost" << m_host << m_port;
                emit heartStatus(false);
                // This makes the next round reconnect and log in again.
                m_loggedIn = false;
                disconnect();
                up = false;
            }
        } else if (up) {
            qCDebug(lcTessafoldLink) << "heartbeat cannot log in" << m_host << m_port;
            emit heartStatus(false);
            up = false;
        }
        if (nap(m_interval))
            break;
    }
    m_loggedIn = false;
    disconnect();
}
