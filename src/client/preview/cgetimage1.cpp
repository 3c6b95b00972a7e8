#include "cgetimage1.h"

#include <QMetaMethod>

namespace {
constexpr int HeaderWaitMs = 1000;
}

CGetImage1::CGetImage1(ClientLib::SIGNAL_RESOURCE signalRes, QObject* parent)
    : PictureClient(signalRes, parent, Variant{HeaderWaitMs, false, true})
{
    launch();
}

CGetImage1::~CGetImage1()
{
    halt();
}

void CGetImage1::linkReported(bool isError)
{
    // Checked and emitted under the lock that connectNotify takes: a
    // connection made meanwhile either hears this report or replays it.
    QMutexLocker lock(&m_reportMutex);
    m_lastError = isError;
    m_unheard = !isSignalConnected(QMetaMethod::fromSignal(&CGetImage1::connectState));
    emit connectState(isError);
}

void CGetImage1::connectNotify(const QMetaMethod& signal)
{
    PictureClient::connectNotify(signal);
    if (signal != QMetaMethod::fromSignal(&CGetImage1::connectState))
        return;
    QMutexLocker lock(&m_reportMutex);
    if (!m_unheard)
        return;
    m_unheard = false;
    const bool isError = m_lastError;
    // Delivered from the event loop, after the connecting code has returned.
    QMetaObject::invokeMethod(this, [this, isError] { emit connectState(isError); }, Qt::QueuedConnection);
}
