#include "waitscale.h"

#include <QAtomicInteger>
#include <QtGlobal>

#include <climits>

namespace {
// Constant-initialised: there before any worker thread reads them.
QAtomicInteger<int> g_server{1};
QAtomicInteger<int> g_device{1};

int scaled(int ms, const QAtomicInteger<int>& factor)
{
    return ms > 0 ? int(qMin<qint64>(qint64(ms) * factor.loadRelaxed(), INT_MAX)) : ms;
}
} // namespace

int WaitScale::server(int ms)
{
    return scaled(ms, g_server);
}

int WaitScale::device(int ms)
{
    return scaled(ms, g_device);
}

void WaitScale::setServer(int factor)
{
    // Bounded, so that a lengthened wait still fits in an int.
    g_server.storeRelaxed(qBound(1, factor, 100));
}

void WaitScale::setDevice(int factor)
{
    g_device.storeRelaxed(qBound(1, factor, 100));
}
