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
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1).toInt();
    if (count <= 0) {
        std::fprintf(stderr, "usage: devicepage-sim <count>\n");
        return 2;
    }
    // Groups of 25, each installation in a thread of its own, so that the
    // simulation's own polling does not grow with the number of devices.
    constexpr int Group = 25;
    std::vector<std::unique_ptr<SimInstallation>> groups;
    const int slot = qEnvironmentVariableIntValue("VELMORANT_SIM_SLOT");
    for (int first = 1, g = 1; first <= count; first += Group, ++g) {
        QJsonObject seed;
        seed.insert(QStringLiteral("dataServer"),
                    QJsonObject{{QStringLiteral("address"), QStringLiteral("127.%1.2.%2").arg(slot).arg(g)},
                                {QStringLiteral("port"), 8200}});
        seed.insert(QStringLiteral("devices"), SimInstallation::deviceBlock(qMin(Group, count - first + 1), first));
        groups.push_back(std::make_unique<SimInstallation>());
        QString error;
        if (!groups.back()->load(seed, &error) || !groups.back()->start(&error)) {
            std::fprintf(stderr, "devicepage-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    return SimProcess::serveUntilInputCloses(app);
}
