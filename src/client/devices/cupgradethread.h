#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

class QTcpSocket;

// Uploads one firmware image to a list of devices, one after another, on
// the device port, and restarts each device that took it. Every wait is
// bounded, so that the results and threadFinish() always come. The socket
// is made, used and released inside run(): the object itself lives in the
// thread that created it, and its destructor only waits for run() to end.
class CUpgradeThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 DevicePort = 8204;
    static constexpr int ConnectWaitMs = 1000;
    // No byte of a piece leaving for this long fails the device.
    static constexpr int WriteWaitMs = 3000;
    // How long the answer may take after the last byte of the image.
    static constexpr int ReplyWaitMs = 30000;

    CUpgradeThread(QStringList ipList, QByteArray& data, QObject* parent = nullptr);
    ~CUpgradeThread() override;

    // Shorter waits, for tests; before start().
    void setWriteWait(int ms) { m_writeWaitMs = ms; }
    void setReplyWait(int ms) { m_replyWaitMs = ms; }

    // These act on the socket of run() and fail outside it.
    bool connectTcpServer(QString host, int port);
    bool upgrade(QByteArray& data);
    bool sendReboot();
    QByteArray buildFrame(int command, QByteArray& payload);

Q_SIGNALS:
    void notifyProgressbar(int value);
    void notifyUpgraderesult(QMap<QString, bool> upgradeStatus);
    void threadFinish();

protected:
    void run() override;

private:
    bool writeFrame(const QByteArray& frame);
    void socketError(QAbstractSocket::SocketError error);

    QTcpSocket* m_socket = nullptr; // only while run() works
    const QStringList m_ipList;
    QByteArray m_data; // shared with the caller's copy, never written
    int m_writeWaitMs = WriteWaitMs;
    int m_replyWaitMs = ReplyWaitMs;
};
