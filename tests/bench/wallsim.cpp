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
//   wall-sim <address> prompt <windows>      lists <windows>, answers all at once
//   wall-sim <address> refuse <windows>      lists <windows>; once a console
//       has subscribed, closes every connection and refuses new ones, and
//       prints "refusing"
//   wall-sim <address> slow <windows> <ms>   lists <windows>; answers every
//       request just under a wait of <ms>, from the first on
//   wall-sim <address> tardy <windows> <ms>  lists <windows>; answers every
//       request at 29/300 of a wait of <ms> (290 ms of 3 s), from the first on
//   wall-sim <address> alternating <windows> <ms>  lists <windows>; answers
//       the requests just under a wait of <ms> and at once, in turn
//   wall-sim <address> trickle <windows> <ms>  lists <windows>; the reply to
//       each keep-alive announces 8 MiB and trickles a byte of it just under
//       each further wait of <ms>
//   wall-sim <address> change <windows>      lists <windows>; just after each
//       list has left, another operator changes the wall (an open, a close,
//       a move, a layer or a source change, with its notification)
//   wall-sim <address> mixed <windows> <ms> <seed>  lists <windows>; for <ms>
//       from the first connection each request and connection draws one of
//       the strategies of SimWallController (seeded), then all are answered
//       at once, and it prints "prompt"
// For change and mixed, at first and after each change of the wall it prints
// "truth <n> <id>:<x>:<y>:<w>:<h>:<signalId> ...", the wall's windows top-most
// first, <n> counting the changes.

#include "simnotifymix.h"
#include "simprocess.h"
#include "simthread.h"
#include "simwallcontroller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QUuid>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(2);
    const int count = args.value(3).toInt();
    const int ms = args.value(4).toInt();
    if (args.size() < 4 || count < 0
        || (mode != "list" && mode != "open" && mode != "flood" && mode != "silent" && mode != "mix" && mode != "slow"
            && mode != "trickle" && mode != "change" && mode != "mixed" && mode != "prompt" && mode != "refuse"
            && mode != "tardy" && mode != "alternating")
        || ((mode == "flood" || mode == "mix" || mode == "slow" || mode == "trickle" || mode == "mixed"
             || mode == "tardy" || mode == "alternating")
            && ms <= 0)) {
        std::fprintf(stderr,
                     "usage: wall-sim <address> "
                     "list|open|flood|silent|mix|prompt|refuse|slow|tardy|alternating|trickle|change|mixed "
                     "<count> [<ms>] "
                     "[<seed>]\n");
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
    using Strategy = SimWallController::Strategy;
    if (mode == "slow")
        controller->setStrategy(Strategy::JustUnder, ms);
    else if (mode == "tardy")
        controller->setStrategy(Strategy::Tardy, ms);
    else if (mode == "alternating")
        controller->setStrategy(Strategy::Alternating, ms);
    else if (mode == "trickle")
        controller->setStrategy(Strategy::Trickle, ms, 1, SimWallController::KeepAlive);
    else if (mode == "change")
        controller->setStrategy(Strategy::ChangeAfterList);
    // The wall's windows at first and after each change, for the console to
    // compare.
    int changesSaid = -1;
    const auto sayTruth = [&] {
        const int changes = controller->strategyChanges();
        if (changes == changesSaid)
            return;
        changesSaid = changes;
        QByteArray line = "truth " + QByteArray::number(changes);
        for (const QByteArray& rec : controller->windows()) {
            const SimWallController::Window w = SimWallController::window(rec);
            line += ' ' + QByteArray::number(w.winId) + ':' + QByteArray::number(w.x) + ':' + QByteArray::number(w.y)
                    + ':' + QByteArray::number(w.w) + ':' + QByteArray::number(w.h) + ':'
                    + w.signalId.toByteArray(QUuid::WithoutBraces);
        }
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    };
    QTimer truth;
    truth.setInterval(5);
    QObject::connect(&truth, &QTimer::timeout, sayTruth);
    if (mode == "change" || mode == "mixed")
        truth.start();
    if (mode == "mixed") {
        // Drawn from the first connection on, for <ms>.
        const quint32 seed = args.value(5).toUInt();
        auto* mixing = new QTimer(&app);
        mixing->setInterval(5);
        QObject::connect(mixing, &QTimer::timeout, [controller, mixing, ms, seed] {
            if (controller->acceptedCount() == 0)
                return;
            mixing->stop();
            controller->setStrategy(Strategy::Mixed, 3000, seed);
            QTimer::singleShot(ms, controller, [controller] {
                controller->setStrategy(Strategy::Prompt);
                std::printf("prompt\n");
                std::fflush(stdout);
            });
        });
        mixing->start();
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
            } else if (mode == "refuse") {
                controller->shutdown();
                std::printf("refusing\n");
                std::fflush(stdout);
                watch.stop();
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
