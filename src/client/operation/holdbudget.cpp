#include "operation/holdbudget.h"

#include <QtMath>

#include <cmath>

namespace {
// Leaves at least this much for the exchanges before the last one in a
// minute, however long the last may hold (a setting that leaves less could
// never let a slow controller be tried again).
constexpr double kLeastAllowanceMs = 10;
} // namespace

HoldBudget::HoldBudget(qint64 minuteMs, qint64 longestHoldMs)
{
    // A half-life of a minute times ln 2 makes the level decay by e over a
    // minute, which leaves the largest allowance for a given share.
    const double minute = double(qMax<qint64>(1, minuteMs));
    m_halfLifeMs = minute * std::log(2.0);
    m_allowanceMs = qMax(kLeastAllowanceMs, (kShare * minute - double(longestHoldMs)) / M_E);
}

double HoldBudget::levelMs(qint64 nowMs) const
{
    const double age = double(nowMs - m_atMs);
    return age <= 0 ? m_levelMs : m_levelMs * std::exp2(-age / m_halfLifeMs);
}

void HoldBudget::spend(qint64 heldMs, qint64 nowMs)
{
    m_levelMs = levelMs(nowMs) + double(qMax<qint64>(0, heldMs));
    m_atMs = qMax(m_atMs, nowMs);
}

qint64 HoldBudget::msUntilDue(qint64 nowMs) const
{
    const double level = levelMs(nowMs);
    if (level <= m_allowanceMs)
        return 0;
    return qint64(std::ceil(m_halfLifeMs * std::log2(level / m_allowanceMs)));
}
