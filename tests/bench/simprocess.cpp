/*
 * Runs simulated peers as child processes: start waits for the child's "ready" line, and the
 * destructor closes its stdin, which ends serveUntilInputCloses's read loop and quits the child's
 * event loop.
 */
#include "simprocess.h"

#include <QCoreApplication>

#include <cstdio>
#include <thread>

bool SimProcess::start(const QString& program, const QStringList& args)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, args);
    // Only the first line is checked, so "ready" must be the peer's first stdout output.
    if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(10000)
        && m_process.readLine().startsWith("ready"))
        return true;
    std::fprintf(stderr, "%s did not start\n", qPrintable(program));
    return false;
}

SimProcess::~SimProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QByteArray SimProcess::takeLine()
{
    if (!m_process.canReadLine())
        return QByteArray();
    return m_process.readLine().trimmed();
}

int SimProcess::serveUntilInputCloses(QCoreApplication& app)
{
    std::printf("ready\n");
    std::fflush(stdout);
    std::thread watch([&app] {
        char buf[64];
        while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
        }
        // Queued so quit runs on the application's thread rather than this reader thread.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int rc = app.exec();
    watch.join();
    return rc;
}
