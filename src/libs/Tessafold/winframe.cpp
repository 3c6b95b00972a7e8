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
    WireReader r(body, int(SessionFrame::kReplyHead));
    const quint32 id = r.u32();
    if (!r.ok()) {
        qCWarning(lcTessafold) << "window open reply without the window id";
        return false;
    }
    *winId = id;
    return true;
}

bool WinFrame::windowList(const QByteArray& body, QVector<tagWININFO*>& windows)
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
    windows.reserve(windows.size() + int(n));
    for (quint32 k = 0; k < n; ++k) {
        tagWININFO* info = new tagWININFO;
        r.copy(info, int(sizeof(tagWININFO)));
        windows.append(info);
    }
    return true;
}
