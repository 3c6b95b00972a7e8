#include "siminstallation.h"

#include "simdataserver.h"
#include "simpreviewnode.h"
#include "simwallcontroller.h"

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
    for (const Listen& l : qAsConst(m_listen))
        l.node->shutdown();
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

    // "previewNodes": [{"address": "127.0.0.41", "port": 8203,
    //                   "channels": [{"type": 1, "channel": 0, "name": "..."}]}]
    const QJsonArray previews = seed.value(QStringLiteral("previewNodes")).toArray();
    for (const QJsonValue& v : previews) {
        const QJsonObject o = v.toObject();
        auto* node = m_thread.create<SimPreviewNode>();
        QList<SimPreviewNode::Channel> channels;
        const QJsonArray list = o.value(QStringLiteral("channels")).toArray();
        for (const QJsonValue& c : list) {
            const QJsonObject co = c.toObject();
            SimPreviewNode::Channel ch;
            ch.signalType = co.value(QStringLiteral("type")).toInt();
            ch.channel = co.value(QStringLiteral("channel")).toInt();
            ch.name = co.value(QStringLiteral("name")).toString();
            channels.append(ch);
        }
        node->setChannels(channels);
        m_previewNodes.append(node);
        m_listen.append({node, o.value(QStringLiteral("address")).toString(),
                         quint16(o.value(QStringLiteral("port")).toInt(8203))});
    }
    return loadWallControllers(seed.value(QStringLiteral("wallControllers")).toArray(), error);
}

// [{"address": "127.0.0.21", "windows": [{"winId", "signalType", "x", "y", "w", "h",
//   "signalId", "userId"}, ...]}], windows top-most first; a window without
// an id gets the next free one.
bool SimInstallation::loadWallControllers(const QJsonArray& list, QString* error)
{
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString address = o.value(QStringLiteral("address")).toString();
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

bool SimInstallation::start(QString* error)
{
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
    return true;
}
