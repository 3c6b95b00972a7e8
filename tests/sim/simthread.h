#pragma once

#include <QObject>
#include <QThread>

#include <utility>

// The thread in which simulated nodes live and answer. Library calls block
// their caller, so a node must never share the test's thread.
class SimThread
{
public:
    SimThread();
    ~SimThread();

    // Creates a node and moves it into the thread; the node is deleted in
    // the thread when the SimThread ends.
    template <typename T, typename... Args>
    T* create(Args&&... args)
    {
        T* node = new T(std::forward<Args>(args)...);
        node->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, node, &QObject::deleteLater);
        return node;
    }

    QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
};
