#pragma once

#include "signals/onvifrecords.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

// The console's small ONVIF client: finds cameras by a WS-Discovery Probe
// over UDP multicast, and asks a camera's device and media services for
// its stream addresses over SOAP with a WS-Security UsernameToken. Every
// call runs on the calling thread (the GUI thread); the waits keep the
// event loop running, so the caller must not start a second one from
// inside the first.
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
    // meanwhile are read for at most kLateReadMs more.
    QList<OnvifDev> searchDevices(int msec);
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
    // Posts the envelope and waits for the answer, at most 3000 ms (less
    // when the stream chain's time runs out first) and 1 MiB; `reply` gets
    // the body of a successful answer.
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

    // Pan/tilt and zoom of a PTZ service; the answers are not read.
    void ptzMove(QString url, QString token, QString user, QString password, double x, double y, int seconds);
    void ptzStop(QString url, QString token, QString user, QString password, bool panTilt, bool zoom);
    void ptzZoom(QString url, QString token, QString user, QString password, double z);

    // The limits of one exchange in postSoap.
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
    // The answer parsed; a failure is logged and leaves `doc` empty.
    static QDomDocument readAnswer(const QString& answer);
    // The stream chain, ended once `wanted` streams were had.
    bool readStreams(const QString& deviceUrl, const QString& user, const QString& password, int wanted,
                     QList<OnvifStream>* streams);

    QNetworkAccessManager manager;
    // When the stream chain under way must end; forever outside one.
    QDeadlineTimer m_chainEnd{QDeadlineTimer::Forever};
};
