#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// Whether an IPv4 address answers one echo request, asked of the system's
// "ping" program (iputils): `ping -n -c 1 -W <seconds> <address>`, started
// directly with an argument list, never through a shell. A reply is exit
// status 0 after a normal exit; the program's output is not read.
class HostPing
{
public:
    HostPing() = delete;

    // How long past the reply limit the program may run before it is killed.
    static constexpr int kGraceMs = 1000;
    // How often a running program is checked for its end and for `cancel`.
    static constexpr int kPollMs = 50;

    // False without starting anything when `address` is no IPv4 address;
    // false too when the program is missing, crashes, exits with another
    // status, or runs past `timeoutMs` + kGraceMs (it is then killed), or
    // when `cancel` turns true meanwhile (killed at once). Blocks the
    // calling thread; never call it on the GUI thread.
    static bool ping(const QString& address, int timeoutMs, const std::atomic<bool>* cancel = nullptr);

    // The arguments for an address already in its canonical dotted form.
    static QStringList arguments(const QString& address, int timeoutMs);

    // For tests: the program run in place of "ping" (empty restores it).
    static void setProgramForTest(const QString& program);
    // For tests: the time past the reply limit (clamped to 1..600000 ms; 0
    // restores kGraceMs). A test whose stand-in program answers at once
    // lengthens it, so that a machine slow to start the program does not
    // have it killed before it answers.
    static void setGraceForTest(int ms);
    static QString program();
};
