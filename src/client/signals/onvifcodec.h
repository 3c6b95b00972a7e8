#pragma once

#include "signals/onvifanswerreader.h"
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

    // What is read of each answer, as findElement would find it in the
    // parsed document; read a piece at a time by OnvifAnswerReader.
    enum class Answer { Capabilities, Profiles, StreamUri };
    static OnvifAnswerReader::Query query(Answer answer);
    // From a reader of that answer that has read it whole (any other
    // reads as an answer naming nothing):
    // the media service address of a capabilities answer: false when it
    // names no Media; an empty address when Media holds no XAddr;
    static bool mediaAddress(const OnvifAnswerReader& answer, QString* mediaUrl);
    // the token of each profile of a GetProfiles answer, in order (empty
    // for a profile without one);
    static QStringList profileTokens(const OnvifAnswerReader& answer);
    // the stream address of a GetStreamUri answer: false without a Uri.
    static bool streamUri(const OnvifAnswerReader& answer, QString* uri);
    // A whole answer read at once (the console reads them a piece at a
    // time): the reader's end state.
    static OnvifAnswerReader::State readWhole(OnvifAnswerReader* reader, const QByteArray& bytes);

    // The first of the space-separated addresses of an XAddrs text.
    static QString firstAddress(const QString& xaddrs);
    // Host (fully decoded) and port of the first address of an XAddrs text
    // read as a URL: the address the chain asks. A text that is no URL has
    // an empty host, and an address without a port 80.
    static QString hostOf(const QString& address);
    static quint16 portOf(const QString& address);
};
