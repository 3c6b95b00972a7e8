// The window-control reply decoders under arbitrary reply bodies: a window
// list never yields more records than the bytes hold, and nothing is read
// past the end.

#include "winframe.h"

#include <QByteArray>
#include <QVector>

#include <cstdlib>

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
    const bool ok = WinFrame::windowList(body, windows);
    const int room = body.size() >= 12 ? (body.size() - 12) / 320 : 0;
    if (windows.size() > room || (!ok && !windows.isEmpty()))
        std::abort();
    qDeleteAll(windows);
    quint32 id = 0;
    if (WinFrame::openedId(body, &id) && body.size() < 12)
        std::abort();
    return 0;
}
