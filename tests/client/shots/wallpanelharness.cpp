// The wall panel on its own, against the simulated installation: logs in to
// the simulated data server, loads the walls and signals, gives the panel
// its context and picture clients as the operation screen does, and shows
// the first wall. Not a test.
//
//   velmorant-wallpanel [seed.json] [--shot out.png]
//
// With --shot it opens a few windows, waits for their pictures, writes the
// panel's picture to out.png and quits. Set VELMORANT_SIM_SLOT to move the
// simulated nodes into their own loopback block.

#include "preview/cgetimage.h"
#include "preview/imagemetatype.h"
#include "operation/wallpanel.h"
#include "shell/fontaliases.h"
#include "shell/startup.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "siminstallation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstring>

using namespace ClientLib;

namespace {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

tagWININFO windowOf(const SIGNAL_RESOURCE* signal, const USER_RESOURE* user, qint32 x, qint32 y, quint32 w,
                    quint32 h)
{
    tagWININFO info;
    info.signalType = signal->signalType;
    info.rect = tagWINPOSITION{x, y, w, h};
    info.userId = user->id;
    info.signalId = signal->id;
    std::memcpy(info.cmd, signal->cmd, sizeof(info.cmd));
    return info;
}

} // namespace

int main(int argc, char** argv)
{
    Startup::prepare();
    FontAliases::install();
    QApplication app(argc, argv);
    Startup::translate();
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    QString shot;
    const int shotAt = args.indexOf(QStringLiteral("--shot"));
    if (shotAt >= 0 && shotAt + 1 < args.size()) {
        shot = args.at(shotAt + 1);
        args.erase(args.begin() + shotAt, args.begin() + shotAt + 2);
    }
    const QString seedPath = args.isEmpty() ? QStringLiteral(VELMORANT_DEMO_SEED) : args.first();

    QJsonObject seed;
    QString error;
    if (!SimInstallation::readSeedFile(seedPath, &seed, &error)) {
        err << "velmorant-wallpanel: " << error << "\n";
        return 1;
    }
    // The data server too goes into this run's loopback block.
    QJsonObject server = seed.value(QStringLiteral("dataServer")).toObject();
    server.insert(QStringLiteral("address"),
                  SimAddress::localise(server.value(QStringLiteral("address")).toString()));
    seed.insert(QStringLiteral("dataServer"), server);
    SimInstallation installation;
    if (!installation.load(seed, &error) || !installation.start(&error)) {
        err << "velmorant-wallpanel: " << error << "\n";
        return 1;
    }

    // The seed's first user logs in, as an operator would.
    const QJsonObject account = seed.value(QStringLiteral("users")).toArray().first().toObject();
    const QString userName = account.value(QStringLiteral("name")).toString();
    TessafoldManage* lib = TessafoldManage::getInstance();
    QVector<USER_RESOURE*>* users = new QVector<USER_RESOURE*>;
    QVector<WALL_RESOURCE*>* walls = new QVector<WALL_RESOURCE*>;
    QVector<SIGNAL_RESOURCE*>* signalList = new QVector<SIGNAL_RESOURCE*>;
    if (!lib->connectTcpServer(server.value(QStringLiteral("address")).toString(),
                               quint16(server.value(QStringLiteral("port")).toInt(8200)))
        || !lib->userLogin(userName, account.value(QStringLiteral("password")).toString())
        || !lib->getAllUserRes(users) || !lib->getAllVideoWallRes(walls) || !lib->getAllSignalRes(signalList)
        || walls->isEmpty()) {
        err << "velmorant-wallpanel: the simulated data server did not answer as expected\n";
        return 1;
    }
    USER_RESOURE* user = nullptr;
    for (USER_RESOURE* u : qAsConst(*users))
        if (u->name == userName)
            user = u;

    // As the operation screen: the picture reference type first, then one
    // picture client per previewable signal.
    registerImageReferenceType();
    QVector<CGetImage*>* clients = new QVector<CGetImage*>;
    for (const SIGNAL_RESOURCE* s : qAsConst(*signalList))
        if (s->signalType <= 4)
            clients->append(new CGetImage(*s, nullptr));

    QWidget window;
    window.setWindowTitle(QStringLiteral("WallPanel"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* panel = new WallPanel;
    panel->setAcceptDrops(true);
    layout->addWidget(panel);
    window.resize(977, 565);
    window.show();
    settle(100);
    panel->setContext(&user, signalList, &clients);
    WALL_RESOURCE* wall = walls->first();
    panel->setWall(&wall);

    int status = 0;
    if (!shot.isEmpty()) {
        panel->clickWallGrid(2);
        panel->closeAllWindows();
        // A few windows of different sizes and sources, overlapping a little.
        const int w = wall->geometry.unitWidth;
        const int h = wall->geometry.unitHeight;
        QVector<tagWININFO> open;
        const QVector<SIGNAL_RESOURCE*> shown = [&] {
            QVector<SIGNAL_RESOURCE*> out;
            for (SIGNAL_RESOURCE* s : qAsConst(*signalList))
                if (s->signalType <= 4)
                    out.append(s);
            return out;
        }();
        if (shown.size() >= 4 && user) {
            open << windowOf(shown.at(0), user, 0, 0, quint32(w), quint32(h))
                 << windowOf(shown.at(3), user, w, 0, quint32(w), quint32(h))
                 << windowOf(shown.at(5 % shown.size()), user, 0, h, quint32(w), quint32(h))
                 << windowOf(shown.at(7 % shown.size()), user, w + w / 4, h + h / 4, quint32(w / 2),
                             quint32(h / 2));
        }
        for (tagWININFO& info : open)
            panel->openWindow(&info);
        settle(2500);
        if (!panel->grab().save(shot)) {
            err << "velmorant-wallpanel: cannot write " << shot << "\n";
            status = 1;
        } else {
            QTextStream(stdout) << shot << "\n";
        }
    } else {
        status = app.exec();
    }

    delete panel;
    for (CGetImage* client : qAsConst(*clients))
        delete client;
    delete clients;
    qDeleteAll(*signalList);
    delete signalList;
    qDeleteAll(*walls);
    delete walls;
    qDeleteAll(*users);
    delete users;
    lib->userLoginOut();
    return status;
}
