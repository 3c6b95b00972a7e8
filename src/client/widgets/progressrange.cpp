/*
 * Keeps a value clamped inside a minimum-to-maximum range and gives its fraction of that range.
 * Every range change clamps the stored value again, and setValue reports whether it stored
 * anything.
 */
#include "widgets/progressrange.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

void ProgressRange::setRange(double min, double max)
{
    if (min > max)
        std::swap(min, max);
    m_minimum = min;
    m_maximum = max;
    m_value = clamped(m_value);
}

bool ProgressRange::setValue(double x)
{
    if (qFuzzyCompare(x, m_value))
        return false;
    m_value = clamped(x);
    return true;
}

double ProgressRange::shareOf(double x) const
{
    const double width = m_maximum - m_minimum;
    // Writing !(width > 0) also catches a NaN width, which a plain width <= 0 test would let
    // through.
    if (!(width > 0))
        return 0;
    const double s = (x - m_minimum) / width;
    // Infinite ends give no share worth drawing either.
    return std::isfinite(s) ? s : 0;
}

double ProgressRange::clamped(double x) const
{
    return std::max(m_minimum, std::min(x, m_maximum));
}
