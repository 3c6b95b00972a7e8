// The device settings dialog: what it shows of a device's records, the
// bytes it saves to a simulated device for what the operator typed, its
// warnings when a step fails, the factory reset and its question, and a row
// never read from a device, which reaches no device.

#include "devices/csetdev.h"

#include "messageboxrecorder.h"
#include "settingstestsupport.h"
#include "widgettest.h"

#include "tessafoldmanage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTcpSocket>

#include <poll.h>

using namespace SettingsTest;

namespace {

// Node numbers that ip() and deviceState() turn into an address and a starting state. kDevice is
// the device every dialog edits, and kOther is a second device that only
// factoryResetAsksBeforeConnecting talks to.
constexpr int kDevice = 21;
constexpr int kOther = 22;
constexpr int kNobody = 99; // nothing listens there

// The nine function boxes that opening() checks one by one. Each must be ticked exactly when the
// row's `checked` list names it, so a box ticked that should not be fails as well as one left
// clear.
const QStringList kBoxNames = {"checkBox_VidOut", "checkBox_VidIn",  "checkBox_AudOut",
                               "checkBox_AudIn",  "checkBox_DatSer", "checkBox_MaiCtl",
                               "checkBox_PreTran", "checkBox_Kvm",   "checkBox_IPCSer"};

// How failures() breaks a save. Unreachable changes only the row's address to kNobody. The other
// three script a SimFault on the device for one command.
enum Fault { Unreachable, RefuseConfig, SilentNetwork, CloseAfterNetwork };

// The factory reset and the reboot are written without waiting for a reply:
// they fail only on a connection that the console already finds closed. At
// the log line that starts with g_holdAt, the console is held until the
// device's close has reached its socket.
QString g_holdAt;
// Set only by holdUntilPeerClosed, once poll reports the device's hang-up within five seconds.
// factoryResetFails checks it, so a hold that timed out or found no socket fails the test.
bool g_peerClosed = false;
// The handler that was active before holdUntilPeerClosed was installed. Every message is passed on
// to it, so the handler needs it set while installed.
QtMessageHandler g_previous = nullptr;

// Installed as the Qt message handler only for the duration of factoryResetFails. It turns one
// chosen debug line into a blocking wait for the device's close.
void holdUntilPeerClosed(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The hold and its text belong to the test's thread: another thread's
    // line passes on without reading them.
    if (QThread::currentThread() == qApp->thread() && !g_holdAt.isEmpty() && text.startsWith(g_holdAt)) {
        // Cleared before the wait, so each arming holds at most once; later lines with the same
        // prefix pass straight through.
        g_holdAt.clear();
        // The first QTcpSocket among the DevMgr singleton's children. If there is none, nothing is
        // held and g_peerClosed stays false.
        if (auto* socket = DevMgr::getInstance()->findChild<QTcpSocket*>()) {
            // Requests POLLRDHUP, the peer's close of its writing side. POLLHUP and POLLERR are
            // reported by poll without being asked for, which is why the mask below includes them.
            pollfd p{int(socket->socketDescriptor()), POLLRDHUP, 0};
            // poll returns 1 when the one descriptor has an event and 0 after the 5000 ms timeout.
            // On timeout g_peerClosed stays false and the test reports it.
            g_peerClosed = ::poll(&p, 1, 5000) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
        }
    }
    // Held or not, every line still reaches the previous handler, so the log output is unchanged.
    g_previous(type, context, text);
}

// A box as the dialog shows its failures: no parent, one button "确定".
void expectBox(const MessageBoxes::Box& box, const QString& title, const QString& text)
{
    // Checks one recorded failure box: its exact title and text, one button, and no parent widget.
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{QStringLiteral("确定")});
    QVERIFY(!box.parent);
}

// What the dialog says the device took, a line per signal: the kind, the
// address it was reached at, and for a configuration its function mask and
// input count, for network settings the address.
void listenTaken(CSetDev* dialog, QStringList* lines)
{
    // The dialog is the connection's context, so these lambdas are disconnected when it is
    // deleted. They stop writing through `lines` once the dialog closes itself.
    QObject::connect(dialog, &CSetDev::configSaved, dialog, [lines](QString at, NET_SDK::DEVCFG cfg) {
        // The mask comes from the function names via GetFuncMask and is printed in hex without
        // padding. A mask of 0x103 with 3 inputs gives "config <address> 103 3", the line
        // failures_data expects.
        const int mask = TessafoldManage::getInstance()->GetFuncMask(cfg.functions);
        *lines << QStringLiteral("config %1 %2 %3").arg(at).arg(mask, 0, 16).arg(cfg.inputCount);
    });
    // `at` is the address the device was reached at, and net.ip is the address it was given. In
    // the "address between blanks" row they differ: ip(kDevice) and the trimmed ip(77).
    QObject::connect(dialog, &CSetDev::networkSaved, dialog, [lines](QString at, NET_SDK::NETCFG net) {
        *lines << QStringLiteral("network %1 %2").arg(at, net.ip);
    });
    // Emitted for a factory reset instead of the two lines above.
    QObject::connect(dialog, &CSetDev::configCleared, dialog,
                     [lines](QString at) { *lines << QStringLiteral("cleared %1").arg(at); });
}

} // namespace

// Lets QTest::addColumn<Fault> and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(Fault)

class TestCSetDev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each *_data slot supplies the rows for the test slot of the same name.
    void opening_data();
    void opening();
    void videoBoxesEnableTheirFields();
    void wheelLeavesTheFormAsItIs();
    void saving_data();
    void saving();
    void badAddressRefused_data();
    void badAddressRefused();
    void addressAsTheDeviceGaveItGoesBack();
    void failures_data();
    void failures();
    void factoryResetDeclined_data();
    void factoryResetDeclined();
    void factoryResetAsksBeforeConnecting();
    void factoryResetFails_data();
    void factoryResetFails();
    void rowNeverReadReachesNoDevice();

private:
    CSetDev* open(const DEVICE_ITEM& row);
    // The device got its configuration, its network settings and the
    // reboot, on one connection, and is back from the reboot.
    void savedAndRebooted(int away);
    // Clears first so that keyClicks replaces the text rather than appending to it. Keys go
    // through the field's validator, so rejected characters do not appear (see "12a34" below).
    static void type(QWidget* dialog, const char* edit, const QString& text)
    {
        auto* line = w<QLineEdit>(dialog, edit);
        line->clear();
        QTest::keyClicks(line, text);
    }

    // Owns both simulated devices for the whole run. m_device and m_other point into it and are
    // deleted with it in cleanupTestCase.
    Devices* m_sim = nullptr;
    SimDevice* m_device = nullptr;
    SimDevice* m_other = nullptr;
    // Recreated in init for each test, so the list of boxes starts empty every time.
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestCSetDev::initTestCase()
{
    m_sim = new Devices;
    // Created once; init puts each device back to this same starting state before every test.
    m_device = m_sim->add(kDevice, deviceState(kDevice, 0x21));
    m_other = m_sim->add(kOther, deviceState(kOther, 0x22));
}

void TestCSetDev::init()
{
    for (SimDevice* d : {m_device, m_other}) {
        // Waits until a device rebooted by the last test is back before resetting it. A reboot
        // landing mid-test would take the device away.
        QVERIFY(back(d));
        d->clearFaults();
        d->setAccepting(true);
        // Restores the state each device was created with, undoing whatever the last test saved to
        // it (a new address, functions, a reset).
        d->setState(deviceState(d == m_device ? kDevice : kOther, d == m_device ? 0x21 : 0x22));
        // Cleared last, so each test's request log holds only its own commands.
        d->clearRequests();
    }
    m_boxes = new MessageBoxRecorder;
}

void TestCSetDev::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    // Drops DevMgr's shared connection, so no test starts on a connection the previous one left
    // open.
    DevMgr::getInstance()->closeConnection();
}

void TestCSetDev::cleanupTestCase()
{
    delete m_sim;
}

CSetDev* TestCSetDev::open(const DEVICE_ITEM& row)
{
    auto* dialog = new CSetDev;
    // The row is loaded before the dialog is shown. Its netCfg.ip is the address a save connects
    // to, which is how failures() aims a save at kNobody.
    dialog->setDevInfo(row.netCfg, row.devCfg);
    return shown(dialog);
}

void TestCSetDev::savedAndRebooted(int away)
{
    // Exactly these three commands, in this order. QCOMPARE here returns only from this helper, so
    // callers check currentTestFailed before reading the log.
    QCOMPARE(settledCommands(m_device, 3),
             (QList<quint32>{SimDevice::SaveDevConfig, SimDevice::SaveNetConfig, SimDevice::Reboot}));
    QVERIFY(rebootedAndBack(m_device, away));
    const QList<SimRequest> log = m_device->requests();
    // The same connection id on all three requests shows the save did not reconnect between
    // commands. This indexing is safe because the comparison above already established three
    // entries.
    QCOMPARE(log.at(1).connection, log.at(0).connection);
    QCOMPARE(log.at(2).connection, log.at(0).connection);
}

void TestCSetDev::opening_data()
{
    QTest::addColumn<int>("inputType");
    QTest::addColumn<int>("outputCount");
    QTest::addColumn<QStringList>("functions");
    QTest::addColumn<QString>("typeShown");
    QTest::addColumn<QString>("outputShown");
    QTest::addColumn<QStringList>("checked");

    const QStringList video = {"视频输入", "视频输出"};
    // Input types 0 and 4 show no text, 1 shows HDMI/DVI, and 2 and 3 both show VGA.
    QTest::newRow("input type 0") << 0 << 0 << video << "" << "0" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    QTest::newRow("input type 1") << 1 << 0 << video << "HDMI/DVI" << "0" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    QTest::newRow("input type 2") << 2 << 0 << video << "VGA" << "0" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    QTest::newRow("input type 3") << 3 << 0 << video << "VGA" << "0" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    QTest::newRow("input type 4") << 4 << 0 << video << "" << "0" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    QTest::newRow("two outputs") << 1 << 2 << video << "HDMI/DVI" << "2" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    // Five outputs show no text at all; opening() checks that this means no current item rather
    // than an item with empty text.
    QTest::newRow("five outputs") << 1 << 5 << video << "HDMI/DVI" << "" << QStringList{"checkBox_VidOut", "checkBox_VidIn"};
    // Names are taken as given: "未知功能" and lowercase "kvm" are expected to tick no box, leaving
    // only the main-control and IPC-server boxes ticked.
    QTest::newRow("unknown function") << 0 << 1 << QStringList{"主控", "未知功能", "kvm", "IPC服务器"} << "" << "1"
                                      << QStringList{"checkBox_MaiCtl", "checkBox_IPCSer"};
}

void TestCSetDev::opening()
{
    QFETCH(int, inputType);
    QFETCH(int, outputCount);
    QFETCH(QStringList, functions);
    QFETCH(QString, typeShown);
    QFETCH(QString, outputShown);
    QFETCH(QStringList, checked);

    DEVICE_ITEM row;
    row.netCfg.ip = QStringLiteral("192.0.2.7");
    row.netCfg.mask = QStringLiteral("255.255.255.0");
    row.netCfg.gateway = QStringLiteral("192.0.2.1");
    row.netCfg.extraIps = QStringLiteral("192.0.2.8");
    row.netCfg.macText = QStringLiteral("00-1a-2b-3c-4d-ef");
    row.netCfg.speed = 1000;
    row.devCfg.functions = functions;
    row.devCfg.inputType = inputType;
    row.devCfg.inputCount = 12;
    row.devCfg.outputCount = outputCount;
    // A QPointer, so the deletion after Cancel can be observed through isNull.
    QPointer<CSetDev> dialog = open(row);

    // Named by the device's address, whatever the address field is made to say.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("设备配置：") + row.netCfg.ip);
    // Typing another address leaves the title on the row's address. It is typed back afterwards so
    // the field check further down sees the original.
    type(dialog, "lineEdit_IP", QStringLiteral("192.0.2.99"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("设备配置：") + row.netCfg.ip);
    type(dialog, "lineEdit_IP", row.netCfg.ip);
    QCOMPARE(dialog->size(), QSize(531, 531));
    for (const QString& name : kBoxNames)
        QVERIFY2(w<QCheckBox>(dialog, qPrintable(name))->isChecked() == checked.contains(name), qPrintable(name));
    auto* inputClass = w<QComboBox>(dialog, "comboBox_VidInClass");
    auto* outputs = w<QComboBox>(dialog, "comboBox_VidOut");
    QCOMPARE(inputClass->currentText(), typeShown);
    QCOMPARE(outputs->currentText(), outputShown);
    // An empty expected text must mean currentIndex is -1, not a current item whose text happens
    // to be empty.
    QCOMPARE(outputs->currentIndex() < 0, outputShown.isEmpty());
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_VidIn")->text(), QStringLiteral("12"));
    const bool videoIn = checked.contains("checkBox_VidIn");
    QCOMPARE(inputClass->isEnabled(), videoIn);
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_VidIn")->isEnabled(), videoIn);
    QCOMPARE(outputs->isEnabled(), checked.contains("checkBox_VidOut"));

    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_IP")->text(), QStringLiteral("192.0.2.7"));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_SubMask")->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_GateWay")->text(), QStringLiteral("192.0.2.1"));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_MultIP")->text(), QStringLiteral("192.0.2.8"));
    // The row's lowercase MAC is expected to be shown uppercase.
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_Mac")->text(), QStringLiteral("00-1A-2B-3C-4D-EF"));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_NetVelo")->text(), QStringLiteral("1000"));
    QVERIFY(!w<QLineEdit>(dialog, "lineEdit_Mac")->isEnabled());
    QVERIFY(!w<QLineEdit>(dialog, "lineEdit_NetVelo")->isEnabled());

    click(dialog, "pushButton_Cancel");
    // Cancel deletes the dialog rather than only hiding it, and (next line) shows no box.
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestCSetDev::videoBoxesEnableTheirFields()
{
    // A default row: both video boxes start clear, so their fields start disabled.
    QPointer<CSetDev> dialog = open(DEVICE_ITEM());
    auto* videoIn = w<QCheckBox>(dialog, "checkBox_VidIn");
    auto* videoOut = w<QCheckBox>(dialog, "checkBox_VidOut");
    QVERIFY(!w<QComboBox>(dialog, "comboBox_VidOut")->isEnabled());
    // Clicks at x = 4, on the indicator rather than the label text.
    QTest::mouseClick(videoOut, Qt::LeftButton, {}, QPoint(4, videoOut->height() / 2));
    QVERIFY(w<QComboBox>(dialog, "comboBox_VidOut")->isEnabled());
    QVERIFY(!w<QLineEdit>(dialog, "lineEdit_VidIn")->isEnabled());
    QTest::mouseClick(videoIn, Qt::LeftButton, {}, QPoint(4, videoIn->height() / 2));
    QVERIFY(w<QLineEdit>(dialog, "lineEdit_VidIn")->isEnabled());
    QVERIFY(w<QComboBox>(dialog, "comboBox_VidInClass")->isEnabled());
    // Three characters, digits and a sign.
    type(dialog, "lineEdit_VidIn", QStringLiteral("12a34"));
    // "12a34": the 'a' is rejected, "123" fills the three characters, and the '4' is refused.
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_VidIn")->text(), QStringLiteral("123"));
    delete dialog;
}

// With the focus in the address field, stray notches over the input type
// and the output count change neither: "保存" writes what the device had.
void TestCSetDev::wheelLeavesTheFormAsItIs()
{
    SimDevice::State state = deviceState(kDevice, 0x21);
    state.config.inputType = 2; // VGA
    m_device->setState(state);
    // Read through the device so the row holds what the device reports, VGA included. The requests
    // are then cleared, so the log holds only the save.
    const DEVICE_ITEM row = readRow(ip(kDevice));
    m_device->clearRequests();
    // Absences counted before the save; savedAndRebooted waits for one more.
    const int away = absences(m_device);
    QPointer<CSetDev> dialog = open(row);
    auto* inputType = w<QComboBox>(dialog, "comboBox_VidInClass");
    auto* outputs = w<QComboBox>(dialog, "comboBox_VidOut");
    QVERIFY(inputType->isEnabled() && outputs->isEnabled());
    QCOMPARE(inputType->currentText(), QStringLiteral("VGA"));
    QCOMPARE(outputs->currentText(), QStringLiteral("2"));
    // Must report success, otherwise the unchanged combo boxes below would prove nothing.
    QVERIFY(strayNotches(dialog, w<QLineEdit>(dialog, "lineEdit_IP"), {inputType, outputs}));
    QCOMPARE(inputType->currentText(), QStringLiteral("VGA"));
    QCOMPARE(outputs->currentText(), QStringLiteral("2"));

    click(dialog, "pushButton_Save");
    QVERIFY(m_boxes->boxes.isEmpty());
    QTRY_VERIFY(dialog.isNull());
    savedAndRebooted(away);
    // A failed check inside savedAndRebooted only returned from the helper; returning here avoids
    // indexing a short request log.
    if (QTest::currentTestFailed())
        return;
    // mid(8) drops the two 32-bit header words. Payload byte 4 is the input type and byte 6 the
    // output count, as the layout built in saving() shows.
    const QByteArray saved = m_device->requests().first().frame.mid(8);
    QCOMPARE(int(SimBytes::u8(saved, 4)), 2); // VGA
    QCOMPARE(int(SimBytes::u8(saved, 6)), 2); // two outputs
    QCOMPARE(m_device->state().config.inputType, qint8(2));
    QCOMPARE(m_device->state().config.outputCount, qint8(2));
}

void TestCSetDev::saving_data()
{
    // A null QString means leave the field alone, while an empty one is typed and so clears it;
    // the "count empty" row relies on that difference.
    QTest::addColumn<QString>("count");        // typed into the input count; null: as read
    QTest::addColumn<bool>("videoInOff");      // "视频输入" unchecked
    QTest::addColumn<QString>("address");      // typed into the address; null: as read
    QTest::addColumn<int>("savedCount");
    QTest::addColumn<QString>("countShown");   // the field afterwards
    QTest::addColumn<quint16>("savedFunctions");
    QTest::addColumn<QString>("savedAddress");

    // The function mask the row is read with. Unchecking video input is expected to clear its
    // lowest bit, giving 0x102.
    const quint16 asRead = 0x103;
    const QString own = ip(kDevice);
    // Out-of-range or incomplete counts (150, -5, "-") save the count as read, 3, while the field
    // keeps what was typed. 100 is saved as typed, and an empty field saves 0.
    QTest::newRow("count 150") << "150" << false << QString() << 3 << "150" << asRead << own;
    QTest::newRow("count -5") << "-5" << false << QString() << 3 << "-5" << asRead << own;
    QTest::newRow("count 100") << "100" << false << QString() << 100 << "100" << asRead << own;
    QTest::newRow("count empty") << "" << false << QString() << 0 << "" << asRead << own;
    QTest::newRow("count a sign alone") << "-" << false << QString() << 3 << "-" << asRead << own;
    // With video input unchecked, the typed 42 is not sent: 0 is saved and the field is reset to
    // "0".
    QTest::newRow("video input unchecked") << "42" << true << QString() << 0 << "0" << quint16(0x102) << own;
    // Blanks around the typed address are trimmed before the save; `at` stays the device's own
    // address.
    QTest::newRow("address between blanks") << QString() << false << "  " + ip(77) + " " << 3 << "3" << asRead
                                            << ip(77);
}

void TestCSetDev::saving()
{
    QFETCH(QString, count);
    QFETCH(bool, videoInOff);
    QFETCH(QString, address);
    QFETCH(int, savedCount);
    QFETCH(QString, countShown);
    QFETCH(quint16, savedFunctions);
    QFETCH(QString, savedAddress);

    const DEVICE_ITEM row = readRow(ip(kDevice));
    m_device->clearRequests();
    const int away = absences(m_device);
    QPointer<CSetDev> dialog = open(row);
    if (!count.isNull())
        type(dialog, "lineEdit_VidIn", count);
    if (videoInOff)
        w<QCheckBox>(dialog, "checkBox_VidIn")->setChecked(false);
    if (!address.isNull())
        type(dialog, "lineEdit_IP", address);
    type(dialog, "lineEdit_MultIP", QStringLiteral(" 10.9.8.7 "));
    QStringList taken;
    // Connected before the save, since the signals are emitted during the click.
    listenTaken(dialog, &taken);
    click(dialog, "pushButton_Save");

    QVERIFY(m_boxes->boxes.isEmpty());
    // What the device took, for its row on the device page.
    const QString at = ip(kDevice);
    // The configuration line comes before the network line, matching the order the commands are
    // sent in.
    QCOMPARE(taken, (QStringList{QStringLiteral("config %1 %2 %3").arg(at).arg(savedFunctions, 0, 16).arg(savedCount),
                                 QStringLiteral("network %1 %2").arg(at, savedAddress)}));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_VidIn")->text(), countShown);
    QTRY_VERIFY(dialog.isNull());
    savedAndRebooted(away);
    if (QTest::currentTestFailed())
        return;
    const QList<SimRequest> log = m_device->requests();

    // The reserved fields as read, the trailing bytes zero.
    QByteArray config;
    // The 32-byte configuration payload. Bytes 0 and 7 (0x1234, 0x56) are the device's reserved
    // values as read.
    SimBytes::putU16(config, 0x1234);
    SimBytes::putU16(config, savedFunctions);
    SimBytes::putU8(config, 1);          // HDMI/DVI
    SimBytes::putU8(config, quint8(savedCount));
    SimBytes::putU8(config, 2);          // outputs as read
    SimBytes::putU8(config, 0x56);
    config.append(QByteArray(24, '\0'));
    // The first header word counts itself plus the payload: 4 + 32 = 36. Command 1 is the
    // configuration save.
    QCOMPARE(log.at(0).frame.toHex(), (SimBytes::le32(36) + SimBytes::le32(1) + config).toHex());

    // Index 0, the device's MAC and speed.
    QByteArray network = SimBytes::le32(0);
    // Index word, then four zero-padded text fields of 20, 20, 20 and 60 bytes holding address,
    // gateway, mask and extra addresses.
    SimBytes::putFixed(network, savedAddress, 20);
    SimBytes::putFixed(network, ip(1), 20);
    SimBytes::putFixed(network, QStringLiteral("255.255.0.0"), 20);
    SimBytes::putFixed(network, QStringLiteral("10.9.8.7"), 60);
    network.append(QByteArray::fromHex("001a2b3c4d21"));
    SimBytes::putU8(network, 0);
    SimBytes::putU8(network, 1);
    SimBytes::putU32(network, 100);
    // 4 + 136 bytes, command 3. The 136 is 4 + 120 text bytes + 6 MAC + 2 single bytes + 4 speed
    // bytes.
    QCOMPARE(log.at(1).frame.toHex(), (SimBytes::le32(4 + 136) + SimBytes::le32(3) + network).toHex());
    // The reboot has no payload: a length of 4 and command 9.
    QCOMPARE(log.at(2).frame, SimBytes::le32(4) + SimBytes::le32(9));
}

void TestCSetDev::badAddressRefused_data()
{
    QTest::addColumn<QString>("ipText");
    QTest::addColumn<QString>("maskText");
    QTest::addColumn<QString>("gatewayText");
    QTest::addColumn<QString>("warning");

    const QString own = ip(kDevice);
    const QString mask = QStringLiteral("255.255.0.0");
    const QString gateway = ip(1);
    QTest::newRow("address abc") << "abc" << mask << gateway << "IP地址不是有效的IPv4地址！";
    QTest::newRow("address of three numbers") << "1.2.3" << mask << gateway << "IP地址不是有效的IPv4地址！";
    // An empty address is refused, unlike the empty gateway that addressAsTheDeviceGaveItGoesBack
    // saves unchanged.
    QTest::newRow("address empty") << "" << mask << gateway << "IP地址不是有效的IPv4地址！";
    QTest::newRow("mask 255.255.0") << own << "255.255.0" << gateway << "子网掩码不是有效的IPv4地址！";
    QTest::newRow("gateway 300.1.1.1") << own << mask << "300.1.1.1" << "网关不是有效的IPv4地址！";
    // Two bad fields give one warning naming both, joined by "、".
    QTest::newRow("mask and gateway") << own << "x" << "y" << "子网掩码、网关不是有效的IPv4地址！";
}

// Nothing is sent and the dialog stays open with what was typed.
void TestCSetDev::badAddressRefused()
{
    QFETCH(QString, ipText);
    QFETCH(QString, maskText);
    QFETCH(QString, gatewayText);
    QFETCH(QString, warning);

    const DEVICE_ITEM row = readRow(ip(kDevice));
    const int before = nextConnection(m_device);
    QPointer<CSetDev> dialog = open(row);
    type(dialog, "lineEdit_IP", ipText);
    type(dialog, "lineEdit_SubMask", maskText);
    type(dialog, "lineEdit_GateWay", gatewayText);
    click(dialog, "pushButton_Save");

    QCOMPARE(m_boxes->boxes.size(), 1);
    // Validation failures are titled "警告", while failures() expects "提示" for failed device steps.
    expectBox(m_boxes->boxes.first(), QStringLiteral("警告"), warning);
    QVERIFY(dialog->isVisible());
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_IP")->text(), ipText);
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_GateWay")->text(), gatewayText);
    QCOMPARE(nextConnection(m_device), before + 1);
    // Still open after the refusal, so the test deletes it itself.
    delete dialog;
}

// A device reporting no gateway is saved with none: the field was not
// touched.
void TestCSetDev::addressAsTheDeviceGaveItGoesBack()
{
    SimDevice::State state = deviceState(kDevice, 0x21);
    // The device reports no gateway, and the save must pass an untouched empty gateway through
    // rather than refuse it.
    state.network.gateway.clear();
    m_device->setState(state);
    const DEVICE_ITEM row = readRow(ip(kDevice));
    m_device->clearRequests();
    const int away = absences(m_device);
    QPointer<CSetDev> dialog = open(row);
    click(dialog, "pushButton_Save");

    QVERIFY(m_boxes->boxes.isEmpty());
    QTRY_VERIFY(dialog.isNull());
    savedAndRebooted(away);
    if (QTest::currentTestFailed())
        return;
    // Still null after the save, and the address unchanged.
    QCOMPARE(m_device->state().network.gateway, QString());
    QCOMPARE(m_device->state().network.ip, ip(kDevice));
}

void TestCSetDev::failures_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<quint32>>("arrived");
    QTest::addColumn<QStringList>("taken"); // what the dialog says the device took

    // Mask and input count as read. In the network line both placeholders are the device's own
    // address, since the address is not edited.
    const QString config = QStringLiteral("config %1 103 3").arg(ip(kDevice));
    const QString network = QStringLiteral("network %1 %1").arg(ip(kDevice));
    // No connection: no command arrives and nothing is reported as taken.
    QTest::newRow("refused connection") << Unreachable << "设备设置 连接设备失败!" << QList<quint32>{}
                                        << QStringList{};
    QTest::newRow("configuration refused") << RefuseConfig << "保存设备配置信息失败！"
                                           << QList<quint32>{SimDevice::SaveDevConfig} << QStringList{};
    // The configuration was accepted before the network step went unanswered, so its line is still
    // reported.
    QTest::newRow("network unanswered") << SilentNetwork << "保存网络配置信息失败！"
                                        << QList<quint32>{SimDevice::SaveDevConfig, SimDevice::SaveNetConfig}
                                        << QStringList{config};
    // Both saves reported, but the reboot does not reach the device: only two commands arrive.
    QTest::newRow("closed after the network") << CloseAfterNetwork << "配置信息保存成功,设备重启失败!"
                                              << QList<quint32>{SimDevice::SaveDevConfig, SimDevice::SaveNetConfig}
                                              << QStringList{config, network};
}

void TestCSetDev::failures()
{
    QFETCH(Fault, fault);
    QFETCH(QString, warning);
    QFETCH(QList<quint32>, arrived);
    QFETCH(QStringList, taken);

    DEVICE_ITEM row = readRow(ip(kDevice));
    m_device->clearRequests();
    switch (fault) {
    case Unreachable:
        // Only the row is changed; the dialog then connects to kNobody while the device keeps its
        // state.
        row.netCfg.ip = ip(kNobody);
        break;
    case RefuseConfig:
        m_device->script(SimFault::failWith(SimDevice::SaveDevConfig, 1, false));
        break;
    case SilentNetwork:
        m_device->script(SimFault::silence(SimDevice::SaveNetConfig));
        break;
    case CloseAfterNetwork:
        m_device->script(SimFault::closeAfterReply(SimDevice::SaveNetConfig));
        break;
    }
    QPointer<CSetDev> dialog = open(row);
    QStringList said;
    listenTaken(dialog, &said);
    click(dialog, "pushButton_Save");

    // Every fault ends in exactly one box and the dialog closing.
    QCOMPARE(m_boxes->boxes.size(), 1);
    expectBox(m_boxes->boxes.first(), QStringLiteral("提示"), warning);
    QCOMPARE(said, taken);
    QTRY_VERIFY(dialog.isNull());
    // Waits for the commands the fault lets through, compared in order.
    QCOMPARE(settledCommands(m_device, arrived.size()), arrived);
}

void TestCSetDev::factoryResetDeclined_data()
{
    QTest::addColumn<int>("answer");
    // Answer 1 is the "否(N)" button and -1 an Escape.
    QTest::newRow("否(N)") << 1;
    QTest::newRow("Escape") << -1;
}

void TestCSetDev::factoryResetDeclined()
{
    QFETCH(int, answer);

    const DEVICE_ITEM row = readRow(ip(kDevice));
    const int before = nextConnection(m_device);
    QPointer<CSetDev> dialog = open(row);
    // Other edits are made beside the reset box, so the checks below show a declined question
    // leaves the whole form as typed.
    type(dialog, "lineEdit_IP", ip(78));
    w<QCheckBox>(dialog, "checkBox_Kvm")->setChecked(true);
    w<QCheckBox>(dialog, "checkBox_ReSet")->setChecked(true);
    // Set before the click, because the question is asked inside it.
    m_boxes->answer(answer);
    click(dialog, "pushButton_Save");

    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box& box = m_boxes->boxes.first();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("该操作会将设备还原到出厂时的配置，是否继续操作？"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), (QStringList{"是(Y)", "否(N)"}));
    QVERIFY(!box.parent);
    QVERIFY(dialog->isVisible());
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_IP")->text(), ip(78));
    QVERIFY(w<QCheckBox>(dialog, "checkBox_Kvm")->isChecked());
    QVERIFY(w<QCheckBox>(dialog, "checkBox_ReSet")->isChecked());
    QCOMPARE(nextConnection(m_device), before + 1);
    delete dialog;
}

// While the question is open, a discovery answer makes the device page read
// another device over the shared connection; "是(Y)" still resets this one.
void TestCSetDev::factoryResetAsksBeforeConnecting()
{
    const DEVICE_ITEM row = readRow(ip(kDevice));
    m_device->clearRequests();
    m_other->clearRequests();
    const int away = absences(m_device);
    QPointer<CSetDev> dialog = open(row);
    w<QCheckBox>(dialog, "checkBox_ReSet")->setChecked(true);
    // Runs while the reset question is open. It points DevMgr's shared connection at kOther and
    // reads three records there, so the confirmed reset must reconnect to this device.
    m_boxes->whileOpen = [](const MessageBoxes::Box&) {
        DevMgr* dev = DevMgr::getInstance();
        NET_SDK::NETCFG net;
        NET_SDK::DEVCFG cfg;
        QString version;
        QVERIFY(dev->connectTcpServer(ip(kOther), 8204));
        QVERIFY(dev->getNetCfg(0, net) && dev->getDevInfo(cfg) && dev->getVersionInfo(version));
    };
    // Answer 0 is "是(Y)".
    m_boxes->answer(0);
    QStringList taken;
    listenTaken(dialog, &taken);
    click(dialog, "pushButton_Save");

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(taken, QStringList{QStringLiteral("cleared %1").arg(ip(kDevice))});
    QTRY_VERIFY(dialog.isNull());
    // The reset and the reboot go to this device only, and the other device is never taken away.
    QCOMPARE(settledCommands(m_device, 2), (QList<quint32>{SimDevice::ClearConfig, SimDevice::Reboot}));
    QVERIFY(rebootedAndBack(m_device, away));
    QCOMPARE(absences(m_other), 0);
    QCOMPARE(m_device->seen().factoryResets, 1);
    // The other device sees just the three reads made while the question was open, and no reset.
    QCOMPARE(commands(m_other),
             (QList<quint32>{SimDevice::GetNetCfg, SimDevice::GetDevInfo, SimDevice::GetVersion}));
    QCOMPARE(m_other->seen().factoryResets, 0);
}

void TestCSetDev::factoryResetFails_data()
{
    QTest::addColumn<bool>("refuse");          // the device closes every connection at once
    QTest::addColumn<QString>("holdAt");       // the log line after which the close is awaited
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("resets");

    // The device refuses every connection, so no reset reaches it. The hold is at the line
    // starting "目前连接的服务器".
    QTest::newRow("reset refused") << true << "目前连接的服务器" << "操作失败" << 0;
    // The reset is taken and then the connection dropped; the hold is at the first "sendData"
    // line, before the reboot is written.
    QTest::newRow("reset done, no reboot") << false << "sendData" << "出厂设置成功，设备重启失败！" << 1;
}

void TestCSetDev::factoryResetFails()
{
    QFETCH(bool, refuse);
    QFETCH(QString, holdAt);
    QFETCH(QString, warning);
    QFETCH(int, resets);

    const DEVICE_ITEM row = readRow(ip(kDevice));
    m_device->clearRequests();
    const int away = absences(m_device);
    const int resetsBefore = m_device->seen().factoryResets;
    // Reset, the device closes the connection before the reboot comes.
    SimFault drop = SimFault::dropConnection(SimDevice::ClearConfig);
    if (refuse)
        m_device->setAccepting(false);
    else
        m_device->script(drop);
    // Turns on the debug category whose lines carry the prefix the hold waits for.
    QLoggingCategory::setFilterRules(QStringLiteral("tessafold.frames.debug=true"));
    g_peerClosed = false;
    g_holdAt = holdAt;
    g_previous = qInstallMessageHandler(holdUntilPeerClosed);

    QPointer<CSetDev> dialog = open(row);
    w<QCheckBox>(dialog, "checkBox_ReSet")->setChecked(true);
    m_boxes->answer(0);
    QStringList taken;
    listenTaken(dialog, &taken);
    click(dialog, "pushButton_Save");

    // Restored right after the click, before any check can return early and leave the handler, the
    // rules or a refusing device behind for later tests.
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
    m_device->setAccepting(true);
    // Empty only if the prefix line was logged on the test's thread and the hold ran.
    QVERIFY(g_holdAt.isEmpty());
    QVERIFY(g_peerClosed);
    // The reset question first, then the failure box.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("该操作会将设备还原到出厂时的配置，是否继续操作？"));
    expectBox(m_boxes->boxes.last(), QStringLiteral("提示"), warning);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(m_device->seen().factoryResets - resetsBefore, resets);
    // One "cleared" signal per reset the device actually took.
    QCOMPARE(taken.size(), resets);
    QCOMPARE(commands(m_device), resets ? QList<quint32>{SimDevice::ClearConfig} : QList<quint32>{});
    // No absence: neither case reboots the device.
    QCOMPARE(absences(m_device), away);
}

void TestCSetDev::rowNeverReadReachesNoDevice()
{
    // Added by hand and never answered: the address alone.
    DEVICE_ITEM row;
    row.netCfg.ip = ip(kDevice);
    const int before = nextConnection(m_device);
    QPointer<CSetDev> dialog = open(row);
    // One change, so the save has something to send.
    w<QCheckBox>(dialog, "checkBox_VidOut")->setChecked(true);
    click(dialog, "pushButton_Save");

    QCOMPARE(m_boxes->boxes.size(), 1);
    // The configuration save is reported as failed before any connection is made (next check), and
    // the device keeps its functions.
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存设备配置信息失败！"));
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(nextConnection(m_device), before + 1);
    QCOMPARE(m_device->state().config.functions, deviceState(kDevice, 0x21).config.functions);
}

VELMORANT_WIDGET_TEST_MAIN(TestCSetDev)
#include "tst_csetdev.moc"
