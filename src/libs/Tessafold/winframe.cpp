/*
 * Decodes the replies of the window-control connection. Each decoder first requires status 0, then
 * reads the payload past the reply head with a bounded WireReader, logging a warning and failing
 * when a field is missing.
 */
#include "winframe.h"

#include "sessionframe.h"
#include "tessafoldlogging.h"
#include "wirereader.h"

using ClientLib::tagWININFO;

bool WinFrame::succeeded(const QByteArray& body)
{
    return SessionFrame::status(body) == 0;
}

bool WinFrame::openedId(const QByteArray& body, quint32* winId)
{
    if (!succeeded(body))
        return false;
    // Reading starts past the sequence and status words, so the first u32 read is the payload's.
    WireReader r(body, int(SessionFrame::kReplyHead));
    const quint32 id = r.u32();
    // A payload shorter than four bytes fails here and leaves *winId untouched.
    if (!r.ok()) {
        qCWarning(lcTessafold) << "window open reply without the window id";
        return false;
    }
    *winId = id;
    return true;
}

bool WinFrame::windowList(const QByteArray& body, QVector<tagWININFO*>& windows, int limit, quint32* listed)
{
    if (!succeeded(body))
        return false;
    WireReader r(body, int(SessionFrame::kReplyHead));
    const quint32 n = r.u32();
    if (!r.ok()) {
        qCWarning(lcTessafold) << "window list reply without its count";
        return false;
    }
    // The count is checked against what came before any record is made.
    if (qint64(n) * qint64(sizeof(tagWININFO)) > r.remaining()) {
        qCWarning(lcTessafold) << "window list announces" << n << "windows but holds" << r.remaining() << "bytes";
        return false;
    }
    if (listed)
        *listed = n;
    // The list is top-most first: what is left out lies below the rest.
    const quint32 taken = qMin<quint32>(n, quint32(qMax(0, limit)));
    windows.reserve(windows.size() + int(taken));
    for (quint32 k = 0; k < taken; ++k) {
        tagWININFO* info = new tagWININFO;
        // Cannot run short: the count check above proved that all n records fit.
        r.copy(info, int(sizeof(tagWININFO)));
        windows.append(info);
    }
    return true;
}
