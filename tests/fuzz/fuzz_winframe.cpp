// The window-control reply decoders under arbitrary reply bodies: a window
// list never yields more records than the bytes hold, nor more than it is
// asked for, and nothing is read past the end.

#include "winframe.h"

#include <QByteArray>
#include <QVector>

#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The decoders log what they refuse; that noise would only slow the run.
    static const QtMessageHandler quiet =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Q_UNUSED(quiet);
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so that reading past it is caught.
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    QVector<ClientLib::tagWININFO*> windows;
    quint32 listed = 0;
    const bool ok = WinFrame::windowList(body, windows, std::numeric_limits<int>::max(), &listed);
    const int room = body.size() >= 12 ? (body.size() - 12) / 320 : 0;
    if (windows.size() > room || (!ok && !windows.isEmpty()) || (ok && quint32(windows.size()) != listed))
        std::abort();
    // The top-most few of the same list.
    const int limit = int(size % 4);
    QVector<ClientLib::tagWININFO*> few;
    if (WinFrame::windowList(body, few, limit) != ok || few.size() != qMin(limit, windows.size()))
        std::abort();
    qDeleteAll(windows);
    qDeleteAll(few);
    quint32 id = 0;
    if (WinFrame::openedId(body, &id) && body.size() < 12)
        std::abort();
    return 0;
}
