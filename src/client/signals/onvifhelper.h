#pragma once

#include "signals/onvifrecords.h"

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
    // cameras in the order they answered.
    QList<OnvifDev> searchDevices(int msec);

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
    // The RTSP address of every media profile that gives one; true when
    // at least one was had.
    bool getStreamUris(QString deviceUrl, QString user, QString password, QList<OnvifStream>* streams);

    // Pan/tilt and zoom of a PTZ service; the answers are not read.
    void ptzMove(QString url, QString token, QString user, QString password, double x, double y, int seconds);
    void ptzStop(QString url, QString token, QString user, QString password, bool panTilt, bool zoom);
    void ptzZoom(QString url, QString token, QString user, QString password, double z);

    // The limits of one exchange in postSoap.
    static constexpr int kPostTimeoutMs = 3000;
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
    // Tests shorten the wait; 0 restores kPostTimeoutMs.
    static void setPostTimeout(int msec);

Q_SIGNALS:
    void findDevice(OnvifDev dev);

private:
    // The answer parsed; a failure is logged and leaves `doc` empty.
    static QDomDocument readAnswer(const QString& answer);

    QNetworkAccessManager manager;
};
