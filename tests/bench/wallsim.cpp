// wall-sim: a simulated wall controller that misbehaves on purpose, for the
// wall panel benchmark, in a process of its own so that only the console is
// measured. Prints "ready" once it listens; ends when its standard input
// closes.
//
//   wall-sim <address> list <windows>        lists that many windows
//   wall-sim <address> open <count>          lists none; once a console has
//       subscribed, pushes <count> "window opened" as fast as the connection
//       takes them, then prints "done <count>"
//   wall-sim <address> flood <windows> <ms>  lists <windows>; once a console
//       has subscribed, pushes "window moved" for them in turn as fast as the
//       connection takes it for <ms>, then prints "moved <id> <x> <y> <w> <h>"
//       for each window's last move, the last moved last, and
//       "done <count> <ms>", <ms> when the last of them was written (the
//       monotonic clock's ms, QElapsedTimer's msecsSinceReference())
//   wall-sim <address> silent <windows>      lists <windows>; once a console
//       has subscribed, answers nothing more on any connection, old or new,
//       and prints "silent <ms>" (the monotonic clock's ms)
//   wall-sim <address> mix <seed> <count>    lists the wall of a random mix
//       of about <count> notifications made from <seed> (moves over far
//       more windows than are shown, over just fewer, as many and just
//       more, new ids, ids never opened, openings and closings among them,
//       frames cut at random or not); once a console has subscribed, pushes
//       it as fast as the connection takes it, then prints
//       "window <id> <x> <y> <w> <h>" for each window the wall has, and
//       "done <count> <ms>" as for a flood

#include "simnotifymix.h"
#include "simprocess.h"
#include "simthread.h"
#include "simwallcontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(2);
    const int count = args.value(3).toInt();
    const int ms = args.value(4).toInt();
    if (args.size() < 4 || count < 0
        || (mode != "list" && mode != "open" && mode != "flood" && mode != "silent" && mode != "mix")
        || ((mode == "flood" || mode == "mix") && ms <= 0)) {
        std::fprintf(stderr, "usage: wall-sim <address> list|open|flood|silent|mix <count> [<ms>]\n");
        return 2;
    }
    SimThread thread;
    auto* controller = thread.create<SimWallController>();
    controller->setRequestLog(false);
    QList<quint32> ids;
    // Of a mix, <count> is the seed and <ms> the notifications; the
    // console shows 1,024 windows at most.
    SimNotifyMix mix(quint32(count), 1024);
    if (mode == "mix") {
        QString said;
        controller->setWindows(mix.randomMix(ms, &said));
        std::fprintf(stderr, "wall-sim: %s\n", qPrintable(said));
    } else if (mode != "open") {
        QList<QByteArray> records;
        for (int i = 0; i < count; ++i) {
            SimWallController::Window w;
            w.signalType = 1;
            w.winId = quint32(i + 1);
            w.x = (i % 4) * 960;
            w.y = (i / 4 % 4) * 540;
            w.w = 960;
            w.h = 540;
            records.append(SimWallController::record(w));
            ids.append(w.winId);
        }
        controller->setWindows(records);
    }
    if (!controller->listen(QHostAddress(args.at(1)), SimWallController::kPort)) {
        std::fprintf(stderr, "wall-sim: cannot listen on %s\n", qPrintable(args.at(1)));
        return 1;
    }
    // Once a console has subscribed, the flood; once it is over, the report.
    bool started = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!started) {
            if (controller->subscriberCount() == 0)
                return;
            started = true;
            if (mode == "open") {
                controller->pushOpened(count, 1);
            } else if (mode == "flood") {
                controller->floodMoves(ids, ms);
            } else if (mode == "mix") {
                controller->pushSequence(mix.pushes(), mix.framingSeed());
            } else if (mode == "silent") {
                controller->script(SimFault::silence(SimFault::AnyCommand, -1));
                QElapsedTimer now;
                now.start();
                std::printf("silent %lld\n", static_cast<long long>(now.msecsSinceReference()));
                std::fflush(stdout);
                watch.stop();
            } else {
                watch.stop();
            }
            return;
        }
        if (controller->flooding())
            return;
        watch.stop();
        if (mode == "mix") {
            for (const QByteArray& record : controller->windows()) {
                const SimWallController::Window w = SimWallController::window(record);
                std::printf("window %u %d %d %u %u\n", w.winId, w.x, w.y, w.w, w.h);
            }
        }
        const QHash<quint32, SimWallController::Rect> last = controller->lastMoves();
        for (quint32 id : controller->lastMoveOrder()) {
            const SimWallController::Rect r = last.value(id);
            std::printf("moved %u %d %d %u %u\n", id, r.x, r.y, r.w, r.h);
        }
        std::printf("done %lld %lld\n", static_cast<long long>(controller->floodedCount()),
                    static_cast<long long>(controller->floodWrittenAt()));
        std::fflush(stdout);
    });
    watch.start();
    const int rc = SimProcess::serveUntilInputCloses(app);
    controller->shutdown();
    return rc;
}
