#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// The bytes of device discovery over UDP: a 4-byte probe broadcast to port
// 8207 from sockets bound to port 8208, and the 4-byte reply of a device.
class DeviceDiscovery
{
public:
    static constexpr quint16 kProbePort = 8207;
    static constexpr quint16 kReplyPort = 8208;

    static QByteArray probe();
    // The sender's IPv4 text (without an "::ffff:" prefix) when the datagram
    // is a device's reply; an empty text otherwise.
    static QString replySender(const QByteArray& datagram, const QHostAddress& sender);
    // The sender's address as text, without an "::ffff:" prefix.
    static QString senderText(const QHostAddress& sender);
};
