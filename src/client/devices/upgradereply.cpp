/*
 * Gathers a device's answer up to its eight-byte head and judges it by the status word alone.
 */
#include "devices/upgradereply.h"

#include <QtEndian>

UpgradeReply::Verdict UpgradeReply::feed(const char* data, int size)
{
    const int take = qMin(qMax(size, 0), room());
    if (take > 0)
        m_bytes.append(data, take);
    return verdict();
}

int UpgradeReply::room() const
{
    // With 3 bytes held the room is 253, so one large read can fill up to 256 bytes. From eight
    // bytes on the room is 0.
    return m_bytes.size() >= HeadSize ? 0 : MaxKept - m_bytes.size();
}

qint64 UpgradeReply::status() const
{
    if (m_bytes.size() < HeadSize)
        return -1;
    return qFromLittleEndian<quint32>(m_bytes.constData() + 4);
}

UpgradeReply::Verdict UpgradeReply::evaluate(const QByteArray& reply)
{
    if (reply.size() < HeadSize)
        return Verdict::NeedMore;
    return qFromLittleEndian<quint32>(reply.constData() + 4) == 0 ? Verdict::Accepted : Verdict::Refused;
}
