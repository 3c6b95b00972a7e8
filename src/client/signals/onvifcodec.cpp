/*
 * Builds the ONVIF SOAP messages as QDomDocuments and reads the answers. A discovery probe goes
 * out as whole bytes, and its ProbeMatch datagram is read with an OnvifAnswerReader over declared
 * bytes. Each device, media or PTZ operation is built alone as a compact body together with its
 * SOAP action. secureEnvelope parses that body back and imports its element into an envelope
 * carrying a WS-Security username token. The digest passed to secureEnvelope must come from
 * passwordDigest over the same nonce and created strings the envelope carries. The query for each
 * answer kind feeds a reader, and mediaAddress, profileTokens and streamUri take its results only
 * once it has reached Read.
 */
#include "signals/onvifcodec.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kSoapEnvelope = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString kAddressing = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString kDiscovery = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString kNetwork = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");
const QString kDiscoveryTarget = QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery");
const QString kProbeAction = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");

const QString kSecext =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
const QString kUtility =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
const QString kPasswordDigest = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest");

const QString kDevice = QStringLiteral("http://www.onvif.org/ver10/device/wsdl");
const QString kMedia = QStringLiteral("http://www.onvif.org/ver10/media/wsdl");
const QString kSchema = QStringLiteral("http://www.onvif.org/ver10/schema");
const QString kPtz = QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl");
const QString kPanTiltVelocitySpace =
    QStringLiteral("http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace");
const QString kZoomVelocitySpace = QStringLiteral("http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace");

QDomElement textElement(QDomDocument& doc, const QString& tag, const QString& text)
{
    QDomElement e = doc.createElement(tag);
    e.appendChild(doc.createTextNode(text));
    return e;
}

// Depth-first in document order, without recursion: a hostile answer may
// be deep even if parse() keeps its own documents shallow.
template <typename Match>
QDomElement search(const QDomNode& root, Match match)
{
    // A null root has no subtree, so the result is a null element.
    if (root.isNull())
        return QDomElement();
    QDomNode node = root;
    for (;;) {
        // The match is given tagName() as the node holds it; with a prefix, that includes it.
        if (node.isElement() && match(node.toElement().tagName()))
            return node.toElement();
        // Children come before siblings, which gives document order.
        QDomNode next = node.firstChild();
        if (next.isNull()) {
            QDomNode up = node;
            for (;;) {
                // Climbing back to the root ends the search, so only the root's own subtree is
                // visited, never its siblings.
                if (up == root)
                    return QDomElement();
                next = up.nextSibling();
                if (!next.isNull())
                    break;
                up = up.parentNode();
                if (up.isNull())
                    return QDomElement();
            }
        }
        node = next;
    }
}

// The body text of an operation element.
QString bodyText(const QDomDocument& doc)
{
    // An indent of -1 writes no whitespace at all. The document has no processing instruction, so
    // the text starts at the operation's own tag.
    return doc.toString(-1);
}

// ContinuousMove with one velocity: its numbers as x (and y), in the
// given space, for the given time.
OnvifCodec::Request velocityMove(const QString& profileToken, const QString& velocityName,
                                 const QList<double>& values, const QString& space, const QString& timeout)
{
    QDomDocument doc;
    QDomElement op = doc.createElement(QStringLiteral("ContinuousMove"));
    // The operation sits in the PTZ namespace as its default. The speed element below switches to
    // the schema namespace.
    op.setAttribute(QStringLiteral("xmlns"), kPtz);
    op.appendChild(textElement(doc, QStringLiteral("ProfileToken"), profileToken));
    QDomElement velocity = doc.createElement(QStringLiteral("Velocity"));
    QDomElement speed = doc.createElement(velocityName);
    speed.setAttribute(QStringLiteral("xmlns"), kSchema);
    const QString axes[] = {QStringLiteral("x"), QStringLiteral("y")};
    // Only the first two values are used, as x then y. The single zoom value becomes just an x
    // attribute.
    for (int i = 0; i < values.size() && i < 2; ++i)
        speed.setAttribute(axes[i], QString::number(values.at(i), 'g', 6));
    speed.setAttribute(QStringLiteral("space"), space);
    velocity.appendChild(speed);
    op.appendChild(velocity);
    op.appendChild(textElement(doc, QStringLiteral("Timeout"), timeout));
    doc.appendChild(op);
    // The action is the namespace followed by the operation name, the same pattern every request
    // builder below uses.
    return {bodyText(doc), kPtz + QStringLiteral("/ContinuousMove")};
}

} // namespace

const char OnvifCodec::kDiscoveryGroup[] = "239.255.255.250";

QByteArray OnvifCodec::probe(const QUuid& messageId)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement envelope = doc.createElement(QStringLiteral("e:Envelope"));
    envelope.setAttribute(QStringLiteral("xmlns:e"), kSoapEnvelope);
    envelope.setAttribute(QStringLiteral("xmlns:w"), kAddressing);
    envelope.setAttribute(QStringLiteral("xmlns:d"), kDiscovery);
    envelope.setAttribute(QStringLiteral("xmlns:dn"), kNetwork);
    doc.appendChild(envelope);

    QDomElement header = doc.createElement(QStringLiteral("e:Header"));
    // With braces, the text reads "uuid:{…}" around the given id.
    header.appendChild(textElement(doc, QStringLiteral("w:MessageID"),
                                   QStringLiteral("uuid:") + messageId.toString(QUuid::WithBraces)));
    header.appendChild(textElement(doc, QStringLiteral("w:To"), kDiscoveryTarget));
    header.appendChild(textElement(doc, QStringLiteral("w:Action"), kProbeAction));
    envelope.appendChild(header);

    QDomElement body = doc.createElement(QStringLiteral("e:Body"));
    QDomElement probe = doc.createElement(QStringLiteral("d:Probe"));
    probe.appendChild(textElement(doc, QStringLiteral("d:Types"), QStringLiteral("dn:NetworkVideoTransmitter")));
    body.appendChild(probe);
    envelope.appendChild(body);
    // An indent of 1 puts each element on a line of its own, after the declaration given above.
    return doc.toByteArray(1);
}

OnvifCodec::Reply OnvifCodec::readProbeMatch(const QByteArray& datagram, OnvifDev* dev)
{
    // "ProbeMatch" first meets the enclosing ProbeMatches: what is read
    // below it is the first match's.
    // A datagram is XML bytes, read as a parser reads them.
    OnvifAnswerReader reader({{QStringLiteral("ProbeMatch")}, {{QStringLiteral("XAddrs")}, {QStringLiteral("Scopes")}}, {}},
                             OnvifAnswerReader::Bytes::Declared);
    // Refused answers and any other state but Read count as no XML.
    if (readWhole(&reader, datagram) != OnvifAnswerReader::State::Read)
        return Reply::NotXml;
    // Without a ProbeMatch element, the datagram is XML but names no camera.
    if (!reader.found())
        return Reply::NoCamera;
    OnvifDev found;
    found.xaddrs = reader.texts().at(0);
    // Scopes are split on single spaces. Each scope containing "hardware" sets the hardware to the
    // text after its last '/', so a scope ending in "/hardware/X1" gives "X1". A later one
    // overwrites an earlier one.
    const QStringList scopes = reader.texts().at(1).split(QLatin1Char(' '));
    for (const QString& scope : scopes) {
        if (scope.contains(QLatin1String("hardware")))
            found.hardware = scope.mid(scope.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // A match without XAddrs text is no usable camera, and *dev is left as it was.
    if (found.xaddrs.isEmpty())
        return Reply::NoCamera;
    *dev = found;
    return Reply::Camera;
}

// finish() comes before read() and the deadline never expires, so the state returned is only ever
// Read or Refused.
OnvifAnswerReader::State OnvifCodec::readWhole(OnvifAnswerReader* reader, const QByteArray& bytes)
{
    reader->feed(bytes);
    reader->finish();
    return reader->read();
}

QDomElement OnvifCodec::findElement(const QDomNode& node, const QString& name)
{
    // This is a substring match on the whole tag, so "Media" also hits a "MediaUri" tag.
    return search(node, [&name](const QString& tag) { return tag.contains(name); });
}

QDomElement OnvifCodec::findLocalElement(const QDomNode& node, const QString& localName)
{
    return search(node, [&localName](const QString& tag) {
        // The tag is compared from just past its first ':'. With no colon, indexOf gives -1, so
        // the whole tag is compared; "tt:Uri" and "Uri" both match "Uri".
        return tag.midRef(tag.indexOf(QLatin1Char(':')) + 1) == localName;
    });
}

QString OnvifCodec::nonceText(const QByteArray& nonce)
{
    return QString::fromLatin1(nonce.toBase64());
}

QString OnvifCodec::createdText(const QDateTime& time)
{
    // The result is UTC to the second with a literal Z, and it must be passed unchanged to both
    // passwordDigest and secureEnvelope.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The digest is Base64(SHA-1(nonce bytes + created + password)). The nonce is decoded back from
// its Base64 text, so it must be the string nonceText gave.
QString OnvifCodec::passwordDigest(const QString& nonce, const QString& created, const QString& password)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(QByteArray::fromBase64(nonce.toLatin1()));
    sha1.addData(created.toUtf8());
    sha1.addData(password.toUtf8());
    return QString::fromLatin1(sha1.result().toBase64());
}

QDomDocument OnvifCodec::secureEnvelope(const QString& body, const QString& user, const QString& nonce,
                                        const QString& created, const QString& digest)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement envelope = doc.createElement(QStringLiteral("s:Envelope"));
    envelope.setAttribute(QStringLiteral("xmlns:s"), kSoapEnvelope);
    doc.appendChild(envelope);

    QDomElement header = doc.createElement(QStringLiteral("s:Header"));
    QDomElement security = doc.createElement(QStringLiteral("wsse:Security"));
    security.setAttribute(QStringLiteral("xmlns:wsse"), kSecext);
    security.setAttribute(QStringLiteral("xmlns:wsu"), kUtility);
    QDomElement token = doc.createElement(QStringLiteral("wsse:UsernameToken"));
    token.appendChild(textElement(doc, QStringLiteral("wsse:Username"), user));
    QDomElement password = textElement(doc, QStringLiteral("wsse:Password"), digest);
    password.setAttribute(QStringLiteral("Type"), kPasswordDigest);
    token.appendChild(password);
    token.appendChild(textElement(doc, QStringLiteral("wsse:Nonce"), nonce));
    token.appendChild(textElement(doc, QStringLiteral("wsu:Created"), created));
    security.appendChild(token);
    header.appendChild(security);
    envelope.appendChild(header);

    QDomElement bodyElement = doc.createElement(QStringLiteral("s:Body"));
    QDomDocument operation;
    // Without namespace processing the body's prefixes stay as written. A body that does not parse
    // leaves s:Body empty, and no error is reported.
    if (operation.setContent(body, false))
        bodyElement.appendChild(doc.importNode(operation.documentElement(), true));
    envelope.appendChild(bodyElement);
    return doc;
}

OnvifCodec::Request OnvifCodec::getCapabilities()
{
    QDomDocument doc;
    QDomElement op = doc.createElement(QStringLiteral("GetCapabilities"));
    op.setAttribute(QStringLiteral("xmlns"), kDevice);
    doc.appendChild(op);
    return {bodyText(doc), kDevice + QStringLiteral("/GetCapabilities")};
}

OnvifCodec::Request OnvifCodec::getProfiles()
{
    QDomDocument doc;
    QDomElement op = doc.createElement(QStringLiteral("GetProfiles"));
    op.setAttribute(QStringLiteral("xmlns"), kMedia);
    doc.appendChild(op);
    return {bodyText(doc), kMedia + QStringLiteral("/GetProfiles")};
}

OnvifCodec::Request OnvifCodec::getStreamUri(const QString& profileToken)
{
    QDomDocument doc;
    QDomElement op = doc.createElement(QStringLiteral("GetStreamUri"));
    op.setAttribute(QStringLiteral("xmlns"), kMedia);
    QDomElement setup = doc.createElement(QStringLiteral("StreamSetup"));
    // Stream is sent as an empty element.
    setup.appendChild(doc.createElement(QStringLiteral("Stream")));
    QDomElement transport = doc.createElement(QStringLiteral("Transport"));
    transport.setAttribute(QStringLiteral("xmlns"), kSchema);
    transport.appendChild(textElement(doc, QStringLiteral("Protocol"), QStringLiteral("RTSP")));
    setup.appendChild(transport);
    op.appendChild(setup);
    op.appendChild(textElement(doc, QStringLiteral("ProfileToken"), profileToken));
    doc.appendChild(op);
    return {bodyText(doc), kMedia + QStringLiteral("/GetStreamUri")};
}

OnvifCodec::Request OnvifCodec::continuousMove(const QString& profileToken, double x, double y, int seconds)
{
    // The seconds become an xs:duration, for example 3 gives "PT3S".
    return velocityMove(profileToken, QStringLiteral("PanTilt"), {x, y}, kPanTiltVelocitySpace,
                        QStringLiteral("PT%1S").arg(seconds));
}

OnvifCodec::Request OnvifCodec::continuousZoom(const QString& profileToken, double z)
{
    // Zoom always runs for one second.
    return velocityMove(profileToken, QStringLiteral("Zoom"), {z}, kZoomVelocitySpace, QStringLiteral("PT1S"));
}

OnvifCodec::Request OnvifCodec::stop(const QString& profileToken, bool panTilt, bool zoom)
{
    // The flags are written as the booleans "true" and "false".
    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    QDomDocument doc;
    QDomElement op = doc.createElement(QStringLiteral("Stop"));
    op.setAttribute(QStringLiteral("xmlns"), kPtz);
    op.appendChild(textElement(doc, QStringLiteral("ProfileToken"), profileToken));
    op.appendChild(textElement(doc, QStringLiteral("PanTilt"), flag(panTilt)));
    op.appendChild(textElement(doc, QStringLiteral("Zoom"), flag(zoom)));
    doc.appendChild(op);
    return {bodyText(doc), kPtz + QStringLiteral("/Stop")};
}

OnvifAnswerReader::Query OnvifCodec::query(Answer answer)
{
    switch (answer) {
    case Answer::Capabilities:
        // The scope is the first tag containing "Media", and the text is the first tag below it,
        // itself included, containing "XAddr".
        return {{QStringLiteral("Media")}, {{QStringLiteral("XAddr")}}, {}};
    case Answer::Profiles:
        // There are no texts here; the result is the token attribute of each direct child of the
        // response element.
        return {{QStringLiteral("GetProfilesResponse")}, {}, QStringLiteral("token")};
    case Answer::StreamUri:
        // By its exact name: "Uri" is also part of GetStreamUriResponse and
        // MediaUri, whose texts hold far more than the address.
        return {{QStringLiteral("Uri"), true}, {{QStringLiteral("Uri"), true}}, {}};
    }
    // This is reached only for a value outside the enum, and it gives an empty query.
    return {};
}

bool OnvifCodec::mediaAddress(const OnvifAnswerReader& answer, QString* mediaUrl)
{
    // found() only says the scope element was there. If no text element matched, the address is
    // empty and the result is still true.
    if (answer.state() != OnvifAnswerReader::State::Read || !answer.found())
        return false;
    *mediaUrl = answer.texts().value(0);
    return true;
}

QStringList OnvifCodec::profileTokens(const OnvifAnswerReader& answer)
{
    // A child without a token attribute still adds an empty string, so the list keeps one entry
    // per child.
    if (answer.state() != OnvifAnswerReader::State::Read)
        return {};
    return answer.childAttributes();
}

bool OnvifCodec::streamUri(const OnvifAnswerReader& answer, QString* uri)
{
    if (answer.state() != OnvifAnswerReader::State::Read || !answer.found())
        return false;
    *uri = answer.texts().value(0);
    return true;
}

QString OnvifCodec::firstAddress(const QString& xaddrs)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // XAddrs may list several addresses separated by whitespace. Empty or all-blank text gives an
    // empty string.
    return xaddrs.split(space, Qt::SkipEmptyParts).value(0);
}

QString OnvifCodec::hostOf(const QString& address)
{
    return QUrl(firstAddress(address)).host(QUrl::FullyDecoded);
}

quint16 OnvifCodec::portOf(const QString& address)
{
    // 80 is the default when the URL names no port.
    const int port = QUrl(firstAddress(address)).port(80);
    // A port outside 1 to 65535 also falls back to 80.
    return port > 0 && port <= 0xFFFF ? quint16(port) : quint16(80);
}
