#pragma once

// Simulated devices for the tests of the settings dialogs: each listens on
// its own address of the test's block, port 8204, in a thread of its own.
// The records a dialog is given are read from the device the way the device
// page reads them, through the library.

#include "devices/deviceitem.h"
#include "devmgr.h"
#include "widgets/messageboxes.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdevice.h"
#include "simthread.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QtTest>

namespace SettingsTest {

// A widget of a dialog's form by its name.
template <typename T>
T* w(const QWidget* dialog, const QString& name)
{
    T* widget = dialog->findChild<T*>(name);
    if (!widget)
        qFatal("no widget %s", qPrintable(name));
    return widget;
}

inline void click(QWidget* dialog, const QString& button)
{
    QTest::mouseClick(w<QAbstractButton>(dialog, button), Qt::LeftButton);
}

// Stray notches up and down over each of `boxes` while the operator works
// in `focused`, a field clicked first; false when the field does not get
// the focus or loses it to the wheel.
inline bool strayNotches(QDialog* dialog, QWidget* focused, const QList<QComboBox*>& boxes)
{
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitForWindowActive(dialog))
        return false;
    QTest::mouseClick(focused, Qt::LeftButton);
    if (!QTest::qWaitFor([focused] { return focused->hasFocus(); }, 5000))
        return false;
    for (QComboBox* box : boxes) {
        for (int notches : {1, -1, 1})
            WidgetTest::wheel(box, box->rect().center(), notches);
    }
    return focused->hasFocus();
}

// A dialog shown as the device page shows it: deleted once it finishes.
template <typename Dialog>
Dialog* shown(Dialog* dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        qFatal("the dialog is not shown");
    return dialog;
}

inline QStringList texts(const QList<MessageBoxes::Box>& boxes)
{
    QStringList out;
    for (const MessageBoxes::Box& box : boxes)
        out << box.text;
    return out;
}

inline QString ip(int node)
{
    return SimAddress::nodeText(node);
}

// A device state with every field set, so that a record written back from
// defaults would show.
inline SimDevice::State deviceState(int node, quint8 macLast)
{
    SimDevice::State s;
    s.network.ip = ip(node);
    s.network.gateway = ip(1);
    s.network.mask = QStringLiteral("255.255.0.0");
    s.network.extraIps = QStringLiteral("10.1.2.3");
    s.network.mac = QByteArray::fromHex("001a2b3c4d") + char(macLast);
    s.network.speed = 100;
    s.config.reserved = 0x1234;
    s.config.functions = 0x001 | 0x002 | 0x100; // video in and out, preview forwarding
    s.config.inputType = 1;
    s.config.inputCount = 3;
    s.config.outputCount = 2;
    s.config.reserved2 = 0x56;
    s.config.reserved3 = QByteArray(24, '\x77'); // the console sends zeros here
    s.version = QStringLiteral("V2.1.7");
    return s;
}

// How long a reboot takes a simulated device away: like a real one it drops
// its connections and comes back later.
constexpr int kRebootMs = 150;

// A device's answers are waited for this many times as long while the
// devices run, so that a machine slow to run them cannot make them late.
constexpr int kWaitScale = 5;

class Devices
{
public:
    Devices() { DevMgr::setReplyWaitScaleForTest(kWaitScale); }
    SimDevice* add(int node, const SimDevice::State& state)
    {
        auto* device = m_thread.create<SimDevice>();
        device->setState(state);
        device->setRebootMs(kRebootMs);
        if (!device->listen(SimAddress::node(node), 8204))
            qFatal("no simulated device on %s", qPrintable(ip(node)));
        m_devices.append(device);
        return device;
    }
    ~Devices()
    {
        DevMgr::getInstance()->closeConnection();
        for (SimDevice* d : qAsConst(m_devices))
            d->shutdown();
        DevMgr::setReplyWaitScaleForTest(1);
    }

private:
    SimThread m_thread;
    QList<SimDevice*> m_devices;
};

// The device's row as the device page reads it.
inline DEVICE_ITEM readRow(const QString& address)
{
    DEVICE_ITEM row;
    DevMgr* dev = DevMgr::getInstance();
    if (!dev->connectTcpServer(address, 8204) || !dev->getNetCfg(0, row.netCfg) || !dev->getDevInfo(row.devCfg)
        || !dev->getVersionInfo(row.version))
        qFatal("cannot read the device %s", qPrintable(address));
    dev->closeConnection();
    return row;
}

// Waits until a device rebooted since it had been away `before` times is
// back; false when it did not go away once more or did not come back.
inline bool rebootedAndBack(const SimDevice* device, int before)
{
    return QTest::qWaitFor(
        [&] {
            const SimDevice::Firmware f = device->firmware();
            return f.absences == before + 1 && f.returns == f.absences;
        },
        5000);
}

// Waits until a device is answering again after any reboot.
inline bool back(const SimDevice* device)
{
    return QTest::qWaitFor([&] { return !device->isAway(); }, 5000);
}

inline int absences(const SimDevice* device)
{
    return device->firmware().absences;
}

inline QList<quint32> commands(const SimDevice* device)
{
    QList<quint32> out;
    const QList<SimRequest> log = device->requests();
    for (const SimRequest& r : log)
        out.append(r.command);
    return out;
}

// The serial number the device gives the next connection, found by making
// one (the device's request log is cleared after it): no serial skipped
// between two calls means no connection between them. A device away for a
// reboot is waited for.
inline int nextConnection(SimDevice* device)
{
    DevMgr* dev = DevMgr::getInstance();
    QString version;
    const auto asked = [&] {
        return dev->connectTcpServer(device->address().toString(), 8204) && dev->getVersionInfo(version);
    };
    if (!QTest::qWaitFor(asked, 5000))
        qFatal("cannot reach the device");
    dev->closeConnection();
    const QList<SimRequest> log = device->requests(SimDevice::GetVersion);
    const int serial = log.last().connection;
    device->clearRequests();
    return serial + 1;
}

// Waits until what the library has sent on its connection to the device
// has come in: a last frame sent after it is logged after it. Returns the
// commands before that frame (all of them when the connection is closed,
// after which nothing more arrives).
inline QList<quint32> settledCommands(SimDevice* device, int atLeast)
{
    QByteArray unused;
    const QByteArray marker = SimBytes::le32(4) + SimBytes::le32(SimDevice::GetVersion);
    if (DevMgr::getInstance()->sendData(marker, false, unused, 0)) {
        // A reboot closes the connection: nothing comes after it, the
        // marker included. Not arriving otherwise, it went elsewhere: the
        // device's log is all there is.
        const auto rebooted = [&] {
            const QList<quint32> sent = commands(device);
            return !sent.isEmpty() && sent.last() == SimDevice::Reboot;
        };
        if (!QTest::qWaitFor([&] { return device->requestCount(SimDevice::GetVersion) > 0 || rebooted(); }, 5000)
            || device->requestCount(SimDevice::GetVersion) == 0)
            return commands(device);
        QList<quint32> before = commands(device);
        before.removeLast();
        return before;
    }
    // A closed connection: what came in before the close is all there is.
    (void)QTest::qWaitFor([&] { return device->requests().size() >= atLeast; }, 5000);
    return commands(device);
}

} // namespace SettingsTest
