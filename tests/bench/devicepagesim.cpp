// devicepage-sim: plain simulated devices that answer the discovery
// broadcast, for the device page benchmark, in a process of their own.
// Prints "ready" once every device listens; ends when its standard input
// closes.
//
//   devicepage-sim <count>      (at most 250, on 127.<slot>.1.1 ...)

#include "siminstallation.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1).toInt();
    if (count <= 0) {
        std::fprintf(stderr, "usage: devicepage-sim <count>\n");
        return 2;
    }
    QJsonObject seed;
    QString server = QStringLiteral("127.%1.1.251").arg(qEnvironmentVariableIntValue("VELMORANT_SIM_SLOT"));
    seed.insert(QStringLiteral("dataServer"),
                QJsonObject{{QStringLiteral("address"), server}, {QStringLiteral("port"), 8200}});
    seed.insert(QStringLiteral("devices"), SimInstallation::deviceBlock(count));
    SimInstallation sim;
    QString error;
    if (!sim.load(seed, &error) || !sim.start(&error)) {
        std::fprintf(stderr, "devicepage-sim: %s\n", qPrintable(error));
        return 1;
    }
    return SimProcess::serveUntilInputCloses(app);
}
