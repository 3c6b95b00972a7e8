#pragma once

#include "clientlib.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// Tests whether a signal's address answers a ping, on a thread of its own,
// so that the GUI thread never waits for one. The page sets a target and
// emits finished() to wake the thread; each target set so is tested once, in
// order, and reported with the record it was tested for.
class CPingThread : public QThread
{
    Q_OBJECT

public:
    // The record by the name it is registered under for queued signals.
    using SIGNAL_RESOURCE = ClientLib::SIGNAL_RESOURCE;

    explicit CPingThread(QObject* parent = nullptr);
    // Stops the thread: a running test is cut short (its program killed),
    // targets not yet tested are dropped. Returns within about a second.
    ~CPingThread() override;

    // Queues the address of `signalRes` (the picture host, or for a camera
    // the first IPv4 address of its main stream) with the reply limit.
    // GUI thread.
    void setPingTarget(SIGNAL_RESOURCE signalRes, int timeout);

Q_SIGNALS:
    void pingState(SIGNAL_RESOURCE signalRes, bool isValid);
    // The wake-up: one test of the next queued target (hides QThread's
    // notification of the same name, which nothing here uses).
    void finished();

protected:
    void run() override;

private:
    struct Target {
        ClientLib::SIGNAL_RESOURCE signalRes;
        QString host;
        int timeout = 500;
    };

    bool pingHost();
    // Connected directly to finished(): counts the wake-up even while a test runs.
    void wake();
    // The address a record is tested at.
    static QString hostOf(ClientLib::SIGNAL_RESOURCE& signalRes);

    // The test running or last run; touched only by the ping thread.
    QString m_host;
    int m_timeout = 500;
    ClientLib::SIGNAL_RESOURCE m_signalRes;
    std::atomic<bool> m_stop{false};

    // The hand-over from the GUI thread, under m_mutex.
    QMutex m_mutex;
    QWaitCondition m_wakeUp;
    QList<Target> m_queue; // targets set and not yet tested
    int m_wakes = 0;       // wake-ups not yet served
};
