/*
 * Simulates a device that answers a binary protocol over TCP and a UDP discovery probe. Each
 * request carries its command word at offset 4 and its payload from offset 8. handleFrame reads
 * and changes m_state and m_seen under m_stateMutex, unlocks, then answers through reply, which
 * frames [u32 4 + body length][u32 status][body] after any scripted fault. Helper functions write
 * and read the fixed layouts of network, config and master records. An accepted Upgrade queues the
 * image's version line, and the next Reboot installs it and, with a nonzero m_rebootMs, shuts the
 * listener down and listens again on the same address and port after that delay.
 */
#include "simdevice.h"

#include "simbytes.h"

#include <QCryptographicHash>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace {

constexpr quint16 kProbePort = 8207;
const QByteArray kProbe = QByteArray::fromHex("3412CDAB");
const QByteArray kAnswer = QByteArray::fromHex("CDAB3412");

// Record sizes as written below: a network record is 20 + 20 + 20 + 60 text bytes, 6 MAC, 2 filler
// and a 4-byte speed, 132 in all; a config is 2 + 2 + 1 + 1 + 1 + 1 + 24 = 32; a master has an
// 8-byte head of fields, the geometry up to byte 20, then 28 bytes per node or extra entry.
constexpr int kNetworkSize = 132;
constexpr int kConfigSize = 32;
constexpr int kMasterHead = 20;
constexpr int kMasterEntry = 28;

// Reads the record at offset at, skipping bytes 126 and 127 and reading the speed at 128; callers
// check the size first, as SaveNetConfig does.
SimDevice::Network readNetwork(const QByteArray& in, int at)
{
    SimDevice::Network n;
    n.ip = SimBytes::fixed(in, at, 20);
    n.gateway = SimBytes::fixed(in, at + 20, 20);
    n.mask = SimBytes::fixed(in, at + 40, 20);
    n.extraIps = SimBytes::fixed(in, at + 60, 60);
    n.mac = in.mid(at + 120, 6);
    n.speed = SimBytes::u32(in, at + 128);
    return n;
}

} // namespace

SimDevice::SimDevice(QObject* parent)
    : SimNode(QStringLiteral("device"), parent)
{
}

void SimDevice::setState(const State& state)
{
    // The first state ever set becomes the factory state that ClearConfig restores; later calls
    // change only the current state.
    QMutexLocker lock(&m_stateMutex);
    m_state = state;
    if (!m_hasFactory) {
        m_factory = state;
        m_hasFactory = true;
    }
}

SimDevice::State SimDevice::state() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_state;
}

SimDevice::Seen SimDevice::seen() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_seen;
}

quint16 SimDevice::functionBits(const QStringList& names)
{
    // Each name found in names sets its entry's bit; names not in the table are ignored and
    // repeats change nothing, so names matching the first and third entries give 0x001 | 0x004 =
    // 0x005.
    static const QList<QPair<QString, quint16>> table = {
        {QStringLiteral("视频输入"), 0x001}, {QStringLiteral("视频输出"), 0x002},
        {QStringLiteral("数据服务器"), 0x004}, {QStringLiteral("主控"), 0x008},
        {QStringLiteral("音频输入"), 0x010}, {QStringLiteral("音频输出"), 0x020},
        {QStringLiteral("IPC服务器"), 0x040}, {QStringLiteral("预览转发"), 0x100},
        {QStringLiteral("KVM"), 0x200},
    };
    quint16 bits = 0;
    for (const auto& entry : table)
        if (names.contains(entry.first))
            bits |= entry.second;
    return bits;
}

QByteArray SimDevice::filledBackup(const QByteArray& text, int size)
{
    // Keeps at most size bytes of text, cutting longer text, then fills the rest with a fixed
    // pseudorandom sequence.
    QByteArray out = text.left(size);
    out.reserve(size);
    quint32 x = 0x2545F491u; // xorshift32: the same bytes on every run
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low byte of each xorshift step is appended, one byte per step.
        out.append(char(x & 0xFF));
    }
    return out;
}

QByteArray SimDevice::networkRecord(const Network& n)
{
    QByteArray out;
    SimBytes::putFixed(out, n.ip, 20);
    SimBytes::putFixed(out, n.gateway, 20);
    SimBytes::putFixed(out, n.mask, 20);
    SimBytes::putFixed(out, n.extraIps, 60);
    // The MAC is cut or zero-padded to exactly 6 bytes so the record stays 132 bytes long.
    out.append(n.mac.left(6).leftJustified(6, '\0'));
    // Bytes 126 and 127 mean nothing in a reply; the device leaves noise there.
    SimBytes::putU8(out, 0x5A);
    SimBytes::putU8(out, 0xA5);
    SimBytes::putU32(out, n.speed);
    return out;
}

QByteArray SimDevice::configRecord(const Config& c)
{
    QByteArray out;
    // Fields go in the order SaveDevConfig reads them; reserved3 is cut or padded to 24 bytes to
    // make 32.
    SimBytes::putU16(out, quint16(c.reserved));
    SimBytes::putU16(out, c.functions);
    SimBytes::putU8(out, quint8(c.inputType));
    SimBytes::putU8(out, quint8(c.inputCount));
    SimBytes::putU8(out, quint8(c.outputCount));
    SimBytes::putU8(out, quint8(c.reserved2));
    out.append(c.reserved3.left(24).leftJustified(24, '\0'));
    return out;
}

// Packs the arguments into a Master, with the geometry's last field 0, and writes it with the
// other overload.
QByteArray SimDevice::masterRecord(quint8 wallType, quint8 hdmiOut, quint8 posRow, quint8 posCol,
                                   quint8 rows, quint8 cols, quint16 unitWidth, quint16 unitHeight,
                                   const QList<MasterNode>& nodes, const QList<QByteArray>& extra)
{
    Master m;
    m.wallType = wallType;
    m.hdmiOut = hdmiOut;
    m.geometry = {posRow, posCol, rows, cols, unitWidth, unitHeight, 0};
    m.nodes = nodes;
    m.extra = extra;
    return masterRecord(m);
}

QByteArray SimDevice::masterRecord(const Master& m)
{
    QByteArray out;
    SimBytes::putU8(out, m.reserved);
    SimBytes::putU8(out, m.reserved2);
    SimBytes::putU8(out, m.wallType);
    SimBytes::putU8(out, m.hdmiOut);
    SimBytes::putU16(out, quint16(m.reserved3));
    // These counts at bytes 6 and 7 are what readMaster and SaveMasterConfig use to size the
    // record.
    SimBytes::putU8(out, quint8(m.nodes.size()));
    SimBytes::putU8(out, quint8(m.extra.size()));
    SimBytes::putGeometry(out, m.geometry);
    for (const MasterNode& n : m.nodes)
        SimBytes::putCell(out, n);
    for (const QByteArray& e : m.extra)
        out.append(e.left(kMasterEntry).leftJustified(kMasterEntry, '\0'));
    return out;
}

bool SimDevice::readMaster(const QByteArray& record, Master* out)
{
    bool ok = true;
    Master m;
    m.reserved = SimBytes::u8(record, 0, &ok);
    m.reserved2 = SimBytes::u8(record, 1, &ok);
    m.wallType = SimBytes::u8(record, 2, &ok);
    m.hdmiOut = SimBytes::u8(record, 3, &ok);
    m.reserved3 = qint16(SimBytes::u16(record, 4, &ok));
    const int nodes = SimBytes::u8(record, 6, &ok);
    const int extra = SimBytes::u8(record, 7, &ok);
    m.geometry = SimBytes::geometry(record, 8, &ok);
    // The size must match the counts exactly: 2 nodes and 1 extra need 20 + 28 × 3 = 104 bytes;
    // any other size, or a short head, fails and leaves out untouched.
    if (!ok || record.size() != kMasterHead + kMasterEntry * (nodes + extra))
        return false;
    int at = kMasterHead;
    for (int i = 0; i < nodes; ++i, at += kMasterEntry)
        m.nodes.append(SimBytes::cell(record, at));
    for (int i = 0; i < extra; ++i, at += kMasterEntry)
        m.extra.append(record.mid(at, kMasterEntry));
    *out = m;
    return true;
}

bool SimDevice::master(Master* out) const
{
    QMutexLocker lock(&m_stateMutex);
    // No stored master counts as none; otherwise the stored bytes are parsed while the lock is
    // still held.
    return !m_state.master.isEmpty() && readMaster(m_state.master, out);
}

quint32 SimDevice::commandOf(const QByteArray& frame) const
{
    // The first word is skipped; the command is the second, and the payload starts at 8.
    return SimBytes::u32(frame, 4);
}

// Returns the status the client will read, or nullopt when none reaches it or none can be read
// from the bytes sent.
std::optional<quint32> SimDevice::reply(QTcpSocket* connection, quint32 command, quint32 status,
                                        const QByteArray& payload)
{
    const std::optional<SimFault> fault = takeFault(command);
    quint32 st = status;
    QByteArray body = payload;
    applyStatus(fault, &st, &body);
    QByteArray out;
    // The length counts the status word and body: a 32-byte body gives 36.
    SimBytes::putU32(out, quint32(4 + body.size()));
    SimBytes::putU32(out, st);
    out.append(body);
    deliver(connection, out, fault);
    // With a drop, silence or a scripted close, no status is reported.
    if (fault && (fault->drop || fault->silent || fault->closeAfter >= 0))
        return std::nullopt;
    // A raw fault sends its own bytes; the status is read from their second word, as a client
    // would, or none when they are shorter than 8 bytes.
    if (fault && !fault->raw.isEmpty()) {
        bool whole = true;
        const quint32 sent = SimBytes::u32(fault->raw, 4, &whole);
        return whole ? std::optional<quint32>(sent) : std::nullopt;
    }
    // Otherwise the status after applyStatus, which a fault may have replaced.
    return st;
}

void SimDevice::handleFrame(QTcpSocket* connection, const QByteArray& frame)
{
    const quint32 command = commandOf(frame);
    const QByteArray payload = frame.mid(8);
    // One lock covers each command's reads and changes of state; every branch releases it before
    // reply, which takes the fault and writes to the socket.
    QMutexLocker lock(&m_stateMutex);
    switch (command) {
    case SaveDevConfig: {
        // The config payload must be exactly 32 bytes; otherwise status 1 and the state is
        // unchanged.
        if (payload.size() != kConfigSize) {
            lock.unlock();
            reply(connection, command, 1);
            return;
        }
        // The device keeps its own trailing bytes; the console sends zeros there.
        m_state.config.reserved = qint16(SimBytes::u16(payload, 0));
        m_state.config.functions = SimBytes::u16(payload, 2);
        m_state.config.inputType = qint8(SimBytes::u8(payload, 4));
        m_state.config.inputCount = qint8(SimBytes::u8(payload, 5));
        m_state.config.outputCount = qint8(SimBytes::u8(payload, 6));
        m_state.config.reserved2 = qint8(SimBytes::u8(payload, 7));
        lock.unlock();
        reply(connection, command, 0);
        return;
    }
    case GetDevInfo: {
        const QByteArray record = configRecord(m_state.config);
        lock.unlock();
        reply(connection, command, 0, record);
        return;
    }
    case SaveNetConfig: {
        // The payload is [u32 index][132-byte network record]; the index and flag are only noted
        // in m_seen, and the network is replaced whole.
        if (payload.size() != 4 + kNetworkSize) {
            lock.unlock();
            reply(connection, command, 1);
            return;
        }
        m_seen.netIndex = qint32(SimBytes::u32(payload, 0));
        // Byte 127 of the record, 4 + 127 in the payload, is the filler byte a reply fills with
        // noise; here it is kept as the set flag.
        m_seen.netSetFlag = SimBytes::u8(payload, 4 + 127);
        m_state.network = readNetwork(payload, 4);
        lock.unlock();
        reply(connection, command, 0);
        return;
    }
    case GetNetCfg: {
        bool ok = true;
        const quint32 index = SimBytes::u32(payload, 0, &ok);
        const QByteArray record = networkRecord(m_state.network);
        lock.unlock();
        // Only index 0 exists, and the payload must be exactly that one word; anything else
        // answers 1 with no record.
        if (!ok || index != 0 || payload.size() != 4)
            reply(connection, command, 1);
        else
            reply(connection, command, 0, record);
        return;
    }
    case SaveMasterConfig: {
        // Entry counts come from bytes 6 and 7, as in readMaster; the payload is stored only if
        // its size is exactly the head plus 28 per entry, so 1 node and no extras need 48 bytes.
        const int entries = SimBytes::u8(payload, 6) + SimBytes::u8(payload, 7);
        const bool fits = payload.size() >= kMasterHead && payload.size() == kMasterHead + kMasterEntry * entries;
        if (fits)
            m_state.master = payload;
        lock.unlock();
        reply(connection, command, fits ? 0 : 1);
        return;
    }
    case LoadMasterConfig: {
        const QByteArray record = m_state.master;
        lock.unlock();
        // With nothing saved yet the answer is status 1 and an empty payload.
        reply(connection, command, record.isEmpty() ? 1 : 0, record);
        return;
    }
    case Reboot:
        lock.unlock();
        reboot();
        return; // no reply: the device goes down
    case ClearConfig: {
        // Counted and reset before any fault is looked at, so a scripted drop still leaves the
        // factory state in place.
        ++m_seen.factoryResets;
        m_state = m_factory;
        lock.unlock();
        // No reply. A scripted drop: reset, then gone before a reboot can
        // be asked for.
        const std::optional<SimFault> fault = takeFault(command);
        if (fault && fault->drop)
            connection->abort();
        return;
    }
    case Upgrade:
        lock.unlock();
        // receiveImage records the image first and then sends the reply itself.
        receiveImage(connection, payload);
        return;
    case GetVersion: {
        QByteArray text;
        // The version text is put in a fixed 24-byte field.
        SimBytes::putFixed(text, m_state.version, 24);
        lock.unlock();
        reply(connection, command, 0, text);
        return;
    }
    case Backup: {
        bool ok = true;
        // The mask is noted even when the payload is the wrong size; the reply is then status 1
        // but still carries the backup blob.
        m_seen.backupMask = qint32(SimBytes::u32(payload, 0, &ok));
        const QByteArray blob = m_state.backup;
        lock.unlock();
        reply(connection, command, ok && payload.size() == 4 ? 0 : 1, blob);
        return;
    }
    case Restore: {
        bool ok = true;
        const qint32 mask = qint32(SimBytes::u32(payload, 0, &ok));
        const quint32 n = SimBytes::u32(payload, 4, &ok);
        // The payload is [i32 mask][u32 n][n bytes] and n must equal what follows: n = 10 needs an
        // 18-byte payload.
        ok = ok && quint32(payload.size() - 8) == n;
        if (ok) {
            m_seen.restoreMask = mask;
            m_state.backup = payload.mid(8); // no bytes: the resources of the mask are reset
        }
        lock.unlock();
        reply(connection, command, ok ? 0 : 1);
        return;
    }
    default:
        lock.unlock();
        reply(connection, command, 1);
        return;
    }
}

bool SimDevice::answerDiscovery(const QHostAddress& from)
{
    requireLock("udp-discovery");
    bool ok = false;
    // Both sockets are made and bound once, in the node's thread; the reply socket binds to from,
    // or to the node's address when from is null, on a port the system picks.
    auto open = [&] {
        if (m_probeSocket)
            return;
        m_probeSocket = new QUdpSocket(this);
        m_replySocket = new QUdpSocket(this);
        // Every device of the installation hears the same broadcast.
        ok = m_probeSocket->bind(QHostAddress::AnyIPv4, kProbePort,
                                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
            && m_replySocket->bind(from.isNull() ? address() : from, 0);
        if (!ok)
            qWarning("device %s: no discovery: %s %s", qPrintable((from.isNull() ? address() : from).toString()),
                     qPrintable(m_probeSocket->errorString()), qPrintable(m_replySocket->errorString()));
        connect(m_probeSocket, &QUdpSocket::readyRead, this, &SimDevice::onProbe);
    };
    inNodeThread(open);
    return ok;
}

int SimDevice::discoveryReplies() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_discoveryReplies;
}

void SimDevice::onProbe()
{
    // Read once: asking the system for every address costs far more than
    // answering, and each device hears each probe on every interface.
    static const QList<QHostAddress> local = QNetworkInterface::allAddresses();
    while (m_probeSocket->hasPendingDatagrams()) {
        const QNetworkDatagram probe = m_probeSocket->receiveDatagram();
        // While away, probes are still read so they do not pile up, but none is answered.
        if (isAway())
            continue;
        // Answer this machine only: nothing of the simulation goes elsewhere.
        const QHostAddress from = probe.senderAddress();
        if (probe.data() != kProbe || !(from.isLoopback() || local.contains(from)))
            continue;
        // Sent from the device's own address, which the console then reaches on 8204.
        if (m_replySocket->writeDatagram(kAnswer, probe.senderAddress(), quint16(probe.senderPort())) == 4) {
            QMutexLocker lock(&m_stateMutex);
            ++m_discoveryReplies;
        }
    }
}

QByteArray SimDevice::loggedFrame(const QByteArray& frame) const
{
    // Upgrade frames carry whole images, so only their first kLoggedFrameBytes are kept in the
    // log; other frames are logged whole.
    if (frame.size() > kLoggedFrameBytes && commandOf(frame) == Upgrade)
        return frame.left(kLoggedFrameBytes);
    return frame;
}

QString SimDevice::versionLine(const QByteArray& image)
{
    // An image starting "V1.2.3\r\n" gives "V1.2.3"; a first line of other text, or no newline
    // within the first 64 bytes, gives an empty string.
    static const QRegularExpression version(QStringLiteral("^V\\d+(\\.\\d+)+$"));
    QByteArray line = image.left(64);
    const int end = line.indexOf('\n');
    if (end < 0)
        return QString();
    line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    return version.match(text).hasMatch() ? text : QString();
}

void SimDevice::receiveImage(QTcpSocket* connection, const QByteArray& image)
{
    const QByteArray sha256 = QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    {
        QMutexLocker lock(&m_stateMutex);
        m_seen.firmwareBytes = image.size();
        ++m_firmware.images;
        m_firmware.size = image.size();
        m_firmware.sha256 = sha256;
        // Only images up to kKeptImageBytes are kept whole; larger ones leave just their size and
        // hash.
        m_firmware.bytes = image.size() <= kKeptImageBytes ? image : QByteArray();
        // Cleared before the reply, so a failed or dropped answer leaves the image not accepted.
        m_firmware.accepted = false;
    }
    // Accepted only if status 0 was really sent: a fault that changes or hides the status leaves
    // the upgrade unaccepted and queues no version.
    const std::optional<quint32> status = reply(connection, Upgrade, 0);
    QMutexLocker lock(&m_stateMutex);
    m_firmware.accepted = status && *status == 0;
    if (m_firmware.accepted)
        m_pendingVersion = versionLine(image);
}

void SimDevice::setRebootMs(int ms)
{
    QMutexLocker lock(&m_stateMutex);
    // Negative delays count as 0, which reboots without going away.
    m_rebootMs = qMax(0, ms);
}

bool SimDevice::isAway() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_away;
}

SimDevice::Firmware SimDevice::firmware() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_firmware;
}

void SimDevice::reboot()
{
    int awayMs = 0;
    {
        QMutexLocker lock(&m_stateMutex);
        ++m_seen.reboots;
        if (!m_pendingVersion.isEmpty()) {
            m_state.version = m_pendingVersion;
            m_pendingVersion.clear();
        }
        awayMs = m_rebootMs;
        // With no delay, or while already away, the reboot is counted and any queued version
        // installed, but the listener stays as it is.
        if (awayMs == 0 || m_away)
            return;
        m_away = true;
        ++m_firmware.absences;
    }
    // Gone at once: a connection that came in meanwhile is dropped too,
    // before any request on it is answered.
    const QHostAddress address = this->address();
    const quint16 port = this->port();
    shutdown();
    QTimer::singleShot(awayMs, this, [this, address, port] {
        // If listening fails, m_away stays true and the device stays away.
        if (!listen(address, port))
            return;
        QMutexLocker lock(&m_stateMutex);
        m_away = false;
        ++m_firmware.returns;
    });
}
