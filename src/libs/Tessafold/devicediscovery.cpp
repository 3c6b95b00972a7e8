/*
 * Builds the UDP discovery probe and recognizes a device's reply by an exact 4-byte match,
 * yielding the sender's address text.
 */
#include "devicediscovery.h"

namespace {
const char kProbe[4] = {'\x34', '\x12', '\xCD', '\xAB'};
const char kReply[4] = {'\xCD', '\xAB', '\x34', '\x12'};
} // namespace

QByteArray DeviceDiscovery::probe()
{
    return QByteArray(kProbe, 4);
}

QString DeviceDiscovery::senderText(const QHostAddress& sender)
{
    QString text = sender.toString();
    const QString mapped = QStringLiteral("::ffff:");
    // An IPv4 sender seen on a dual-stack socket reads as ::ffff:a.b.c.d; stripping the prefix
    // leaves a.b.c.d.
    if (text.startsWith(mapped, Qt::CaseInsensitive))
        text.remove(0, mapped.size());
    return text;
}

QString DeviceDiscovery::replySender(const QByteArray& datagram, const QHostAddress& sender)
{
    const QString text = senderText(sender);
    if (text.isEmpty() || datagram != QByteArray::fromRawData(kReply, 4))
        return QString();
    return text;
}
