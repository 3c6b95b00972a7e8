// camerasearch-sim: simulated cameras that misbehave, for the camera search
// benchmark, in a process of their own. Prints "ready" once they listen and
// answer discovery; ends when its standard input closes. Only inside the
// private network namespace (discovery is multicast).
//
//   camerasearch-sim flood <address>     every Probe answered by 30 s of
//                                        matches of 60 KB, 1,500 cameras in
//                                        turn
//   camerasearch-sim slow <address>      30 profiles, every answer after 2.5 s
//   camerasearch-sim huge <address>      3,000 profiles whose stream
//                                        addresses are 700 KB each
//   camerasearch-sim silent <address>    a good camera, and on the next 40
//                                        addresses cameras that accept every
//                                        request and answer none; these
//                                        answer the Probe 12 ms apart (as
//                                        cameras spread their answers), the
//                                        good one 1 s after the first, so
//                                        that it is asked last
//   camerasearch-sim capsflood <address> the capabilities answer holds one
//                                        element of 100,000 attributes
//                                        (900 KB)
//   camerasearch-sim profilesflood <address>  the same in the profiles answer
//   camerasearch-sim chunked <address>   16 cameras whose capabilities
//                                        answer is chunked and endless
//   camerasearch-sim costly <address>    16 cameras whose every answer is
//                                        the slowest to read under 1 MiB
//                                        (elements of 255 prefixed
//                                        attributes)
//   camerasearch-sim costlygood <address>  the 16 cameras of costly, then
//                                        4 good ones (offsets 16 to 19)
//                                        answering the Probe last
//   camerasearch-sim crowd <address>     1,000 cameras, every second one
//                                        (odd offsets) silent, answering
//                                        the Probe 2 ms apart
//   camerasearch-sim silentfirst <address>  200 silent cameras answering
//                                        the Probe first, then 20 good ones
//                                        (offsets 200 to 219)
//   camerasearch-sim manyaddresses <address>  one silent host naming 1,000
//                                        addresses of its own, then 20 good
//                                        cameras (offsets 1 to 20)
//   camerasearch-sim ordinary <address>  16 good cameras answering the
//                                        Probe 5 ms apart
//   camerasearch-sim encoder <address>   one silent host naming 1,000
//                                        addresses of its own, at once; a
//                                        16-channel encoder (offset 521,
//                                        ports 8001 to 8016) answering
//                                        next, then 500 silent cameras
//                                        (offsets 1 to 500) 2 ms apart,
//                                        then 20 good ones (offsets 501 to
//                                        520)
//
// Their user is "admin", their password "cam4444".

#include "simcamera.h"
#include "simencoder.h"
#include "simprocess.h"
#include "simthread.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <functional>

namespace {

SimCamera::Config config(const QString& mode, const QHostAddress& address)
{
    SimCamera::Config config;
    config.password = QStringLiteral("cam4444");
    config.hardware = QStringLiteral("BENCH-") + mode.toUpper();
    const int profiles = mode == QLatin1String("huge") ? 3000 : mode == QLatin1String("slow") ? 30 : 1;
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
    if (mode.endsWith(QLatin1String("flood")) && mode != QLatin1String("flood")) {
        config.attributeFlood = 100000;
        config.attributeFloodOperation =
            mode == QLatin1String("capsflood") ? SimCamera::GetCapabilities : SimCamera::GetProfiles;
    }
    return config;
}

} // namespace

// The cameras of the modes of many: how many, and which are silent and when
// each answers the Probe.
struct Crowd
{
    int cameras = 0;
    std::function<bool(int)> silent;
    std::function<int(int)> delayMs;
};

Crowd crowdOf(const QString& mode)
{
    if (mode == QLatin1String("chunked") || mode == QLatin1String("costly") || mode == QLatin1String("ordinary"))
        return {16, [](int) { return false; }, [](int i) { return i * 5; }};
    if (mode == QLatin1String("costlygood"))
        return {20, [](int) { return false; }, [](int i) { return i * 5; }};
    if (mode == QLatin1String("crowd"))
        return {1000, [](int i) { return i % 2 == 1; }, [](int i) { return i * 2; }};
    if (mode == QLatin1String("silentfirst"))
        return {220, [](int i) { return i < 200; }, [](int i) { return i * 2; }};
    if (mode == QLatin1String("manyaddresses"))
        return {21, [](int i) { return i == 0; }, [](int i) { return i == 0 ? 0 : 100 + i * 5; }};
    if (mode == QLatin1String("encoder"))
        return {521, [](int i) { return i <= 500; }, [](int i) { return i <= 500 ? 100 + i * 2 : 1200 + (i - 500) * 5; }};
    return {};
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    const QHostAddress address(app.arguments().value(2));
    const QStringList modes = {QStringLiteral("flood"),         QStringLiteral("slow"),
                               QStringLiteral("huge"),          QStringLiteral("silent"),
                               QStringLiteral("capsflood"),     QStringLiteral("profilesflood"),
                               QStringLiteral("chunked"),       QStringLiteral("costly"),        QStringLiteral("costlygood"),
                               QStringLiteral("crowd"),         QStringLiteral("silentfirst"),
                               QStringLiteral("manyaddresses"), QStringLiteral("ordinary"),
                               QStringLiteral("encoder")};
    if (address.isNull() || !modes.contains(mode)) {
        std::fprintf(stderr, "usage: camerasearch-sim %s <address>\n", qPrintable(modes.join(QLatin1Char('|'))));
        return 2;
    }
    SimThread thread;
    QList<SimCamera*> cameras;
    const Crowd crowd = crowdOf(mode);
    for (int i = 0; i < crowd.cameras; ++i) {
        const QHostAddress at(address.toIPv4Address() + quint32(i));
        auto* camera = thread.create<SimCamera>();
        camera->setRequestLog(false);
        SimCamera::Config c = config(QStringLiteral("crowd"), at);
        c.discoveryDelayMs = crowd.delayMs(i);
        c.costlyAnswers = mode == QLatin1String("costly") || (mode == QLatin1String("costlygood") && i < 16);
        if ((mode == QLatin1String("manyaddresses") || mode == QLatin1String("encoder")) && i == 0) {
            c.discovery = SimCamera::Discovery::Flood;
            c.floodCameras = 1000;
            c.floodMs = 0; // each address once
        }
        camera->setConfig(c);
        cameras.append(camera);
        if (!camera->listen(at, 80) || !camera->answerDiscovery()) {
            std::fprintf(stderr, "camerasearch-sim: cannot serve on %s\n", qPrintable(at.toString()));
            return 1;
        }
        if (mode == QLatin1String("chunked"))
            camera->setEndlessAnswer(SimCamera::GetCapabilities, SimCamera::Endless::Chunked);
        if (crowd.silent(i)) {
            SimFault never = SimFault::silence(SimFault::AnyCommand);
            never.times = -1;
            camera->script(never);
        }
    }
    SimEncoder encoder(&thread, mode == QLatin1String("encoder") ? 16 : 0);
    if (!encoder.channels().isEmpty()) {
        SimCamera::Config c = config(QStringLiteral("crowd"), address);
        c.hardware = QStringLiteral("BENCH-ENCODER");
        c.discoveryDelayMs = 20;
        for (SimCamera* channel : encoder.channels())
            channel->setRequestLog(false);
        const QHostAddress at(address.toIPv4Address() + quint32(crowd.cameras));
        if (!encoder.start(at, c)) {
            std::fprintf(stderr, "camerasearch-sim: cannot serve on %s\n", qPrintable(at.toString()));
            return 1;
        }
    }
    const int silent = mode == QLatin1String("silent") ? 40 : 0;
    for (int i = 0; i <= silent && crowd.cameras == 0; ++i) {
        const QHostAddress at(address.toIPv4Address() + quint32(i));
        auto* camera = thread.create<SimCamera>();
        // Its log would hold every request, 700 KB answers' requests included.
        camera->setRequestLog(false);
        SimCamera::Config c = config(mode, at);
        if (silent > 0)
            c.discoveryDelayMs = i == 0 ? 1000 : 12 * (i - 1);
        camera->setConfig(c);
        cameras.append(camera);
        if (!camera->listen(at, 80) || !camera->answerDiscovery()) {
            std::fprintf(stderr, "camerasearch-sim: cannot serve on %s\n", qPrintable(at.toString()));
            return 1;
        }
        if (i > 0) {
            SimFault never = SimFault::silence(SimFault::AnyCommand);
            never.times = -1;
            camera->script(never);
        }
    }
    if (mode == QLatin1String("slow")) {
        SimFault slow = SimFault::delay(SimFault::AnyCommand, 2500);
        slow.times = -1;
        cameras.first()->script(slow);
    }
    const int rc = SimProcess::serveUntilInputCloses(app);
    for (SimCamera* camera : qAsConst(cameras))
        camera->shutdown();
    encoder.shutdown();
    return rc;
}
