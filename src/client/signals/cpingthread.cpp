#include "signals/cpingthread.h"

#include "common/logging.h"
#include "helper.h"
#include "platform/hostping.h"
#include "tessafoldmanage.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

using namespace ClientLib;

namespace {
// The join waits for a killed program's end at most; past this something
// is badly wrong and it is said so.
constexpr int kJoinMs = HostPing::kGraceMs + 2000;
} // namespace

CPingThread::CPingThread(QObject* parent) : QThread(parent)
{
    qRegisterMetaType<SIGNAL_RESOURCE>("SIGNAL_RESOURCE");
    connect(this, &CPingThread::finished, this, &CPingThread::wake, Qt::DirectConnection);
    start(QThread::InheritPriority);
}

CPingThread::~CPingThread()
{
    m_stop = true;
    emit finished();
    if (!wait(QDeadlineTimer(kJoinMs))) {
        qCWarning(lcSignals) << "the ping thread did not stop within" << kJoinMs << "ms; waiting on";
        wait();
    }
}

void CPingThread::setPingTarget(SIGNAL_RESOURCE signalRes, int timeout)
{
    Target target;
    target.host = hostOf(signalRes);
    target.signalRes = signalRes;
    target.timeout = timeout;
    QMutexLocker lock(&m_mutex);
    m_queue.append(target);
}

QString CPingThread::hostOf(SIGNAL_RESOURCE& signalRes)
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (signalRes.signalType == SIGTYPE_IPC) {
        IPC ipc;
        lib->getCmdParse(ipc, signalRes.cmd);
        return Helper::parseIpv4(ipc.mainUrl);
    }
    tagSIGNAL block;
    lib->getCmdParse(block, signalRes.cmd);
    return QString::fromUtf8(block.host, int(qstrnlen(block.host, sizeof block.host)));
}

void CPingThread::wake()
{
    QMutexLocker lock(&m_mutex);
    ++m_wakes;
    m_wakeUp.wakeOne();
}

void CPingThread::run()
{
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            // The count and the flag are read under the lock the wake-up
            // takes, so no wake-up can slip in between the test and the wait.
            while (m_wakes == 0 && !m_stop)
                m_wakeUp.wait(&m_mutex);
            if (m_stop)
                return;
            --m_wakes;
            // A wake-up without a new target tests the last one again.
            if (!m_queue.isEmpty()) {
                const Target next = m_queue.takeFirst();
                m_signalRes = next.signalRes;
                m_host = next.host;
                m_timeout = next.timeout;
            }
        }
        const bool ok = pingHost();
        if (m_stop)
            return;
        emit pingState(m_signalRes, ok);
    }
}

bool CPingThread::pingHost()
{
    return HostPing::ping(m_host, m_timeout, &m_stop);
}
