/*
 * Runs the system ping program once per call as a child process, with all three standard streams
 * on the null device, and waits for it in kPollMs steps, killing it on cancel or once timeoutMs
 * plus the grace has run out. The program name and the grace are process-wide, behind a mutex and
 * an atomic, so tests can change them while pings run on other threads.
 */
#include "platform/hostping.h"

#include "common/logging.h"
#include "helper.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QProcess>

namespace {

QMutex programMutex;
QString programOverride;
std::atomic<int> graceMs{HostPing::kGraceMs};

// iputils takes the reply limit in seconds, fractions allowed.
QString seconds(int ms)
{
    // For example 1500 ms gives "1.5" and 1 ms gives "0.001"; over the clamped range 1..60000 no
    // exponent form appears.
    return QString::number(double(ms) / 1000.0, 'g', 6);
}

} // namespace

bool HostPing::ping(const QString& address, int timeoutMs, const std::atomic<bool>* cancel)
{
    if (!Helper::isIP(address)) {
        qCDebug(lcPlatform) << "not an IPv4 address, not pinged:" << address;
        return false;
    }
    // Zero or negative timeouts become 1 ms, larger ones 60 s.
    timeoutMs = qBound(1, timeoutMs, 60000);
    // The canonical form: what reaches the program is always a plain dotted address.
    const QString host = QHostAddress(address).toString();

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString name = program();
    const int grace = graceMs.load();
    // One deadline covers both starting and running: timeoutMs 2000 with the default grace of 1000
    // gives the program 3000 ms in all.
    QDeadlineTimer deadline(qint64(timeoutMs) + grace);
    process.start(name, arguments(host, timeoutMs));
    // remainingTime can be 0 once the deadline has passed, so at least 1 ms is waited.
    if (!process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime())))) {
        qCWarning(lcPlatform) << "cannot run" << name << ':' << process.errorString();
        process.kill();
        // Waiting after kill reaps the child before the QProcess is destroyed.
        process.waitForFinished(kGraceMs);
        return false;
    }
    while (!process.waitForFinished(kPollMs)) {
        const bool cancelled = cancel && cancel->load();
        // The program may have ended between the wait and this check; its exit status is then read
        // below rather than treated as a timeout.
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancelled || deadline.hasExpired()) {
            if (!cancelled)
                qCWarning(lcPlatform) << name << "did not end within" << timeoutMs + grace << "ms; killed";
            process.kill();
            process.waitForFinished(kGraceMs);
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList HostPing::arguments(const QString& address, int timeoutMs)
{
    return {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
            seconds(timeoutMs), address};
}

void HostPing::setGraceForTest(int ms)
{
    graceMs = ms > 0 ? qMin(ms, 600000) : kGraceMs;
}

void HostPing::setProgramForTest(const QString& program)
{
    QMutexLocker lock(&programMutex);
    programOverride = program;
}

QString HostPing::program()
{
    QMutexLocker lock(&programMutex);
    return programOverride.isEmpty() ? QStringLiteral("ping") : programOverride;
}
