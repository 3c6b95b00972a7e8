#pragma once

#include "signals/onvifcodec.h"
#include "signals/onvifrecords.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QEventLoop;

// The console's small ONVIF client: finds cameras by a WS-Discovery Probe
// over UDP multicast, and asks a camera's device and media services for
// its stream addresses over SOAP with a WS-Security UsernameToken. Every
// call runs on the calling thread (the GUI thread); the waits keep the
// event loop running, so the caller must not start a second search from
// inside the first. Stream chains may also run without a wait, several at
// once, on that thread's event loop.
//
// Requests go over HTTP/1.1 on sockets of its own: every answer is cut at
// kMaxAnswerBytes as its bytes arrive, whatever its framing, and ending an
// exchange closes its socket at once, waiting on no peer. Answers are read
// a slice of the thread's time at a time (kReadSliceMs), so that reading
// them never holds the window for long. Every answer's first kFirstReadMs
// of reading are had in turns (kReadShareMs each), so that a camera's cheap
// answer is never kept waiting behind another's costly one; the costly
// ones are then read in the order their chains started, so that an end
// cuts off the last of them, not every one.
class OnvifHelper : public QObject
{
    Q_OBJECT

public:
    explicit OnvifHelper(QObject* parent = nullptr);
    ~OnvifHelper() override;

    // Probes every network interface and collects the answers for about
    // msec ms, emitting findDevice for each new camera as it answers; the
    // cameras in the order they answered, at most kMaxCameras of them (the
    // rest are named once in the log). One host (the sender of answers)
    // names at most kMaxCamerasPerHost cameras, each with its rank among
    // them, and has at most kMaxAnswersPerHost of its answers read. The
    // clock is looked at between answers: answers coming faster than they
    // are read do not hold it. When findDevice's slot runs past the time,
    // the answers that came meanwhile are read for at most kLateReadMs
    // more. The event loop runs while it waits for answers.
    QList<OnvifDev> searchDevices(int msec);
    // Ends the search under way at once: searchDevices returns what it had,
    // reporting nothing more.
    void stopSearch();
    static constexpr int kMaxCameras = 1000;
    // Recorders and encoders answer once per channel; the largest have 64
    // channels, and some name the recorder itself beside them or each
    // channel once more on another address. Twice that is room for all of
    // them, and an eighth of what a search lists, however many one host
    // names.
    static constexpr int kMaxCamerasPerHost = 128;
    // A camera answers each Probe (one per link) once or twice: four
    // answers of each camera a host may name, and the rest of what it
    // sends is not read.
    static constexpr int kMaxAnswersPerHost = 4 * kMaxCamerasPerHost;
    static constexpr int kLateReadMs = 200;
    // The answers that may wait to be read: room for those of kMaxCameras
    // cameras, a few kilobytes each.
    static constexpr int kDiscoveryBufferBytes = kMaxCameras * 4 * 1024;

    // The element search every answer is read with (see OnvifCodec).
    static QDomElement findElement(QDomNode node, QString name);

    // The parts of a UsernameToken: a fresh 16-byte nonce (Base64; empty
    // when no random bytes can be had), the time now, and their digest.
    QString createNonce();
    QString createdTime();
    QString passwordDigest(QString nonce, QString created, QString password);
    // An envelope around `body` with a fresh token; an empty document when
    // no nonce can be made.
    QDomDocument buildSecureEnvelope(QString body, QString user, QString password);
    // Posts the envelope and waits for the answer, at most 3000 ms and
    // 1 MiB; `reply` gets the body of a successful answer. Only "http"
    // addresses are asked.
    bool postSoap(QString url, QDomDocument doc, QString action, QString* reply);

    // The media service address named by the device service.
    bool getMediaAddress(QString deviceUrl, QString user, QString password, OnvifServices& services);
    // The RTSP address of every media profile that gives one, of the first
    // kMaxProfiles profiles; true when at least one was had.
    bool getStreamUris(QString deviceUrl, QString user, QString password, QList<OnvifStream>* streams);
    // The same chain, ended by the first profile that gives an address:
    // all it takes to know that the camera serves a stream to these
    // credentials.
    bool getFirstStreamUri(QString deviceUrl, QString user, QString password, OnvifStream* stream);
    // A camera's profiles asked for their addresses: each answer may be up
    // to kMaxAnswerBytes, and a camera may list thousands of profiles.
    static constexpr int kMaxProfiles = 64;

    // The stream chain without a wait: returns at once, and `done` runs
    // later, once, on this thread, with the streams had (none when the chain
    // failed), at most `wanted` of them. The chain ends by its own limit or
    // by `end`, whichever comes first. Chains still under way when
    // stopChains() or stopChain() is called or the helper goes are ended
    // without a call. Returns the chain's number.
    using StreamsDone = std::function<void(const QList<OnvifStream>& streams)>;
    int readStreamsLater(const QString& deviceUrl, const QString& user, const QString& password, int wanted,
                         QDeadlineTimer end, StreamsDone done);
    void stopChains();
    void stopChain(int chain);
    // How long the chain has waited for its camera's answer under way, in
    // ms; -1 while it waits for none (the answer is in and being read).
    qint64 chainWaitMs(int chain) const;

    // The bytes of answers the helper holds now, and the most it held.
    qint64 heldBytes() const { return m_held; }
    qint64 peakHeldBytes() const { return m_peakHeld; }

    // Pan/tilt and zoom of a PTZ service; the answers are not read.
    void ptzMove(QString url, QString token, QString user, QString password, double x, double y, int seconds);
    void ptzStop(QString url, QString token, QString user, QString password, bool panTilt, bool zoom);
    void ptzZoom(QString url, QString token, QString user, QString password, double z);

    // The limits of one exchange.
    static constexpr int kPostTimeoutMs = 3000;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
    // What a socket reads ahead of the answer's reader.
    static constexpr qint64 kSocketBufferBytes = 64 * 1024;
    // The longest stretch of reading answers (and discovery datagrams)
    // between turns of the event loop.
    static constexpr int kReadSliceMs = 20;
    // One answer's turn of reading, before the next answer's, and the
    // processor time of reading every answer has in turns.
    static constexpr int kReadShareMs = 2;
    static constexpr int kFirstReadMs = 20;
    // The limit of a whole stream chain, all its exchanges together.
    static constexpr int kChainTimeoutMs = 10000;
    // Tests shorten the waits; 0 restores kPostTimeoutMs, kChainTimeoutMs.
    static void setPostTimeout(int msec);
    static void setChainTimeout(int msec);
    // Tests set the slice; a negative value restores kReadSliceMs, and 0
    // reads the smallest piece per turn.
    static void setReadSlice(int msec);

Q_SIGNALS:
    void findDevice(OnvifDev dev);

private:
    class Chain;
    class Exchange;
    // Whether the exchange succeeded; the body (when no reading was asked
    // for) or the answer's reader (read whole, or refused).
    using Answered = std::function<void(bool ok, const QByteArray& body, const OnvifAnswerReader* reading)>;
    // The limits of one exchange: how long the camera may take to send its
    // whole answer; by when the answer must have been read; and its place
    // among the costly answers being read (the lower first).
    struct Limits
    {
        int waitMs;
        QDeadlineTimer readEnd;
        qint64 order;
    };

    // Posts the envelope; `answered` runs once, on this thread, when the
    // exchange ends, within the limits and kMaxAnswerBytes. With `reading`,
    // the answer is read as it comes for what that answer holds. The
    // exchange belongs to `owner`: it ends, without a call, when `owner`
    // goes first. Returns the exchange.
    Exchange* post(const QString& url, const QDomDocument& doc, const QString& action, const Limits& limits,
                   QObject* owner, std::optional<OnvifCodec::Answer> reading, Answered answered);
    // The media service address of a capabilities answer; false, logged,
    // when it names none.
    static bool readMediaAddress(const OnvifAnswerReader* answer, const QString& deviceUrl, QString* mediaUrl);
    // The stream chain, waited for.
    bool readStreams(const QString& deviceUrl, const QString& user, const QString& password, int wanted,
                     QList<OnvifStream>* streams);

    // Answers being read, a slice at a time: in turns, then in order.
    void wantReading(Exchange* exchange);
    void readSlice();
    void forget(Exchange* exchange);
    void noteHeld(qint64 change);

    QList<Exchange*> m_turns;   // within their first reading, the next to have its turn first
    QList<Exchange*> m_inOrder; // past it, in the order they are read
    quint64 m_nextExchange = 0;
    QTimer m_readTimer;
    qint64 m_held = 0;
    qint64 m_peakHeld = 0;
    // The chains readStreamsLater started that have not ended, by number.
    QHash<int, Chain*> m_chains;
    int m_nextChain = 1;
    bool m_searchStopped = false;
    QEventLoop* m_searchWait = nullptr;
};
