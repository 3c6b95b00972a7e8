#pragma once

#include "signals/onvifrecords.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QEventLoop;

// The console's small ONVIF client: finds cameras by a WS-Discovery Probe
// over UDP multicast, and asks a camera's device and media services for
// its stream addresses over SOAP with a WS-Security UsernameToken. Every
// call runs on the calling thread (the GUI thread); the waits keep the
// event loop running, so the caller must not start a second search from
// inside the first. Stream chains may also run without a wait, several at
// once, on that thread's event loop.
class OnvifHelper : public QObject
{
    Q_OBJECT

public:
    explicit OnvifHelper(QObject* parent = nullptr);
    ~OnvifHelper() override;

    // Probes every network interface and collects the answers for about
    // msec ms, emitting findDevice for each new camera as it answers; the
    // cameras in the order they answered, at most kMaxCameras of them (the
    // rest are named once in the log). The clock is looked at between
    // answers: answers coming faster than they are read do not hold it.
    // When findDevice's slot runs past the time, the answers that came
    // meanwhile are read for at most kLateReadMs more. The event loop runs
    // while it waits for answers.
    QList<OnvifDev> searchDevices(int msec);
    // Ends the search under way at once: searchDevices returns what it had,
    // reporting nothing more.
    void stopSearch();
    static constexpr int kMaxCameras = 1000;
    static constexpr int kLateReadMs = 200;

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
    // 1 MiB; `reply` gets the body of a successful answer.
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
    // stopChains() is called or the helper goes are ended without a call.
    using StreamsDone = std::function<void(const QList<OnvifStream>& streams)>;
    void readStreamsLater(const QString& deviceUrl, const QString& user, const QString& password, int wanted,
                          QDeadlineTimer end, StreamsDone done);
    void stopChains();

    // Pan/tilt and zoom of a PTZ service; the answers are not read.
    void ptzMove(QString url, QString token, QString user, QString password, double x, double y, int seconds);
    void ptzStop(QString url, QString token, QString user, QString password, bool panTilt, bool zoom);
    void ptzZoom(QString url, QString token, QString user, QString password, double z);

    // The limits of one exchange.
    static constexpr int kPostTimeoutMs = 3000;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
    // The limit of a whole stream chain, all its exchanges together.
    static constexpr int kChainTimeoutMs = 10000;
    // Tests shorten the waits; 0 restores kPostTimeoutMs, kChainTimeoutMs.
    static void setPostTimeout(int msec);
    static void setChainTimeout(int msec);

Q_SIGNALS:
    void findDevice(OnvifDev dev);

private:
    class Chain;
    // The body of a successful answer; false when the exchange failed.
    using Answered = std::function<void(bool ok, const QString& answer)>;

    // Posts the envelope; `answered` runs once, on this thread, when the
    // exchange ends, within limitMs and kMaxAnswerBytes. The exchange
    // belongs to `owner`: it ends, without a call, when `owner` goes first.
    void post(const QString& url, const QDomDocument& doc, const QString& action, int limitMs, QObject* owner,
              Answered answered);
    // The answer parsed; a failure is logged and leaves `doc` empty.
    static QDomDocument readAnswer(const QString& answer);
    // The media service address of a capabilities answer; false, logged,
    // when it names none.
    static bool readMediaAddress(const QString& answer, const QString& deviceUrl, QString* mediaUrl);
    // The stream chain, waited for.
    bool readStreams(const QString& deviceUrl, const QString& user, const QString& password, int wanted,
                     QList<OnvifStream>* streams);

    QNetworkAccessManager manager;
    // The chains readStreamsLater started that have not ended.
    QSet<Chain*> m_chains;
    bool m_searchStopped = false;
    QEventLoop* m_searchWait = nullptr;
};
