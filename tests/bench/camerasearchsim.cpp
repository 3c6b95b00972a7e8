// camerasearch-sim: one simulated camera that misbehaves, for the camera
// search benchmark, in a process of its own. Prints "ready" once it
// listens and answers discovery; ends when its standard input closes. Only
// inside the private network namespace (discovery is multicast).
//
//   camerasearch-sim flood <address>   every Probe answered by 30 s of
//                                      matches of 60 KB, 1,500 cameras in
//                                      turn
//   camerasearch-sim slow <address>    30 profiles, every answer after 2.5 s
//   camerasearch-sim huge <address>    3,000 profiles whose stream
//                                      addresses are 700 KB each
//
// Its user is "admin", its password "cam4444".

#include "simcamera.h"
#include "simprocess.h"
#include "simthread.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    const QHostAddress address(app.arguments().value(2));
    if (address.isNull() || (mode != QLatin1String("flood") && mode != QLatin1String("slow")
                             && mode != QLatin1String("huge"))) {
        std::fprintf(stderr, "usage: camerasearch-sim flood|slow|huge <address>\n");
        return 2;
    }
    SimThread thread;
    auto* camera = thread.create<SimCamera>();
    // Its log would hold every request, 700 KB answers' requests included.
    camera->setRequestLog(false);
    SimCamera::Config config;
    config.password = QStringLiteral("cam4444");
    config.hardware = QStringLiteral("BENCH-") + mode.toUpper();
    const int profiles = mode == QLatin1String("huge") ? 3000 : 30;
    // One address shared by every profile: the camera itself holds it once.
    const QString uri = mode == QLatin1String("huge")
        ? QStringLiteral("rtsp://%1:554/live?pad=").arg(address.toString()) + QString(700 * 1024, QLatin1Char('p'))
        : QStringLiteral("rtsp://%1:554/live").arg(address.toString());
    for (int i = 1; i <= profiles; ++i)
        config.profiles.append({QStringLiteral("P%1").arg(i), uri, false});
    if (mode == QLatin1String("flood")) {
        config.discovery = SimCamera::Discovery::Flood;
        config.floodCameras = 1500;
        config.floodMs = 30000;
        config.floodPadBytes = 60000;
    }
    camera->setConfig(config);
    if (!camera->listen(address, 80) || !camera->answerDiscovery()) {
        std::fprintf(stderr, "camerasearch-sim: cannot serve on %s\n", qPrintable(address.toString()));
        return 1;
    }
    if (mode == QLatin1String("slow")) {
        SimFault slow = SimFault::delay(SimFault::AnyCommand, 2500);
        slow.times = -1;
        camera->script(slow);
    }
    const int rc = SimProcess::serveUntilInputCloses(app);
    camera->shutdown();
    return rc;
}
