#include "siminstallation.h"

#include "simdataserver.h"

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
//                cells left out are unassigned (channel 255)
//     "devices": [{"id", "name", "ip", "type", "channels": [{"name", "number"}]}]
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
    return m_dataServer->store()->load(seed.value(QStringLiteral("resources")).toObject(), error);
}

bool SimInstallation::start(QString* error)
{
    if (!m_dataServer->listen(QHostAddress(m_dataServerAddress), m_dataServerPort)) {
        *error = QStringLiteral("data server cannot listen on %1:%2")
                     .arg(m_dataServerAddress)
                     .arg(m_dataServerPort);
        return false;
    }
    return true;
}
