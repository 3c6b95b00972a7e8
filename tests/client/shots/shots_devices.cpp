// Shots of device management: the task status window while an upgrade
// checks its devices, and after an upgrade with one refusal, driven by a
// real upload to simulated devices in this process.

#include "shots.h"

#include "devices/cdevrestartstatus.h"
#include "devices/cupgradethread.h"
#include "devices/devicetaskresults.h"

#include "simaddress.h"
#include "simdevice.h"
#include "simthread.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cstdio>

// Shoots two task status windows over three simulated devices at nodes 241, 242 and 243 on port
// 8204, the middle one scripted to fail its upgrade. The first window has a fixed 33% bar. The
// second is fed by a CUpgradeThread's progress and result signals while the event loop runs.
VELMORANT_SHOTS(upgradeStatus, 30, Shots::WindowShots)
{
    registerDeviceTaskResults();
    SimThread sim;
    QStringList ips;
    for (int n : {241, 242, 243}) {
        auto* device = sim.create<SimDevice>();
        SimDevice::State state;
        state.network.ip = SimAddress::nodeText(n);
        state.version = QStringLiteral("V2.1.7");
        device->setState(state);
        // The middle one refuses the image.
        if (n == 242)
            device->script(SimFault::failWith(SimDevice::Upgrade, 3, false));
        // A failed listen is only printed; the address stays in ips.
        if (!device->listen(SimAddress::node(n), 8204))
            std::fprintf(stderr, "no simulated device on %s; its upgrade fails\n", qPrintable(state.network.ip));
        ips.append(state.network.ip);
    }

    CDevRestartStatus busy(QStringLiteral("设备升级"));
    busy.showVerifyList(ips);
    busy.setProgressBar(33);
    Shots::shoot(&busy, QStringLiteral("devrestartstatus-busy"));

    CDevRestartStatus done(QStringLiteral("设备升级"));
    done.showVerifyList(ips);
    // A version line followed by 200000 filler bytes.
    QByteArray image = QByteArray("V2.2.0\n") + QByteArray(200000, '\x5A');
    auto* thread = new CUpgradeThread(ips, image);
    // Goes null once deleteLater, queued on threadFinish, has deleted the thread; that ends the
    // wait below.
    QPointer<CUpgradeThread> guard(thread);
    QObject::connect(thread, &CUpgradeThread::notifyProgressbar, &done, &CDevRestartStatus::setProgressBar);
    QObject::connect(thread, &CUpgradeThread::notifyUpgraderesult, &done, &CDevRestartStatus::upgradeDataShow);
    QObject::connect(thread, &CUpgradeThread::threadFinish, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    QElapsedTimer clock;
    clock.start();
    // At most 20000 ms; the shot is taken whether or not the thread finished.
    while (guard && clock.elapsed() < 20000)
        Shots::settle(50);
    Shots::shoot(&done, QStringLiteral("devrestartstatus-upgraded"));
}
