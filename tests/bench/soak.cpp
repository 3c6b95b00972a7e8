/*
 * Helpers for Linux soak benchmarks: memory figures read from /proc, a least-squares slope over
 * (minute, MB) samples, timed event-loop runs, and a seed file with extra preview signals for a
 * demo simulator that is started and stopped here.
 */
#include "soak.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <cstdio>

namespace Soak {

qint64 statusKiB(const char* field, qint64 pid)
{
    // A pid of 0 or less reads this process's own status.
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (!line.startsWith(key))
            continue;
        // A line such as "VmRSS:   123456 kB" simplifies to three parts; the second is the figure
        // in KiB.
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool ok = false;
        const qint64 kib = parts.size() >= 2 ? parts.at(1).toLongLong(&ok) : -1;
        return ok ? kib : -1;
    }
    return -1;
}

bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) the kernel reports for this
    // process.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

double rssMb(qint64 pid)
{
    const qint64 kib = statusKiB("VmRSS", pid);
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

double slopeMbPerMinute(const QVector<QPointF>& samples)
{
    if (samples.size() < 2)
        return 0;
    double sx = 0, sy = 0;
    for (const QPointF& p : samples) {
        sx += p.x();
        sy += p.y();
    }
    const double n = samples.size();
    const double mx = sx / n, my = sy / n;
    double sxy = 0, sxx = 0;
    for (const QPointF& p : samples) {
        sxy += (p.x() - mx) * (p.y() - my);
        sxx += (p.x() - mx) * (p.x() - mx);
    }
    // Covariance over variance of x, so minutes against MB gives MB per minute: (0,100), (1,102),
    // (2,104) gives 4 / 2 = 2; all x equal gives 0.
    return sxx > 0 ? sxy / sxx : 0;
}

double minutes(double byDefault)
{
    bool ok = false;
    const double m = qEnvironmentVariable("VELMORANT_SOAK_MINUTES").toDouble(&ok);
    return ok && m > 0 ? m : byDefault;
}

void runEvents(int ms)
{
    QEventLoop loop;
    // A nested loop keeps events and timers delivered while waiting; PreciseTimer keeps the wait
    // close to ms.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {
QJsonObject readSeed(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return QJsonObject();
    }
    // Invalid JSON or a non-object document gives an empty object, as an unreadable file does.
    return QJsonDocument::fromJson(in.readAll()).object();
}
} // namespace

int previewable(const QString& seed)
{
    int n = 0;
    const QJsonArray list =
        readSeed(seed).value(QStringLiteral("resources")).toObject().value(QStringLiteral("signals")).toArray();
    for (const QJsonValue& v : list) {
        const int type = v.toObject().value(QStringLiteral("type")).toInt(-1);
        // Counts only signals whose type is 0 to 4; a missing type reads as -1 and is skipped.
        n += type >= 0 && type <= 4 ? 1 : 0;
    }
    return n;
}

QString writeDemoSeed(const QString& demoSeed, const QString& dir, int count, int firstHost, int hosts)
{
    QJsonObject seed = readSeed(demoSeed);
    if (seed.isEmpty())
        return QString();
    QJsonObject resources = seed.value(QStringLiteral("resources")).toObject();
    QJsonArray list = resources.value(QStringLiteral("signals")).toArray();
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QUuid::createUuid().toString()},
                                {"name", QStringLiteral("预览 %1").arg(i + 1)},
                                {"type", 1},
                                {"host", QStringLiteral("127.0.0.%1").arg(firstHost + i % hosts)},
                                {"channel", i / hosts}});
    resources.insert(QStringLiteral("signals"), list);
    seed.insert(QStringLiteral("resources"), resources);
    const QString path = dir + QStringLiteral("/soak-seed.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(seed).toJson()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return QString();
    }
    return path;
}

bool startDemoSim(QProcess& process, const QString& program, const QString& seed)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {seed});
    QByteArray said;
    if (process.waitForStarted(5000)) {
        // Output is gathered until it holds "running", each wait allowing 20 s; what was read is
        // shown if it never comes.
        while (!said.contains("running") && process.waitForReadyRead(20000))
            said += process.readAll();
    }
    if (said.contains("running"))
        return true;
    std::fprintf(stderr, "%s did not start: %s\n", qPrintable(program), said.constData());
    return false;
}

void stopDemoSim(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

void report(const char* what, const QVector<QPointF>& samples, double warmUpMinutes)
{
    double nextMinute = 0;
    for (const QPointF& p : samples) {
        // Prints only the first sample at or after each whole minute; the 1e-6 absorbs rounding in
        // x.
        if (p.x() + 1e-6 < nextMinute)
            continue;
        std::fprintf(stderr, "  %s  %5.1f min  %8.1f MB\n", what, p.x(), p.y());
        nextMinute = std::floor(p.x() + 1e-6) + 1;
    }
    QVector<QPointF> after;
    for (const QPointF& p : samples)
        if (p.x() >= warmUpMinutes - 1e-6)
            after.append(p);
    std::fprintf(stderr, "  %s  slope after %.1f min: %.2f MB/min\n", what, warmUpMinutes, slopeMbPerMinute(after));
}

} // namespace Soak
