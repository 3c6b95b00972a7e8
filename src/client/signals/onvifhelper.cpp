#include "signals/onvifhelper.h"

#include "common/logging.h"
#include "platform/sodiumlib.h"
#include "signals/onvifcodec.h"
#include "signals/onvifhttpanswer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <utility>

namespace {

int g_postTimeoutMs = OnvifHelper::kPostTimeoutMs;
int g_chainTimeoutMs = OnvifHelper::kChainTimeoutMs;
int g_readSliceMs = OnvifHelper::kReadSliceMs;

// The processor time this thread has had: what reading an answer cost,
// whatever else the machine runs.
qint64 threadCpuNs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An address for the log: never with a user name or password in it.
QString loggable(const QString& url)
{
    return QUrl(url).toDisplayString(QUrl::RemoveUserInfo);
}

} // namespace

// One request and its answer, on a connection of its own: the answer is
// cut at its limits as its bytes arrive, whatever its framing, and read as
// it comes when a reading is asked for. Ending it closes the connection at
// once.
class OnvifHelper::Exchange : public QObject
{
public:
    Exchange(OnvifHelper* helper, QObject* owner, const QString& url, const QString& action, const Limits& limits,
             std::optional<OnvifCodec::Answer> reading, Answered answered);
    ~Exchange() override;
    void start(const QByteArray& body);
    // How long the answer under way has been waited for; -1 once it is in.
    qint64 waitedMs() const { return m_answerIn ? -1 : m_started.elapsed(); }
    // One turn of reading the answer, until `until`.
    void readSome(const QDeadlineTimer& until);
    // Whether its first reading, had in turns, is over.
    bool hadItsTurns() const { return m_readNs >= qint64(kFirstReadMs) * 1000 * 1000; }
    // Costly answers are read in this order: by their limits' order, then
    // as their exchanges started.
    bool readBefore(const Exchange* other) const
    {
        return m_limits.order != other->m_limits.order ? m_limits.order < other->m_limits.order
                                                       : m_number < other->m_number;
    }

private:
    void connected();
    void bytesCame();
    void closed();
    void timedOut();
    // The answer is all in (or cut off): its connection is closed.
    void answerIn();
    // Ends the exchange: `answered` runs, last, and may delete it.
    void finish(bool ok);
    void updateHeld();

    OnvifHelper* const m_helper;
    const QString m_url;
    const QString m_action;
    const Limits m_limits;
    const quint64 m_number;
    Answered m_answered;
    QTcpSocket* m_socket;
    QTimer m_timer;
    QElapsedTimer m_started;
    QByteArray m_request;
    OnvifHttpAnswer m_http;
    std::unique_ptr<OnvifAnswerReader> m_reader;
    QByteArray m_body;
    bool m_answerIn = false;
    bool m_ended = false;
    qint64 m_held = 0;
    qint64 m_readNs = 0; // the processor time reading it took
};

OnvifHelper::Exchange::Exchange(OnvifHelper* helper, QObject* owner, const QString& url, const QString& action,
                                const Limits& limits, std::optional<OnvifCodec::Answer> reading, Answered answered)
    : QObject(owner),
      m_helper(helper),
      m_url(url),
      m_action(action),
      m_limits(limits),
      m_number(helper->m_nextExchange++),
      m_answered(std::move(answered)),
      m_socket(new QTcpSocket(this)),
      m_http(kMaxAnswerBytes)
{
    if (reading)
        m_reader = std::make_unique<OnvifAnswerReader>(OnvifCodec::query(*reading));
    // Tokens go to the camera and nowhere else, whatever proxy the
    // environment names.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // What the socket takes in ahead of the answer's reader is bounded; the
    // camera waits for the rest.
    m_socket->setReadBufferSize(kSocketBufferBytes);
    connect(m_socket, &QTcpSocket::connected, this, &Exchange::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &Exchange::bytesCame);
    connect(m_socket, &QTcpSocket::disconnected, this, &Exchange::closed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &Exchange::closed);
    m_timer.setSingleShot(true);
    // Never early: a limit cut to a chain's end must not end the exchange
    // before that end.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Exchange::timedOut);
}

OnvifHelper::Exchange::~Exchange()
{
    m_socket->disconnect(this);
    m_socket->abort();
    // An exchange that ended has left the helper's lists already; it may
    // go with the helper, after them.
    if (!m_ended) {
        m_helper->forget(this);
        m_helper->noteHeld(-m_held);
    }
}

void OnvifHelper::Exchange::start(const QByteArray& body)
{
    m_started.start();
    m_timer.start(m_limits.waitMs);
    const QUrl url(m_url);
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        qCWarning(lcSignals).noquote() << "ONVIF请求地址无效：" << loggable(m_url) << m_action;
        // From the event loop: the caller has the exchange first.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (!target.startsWith('/'))
        target.prepend('/');
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // The action goes in a header: a line break in it would start another.
    QByteArray action = m_action.toUtf8();
    action.replace('\r', ' ').replace('\n', ' ');
    m_request = "POST " + target + " HTTP/1.1\r\n"
        + "Host: " + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n"
        + "Content-Type: application/soap+xml; charset=utf-8\r\n"
        + "SOAPAction: " + action + "\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        + "Connection: close\r\n\r\n" + body;
    m_socket->connectToHost(url.host(QUrl::FullyDecoded), quint16(url.port(80)));
}

void OnvifHelper::Exchange::connected()
{
    m_socket->write(std::exchange(m_request, QByteArray()));
}

void OnvifHelper::Exchange::bytesCame()
{
    if (m_answerIn)
        return;
    while (m_socket->bytesAvailable() > 0 && m_http.state() == OnvifHttpAnswer::State::More) {
        const QByteArray bytes = m_socket->read(kSocketBufferBytes);
        m_http.feed(bytes);
    }
    const int status = m_http.status();
    if (m_http.state() == OnvifHttpAnswer::State::Bad) {
        if (m_http.tooLarge())
            qCWarning(lcSignals).noquote() << "ONVIF应答超过" << kMaxAnswerBytes << "字节：" << loggable(m_url) << m_action;
        else
            qCWarning(lcSignals).noquote() << "ONVIF应答无效：" << loggable(m_url) << m_action << m_http.error();
        finish(false);
        return;
    }
    if (m_http.headIn() && (status < 200 || status > 299)) {
        // A SOAP fault, or a demand for HTTP authentication: its body is
        // not read. Not the reason text: it is the camera's.
        qCWarning(lcSignals).noquote() << "ONVIF请求失败：" << loggable(m_url) << m_action << status << "(HTTP)";
        finish(false);
        return;
    }
    const QByteArray body = m_http.takeBody();
    if (m_reader) {
        m_reader->feed(body);
        if (!body.isEmpty())
            m_helper->wantReading(this);
    } else {
        m_body += body;
    }
    if (m_http.state() == OnvifHttpAnswer::State::Done)
        answerIn();
    updateHeld();
}

void OnvifHelper::Exchange::closed()
{
    if (m_answerIn || m_ended)
        return;
    // What came before the close is the answer's, and its end for an
    // answer without a length.
    if (m_socket->bytesAvailable() > 0)
        bytesCame();
    if (m_answerIn || m_ended)
        return;
    if (m_http.end() == OnvifHttpAnswer::State::Done) {
        bytesCame();
        return;
    }
    const QAbstractSocket::SocketError error = m_socket->error();
    qCWarning(lcSignals).noquote() << "ONVIF请求失败：" << loggable(m_url) << m_action << m_http.status()
                                   << QStringLiteral("(%1)").arg(int(error));
    finish(false);
}

void OnvifHelper::Exchange::answerIn()
{
    m_answerIn = true;
    m_socket->disconnect(this);
    m_socket->abort();
    if (!m_reader) {
        finish(true);
        return;
    }
    // The camera answered in time: what is left is ours, reading it in
    // turn with the others, by the end of the whole operation.
    m_timer.stop();
    if (!m_limits.readEnd.isForever())
        m_timer.start(int(qBound<qint64>(0, m_limits.readEnd.remainingTime(), std::numeric_limits<int>::max())));
    m_reader->finish();
    m_helper->wantReading(this);
}

void OnvifHelper::Exchange::readSome(const QDeadlineTimer& until)
{
    const qint64 from = threadCpuNs();
    const OnvifAnswerReader::State state = m_reader->read(until);
    m_readNs += threadCpuNs() - from;
    updateHeld();
    if (state == OnvifAnswerReader::State::Working) {
        m_helper->wantReading(this);
        return;
    }
    if (state == OnvifAnswerReader::State::NeedBytes)
        return;
    if (state == OnvifAnswerReader::State::Refused)
        qCWarning(lcSignals).noquote()
            << QStringLiteral("ONVIF应答无法解析：%1（%2字符）").arg(m_reader->error()).arg(m_reader->characters());
    // A refused answer is not read further, whatever is still coming.
    if (!m_answerIn) {
        m_answerIn = true;
        m_socket->disconnect(this);
        m_socket->abort();
    }
    finish(true);
}

void OnvifHelper::Exchange::timedOut()
{
    if (m_answerIn)
        qCWarning(lcSignals).noquote() << "ONVIF应答未能读完：" << loggable(m_url) << m_action;
    else
        qCWarning(lcSignals).noquote() << "ONVIF请求超时：" << loggable(m_url) << m_action << m_limits.waitMs << "ms";
    finish(false);
}

void OnvifHelper::Exchange::finish(bool ok)
{
    if (m_ended)
        return;
    m_ended = true;
    m_answerIn = true;
    m_timer.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    m_helper->forget(this);
    const QByteArray body = ok ? std::exchange(m_body, QByteArray()) : QByteArray();
    updateHeld();
    // Deleted later, the helper's meanwhile: whatever `answered` does to
    // the owner, the exchange outlives this call.
    setParent(m_helper);
    deleteLater();
    const Answered answered = std::exchange(m_answered, nullptr);
    answered(ok, body, m_reader.get());
}

void OnvifHelper::Exchange::updateHeld()
{
    const qint64 held = m_ended
        ? 0
        : m_http.heldBytes() + m_body.size() + (m_reader ? m_reader->heldBytes() : 0) + m_socket->bytesAvailable();
    m_helper->noteHeld(held - m_held);
    m_held = held;
}

// One stream chain under way: GetCapabilities, GetProfiles, then
// GetStreamUri for each profile until `wanted` streams were had; each
// exchange starts when the one before it has ended, on the event loop.
class OnvifHelper::Chain : public QObject
{
public:
    Chain(OnvifHelper* helper, QObject* parent, int id, const QString& deviceUrl, const QString& user,
          const QString& password, int wanted, QDeadlineTimer end);
    ~Chain() override;
    // `done` runs once, when the chain ends.
    void start(StreamsDone done);
    qint64 waitedMs() const { return m_current ? m_current->waitedMs() : -1; }

private:
    using Step = void (Chain::*)(bool ok, const OnvifAnswerReader* answer);
    void ask(const QString& url, const OnvifCodec::Request& request, OnvifCodec::Answer answer, Step next);
    void capabilitiesAnswered(bool ok, const OnvifAnswerReader* answer);
    void profilesAnswered(bool ok, const OnvifAnswerReader* answer);
    void askNextStream();
    void streamAnswered(bool ok, const OnvifAnswerReader* answer);
    void finish();

    OnvifHelper* const m_helper;
    const int m_id;
    const QString m_deviceUrl;
    const QString m_user;
    const QString m_password;
    const int m_wanted;
    QDeadlineTimer m_end;
    StreamsDone m_done;
    QPointer<Exchange> m_current;
    QString m_mediaUrl;
    QStringList m_tokens;
    int m_nextToken = 0;
    QList<OnvifStream> m_streams;
};

OnvifHelper::Chain::Chain(OnvifHelper* helper, QObject* parent, int id, const QString& deviceUrl,
                          const QString& user, const QString& password, int wanted, QDeadlineTimer end)
    : QObject(parent),
      m_helper(helper),
      m_id(id),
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

OnvifHelper::Chain::~Chain()
{
    m_helper->m_chains.remove(m_id);
}

void OnvifHelper::Chain::start(StreamsDone done)
{
    m_done = std::move(done);
    ask(m_deviceUrl, OnvifCodec::getCapabilities(), OnvifCodec::Answer::Capabilities, &Chain::capabilitiesAnswered);
}

void OnvifHelper::Chain::ask(const QString& url, const OnvifCodec::Request& request, OnvifCodec::Answer answer,
                             Step next)
{
    int limitMs = g_postTimeoutMs;
    const qint64 left = m_end.remainingTime();
    if (left <= 0) {
        qCWarning(lcSignals).noquote() << "ONVIF取流超时，不再请求：" << loggable(url) << request.action;
        (this->*next)(false, nullptr);
        return;
    }
    // The camera's answer is waited for at most the exchange's limit, and
    // read by the chain's end; past its turns, in the order the chains
    // started.
    const Limits limits{int(qMin<qint64>(limitMs, left)), m_end, m_id};
    m_current = m_helper->post(url, m_helper->buildSecureEnvelope(request.body, m_user, m_password), request.action,
                               limits, this, answer, [this, next](bool ok, const QByteArray&, const OnvifAnswerReader* read) {
                                   m_current = nullptr;
                                   (this->*next)(ok, read);
                               });
}

void OnvifHelper::Chain::capabilitiesAnswered(bool ok, const OnvifAnswerReader* answer)
{
    if (!ok || !readMediaAddress(answer, m_deviceUrl, &m_mediaUrl)) {
        finish();
        return;
    }
    ask(m_mediaUrl, OnvifCodec::getProfiles(), OnvifCodec::Answer::Profiles, &Chain::profilesAnswered);
}

void OnvifHelper::Chain::profilesAnswered(bool ok, const OnvifAnswerReader* answer)
{
    if (!ok) {
        finish();
        return;
    }
    m_tokens = OnvifCodec::profileTokens(*answer);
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
    ask(m_mediaUrl, OnvifCodec::getStreamUri(m_tokens.at(m_nextToken++)), OnvifCodec::Answer::StreamUri,
        &Chain::streamAnswered);
}

void OnvifHelper::Chain::streamAnswered(bool ok, const OnvifAnswerReader* answer)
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
    if (OnvifCodec::streamUri(*answer, &stream.uri)) {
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
    m_readTimer.setInterval(0);
    connect(&m_readTimer, &QTimer::timeout, this, &OnvifHelper::readSlice);
}

OnvifHelper::~OnvifHelper()
{
    // While the helper is whole: a chain and its exchange leave the
    // helper's lists as they go.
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

void OnvifHelper::setReadSlice(int msec)
{
    g_readSliceMs = msec >= 0 ? msec : kReadSliceMs;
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
    // Answers wait in the socket's buffer while this thread is busy
    // elsewhere (a repaint, the cameras found being asked): every camera
    // answers the Probe of each link it hears, and the system's default
    // buffer holds the answers of some ninety.
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kDiscoveryBufferBytes);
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
    // Reading answers that keep coming holds the thread: the event loop
    // gets a turn at least every slice.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    QList<OnvifDev> unreported;
    // A camera is known by its addresses as it names them. The host it
    // answers from (a recorder answers once per channel) has a share: of
    // the cameras it names, and of its answers read, the first of them
    // counted as it names its first camera. Past either, what the host
    // sends is not read.
    struct Host
    {
        int cameras = 0;
        int answers = 0;
    };
    QSet<QString> known;
    QHash<QHostAddress, Host> hosts;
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
            sinceTurn.restart();
            continue;
        } else if (sinceTurn.elapsed() >= g_readSliceMs) {
            QCoreApplication::processEvents();
            sinceTurn.restart();
            continue;
        }
        const QNetworkDatagram datagram = socket.receiveDatagram();
        QHostAddress host = datagram.senderAddress();
        bool v4 = false;
        const quint32 address = host.toIPv4Address(&v4);
        if (v4)
            host = QHostAddress(address);
        const auto seen = hosts.find(host);
        const bool heard = seen != hosts.end();
        if (heard) {
            if (seen->cameras >= kMaxCamerasPerHost || seen->answers >= kMaxAnswersPerHost)
                continue;
            if (++seen->answers == kMaxAnswersPerHost)
                qCWarning(lcSignals).noquote()
                    << QStringLiteral("ONVIF主机%1的应答已读%2个，其余不再读取").arg(host.toString()).arg(kMaxAnswersPerHost);
        }
        OnvifDev dev;
        const OnvifCodec::Reply reply = OnvifCodec::readProbeMatch(datagram.data(), &dev);
        if (reply == OnvifCodec::Reply::NotXml) {
            qCWarning(lcSignals).noquote() << "Failed to parse discovery response:" << QString::fromUtf8(datagram.data());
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
        Host& from = hosts[host];
        if (!heard)
            from.answers = 1;
        dev.hostRank = from.cameras++;
        if (from.cameras == kMaxCamerasPerHost)
            qCWarning(lcSignals).noquote() << QStringLiteral("ONVIF主机%1名下的摄像头已有%2个，其余应答不再读取")
                                                  .arg(host.toString())
                                                  .arg(kMaxCamerasPerHost);
        known.insert(dev.xaddrs);
        found.append(dev);
        if (late.isValid()) {
            unreported.append(dev);
            continue;
        }
        emit findDevice(dev);
        QCoreApplication::processEvents();
        sinceTurn.restart();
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

OnvifHelper::Exchange* OnvifHelper::post(const QString& url, const QDomDocument& doc, const QString& action,
                                         const Limits& limits, QObject* owner,
                                         std::optional<OnvifCodec::Answer> reading, Answered answered)
{
    if (doc.documentElement().isNull()) {
        qCWarning(lcSignals).noquote() << "ONVIF请求没有内容，未发送：" << loggable(url);
        answered(false, QByteArray(), nullptr);
        return nullptr;
    }
    auto* exchange = new Exchange(this, owner, url, action, limits, reading, std::move(answered));
    exchange->start(doc.toByteArray(1));
    return exchange;
}

void OnvifHelper::wantReading(Exchange* exchange)
{
    if (!m_turns.contains(exchange) && !m_inOrder.contains(exchange)) {
        if (!exchange->hadItsTurns()) {
            m_turns.append(exchange);
        } else {
            const auto at = std::upper_bound(m_inOrder.begin(), m_inOrder.end(), exchange,
                                             [](const Exchange* a, const Exchange* b) { return a->readBefore(b); });
            m_inOrder.insert(at, exchange);
        }
    }
    if (!m_readTimer.isActive())
        m_readTimer.start();
}

// One slice of the thread's time for the answers being read, then back to
// the event loop. Answers within their first reading take turns of
// kReadShareMs, each going to the back once its turn is over: every
// camera's answer has that share, so a cheap one is read in its first
// turns whatever costly ones are read beside it. Answers past it are read
// in order, the first whenever its bytes are there: the chains' costly
// answers are had in the order the chains started, and an end cuts off
// only the last.
void OnvifHelper::readSlice()
{
    const QDeadlineTimer slice(g_readSliceMs, Qt::PreciseTimer);
    do {
        QList<Exchange*>& from = !m_turns.isEmpty() ? m_turns : m_inOrder;
        if (from.isEmpty()) {
            m_readTimer.stop();
            return;
        }
        QDeadlineTimer turn(kReadShareMs, Qt::PreciseTimer);
        if (slice < turn)
            turn = slice;
        // Taken off the list first: reading it may end it, and what its
        // end calls may end others.
        from.takeFirst()->readSome(turn);
    } while (!slice.hasExpired());
}

void OnvifHelper::forget(Exchange* exchange)
{
    m_turns.removeAll(exchange);
    m_inOrder.removeAll(exchange);
}

void OnvifHelper::noteHeld(qint64 change)
{
    m_held += change;
    m_peakHeld = qMax(m_peakHeld, m_held);
}

bool OnvifHelper::postSoap(QString url, QDomDocument doc, QString action, QString* reply)
{
    bool ended = false;
    bool ok = false;
    QEventLoop loop;
    post(url, doc, action, {g_postTimeoutMs, QDeadlineTimer(QDeadlineTimer::Forever), 0}, &loop, std::nullopt,
         [&](bool answered, const QByteArray& body, const OnvifAnswerReader*) {
             ended = true;
             ok = answered;
             if (ok)
                 *reply = QString::fromUtf8(body);
             loop.quit();
         });
    // exec() returns -1, at once, once the application is quitting: the
    // exchange ends with the loop then.
    while (!ended && loop.exec() >= 0) {
    }
    return ok;
}

bool OnvifHelper::readMediaAddress(const OnvifAnswerReader* answer, const QString& deviceUrl, QString* mediaUrl)
{
    if (!answer || !OnvifCodec::mediaAddress(*answer, mediaUrl)) {
        qCWarning(lcSignals).noquote() << "ONVIF设备没有媒体服务：" << loggable(deviceUrl);
        return false;
    }
    return true;
}

bool OnvifHelper::getMediaAddress(QString deviceUrl, QString user, QString password, OnvifServices& services)
{
    const OnvifCodec::Request request = OnvifCodec::getCapabilities();
    bool ended = false;
    bool ok = false;
    QString mediaUrl;
    QEventLoop loop;
    // Read by the end of what a chain would have.
    const Limits limits{g_postTimeoutMs, QDeadlineTimer(g_chainTimeoutMs, Qt::PreciseTimer), 0};
    post(deviceUrl, buildSecureEnvelope(request.body, user, password), request.action, limits, &loop,
         OnvifCodec::Answer::Capabilities, [&](bool answered, const QByteArray&, const OnvifAnswerReader* answer) {
             ended = true;
             ok = answered && readMediaAddress(answer, deviceUrl, &mediaUrl);
             loop.quit();
         });
    while (!ended && loop.exec() >= 0) {
    }
    if (!ok)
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
    Chain chain(this, nullptr, 0, deviceUrl, user, password, wanted, QDeadlineTimer(QDeadlineTimer::Forever));
    chain.start([&](const QList<OnvifStream>& had) {
        *streams += had;
        ended = true;
        loop.quit();
    });
    while (!ended && loop.exec() >= 0) {
    }
    return !streams->isEmpty();
}

int OnvifHelper::readStreamsLater(const QString& deviceUrl, const QString& user, const QString& password,
                                  int wanted, QDeadlineTimer end, StreamsDone done)
{
    const int id = m_nextChain++;
    auto* chain = new Chain(this, this, id, deviceUrl, user, password, wanted, end);
    m_chains.insert(id, chain);
    // Started from the event loop: `done` never runs before this returns.
    QTimer::singleShot(0, chain, [chain, done] {
        chain->start([chain, done](const QList<OnvifStream>& streams) {
            chain->deleteLater();
            done(streams);
        });
    });
    return id;
}

void OnvifHelper::stopChains()
{
    const QList<Chain*> chains = m_chains.values();
    m_chains.clear();
    qDeleteAll(chains);
}

void OnvifHelper::stopChain(int chain)
{
    delete m_chains.take(chain);
}

qint64 OnvifHelper::chainWaitMs(int chain) const
{
    const Chain* c = m_chains.value(chain);
    return c ? c->waitedMs() : -1;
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
