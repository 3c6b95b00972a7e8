/*
 * Rectangle arithmetic on QRECT, which keeps a width and height rather than edges, plus a debug
 * time trace. Right and bottom edges are widened to 64 bits before any comparison.
 */
#include "common/globaldef.h"

#include "common/logging.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

// Edges are computed in 64 bits: a far-out rectangle must not overflow.
namespace {
qint64 rightOf(const QRECT& r) { return qint64(r.x) + r.w; }
qint64 bottomOf(const QRECT& r) { return qint64(r.y) + r.h; }
}

QRECT::QRECT(int x, int y, int w, int h) : x(x), y(y), w(w), h(h) {}

bool QRECT::operator==(const QRECT& other) const
{
    return x == other.x && y == other.y && w == other.w && h == other.h;
}

// For example, (0,0,10,10) with (5,5,10,10) gives x 5, right min(10,15) = 10, so w 5, and likewise
// y 5, h 5. (0,0,10,10) with (10,0,5,5) gives right 10 <= x 10: no overlap.
bool QRECT::intersect(const QRECT& other, QRECT& result) const
{
    result.x = std::max(x, other.x);
    const qint64 right = std::min(rightOf(*this), rightOf(other));
    if (right <= result.x) {
        result.w = result.h = 0;
        return false;
    }
    result.y = std::max(y, other.y);
    const qint64 bottom = std::min(bottomOf(*this), bottomOf(other));
    if (bottom <= result.y) {
        result.w = result.h = 0;
        return false;
    }
    // The differences fit in 32 bits: each is at most the smaller rectangle's width or height.
    result.w = qint32(right - result.x);
    result.h = qint32(bottom - result.y);
    return true;
}

bool pointInRect(int x, int y, const QRECT& rect)
{
    // The point (10,10) is outside (0,0,10,10), and (0,0) is inside.
    return rect.x <= x && x < rightOf(rect) && rect.y <= y && y < bottomOf(rect);
}

void getCurRealTime(int step)
{
    qCDebug(lcShell).noquote() << QStringLiteral("step %1 time:").arg(step) << QDateTime::currentDateTime();
}
