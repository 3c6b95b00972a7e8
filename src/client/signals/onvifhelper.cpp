#include "signals/onvifhelper.h"

#include "common/logging.h"
#include "platform/sodiumlib.h"
#include "signals/onvifcodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>

#include <sodium.h>

namespace {

int g_postTimeoutMs = OnvifHelper::kPostTimeoutMs;
int g_chainTimeoutMs = OnvifHelper::kChainTimeoutMs;

// An address for the log: never with a user name or password in it.
QString loggable(const QString& url)
{
    return QUrl(url).toDisplayString(QUrl::RemoveUserInfo);
}

} // namespace

OnvifHelper::OnvifHelper(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<OnvifDev>("OnvifDev");
    // Tokens go to the camera and nowhere else, whatever proxy the
    // environment names.
    manager.setProxy(QNetworkProxy::NoProxy);
}

OnvifHelper::~OnvifHelper() = default;

void OnvifHelper::setPostTimeout(int msec)
{
    g_postTimeoutMs = msec > 0 ? msec : kPostTimeoutMs;
}

void OnvifHelper::setChainTimeout(int msec)
{
    g_chainTimeoutMs = msec > 0 ? msec : kChainTimeoutMs;
}

QList<OnvifDev> OnvifHelper::searchDevices(int msec)
{
    QList<OnvifDev> found;
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, OnvifCodec::kDiscoveryPort,
                     QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCWarning(lcSignals).noquote() << "ONVIF搜索端口绑定失败：" << socket.errorString();
        return found;
    }
    const QHostAddress group(QString::fromLatin1(OnvifCodec::kDiscoveryGroup));
    const QByteArray probe = OnvifCodec::probe(QUuid::createUuid());
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        socket.setMulticastInterface(iface);
        socket.joinMulticastGroup(group, iface);
        socket.writeDatagram(probe, group, OnvifCodec::kDiscoveryPort);
    }

    // One datagram at a time, the clock looked at before each: answers that
    // come faster than they are read would otherwise keep the search going
    // for as long as they come. What the slot connected to findDevice does
    // with a camera may outlast the search's time; the answers that came
    // meanwhile are still read then, for at most kLateReadMs, and their
    // cameras reported after.
    QElapsedTimer clock;
    clock.start();
    bool overran = false; // the last camera's slot ran past the time
    QElapsedTimer late;   // since then
    QList<OnvifDev> unreported;
    QSet<QString> known;
    bool capped = false;
    for (;;) {
        if (clock.elapsed() >= msec) {
            if (!overran)
                break;
            if (!late.isValid())
                late.start();
            if (late.elapsed() >= kLateReadMs || !socket.hasPendingDatagrams())
                break;
        } else if (!socket.hasPendingDatagrams()) {
            socket.waitForReadyRead(200);
            continue;
        }
        const QByteArray datagram = socket.receiveDatagram().data();
        OnvifDev dev;
        const OnvifCodec::Reply reply = OnvifCodec::readProbeMatch(datagram, &dev);
        if (reply == OnvifCodec::Reply::NotXml) {
            qCWarning(lcSignals).noquote() << "Failed to parse discovery response:" << QString::fromUtf8(datagram);
            continue;
        }
        if (reply != OnvifCodec::Reply::Camera || known.contains(dev.xaddrs))
            continue;
        if (found.size() >= kMaxCameras) {
            if (!capped)
                qCWarning(lcSignals).noquote()
                    << QStringLiteral("ONVIF搜索到的摄像头超过%1个，其余不再列出").arg(kMaxCameras);
            capped = true;
            continue;
        }
        known.insert(dev.xaddrs);
        found.append(dev);
        if (late.isValid()) {
            unreported.append(dev);
            continue;
        }
        emit findDevice(dev);
        QCoreApplication::processEvents();
        overran = clock.elapsed() >= msec;
    }
    for (const OnvifDev& dev : qAsConst(unreported)) {
        emit findDevice(dev);
        QCoreApplication::processEvents();
    }
    return found;
}

QDomElement OnvifHelper::findElement(QDomNode node, QString name)
{
    return OnvifCodec::findElement(node, name);
}

QString OnvifHelper::createNonce()
{
    // The nonce guards the token against replay: every byte value equally
    // likely, from the system's generator.
    if (!SodiumLib::ready()) {
        qCWarning(lcSignals) << "无法生成ONVIF随机数";
        return QString();
    }
    QByteArray nonce(16, '\0');
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    return OnvifCodec::nonceText(nonce);
}

QString OnvifHelper::createdTime()
{
    return OnvifCodec::createdText(QDateTime::currentDateTimeUtc());
}

QString OnvifHelper::passwordDigest(QString nonce, QString created, QString password)
{
    return OnvifCodec::passwordDigest(nonce, created, password);
}

QDomDocument OnvifHelper::buildSecureEnvelope(QString body, QString user, QString password)
{
    const QString nonce = createNonce();
    if (nonce.isEmpty())
        return QDomDocument();
    const QString created = createdTime();
    return OnvifCodec::secureEnvelope(body, user, nonce, created, passwordDigest(nonce, created, password));
}

bool OnvifHelper::postSoap(QString url, QDomDocument doc, QString action, QString* reply)
{
    if (doc.documentElement().isNull()) {
        qCWarning(lcSignals).noquote() << "ONVIF请求没有内容，未发送：" << loggable(url);
        return false;
    }
    int limitMs = g_postTimeoutMs;
    if (!m_chainEnd.isForever()) {
        const qint64 left = m_chainEnd.remainingTime();
        if (left <= 0) {
            qCWarning(lcSignals).noquote() << "ONVIF取流超时，不再请求：" << loggable(url) << action
                                           << g_chainTimeoutMs << "ms";
            return false;
        }
        limitMs = int(qMin<qint64>(limitMs, left));
    }
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/soap+xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", action.toUtf8());
    QNetworkReply* answer = manager.post(request, doc.toByteArray(1));

    // The whole exchange, a trickling answer included, gets one time limit,
    // and the answer one size limit; either aborts it.
    enum class Abort { None, Timeout, TooLarge } aborted = Abort::None;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(answer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        aborted = Abort::Timeout;
        answer->abort();
    });
    auto checkSize = [&] {
        const qint64 announced = answer->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (aborted == Abort::None && (answer->bytesAvailable() > kMaxAnswerBytes || announced > kMaxAnswerBytes)) {
            aborted = Abort::TooLarge;
            answer->abort();
        }
    };
    // Bound to the loop, so that nothing of this frame is reached once it returns.
    connect(answer, &QNetworkReply::metaDataChanged, &loop, checkSize);
    connect(answer, &QNetworkReply::readyRead, &loop, checkSize);
    timer.start(limitMs);
    if (!answer->isFinished())
        loop.exec();
    timer.stop();

    bool ok = false;
    if (aborted == Abort::Timeout) {
        qCWarning(lcSignals).noquote() << "ONVIF请求超时：" << loggable(url) << action << limitMs << "ms";
    } else if (aborted == Abort::TooLarge) {
        qCWarning(lcSignals).noquote() << "ONVIF应答超过" << kMaxAnswerBytes << "字节：" << loggable(url) << action;
    } else if (answer->error() != QNetworkReply::NoError) {
        // Not the error text: it repeats the address whole, user name and all.
        qCWarning(lcSignals).noquote() << "ONVIF请求失败：" << loggable(url) << action
                                       << answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                                       << QStringLiteral("(%1)").arg(int(answer->error()));
    } else {
        *reply = QString::fromUtf8(answer->readAll());
        ok = true;
    }
    answer->deleteLater();
    return ok;
}

QDomDocument OnvifHelper::readAnswer(const QString& answer)
{
    QDomDocument doc;
    QString error;
    if (!OnvifCodec::parse(answer, &doc, &error))
        qCWarning(lcSignals).noquote() << QStringLiteral("ONVIF应答无法解析：%1（%2字符）").arg(error).arg(answer.size());
    return doc;
}

bool OnvifHelper::getMediaAddress(QString deviceUrl, QString user, QString password, OnvifServices& services)
{
    const OnvifCodec::Request request = OnvifCodec::getCapabilities();
    QString answer;
    if (!postSoap(deviceUrl, buildSecureEnvelope(request.body, user, password), request.action, &answer))
        return false;
    QString mediaUrl;
    if (!OnvifCodec::mediaAddress(readAnswer(answer), &mediaUrl)) {
        qCWarning(lcSignals).noquote() << "ONVIF设备没有媒体服务：" << loggable(deviceUrl);
        return false;
    }
    services.deviceUrl = deviceUrl;
    services.mediaUrl = mediaUrl;
    return true;
}

bool OnvifHelper::getStreamUris(QString deviceUrl, QString user, QString password, QList<OnvifStream>* streams)
{
    return readStreams(deviceUrl, user, password, kMaxProfiles, streams);
}

bool OnvifHelper::getFirstStreamUri(QString deviceUrl, QString user, QString password, OnvifStream* stream)
{
    QList<OnvifStream> streams;
    if (!readStreams(deviceUrl, user, password, 1, &streams))
        return false;
    *stream = streams.first();
    return true;
}

bool OnvifHelper::readStreams(const QString& deviceUrl, const QString& user, const QString& password, int wanted,
                              QList<OnvifStream>* streams)
{
    // Besides each exchange's own limit, the chain has one for all of them:
    // a camera answering each of its many profiles just within the
    // exchange's limit would otherwise hold the dialog for minutes.
    m_chainEnd = QDeadlineTimer(g_chainTimeoutMs);
    const auto chainEnded = qScopeGuard([this] { m_chainEnd = QDeadlineTimer(QDeadlineTimer::Forever); });
    OnvifServices services;
    if (!getMediaAddress(deviceUrl, user, password, services))
        return false;
    const OnvifCodec::Request profiles = OnvifCodec::getProfiles();
    QString answer;
    if (!postSoap(services.mediaUrl, buildSecureEnvelope(profiles.body, user, password), profiles.action, &answer))
        return false;
    QStringList tokens = OnvifCodec::profileTokens(readAnswer(answer));
    answer.clear();
    if (tokens.size() > kMaxProfiles) {
        qCWarning(lcSignals).noquote() << QStringLiteral("ONVIF设备有%1个媒体配置，只读取前%2个：%3")
                                              .arg(tokens.size())
                                              .arg(kMaxProfiles)
                                              .arg(loggable(deviceUrl));
        tokens.erase(tokens.begin() + kMaxProfiles, tokens.end());
    }
    int had = 0;
    for (const QString& token : qAsConst(tokens)) {
        const OnvifCodec::Request request = OnvifCodec::getStreamUri(token);
        QString streamAnswer;
        if (!postSoap(services.mediaUrl, buildSecureEnvelope(request.body, user, password), request.action,
                      &streamAnswer)) {
            if (m_chainEnd.hasExpired())
                break;
            continue;
        }
        OnvifStream stream;
        if (!OnvifCodec::streamUri(readAnswer(streamAnswer), &stream.uri)) {
            qCWarning(lcSignals).noquote() << "ONVIF应答中没有码流地址：" << token;
            continue;
        }
        stream.token = token;
        streams->append(stream);
        if (++had >= wanted)
            break;
    }
    return !streams->isEmpty();
}

void OnvifHelper::ptzMove(QString url, QString token, QString user, QString password, double x, double y,
                          int seconds)
{
    const OnvifCodec::Request request = OnvifCodec::continuousMove(token, x, y, seconds);
    QString answer;
    postSoap(url, buildSecureEnvelope(request.body, user, password), request.action, &answer);
}

void OnvifHelper::ptzStop(QString url, QString token, QString user, QString password, bool panTilt, bool zoom)
{
    const OnvifCodec::Request request = OnvifCodec::stop(token, panTilt, zoom);
    QString answer;
    postSoap(url, buildSecureEnvelope(request.body, user, password), request.action, &answer);
}

void OnvifHelper::ptzZoom(QString url, QString token, QString user, QString password, double z)
{
    const OnvifCodec::Request request = OnvifCodec::continuousZoom(token, z);
    QString answer;
    postSoap(url, buildSecureEnvelope(request.body, user, password), request.action, &answer);
}
