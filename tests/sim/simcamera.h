#pragma once

#include "simnode.h"
#include "simxml.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QTimer;
class QUdpSocket;
class QXmlStreamWriter;

// A simulated ONVIF network camera: its device and media services over
// HTTP (SOAP 1.2 with a WS-Security UsernameToken, checked as a camera
// checks it: digest of its password, creation time within minutes of its
// own clock, no nonce twice), and its answer to WS-Discovery Probes. Its
// answers are shaped as cameras shape them; every request is logged with
// its operation as command.
class SimCamera : public SimNode
{
    Q_OBJECT

public:
    enum Operation : quint32 {
        Unknown = 0,
        GetCapabilities = 1,
        GetProfiles = 2,
        GetStreamUri = 3,
        ContinuousMove = 4,
        Stop = 5,
    };

    // Misbehaviours of its discovery answer.
    enum class Discovery {
        Plain,
        Silent,      // hears the Probe, answers nothing
        Garbage,     // answers with bytes that are no XML
        TwoMatches,  // two ProbeMatch elements, another address in the second
        EmptyXAddrs, // a match without an address
        TwoXAddrs,   // two addresses in XAddrs, its own first
        Repeated,    // every answer sent twice
        Flood,       // every Probe answered by a flood of matches (see floodCameras)
        Attributes,  // its answer's endpoint reference holds one element of attributeFlood attributes
    };

    // How its answers are written, as firmware of different makes writes
    // them: the prefix of the SOAP envelope ("SOAP-ENV", "env", "s") and of
    // discovery ("d", "wsdd"); extension elements (further services in
    // the capabilities, a vendor's elements in them, in each profile and in
    // the stream answer); an XML declaration naming utf-16 over the answer's
    // UTF-8 bytes; and names in GBK bytes (a profile's, the device's) in an
    // answer declared UTF-8.
    struct Dialect
    {
        QString envelope = QStringLiteral("SOAP-ENV");
        QString discovery = QStringLiteral("d");
        bool extensions = false;
        bool utf16Declared = false;
        bool gbkNames = false;
    };

    struct Profile
    {
        QString token;
        QString uri;
        bool failing = false; // GetStreamUri for it answers with a fault
    };

    struct Config
    {
        QString user = QStringLiteral("admin");
        QString password;
        QString hardware;  // model name in its hardware scope; none when empty
        QString name;      // its name scope
        QList<Profile> profiles;
        int clockSkewSec = 0; // its clock, ahead of UTC by this much
        bool noMedia = false; // capabilities without a Media section
        Discovery discovery = Discovery::Plain;
        int discoveryDelayMs = 0; // pause before each discovery answer
        // The host its discovery answer names in place of its address (a
        // camera known by name); its own address when empty.
        QString xaddrsHost;
        // Flood: matches of this many addresses of its own in turn, each
        // another camera's to the console, sent as fast as the socket
        // takes them for floodMs after each Probe; with no time, each
        // address once (a host that announces that many).
        int floodCameras = 1500;
        int floodMs = 20000;
        // Flood: each address sent this many times in a row before the
        // next (with no time, each address this many times).
        int floodRepeats = 1;
        // Flood: each address sent from a host of its own (floodHost),
        // as many cameras would send them.
        bool floodHosts = false;
        // Flood: about this many bytes of small elements in every match's
        // reference parameters, a datagram far costlier to read than to send.
        int floodPadBytes = 0;
        // Its answer to attributeFloodOperation (and, with
        // Discovery::Attributes, its discovery answer) holds one element of
        // this many attributes, 9 bytes each, of names all different: an
        // answer far costlier to parse than to send. Read whole, the answer
        // would be a good one.
        int attributeFlood = 0;
        Operation attributeFloodOperation = GetCapabilities;
        // Every answer the slowest to read that stays under 1 MiB: padded
        // with elements of 255 prefixed attributes, all names different.
        bool costlyAnswers = false;
        Dialect dialect;
    };

    static constexpr const char* kDevicePath = "/onvif/device_service";
    static constexpr const char* kMediaPath = "/onvif/Media";

    explicit SimCamera(QObject* parent = nullptr);

    void setConfig(const Config& config);
    Config config() const;
    // After listen(): its device service address, as discovery names it.
    QString deviceUrl() const;
    QString mediaUrl() const;

    // Answers Probes from this machine, from a socket on its own address.
    // Only inside the private network namespace (joining a group sends a
    // membership report on the link); false outside it.
    bool answerDiscovery();
    int discoveryReplies() const;
    // The Probes it heard, as they came.
    QList<QByteArray> probes() const;
    // The address the n-th camera of a flood is named by (it ends in n),
    // and, with floodHosts, the host it answers from.
    QString floodAddress(int n) const;
    QHostAddress floodHost(int n) const;

    // An answer to this operation that never ends (until the connection
    // closes), for the size limits, framed one way or another.
    enum class Endless {
        None,
        UntilClose,     // a body without a length, ended by the close
        Chunked,        // chunks of 64 KiB without end
        TinyChunks,     // chunks of one byte
        Announced,      // announces a length past any limit, and sends it
        Head,           // headers without end
        ChunkExtension, // one chunk size line without end
        Trailers,       // trailers without end after the last chunk
    };
    void setEndlessAnswer(Operation op, Endless how);
    void setEndlessAnswer(Operation op, bool on) { setEndlessAnswer(op, on ? Endless::UntilClose : Endless::None); }
    // The bytes of endless answers it has sent.
    qint64 endlessBytes() const;
    // Why requests were refused, in order ("user", "digest", "clock",
    // "replay", "token", "xml").
    QStringList refusals() const;

    // A whole HTTP answer, for scripting garbage with SimFault::raw.
    static QByteArray httpAnswer(int status, const QByteArray& body);

    // A logged request, read the camera's way.
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool xmlOk = false;
        SimXmlElement envelope;
        // The operation element of the body (a default element when none).
        SimXmlElement operation() const;
    };
    static Request readRequest(const QByteArray& frame);

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;
    int requestSize(QTcpSocket* connection, const QByteArray& buf, int pos) const override;

private:
    void onProbe();
    QByteArray probeAnswer(const QString& relatesTo, const Config& config) const;
    // The attributes of Config::attributeFlood: a marker written into the
    // open element, which withAttributeFlood turns into them.
    static void writeAttributeFlood(QXmlStreamWriter& w, int count);
    static QByteArray withAttributeFlood(QByteArray answer);
    // The answer padded as Config::costlyAnswers has it.
    QByteArray costly(const QByteArray& answer, const Dialect& dialect);
    // Starts (or prolongs) the flood of answers to a Probe.
    void flood(const QString& relatesTo, const QHostAddress& to, quint16 port, const Config& config);
    void floodBurst();
    // The refusal reason of the request's token, or empty when it passes.
    QString checkToken(const Request& request, const Config& config);
    void streamEndless(QTcpSocket* connection, Endless how);
    void refuse(QTcpSocket* connection, quint32 op, const QString& reason, const QByteArray& subcode);

    Config m_config;
    QHash<quint32, Endless> m_endless;
    // The elements costly answers are padded with, made as they are first
    // needed: their bytes, where each ends, and the next attribute name.
    QByteArray m_costlyPad;
    QVector<int> m_costlyEnds;
    int m_costlyNames = 0;
    qint64 m_endlessBytes = 0;
    QStringList m_refusals;
    QHash<QByteArray, QDateTime> m_nonces; // nonce -> when it was first seen
    QList<QByteArray> m_probes;
    int m_discoveryReplies = 0;
    QUdpSocket* m_groupSocket = nullptr;
    QUdpSocket* m_answerSocket = nullptr;
    QUdpSocket* m_floodSocket = nullptr; // on every address, for floodHosts
    // The flood under way: the parts of its answer around the number of the
    // address, where it goes, when it ends, how many addresses and the next.
    QTimer* m_floodTimer = nullptr;
    QByteArray m_floodHead;
    QByteArray m_floodTail;
    int m_floodCameras = 1;
    int m_floodRepeats = 1;
    int m_floodRepeat = 0;
    bool m_floodHosts = false;
    bool m_floodOnce = false;
    int m_floodSent = 0;
    QHostAddress m_floodTo;
    quint16 m_floodPort = 0;
    qint64 m_floodEndMs = 0;
    int m_floodNext = 0;
};
