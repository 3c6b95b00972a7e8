#include "signals/onvifcodec.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>
#include <QXmlStreamReader>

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
    if (root.isNull())
        return QDomElement();
    QDomNode node = root;
    for (;;) {
        if (node.isElement() && match(node.toElement().tagName()))
            return node.toElement();
        QDomNode next = node.firstChild();
        if (next.isNull()) {
            QDomNode up = node;
            for (;;) {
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

// A linear pass over the markup, before either parser sees it: counts the
// start tags, their depth and the attributes of each (one '=' outside
// quoted values per attribute, as far as a parser reads them), and refuses
// a DTD (its entities could expand without limit).
bool boundMarkup(const QString& text, QString* error)
{
    const QChar* p = text.constData();
    const int n = text.size();
    int elements = 0;
    int depth = 0;
    int i = 0;
    auto skipPast = [&](QLatin1String end) {
        const int at = text.indexOf(end, i);
        i = at < 0 ? n : at + end.size();
    };
    for (;;) {
        i = text.indexOf(QLatin1Char('<'), i);
        if (i < 0)
            return true;
        const QStringRef head = text.midRef(i, 9);
        if (head.startsWith(QLatin1String("<!--"))) {
            i += 4;
            skipPast(QLatin1String("-->"));
        } else if (head.startsWith(QLatin1String("<![CDATA["))) {
            i += 9;
            skipPast(QLatin1String("]]>"));
        } else if (head.startsWith(QLatin1String("<!DOCTYPE"))) {
            *error = QStringLiteral("declares a DTD");
            return false;
        } else if (head.startsWith(QLatin1String("<!"))) {
            i += 2;
            skipPast(QLatin1String(">"));
        } else if (head.startsWith(QLatin1String("</"))) {
            if (--depth < 0) {
                *error = QStringLiteral("an end tag without its start");
                return false;
            }
            i += 2;
            skipPast(QLatin1String(">"));
        } else if (head.startsWith(QLatin1String("<?"))) {
            i += 2;
            skipPast(QLatin1String("?>"));
        } else {
            if (++elements > OnvifCodec::kMaxElements) {
                *error = QStringLiteral("more than %1 elements").arg(OnvifCodec::kMaxElements);
                return false;
            }
            int attributes = 0;
            QChar quote; // null outside a quoted value
            for (++i; i < n; ++i) {
                const QChar c = p[i];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == QLatin1Char('=')) {
                    if (++attributes > OnvifCodec::kMaxAttributes) {
                        *error = QStringLiteral("more than %1 attributes in one element").arg(OnvifCodec::kMaxAttributes);
                        return false;
                    }
                } else if (c == QLatin1Char('>') || c == QLatin1Char('<')) {
                    break;
                }
            }
            // An empty-element tag ("/>") holds nothing.
            if (i < n && p[i] == QLatin1Char('>') && p[i - 1] == QLatin1Char('/'))
                continue;
            if (++depth > OnvifCodec::kMaxDepth) {
                *error = QStringLiteral("nested deeper than %1 elements").arg(OnvifCodec::kMaxDepth);
                return false;
            }
        }
    }
}

// The text of a document given as bytes, decoded as a parser decodes it.
// The counts must see the parser's characters: in bytes, a UTF-16 document
// hides its markup from them.
bool decode(const QByteArray& bytes, QString* text, QString* error)
{
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!codec && bytes.startsWith(QByteArray("<\0?\0", 4)))
        codec = QTextCodec::codecForName("UTF-16LE");
    if (!codec && bytes.startsWith(QByteArray("\0<\0?", 4)))
        codec = QTextCodec::codecForName("UTF-16BE");
    if (!codec) {
        static const QRegularExpression declared(
            QStringLiteral("^<\\?xml\\s[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
        const QString name = declared.match(QString::fromLatin1(bytes.left(256))).captured(1);
        codec = QTextCodec::codecForName(name.isEmpty() ? QByteArray("UTF-8") : name.toLatin1());
        if (!codec) {
            *error = QStringLiteral("encoding %1 is not supported").arg(name);
            return false;
        }
    }
    QTextCodec::ConverterState state;
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // A character cut off at the end is as invalid as a wrong one.
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        *error = QStringLiteral("not valid %1").arg(QString::fromLatin1(codec->name()));
        return false;
    }
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return true;
}

// Well-formed, and no DTD; linear once boundMarkup has passed the text.
// Names are read as written, as the DOM reads them: resolving each prefix
// would search every namespace declared in scope, and an answer of
// thousands of declarations above thousands of prefixed names would cost
// seconds.
bool wellFormed(const QString& text, QString* error)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD) {
            *error = QStringLiteral("declares a DTD");
            return false;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("line %1, column %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    return true;
}

bool parseText(const QString& text, QDomDocument* doc, QString* reason)
{
    if (!boundMarkup(text, reason) || !wellFormed(text, reason))
        return false;
    int line = 0;
    int column = 0;
    QString message;
    if (!doc->setContent(text, false, &message, &line, &column)) {
        *reason = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    return true;
}

bool refused(QDomDocument* doc, QString* error, const QString& reason)
{
    *doc = QDomDocument();
    if (error)
        *error = reason;
    return false;
}

// The body text of an operation element.
QString bodyText(const QDomDocument& doc)
{
    return doc.toString(-1);
}

// ContinuousMove with one velocity: its numbers as x (and y), in the
// given space, for the given time.
OnvifCodec::Request velocityMove(const QString& profileToken, const QString& velocityName,
                                 const QList<double>& values, const QString& space, const QString& timeout)
{
    QDomDocument doc;
    QDomElement op = doc.createElement(QStringLiteral("ContinuousMove"));
    op.setAttribute(QStringLiteral("xmlns"), kPtz);
    op.appendChild(textElement(doc, QStringLiteral("ProfileToken"), profileToken));
    QDomElement velocity = doc.createElement(QStringLiteral("Velocity"));
    QDomElement speed = doc.createElement(velocityName);
    speed.setAttribute(QStringLiteral("xmlns"), kSchema);
    const QString axes[] = {QStringLiteral("x"), QStringLiteral("y")};
    for (int i = 0; i < values.size() && i < 2; ++i)
        speed.setAttribute(axes[i], QString::number(values.at(i), 'g', 6));
    speed.setAttribute(QStringLiteral("space"), space);
    velocity.appendChild(speed);
    op.appendChild(velocity);
    op.appendChild(textElement(doc, QStringLiteral("Timeout"), timeout));
    doc.appendChild(op);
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
    return doc.toByteArray(1);
}

OnvifCodec::Reply OnvifCodec::readProbeMatch(const QByteArray& datagram, OnvifDev* dev)
{
    QDomDocument doc;
    if (!parse(datagram, &doc))
        return Reply::NotXml;
    // "ProbeMatch" first meets the enclosing ProbeMatches: what is read
    // below it is the first match's.
    const QDomElement match = findElement(doc, QStringLiteral("ProbeMatch"));
    if (match.isNull())
        return Reply::NoCamera;
    OnvifDev found;
    found.xaddrs = findElement(match, QStringLiteral("XAddrs")).text();
    const QStringList scopes = findElement(match, QStringLiteral("Scopes")).text().split(QLatin1Char(' '));
    for (const QString& scope : scopes) {
        if (scope.contains(QLatin1String("hardware")))
            found.hardware = scope.mid(scope.lastIndexOf(QLatin1Char('/')) + 1);
    }
    if (found.xaddrs.isEmpty())
        return Reply::NoCamera;
    *dev = found;
    return Reply::Camera;
}

QDomElement OnvifCodec::findElement(const QDomNode& node, const QString& name)
{
    return search(node, [&name](const QString& tag) { return tag.contains(name); });
}

QDomElement OnvifCodec::findLocalElement(const QDomNode& node, const QString& localName)
{
    return search(node, [&localName](const QString& tag) {
        return tag.midRef(tag.indexOf(QLatin1Char(':')) + 1) == localName;
    });
}

bool OnvifCodec::parse(const QByteArray& bytes, QDomDocument* doc, QString* error)
{
    QString text;
    QString reason;
    if (!decode(bytes, &text, &reason) || !parseText(text, doc, &reason))
        return refused(doc, error, reason);
    return true;
}

bool OnvifCodec::parse(const QString& text, QDomDocument* doc, QString* error)
{
    QString reason;
    if (!parseText(text, doc, &reason))
        return refused(doc, error, reason);
    return true;
}

QString OnvifCodec::nonceText(const QByteArray& nonce)
{
    return QString::fromLatin1(nonce.toBase64());
}

QString OnvifCodec::createdText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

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
    return velocityMove(profileToken, QStringLiteral("PanTilt"), {x, y}, kPanTiltVelocitySpace,
                        QStringLiteral("PT%1S").arg(seconds));
}

OnvifCodec::Request OnvifCodec::continuousZoom(const QString& profileToken, double z)
{
    return velocityMove(profileToken, QStringLiteral("Zoom"), {z}, kZoomVelocitySpace, QStringLiteral("PT1S"));
}

OnvifCodec::Request OnvifCodec::stop(const QString& profileToken, bool panTilt, bool zoom)
{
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

bool OnvifCodec::mediaAddress(const QDomDocument& answer, QString* mediaUrl)
{
    const QDomElement media = findElement(answer, QStringLiteral("Media"));
    if (media.isNull())
        return false;
    *mediaUrl = findElement(media, QStringLiteral("XAddr")).text();
    return true;
}

QStringList OnvifCodec::profileTokens(const QDomDocument& answer)
{
    QStringList tokens;
    const QDomElement response = findElement(answer, QStringLiteral("GetProfilesResponse"));
    for (QDomNode n = response.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            tokens.append(n.toElement().attribute(QStringLiteral("token")));
    }
    return tokens;
}

bool OnvifCodec::streamUri(const QDomDocument& answer, QString* uri)
{
    // By its exact name: "Uri" is also part of GetStreamUriResponse and
    // MediaUri, whose texts hold far more than the address.
    const QDomElement element = findLocalElement(answer, QStringLiteral("Uri"));
    if (element.isNull())
        return false;
    *uri = element.text();
    return true;
}

QString OnvifCodec::firstAddress(const QString& xaddrs)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return xaddrs.split(space, Qt::SkipEmptyParts).value(0);
}

QString OnvifCodec::hostOf(const QString& address)
{
    return QUrl(firstAddress(address)).host(QUrl::FullyDecoded);
}

quint16 OnvifCodec::portOf(const QString& address)
{
    const int port = QUrl(firstAddress(address)).port(80);
    return port > 0 && port <= 0xFFFF ? quint16(port) : quint16(80);
}
