#pragma once

#include "signals/onvifrecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QUuid>

// The ONVIF messages the console sends and what it reads from the answers:
// pure functions, text in and text out, no sockets. Answers are parsed
// without namespace processing, so tag names keep their prefixes.
class OnvifCodec
{
public:
    OnvifCodec() = delete;

    // WS-Discovery: the multicast group and port every camera listens on.
    static constexpr quint16 kDiscoveryPort = 3702;
    static const char kDiscoveryGroup[];
    // Deeper answers are refused: the DOM would recurse through them.
    static constexpr int kMaxDepth = 64;
    // What one answer may hold, counted before any parser sees it: the
    // readers' check for repeated attribute names costs the square of an
    // element's attributes, so a 1 MiB answer of one element would hold
    // the window for a minute. A camera's widest element is its envelope,
    // where firmware declares every namespace it knows (some sixty); 256
    // leaves room for four times that and still bounds the check at about
    // 0.1 s for a whole 1 MiB answer. A full 1 MiB GetProfiles answer has
    // some 25,000 elements; 50,000 also bounds the DOM to a few MiB.
    static constexpr int kMaxAttributes = 256;
    static constexpr int kMaxElements = 50000;

    // The Probe for video transmitters, one UTF-8 datagram.
    static QByteArray probe(const QUuid& messageId);

    enum class Reply { NotXml, NoCamera, Camera };
    // One datagram heard during a search: not XML, XML naming no camera (no
    // ProbeMatch, or an empty XAddrs), or a camera, filled into `dev`. Only
    // the first match of a reply counts.
    static Reply readProbeMatch(const QByteArray& datagram, OnvifDev* dev);

    // Depth-first in document order: the first element whose tag name
    // contains `name` (prefix included in the tag); null when none.
    static QDomElement findElement(const QDomNode& node, const QString& name);
    // The same search for the element whose name, once its prefix is
    // removed, is exactly `localName`.
    static QDomElement findLocalElement(const QDomNode& node, const QString& localName);

    // An answer parsed without namespace processing. False, with the reason
    // and `doc` left empty, for text that is no XML, declares a DTD (SOAP
    // carries none), nests deeper than kMaxDepth, or holds more than
    // kMaxElements elements or an element of more than kMaxAttributes
    // attributes. Bytes are decoded first as a parser would (byte order
    // mark, UTF-16 shape, declared encoding, else UTF-8), so that the
    // counts see the characters the parser sees.
    static bool parse(const QByteArray& bytes, QDomDocument* doc, QString* error = nullptr);
    static bool parse(const QString& text, QDomDocument* doc, QString* error = nullptr);

    // WS-Security UsernameToken with a password digest.
    static QString nonceText(const QByteArray& nonce);
    static QString createdText(const QDateTime& time);
    // Base64(SHA-1(decoded nonce, created, password)).
    static QString passwordDigest(const QString& nonce, const QString& created, const QString& password);
    // A SOAP 1.2 envelope carrying the token in its header and `body` (the
    // operation element as XML text) unchanged in its body. A body that is
    // no XML leaves the body element empty.
    static QDomDocument secureEnvelope(const QString& body, const QString& user, const QString& nonce,
                                       const QString& created, const QString& digest);

    // The operations: the body element and the SOAPAction.
    struct Request
    {
        QString body;
        QString action;
    };
    static Request getCapabilities();
    static Request getProfiles();
    static Request getStreamUri(const QString& profileToken);
    static Request continuousMove(const QString& profileToken, double x, double y, int seconds);
    static Request continuousZoom(const QString& profileToken, double z);
    static Request stop(const QString& profileToken, bool panTilt, bool zoom);

    // The media service address of a capabilities answer: false when it
    // names no Media; an empty address when Media holds no XAddr.
    static bool mediaAddress(const QDomDocument& answer, QString* mediaUrl);
    // The token of each profile of a GetProfiles answer, in order (empty
    // for a profile without one).
    static QStringList profileTokens(const QDomDocument& answer);
    // The stream address of a GetStreamUri answer: false without a Uri.
    static bool streamUri(const QDomDocument& answer, QString* uri);

    // The first of the space-separated addresses of an XAddrs text.
    static QString firstAddress(const QString& xaddrs);
    // Host (fully decoded) and port of the first address of an XAddrs text
    // read as a URL: the address the chain asks. A text that is no URL has
    // an empty host, and an address without a port 80.
    static QString hostOf(const QString& address);
    static quint16 portOf(const QString& address);
};
