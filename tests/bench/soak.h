#pragma once

#include <QPointF>
#include <QProcess>
#include <QString>
#include <QVector>

// Helpers of the memory soaks: resident memory read from /proc, its slope
// over a run, the soak's length, and the demo program started on a seed of
// the demo with more previewable signals.
namespace Soak {

// Resident memory of a process in MB (0: this one), from VmRSS; -1 when
// it cannot be read (no /proc).
double rssMb(qint64 pid = 0);
// A field of a process's /proc status in KiB ("VmRSS", "VmHWM"; pid 0:
// this one); -1 when it cannot be read.
qint64 statusKiB(const char* field, qint64 pid = 0);
// Starts this process's peak resident size (VmHWM) over from its present
// size; false when it cannot.
bool resetPeak();

// Least-squares slope of (minutes, MB) samples, in MB per minute.
double slopeMbPerMinute(const QVector<QPointF>& samples);

// Minutes the soak runs: VELMORANT_SOAK_MINUTES when set, else the default.
double minutes(double byDefault);

// Runs the event loop for ms.
void runEvents(int ms);

// Signals of the seed that the console previews (types 0 to 4).
int previewable(const QString& seed);

// Writes the demo seed with `count` more signals of type 1, served on the
// preview nodes `firstHost` to `firstHost + hosts - 1` (127.0.0.N), channels
// dealt round the hosts. Returns the file's path, empty on failure.
QString writeDemoSeed(const QString& demoSeed, const QString& dir, int count, int firstHost, int hosts);

// Starts the demo's simulated installation on the seed and waits until it
// says it runs; false (with a message) when it does not.
bool startDemoSim(QProcess& process, const QString& program, const QString& seed);
void stopDemoSim(QProcess& process);

// Prints the samples of one run, one line a minute, and the slope after the
// warm-up, to stderr.
void report(const char* what, const QVector<QPointF>& samples, double warmUpMinutes);

} // namespace Soak
