#pragma once

#include <QProcess>
#include <QStringList>

class QCoreApplication;

// Simulated peers for a benchmark run in a process of their own, so that
// only the benchmark's own process is measured. The peer program prints
// "ready" once it listens and ends when its standard input closes, which
// also ends it when the benchmark dies.
class SimProcess
{
public:
    // Starts the program and waits for its "ready"; false (with a message)
    // when it does not come.
    bool start(const QString& program, const QStringList& args);
    // Closes its input and waits for it to end.
    ~SimProcess();

    // A further line the program printed, without its newline; empty while
    // none is complete. Reads only what the event loop has taken in.
    QByteArray takeLine();

    // The peer program's side: says "ready" and runs the event loop until
    // standard input closes; returns the loop's exit code.
    static int serveUntilInputCloses(QCoreApplication& app);

private:
    QProcess m_process;
};
