#pragma once

#include <QtGlobal>

// How long one wall controller has held the window's thread (each exchange
// blocks it until the answer), added up over time and halving as it ages,
// and when the panel may next start an exchange of its own accord (a
// keep-alive, a new list, a reconnect attempt) so that the controller holds
// the thread no more than a tenth of any minute, however it answers: late
// every time, or late and then at once in turn, or a piece at a time.
//
// The rule: an exchange starts only once the level has fallen to
// allowanceMs(). The exchanges before the last in any minute then add at
// most the allowance times the level's decay over a minute (e) to it, and
// the last at most the longest an exchange may hold, which together stay
// within the tenth. A controller that answers at once costs a few ms a
// minute and is never held back. Times are in ms on the caller's clock.
class HoldBudget
{
public:
    // The share of any minute a controller may hold the window's thread.
    static constexpr double kShare = 0.10;

    // `minuteMs`: the span of the share (60 s; tests shorten it). `longestHoldMs`:
    // the longest one exchange (or reconnect attempt) may hold the thread.
    HoldBudget(qint64 minuteMs, qint64 longestHoldMs);
    HoldBudget() : HoldBudget(60000, 3300) {}

    // An exchange that ended at `nowMs` held the thread for `heldMs`.
    void spend(qint64 heldMs, qint64 nowMs);
    // How long from `nowMs` until the next exchange may start; 0: now.
    qint64 msUntilDue(qint64 nowMs) const;
    // What the level has decayed to at `nowMs`.
    double levelMs(qint64 nowMs) const;
    double allowanceMs() const { return m_allowanceMs; }
    double halfLifeMs() const { return m_halfLifeMs; }

private:
    double m_halfLifeMs;
    double m_allowanceMs;
    double m_levelMs = 0;
    qint64 m_atMs = 0;
};
