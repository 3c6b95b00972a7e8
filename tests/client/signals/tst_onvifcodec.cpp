// The ONVIF messages as a camera reads them (namespaces resolved, by the
// simulated cameras' own reader) and the console's readings of answers
// shaped as cameras shape them, bad ones included.

#include "signals/onvifcodec.h"
#include "signals/onvifhelper.h"
#include "signals/onvifhttpanswer.h"

#include "httpanswers.h"
#include "simonvif.h"
#include "simxml.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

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

using SimOnvif::qualified;

// Parses with the simulated cameras' own reader, resolving namespaces. On failure it only warns
// and returns whatever the root holds, so a test goes on and fails at its first comparison of
// names, not here.
SimXmlElement read(const QByteArray& bytes)
{
    SimXmlElement root;
    QString error;
    if (!SimXml::read(bytes, &root, &error))
        qWarning("not XML: %s", qPrintable(error));
    return root;
}

// Every attribute name anywhere below (and at) the element.
QStringList allAttributes(const SimXmlElement& e)
{
    // Walks depth first, the element's own names before its children's. Repeats are kept, so a
    // name found on two elements appears twice.
    QStringList names = e.attributes.keys();
    for (const SimXmlElement& c : e.children)
        names += allAttributes(c);
    return names;
}

// A discovery answer as cameras send it, around the given ProbeMatch elements.
QByteArray matches(const QString& inner)
{
    // The five strings are put in by one arg() call, which replaces %1 to %5 in a single pass. A
    // '%' inside the ProbeMatch text is therefore never taken as a placeholder. With an empty
    // inner the answer has ProbeMatches with no match inside.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"%1\" xmlns:wsa=\"%2\" xmlns:d=\"%3\" xmlns:dn=\"%4\">\n"
               "  <SOAP-ENV:Header>\n"
               "    <wsa:MessageID>uuid:0d2f2b52-1c3d-4e5f-8a9b-0c1d2e3f4a5b</wsa:MessageID>\n"
               "    <wsa:RelatesTo>uuid:{8e1c5d0a-3b2f-4c6d-9e8f-7a6b5c4d3e2f}</wsa:RelatesTo>\n"
               "    <wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>\n"
               "  </SOAP-ENV:Header>\n"
               "  <SOAP-ENV:Body>\n"
               "    <d:ProbeMatches>%5</d:ProbeMatches>\n"
               "  </SOAP-ENV:Body>\n"
               "</SOAP-ENV:Envelope>\n")
        .arg(kSoap, kWsa, kWsd, kDn, inner)
        .toUtf8();
}

QString match(const QString& xaddrs, const QString& scopes)
{
    // The parameters come as (xaddrs, scopes), but arg() gets (scopes, xaddrs) because %1 sits in
    // Scopes and %2 in XAddrs. An empty xaddrs leaves an empty XAddrs element, which the "empty
    // XAddrs" row relies on.
    return QStringLiteral("\n      <d:ProbeMatch>\n"
                          "        <wsa:EndpointReference><wsa:Address>urn:uuid:1</wsa:Address></wsa:EndpointReference>\n"
                          "        <d:Types>dn:NetworkVideoTransmitter</d:Types>\n"
                          "        <d:Scopes>%1</d:Scopes>\n"
                          "        <d:XAddrs>%2</d:XAddrs>\n"
                          "        <d:MetadataVersion>1</d:MetadataVersion>\n"
                          "      </d:ProbeMatch>")
        .arg(scopes, xaddrs);
}

// A service answer: the body's text inside an envelope with camera prefixes.
QString answer(const QString& body)
{
    // Only the tt, tds and trt prefixes are declared, next to the envelope's own. A body must keep
    // to them to read the same under a namespace-aware reader. The text is pasted unescaped, so
    // the body is markup and not text.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"%1\" xmlns:tt=\"%2\" xmlns:tds=\"%3\" "
                          "xmlns:trt=\"%4\">\n  <SOAP-ENV:Body>\n%5\n  </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n")
        .arg(kSoap, kTt, kTds, kTrt, body);
}

// An answer as the console reads it: a small piece at a time, its bytes
// coming a few at a time.
std::unique_ptr<OnvifAnswerReader> readAnswer(const OnvifAnswerReader::Query& query, const QByteArray& bytes,
                                              int piece = 3,
                                              OnvifAnswerReader::Bytes decoding = OnvifAnswerReader::Bytes::Text)
{
    // Every call to read() gets a deadline of zero, already expired. Each read() therefore does
    // the smallest step it will do, and the inner loops call it until it stops reporting Working.
    auto reader = std::make_unique<OnvifAnswerReader>(query, decoding);
    const QDeadlineTimer now(0);
    // mid() clips the last piece. Ten bytes in pieces of 3 are fed as 3, 3, 3 and 1.
    for (int at = 0; at < bytes.size(); at += piece) {
        reader->feed(bytes.mid(at, piece));
        // Draining after each feed makes the reader work on input that ends mid-tag or
        // mid-character, as it does when bytes trickle in.
        while (reader->read(now) == OnvifAnswerReader::State::Working) {
        }
    }
    // Only after finish() can the reader tell a cut-off document from one still arriving. The last
    // drain settles it in its final state, Read or Refused, for the caller to inspect.
    reader->finish();
    while (reader->read(now) == OnvifAnswerReader::State::Working) {
    }
    return reader;
}

// Builds the query for the kind of answer and reads the text's UTF-8 bytes in the default pieces
// of 3, decoded as text.
std::unique_ptr<OnvifAnswerReader> readAnswer(OnvifCodec::Answer answer, const QString& text)
{
    return readAnswer(OnvifCodec::query(answer), text.toUtf8());
}

// Every element below the root, for the counts alone.
const OnvifAnswerReader::Query kRootChildren{{QString()}, {}, QStringLiteral("x")};

// The whole document read at once, as a DOM reads it.
QDomDocument dom(const QString& text)
{
    // Namespace processing is off, so tag names keep their prefixes ("d:XAddrs"). A parse error is
    // not reported here; it leaves a null document element, which readAPieceAtATime checks.
    QDomDocument doc;
    doc.setContent(text, false);
    return doc;
}

// One element of `count` attributes of names all different ("a0000", ...),
// each holding `value`.
QByteArray withAttributes(int count, const QByteArray& value = QByteArray())
{
    // Names are the index in base 36, padded to four digits. n = 35 gives "a000z" and n = 36 gives
    // "a0010". Four digits keep names distinct up to 36^4 - 1 = 1,679,615, well past the 5,000
    // used. With count 0 the result is "<a/>".
    QByteArray out = "<a";
    for (int n = 0; n < count; ++n)
        out += " a" + QByteArray::number(n, 36).rightJustified(4, '0') + "=\"" + value + '"';
    return out + "/>";
}

// A root holding empty elements: `count` elements in all.
QByteArray elements(int count)
{
    // The root counts as one of the elements, so the loop starts at 1. elements(50000) is the root
    // plus 49,999 <e/>, the child count the "50,000 elements" row expects. elements(1) is
    // "<r></r>".
    QByteArray out = "<r>";
    for (int n = 1; n < count; ++n)
        out += "<e/>";
    return out + "</r>";
}

QByteArray encoded(const char* codec, const QByteArray& utf8)
{
    // The bytes are decoded as UTF-8 and re-encoded with the named codec. A codec name Qt does not
    // know gives an empty array.
    QTextCodec* c = QTextCodec::codecForName(codec);
    return c ? c->fromUnicode(QString::fromUtf8(utf8)) : QByteArray();
}

// Three space-separated scopes, of which only the hardware one gives the value the "camera with
// hardware" row expects: the last piece of its path.
const QString kHardwareScopes = QStringLiteral(
    "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/hardware/DS-2CD2T47G2 "
    "onvif://www.onvif.org/name/HIKVISION");

} // namespace

// Each private slot is run by QtTest. A slot ending in _data supplies the rows that the slot of
// the same name fetches with QFETCH.
class TestOnvifCodec : public QObject
{
    Q_OBJECT

private slots:
    void digestKnownAnswer();
    void createdTimeIsUtc_data();
    void createdTimeIsUtc();
    void nonceDrawsEveryByteValue();
    void envelopeAsACameraReadsIt();
    void envelopesOfOneSecondDiffer();
    void envelopeWithoutNonceIsEmpty();
    void operationBodies();
    void ptzBodies();
    void probeAsACameraReadsIt();
    void probeMatches_data();
    void probeMatches();
    void badXmlIsRefused_data();
    void badXmlIsRefused();
    void markupWithinTheBoundsIsRead_data();
    void markupWithinTheBoundsIsRead();
    void bytesReadAsTheDomReadsThem_data();
    void bytesReadAsTheDomReadsThem();
    void oneStepDecodesASmallPiece();
    void readAPieceAtATime_data();
    void readAPieceAtATime();
    void findElementIsASubstringSearch();
    void streamUri_data();
    void streamUri();
    void mediaAddress_data();
    void mediaAddress();
    void profileTokens();
    void addresses_data();
    void addresses();
    void httpFraming_data();
    void httpFraming();
};

// Fixed nonce, created time and password, against one expected digest. The codec's free function
// and the helper's member must give the same base64 text, so the two paths cannot drift apart.
void TestOnvifCodec::digestKnownAnswer()
{
    const QString digest = QStringLiteral("tuOSpGlFlIXsozq4HFNeeGeFLEI=");
    QCOMPARE(OnvifCodec::passwordDigest(QStringLiteral("LKcI3S/PgrHPNiW2alOIhk=="),
                                        QStringLiteral("2010-09-16T07:50:45Z"), QStringLiteral("userpassword")),
             digest);
    OnvifHelper helper;
    QCOMPARE(helper.passwordDigest(QStringLiteral("LKcI3S/PgrHPNiW2alOIhk=="), QStringLiteral("2010-09-16T07:50:45Z"),
                                   QStringLiteral("userpassword")),
             digest);
}

void TestOnvifCodec::createdTimeIsUtc_data()
{
    // Zones far ahead of and behind UTC, and one with a half-hour offset. Local time leaking into
    // the formatted stamp would then move it by hours, or by half an hour.
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("fourteen hours ahead") << QByteArray("Pacific/Kiritimati");
    QTest::newRow("ten hours behind") << QByteArray("Pacific/Honolulu");
    QTest::newRow("half hours") << QByteArray("Asia/Kolkata");
}

void TestOnvifCodec::createdTimeIsUtc()
{
    QFETCH(QByteArray, zone);
    // The old value is saved so the process's zone can be put back. isNull() separates an unset TZ
    // from an empty one.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // tzset() makes the C runtime reread TZ, so createdTime() below formats under the row's zone.
    tzset();
    OnvifHelper helper;
    const QString created = helper.createdTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The zone is restored before any check. A failing QVERIFY returns at once and would otherwise
    // leave the row's zone set for every later test.
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();

    // Exactly whole seconds and a literal Z: no fractions and no numeric offset.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(created).hasMatch(),
             qPrintable(created));
    const QDateTime parsed = QDateTime::fromString(created, Qt::ISODate);
    // Parsing ISO text with a trailing Z gives a UTC time spec. A local stamp without Z would not.
    QCOMPARE(parsed.timeSpec(), Qt::UTC);
    // Sixty seconds of slack covers a slow machine. Any zone offset leaking in, at least half an
    // hour here, falls far outside it.
    QVERIFY2(qAbs(parsed.secsTo(now)) <= 60, qPrintable(created + QStringLiteral(" vs ") + now.toString(Qt::ISODate)));
}

void TestOnvifCodec::nonceDrawsEveryByteValue()
{
    // 16 000 bytes: a byte value missing from them all is no chance.
    OnvifHelper helper;
    QSet<int> seen;
    QSet<QString> nonces;
    for (int i = 0; i < 1000; ++i) {
        const QString nonce = helper.createNonce();
        // Sixteen bytes make five groups of 3 plus one byte, so base64 gives 20 characters plus a
        // final group of 4 with "==" padding: 24 in all.
        QCOMPARE(nonce.size(), 24);
        const QByteArray bytes = QByteArray::fromBase64(nonce.toLatin1());
        QCOMPARE(bytes.size(), 16);
        for (char b : bytes)
            seen.insert(quint8(b));
        nonces.insert(nonce);
    }
    // All thousand nonces are distinct, so none repeats within the run.
    QCOMPARE(nonces.size(), 1000);
    QCOMPARE(seen.size(), 256);
}

void TestOnvifCodec::envelopeAsACameraReadsIt()
{
    OnvifHelper helper;
    const OnvifCodec::Request request = OnvifCodec::getCapabilities();
    // The user name holds '<', '&' and '>' and both names hold non-ASCII characters. Reading them
    // back unchanged shows they were escaped when written and kept as UTF-8. toByteArray(1)
    // indents by one space.
    const QByteArray bytes = helper.buildSecureEnvelope(request.body, QStringLiteral("操作员<&>"),
                                                        QStringLiteral("密码1234")).toByteArray(1);
    // The envelope's declaration names "utf-8" in lower case. The probe below checks for upper
    // case, so each form is pinned where it is written.
    QVERIFY2(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), bytes.left(60).constData());

    const SimXmlElement envelope = read(bytes);
    QCOMPARE(envelope.qualified(), qualified(kSoap, "Envelope"));
    // Exactly two children, Header before Body, with nothing else in the envelope.
    QCOMPARE(envelope.childNames(), QStringList({qualified(kSoap, "Header"), qualified(kSoap, "Body")}));
    const SimXmlElement* security = envelope.path({qualified(kSoap, "Header"), qualified(kWsse, "Security")});
    QVERIFY(security);
    // The Security header is the only header, so a camera sees no other header it might have to
    // act on.
    QCOMPARE(envelope.path({qualified(kSoap, "Header")})->childNames(), QStringList{qualified(kWsse, "Security")});
    // The wsu prefix must be in scope at Security itself, so Created resolves to the utility
    // namespace.
    QCOMPARE(security->inScope.value(QStringLiteral("wsu")), kWsu);
    QCOMPARE(security->childNames(), QStringList{qualified(kWsse, "UsernameToken")});
    // The reference is taken only after the QVERIFY above has shown that security is not null.
    const SimXmlElement& token = security->children.first();
    // The fixed order of Username, Password, Nonce and Created is what the checks below rely on
    // when they index children 0 to 3.
    QCOMPARE(token.childNames(),
             QStringList({qualified(kWsse, "Username"), qualified(kWsse, "Password"), qualified(kWsse, "Nonce"), qualified(kWsu, "Created")}));
    QCOMPARE(token.children.at(0).text, QStringLiteral("操作员<&>"));
    // Password carries one attribute, Type, equal to the digest type. Nonce carries none.
    QCOMPARE(token.children.at(1).attributes.keys(), QStringList{QStringLiteral("Type")});
    QCOMPARE(token.children.at(1).attributes.value(QStringLiteral("Type")), kDigestType);
    QVERIFY(token.children.at(2).attributes.isEmpty()); // no EncodingType
    // All attribute names in the envelope are joined into one string, so mustUnderstand appears on
    // no element at any depth.
    QVERIFY(!allAttributes(envelope).join(QLatin1Char(' ')).contains(QLatin1String("mustUnderstand")));

    const QString nonce = token.children.at(2).text;
    const QString created = token.children.at(3).text;
    QCOMPARE(QByteArray::fromBase64(nonce.toLatin1()).size(), 16);
    QVERIFY(QDateTime::fromString(created, Qt::ISODate).isValid());
    // The digest is recomputed the way the camera checks it. SHA-1 runs over the decoded nonce
    // bytes, then the Created text, then the password's UTF-8 bytes, in that order, and the result
    // is base64-encoded. A password encoded other than as UTF-8 would give another digest.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(QByteArray::fromBase64(nonce.toLatin1()));
    sha1.addData(created.toUtf8());
    sha1.addData(QStringLiteral("密码1234").toUtf8());
    QCOMPARE(token.children.at(1).text, QString::fromLatin1(sha1.result().toBase64()));

    const SimXmlElement* body = envelope.path({qualified(kSoap, "Body")});
    QCOMPARE(body->childNames(), QStringList{qualified(kTds, "GetCapabilities")});
    // GetCapabilities has no child at all.
    QVERIFY(body->children.first().children.isEmpty()); // no Category: every capability
}

void TestOnvifCodec::envelopesOfOneSecondDiffer()
{
    OnvifHelper helper;
    // Builds one envelope for GetProfiles and returns its UsernameToken. The path is dereferenced
    // without a check, so a missing token ends the test there.
    auto token = [&helper] {
        const QByteArray bytes = helper.buildSecureEnvelope(OnvifCodec::getProfiles().body, QStringLiteral("admin"),
                                                            QStringLiteral("pw")).toByteArray();
        const SimXmlElement e = read(bytes);
        return *e.path({qualified(kSoap, "Header"), qualified(kWsse, "Security"), qualified(kWsse, "UsernameToken")});
    };
    // Two built in the same second (a second may turn between them once).
    for (int attempt = 0; attempt < 3; ++attempt) {
        const SimXmlElement a = token();
        const SimXmlElement b = token();
        // Child 3 is Created. Only a pair with equal stamps is compared: in one second, the clock
        // cannot be what sets them apart.
        if (a.children.at(3).text != b.children.at(3).text)
            continue;
        // With the same Created, a differing nonce and a differing digest show that each envelope
        // draws fresh randomness.
        QVERIFY(a.children.at(2).text != b.children.at(2).text); // nonce
        QVERIFY(a.children.at(1).text != b.children.at(1).text); // digest
        return;
    }
    // Reached only if all three pairs straddled a second.
    QFAIL("no two envelopes within one second");
}

void TestOnvifCodec::envelopeWithoutNonceIsEmpty()
{
    // Nothing is posted without an envelope.
    OnvifHelper helper;
    QString reply;
    // QtTest fails the test if the expected warning is never emitted. The empty document must
    // therefore be reported, not silently skipped.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求没有内容")));
    // Port 9 on loopback is the target, but the call must return false before posting anything,
    // and the reply must stay empty.
    QVERIFY(!helper.postSoap(QStringLiteral("http://127.0.0.1:9/"), QDomDocument(), QStringLiteral("x"), &reply));
    QVERIFY(reply.isEmpty());
}

void TestOnvifCodec::operationBodies()
{
    const OnvifCodec::Request caps = OnvifCodec::getCapabilities();
    // The action is the service namespace, a slash, then the operation name.
    QCOMPARE(caps.action, kTds + QStringLiteral("/GetCapabilities"));
    QCOMPARE(read(caps.body.toUtf8()).qualified(), qualified(kTds, "GetCapabilities"));

    const OnvifCodec::Request profiles = OnvifCodec::getProfiles();
    QCOMPARE(profiles.action, kTrt + QStringLiteral("/GetProfiles"));
    const SimXmlElement p = read(profiles.body.toUtf8());
    QCOMPARE(p.qualified(), qualified(kTrt, "GetProfiles"));
    QVERIFY(p.children.isEmpty());

    // The token holds '<', '>', '&' and '"'. Child 1 reading back as the same string shows it was
    // escaped in the body.
    const OnvifCodec::Request stream = OnvifCodec::getStreamUri(QStringLiteral("Profile<1>&\"2\""));
    QCOMPARE(stream.action, kTrt + QStringLiteral("/GetStreamUri"));
    const SimXmlElement s = read(stream.body.toUtf8());
    QCOMPARE(s.qualified(), qualified(kTrt, "GetStreamUri"));
    // StreamSetup comes before ProfileToken, and both are in the media namespace.
    QCOMPARE(s.childNames(), QStringList({qualified(kTrt, "StreamSetup"), qualified(kTrt, "ProfileToken")}));
    QCOMPARE(s.children.at(1).text, QStringLiteral("Profile<1>&\"2\""));
    const SimXmlElement& setup = s.children.at(0);
    // Stream is in the media namespace and Transport in the schema namespace. Stream is empty,
    // with neither text nor children, and Transport holds only Protocol.
    QCOMPARE(setup.childNames(), QStringList({qualified(kTrt, "Stream"), qualified(kTt, "Transport")}));
    QVERIFY(setup.children.at(0).text.isEmpty() && setup.children.at(0).children.isEmpty());
    QCOMPARE(setup.children.at(1).childNames(), QStringList{qualified(kTt, "Protocol")});
    QCOMPARE(setup.children.at(1).children.first().text, QStringLiteral("RTSP"));
}

void TestOnvifCodec::ptzBodies()
{
    // The token, pan 0.5, tilt -1/3 and a timeout of 4. The tilt shows how a repeating fraction is
    // written.
    const OnvifCodec::Request move = OnvifCodec::continuousMove(QStringLiteral("Profile_1"), 0.5, -1.0 / 3, 4);
    QCOMPARE(move.action, kTptz + QStringLiteral("/ContinuousMove"));
    const SimXmlElement m = read(move.body.toUtf8());
    QCOMPARE(m.qualified(), qualified(kTptz, "ContinuousMove"));
    QCOMPARE(m.childNames(), QStringList({qualified(kTptz, "ProfileToken"), qualified(kTptz, "Velocity"), qualified(kTptz, "Timeout")}));
    QCOMPARE(m.children.at(0).text, QStringLiteral("Profile_1"));
    // value(0) gives a default element when Velocity is empty, so a missing PanTilt fails on the
    // name check below instead of reading past the list.
    const SimXmlElement& panTilt = m.children.at(1).children.value(0);
    QCOMPARE(panTilt.qualified(), qualified(kTt, "PanTilt"));
    QCOMPARE(panTilt.attributes.value(QStringLiteral("x")), QStringLiteral("0.5"));
    // -1/3 is written with six significant digits, "-0.333333", not with its full double
    // precision.
    QCOMPARE(panTilt.attributes.value(QStringLiteral("y")), QStringLiteral("-0.333333"));
    QCOMPARE(panTilt.attributes.value(QStringLiteral("space")),
             QStringLiteral("http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace"));
    // A timeout of 4 becomes the duration "PT4S".
    QCOMPARE(m.children.at(2).text, QStringLiteral("PT4S"));

    const OnvifCodec::Request zoom = OnvifCodec::continuousZoom(QStringLiteral("Profile_1"), 0.25);
    // Zooming is sent as a ContinuousMove whose Velocity holds Zoom instead of PanTilt.
    QCOMPARE(zoom.action, kTptz + QStringLiteral("/ContinuousMove"));
    const SimXmlElement z = read(zoom.body.toUtf8());
    QCOMPARE(z.childNames(), QStringList({qualified(kTptz, "ProfileToken"), qualified(kTptz, "Velocity"), qualified(kTptz, "Timeout")}));
    const SimXmlElement& zoomVelocity = z.children.at(1).children.value(0);
    QCOMPARE(zoomVelocity.qualified(), qualified(kTt, "Zoom"));
    QCOMPARE(zoomVelocity.attributes.value(QStringLiteral("x")), QStringLiteral("0.25"));
    QCOMPARE(zoomVelocity.attributes.value(QStringLiteral("space")),
             QStringLiteral("http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace"));
    // No timeout was given to continuousZoom, and the body carries "PT1S".
    QCOMPARE(z.children.at(2).text, QStringLiteral("PT1S"));

    // stop(token, true, false) writes PanTilt "true" and Zoom "false", in that order after the
    // token.
    const OnvifCodec::Request stop = OnvifCodec::stop(QStringLiteral("Profile_1"), true, false);
    QCOMPARE(stop.action, kTptz + QStringLiteral("/Stop"));
    const SimXmlElement s = read(stop.body.toUtf8());
    QCOMPARE(s.qualified(), qualified(kTptz, "Stop"));
    QCOMPARE(s.childNames(), QStringList({qualified(kTptz, "ProfileToken"), qualified(kTptz, "PanTilt"), qualified(kTptz, "Zoom")}));
    QCOMPARE(s.children.at(1).text, QStringLiteral("true"));
    QCOMPARE(s.children.at(2).text, QStringLiteral("false"));
}

void TestOnvifCodec::probeAsACameraReadsIt()
{
    const QUuid id = QUuid::createUuid();
    const QByteArray probe = OnvifCodec::probe(id);
    // The probe declares "UTF-8" in upper case, unlike the envelope's lower case.
    QVERIFY2(probe.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), probe.left(60).constData());
    const SimXmlElement e = read(probe);
    QCOMPARE(e.qualified(), qualified(kSoap, "Envelope"));
    // The probe binds exactly these prefixes on the root: e, w, d and dn.
    QCOMPARE(e.inScope.value(QStringLiteral("e")), kSoap);
    QCOMPARE(e.inScope.value(QStringLiteral("w")), kWsa);
    QCOMPARE(e.inScope.value(QStringLiteral("d")), kWsd);
    QCOMPARE(e.inScope.value(QStringLiteral("dn")), kDn);
    QCOMPARE(e.childNames(), QStringList({qualified(kSoap, "Header"), qualified(kSoap, "Body")}));
    const SimXmlElement& header = e.children.at(0);
    QCOMPARE(header.childNames(), QStringList({qualified(kWsa, "MessageID"), qualified(kWsa, "To"), qualified(kWsa, "Action")}));
    const QString messageId = header.children.at(0).text;
    // The MessageID is "uuid:" followed by the braced, lower-case form of the id.
    QVERIFY2(QRegularExpression(QStringLiteral("^uuid:\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                 .match(messageId)
                 .hasMatch(),
             qPrintable(messageId));
    // mid(5) drops "uuid:" and leaves the braces, which QUuid parses. The id must be the one
    // passed to probe().
    QCOMPARE(QUuid(messageId.mid(5)), id);
    QCOMPARE(header.children.at(1).text, QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery"));
    QCOMPARE(header.children.at(2).text, QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"));
    const SimXmlElement& body = e.children.at(1);
    QCOMPARE(body.childNames(), QStringList{qualified(kWsd, "Probe")});
    const SimXmlElement& probeElement = body.children.first();
    // Types is the only child of Probe. There is no Scopes, so cameras of any scope answer.
    QCOMPARE(probeElement.childNames(), QStringList{qualified(kWsd, "Types")}); // no Scopes
    // The Types text is a prefixed name. resolve() expands it with the prefixes in scope at that
    // element, so it must land in the network namespace.
    QCOMPARE(probeElement.children.first().resolve(probeElement.children.first().text),
             qualified(kDn, "NetworkVideoTransmitter"));
}

void TestOnvifCodec::probeMatches_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QString>("xaddrs");
    QTest::addColumn<QString>("hardware");

    // The Reply values are stored as int in the data column.
    const int camera = int(OnvifCodec::Reply::Camera);
    const int none = int(OnvifCodec::Reply::NoCamera);
    const QString address = QStringLiteral("http://192.168.1.64/onvif/device_service");
    QTest::newRow("camera with hardware") << matches(match(address, kHardwareScopes)) << camera << address
                                          << "DS-2CD2T47G2";
    QTest::newRow("no hardware scope")
        << matches(match(address, QStringLiteral("onvif://www.onvif.org/type/video_encoder"))) << camera << address
        << "";
    // With two hardware scopes the one that comes later gives the value: "A" then "B" yields "B".
    QTest::newRow("a later hardware scope wins")
        << matches(match(address, QStringLiteral("onvif://www.onvif.org/hardware/A onvif://www.onvif.org/hardware/B")))
        << camera << address << "B";
    // A scope holding no slash is taken whole, so "hardware-X200" comes back unchanged.
    QTest::newRow("hardware piece without a slash")
        << matches(match(address, QStringLiteral("hardware-X200"))) << camera << address << "hardware-X200";
    // Two spaces between scopes leave an empty piece between them. The hardware scope before it is
    // still read as "C".
    QTest::newRow("two spaces keep an empty piece")
        << matches(match(address, QStringLiteral("onvif://www.onvif.org/hardware/C  x"))) << camera << address << "C";
    // XAddrs is kept as sent, both addresses and the space between them. Picking the first is left
    // to firstAddress().
    QTest::newRow("two addresses kept as sent")
        << matches(match(address + QStringLiteral(" http://[fe80::1]/onvif/device_service"), kHardwareScopes))
        << camera << address + QStringLiteral(" http://[fe80::1]/onvif/device_service") << "DS-2CD2T47G2";
    // With two ProbeMatch elements, only the first sets the address and the hardware.
    QTest::newRow("first of two matches")
        << matches(match(address, kHardwareScopes)
                   + match(QStringLiteral("http://192.168.1.65/onvif/device_service"),
                           QStringLiteral("onvif://www.onvif.org/hardware/OTHER")))
        << camera << address << "DS-2CD2T47G2";
    // A match with an empty XAddrs names no camera, even though its scopes do.
    QTest::newRow("empty XAddrs") << matches(match(QString(), kHardwareScopes)) << none << "" << "";
    // A Probe is well-formed XML but holds no match, so it gives NoCamera, not NotXml.
    QTest::newRow("no match (a Probe)") << OnvifCodec::probe(QUuid::createUuid()) << none << "" << "";
    // Without any prefixes or namespaces, the elements are still found by their local names.
    QTest::newRow("match without prefixes")
        << QByteArray("<Envelope><Body><ProbeMatches><ProbeMatch><XAddrs>http://10.0.0.9/onvif/device_service"
                      "</XAddrs></ProbeMatch></ProbeMatches></Body></Envelope>")
        << camera << "http://10.0.0.9/onvif/device_service" << "";
    // Read in the encoding the answer is in.
    const QByteArray utf8 = matches(match(address, QStringLiteral("onvif://www.onvif.org/hardware/摄像机-é")));
    // The same answer in UTF-16LE, led by the bytes FF FE, must give the same non-ASCII hardware
    // value as the UTF-8 form.
    QByteArray utf16 = encoded("UTF-16LE", utf8);
    QTest::newRow("UTF-16 with a byte order mark") << utf16.prepend("\xff\xfe") << camera << address << "摄像机-é";
    // The declaration is changed to GB18030 before the bytes are re-encoded, so the declared and
    // the real encoding agree.
    QTest::newRow("declared GB18030")
        << encoded("GB18030", QByteArray(utf8).replace("encoding=\"UTF-8\"", "encoding=\"GB18030\"")) << camera
        << address << "摄像机-é";
    // A Latin-only hardware name is used because ISO-8859-1 cannot hold the other row's
    // characters.
    QTest::newRow("declared ISO-8859-1")
        << encoded("ISO-8859-1",
                   matches(match(address, QStringLiteral("onvif://www.onvif.org/hardware/Caméra")))
                       .replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""))
        << camera << address << "Caméra";
    // Rows the reader cannot parse all give NotXml: bytes that are no markup, no bytes at all, and
    // an answer cut off after 300 bytes with its envelope left open.
    QTest::newRow("garbage") << QByteArray("\x01\x02 no xml <<<") << int(OnvifCodec::Reply::NotXml) << "" << "";
    QTest::newRow("empty") << QByteArray() << int(OnvifCodec::Reply::NotXml) << "" << "";
    QTest::newRow("cut short") << matches(match(address, kHardwareScopes)).left(300)
                               << int(OnvifCodec::Reply::NotXml) << "" << "";
}

void TestOnvifCodec::probeMatches()
{
    // Each row holds a datagram, the Reply as an int, and the address and hardware expected for a
    // camera.
    QFETCH(QByteArray, datagram);
    QFETCH(int, reply);
    QFETCH(QString, xaddrs);
    QFETCH(QString, hardware);
    OnvifDev dev;
    // The sentinel shows that readProbeMatch writes nothing to the device unless it returns
    // Camera.
    dev.xaddrs = QStringLiteral("untouched");
    QCOMPARE(int(OnvifCodec::readProbeMatch(datagram, &dev)), reply);
    if (reply == int(OnvifCodec::Reply::Camera)) {
        QCOMPARE(dev.xaddrs, xaddrs);
        QCOMPARE(dev.hardware, hardware);
        // Reading a match fills no stream list. Streams are left to later requests.
        QVERIFY(dev.streams.isEmpty());
    } else {
        QCOMPARE(dev.xaddrs, QStringLiteral("untouched"));
    }
}

void TestOnvifCodec::badXmlIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The reason is matched as a substring of the error. An empty reason is contained in any
    // error, so such rows check only that the input is refused.
    QTest::addColumn<bool>("asText"); // refused as text (decoded as UTF-8) too
    QByteArray deep;
    // 100,000 unclosed opening tags must be refused for depth, not left to exhaust the reader.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    QTest::newRow("nested far too deep") << deep << "nested deeper than 64" << true;
    QByteArray just;
    // 65 levels, balanced, is one more than the 64 allowed. The 64-deep document at the end of the
    // test is read.
    for (int i = 0; i < 65; ++i)
        just += "<a>";
    for (int i = 0; i < 65; ++i)
        just += "</a>";
    QTest::newRow("nested 65 deep") << just << "nested deeper than 64" << true;
    // The document is refused for declaring a DTD at all, whatever its entities would expand to.
    QTest::newRow("entities of a DTD")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                      "<l>&b;</l>")
        << "declares a DTD" << true;
    // A mismatched end tag is refused, and any error message is accepted.
    QTest::newRow("unclosed") << QByteArray("<a><b></a>") << "" << true;
    // The readers' check for repeated names costs the square of these:
    // counted, and refused, before either reader sees them.
    QTest::newRow("5,000 attributes in one element") << withAttributes(5000)
                                                     << "more than 256 attributes in one element" << true;
    // 257 is the smallest count over 256, and the "256 attributes" row on the other side shows
    // that the bound is exact.
    QTest::newRow("257 attributes") << withAttributes(257) << "more than 256 attributes in one element" << true;
    // The values hold '>', so a count that ended the tag at the first '>' would stop early and let
    // the element through.
    QTest::newRow("257 attributes of values holding '>'")
        << withAttributes(257, "x>y") << "more than 256 attributes in one element" << true;
    // A comment holding a tag-like attribute comes first. The real element after it must still be
    // counted.
    QTest::newRow("257 attributes after a comment")
        << "<!-- <c d='1'> -->" + withAttributes(257) << "more than 256 attributes in one element" << true;
    // 50,001 is one element over the bound. The "50,000 elements" row is read.
    QTest::newRow("50,001 elements") << elements(50001) << "more than 50000 elements" << true;
    // Bytes are decoded before they are counted, as the readers decode
    // them: in bytes, a wide encoding hides its markup from a count.
    const QByteArray flood = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + withAttributes(5000);
    const QString tooMany = QStringLiteral("more than 256 attributes in one element");
    QByteArray marked = encoded("UTF-16LE", flood);
    marked.prepend("\xff\xfe");
    QTest::newRow("UTF-16 with a byte order mark") << marked << tooMany << false;
    QTest::newRow("UTF-16LE without a mark") << encoded("UTF-16LE", flood) << tooMany << false;
    QTest::newRow("UTF-16BE without a mark") << encoded("UTF-16BE", flood) << tooMany << false;
    QByteArray utf32 = encoded("UTF-32BE", flood);
    // Four bytes, 00 00 FE FF, mark UTF-32BE. The explicit length keeps the leading zero bytes.
    utf32.prepend(QByteArray("\0\0\xfe\xff", 4));
    QTest::newRow("UTF-32 with a byte order mark") << utf32 << tooMany << false;
    // The declaration says UTF-16 but the bytes are single-byte. The reader must refuse, for
    // whatever reason, and not read 300 attributes.
    QTest::newRow("declared UTF-16, in bytes of another encoding")
        << "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + withAttributes(300) << "" << false;
    // A UTF-8 sequence cut off inside an open root reads as a premature end.
    QTest::newRow("a character cut off within the root") << QByteArray("<a>x\xe6\x91") << "Premature end" << false;
    // The explicit lengths keep the NUL bytes that a C string would end on.
    QTest::newRow("a NUL character") << QByteArray("<a>x\0y</a>", 10) << "a NUL character" << true;
    QTest::newRow("NUL characters in a start tag") << QByteArray("<a\0 b='1'>x</a>", 15) << "a NUL character" << true;
    // End tags with no start before them are refused, both repeated and single.
    QTest::newRow("end tags before any start") << QByteArray("</x></x><a/>") << "an end tag without its start" << true;
    QTest::newRow("one end tag before any start") << QByteArray("</x><a/>") << "an end tag without its start" << true;
    // Anything after the root element, whether a second element or text, is extra content.
    QTest::newRow("a second root") << QByteArray("<a/><b/>") << "Extra content at end of document" << true;
    QTest::newRow("text after the root") << QByteArray("<a/> x") << "Extra content at end of document" << true;
    // A comment opened after the root and never closed is a premature end. So is empty input.
    QTest::newRow("a comment left open after the root") << QByteArray("<a/><!-- x") << "Premature end" << true;
    QTest::newRow("nothing") << QByteArray() << "Premature end" << true;
}

void TestOnvifCodec::badXmlIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(bool, asText);
    // Read whole, and as the console reads it, a piece at a time.
    for (int piece : {int(bytes.size()) + 1, 3, 1}) {
        const auto reader = readAnswer(kRootChildren, bytes, piece);
        QCOMPARE(reader->state(), OnvifAnswerReader::State::Refused);
        // The failure message names the piece size and the reader's error, so a mismatch shows
        // which split went wrong.
        QVERIFY2(reader->error().contains(reason), qPrintable(QStringLiteral("%1: %2").arg(piece).arg(reader->error())));
        QVERIFY(reader->childAttributes().isEmpty() || reader->state() == OnvifAnswerReader::State::Refused);
    }
    if (asText)
        QCOMPARE(readAnswer(kRootChildren, QString::fromUtf8(bytes).toUtf8())->state(), OnvifAnswerReader::State::Refused);
    OnvifDev dev;
    // The discovery reader refuses the same bytes, reporting NotXml.
    QCOMPARE(OnvifCodec::readProbeMatch(bytes, &dev), OnvifCodec::Reply::NotXml);

    // 64 balanced levels, exactly the bound, are read. This is checked on every row, beside the
    // refusals.
    QByteArray shallow;
    for (int i = 0; i < 64; ++i)
        shallow += "<a>";
    for (int i = 0; i < 64; ++i)
        shallow += "</a>";
    QCOMPARE(readAnswer(kRootChildren, shallow)->state(), OnvifAnswerReader::State::Read);
}

void TestOnvifCodec::markupWithinTheBoundsIsRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rootAttributes");
    QTest::addColumn<int>("rootChildren");
    // Exactly 256 attributes pass, the bound itself.
    QTest::newRow("256 attributes") << withAttributes(256) << 256 << 0;
    // Values holding '=' and '>' must not add to the count or end the tag.
    QTest::newRow("256 attributes of values holding '=' and '>'") << withAttributes(256, "x=y>z") << 256 << 0;
    // withAttributes(256) writes each value as "", so the replace turns every attribute into
    // name='"='. A double quote and '=' then sit inside single quotes.
    QTest::newRow("256 attributes of single-quoted values holding '\"='")
        << withAttributes(256).replace("=\"\"", "='\"='") << 256 << 0;
    // 50,000 elements in all: the root and 49,999 children.
    QTest::newRow("50,000 elements") << elements(50000) << 0 << 49999;
    // What looks like a tag of 300 attributes, where no reader reads one.
    QByteArray tag = "> <c";
    for (int n = 0; n < 300; ++n)
        tag += " d" + QByteArray::number(n) + "='1'";
    tag += "> x=y ";
    // First it goes into the root's text, minus its first two characters and with '<' turned to a
    // space, so no tag opens. Then it goes into a comment, a CDATA section and a processing
    // instruction. Only the root's single attribute is real.
    const QByteArray marks = "<r a=\"1\">" + tag.mid(2).replace('<', ' ') + "<!--" + tag + "--><![CDATA[" + tag
        + "]]><?pi " + tag + "?></r>";
    QTest::newRow("'=' in text, comments, CDATA and instructions") << marks << 1 << -1;
    QByteArray deep;
    for (int n = 0; n < 64; ++n)
        deep += "<a>";
    // Two empty elements sit inside the 64th level. The row expects 1: the root's single child.
    deep += "<b/><b/>";
    for (int n = 0; n < 64; ++n)
        deep += "</a>";
    QTest::newRow("64 deep, with empty elements below") << deep << 0 << 1;
    // Prefixes are not resolved: the DOM does not resolve them either.
    QTest::newRow("a prefix nobody declared") << QByteArray("<s:a><s:b/></s:a>") << 0 << 1;
    // Replacing " a" renames only the attributes, since the element's "<a" has no space before it.
    // The result is 200 xmlns: declarations, each counted as an attribute.
    QTest::newRow("a wide root of namespaces, as firmware writes it")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
               + withAttributes(200, "urn:x").replace(" a", " xmlns:a")
        << 200 << 0;
}

// What a camera may rightly send passes the counts whole.
void TestOnvifCodec::markupWithinTheBoundsIsRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rootAttributes);
    QFETCH(int, rootChildren); // -1: not counted
    // What the row holds, as a DOM reads it.
    QCOMPARE(dom(QString::fromUtf8(bytes)).documentElement().attributes().count(), rootAttributes);
    // Pass 0 reads the bytes as given. Pass 1 reads them in UTF-16LE with the bytes FF FE in
    // front, so the bounds are checked on decoded characters.
    for (int encoding = 0; encoding < 2; ++encoding) {
        QByteArray input = bytes;
        if (encoding == 1)
            input = encoded("UTF-16LE", bytes).prepend("\xff\xfe");
        // Pieces of 5 bytes split UTF-16 code units across feeds. The decoding must then carry
        // half a character from one feed to the next.
        for (int piece : {int(input.size()) + 1, 5}) {
            const auto reader = readAnswer(kRootChildren, input, piece);
            QVERIFY2(reader->state() == OnvifAnswerReader::State::Read,
                     qPrintable(QStringLiteral("%1, %2: %3").arg(encoding).arg(piece).arg(reader->error())));
            QVERIFY(reader->found());
            // -1 marks a row whose children are not counted.
            if (rootChildren >= 0)
                QCOMPARE(reader->childAttributes().size(), rootChildren);
        }
    }
}

void TestOnvifCodec::bytesReadAsTheDomReadsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("marked"); // begins with a byte order mark
    // The hex byte strings are fixed inputs in the encodings their trailing comments name.
    const QByteArray chinese = "\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba"; // UTF-8
    const QByteArray gbk = "\xc9\xe3\xcf\xf1\xbb\xfa";                  // the same in GBK
    // Rows that mislabel, break or misdeclare their encoding, beside two that are well-formed. The
    // reader must agree with the DOM on each, parsed or not.
    QTest::newRow("UTF-8 bytes declared utf-16")
        << "<?xml version=\"1.0\" encoding=\"utf-16\"?><a>x" + chinese + "</a>" << false;
    QTest::newRow("GBK bytes in an answer declared UTF-8")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x" + gbk + "y</a>" << false;
    QTest::newRow("GBK bytes declared GB2312") << "<?xml version=\"1.0\" encoding=\"GB2312\"?><a>" + gbk + "</a>" << false;
    QTest::newRow("an encoding nobody knows") << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><a>x</a>") << false;
    QTest::newRow("bytes that are no UTF-8") << QByteArray("<a>\xff\xfe\x80</a>") << false;
    QTest::newRow("a byte that is no UTF-8 in an attribute") << QByteArray("<a b='\x80'>x</a>") << false;
    QTest::newRow("a character cut off at the end") << QByteArray("<a>x</a>\xe6\x91") << false;
    QTest::newRow("a character cut off within the root") << QByteArray("<a>x\xe6\x91") << false;
    QTest::newRow("plain UTF-8") << "<a>" + chinese + "</a>" << false;
    QTest::newRow("UTF-16LE with a byte order mark, declared utf-16")
        << encoded("UTF-16LE", "<?xml version=\"1.0\" encoding=\"utf-16\"?><a>x" + chinese + "</a>").prepend("\xff\xfe")
        << true;
    QTest::newRow("UTF-16BE with a byte order mark, declared UTF-8")
        << encoded("UTF-16BE", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x" + chinese + "</a>").prepend("\xfe\xff")
        << true;
}

// An answer's body is read as the DOM reads the text decoded from UTF-8
// (a byte order mark still naming its encoding), and a discovery datagram
// as the DOM reads its bytes: read or not, and the same text.
void TestOnvifCodec::bytesReadAsTheDomReadsThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, marked);
    // The query yields the root's own text, compared below with the DOM's
    // documentElement().text().
    const OnvifAnswerReader::Query rootText{{QString()}, {{QString()}}, {}};
    QDomDocument ofBytes;
    // As bytes, the DOM chooses the decoding from the bytes and their declaration.
    bool bytesParse = ofBytes.setContent(bytes, false);
    QDomDocument ofText;
    // As text, the bytes are first decoded from UTF-8, and the DOM reads the resulting string.
    bool textParses = ofText.setContent(QString::fromUtf8(bytes), false);
    // The DOM reads no UTF-16 with a mark, as bytes or as text: the
    // characters the mark names, read past their declaration, are the
    // reference.
    if (marked) {
        // codecForUtfText chooses by the byte order mark. The decoded mark character is dropped,
        // then everything up to and including the first "?>", so the reference parse starts at the
        // root element. Every marked row has a declaration.
        QString text = QTextCodec::codecForUtfText(bytes)->toUnicode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        text.remove(0, text.indexOf(QLatin1String("?>")) + 2);
        textParses = ofText.setContent(text, false);
        QVERIFY(textParses);
        ofBytes = ofText;
        bytesParse = textParses;
    }
    // Text decoding is held to the DOM's reading of the UTF-8 text. Declared decoding is held to
    // its reading of the raw bytes.
    const struct {
        OnvifAnswerReader::Bytes decoding;
        bool parses;
        QDomDocument doc;
    } readings[] = {{OnvifAnswerReader::Bytes::Text, textParses, ofText},
                    {OnvifAnswerReader::Bytes::Declared, bytesParse, ofBytes}};
    for (const auto& r : readings) {
        // Pieces of 1 and 2 bytes cut multi-byte characters, and UTF-16 units, at every possible
        // point.
        for (int piece : {int(bytes.size()) + 1, 1, 2}) {
            const auto reader = readAnswer(rootText, bytes, piece, r.decoding);
            const QString where = QStringLiteral("%1, pieces of %2: %3").arg(int(r.decoding)).arg(piece).arg(reader->error());
            // The reader ends in Read exactly when the reference parse succeeded, and otherwise
            // ends in another state.
            QVERIFY2((reader->state() == OnvifAnswerReader::State::Read) == r.parses, qPrintable(where));
            if (r.parses)
                QVERIFY2(reader->texts() == QStringList{r.doc.documentElement().text()},
                         qPrintable(where + QStringLiteral(": ") + reader->texts().value(0)));
        }
    }
}

// One step of reading, the smallest, decodes a small piece of the answer,
// not all that came: a step is what holds the window.
void TestOnvifCodec::oneStepDecodesASmallPiece()
{
    // One element holding 1 MiB of 'x', far more than one step may decode.
    const QByteArray body = "<a>" + QByteArray(1024 * 1024, 'x') + "</a>";
    OnvifAnswerReader reader(kRootChildren);
    // All bytes are fed and the input finished before any read. Only the size of a step can limit
    // the work done by the first call.
    reader.feed(body);
    reader.finish();
    QCOMPARE(reader.read(QDeadlineTimer(0)), OnvifAnswerReader::State::Working);
    // The first step has decoded at most 64 Ki characters of the 1 MiB.
    QVERIFY2(reader.characters() <= 64 * 1024, qPrintable(QString::number(reader.characters())));
    while (reader.read(QDeadlineTimer(0)) == OnvifAnswerReader::State::Working) {
    }
    QCOMPARE(reader.state(), OnvifAnswerReader::State::Read);
    // Every byte is ASCII, so the character count equals the byte count: 1,048,576 plus the 7
    // bytes of the two tags.
    QCOMPARE(reader.characters(), qint64(body.size()));
}

void TestOnvifCodec::readAPieceAtATime_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("answer"); // OnvifCodec::Answer, -1 for a discovery answer
    // Three blanks separate the two addresses. The reader's text must keep them as the DOM does.
    const QString two = QStringLiteral("http://10.0.0.1/onvif/device_service   http://[fe80::1]/onvif/device_service");
    QTest::newRow("two addresses, blanks between") << matches(match(two, kHardwareScopes)) << -1;
    // The Uri text mixes an entity, a comment, a CDATA section holding '&' and '<', a run of
    // blanks and a character reference. The reader must join them as the DOM's text() does.
    QTest::newRow("text around a comment, CDATA and references")
        << answer(QStringLiteral("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://h/1?a=1&amp;b=2<!-- c -->"
                                 "<![CDATA[&c=<3>]]>  \n  &#x41;</tt:Uri></trt:MediaUri></trt:GetStreamUriResponse>"))
               .toUtf8()
        << int(OnvifCodec::Answer::StreamUri);
    // Device's XAddr comes before Media's, and Media's address is wrapped in blanks and newlines.
    // It is compared with the DOM's text of that element as it stands.
    QTest::newRow("media below other services")
        << answer(QStringLiteral("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>http://h/d</tt:XAddr>"
                                 "</tt:Device><tt:Media>\n  <tt:XAddr>\n http://h/m \n</tt:XAddr></tt:Media>"
                                 "</tds:Capabilities></tds:GetCapabilitiesResponse>"))
               .toUtf8()
        << int(OnvifCodec::Answer::Capabilities);
    // 300 Profiles elements, each with a token attribute P0 to P299 and a Name child.
    QByteArray many = "<trt:GetProfilesResponse>";
    for (int i = 0; i < 300; ++i)
        many += "<trt:Profiles token=\"P" + QByteArray::number(i) + "\"><tt:Name>n</tt:Name></trt:Profiles>";
    many += "</trt:GetProfilesResponse>";
    QTest::newRow("300 profiles") << answer(QString::fromUtf8(many)).toUtf8() << int(OnvifCodec::Answer::Profiles);
}

// Read as the bytes come, a few at a time, and a small piece of work per
// call: the same as the DOM finds in the whole document.
void TestOnvifCodec::readAPieceAtATime()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, answer);
    // The DOM reads the whole document once, as the reference for each piece size.
    const QDomDocument doc = dom(QString::fromUtf8(bytes));
    QVERIFY(!doc.documentElement().isNull());
    for (int piece : {1, 2, 7, 64, int(bytes.size())}) {
        // The discovery row is read by readProbeMatch on the whole datagram. Only the reader with
        // the ProbeMatch/XAddrs query varies with the piece size. Its single text must equal the
        // address readProbeMatch found.
        if (answer < 0) {
            OnvifDev dev;
            QCOMPARE(OnvifCodec::readProbeMatch(bytes, &dev), OnvifCodec::Reply::Camera);
            const QDomElement m = OnvifCodec::findElement(doc, QStringLiteral("ProbeMatch"));
            QCOMPARE(dev.xaddrs, OnvifCodec::findElement(m, QStringLiteral("XAddrs")).text());
            const auto reader = readAnswer({{QStringLiteral("ProbeMatch")}, {{QStringLiteral("XAddrs")}}, {}}, bytes, piece);
            QCOMPARE(reader->texts(), QStringList{dev.xaddrs});
            continue;
        }
        const auto reader = readAnswer(OnvifCodec::query(OnvifCodec::Answer(answer)), bytes, piece);
        QCOMPARE(reader->state(), OnvifAnswerReader::State::Read);
        QString text;
        switch (OnvifCodec::Answer(answer)) {
        case OnvifCodec::Answer::Capabilities: {
            QVERIFY(OnvifCodec::mediaAddress(*reader, &text));
            // findElement matches a substring of the tag name, so the first tag holding "Media" is
            // taken. In this row that is tt:Media.
            const QDomElement media = OnvifCodec::findElement(doc, QStringLiteral("Media"));
            QCOMPARE(text, OnvifCodec::findElement(media, QStringLiteral("XAddr")).text());
            break;
        }
        case OnvifCodec::Answer::StreamUri:
            QVERIFY(OnvifCodec::streamUri(*reader, &text));
            // findLocalElement matches the local name "Uri" exactly, not as a substring.
            QCOMPARE(text, OnvifCodec::findLocalElement(doc, QStringLiteral("Uri")).text());
            break;
        case OnvifCodec::Answer::Profiles: {
            QStringList tokens;
            // The expected tokens come from each element child of GetProfilesResponse, in order.
            const QDomElement response = OnvifCodec::findElement(doc, QStringLiteral("GetProfilesResponse"));
            for (QDomElement e = response.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                tokens.append(e.attribute(QStringLiteral("token")));
            QCOMPARE(OnvifCodec::profileTokens(*reader), tokens);
            break;
        }
        }
    }
}

void TestOnvifCodec::findElementIsASubstringSearch()
{
    // An answer with one match and empty scopes, read by the DOM with prefixes kept.
    const QDomDocument doc = dom(matches(match(QStringLiteral("http://a/"), QString())));
    // The first element whose tag holds the name, prefix and all.
    QCOMPARE(OnvifHelper::findElement(doc, QStringLiteral("ProbeMatch")).tagName(), QStringLiteral("d:ProbeMatches"));
    QCOMPARE(OnvifHelper::findElement(doc, QStringLiteral("XAddr")).tagName(), QStringLiteral("d:XAddrs"));
    QCOMPARE(OnvifHelper::findElement(doc, QStringLiteral("Envelope")).tagName(), QStringLiteral("SOAP-ENV:Envelope"));
    // The match is case-sensitive: lower case finds nothing. A null document gives a null element.
    QVERIFY(OnvifHelper::findElement(doc, QStringLiteral("probematch")).isNull()); // case counts
    QVERIFY(OnvifHelper::findElement(QDomDocument(), QStringLiteral("a")).isNull());
    // Below the node given only.
    const QDomElement header = OnvifHelper::findElement(doc, QStringLiteral("Header"));
    // The search covers only the subtree of the node given: Header holds no XAddrs.
    QVERIFY(OnvifHelper::findElement(header, QStringLiteral("XAddrs")).isNull());
    // Matching the local name exactly skips d:ProbeMatches and finds d:ProbeMatch.
    QCOMPARE(OnvifCodec::findLocalElement(doc, QStringLiteral("ProbeMatch")).tagName(), QStringLiteral("d:ProbeMatch"));
}

void TestOnvifCodec::streamUri_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("uri");
    // The query's '&' is written as "&amp;" in the XML. The expected URI holds a plain '&',
    // decoded once.
    const QString uri = QStringLiteral("rtsp://192.168.1.64:554/Streaming/Channels/101?transportmode=unicast&amp;profile=Profile_1");
    QTest::newRow("as cameras answer")
        << answer(QStringLiteral("    <trt:GetStreamUriResponse>\n      <trt:MediaUri>\n"
                                 "        <tt:Uri>%1</tt:Uri>\n"
                                 "        <tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>\n"
                                 "        <tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>\n"
                                 "        <tt:Timeout>PT0S</tt:Timeout>\n"
                                 "      </trt:MediaUri>\n    </trt:GetStreamUriResponse>")
                      .arg(uri))
        << true << QStringLiteral("rtsp://192.168.1.64:554/Streaming/Channels/101?transportmode=unicast&profile=Profile_1");
    // MediaUri without Uri counts as not found, even though its siblings are present.
    QTest::newRow("without Uri")
        << answer(QStringLiteral("<trt:GetStreamUriResponse><trt:MediaUri>"
                                 "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:Timeout>PT0S</tt:Timeout>"
                                 "</trt:MediaUri></trt:GetStreamUriResponse>"))
        << false << "";
    // Without prefixes or namespaces the Uri is still found by its local name.
    QTest::newRow("no prefix") << QStringLiteral("<E><Body><R><MediaUri><Uri>rtsp://h/1</Uri></MediaUri></R></Body></E>")
                               << true << "rtsp://h/1";
    // A SOAP fault holds no Uri, so nothing is found.
    QTest::newRow("a fault") << answer(QStringLiteral("<SOAP-ENV:Fault><SOAP-ENV:Reason>no</SOAP-ENV:Reason></SOAP-ENV:Fault>"))
                             << false << "";
    QTest::newRow("garbage") << QStringLiteral("rtsp://h/1 <<<") << false << "";
}

void TestOnvifCodec::streamUri()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, uri);
    // The sentinel shows the output is written only when streamUri returns true.
    QString read = QStringLiteral("untouched");
    QCOMPARE(OnvifCodec::streamUri(*readAnswer(OnvifCodec::Answer::StreamUri, text), &read), found);
    QCOMPARE(read, found ? uri : QStringLiteral("untouched"));
}

void TestOnvifCodec::mediaAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("media");
    // The Device and Imaging addresses come first. Only Media's XAddr may be returned.
    QTest::newRow("device before media")
        << answer(QStringLiteral("<tds:GetCapabilitiesResponse><tds:Capabilities>"
                                 "<tt:Device><tt:XAddr>http://h/onvif/device_service</tt:XAddr></tt:Device>"
                                 "<tt:Imaging><tt:XAddr>http://h/onvif/Imaging</tt:XAddr></tt:Imaging>"
                                 "<tt:Media><tt:XAddr>http://h/onvif/Media</tt:XAddr>"
                                 "<tt:StreamingCapabilities/></tt:Media>"
                                 "</tds:Capabilities></tds:GetCapabilitiesResponse>"))
        << true << "http://h/onvif/Media";
    QTest::newRow("no media") << answer(QStringLiteral("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device>"
                                                       "<tt:XAddr>http://h/d</tt:XAddr></tt:Device></tds:Capabilities>"
                                                       "</tds:GetCapabilitiesResponse>"))
                              << false << "";
    // A Media element with no XAddr counts as found, with an empty address.
    QTest::newRow("media without address")
        << answer(QStringLiteral("<tds:GetCapabilitiesResponse><tt:Media/></tds:GetCapabilitiesResponse>")) << true
        << "";
    // An empty document names no media.
    QTest::newRow("empty document") << QString() << false << "";
}

void TestOnvifCodec::mediaAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(QString, media);
    // The sentinel shows mediaAddress leaves the output alone when it returns false.
    QString read = QStringLiteral("untouched");
    QCOMPARE(OnvifCodec::mediaAddress(*readAnswer(OnvifCodec::Answer::Capabilities, text), &read), found);
    QCOMPARE(read, found ? media : QStringLiteral("untouched"));
}

void TestOnvifCodec::profileTokens()
{
    // Three profiles, a comment among them and the middle one without a token.
    const QString text = answer(QStringLiteral(
        "    <trt:GetProfilesResponse>\n"
        "      <trt:Profiles token=\"Profile_1\" fixed=\"true\">\n        <tt:Name>main</tt:Name>\n      </trt:Profiles>\n"
        "      <!-- a comment -->\n"
        "      <trt:Profiles fixed=\"false\"><tt:Name>no token</tt:Name></trt:Profiles>\n"
        "      <trt:Profiles token=\"Profile_3\"/>\n"
        "    </trt:GetProfilesResponse>"));
    // The order is kept, and a profile without a token gives an empty string in its place, so the
    // positions still line up. The comment adds nothing.
    QCOMPARE(OnvifCodec::profileTokens(*readAnswer(OnvifCodec::Answer::Profiles, text)),
             QStringList({QStringLiteral("Profile_1"), QString(), QStringLiteral("Profile_3")}));
    // A response with no Profiles gives an empty list.
    QVERIFY(OnvifCodec::profileTokens(*readAnswer(OnvifCodec::Answer::Profiles, answer(QStringLiteral("<trt:GetProfilesResponse/>"))))
                .isEmpty());
    // An answer that is no XML names no profile, whatever it held before it went wrong.
    QVERIFY(OnvifCodec::profileTokens(*readAnswer(OnvifCodec::Answer::Profiles, text + QStringLiteral("<<<"))).isEmpty());
}

void TestOnvifCodec::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // The port falls back to 80 whenever the text names no valid port.
    QTest::newRow("plain") << "http://192.168.1.64/onvif/device_service"
                           << "http://192.168.1.64/onvif/device_service" << "192.168.1.64" << 80;
    QTest::newRow("port 8080") << "http://192.168.1.65:8080/onvif/device_service"
                               << "http://192.168.1.65:8080/onvif/device_service" << "192.168.1.65" << 8080;
    // Only the first of the space-separated addresses counts, for host and port alike.
    QTest::newRow("two addresses") << "http://192.168.1.66:8000/onvif/device_service http://[fe80::1]/onvif/device_service"
                                   << "http://192.168.1.66:8000/onvif/device_service" << "192.168.1.66" << 8000;
    QTest::newRow("spaces around") << "  http://10.1.1.1/onvif/device_service\n" << "http://10.1.1.1/onvif/device_service"
                                   << "10.1.1.1" << 80;
    // The brackets around an IPv6 host are dropped, and the port after them is read.
    QTest::newRow("IPv6") << "http://[fe80::2a57:beff:fe11:2233]:81/onvif/device_service"
                          << "http://[fe80::2a57:beff:fe11:2233]:81/onvif/device_service" << "fe80::2a57:beff:fe11:2233"
                          << 81;
    // A percent-encoded host comes back decoded. firstAddress keeps the text as written.
    QTest::newRow("encoded host") << "http://%E6%91%84%E5%83%8F%E6%9C%BA.cn/onvif"
                                  << "http://%E6%91%84%E5%83%8F%E6%9C%BA.cn/onvif" << "摄像机.cn" << 80;
    // Text that is no URL has no host, and its port stays at 80.
    QTest::newRow("input row") << "192.168.1.30-2" << "192.168.1.30-2" << "" << 80;
    QTest::newRow("empty") << "" << "" << "" << 80;
    // A port above 65535 is not used: the port falls back to 80 while the host is still read.
    QTest::newRow("port out of range") << "http://10.1.1.1:99999/x" << "http://10.1.1.1:99999/x" << "10.1.1.1" << 80;
}

void TestOnvifCodec::addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(OnvifCodec::firstAddress(text), first);
    QCOMPARE(OnvifCodec::hostOf(text), host);
    QCOMPARE(int(OnvifCodec::portOf(text)), port);
}

void TestOnvifCodec::httpFraming_data()
{
    // The columns and rows come from the shared HttpAnswers table, so the reader is checked
    // against its whole set of framings.
    HttpAnswers::addColumns();
    HttpAnswers::addRows();
}

// Whatever the framing, an answer is read to its end as RFC 9112 reads it,
// or cut at its limit as its bytes arrive: the same whole, a byte at a
// time, and at seeded random splits.
void TestOnvifCodec::httpFraming()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, tooLarge);
    // Answers under 64 KiB are also read a byte at a time. Larger ones would make that too slow.
    const bool small = bytes.size() < 64 * 1024;
    // A single piece larger than the input feeds everything in one call.
    QList<QList<int>> ways = {{int(bytes.size()) + 1}};
    if (small)
        ways.append(QList<int>{1});
    for (quint32 seed : {1u, 2u, 3u})
        ways.append(HttpAnswers::splits(bytes.size(), seed + qHash(QByteArray(QTest::currentDataTag())), small ? 64 : 8192));
    for (const QList<int>& pieces : qAsConst(ways)) {
        OnvifHttpAnswer answer(HttpAnswers::kLimit);
        QByteArray had;
        // Feeding stops once the input is used up or the answer has left the More state. Bytes
        // after a finished or failed answer are never fed.
        for (int at = 0, i = 0; at < bytes.size() && answer.state() == OnvifHttpAnswer::State::More; ++i) {
            // After the list ends its last size repeats. {1} feeds every byte alone.
            const int n = pieces.at(qMin(i, pieces.size() - 1));
            // The count is clamped to the bytes left. at may then pass the end, which ends the
            // loop.
            answer.feed(bytes.constData() + at, qMin<qint64>(n, bytes.size() - at));
            at += n;
            // The body is taken as it arrives. What was taken may never exceed the limit, and what
            // the answer holds stays within the head limit plus the body limit.
            had += answer.takeBody();
            QVERIFY(had.size() <= HttpAnswers::kLimit);
            QVERIFY(answer.heldBytes() <= OnvifHttpAnswer::kMaxHeadBytes + HttpAnswers::kLimit);
        }
        // Rows that close the connection report the end of input, which finishes an answer whose
        // body runs until close.
        if (closes)
            answer.end();
        // A final take collects what end() released.
        had += answer.takeBody();
        const QString split = QStringLiteral("pieces %1, %2, ...: %3").arg(pieces.value(0)).arg(pieces.value(1)).arg(answer.error());
        QVERIFY2(int(answer.state()) == state, qPrintable(split));
        QCOMPARE(answer.status(), status);
        // The body is compared only for a finished answer. A cut or bad one is checked by its
        // state and the tooLarge flag.
        if (answer.state() == OnvifHttpAnswer::State::Done)
            QVERIFY2(had == body, qPrintable(split + QStringLiteral(": %1 bytes").arg(had.size())));
        QVERIFY2(answer.tooLarge() == tooLarge, qPrintable(split));
        // An error text is set exactly when the state is Bad.
        QCOMPARE(answer.error().isEmpty(), answer.state() != OnvifHttpAnswer::State::Bad);
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestOnvifCodec)
#include "tst_onvifcodec.moc"
