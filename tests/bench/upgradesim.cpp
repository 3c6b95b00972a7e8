// upgrade-sim: simulated devices for the firmware upload benchmark, in a
// process of their own so that only the console's memory is measured. Each
// device listens on port 8204 of its address in a thread of its own. Prints
// "ready" once every device listens; ends when its standard input closes.
//
//   upgrade-sim <address>...

#include "simdevice.h"
#include "simprocess.h"
#include "simthread.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList addresses = app.arguments().mid(1);
    if (addresses.isEmpty()) {
        std::fprintf(stderr, "usage: upgrade-sim <address>...\n");
        return 2;
    }
    std::vector<std::unique_ptr<SimThread>> threads;
    for (const QString& address : addresses) {
        threads.push_back(std::make_unique<SimThread>());
        auto* device = threads.back()->create<SimDevice>();
        SimDevice::State state;
        state.network.ip = address;
        state.version = QStringLiteral("V2.1.7");
        device->setState(state);
        if (!device->listen(QHostAddress(address), 8204)) {
            std::fprintf(stderr, "upgrade-sim: cannot listen on %s\n", qPrintable(address));
            return 1;
        }
    }
    return SimProcess::serveUntilInputCloses(app);
}
