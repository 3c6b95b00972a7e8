#include "siminstallation.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simpreviewnode.h"
#include "simwallcontroller.h"
#include "simdevice.h"
#include "simcamera.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

SimInstallation::SimInstallation()
{
    m_dataServer = m_dataThread.create<SimDataServer>();
}

SimInstallation::~SimInstallation()
{
    m_dataServer->shutdown();
    for (const Listen& l : qAsConst(m_listen))
        l.node->shutdown();
    for (SimDevice* d : qAsConst(m_devices))
        d->shutdown();
    for (SimCamera* c : qAsConst(m_cameras))
        c->shutdown();
}

bool SimInstallation::readSeedFile(const QString& path, QJsonObject* seed, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!parseSeed(file.readAll(), seed, error)) {
        *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    return true;
}

bool SimInstallation::parseSeed(const QByteArray& json, QJsonObject* seed, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (!doc.isObject()) {
        *error = parse.errorString();
        return false;
    }
    *seed = doc.object();
    return true;
}

// Seed schema (ids are QUuid texts; addresses written 127.0.0.N become the
// running test's own loopback block):
//   "dataServer": {"address", "port"}
//   "users": [{"id", "name", "password", "level", "reservedId"}]
//   "resources": {
//     "signalGroups": [{"id", "name", "parent"}]        parent: a signal group; none = root
//     "signals": [{"id", "name", "type", "group",        group: none = root
//                  "host", "channel", "audio", "relativeMouse"}      types 1-4, 6
//                 | {..., "type": 5, "ipc": {"user", "password", "brand", "protocol",
//                    "mainCodec", "subCodec", "port", "channel", "mainUrl", "subUrl"}}]
//     "wallGroups": [{"id", "name", "parent"}]
//     "walls": [{"id", "name", "group", "seat", "posRow", "posCol", "rows", "cols",
//                "unitWidth", "unitHeight", "nodes": [{"row", "col", "ip", "master", "channel"}]}]
//                cells left out are unassigned (channel 255); "blank": true makes
//                every cell all zero, as the add dialog creates a wall
//     "devices": [{"id", "name", "ip", "type", "channels": [{"name", "number"}]}]
//                "extHex": the extra bytes as hex text, in place of "channels";
//                "channelCount": the count to claim (default: the channels')
//     "access": [{"user", "signals": [{"id", "flags"}], "walls": [{"id", "startRow",
//                 "startCol", "endRow", "endCol"}], "modes": [{"id"}], "audio": [{"device", "channel"}]}]
//     "modes": [{"id", "name", "wall", "owner", "windows": [{"signal", "type", "winId",
//                "x", "y", "w", "h"}], "audios": [{"signal", "user", "channel", "param"}]}]
//     "audioRoutes": [{"signal", "user", "channel", "param"}]   param: volume bits 0-6, mute bit 7
//   }
// Children of a group come in seed order: its groups first, then its leaves.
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

    // Preview nodes: one per picture host that the seed's signals name, its
    // channels titled after those signals (IP cameras have none).
    QMap<QString, QList<SimPreviewNode::Channel>> hosts;
    const QJsonArray signalList =
        seed.value(QStringLiteral("resources")).toObject().value(QStringLiteral("signals")).toArray();
    for (const QJsonValue& v : signalList) {
        const QJsonObject o = v.toObject();
        const QString host = o.value(QStringLiteral("host")).toString();
        // An address outside loopback stands for a source that nobody serves.
        if (host.isEmpty() || !QHostAddress(SimAddress::localise(host)).isLoopback())
            continue;
        SimPreviewNode::Channel ch;
        ch.signalType = o.value(QStringLiteral("type")).toInt();
        ch.channel = o.value(QStringLiteral("channel")).toInt();
        ch.name = o.value(QStringLiteral("name")).toString();
        hosts[SimAddress::localise(host)].append(ch);
    }
    for (auto it = hosts.cbegin(); it != hosts.cend(); ++it) {
        auto* node = m_pictureThread.create<SimPreviewNode>();
        node->setChannels(it.value());
        m_previewNodes.append(node);
        m_listen.append({node, it.key(), 8203});
    }
    if (!loadWallControllers(seed.value(QStringLiteral("wallControllers")).toArray(), error))
        return false;
    if (!loadDevices(seed, error))
        return false;
    if (!loadCameras(seed, error))
        return false;
    return m_dataServer->store()->load(seed.value(QStringLiteral("resources")).toObject(), error);
}

// [{"address": "127.0.0.21", "windows": [{"winId", "signalType", "x", "y", "w", "h",
//   "signalId", "userId"}, ...]}], windows top-most first; a window without
// an id gets the next free one.
bool SimInstallation::loadWallControllers(const QJsonArray& list, QString* error)
{
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString address = SimAddress::localise(o.value(QStringLiteral("address")).toString());
        if (QHostAddress(address).isNull()) {
            *error = QStringLiteral("a wall controller needs an address, not \"%1\"").arg(address);
            return false;
        }
        QList<SimWallController::Window> windows;
        quint32 next = 1;
        const QJsonArray seeded = o.value(QStringLiteral("windows")).toArray();
        for (const QJsonValue& wv : seeded) {
            const QJsonObject wo = wv.toObject();
            SimWallController::Window w;
            w.winId = quint32(wo.value(QStringLiteral("winId")).toInt(0));
            w.signalType = wo.value(QStringLiteral("signalType")).toInt();
            w.x = wo.value(QStringLiteral("x")).toInt();
            w.y = wo.value(QStringLiteral("y")).toInt();
            w.w = quint32(wo.value(QStringLiteral("w")).toInt());
            w.h = quint32(wo.value(QStringLiteral("h")).toInt());
            w.signalId = QUuid(wo.value(QStringLiteral("signalId")).toString());
            w.userId = QUuid(wo.value(QStringLiteral("userId")).toString());
            next = qMax(next, w.winId + 1);
            windows.append(w);
        }
        QList<QByteArray> records;
        for (SimWallController::Window& w : windows) {
            if (w.winId == 0)
                w.winId = next++;
            records.append(SimWallController::record(w));
        }
        SimWallController* controller = m_thread.create<SimWallController>();
        controller->setWindows(records);
        m_wallControllers.append(controller);
        m_listen.append({controller, address, SimWallController::kPort});
    }
    return true;
}


// One scripted fault from its fields by name; unknown names are refused.
static bool faultFromJson(const QJsonObject& o, SimFault* f, QString* error)
{
    auto integer = [&o](const char* key, qint64 fallback) {
        return qint64(o.value(QLatin1String(key)).toDouble(double(fallback)));
    };
    auto flag = [&o](const char* key) { return o.value(QLatin1String(key)).toBool(false); };
    static const QStringList known{
        "command", "times", "after", "delayMs", "pieces", "gapMs", "zeroLength", "status", "dropPayload",
        "twice", "silent", "drop", "closeAfter", "raw", "append", "lengthField", "bodySize",
        "closeAfterRequestBytes", "closeWithReply"};
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (!known.contains(it.key())) {
            *error = QStringLiteral("a fault has no field \"%1\"").arg(it.key());
            return false;
        }
    }
    f->command = integer("command", SimFault::AnyCommand);
    f->times = int(integer("times", 1));
    f->after = int(integer("after", 0));
    f->delayMs = int(integer("delayMs", 0));
    for (const QJsonValue& p : o.value(QStringLiteral("pieces")).toArray())
        f->pieces.append(p.toInt());
    f->gapMs = int(integer("gapMs", 0));
    f->zeroLength = flag("zeroLength");
    f->status = integer("status", -1);
    f->dropPayload = flag("dropPayload");
    f->twice = flag("twice");
    f->silent = flag("silent");
    f->drop = flag("drop");
    f->closeAfter = int(integer("closeAfter", -1));
    f->raw = QByteArray::fromHex(o.value(QStringLiteral("raw")).toString().toLatin1());
    f->append = QByteArray::fromHex(o.value(QStringLiteral("append")).toString().toLatin1());
    if (o.contains(QStringLiteral("lengthField")))
        f->lengthField = integer("lengthField", 0);
    f->bodySize = int(integer("bodySize", -1));
    f->closeAfterRequestBytes = int(integer("closeAfterRequestBytes", -1));
    f->closeWithReply = flag("closeWithReply");
    return true;
}

// "devices": one object per device, each on its own address, port 8204:
//   address   IPv4 text; also the address of its network record
//   gateway, mask, extraIps, speed, mac ("00-1a-2b-3c-4d-5e")
//   functions  names as the console shows them ("视频输出", "主控", ...)
//   inputType, inputs, outputs
//   version   firmware version text
//   backup    text whose UTF-8 bytes the device returns as its backup
//   backupBytes  optional: the backup made this many bytes long, the text's
//             bytes first, then a filler that repeats no short pattern
//   master    optional: { wallType, hdmiOut, posRow, posCol, rows, cols,
//             unitWidth, unitHeight, nodes: [{ ip, master, channel, row, col }],
//             reserved, reserved2, reserved3 (kept by the device as they are),
//             extra: ["28 bytes in hex", ...] }
//   rebootMs  how long a reboot takes the device away (0, the default: never)
//   faults    scripted misbehaviour, each an object of SimFault's fields by
//             name ({"command": 10, "times": -1, "status": 3} refuses every
//             image); raw and append as hex text
bool SimInstallation::loadDevices(const QJsonObject& seed, QString* error)
{
    const QJsonArray list = seed.value(QStringLiteral("devices")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        SimDevice::State s;
        s.network.ip = SimAddress::localise(o.value(QStringLiteral("address")).toString());
        if (QHostAddress(s.network.ip).protocol() != QAbstractSocket::IPv4Protocol) {
            *error = QStringLiteral("a device needs an IPv4 address, not \"%1\"").arg(s.network.ip);
            return false;
        }
        // "reportedAddress": what the device says its address is, while it
        // listens and answers on "address". "listens": false answers
        // discovery only.
        const DevicePlace place{s.network.ip, o.value(QStringLiteral("listens")).toBool(true)};
        if (o.contains(QStringLiteral("reportedAddress")))
            s.network.ip = SimAddress::localise(o.value(QStringLiteral("reportedAddress")).toString());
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
        if (o.contains(QStringLiteral("backupBytes"))) {
            const int bytes = o.value(QStringLiteral("backupBytes")).toInt(-1);
            if (bytes < 0 || bytes > 64 * 1024 * 1024) {
                *error = QStringLiteral("device %1: backupBytes from 0 to 64 MiB").arg(s.network.ip);
                return false;
            }
            s.backup = SimDevice::filledBackup(s.backup, bytes);
        }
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
            SimDevice::Master record;
            record.reserved = byte("reserved", 0);
            record.reserved2 = byte("reserved2", 0);
            record.wallType = byte("wallType", 0);
            record.hdmiOut = byte("hdmiOut", 0);
            record.reserved3 = qint16(m.value(QStringLiteral("reserved3")).toInt(0));
            record.geometry = {byte("posRow", 1), byte("posCol", 1), byte("rows", 1), byte("cols", 1),
                               quint16(m.value(QStringLiteral("unitWidth")).toInt(1920)),
                               quint16(m.value(QStringLiteral("unitHeight")).toInt(1080)), 0};
            record.nodes = nodes;
            for (const QJsonValue& e : m.value(QStringLiteral("extra")).toArray()) {
                const QByteArray entry = QByteArray::fromHex(e.toString().toLatin1());
                if (entry.size() != 28) {
                    *error = QStringLiteral("device %1: a master's extra entry needs 28 bytes").arg(s.network.ip);
                    return false;
                }
                record.extra.append(entry);
            }
            s.master = SimDevice::masterRecord(record);
        }
        QList<SimFault> faults;
        const QJsonArray faultList = o.value(QStringLiteral("faults")).toArray();
        for (const QJsonValue& f : faultList) {
            SimFault fault;
            if (!faultFromJson(f.toObject(), &fault, error)) {
                *error = QStringLiteral("device %1: %2").arg(s.network.ip, *error);
                return false;
            }
            faults.append(fault);
        }
        SimDevice* device = m_thread.create<SimDevice>();
        device->setState(s);
        device->setRebootMs(o.value(QStringLiteral("rebootMs")).toInt(0));
        for (const SimFault& fault : qAsConst(faults))
            device->script(fault);
        m_devices.append(device);
        m_devicePlaces.append(place);
    }
    return true;
}

QJsonArray SimInstallation::deviceBlock(int count, int first)
{
    QString prefix = SimAddress::nodeText(0); // 127.<slot>.0.0
    prefix.chop(3);
    QJsonArray list;
    for (int node = first; node < first + count && node <= 250; ++node) {
        list.append(QJsonObject{
            {QStringLiteral("address"), prefix + QStringLiteral("1.%1").arg(node)},
            {QStringLiteral("mask"), QStringLiteral("255.0.0.0")},
            {QStringLiteral("mac"), QStringLiteral("00-1a-2b-3c-01-%1").arg(node, 2, 16, QLatin1Char('0'))},
            {QStringLiteral("functions"), QJsonArray{QStringLiteral("视频输出")}},
            {QStringLiteral("outputs"), 2},
            {QStringLiteral("version"), QStringLiteral("V2.1.7")},
        });
    }
    return list;
}

// "cameras": one ONVIF camera per object, each on its own address:
//   address   IPv4 text of its device and media services
//   port      of its HTTP services (80 when left out)
//   user, password   the one account it accepts ("admin" when no user)
//   hardware  model name of its hardware scope, name  its name scope
//   profiles  [{ token, uri, failing }]: its media profiles and their
//             stream addresses; GetStreamUri fails for a "failing" one
bool SimInstallation::loadCameras(const QJsonObject& seed, QString* error)
{
    const QJsonArray list = seed.value(QStringLiteral("cameras")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString address = SimAddress::localise(o.value(QStringLiteral("address")).toString());
        if (QHostAddress(address).protocol() != QAbstractSocket::IPv4Protocol) {
            *error = QStringLiteral("a camera needs an IPv4 address, not \"%1\"").arg(address);
            return false;
        }
        SimCamera::Config config;
        config.user = o.value(QStringLiteral("user")).toString(config.user);
        config.password = o.value(QStringLiteral("password")).toString();
        config.hardware = o.value(QStringLiteral("hardware")).toString();
        config.name = o.value(QStringLiteral("name")).toString();
        const QJsonArray profiles = o.value(QStringLiteral("profiles")).toArray();
        for (const QJsonValue& pv : profiles) {
            const QJsonObject p = pv.toObject();
            config.profiles.append({p.value(QStringLiteral("token")).toString(),
                                    SimAddress::localise(p.value(QStringLiteral("uri")).toString()),
                                    p.value(QStringLiteral("failing")).toBool()});
        }
        SimCamera* camera = m_thread.create<SimCamera>();
        camera->setConfig(config);
        m_cameras.append(camera);
        m_cameraPlaces.append({address, quint16(o.value(QStringLiteral("port")).toInt(80))});
    }
    return true;
}

void SimInstallation::setUpForDemo()
{
    setCameraDiscovery(true);
    setRequestLog(false);
}

bool SimInstallation::start(QString* error)
{
    m_dataServer->setRequestLog(m_requestLog);
    for (const Listen& l : qAsConst(m_listen))
        l.node->setRequestLog(m_requestLog);
    for (SimDevice* d : qAsConst(m_devices))
        d->setRequestLog(m_requestLog);
    for (SimCamera* c : qAsConst(m_cameras))
        c->setRequestLog(m_requestLog);
    if (!m_dataServer->listen(QHostAddress(m_dataServerAddress), m_dataServerPort)) {
        *error = QStringLiteral("data server cannot listen on %1:%2")
                     .arg(m_dataServerAddress)
                     .arg(m_dataServerPort);
        return false;
    }
    for (const Listen& l : qAsConst(m_listen)) {
        if (!l.node->listen(QHostAddress(l.address), l.port)) {
            *error = QStringLiteral("%1 cannot listen on %2:%3").arg(l.node->name(), l.address).arg(l.port);
            return false;
        }
    }
    for (int i = 0; i < m_devices.size(); ++i) {
        SimDevice* d = m_devices.at(i);
        const DevicePlace& place = m_devicePlaces.at(i);
        if (!place.listens) {
            d->answerDiscovery(QHostAddress(place.address));
            continue;
        }
        if (!d->listen(QHostAddress(place.address), 8204)) {
            *error = QStringLiteral("device cannot listen on %1:8204").arg(place.address);
            return false;
        }
        d->answerDiscovery();
    }
    // A camera that cannot listen (port 80 wants rights outside the private
    // namespace) is left out; the rest of the installation runs.
    const bool inNamespace = qgetenv("VELMORANT_NETNS") == "1";
    for (int i = 0; i < m_cameras.size(); ++i) {
        const CameraPlace& place = m_cameraPlaces.at(i);
        if (!m_cameras.at(i)->listen(QHostAddress(place.address), place.port)) {
            qWarning("camera %s:%u left out", qPrintable(place.address), place.port);
            continue;
        }
        if (inNamespace && m_cameraDiscovery)
            m_cameras.at(i)->answerDiscovery();
    }
    return true;
}
