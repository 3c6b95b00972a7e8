#include "siminstallation.h"

#include "simdataserver.h"
#include "simdevice.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

SimInstallation::SimInstallation()
{
    m_dataServer = m_thread.create<SimDataServer>();
}

SimInstallation::~SimInstallation()
{
    m_dataServer->shutdown();
    for (SimDevice* d : qAsConst(m_devices))
        d->shutdown();
}

bool SimInstallation::readSeedFile(const QString& path, QJsonObject* seed, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: %2").arg(path, parse.errorString());
        return false;
    }
    *seed = doc.object();
    return true;
}

bool SimInstallation::load(const QJsonObject& seed, QString* error)
{
    const QJsonObject server = seed.value(QStringLiteral("dataServer")).toObject();
    m_dataServerAddress = server.value(QStringLiteral("address")).toString(m_dataServerAddress);
    m_dataServerPort = quint16(server.value(QStringLiteral("port")).toInt(m_dataServerPort));

    QList<SimDataServer::User> users;
    const QJsonArray list = seed.value(QStringLiteral("users")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        SimDataServer::User u;
        u.id = QUuid(o.value(QStringLiteral("id")).toString());
        u.name = o.value(QStringLiteral("name")).toString();
        u.password = o.value(QStringLiteral("password")).toString();
        u.level = o.value(QStringLiteral("level")).toInt();
        u.reservedId = QUuid(o.value(QStringLiteral("reservedId")).toString());
        if (u.id.isNull() || u.name.isEmpty()) {
            *error = QStringLiteral("a user needs an id and a name");
            return false;
        }
        users.append(u);
    }
    m_dataServer->setUsers(users);
    return loadDevices(seed, error);
}

// "devices": one object per device, each on its own address, port 8204:
//   address   IPv4 text; also the address of its network record
//   gateway, mask, extraIps, speed, mac ("00-1a-2b-3c-4d-5e")
//   functions  names as the console shows them ("视频输出", "主控", ...)
//   inputType, inputs, outputs
//   version   firmware version text
//   backup    text whose UTF-8 bytes the device returns as its backup
//   master    optional: { wallType, hdmiOut, posRow, posCol, rows, cols,
//             unitWidth, unitHeight, nodes: [{ ip, master, channel, row, col }] }
bool SimInstallation::loadDevices(const QJsonObject& seed, QString* error)
{
    const QJsonArray list = seed.value(QStringLiteral("devices")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        SimDevice::State s;
        s.network.ip = o.value(QStringLiteral("address")).toString();
        if (QHostAddress(s.network.ip).protocol() != QAbstractSocket::IPv4Protocol) {
            *error = QStringLiteral("a device needs an IPv4 address, not \"%1\"").arg(s.network.ip);
            return false;
        }
        s.network.gateway = o.value(QStringLiteral("gateway")).toString();
        s.network.mask = o.value(QStringLiteral("mask")).toString();
        s.network.extraIps = o.value(QStringLiteral("extraIps")).toString();
        s.network.speed = quint32(o.value(QStringLiteral("speed")).toInt(1000));
        const QString mac = o.value(QStringLiteral("mac")).toString();
        s.network.mac = QByteArray::fromHex(mac.toLatin1());
        if (s.network.mac.size() != 6) {
            *error = QStringLiteral("device %1: a MAC needs six bytes").arg(s.network.ip);
            return false;
        }
        QStringList functions;
        const QJsonArray names = o.value(QStringLiteral("functions")).toArray();
        for (const QJsonValue& n : names)
            functions.append(n.toString());
        s.config.functions = SimDevice::functionBits(functions);
        s.config.inputType = qint8(o.value(QStringLiteral("inputType")).toInt());
        s.config.inputCount = qint8(o.value(QStringLiteral("inputs")).toInt());
        s.config.outputCount = qint8(o.value(QStringLiteral("outputs")).toInt());
        s.version = o.value(QStringLiteral("version")).toString();
        s.backup = o.value(QStringLiteral("backup")).toString().toUtf8();
        const QJsonObject m = o.value(QStringLiteral("master")).toObject();
        if (!m.isEmpty()) {
            QList<SimDevice::MasterNode> nodes;
            const QJsonArray cells = m.value(QStringLiteral("nodes")).toArray();
            for (const QJsonValue& c : cells) {
                const QJsonObject cell = c.toObject();
                SimDevice::MasterNode node;
                node.ip = cell.value(QStringLiteral("ip")).toString();
                node.master = quint8(cell.value(QStringLiteral("master")).toInt());
                node.channel = quint8(cell.value(QStringLiteral("channel")).toInt(255));
                node.row = quint8(cell.value(QStringLiteral("row")).toInt());
                node.col = quint8(cell.value(QStringLiteral("col")).toInt());
                nodes.append(node);
            }
            auto byte = [&m](const char* key, int fallback) {
                return quint8(m.value(QLatin1String(key)).toInt(fallback));
            };
            s.master = SimDevice::masterRecord(
                byte("wallType", 0), byte("hdmiOut", 0), byte("posRow", 1), byte("posCol", 1),
                byte("rows", 1), byte("cols", 1), quint16(m.value(QStringLiteral("unitWidth")).toInt(1920)),
                quint16(m.value(QStringLiteral("unitHeight")).toInt(1080)), nodes, {});
        }
        SimDevice* device = m_thread.create<SimDevice>();
        device->setState(s);
        m_devices.append(device);
    }
    return true;
}

bool SimInstallation::start(QString* error)
{
    if (!m_dataServer->listen(QHostAddress(m_dataServerAddress), m_dataServerPort)) {
        *error = QStringLiteral("data server cannot listen on %1:%2")
                     .arg(m_dataServerAddress)
                     .arg(m_dataServerPort);
        return false;
    }
    for (SimDevice* d : qAsConst(m_devices)) {
        const QString address = d->state().network.ip;
        if (!d->listen(QHostAddress(address), 8204)) {
            *error = QStringLiteral("device cannot listen on %1:8204").arg(address);
            return false;
        }
        d->answerDiscovery();
    }
    return true;
}
