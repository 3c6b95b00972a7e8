#include "siminstallation.h"

#include "simdataserver.h"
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
    for (SimWallController* c : qAsConst(m_wallControllers))
        c->shutdown();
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
        m_wallControllerAddresses.append(address);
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
    for (int i = 0; i < m_wallControllers.size(); ++i) {
        const QString& address = m_wallControllerAddresses.at(i);
        if (!m_wallControllers.at(i)->listen(QHostAddress(address), SimWallController::kPort)) {
            *error = QStringLiteral("wall controller cannot listen on %1:%2")
                         .arg(address)
                         .arg(SimWallController::kPort);
            return false;
        }
    }
    return true;
}
