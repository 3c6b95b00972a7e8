/*
 * Builds a firmware upload frame in one allocation and sizes the pieces it is sent in.
 */
#include "devices/upgradeframe.h"

#include <QtEndian>

#include <cstring>

QByteArray UpgradeFrame::build(qint32 command, const QByteArray& payload)
{
    if (payload.size() > MaxPayload)
        return QByteArray();
    QByteArray frame(HeadSize + payload.size(), Qt::Uninitialized);
    // The length word also counts the command word. A 100-byte payload gives a length of 104 and a
    // 108-byte frame.
    qToLittleEndian<qint32>(qint32(payload.size() + 4), frame.data());
    qToLittleEndian<qint32>(command, frame.data() + 4);
    if (!payload.isEmpty())
        std::memcpy(frame.data() + HeadSize, payload.constData(), size_t(payload.size()));
    return frame;
}

int UpgradeFrame::pieceAt(qint64 frameSize, qint64 offset)
{
    if (offset < 0 || offset >= frameSize)
        return 0;
    return int(qMin<qint64>(frameSize - offset, PieceSize));
}
