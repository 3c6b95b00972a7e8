// The batch settings dialog against simulated devices: what it opens with
// for devices that agree or differ, how its boxes turn when clicked, which
// devices "确定" writes (and reboots) with what record for what the operator
// changed, and which it leaves alone; the results of a refusing, an
// unreachable and a never-read row, and the typed input count and its range.

#include "devices/cbatchset.h"

#include "messageboxrecorder.h"
#include "settingstestsupport.h"
#include "widgettest.h"

#include "tessafoldmanage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace SettingsTest;

namespace {

constexpr int kFirst = 31;
constexpr int kSecond = 32;
constexpr int kRefusing = 33;
constexpr int kNeverRead = 34;
constexpr int kNobody = 99;

using Results = QMap<QString, bool>;

// The function boxes in the order of the form's grid.
const QStringList kBoxes = {"BTN_VO",     "BTN_VI",    "BTN_Server", "BTN_Preview", "BTN_Master",
                            "BTN_Seats",  "BTN_AI",    "BTN_AO",     "BTN_Ipc"};

constexpr quint16 kVideoIn = 0x001;
constexpr quint16 kVideoOut = 0x002;
constexpr quint16 kAudioIn = 0x010;
constexpr quint16 kIpc = 0x040;
constexpr quint16 kPreview = 0x100;
constexpr quint16 kKvm = 0x200;

SimDevice::State stateOf(int node, qint16 reserved, qint8 reserved2, qint8 inputs)
{
    SimDevice::State s = deviceState(node, quint8(node));
    s.config.reserved = reserved;
    s.config.reserved2 = reserved2;
    s.config.inputCount = inputs;
    return s;
}

SimDevice::State initialState(int node)
{
    switch (node) {
    case kFirst:
        return stateOf(kFirst, 0x0102, 7, 4);
    case kSecond:
        return stateOf(kSecond, -2, -1, 6);
    case kRefusing:
        return stateOf(kRefusing, 0, 0, 1);
    default:
        return stateOf(kNeverRead, 9, 9, 9);
    }
}

SimDevice::State withConfig(SimDevice::State s, quint16 functions, qint8 type, qint8 inputs, qint8 outputs)
{
    s.config.functions = functions;
    s.config.inputType = type;
    s.config.inputCount = inputs;
    s.config.outputCount = outputs;
    return s;
}

// The 32-byte record the device gets.
QByteArray record(qint16 reserved, quint16 functions, quint8 type, quint8 inputs, quint8 outputs, qint8 reserved2)
{
    QByteArray out;
    SimBytes::putU16(out, quint16(reserved));
    SimBytes::putU16(out, functions);
    SimBytes::putU8(out, type);
    SimBytes::putU8(out, inputs);
    SimBytes::putU8(out, outputs);
    SimBytes::putU8(out, quint8(reserved2));
    return out + QByteArray(24, '\0');
}

// A box's state as a letter: C checked, P partially checked, U unchecked.
QString letters(const QWidget* dialog)
{
    QString out;
    for (const QString& name : kBoxes) {
        switch (w<QCheckBox>(dialog, name)->checkState()) {
        case Qt::Checked:
            out += 'C';
            break;
        case Qt::PartiallyChecked:
            out += 'P';
            break;
        case Qt::Unchecked:
            out += 'U';
            break;
        }
    }
    return out;
}

} // namespace

class TestCBatchSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void opening_data();
    void opening();
    void boxesTurn_data();
    void boxesTurn();
    void returnAtOnceWritesNothing_data();
    void returnAtOnceWritesNothing();
    void edits_data();
    void edits();
    void fourRows();
    void inputCount_data();
    void inputCount();
    void noRows();
    void cancelReportsNothing();
    void wheelLeavesTheFormAsItIs();

private:
    CBatchSet* open(QVector<DEVICE_ITEM>* rows);
    static void check(QWidget* dialog, const QString& box)
    {
        auto* b = w<QCheckBox>(dialog, box);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    }
    // The first and second device set apart: the first with video in and
    // out, preview forwarding and KVM, HDMI/DVI, 4 inputs and 2 outputs; the
    // second with video out and the IPC server, VGA and 1 output, and an
    // input count of 5 that it holds without video input.
    // Their rows as the page reads them.
    QVector<DEVICE_ITEM> twoThatDiffer();
    // Runs "确定" and returns the one result map it emitted.
    Results runOk(CBatchSet* dialog);
    // Where a device stands before the dialog opens.
    struct Watch
    {
        int next; // the serial of its next connection
        int away; // its reboots so far
    };
    Watch watch(int node) { return {nextConnection(m_devices[node]), absences(m_devices[node])}; }
    // With an empty `record`, that nothing reached the device since `before`,
    // not even a connection; else that it was sent `record` (hex), then the
    // reboot, and is back from it.
    void expectWritten(int node, const Watch& before, const QByteArray& record);

    Devices* m_sim = nullptr;
    QMap<int, SimDevice*> m_devices;
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestCBatchSet::initTestCase()
{
    qRegisterMetaType<Results>();
    m_sim = new Devices;
    for (int node : {kFirst, kSecond, kRefusing, kNeverRead})
        m_devices[node] = m_sim->add(node, initialState(node));
}

void TestCBatchSet::init()
{
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it) {
        QVERIFY(back(it.value()));
        it.value()->clearFaults();
        it.value()->setState(initialState(it.key()));
        it.value()->clearRequests();
    }
    m_boxes = new MessageBoxRecorder;
}

void TestCBatchSet::cleanup()
{
    // A dialog that a failed test left open would read the rows it outlived.
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CBatchSet*>(w))
            left << w;
    for (const QPointer<QWidget>& w : qAsConst(left))
        delete w.data();
    delete m_boxes;
    m_boxes = nullptr;
    DevMgr::getInstance()->closeConnection();
}

void TestCBatchSet::cleanupTestCase()
{
    delete m_sim;
}

CBatchSet* TestCBatchSet::open(QVector<DEVICE_ITEM>* rows)
{
    return shown(new CBatchSet(rows));
}

QVector<DEVICE_ITEM> TestCBatchSet::twoThatDiffer()
{
    m_devices[kFirst]->setState(
        withConfig(initialState(kFirst), kVideoIn | kVideoOut | kPreview | kKvm, 1, 4, 2));
    m_devices[kSecond]->setState(withConfig(initialState(kSecond), kVideoOut | kIpc, 2, 5, 1));
    return {readRow(ip(kFirst)), readRow(ip(kSecond))};
}

Results TestCBatchSet::runOk(CBatchSet* dialog)
{
    QPointer<CBatchSet> guard(dialog);
    QSignalSpy results(dialog, &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Ok");
    if (results.size() != 1)
        qFatal("%d result maps", results.size());
    if (!QTest::qWaitFor([&] { return guard.isNull(); }, 5000))
        qFatal("the dialog stays");
    return results.first().first().value<Results>();
}

void TestCBatchSet::expectWritten(int node, const Watch& before, const QByteArray& record)
{
    SimDevice* device = m_devices[node];
    if (record.isEmpty()) {
        QCOMPARE(nextConnection(device), before.next + 1);
        QCOMPARE(absences(device), before.away);
        return;
    }
    QVERIFY(rebootedAndBack(device, before.away));
    QCOMPARE(commands(device), (QList<quint32>{SimDevice::SaveDevConfig, SimDevice::Reboot}));
    QCOMPARE(device->requests().first().frame.mid(8).toHex(), record);
}

void TestCBatchSet::form()
{
    QVector<DEVICE_ITEM> rows;
    QPointer<CBatchSet> dialog = open(&rows);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("设备配置")); // no device to name
    QCOMPARE(dialog->size(), QSize(550, 312));
    QVERIFY(dialog->isModal());
    QCOMPARE(letters(dialog), QStringLiteral("UUUUUUUUU"));
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_Ichn")->text(), QStringLiteral("0"));
    QCOMPARE(w<QComboBox>(dialog, "comboBox_Ochn")->count(), 3);
    QVERIFY(!w<QComboBox>(dialog, "comboBox_Ochn")->isEnabled());
    QVERIFY(!w<QLineEdit>(dialog, "lineEdit_Ichn")->isEnabled());
    QVERIFY(!w<QComboBox>(dialog, "comboBox_InPutType")->isEnabled());
    check(dialog, "BTN_VO");
    QVERIFY(w<QComboBox>(dialog, "comboBox_Ochn")->isEnabled());
    check(dialog, "BTN_VI");
    QVERIFY(w<QLineEdit>(dialog, "lineEdit_Ichn")->isEnabled());
    QVERIFY(w<QComboBox>(dialog, "comboBox_InPutType")->isEnabled());
    check(dialog, "BTN_VI");
    QVERIFY(!w<QLineEdit>(dialog, "lineEdit_Ichn")->isEnabled());
    delete dialog;
}

void TestCBatchSet::opening_data()
{
    // The two devices' functions and the second's type and counts; the
    // first has HDMI/DVI, 4 inputs and 2 outputs.
    QTest::addColumn<int>("firstFunctions");
    QTest::addColumn<int>("functions");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<bool>("placeholder"); // a row added by hand besides
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("outputShown");
    QTest::addColumn<int>("outputItems");
    QTest::addColumn<QString>("typeShown");
    QTest::addColumn<QString>("inputsShown");
    QTest::addColumn<bool>("inputsEnabled");
    QTest::addColumn<bool>("outputsEnabled");

    const int first = kVideoIn | kVideoOut | kPreview | kKvm;
    QTest::newRow("alike") << first << first << 1 << 4 << 2 << false << "CCUCUCUUU" << "2" << 3 << "HDMI/DVI"
                           << "4" << true << true;
    QTest::newRow("alike, a row never read besides") << first << first << 1 << 4 << 2 << true << "CCUCUCUUU" << "2"
                                                     << 3 << "HDMI/DVI" << "4" << true << true;
    QTest::newRow("differ") << first << int(kVideoOut | kIpc) << 2 << 0 << 1 << false << "CPUPUPUUP" << "" << 4
                            << "" << "" << true << true;
    QTest::newRow("only the counts differ") << first << first << 1 << 3 << 1 << false << "CCUCUCUUU" << "" << 4
                                            << "HDMI/DVI" << "" << true << true;
    QTest::newRow("input type 3, shown by no item") << first << first << 3 << 4 << 2 << false << "CCUCUCUUU" << "2"
                                                    << 3 << "" << "4" << true << true;
    QTest::newRow("video in on one") << first << int(kVideoOut | kPreview) << 1 << 4 << 2 << false << "CPUCUPUUU"
                                     << "2" << 3 << "HDMI/DVI" << "4" << true << true;
    QTest::newRow("video out on one") << first << int(kVideoIn) << 1 << 4 << 2 << false << "PCUPUPUUU" << "2" << 3
                                      << "HDMI/DVI" << "4" << true << true;
    QTest::newRow("no video on either") << int(kAudioIn) << int(kAudioIn | kPreview) << 1 << 4 << 2 << false
                                        << "UUUPUUCUU" << "2" << 3 << "HDMI/DVI" << "4" << false << false;
}

void TestCBatchSet::opening()
{
    QFETCH(int, firstFunctions);
    QFETCH(int, functions);
    QFETCH(int, type);
    QFETCH(int, inputs);
    QFETCH(int, outputs);
    QFETCH(bool, placeholder);
    QFETCH(QString, boxes);
    QFETCH(QString, outputShown);
    QFETCH(int, outputItems);
    QFETCH(QString, typeShown);
    QFETCH(QString, inputsShown);
    QFETCH(bool, inputsEnabled);
    QFETCH(bool, outputsEnabled);

    m_devices[kFirst]->setState(withConfig(initialState(kFirst), quint16(firstFunctions), 1, 4, 2));
    m_devices[kSecond]->setState(
        withConfig(initialState(kSecond), quint16(functions), qint8(type), qint8(inputs), qint8(outputs)));
    QVector<DEVICE_ITEM> rows{readRow(ip(kFirst)), readRow(ip(kSecond))};
    if (placeholder) {
        DEVICE_ITEM neverRead;
        neverRead.netCfg.ip = ip(kNeverRead);
        rows.insert(1, neverRead);
    }
    QPointer<CBatchSet> dialog = open(&rows);

    QCOMPARE(letters(dialog), boxes);
    for (int i = 0; i < kBoxes.size(); ++i) // the third state only where they differ
        QCOMPARE(w<QCheckBox>(dialog, kBoxes.at(i))->isTristate(), boxes.at(i) == 'P');
    auto* outputBox = w<QComboBox>(dialog, "comboBox_Ochn");
    QCOMPARE(outputBox->currentText(), outputShown);
    QCOMPARE(outputBox->count(), outputItems);
    QCOMPARE(outputBox->isEnabled(), outputsEnabled);
    auto* typeBox = w<QComboBox>(dialog, "comboBox_InPutType");
    QCOMPARE(typeBox->currentText(), typeShown);
    QCOMPARE(typeBox->isEnabled(), inputsEnabled);
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_Ichn")->text(), inputsShown);
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_Ichn")->isEnabled(), inputsEnabled);
    delete dialog;
}

void TestCBatchSet::boxesTurn_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("turns"); // the state before each click and after the last
    QTest::addColumn<QString>("enabled"); // whether its fields take input at each state
    QTest::newRow("differ: back to each device's own") << "BTN_VI" << "PCUPC" << "YYNYY";
    QTest::newRow("differ, no field") << "BTN_Seats" << "PCUPC" << "";
    QTest::newRow("alike: two states") << "BTN_VO" << "CUCUC" << "YNYNY";
    QTest::newRow("none has it: two states") << "BTN_AI" << "UCUCU" << "";
}

void TestCBatchSet::boxesTurn()
{
    QFETCH(QString, box);
    QFETCH(QString, turns);
    QFETCH(QString, enabled);
    QVector<DEVICE_ITEM> rows = twoThatDiffer();
    QPointer<CBatchSet> dialog = open(&rows);
    auto* b = w<QCheckBox>(dialog, box);
    const QWidget* field = box == QLatin1String("BTN_VI") ? static_cast<QWidget*>(w<QLineEdit>(dialog, "lineEdit_Ichn"))
                                                          : w<QComboBox>(dialog, "comboBox_Ochn");
    const QWidget* typeBox = w<QComboBox>(dialog, "comboBox_InPutType");
    for (int i = 0; i < turns.size(); ++i) {
        const QChar expected = turns.at(i);
        const Qt::CheckState state = expected == 'C' ? Qt::Checked
            : expected == 'P'                        ? Qt::PartiallyChecked
                                                     : Qt::Unchecked;
        QCOMPARE(b->checkState(), state);
        if (!enabled.isEmpty()) {
            QCOMPARE(field->isEnabled(), enabled.at(i) == 'Y');
            if (box == QLatin1String("BTN_VI"))
                QCOMPARE(typeBox->isEnabled(), enabled.at(i) == 'Y');
        }
        if (i + 1 < turns.size())
            check(dialog, box);
    }
    delete dialog;
}

void TestCBatchSet::returnAtOnceWritesNothing_data()
{
    QTest::addColumn<bool>("differ");
    // Two outputs of one wall, both video out with two outputs.
    QTest::newRow("alike") << false;
    QTest::newRow("differ") << true;
}

// Opened and confirmed with Return at once: every device is as asked
// already, so none is connected to, written or rebooted, and each is a
// success.
void TestCBatchSet::returnAtOnceWritesNothing()
{
    QFETCH(bool, differ);
    QVector<DEVICE_ITEM> rows;
    if (differ) {
        rows = twoThatDiffer();
    } else {
        for (int node : {kFirst, kSecond})
            m_devices[node]->setState(withConfig(initialState(node), kVideoOut, 0, 0, 2));
        rows = {readRow(ip(kFirst)), readRow(ip(kSecond))};
    }
    const Watch first = watch(kFirst);
    const Watch second = watch(kSecond);

    QPointer<CBatchSet> dialog = open(&rows);
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    QTest::keyClick(dialog, Qt::Key_Return); // the button's shortcut clicks it a moment later
    QTRY_COMPARE(results.size(), 1);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(results.first().first().value<Results>(), (Results{{ip(kFirst), true}, {ip(kSecond), true}}));
    expectWritten(kFirst, first, QByteArray());
    if (QTest::currentTestFailed())
        return;
    expectWritten(kSecond, second, QByteArray());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestCBatchSet::edits_data()
{
    // Steps on the dialog opened for twoThatDiffer(): "click <box>",
    // "outputs <item text>", "type <item text>", "inputs <typed text>".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("first");  // the record written, hex; empty: not reached
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("outputShown"); // afterwards
    QTest::addColumn<QString>("inputsShown");

    const quint16 first = kVideoIn | kVideoOut | kPreview | kKvm;
    const quint16 second = kVideoOut | kIpc;
    const auto rec1 = [](quint16 functions, quint8 type, quint8 inputs, quint8 outputs) {
        return record(0x0102, functions, type, inputs, outputs, 7).toHex();
    };
    const auto rec2 = [](quint16 functions, quint8 type, quint8 inputs, quint8 outputs) {
        return record(-2, functions, type, inputs, outputs, -1).toHex();
    };
    const QByteArray none;
    const QStringList seats = {"click BTN_Seats"};

    QTest::newRow("seat box: every device") << seats << none << rec2(second | kKvm, 2, 5, 1) << "" << "";
    QTest::newRow("seat box twice: none") << QStringList{seats + seats} << rec1(first & ~kKvm, 1, 4, 2) << none << ""
                                          << "";
    QTest::newRow("seat box round: each its own") << QStringList{seats + seats + seats} << none << none << "" << "";
    QTest::newRow("ipc box") << QStringList{"click BTN_Ipc"} << rec1(first | kIpc, 1, 4, 2) << none << "" << "";
    QTest::newRow("audio in, none had it") << QStringList{"click BTN_AI"} << rec1(first | kAudioIn, 1, 4, 2)
                                           << rec2(second | kAudioIn, 2, 5, 1) << "" << "";
    // The second gains video in with its own count and type.
    QTest::newRow("video in: every device") << QStringList{"click BTN_VI"} << none
                                            << rec2(second | kVideoIn, 2, 5, 1) << "" << "";
    QTest::newRow("video in: every device, 3 inputs")
        << QStringList{"click BTN_VI", "inputs 3"} << rec1(first, 1, 3, 2) << rec2(second | kVideoIn, 2, 3, 1) << ""
        << "3";
    // Taken from the first, its inputs go to 0; its type stays.
    QTest::newRow("video in: none") << QStringList{"click BTN_VI", "click BTN_VI", "inputs 3"}
                                    << rec1(first & ~kVideoIn, 1, 0, 2) << none << "" << "0";
    // Only a device with video input takes the typed count; one that never
    // had it keeps what it holds.
    QTest::newRow("3 inputs") << QStringList{"inputs 3"} << rec1(first, 1, 3, 2) << none << "" << "3";
    QTest::newRow("150 inputs") << QStringList{"inputs 150"} << none << none << "" << "150";
    QTest::newRow("type VGA") << QStringList{"type VGA"} << rec1(first, 2, 4, 2) << none << "" << "";
    QTest::newRow("type VGA, then empty again") << QStringList{"type VGA", "type "} << none << none << "" << "";
    QTest::newRow("1 output") << QStringList{"outputs 1"} << rec1(first, 1, 4, 1) << none << "1" << "";
    QTest::newRow("1 output, then empty again") << QStringList{"outputs 1", "outputs "} << none << none << "" << "";
    QTest::newRow("video out off") << QStringList{"outputs 2", "click BTN_VO"} << rec1(first & ~kVideoOut, 1, 4, 0)
                                   << rec2(second & ~kVideoOut, 2, 5, 0) << "0" << "";
}

void TestCBatchSet::edits()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, outputShown);
    QFETCH(QString, inputsShown);

    QVector<DEVICE_ITEM> rows = twoThatDiffer();
    const Watch firstBefore = watch(kFirst);
    const Watch secondBefore = watch(kSecond);

    QPointer<CBatchSet> dialog = open(&rows);
    auto* outputs = w<QComboBox>(dialog, "comboBox_Ochn");
    auto* inputs = w<QLineEdit>(dialog, "lineEdit_Ichn");
    for (const QString& step : qAsConst(steps)) {
        const QString what = step.section(' ', 0, 0);
        const QString value = step.section(' ', 1);
        if (what == QLatin1String("click")) {
            check(dialog, value);
        } else if (what == QLatin1String("inputs")) {
            inputs->clear();
            QTest::keyClicks(inputs, value);
        } else {
            auto* combo = what == QLatin1String("outputs") ? outputs : w<QComboBox>(dialog, "comboBox_InPutType");
            const int item = combo->findText(value);
            QVERIFY2(item >= 0, qPrintable(step));
            combo->setCurrentIndex(item);
        }
    }
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Ok");
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().first().value<Results>(), (Results{{ip(kFirst), true}, {ip(kSecond), true}}));
    QCOMPARE(outputs->currentText(), outputShown);
    QCOMPARE(inputs->text(), inputsShown);
    QTRY_VERIFY(dialog.isNull());
    expectWritten(kFirst, firstBefore, first);
    if (QTest::currentTestFailed())
        return;
    expectWritten(kSecond, secondBefore, second);
}

// Rows in the page's order: a device that answers, one that refuses the
// configuration, one nobody answers for, one added by hand and never read
// (its address that of a device that is there), and a second that answers.
void TestCBatchSet::fourRows()
{
    QVector<DEVICE_ITEM> rows;
    rows << readRow(ip(kFirst)) << readRow(ip(kRefusing));
    DEVICE_ITEM unreachable = readRow(ip(kSecond));
    unreachable.netCfg.ip = ip(kNobody);
    DEVICE_ITEM neverRead;
    neverRead.netCfg.ip = ip(kNeverRead);
    rows << unreachable << neverRead << readRow(ip(kSecond));
    const int neverReadNext = nextConnection(m_devices[kNeverRead]);
    for (SimDevice* d : qAsConst(m_devices))
        d->clearRequests();
    m_devices[kRefusing]->script(SimFault::failWith(SimDevice::SaveDevConfig, 1, false));
    QMap<int, int> away;
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it)
        away.insert(it.key(), absences(it.value()));

    CBatchSet* dialog = open(&rows);
    // All have video in and out and preview forwarding.
    QCOMPARE(letters(dialog), QStringLiteral("CCUCUUUUU"));
    for (const char* box : {"BTN_Seats", "BTN_Ipc", "BTN_AI"})
        check(dialog, box);
    w<QComboBox>(dialog, "comboBox_InPutType")->setCurrentText(QStringLiteral("VGA"));
    QLineEdit* inputs = w<QLineEdit>(dialog, "lineEdit_Ichn");
    inputs->clear();
    QTest::keyClicks(inputs, QStringLiteral("150")); // out of range: each keeps its own
    // What each device took, for its row on the device page.
    QStringList taken;
    connect(dialog, &CBatchSet::configSaved, this, [&taken](QString at, NET_SDK::DEVCFG cfg) {
        const int mask = TessafoldManage::getInstance()->GetFuncMask(cfg.functions);
        taken << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(at)
                     .arg(mask, 0, 16)
                     .arg(cfg.inputType)
                     .arg(cfg.inputCount)
                     .arg(cfg.outputCount)
                     .arg(cfg.reserved)
                     .arg(cfg.reserved2);
    });
    const Results results = runOk(dialog);

    QCOMPARE(results, (Results{{ip(kFirst), true},
                               {ip(kRefusing), false},
                               {ip(kNobody), false},
                               {ip(kNeverRead), false},
                               {ip(kSecond), true}}));
    QVERIFY(m_boxes->boxes.isEmpty());
    // "坐席节点" is the seat function KVM, "ipc服务器" the IPC server.
    const quint16 functions = kVideoIn | kVideoOut | kAudioIn | kIpc | kPreview | kKvm;
    const QList<quint32> savedAndRebooted = {SimDevice::SaveDevConfig, SimDevice::Reboot};
    QCOMPARE(settledCommands(m_devices[kSecond], 2), savedAndRebooted);
    // The reboot has no reply: taken once the device has gone and come back.
    QVERIFY(rebootedAndBack(m_devices[kFirst], away[kFirst]));
    QCOMPARE(commands(m_devices[kFirst]), savedAndRebooted);
    QVERIFY(rebootedAndBack(m_devices[kSecond], away[kSecond]));
    QCOMPARE(absences(m_devices[kRefusing]), away[kRefusing]);
    QCOMPARE(absences(m_devices[kNeverRead]), away[kNeverRead]);
    QCOMPARE(m_devices[kFirst]->requests().first().frame.mid(8).toHex(),
             record(0x0102, functions, 2, 4, 2, 7).toHex());
    QCOMPARE(m_devices[kSecond]->requests().first().frame.mid(8).toHex(),
             record(-2, functions, 2, 6, 2, -1).toHex());
    QCOMPARE(commands(m_devices[kRefusing]), QList<quint32>{SimDevice::SaveDevConfig});
    QCOMPARE(nextConnection(m_devices[kNeverRead]), neverReadNext + 1);
    QCOMPARE(m_devices[kNeverRead]->state().config.inputCount, qint8(9));
    QCOMPARE(taken, (QStringList{QStringLiteral("%1 %2 2 4 2 258 7").arg(ip(kFirst)).arg(functions, 0, 16),
                                 QStringLiteral("%1 %2 2 6 2 -2 -1").arg(ip(kSecond)).arg(functions, 0, 16)}));
}

void TestCBatchSet::inputCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("videoIn");
    QTest::addColumn<int>("first"); // device counts 4 and 6 before; -1: not written
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("shown");

    QTest::newRow("150") << "150" << true << -1 << -1 << "150";
    QTest::newRow("-5") << "-5" << true << -1 << -1 << "-5";
    QTest::newRow("101") << "101" << true << -1 << -1 << "101";
    QTest::newRow("100") << "100" << true << 100 << 100 << "100";
    QTest::newRow("0") << "0" << true << 0 << 0 << "0";
    QTest::newRow("4, the first's own") << "4" << true << -1 << 4 << "4";
    QTest::newRow("empty") << "" << true << -1 << -1 << "";
    QTest::newRow("blanks") << "  " << true << -1 << -1 << "  ";
    // A typo is no count: each device keeps its own, as out of range.
    QTest::newRow("no number") << "abc" << true << -1 << -1 << "abc";
    QTest::newRow("a number, then a letter") << "5a" << true << -1 << -1 << "5a";
    QTest::newRow("a sign alone") << "-" << true << -1 << -1 << "-";
    QTest::newRow("video input off") << "150" << false << 0 << 0 << "0";
}

void TestCBatchSet::inputCount()
{
    QFETCH(QString, typed);
    QFETCH(bool, videoIn);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, shown);

    QVector<DEVICE_ITEM> rows{readRow(ip(kFirst)), readRow(ip(kSecond))};
    const Watch firstBefore = watch(kFirst);
    const Watch secondBefore = watch(kSecond);
    QPointer<CBatchSet> dialog = open(&rows);
    QLineEdit* inputs = w<QLineEdit>(dialog, "lineEdit_Ichn");
    QCOMPARE(inputs->text(), QString()); // they differ
    QTest::keyClicks(inputs, typed);
    if (!videoIn)
        check(dialog, "BTN_VI");
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Ok");
    QCOMPARE(results.size(), 1);
    QCOMPARE(inputs->text(), shown);
    QTRY_VERIFY(dialog.isNull());

    const auto expected = [videoIn](qint16 reserved, int count, qint8 reserved2) {
        if (count < 0)
            return QByteArray();
        const quint16 functions = (videoIn ? kVideoIn : 0) | kVideoOut | kPreview;
        return record(reserved, functions, 1, quint8(count), 2, reserved2).toHex();
    };
    expectWritten(kFirst, firstBefore, expected(0x0102, first, 7));
    if (QTest::currentTestFailed())
        return;
    expectWritten(kSecond, secondBefore, expected(-2, second, -1));
}

void TestCBatchSet::noRows()
{
    QVector<DEVICE_ITEM> rows;
    QCOMPARE(runOk(open(&rows)), Results());
}

void TestCBatchSet::cancelReportsNothing()
{
    QVector<DEVICE_ITEM> rows{readRow(ip(kFirst))};
    const int next = nextConnection(m_devices[kFirst]);
    QPointer<CBatchSet> dialog = open(&rows);
    check(dialog, "BTN_AI");
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Cancel");
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(results.size(), 0);
    QCOMPARE(nextConnection(m_devices[kFirst]), next + 1);
}

// With the focus in the input count, stray notches over the output count
// and the input type change neither: "确定" writes each device's own two
// outputs and type with the function ticked, and leaves the trailing bytes
// the devices hold as they are.
void TestCBatchSet::wheelLeavesTheFormAsItIs()
{
    QVector<DEVICE_ITEM> rows{readRow(ip(kFirst)), readRow(ip(kSecond))};
    const Watch firstBefore = watch(kFirst);
    const Watch secondBefore = watch(kSecond);
    QPointer<CBatchSet> dialog = open(&rows);
    auto* outputs = w<QComboBox>(dialog, "comboBox_Ochn");
    auto* type = w<QComboBox>(dialog, "comboBox_InPutType");
    QVERIFY(outputs->isEnabled() && type->isEnabled());
    QCOMPARE(outputs->currentText(), QStringLiteral("2"));
    QCOMPARE(type->currentText(), QStringLiteral("HDMI/DVI"));
    QVERIFY(strayNotches(dialog, w<QLineEdit>(dialog, "lineEdit_Ichn"), {outputs, type}));
    QCOMPARE(outputs->currentText(), QStringLiteral("2"));
    QCOMPARE(type->currentText(), QStringLiteral("HDMI/DVI"));

    check(dialog, "BTN_AI");
    QCOMPARE(runOk(dialog), (Results{{ip(kFirst), true}, {ip(kSecond), true}}));
    const quint16 functions = kVideoIn | kVideoOut | kPreview | kAudioIn;
    expectWritten(kFirst, firstBefore, record(0x0102, functions, 1, 4, 2, 7).toHex());
    if (QTest::currentTestFailed())
        return;
    expectWritten(kSecond, secondBefore, record(-2, functions, 1, 6, 2, -1).toHex());
    for (int node : {kFirst, kSecond})
        QCOMPARE(m_devices[node]->state().config.reserved3, QByteArray(24, '\x77'));
}

VELMORANT_WIDGET_TEST_MAIN(TestCBatchSet)
#include "tst_cbatchset.moc"
