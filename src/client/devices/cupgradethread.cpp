/*
 * Runs the firmware upgrade on its own thread. run() makes the socket, then for each address
 * connects, sends the image with upgrade(), and on an accepted reply asks the device to reboot. It
 * emits progress after each device, then the result map and threadFinish(). The image is written
 * in pieces by writeFrame, each sent before the next, and the reply is read into an UpgradeReply
 * until it gives a verdict or the reply deadline passes.
 */
#include "devices/cupgradethread.h"

#include "common/logging.h"
#include "devices/upgradeframe.h"
#include "devices/upgradereply.h"

#include "clientlib.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <memory>

CUpgradeThread::CUpgradeThread(QStringList ipList, QByteArray& data, QObject* parent)
    : QThread(parent), m_ipList(std::move(ipList)), m_data(data)
{
}

CUpgradeThread::~CUpgradeThread()
{
    // Blocks until run() returns, so deleting the object while it works waits for the current
    // device to finish.
    wait();
}

QByteArray CUpgradeThread::buildFrame(int command, QByteArray& payload)
{
    return UpgradeFrame::build(command, payload);
}

bool CUpgradeThread::connectTcpServer(QString host, int port)
{
    if (!m_socket)
        return false;
    m_socket->flush();
    // The same socket serves every device in turn; abort drops the previous device's connection
    // before connecting again.
    m_socket->abort();
    m_socket->close();
    m_socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (m_socket->waitForConnected(ConnectWaitMs)) {
        qCDebug(lcDevices) << "目前连接的服务器：" << host << port;
        return true;
    }
    qCWarning(lcDevices) << "connectToHost timeout" << host << port;
    return false;
}

bool CUpgradeThread::writeFrame(const QByteArray& frame)
{
    qint64 offset = 0;
    while (offset < frame.size()) {
        // Each piece leaves the socket before the next is handed over.
        const int piece = UpgradeFrame::pieceAt(frame.size(), offset);
        if (m_socket->write(frame.constData() + offset, piece) != piece) {
            qCWarning(lcDevices) << "tcp数据发送失败" << m_socket->errorString();
            return false;
        }
        offset += piece;
        // One piece in the socket at a time; a device that takes nothing for
        // the whole wait has failed.
        while (m_socket->bytesToWrite() > 0) {
            if (!m_socket->waitForBytesWritten(m_writeWaitMs)) {
                qCWarning(lcDevices) << "tcp数据发送失败" << m_socket->errorString();
                return false;
            }
        }
    }
    return true;
}

bool CUpgradeThread::upgrade(QByteArray& data)
{
    if (!m_socket)
        return false;
    const QByteArray frame = buildFrame(ClientLib::DEV_UPGRADE, data);
    // An empty frame means the image does not fit in one frame.
    if (frame.isEmpty()) {
        qCWarning(lcDevices) << "tcp数据发送失败" << data.size() << "bytes are too many for one frame";
        return false;
    }
    if (!writeFrame(frame))
        return false;

    UpgradeReply reply;
    // One deadline covers the whole reply, not each read. Once it has expired, remainingTime() is
    // 0 and the wait returns at once.
    const QDeadlineTimer deadline(m_replyWaitMs);
    while (reply.verdict() == UpgradeReply::Verdict::NeedMore) {
        if (m_socket->bytesAvailable() <= 0 && !m_socket->waitForReadyRead(int(deadline.remainingTime()))) {
            qCWarning(lcDevices) << "tcp服务端数据回传超时" << m_socket->errorString();
            break;
        }
        // Reading at most room() bytes takes no byte beyond the reply.
        reply.feed(m_socket->read(reply.room()));
    }
    qCDebug(lcDevices).noquote() << "升级回传的数据包:" << reply.bytes().toHex(' ');
    // A timeout leaves the verdict at NeedMore, which counts as failure.
    return reply.verdict() == UpgradeReply::Verdict::Accepted;
}

bool CUpgradeThread::sendReboot()
{
    if (!m_socket)
        return false;
    QByteArray none;
    const QByteArray frame = buildFrame(ClientLib::DEV_REBOOT, none);
    // The reboot frame is not awaited; run() flushes the socket afterwards.
    return m_socket->write(frame) == frame.size();
}

void CUpgradeThread::socketError(QAbstractSocket::SocketError error)
{
    if (m_socket)
        qCWarning(lcDevices) << m_socket->errorString() << error;
}

void CUpgradeThread::run()
{
    // The socket belongs to this thread from its birth to its end.
    auto socket = std::make_unique<QTcpSocket>();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setProxy(QNetworkProxy::NoProxy);
    // Direct: the error text is read in the thread that owns the socket.
    connect(socket.get(), &QAbstractSocket::errorOccurred, this, &CUpgradeThread::socketError,
            Qt::DirectConnection);
    m_socket = socket.get();

    // Keyed by address, so an address listed twice keeps only its last result.
    QMap<QString, bool> results;
    const int n = m_ipList.size();
    for (int i = 1; i <= n; ++i) {
        const QString& ip = m_ipList.at(i - 1);
        if (!connectTcpServer(ip, DevicePort)) {
            results.insert(ip, false);
        } else if (!upgrade(m_data)) {
            results.insert(ip, false);
        } else {
            qCDebug(lcDevices) << "设备:" << ip << "升级成功，正在重启中......";
            results.insert(ip, true);
            if (!sendReboot())
                qCDebug(lcDevices) << "设备:" << ip << "重启失败";
            m_socket->flush();
        }
        // Percent done, truncated. For example, with three devices the values are 33, 66 and 100.
        // An empty list emits no progress.
        emit notifyProgressbar(int(float(i) / float(n) * 100));
    }

    m_socket->flush();
    // Cleared before the socket is destroyed, so the public calls fail once run() has ended.
    m_socket = nullptr;
    socket.reset();
    emit notifyUpgraderesult(results);
    emit threadFinish();
}
