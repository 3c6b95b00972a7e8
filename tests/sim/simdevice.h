#pragma once

#include "simbytes.h"
#include "simnode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QUdpSocket;

// A simulated configurable device: its configuration port (device frames
// [u32 length][u32 command][payload], replies [u32 length][u32 status]
// [payload]) and its answer to the discovery probe. Keeps what it is told,
// so that a test can read back what the console saved.
class SimDevice : public SimNode
{
    Q_OBJECT

public:
    enum Command : quint32 {
        SaveDevConfig = 1,
        GetDevInfo = 2,
        SaveNetConfig = 3,
        GetNetCfg = 4,
        SaveMasterConfig = 5,
        LoadMasterConfig = 6,
        Reboot = 9,
        Upgrade = 10,
        GetVersion = 11,
        Backup = 12,
        Restore = 13,
        ClearConfig = 48,
    };

    // The network record: 132 bytes on the wire.
    struct Network {
        QString ip;
        QString gateway;
        QString mask;
        QString extraIps;
        QByteArray mac = QByteArray(6, '\0');
        quint32 speed = 1000;
    };
    // The configuration record: 32 bytes on the wire.
    struct Config {
        qint16 reserved = 0;
        quint16 functions = 0;
        qint8 inputType = 0;
        qint8 inputCount = 0;
        qint8 outputCount = 0;
        qint8 reserved2 = 0;
        QByteArray reserved3 = QByteArray(24, '\0');
    };
    struct State {
        Network network;
        Config config;
        QByteArray master; // the master record as saved (20-byte head and entries)
        QString version;
        QByteArray backup; // what a backup returns and a restore replaces
    };
    // What the device saw of the requests that change it.
    struct Seen {
        int reboots = 0;
        int factoryResets = 0;
        qint32 backupMask = -1;
        qint32 restoreMask = -1;
        quint8 netSetFlag = 0;
        qint32 netIndex = -1;
        int firmwareBytes = -1;
    };

    // What the device made of the firmware images it was sent.
    struct Firmware {
        int images = 0;         // images received (command 10)
        qint64 size = -1;       // bytes of the last one
        QByteArray sha256;      // its SHA-256
        QByteArray bytes;       // its bytes, when at most kKeptImageBytes
        bool accepted = false;  // answered with status 0
        int absences = 0;       // reboots that took the device away
        int returns = 0;        // ... after which it was back
    };
    // Larger images are kept by size and checksum only.
    static constexpr int kKeptImageBytes = 16 * 1024 * 1024;
    // The largest image the device takes, as the console's bound; a frame
    // announcing more is refused by closing the connection.
    static constexpr quint32 kMaxImageBytes = 128u * 1024 * 1024;
    // Upload frames above this are logged by their first bytes only.
    static constexpr int kLoggedFrameBytes = 1024 * 1024;

    explicit SimDevice(QObject* parent = nullptr);

    // The device's state; the first one set is also its factory state.
    void setState(const State& state);
    State state() const;
    Seen seen() const;

    // Answers discovery probes from this machine, from the address the node
    // listens on. Call after listen().
    bool answerDiscovery();
    // Discovery replies sent so far.
    int discoveryReplies() const;

    // How long a reboot (command 9) takes the device away: its listener and
    // connections closed, no discovery answers, then back with its state.
    // 0, the default, keeps it answering throughout.
    void setRebootMs(int ms);
    bool isAway() const;
    // An accepted image whose first line is a version text ("V2.2.0")
    // becomes the version the device reports after its next reboot.
    Firmware firmware() const;
    static QString versionLine(const QByteArray& image);

    // A backup of `size` bytes: `text` first (cut to fit), then filler
    // bytes from a fixed pseudo-random sequence.
    static QByteArray filledBackup(const QByteArray& text, int size);

    // The function bits by their names, with the device's own table.
    static quint16 functionBits(const QStringList& names);
    // The records as the device writes them.
    static QByteArray networkRecord(const Network& n);
    static QByteArray configRecord(const Config& c);
    // A master record: 20-byte head, then the entries.
    using MasterNode = SimBytes::Cell;
    static QByteArray masterRecord(quint8 wallType, quint8 hdmiOut, quint8 posRow, quint8 posCol,
                                   quint8 rows, quint8 cols, quint16 unitWidth, quint16 unitHeight,
                                   const QList<MasterNode>& nodes, const QList<QByteArray>& extra);

    // A master record as the device reads it: the head's eight fields, the
    // wall's geometry, nodeCount cells and extraCount further entries.
    struct Master {
        quint8 reserved = 0;
        quint8 reserved2 = 0;
        quint8 wallType = 0;
        quint8 hdmiOut = 0;
        qint16 reserved3 = 0;
        SimBytes::Geometry geometry;
        QList<MasterNode> nodes;
        QList<QByteArray> extra; // 28 bytes each, as they came
    };
    static QByteArray masterRecord(const Master& m);
    // False when the bytes are not exactly one master record.
    static bool readMaster(const QByteArray& record, Master* out);
    // The master record the device holds, read back; false when it has none.
    bool master(Master* out) const;

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;
    quint32 maxRequestBody() const override { return kMaxImageBytes + 4; }
    QByteArray loggedFrame(const QByteArray& frame) const override;

private:
    // Returns the status word sent, or nothing when a fault kept the reply back.
    std::optional<quint32> reply(QTcpSocket* connection, quint32 command, quint32 status,
                                 const QByteArray& payload = QByteArray());
    void onProbe();
    void receiveImage(QTcpSocket* connection, const QByteArray& image);
    void reboot();

    State m_state;
    State m_factory;
    bool m_hasFactory = false;
    Seen m_seen;
    int m_discoveryReplies = 0;
    QUdpSocket* m_probeSocket = nullptr;
    QUdpSocket* m_replySocket = nullptr;
    Firmware m_firmware;
    QString m_pendingVersion;
    int m_rebootMs = 0;
    bool m_away = false;
};
