/*
 * Simulates an ONVIF camera for tests: it answers SOAP-over-HTTP requests on its node connection
 * and WS-Discovery probes sent to the multicast group. Incoming bytes are split into frames by
 * requestSize, parsed by readRequest, and sent to handleFrame, which checks the UsernameToken and
 * then writes a capabilities, profiles or stream-URI answer shaped by the configured Dialect, or a
 * fault. The config and the counters (refusals, endless bytes, discovery replies, recorded probes)
 * are kept under m_stateMutex. Discovery starts only after answerDiscovery succeeds; onProbe then
 * answers directly, or hands off to flood, whose zero-interval timer drives floodBurst.
 * Deliberately hostile answers (endless streams, attribute floods, costly padding) test how the
 * console copes with limits.
 */
#include "simcamera.h"

#include "simonvif.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Short local names for the namespace URIs held by SimOnvif; these are references, not copies.
const QString& kSoap = SimOnvif::soap;
const QString& kWsa = SimOnvif::addressing;
const QString& kWsd = SimOnvif::discovery;
const QString& kDn = SimOnvif::network;
const QString& kWsse = SimOnvif::secext;
const QString& kWsu = SimOnvif::utility;
const QString& kDigestType = SimOnvif::digestType;
const QString& kTds = SimOnvif::device;
const QString& kTrt = SimOnvif::media;
const QString& kTt = SimOnvif::schema;
const QString& kTptz = SimOnvif::ptz;
const QString& kTer = SimOnvif::error;
// onProbe ignores any datagram whose wsa:Action is not this exact text.
const QString kProbeAction = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
// Written as the wsa:Action of every ProbeMatches answer.
const QString kMatchesAction = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches");
// A vendor's namespace, for the extensions of Dialect.
const QString kVendor = QStringLiteral("http://www.vendor.example/ver10/schema");
// Where a name of GBK bytes goes, once the answer is written.
const QByteArray kGbkMarker = QByteArrayLiteral("sim-gbk-name");
// "主码流" (main stream), in GBK.
const QByteArray kGbkName = QByteArrayLiteral("\xd6\xf7\xc2\xeb\xc1\xf7");

// answerDiscovery binds to this port on this group address.
constexpr quint16 kDiscoveryPort = 3702;
const char kGroup[] = "239.255.255.250";
// A Created stamp further than this many seconds from the camera's clock (skew included) is
// refused as "clock". Seen nonces are kept for twice this long.
constexpr int kClockWindowSec = 300;
// requestSize rejects any Content-Length above 1 MiB.
constexpr int kMaxRequestBytes = 1024 * 1024;
// A flood sends answers in bursts of this many (or as many as the socket
// takes), one burst whenever the node's thread is free.
constexpr int kFloodBurst = 256;
// In Flood mode probeAnswer puts this text in XAddrs, and flood() splits the answer around it to
// insert each address's number.
const QByteArray kFloodMarker = QByteArrayLiteral("@FLOOD@");
// An attribute name used only as a placeholder: writeAttributeFlood writes it with the count, and
// withAttributeFlood turns it into that many real attributes.
const char kAttributeFloodMarker[] = "sim-attribute-flood";
// An endless answer: what waits in the camera's own buffer to be sent, and
// where it gives up.
constexpr qint64 kEndlessQueuedBytes = 1024 * 1024;
// Each endless answer stops after 4 GiB has been queued on the socket.
constexpr qint64 kEndlessMaxBytes = 4ll * 1024 * 1024 * 1024;

// An answer document the way camera firmware writes one: gSOAP-like
// prefixes declared on the root, indented.
class Answer
{
public:
    // Namespaces written before the first start element are declared on it, so every prefix lands
    // on the Envelope.
    explicit Answer(const QList<QPair<QString, QString>>& prefixes)
        : m_w(&m_out)
    {
        m_w.setAutoFormatting(true);
        m_w.setAutoFormattingIndent(2);
        m_w.writeStartDocument();
        for (const auto& p : prefixes)
            m_w.writeNamespace(p.second, p.first);
        m_w.writeStartElement(kSoap, QStringLiteral("Envelope"));
    }
    // Gives callers the writer itself for elements and attributes that text() does not cover.
    QXmlStreamWriter& w() { return m_w; }
    void text(const QString& ns, const QString& name, const QString& value) { m_w.writeTextElement(ns, name, value); }
    // writeEndDocument closes every element still open, so callers can leave Body and its children
    // unclosed.
    QByteArray finish()
    {
        m_w.writeEndDocument();
        return m_out;
    }

private:
    // Declared before m_w because members are built in declaration order: the writer's target
    // buffer must already exist when m_w is constructed.
    QByteArray m_out;
    QXmlStreamWriter m_w;
};

// The envelope prefix comes from the dialect (for example "SOAP-ENV" rather than "s"). The vendor
// prefix is declared only when vendor elements may be written, that is with extensions or GBK
// names.
QList<QPair<QString, QString>> serviceNamespaces(const SimCamera::Dialect& dialect)
{
    QList<QPair<QString, QString>> prefixes = {{dialect.envelope, kSoap},     {QStringLiteral("tt"), kTt},
                                               {QStringLiteral("tds"), kTds},   {QStringLiteral("trt"), kTrt},
                                               {QStringLiteral("ter"), kTer},   {QStringLiteral("tptz"), kTptz}};
    if (dialect.extensions || dialect.gbkNames)
        prefixes.append({QStringLiteral("vnd"), kVendor});
    return prefixes;
}

// The answer's bytes as the dialect has them.
QByteArray inDialect(QByteArray answer, const SimCamera::Dialect& dialect)
{
    // Only the declaration text is changed, up to "?>": the bytes stay UTF-8 but claim to be
    // utf-16. For example `<?xml version="1.0" encoding="UTF-8"?>` becomes `<?xml version="1.0"
    // encoding="utf-16"?>`.
    if (dialect.utf16Declared)
        answer.replace(0, answer.indexOf("?>"), QByteArray("<?xml version=\"1.0\" encoding=\"utf-16\""));
    // This runs after serialisation because the writer would encode the name as UTF-8. Swapping
    // the marker for raw GBK bytes leaves bytes in the answer that are not valid UTF-8.
    return answer.replace(kGbkMarker, kGbkName);
}

// Builds a SOAP 1.2 Sender fault with the given ter subcode. Body and Fault are left open for
// finish() to close, and the reason text is escaped by the writer.
QByteArray fault(const QByteArray& subcode, const QString& reason, const SimCamera::Dialect& dialect)
{
    Answer a(serviceNamespaces(dialect));
    QXmlStreamWriter& w = a.w();
    w.writeStartElement(kSoap, QStringLiteral("Body"));
    w.writeStartElement(kSoap, QStringLiteral("Fault"));
    w.writeStartElement(kSoap, QStringLiteral("Code"));
    a.text(kSoap, QStringLiteral("Value"), dialect.envelope + QStringLiteral(":Sender"));
    w.writeStartElement(kSoap, QStringLiteral("Subcode"));
    a.text(kSoap, QStringLiteral("Value"), QString::fromLatin1(subcode));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(kSoap, QStringLiteral("Reason"));
    w.writeStartElement(kSoap, QStringLiteral("Text"));
    w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("en"));
    w.writeCharacters(reason);
    w.writeEndElement();
    w.writeEndElement();
    return inDialect(a.finish(), dialect);
}

// A datagram from any address of this machine, whichever the socket is
// bound to: as a host of that address would send it.
bool sendFrom(QUdpSocket* socket, const QHostAddress& from, const QByteArray& datagram, const QHostAddress& to,
              quint16 port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(to.toIPv4Address());
    iovec data{const_cast<char*>(datagram.constData()), size_t(datagram.size())};
    // Sized with CMSG_SPACE for exactly one in_pktinfo. It is zeroed, and info is zeroed too, so
    // ipi_ifindex stays 0.
    char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(from.toIPv4Address());
    memcpy(CMSG_DATA(header), &info, sizeof info);
    // Reports success only if the whole datagram went out, so a full socket buffer counts as a
    // failure.
    return ::sendmsg(int(socket->socketDescriptor()), &message, 0) == datagram.size();
}

// Loopback, or any address on this machine's interfaces.
bool isLocal(const QHostAddress& from)
{
    return from.isLoopback() || QNetworkInterface::allAddresses().contains(from);
}

} // namespace

// The operation is the first child of Body. With no Body, or an empty one, an empty element comes
// back, which commandOf maps to Unknown.
SimXmlElement SimCamera::Request::operation() const
{
    const SimXmlElement* body = envelope.path({QStringLiteral("{%1}Body").arg(kSoap)});
    if (!body || body->children.isEmpty())
        return SimXmlElement();
    return body->children.first();
}

SimCamera::SimCamera(QObject* parent)
    : SimNode(QStringLiteral("camera"), parent)
{
}

void SimCamera::setConfig(const Config& config)
{
    QMutexLocker lock(&m_stateMutex);
    m_config = config;
}

SimCamera::Config SimCamera::config() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_config;
}

QString SimCamera::deviceUrl() const
{
    const quint16 p = port();
    const QString authority = p == 80 ? address().toString() : QStringLiteral("%1:%2").arg(address().toString()).arg(p);
    return QStringLiteral("http://%1%2").arg(authority, QLatin1String(kDevicePath));
}

QString SimCamera::mediaUrl() const
{
    QString url = deviceUrl();
    return url.replace(QLatin1String(kDevicePath), QLatin1String(kMediaPath));
}

// Endless::None removes the entry, so m_endless.value falls back to None for that operation.
void SimCamera::setEndlessAnswer(Operation op, Endless how)
{
    QMutexLocker lock(&m_stateMutex);
    if (how != Endless::None)
        m_endless.insert(op, how);
    else
        m_endless.remove(op);
}

qint64 SimCamera::endlessBytes() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_endlessBytes;
}

QStringList SimCamera::refusals() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_refusals;
}

int SimCamera::discoveryReplies() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_discoveryReplies;
}

QList<QByteArray> SimCamera::probes() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_probes;
}

// Any status missing from the table gets the reason "Error". Content-Length always matches the
// body, so the connection can stay alive for the next request.
QByteArray SimCamera::httpAnswer(int status, const QByteArray& body)
{
    static const QMap<int, QByteArray> reasons = {
        {200, "OK"}, {400, "Bad Request"}, {404, "Not Found"}, {500, "Internal Server Error"}};
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status, "Error") + "\r\n";
    out += "Server: sim-camera\r\n";
    out += "Content-Type: application/soap+xml; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    return out + body;
}

// Without the blank line that ends the head, a default Request comes back with xmlOk false. Lines
// are split on '\n' and trimmed, which also drops the '\r' of CRLF. Header names are lowercased.
SimCamera::Request SimCamera::readRequest(const QByteArray& frame)
{
    Request r;
    const int end = frame.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = frame.left(end).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    r.method = start.value(0);
    r.path = start.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    r.body = frame.mid(end + 4);
    // A well-formed body is not enough: the root must also be the Envelope in the SOAP 1.2
    // namespace.
    r.xmlOk = SimXml::read(r.body, &r.envelope)
        && r.envelope.qualified() == QStringLiteral("{%1}Envelope").arg(kSoap);
    return r;
}

// Returns 0 when more bytes are needed, -1 when the request is refused, and otherwise the frame
// length counted from pos. For example, a 120-byte head with Content-Length 300 and 400 bytes
// after pos gives 0; with 420 bytes it gives 420.
int SimCamera::requestSize(QTcpSocket*, const QByteArray& buf, int pos) const
{
    const int end = buf.indexOf("\r\n\r\n", pos);
    // Without an end of head, more than 64 KiB of head is refused rather than waited on.
    if (end < 0)
        return buf.size() - pos > 64 * 1024 ? -1 : 0;
    // When no Content-Length line is present, length stays 0 and the frame is the head alone.
    const int headLength = end + 4 - pos;
    qint64 length = 0;
    const QList<QByteArray> lines = buf.mid(pos, headLength).split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.toLower().startsWith("content-length:"))
            continue;
        bool ok = false;
        // "content-length:" has 15 characters. Every matching line is parsed, so the last one
        // wins; an unparsable or negative value refuses the request.
        length = line.mid(15).trimmed().toLongLong(&ok);
        if (!ok || length < 0)
            return -1;
    }
    if (length > kMaxRequestBytes)
        return -1;
    if (buf.size() - pos - headLength < length)
        return 0;
    return headLength + int(length);
}

// The operation is chosen from the qualified name of the Body's first child, whatever path was
// used. Malformed XML and any operation not in the table give Unknown.
quint32 SimCamera::commandOf(const QByteArray& frame) const
{
    const Request r = readRequest(frame);
    if (!r.xmlOk)
        return Unknown;
    const SimXmlElement op = r.operation();
    static const QMap<QString, quint32> ops = {
        {QStringLiteral("{%1}GetCapabilities").arg(kTds), GetCapabilities},
        {QStringLiteral("{%1}GetProfiles").arg(kTrt), GetProfiles},
        {QStringLiteral("{%1}GetStreamUri").arg(kTrt), GetStreamUri},
        {QStringLiteral("{%1}ContinuousMove").arg(kTptz), ContinuousMove},
        {QStringLiteral("{%1}Stop").arg(kTptz), Stop},
    };
    return ops.value(op.qualified(), Unknown);
}

// Returns an empty string when the token is accepted, otherwise a short reason that refuse()
// records. Checks run in this order: structure, user, password type, clock, digest, replay.
QString SimCamera::checkToken(const Request& request, const Config& config)
{
    const SimXmlElement* token = request.envelope.path({QStringLiteral("{%1}Header").arg(kSoap),
                                                        QStringLiteral("{%1}Security").arg(kWsse),
                                                        QStringLiteral("{%1}UsernameToken").arg(kWsse)});
    if (!token)
        return QStringLiteral("token");
    const SimXmlElement* user = token->child(kWsse, QStringLiteral("Username"));
    const SimXmlElement* password = token->child(kWsse, QStringLiteral("Password"));
    const SimXmlElement* nonce = token->child(kWsse, QStringLiteral("Nonce"));
    const SimXmlElement* created = token->child(kWsu, QStringLiteral("Created"));
    if (!user || !password || !nonce || !created)
        return QStringLiteral("token");
    if (user->text != config.user)
        return QStringLiteral("user");
    if (password->attributes.value(QStringLiteral("Type")) != kDigestType)
        return QStringLiteral("digest");
    const QDateTime when = QDateTime::fromString(created->text, Qt::ISODate);
    const QDateTime clock = QDateTime::currentDateTimeUtc().addSecs(config.clockSkewSec);
    // A Created stamp without a zone parses as local time, so it is refused here even when the
    // time itself is right. With clockSkewSec -600, a token stamped with the true current time is
    // 600 s off and fails.
    if (!when.isValid() || when.timeSpec() != Qt::UTC || qAbs(when.secsTo(clock)) > kClockWindowSec)
        return QStringLiteral("clock");
    // The expected digest is Base64(SHA-1(decoded nonce + Created text + password)), and it is
    // compared with the Password text byte for byte.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    const QByteArray nonceBytes = QByteArray::fromBase64(nonce->text.toLatin1());
    sha1.addData(nonceBytes);
    sha1.addData(created->text.toUtf8());
    sha1.addData(config.password.toUtf8());
    if (sha1.result().toBase64() != password->text.toLatin1())
        return QStringLiteral("digest");
    // Nonces are remembered as long as a token could still pass the clock.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Pruning runs only when a token has passed the digest check, so only nonces from valid tokens
    // ever enter the map.
    for (auto it = m_nonces.begin(); it != m_nonces.end();) {
        if (it.value().secsTo(now) > 2 * kClockWindowSec)
            it = m_nonces.erase(it);
        else
            ++it;
    }
    if (m_nonces.contains(nonceBytes))
        return QStringLiteral("replay");
    m_nonces.insert(nonceBytes, now);
    return QString();
}

// The reason is stored before the fault is sent, so a test can read it as soon as the 400 arrives.
void SimCamera::refuse(QTcpSocket* connection, quint32 op, const QString& reason, const QByteArray& subcode)
{
    {
        QMutexLocker lock(&m_stateMutex);
        m_refusals.append(reason);
    }
    deliver(connection, httpAnswer(400, fault(subcode, reason, config().dialect)), takeFault(op));
}

// The config and the endless mode are copied once under the lock, so a change made during this
// call does not affect this answer.
void SimCamera::handleFrame(QTcpSocket* connection, const QByteArray& frame)
{
    // The frame is parsed twice, once here inside commandOf and once just below.
    const quint32 op = commandOf(frame);
    const Request request = readRequest(frame);
    Config config;
    Endless endless = Endless::None;
    {
        QMutexLocker lock(&m_stateMutex);
        config = m_config;
        endless = m_endless.value(op, Endless::None);
    }
    if (!request.xmlOk) {
        refuse(connection, op, QStringLiteral("xml"), "ter:WellFormed");
        return;
    }
    const QString refusal = checkToken(request, config);
    if (!refusal.isEmpty()) {
        refuse(connection, op, refusal, "ter:NotAuthorized");
        return;
    }
    // An endless answer is sent only after the request passes authentication; a bad token still
    // gets the normal refusal.
    if (endless != Endless::None) {
        streamEndless(connection, endless);
        return;
    }

    // Paths are compared exactly, so a query string or any other path falls through to the
    // "action" refusal.
    const bool device = request.path == kDevicePath;
    const bool media = request.path == kMediaPath;
    const Dialect& dialect = config.dialect;
    Answer a(serviceNamespaces(dialect));
    QXmlStreamWriter& w = a.w();
    w.writeStartElement(kSoap, QStringLiteral("Body"));
    // Only the configured operation gets the attribute flood. In GetProfiles only the first
    // profile carries it, because flood is reset to 0 after use.
    int flood = op == config.attributeFloodOperation ? config.attributeFlood : 0;
    if (device && op == GetCapabilities) {
        w.writeStartElement(kTds, QStringLiteral("GetCapabilitiesResponse"));
        w.writeStartElement(kTds, QStringLiteral("Capabilities"));
        writeAttributeFlood(w, flood);
        const QString service = deviceUrl().remove(QLatin1String(kDevicePath));
        if (dialect.extensions) {
            w.writeStartElement(kTt, QStringLiteral("Analytics"));
            a.text(kTt, QStringLiteral("XAddr"), service + QStringLiteral("/onvif/Analytics"));
            a.text(kTt, QStringLiteral("RuleSupport"), QStringLiteral("true"));
            w.writeEndElement();
        }
        w.writeStartElement(kTt, QStringLiteral("Device"));
        a.text(kTt, QStringLiteral("XAddr"), deviceUrl());
        // The marker text written here becomes GBK bytes in inDialect.
        if (dialect.gbkNames)
            a.text(kVendor, QStringLiteral("DeviceName"), QString::fromLatin1(kGbkMarker));
        w.writeStartElement(kTt, QStringLiteral("Network"));
        a.text(kTt, QStringLiteral("IPFilter"), QStringLiteral("false"));
        a.text(kTt, QStringLiteral("ZeroConfiguration"), QStringLiteral("false"));
        w.writeEndElement();
        w.writeStartElement(kTt, QStringLiteral("System"));
        a.text(kTt, QStringLiteral("DiscoveryResolve"), QStringLiteral("false"));
        w.writeEndElement();
        w.writeEndElement(); // Device
        w.writeStartElement(kTt, QStringLiteral("Events"));
        a.text(kTt, QStringLiteral("XAddr"), deviceUrl().replace(QLatin1String(kDevicePath), QStringLiteral("/onvif/Events")));
        w.writeEndElement();
        // With noMedia set, the Media capability is left out, so no media address is advertised.
        if (!config.noMedia) {
            w.writeStartElement(kTt, QStringLiteral("Media"));
            a.text(kTt, QStringLiteral("XAddr"), mediaUrl());
            w.writeStartElement(kTt, QStringLiteral("StreamingCapabilities"));
            a.text(kTt, QStringLiteral("RTPMulticast"), QStringLiteral("false"));
            a.text(kTt, QStringLiteral("RTP_TCP"), QStringLiteral("true"));
            a.text(kTt, QStringLiteral("RTP_RTSP_TCP"), QStringLiteral("true"));
            w.writeEndElement();
            if (dialect.extensions) {
                w.writeStartElement(kTt, QStringLiteral("Extension"));
                w.writeStartElement(kTt, QStringLiteral("ProfileCapabilities"));
                a.text(kTt, QStringLiteral("MaximumNumberOfProfiles"), QStringLiteral("10"));
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement(); // Media
        }
        if (dialect.extensions) {
            w.writeStartElement(kTt, QStringLiteral("PTZ"));
            a.text(kTt, QStringLiteral("XAddr"), service + QStringLiteral("/onvif/PTZ"));
            w.writeEndElement();
            w.writeStartElement(kTt, QStringLiteral("Extension"));
            w.writeStartElement(kTt, QStringLiteral("DeviceIO"));
            a.text(kTt, QStringLiteral("XAddr"), service + QStringLiteral("/onvif/DeviceIO"));
            a.text(kTt, QStringLiteral("VideoSources"), QStringLiteral("1"));
            w.writeEndElement();
            w.writeStartElement(kTt, QStringLiteral("Recording"));
            a.text(kTt, QStringLiteral("XAddr"), service + QStringLiteral("/onvif/Recording"));
            w.writeEndElement();
            w.writeStartElement(kVendor, QStringLiteral("VendorCapabilities"));
            a.text(kVendor, QStringLiteral("XAddr"), service + QStringLiteral("/onvif/vendor"));
            w.writeEndElement();
            w.writeEndElement(); // Extension
        }
        w.writeEndElement(); // Capabilities
        w.writeEndElement();
    } else if (media && op == GetProfiles) {
        w.writeStartElement(kTrt, QStringLiteral("GetProfilesResponse"));
        // An empty profile list gives an empty GetProfilesResponse.
        for (const Profile& p : qAsConst(config.profiles)) {
            w.writeStartElement(kTrt, QStringLiteral("Profiles"));
            w.writeAttribute(QStringLiteral("token"), p.token);
            w.writeAttribute(QStringLiteral("fixed"), QStringLiteral("true"));
            writeAttributeFlood(w, flood);
            flood = 0;
            a.text(kTt, QStringLiteral("Name"), p.token + (dialect.gbkNames ? QString::fromLatin1(kGbkMarker) : QString()));
            w.writeStartElement(kTt, QStringLiteral("VideoEncoderConfiguration"));
            w.writeAttribute(QStringLiteral("token"), QStringLiteral("Encoder_") + p.token);
            a.text(kTt, QStringLiteral("Encoding"), QStringLiteral("H264"));
            w.writeEndElement();
            if (dialect.extensions) {
                w.writeStartElement(kTt, QStringLiteral("Extension"));
                w.writeStartElement(kTt, QStringLiteral("AudioOutputConfiguration"));
                w.writeAttribute(QStringLiteral("token"), QStringLiteral("AudioOut_") + p.token);
                a.text(kTt, QStringLiteral("OutputToken"), QStringLiteral("AudioOutputToken"));
                w.writeEndElement();
                w.writeEmptyElement(kVendor, QStringLiteral("Stream"));
                w.writeAttribute(QStringLiteral("token"), QStringLiteral("vendor_") + p.token);
                // This closes Extension; the empty vendor Stream element needs no end of its own.
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    } else if (media && op == GetStreamUri) {
        // The request must name an existing profile token and ask for RTSP transport; otherwise it
        // is refused as "profile". If tokens repeat, the last matching profile is used.
        const SimXmlElement operation = request.operation();
        const SimXmlElement* token = operation.child(kTrt, QStringLiteral("ProfileToken"));
        const SimXmlElement* protocol = operation.path(
            {QStringLiteral("{%1}StreamSetup").arg(kTrt), QStringLiteral("{%1}Transport").arg(kTt),
             QStringLiteral("{%1}Protocol").arg(kTt)});
        const Profile* profile = nullptr;
        for (const Profile& p : qAsConst(config.profiles))
            if (token && p.token == token->text)
                profile = &p;
        if (!profile || !protocol || protocol->text != QLatin1String("RTSP")) {
            refuse(connection, op, QStringLiteral("profile"), "ter:NoProfile");
            return;
        }
        // A profile marked failing gets a 500 with a ter:Action fault instead of a URI.
        if (profile->failing) {
            deliver(connection, httpAnswer(500, fault("ter:Action", QStringLiteral("stream unavailable"), dialect)),
                    takeFault(op));
            return;
        }
        w.writeStartElement(kTrt, QStringLiteral("GetStreamUriResponse"));
        w.writeStartElement(kTrt, QStringLiteral("MediaUri"));
        a.text(kTt, QStringLiteral("Uri"), profile->uri);
        a.text(kTt, QStringLiteral("InvalidAfterConnect"), QStringLiteral("false"));
        a.text(kTt, QStringLiteral("InvalidAfterReboot"), QStringLiteral("false"));
        a.text(kTt, QStringLiteral("Timeout"), QStringLiteral("PT0S"));
        if (dialect.extensions) {
            w.writeStartElement(kTt, QStringLiteral("Extension"));
            a.text(kVendor, QStringLiteral("BackupUri"), profile->uri + QStringLiteral("&backup=1"));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    } else {
        refuse(connection, op, QStringLiteral("action"), "ter:ActionNotSupported");
        return;
    }
    // The attribute flood is expanded first, while the text is still plain UTF-8. Next come the
    // dialect's byte changes. Padding is added last and searches for the closing tag written with
    // the dialect's prefix.
    QByteArray body = inDialect(withAttributeFlood(a.finish()), dialect);
    if (config.costlyAnswers)
        body = costly(body, dialect);
    deliver(connection, httpAnswer(200, body), takeFault(op));
}

// A count of zero or less writes nothing, which is how answers without a flood stay untouched.
void SimCamera::writeAttributeFlood(QXmlStreamWriter& w, int count)
{
    if (count > 0)
        w.writeAttribute(QString::fromLatin1(kAttributeFloodMarker), QString::number(count));
}

// Only the first marker in the answer is expanded.
QByteArray SimCamera::withAttributeFlood(QByteArray answer)
{
    // The marker's attribute becomes the flood: written as bytes, it costs
    // the camera next to nothing however busy the machine.
    const QByteArray marker = QByteArray(kAttributeFloodMarker) + "=\"";
    const int at = answer.indexOf(marker);
    if (at < 0)
        return answer;
    const int end = answer.indexOf('"', at + marker.size());
    const int count = answer.mid(at + marker.size(), end - at - marker.size()).toInt();
    // "a0000", "a0001", ...: every name different, as a parser must check.
    QByteArray flood;
    // Each entry is 9 bytes: " a", four base-36 digits and `=""`.
    flood.reserve(count * 9);
    for (int n = 0; n < count; ++n)
        flood += " a" + QByteArray::number(n, 36).rightJustified(4, '0') + "=\"\"";
    // Replacement starts one byte before the marker so that the writer's leading space goes too.
    // For example ` sim-attribute-flood="3"` becomes ` a0000="" a0001="" a0002=""`.
    return answer.replace(at - 1, end + 1 - (at - 1), flood);
}

// Each mode sends a head once and then repeats one piece without end. Chunked uses 64 KiB chunks
// (hex 10000), TinyChunks uses 8192 one-byte chunks per piece, Announced claims a huge
// Content-Length, Head never ends its headers, ChunkExtension never ends a chunk-size line, and
// Trailers sends a complete body followed by trailer lines that never end.
void SimCamera::streamEndless(QTcpSocket* connection, Endless how)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n";
    const QByteArray start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>";
    QByteArray head;
    QByteArray piece;
    switch (how) {
    case Endless::UntilClose:
        head = ok + "Connection: close\r\n\r\n" + start;
        piece = QByteArray(64 * 1024, 'x');
        break;
    case Endless::Chunked:
        head = ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(start.size(), 16) + "\r\n" + start + "\r\n";
        piece = "10000\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
        break;
    case Endless::TinyChunks:
        head = ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(start.size(), 16) + "\r\n" + start + "\r\n";
        for (int i = 0; i < 8192; ++i)
            piece += "1\r\nx\r\n";
        break;
    case Endless::Announced:
        head = ok + "Content-Length: 1099511627776\r\n\r\n" + start;
        piece = QByteArray(64 * 1024, 'x');
        break;
    case Endless::Head:
        head = ok;
        for (int i = 0; i < 4096; ++i)
            piece += "X-Pad: " + QByteArray::number(i) + "\r\n";
        break;
    case Endless::ChunkExtension:
        head = ok + "Transfer-Encoding: chunked\r\n\r\n1;ext=";
        piece = QByteArray(64 * 1024, 'e');
        break;
    case Endless::Trailers:
        // The chunk length counts start plus "</a>", the four bytes added after it. The "0" line
        // that follows is the last chunk, so what comes next is trailer lines.
        head = ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(start.size() + 4, 16) + "\r\n" + start
            + "</a>\r\n0\r\n";
        for (int i = 0; i < 4096; ++i)
            piece += "X-Trailer: " + QByteArray::number(i) + "\r\n";
        break;
    case Endless::None:
        return;
    }
    connection->write(head);
    // Kept flowing as fast as the console takes it in, as a camera's own
    // sender would (no pause between pieces), up to far past any limit of its.
    auto sent = std::make_shared<qint64>(0);
    // Stops the refill once the socket has been deleted.
    QPointer<QTcpSocket> guard(connection);
    // Writes pieces until the socket disconnects, 4 GiB has been sent, or 1 MiB is waiting in the
    // socket's own buffer. bytesWritten then runs it again as the peer drains, so the stream paces
    // itself to the reader.
    auto refill = [this, guard, piece, sent] {
        while (guard && guard->state() == QAbstractSocket::ConnectedState && *sent < kEndlessMaxBytes
               && guard->bytesToWrite() < kEndlessQueuedBytes) {
            guard->write(piece);
            *sent += piece.size();
            QMutexLocker lock(&m_stateMutex);
            m_endlessBytes += piece.size();
        }
    };
    // Using the socket as the context object ends this connection together with the socket.
    connect(connection, &QTcpSocket::bytesWritten, connection, refill);
    refill();
}

// Pads the answer with whole elements of 255 distinct attributes each (about 2811 bytes per
// element), placed before the envelope's closing tag. m_costlyPad and m_costlyEnds keep the pad
// and each element's end offset across calls, so the pad is built only as far as it must grow.
QByteArray SimCamera::costly(const QByteArray& answer, const Dialect& dialect)
{
    // Before the envelope's end: elements of 255 attributes "p:aNNNN" of
    // names all different, as many whole ones as keep the answer just under
    // 1 MiB. The elements are made once, so that an answer costs the camera
    // next to nothing.
    const int at = answer.lastIndexOf("</" + dialect.envelope.toLatin1() + ":Envelope>");
    if (at < 0)
        return answer;
    // The room left under 1 MiB minus a 16 KiB margin. For example, a 2000-byte answer leaves
    // 1030192 bytes, which fits 366 whole elements (1028826 bytes).
    const int room = 1024 * 1024 - 16 * 1024 - answer.size();
    while (m_costlyPad.size() < room) {
        QByteArray element = "<p:x";
        for (int i = 0; i < 255; ++i)
            element += " p:a" + QByteArray::number(m_costlyNames++ % (36 * 36 * 36 * 36), 36).rightJustified(4, '0')
                + "=''";
        m_costlyPad += element + "/>";
        m_costlyEnds.append(m_costlyPad.size());
    }
    // upper_bound finds the first element ending past room; the one before it is the last that
    // fits. If none fits, or room is negative, no padding is added.
    const auto fits = std::upper_bound(m_costlyEnds.cbegin(), m_costlyEnds.cend(), room);
    const int size = fits == m_costlyEnds.cbegin() ? 0 : *(fits - 1);
    return answer.left(at) + m_costlyPad.left(size) + answer.mid(at);
}

// flood() takes floodAddress(0) without its last character, leaving a prefix ending in "/flood" to
// which each number is appended.
QString SimCamera::floodAddress(int n) const
{
    return deviceUrl() + QStringLiteral("/flood%1").arg(n);
}

QHostAddress SimCamera::floodHost(int n) const
{
    // In this camera's block of loopback addresses, past those of nodes.
    const quint32 block = address().toIPv4Address() & 0xFFFF0000u;
    // This keeps the camera's /16 block: the third octet is 100 + n/250 and the fourth is 1 +
    // n%250. For example n=0 gives x.y.100.1 and n=251 gives x.y.101.2.
    return QHostAddress(block | quint32(100 + n / 250) << 8 | quint32(1 + n % 250));
}

QByteArray SimCamera::probeAnswer(const QString& relatesTo, const Config& config) const
{
    // Garbage mode answers with bytes that are not XML at all.
    if (config.discovery == Discovery::Garbage)
        return QByteArrayLiteral("\x01\x02 no xml here <<<");
    const QString own = deviceUrl();
    QString xaddrs = own;
    // xaddrsHost replaces only the host; the camera's port (left out when 80) and its device path
    // stay.
    if (!config.xaddrsHost.isEmpty())
        xaddrs = QStringLiteral("http://%1%2%3")
                     .arg(config.xaddrsHost, port() == 80 ? QString() : QStringLiteral(":%1").arg(port()),
                          QLatin1String(kDevicePath));
    // Each special mode overrides XAddrs. Flood writes the marker for flood() to split on,
    // EmptyXAddrs leaves it empty, and TwoXAddrs adds an IPv6 link-local address after the
    // camera's own.
    if (config.discovery == Discovery::Flood)
        xaddrs = QString::fromLatin1(kFloodMarker);
    else if (config.discovery == Discovery::EmptyXAddrs)
        xaddrs.clear();
    else if (config.discovery == Discovery::TwoXAddrs)
        xaddrs = own + QStringLiteral(" http://[fe80::2a57:beff:fe11:2233]/onvif/device_service");
    QStringList scopes = {QStringLiteral("onvif://www.onvif.org/type/video_encoder"),
                          QStringLiteral("onvif://www.onvif.org/Profile/Streaming")};
    if (!config.hardware.isEmpty())
        scopes.append(QStringLiteral("onvif://www.onvif.org/hardware/") + config.hardware);
    if (!config.name.isEmpty())
        scopes.append(QStringLiteral("onvif://www.onvif.org/name/") + QString::fromLatin1(QUrl::toPercentEncoding(config.name)));
    scopes.append(QStringLiteral("onvif://www.onvif.org/location/country/china"));

    Answer a({{config.dialect.envelope, kSoap},
              {QStringLiteral("wsa"), kWsa},
              {config.dialect.discovery, kWsd},
              {QStringLiteral("dn"), kDn}});
    QXmlStreamWriter& w = a.w();
    w.writeStartElement(kSoap, QStringLiteral("Header"));
    // MessageID is random for each answer. The endpoint address below is a version-5 UUID of the
    // device URL, so it stays the same across answers and across both matches.
    a.text(kWsa, QStringLiteral("MessageID"), QStringLiteral("uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    a.text(kWsa, QStringLiteral("RelatesTo"), relatesTo);
    a.text(kWsa, QStringLiteral("To"), QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"));
    a.text(kWsa, QStringLiteral("Action"), kMatchesAction);
    w.writeEndElement();
    w.writeStartElement(kSoap, QStringLiteral("Body"));
    w.writeStartElement(kWsd, QStringLiteral("ProbeMatches"));
    auto match = [&](const QString& addresses, const QString& scopeText) {
        w.writeStartElement(kWsd, QStringLiteral("ProbeMatch"));
        w.writeStartElement(kWsa, QStringLiteral("EndpointReference"));
        a.text(kWsa, QStringLiteral("Address"), QStringLiteral("urn:uuid:") + QUuid::createUuidV5(QUuid(), own).toString(QUuid::WithoutBraces));
        if (config.discovery == Discovery::Attributes) {
            w.writeStartElement(kWsa, QStringLiteral("ReferenceParameters"));
            writeAttributeFlood(w, config.attributeFlood);
            w.writeEndElement();
        }
        if (config.discovery == Discovery::Flood && config.floodPadBytes > 0) {
            w.setAutoFormatting(false);
            w.writeStartElement(kWsa, QStringLiteral("ReferenceParameters"));
            // About 22 bytes an element.
            for (int n = 0; n * 22 < config.floodPadBytes; ++n) {
                w.writeEmptyElement(QStringLiteral("p"));
                w.writeAttribute(QStringLiteral("a"), QString::number(n % 10));
                w.writeAttribute(QStringLiteral("b"), QStringLiteral("1"));
                w.writeAttribute(QStringLiteral("c"), QStringLiteral("2"));
            }
            w.writeEndElement();
            w.setAutoFormatting(true);
        }
        w.writeEndElement();
        a.text(kWsd, QStringLiteral("Types"), QStringLiteral("dn:NetworkVideoTransmitter"));
        a.text(kWsd, QStringLiteral("Scopes"), scopeText);
        a.text(kWsd, QStringLiteral("XAddrs"), addresses);
        a.text(kWsd, QStringLiteral("MetadataVersion"), QStringLiteral("10"));
        w.writeEndElement();
    };
    match(xaddrs, scopes.join(QLatin1Char(' ')));
    // TwoMatches adds a second ProbeMatch with the same endpoint UUID on port 8899 and a different
    // hardware scope.
    if (config.discovery == Discovery::TwoMatches)
        match(QStringLiteral("http://%1:8899/onvif/device_service").arg(address().toString()),
              QStringLiteral("onvif://www.onvif.org/hardware/SECOND-MATCH"));
    w.writeEndElement();
    // The attribute flood is expanded here only when Attributes mode wrote the marker; other
    // answers pass through unchanged.
    return inDialect(withAttributeFlood(a.finish()), config.dialect);
}

bool SimCamera::answerDiscovery()
{
    requireLock("onvif-discovery");
    // Discovery answers only when this environment variable is "1", so the camera never joins the
    // multicast group on the host's own network.
    if (qgetenv("VELMORANT_NETNS") != "1") {
        qWarning("camera %s: no discovery outside the private network namespace",
                 qPrintable(address().toString()));
        return false;
    }
    bool ok = false;
    inNodeThread([&] {
        // Setup runs in the node's thread and is done only once: if the group socket already
        // exists, the call reports success without doing anything.
        if (m_groupSocket) {
            ok = true;
            return;
        }
        QNetworkInterface link;
        // The first interface that is up, running, multicast-capable, not loopback and has an
        // address is used to join the group.
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& i : interfaces) {
            const auto flags = i.flags();
            if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning)
                && (flags & QNetworkInterface::CanMulticast) && !(flags & QNetworkInterface::IsLoopBack)
                && !i.addressEntries().isEmpty()) {
                link = i;
                break;
            }
        }
        if (!link.isValid()) {
            qWarning("camera %s: no link to join the discovery group on", qPrintable(address().toString()));
            return;
        }
        const QHostAddress group{QString::fromLatin1(kGroup)};
        m_groupSocket = new QUdpSocket(this);
        m_answerSocket = new QUdpSocket(this);
        // On the group address: a socket on 0.0.0.0:3702 would also take the
        // answers meant for the console's.
        ok = m_groupSocket->bind(group, kDiscoveryPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
            && m_groupSocket->joinMulticastGroup(group, link) && m_answerSocket->bind(address(), 0);
        if (!ok)
            qWarning("camera %s: no discovery: %s %s", qPrintable(address().toString()),
                     qPrintable(m_groupSocket->errorString()), qPrintable(m_answerSocket->errorString()));
        connect(m_groupSocket, &QUdpSocket::readyRead, this, &SimCamera::onProbe);
    });
    return ok;
}

// Drains every pending datagram. A datagram is skipped when its sender is not on this machine, it
// is not a SOAP 1.2 Envelope, its Action is not Probe, or it lacks a MessageID or a Probe body.
void SimCamera::onProbe()
{
    while (m_groupSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_groupSocket->receiveDatagram();
        // This machine only: nothing of the simulation answers elsewhere.
        if (!isLocal(datagram.senderAddress()))
            continue;
        SimXmlElement envelope;
        if (!SimXml::read(datagram.data(), &envelope) || envelope.qualified() != QStringLiteral("{%1}Envelope").arg(kSoap))
            continue;
        const SimXmlElement* header = envelope.child(kSoap, QStringLiteral("Header"));
        const SimXmlElement* action = header ? header->child(kWsa, QStringLiteral("Action")) : nullptr;
        const SimXmlElement* id = header ? header->child(kWsa, QStringLiteral("MessageID")) : nullptr;
        const SimXmlElement* probe =
            envelope.path({QStringLiteral("{%1}Body").arg(kSoap), QStringLiteral("{%1}Probe").arg(kWsd)});
        if (!action || action->text != kProbeAction || !id || !probe)
            continue;
        // A missing or empty Types matches. Otherwise any listed type matches if it resolves,
        // through the prefixes in scope, to dn:NetworkVideoTransmitter.
        if (const SimXmlElement* types = probe->child(kWsd, QStringLiteral("Types"))) {
            const QStringList names = types->text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool wanted = names.isEmpty();
            for (const QString& n : names)
                wanted = wanted || types->resolve(n) == QStringLiteral("{%1}NetworkVideoTransmitter").arg(kDn);
            if (!wanted)
                continue;
        }
        Config config;
        {
            QMutexLocker lock(&m_stateMutex);
            // Probes are recorded before the Silent check, so a silent camera still records what
            // it heard. At most 500 are kept.
            if (m_probes.size() < 500)
                m_probes.append(datagram.data());
            config = m_config;
        }
        if (config.discovery == Discovery::Silent)
            continue;
        if (config.discovery == Discovery::Flood) {
            flood(id->text, datagram.senderAddress(), quint16(datagram.senderPort()), config);
            continue;
        }
        // The answer is built now but sent after discoveryDelayMs. Repeated sends it twice, and a
        // reply is counted only when the whole datagram was written.
        const QByteArray answer = probeAnswer(id->text, config);
        const int copies = config.discovery == Discovery::Repeated ? 2 : 1;
        const QHostAddress to = datagram.senderAddress();
        const quint16 port = quint16(datagram.senderPort());
        QTimer::singleShot(config.discoveryDelayMs, this, [this, answer, copies, to, port] {
            for (int i = 0; i < copies; ++i) {
                if (m_answerSocket->writeDatagram(answer, to, port) == answer.size()) {
                    QMutexLocker lock(&m_stateMutex);
                    ++m_discoveryReplies;
                }
            }
        });
    }
}

// Starts a flood of ProbeMatches to the probing address, each carrying a different XAddr number.
// If a flood is already running, a new Probe does not restart it: a timed flood's end moves to
// floodMs from now, and an each-address-once flood goes on unchanged.
void SimCamera::flood(const QString& relatesTo, const QHostAddress& to, quint16 port, const Config& config)
{
    // The Probe left by every link: a flood under way goes on, one of no
    // time sending each address once, a timed one for its time from now.
    if (m_floodTimer && m_floodTimer->isActive()) {
        if (!m_floodOnce)
            m_floodEndMs = QDeadlineTimer::current().deadline() + config.floodMs;
        return;
    }
    m_floodTo = to;
    m_floodPort = port;
    // No time: each address once.
    m_floodOnce = config.floodMs <= 0;
    m_floodSent = 0;
    m_floodEndMs = QDeadlineTimer::current().deadline() + (m_floodOnce ? 60000 : config.floodMs);
    // Both counts are raised to at least 1, which keeps the modulo and the stop test in floodBurst
    // well-defined.
    m_floodCameras = qMax(1, config.floodCameras);
    m_floodRepeats = qMax(1, config.floodRepeats);
    m_floodRepeat = 0;
    m_floodHosts = config.floodHosts;
    // Separate hosts need their own socket bound to any address, so that sendFrom can set each
    // datagram's source.
    if (m_floodHosts && !m_floodSocket) {
        m_floodSocket = new QUdpSocket(this);
        m_floodSocket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    }
    // The answer is made once; each datagram is its parts around the
    // address's number, so that the flood costs the camera little more
    // than a send.
    const QByteArray answer = probeAnswer(relatesTo, config);
    const int marker = answer.indexOf(kFloodMarker);
    // Each datagram is head + number + tail. The head ends with the address prefix ".../flood", so
    // number 7 gives ".../flood7".
    m_floodHead = answer.left(marker) + floodAddress(0).chopped(1).toUtf8();
    m_floodTail = answer.mid(marker + kFloodMarker.size());
    m_floodNext = 0;
    if (!m_floodTimer) {
        m_floodTimer = new QTimer(this);
        // A zero interval makes floodBurst run whenever the node's event loop is otherwise idle.
        m_floodTimer->setInterval(0);
        connect(m_floodTimer, &QTimer::timeout, this, &SimCamera::floodBurst);
    }
    m_floodTimer->start();
}

// Stops the timer if discovery has left Flood mode, the deadline has passed, there is no answer
// socket, or a once-only flood has sent everything.
void SimCamera::floodBurst()
{
    // Ends with its time, or once the camera is told to answer otherwise.
    if (config().discovery != Discovery::Flood || QDeadlineTimer::current().deadline() >= m_floodEndMs
        || !m_answerSocket || (m_floodOnce && m_floodSent >= m_floodCameras * m_floodRepeats)) {
        m_floodTimer->stop();
        return;
    }
    int sent = 0;
    for (; sent < kFloodBurst; ++sent) {
        const QByteArray datagram = m_floodHead + QByteArray::number(m_floodNext) + m_floodTail;
        if (m_floodHosts) {
            if (!sendFrom(m_floodSocket, floodHost(m_floodNext), datagram, m_floodTo, m_floodPort))
                break;
        } else if (m_answerSocket->writeDatagram(datagram, m_floodTo, m_floodPort) != datagram.size()) {
            break;
        }
        // Each address is sent m_floodRepeats times before the next, cycling modulo
        // m_floodCameras. With 3 cameras and 2 repeats the order is 0,0,1,1,2,2,0,...
        if (++m_floodRepeat >= m_floodRepeats) {
            m_floodRepeat = 0;
            m_floodNext = (m_floodNext + 1) % m_floodCameras;
        }
        if (m_floodOnce && ++m_floodSent >= m_floodCameras * m_floodRepeats) {
            // The break skips the loop's own increment, so the last datagram is counted here.
            ++sent;
            break;
        }
    }
    QMutexLocker lock(&m_stateMutex);
    // The discovery reply counter goes up by the number of datagrams sent in this burst.
    m_discoveryReplies += sent;
}
