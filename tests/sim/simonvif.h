#pragma once

#include <QString>

// The namespaces of the ONVIF messages, as the simulated cameras (and the
// tests reading the console's messages the cameras' way) name them.
namespace SimOnvif {

inline const QString soap = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
inline const QString addressing = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
inline const QString discovery = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
inline const QString network = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");
inline const QString secext =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
inline const QString utility =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
inline const QString digestType = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest");
inline const QString device = QStringLiteral("http://www.onvif.org/ver10/device/wsdl");
inline const QString media = QStringLiteral("http://www.onvif.org/ver10/media/wsdl");
inline const QString schema = QStringLiteral("http://www.onvif.org/ver10/schema");
inline const QString ptz = QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl");
inline const QString error = QStringLiteral("http://www.onvif.org/ver10/error");

// "{namespace}local", the way SimXmlElement names elements.
inline QString qualified(const QString& ns, const char* local)
{
    return QStringLiteral("{%1}%2").arg(ns, QLatin1String(local));
}

} // namespace SimOnvif
