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

#include <memory>
#include <utility>

namespace {

int g_postTimeoutMs = OnvifHelper::kPostTimeoutMs;
int g_chainTimeoutMs = OnvifHelper::kChainTimeoutMs;

// An address for the log: never with a user name or password in it.
QString loggable(const QString& url)
{
    return QUrl(url).toDisplayString(QUrl::RemoveUserInfo);
}

} // namespace

// One stream chain under way: GetCapabilities, GetProfiles, then
// GetStreamUri for each profile until `wanted` streams were had; each
// exchange starts when the one before it has ended, on the event loop.
class OnvifHelper::Chain : public QObject
{
public:
    Chain(OnvifHelper* helper, QObject* parent, const QString& deviceUrl, const QString& user,
          const QString& password, int wanted, QDeadlineTimer end);
    // `done` runs once, when the chain ends.
    void start(StreamsDone done);

private:
    using Step = void (Chain::*)(bool ok, const QString& answer);
    void ask(const QString& url, const OnvifCodec::Request& request, Step next);
    void capabilitiesAnswered(bool ok, const QString& answer);
    void profilesAnswered(bool ok, const QString& answer);
    void askNextStream();
    void streamAnswered(bool ok, const QString& answer);
    void finish();

    OnvifHelper* const m_helper;
    const QString m_deviceUrl;
    const QString m_user;
    const QString m_password;
    const int m_wanted;
    QDeadlineTimer m_end;
    StreamsDone m_done;
    QString m_mediaUrl;
    QStringList m_tokens;
    int m_nextToken = 0;
    QList<OnvifStream> m_streams;
};

OnvifHelper::Chain::Chain(OnvifHelper* helper, QObject* parent, const QString& deviceUrl, const QString& user,
                          const QString& password, int wanted, QDeadlineTimer end)
    : QObject(parent),
      m_helper(helper),
      m_deviceUrl(deviceUrl),
      m_user(user),
      m_password(password),
      m_wanted(wanted),
      m_end(g_chainTimeoutMs, Qt::PreciseTimer)
{
    // Besides each exchange's own limit, the chain has one for all of them
    // (a camera answering each of its many profiles just within the
    // exchange's limit would otherwise hold the search for minutes), and
    // the caller may end it sooner.
    if (end < m_end)
        m_end = end;
}

void OnvifHelper::Chain::start(StreamsDone done)
{
    m_done = std::move(done);
    ask(m_deviceUrl, OnvifCodec::getCapabilities(), &Chain::capabilitiesAnswered);
}

void OnvifHelper::Chain::ask(const QString& url, const OnvifCodec::Request& request, Step next)
{
    int limitMs = g_postTimeoutMs;
    const qint64 left = m_end.remainingTime();
    if (left <= 0) {
        qCWarning(lcSignals).noquote() << "ONVIF取流超时，不再请求：" << loggable(url) << request.action;
        (this->*next)(false, QString());
        return;
    }
    limitMs = int(qMin<qint64>(limitMs, left));
    m_helper->post(url, m_helper->buildSecureEnvelope(request.body, m_user, m_password), request.action, limitMs, this,
                   [this, next](bool ok, const QString& answer) { (this->*next)(ok, answer); });
}

void OnvifHelper::Chain::capabilitiesAnswered(bool ok, const QString& answer)
{
    if (!ok || !readMediaAddress(answer, m_deviceUrl, &m_mediaUrl)) {
        finish();
        return;
    }
    ask(m_mediaUrl, OnvifCodec::getProfiles(), &Chain::profilesAnswered);
}

void OnvifHelper::Chain::profilesAnswered(bool ok, const QString& answer)
{
    if (!ok) {
        finish();
        return;
    }
    m_tokens = OnvifCodec::profileTokens(readAnswer(answer));
    if (m_tokens.size() > kMaxProfiles) {
        qCWarning(lcSignals).noquote() << QStringLiteral("ONVIF设备有%1个媒体配置，只读取前%2个：%3")
                                              .arg(m_tokens.size())
                                              .arg(kMaxProfiles)
                                              .arg(loggable(m_deviceUrl));
        m_tokens.erase(m_tokens.begin() + kMaxProfiles, m_tokens.end());
    }
    askNextStream();
}

void OnvifHelper::Chain::askNextStream()
{
    if (m_streams.size() >= m_wanted || m_nextToken >= m_tokens.size()) {
        finish();
        return;
    }
    ask(m_mediaUrl, OnvifCodec::getStreamUri(m_tokens.at(m_nextToken++)), &Chain::streamAnswered);
}

void OnvifHelper::Chain::streamAnswered(bool ok, const QString& answer)
{
    // A failed profile is skipped, unless the chain's time is out.
    if (!ok) {
        if (m_end.hasExpired())
            finish();
        else
            askNextStream();
        return;
    }
    const QString& token = m_tokens.at(m_nextToken - 1);
    OnvifStream stream;
    if (OnvifCodec::streamUri(readAnswer(answer), &stream.uri)) {
        stream.token = token;
        m_streams.append(stream);
    } else {
        qCWarning(lcSignals).noquote() << "ONVIF应答中没有码流地址：" << token;
    }
    askNextStream();
}

void OnvifHelper::Chain::finish()
{
    const StreamsDone done = std::exchange(m_done, nullptr);
    if (done)
        done(m_streams);
}

OnvifHelper::OnvifHelper(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<OnvifDev>("OnvifDev");
    // Tokens go to the camera and nowhere else, whatever proxy the
    // environment names.
    manager.setProxy(QNetworkProxy::NoProxy);
}

OnvifHelper::~OnvifHelper()
{
    // Before the network manager goes: their replies are its.
    stopChains();
}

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
    //
    // While no answer is pending, the event loop runs: the window repaints,
    // and what findDevice's slot started (stream chains) goes on.
    QEventLoop wait;
    QTimer tick;
    tick.setSingleShot(true);
    connect(&tick, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(&socket, &QUdpSocket::readyRead, &wait, &QEventLoop::quit);
    m_searchStopped = false;
    m_searchWait = &wait;
    const auto waitGone = qScopeGuard([this] { m_searchWait = nullptr; });
    QElapsedTimer clock;
    clock.start();
    bool overran = false; // the last camera's slot ran past the time
    QElapsedTimer late;   // since then
    QList<OnvifDev> unreported;
    QSet<QString> known;
    bool capped = false;
    for (;;) {
        if (m_searchStopped)
            return found;
        if (clock.elapsed() >= msec) {
            if (!overran)
                break;
            if (!late.isValid())
                late.start();
            if (late.elapsed() >= kLateReadMs || !socket.hasPendingDatagrams())
                break;
        } else if (!socket.hasPendingDatagrams()) {
            tick.start(int(qMax<qint64>(1, msec - clock.elapsed())));
            // At once, and -1, once the application is quitting.
            if (wait.exec() < 0)
                return found;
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
        if (m_searchStopped)
            break;
        emit findDevice(dev);
        QCoreApplication::processEvents();
    }
    return found;
}

void OnvifHelper::stopSearch()
{
    m_searchStopped = true;
    if (m_searchWait)
        m_searchWait->quit();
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

void OnvifHelper::post(const QString& url, const QDomDocument& doc, const QString& action, int limitMs,
                       QObject* owner, Answered answered)
{
    if (doc.documentElement().isNull()) {
        qCWarning(lcSignals).noquote() << "ONVIF请求没有内容，未发送：" << loggable(url);
        answered(false, QString());
        return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/soap+xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", action.toUtf8());
    QNetworkReply* reply = manager.post(request, doc.toByteArray(1));
    // Deleting the owner deletes the reply, which ends the exchange.
    reply->setParent(owner);

    // The whole exchange, a trickling answer included, gets one time limit,
    // and the answer one size limit; either aborts it.
    enum class Abort { None, Timeout, TooLarge };
    const auto aborted = std::make_shared<Abort>(Abort::None);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Never early: a limit cut to a chain's end must not end the exchange
    // before that end.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, reply, [reply, aborted] {
        *aborted = Abort::Timeout;
        reply->abort();
    });
    auto checkSize = [reply, aborted] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (*aborted == Abort::None && (reply->bytesAvailable() > kMaxAnswerBytes || announced > kMaxAnswerBytes)) {
            *aborted = Abort::TooLarge;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    connect(reply, &QNetworkReply::finished, owner, [this, reply, timer, aborted, url, action, limitMs, answered] {
        timer->stop();
        bool ok = false;
        QString body;
        if (*aborted == Abort::Timeout) {
            qCWarning(lcSignals).noquote() << "ONVIF请求超时：" << loggable(url) << action << limitMs << "ms";
        } else if (*aborted == Abort::TooLarge) {
            qCWarning(lcSignals).noquote() << "ONVIF应答超过" << kMaxAnswerBytes << "字节：" << loggable(url) << action;
        } else if (reply->error() != QNetworkReply::NoError) {
            // Not the error text: it repeats the address whole, user name and all.
            qCWarning(lcSignals).noquote() << "ONVIF请求失败：" << loggable(url) << action
                                           << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                                           << QStringLiteral("(%1)").arg(int(reply->error()));
        } else {
            body = QString::fromUtf8(reply->readAll());
            ok = true;
        }
        // The manager's again, and deleted later: whatever `answered` does
        // to the owner, the reply outlives the signal it is emitting.
        reply->setParent(&manager);
        reply->deleteLater();
        answered(ok, body);
    });
    timer->start(limitMs);
}

bool OnvifHelper::postSoap(QString url, QDomDocument doc, QString action, QString* reply)
{
    bool ended = false;
    bool ok = false;
    QEventLoop loop;
    post(url, doc, action, g_postTimeoutMs, &loop, [&](bool answered, const QString& answer) {
        ended = true;
        ok = answered;
        if (ok)
            *reply = answer;
        loop.quit();
    });
    // exec() returns -1, at once, once the application is quitting: the
    // exchange ends with the loop then.
    while (!ended && loop.exec() >= 0) {
    }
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

bool OnvifHelper::readMediaAddress(const QString& answer, const QString& deviceUrl, QString* mediaUrl)
{
    if (!OnvifCodec::mediaAddress(readAnswer(answer), mediaUrl)) {
        qCWarning(lcSignals).noquote() << "ONVIF设备没有媒体服务：" << loggable(deviceUrl);
        return false;
    }
    return true;
}

bool OnvifHelper::getMediaAddress(QString deviceUrl, QString user, QString password, OnvifServices& services)
{
    const OnvifCodec::Request request = OnvifCodec::getCapabilities();
    QString answer;
    if (!postSoap(deviceUrl, buildSecureEnvelope(request.body, user, password), request.action, &answer))
        return false;
    QString mediaUrl;
    if (!readMediaAddress(answer, deviceUrl, &mediaUrl))
        return false;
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
    bool ended = false;
    QEventLoop loop;
    Chain chain(this, nullptr, deviceUrl, user, password, wanted, QDeadlineTimer(QDeadlineTimer::Forever));
    chain.start([&](const QList<OnvifStream>& had) {
        *streams += had;
        ended = true;
        loop.quit();
    });
    while (!ended && loop.exec() >= 0) {
    }
    return !streams->isEmpty();
}

void OnvifHelper::readStreamsLater(const QString& deviceUrl, const QString& user, const QString& password,
                                   int wanted, QDeadlineTimer end, StreamsDone done)
{
    auto* chain = new Chain(this, this, deviceUrl, user, password, wanted, end);
    m_chains.insert(chain);
    // Started from the event loop: `done` never runs before this returns.
    QTimer::singleShot(0, chain, [this, chain, done] {
        chain->start([this, chain, done](const QList<OnvifStream>& streams) {
            m_chains.remove(chain);
            chain->deleteLater();
            done(streams);
        });
    });
}

void OnvifHelper::stopChains()
{
    const QSet<Chain*> chains = std::exchange(m_chains, QSet<Chain*>());
    qDeleteAll(chains);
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
