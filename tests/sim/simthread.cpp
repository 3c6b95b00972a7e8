/*
 * Starts the node thread on construction; the destructor quits it and waits for it.
 */
#include "simthread.h"

SimThread::SimThread()
{
    m_thread.setObjectName(QStringLiteral("simulated installation"));
    m_thread.start();
}

SimThread::~SimThread()
{
    m_thread.quit();
    m_thread.wait();
}
