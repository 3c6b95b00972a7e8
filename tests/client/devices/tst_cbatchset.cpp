// The batch settings dialog against simulated devices: one device saved and
// rebooted after another with its own reserved fields, the results of a
// refusing, an unreachable and a never-read row, the typed input count and
// its range, and the two boxes whose texts the library does not know.

#include "devices/cbatchset.h"

#include "messageboxrecorder.h"
#include "settingstestsupport.h"
#include "widgettest.h"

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

SimDevice::State stateOf(int node, qint16 reserved, qint8 reserved2, qint8 inputs)
{
    SimDevice::State s = deviceState(node, quint8(node));
    s.config.reserved = reserved;
    s.config.reserved2 = reserved2;
    s.config.inputCount = inputs;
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
    void fourRows();
    void inputCount_data();
    void inputCount();
    void outputsOff();
    void noRows();
    void cancelReportsNothing();

private:
    CBatchSet* open(QVector<DEVICE_ITEM>* rows);
    static void check(QWidget* dialog, const char* box)
    {
        auto* b = w<QCheckBox>(dialog, box);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    }
    // Runs "确定" and returns the one result map it emitted.
    Results runOk(CBatchSet* dialog);

    Devices* m_sim = nullptr;
    QMap<int, SimDevice*> m_devices;
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestCBatchSet::initTestCase()
{
    qRegisterMetaType<Results>();
    m_sim = new Devices;
    m_devices[kFirst] = m_sim->add(kFirst, stateOf(kFirst, 0x0102, 7, 4));
    m_devices[kSecond] = m_sim->add(kSecond, stateOf(kSecond, -2, -1, 6));
    m_devices[kRefusing] = m_sim->add(kRefusing, stateOf(kRefusing, 0, 0, 1));
    m_devices[kNeverRead] = m_sim->add(kNeverRead, stateOf(kNeverRead, 9, 9, 9));
}

void TestCBatchSet::init()
{
    for (SimDevice* d : qAsConst(m_devices)) {
        QVERIFY(back(d));
        d->clearFaults();
        d->clearRequests();
    }
    m_boxes = new MessageBoxRecorder;
}

void TestCBatchSet::cleanup()
{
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

void TestCBatchSet::form()
{
    QVector<DEVICE_ITEM> rows;
    QPointer<CBatchSet> dialog = open(&rows);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog->size(), QSize(550, 312));
    QVERIFY(dialog->isModal());
    QCOMPARE(w<QLineEdit>(dialog, "lineEdit_Ichn")->text(), QStringLiteral("0"));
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
    for (const char* box : {"BTN_VO", "BTN_VI", "BTN_Seats", "BTN_Ipc", "BTN_AI"})
        check(dialog, box);
    w<QComboBox>(dialog, "comboBox_Ochn")->setCurrentText(QStringLiteral("2"));
    w<QComboBox>(dialog, "comboBox_InPutType")->setCurrentText(QStringLiteral("VGA"));
    QLineEdit* inputs = w<QLineEdit>(dialog, "lineEdit_Ichn");
    inputs->clear();
    QTest::keyClicks(inputs, QStringLiteral("150")); // out of range: each keeps its own
    const Results results = runOk(dialog);

    QCOMPARE(results, (Results{{ip(kFirst), true},
                               {ip(kRefusing), false},
                               {ip(kNobody), false},
                               {ip(kNeverRead), false},
                               {ip(kSecond), true}}));
    QVERIFY(m_boxes->boxes.isEmpty());
    // "坐席节点" is the seat function KVM, "ipc服务器" the IPC server.
    const quint16 functions = 0x001 | 0x002 | 0x010 | 0x040 | 0x200;
    const QList<quint32> savedAndRebooted = {SimDevice::SaveDevConfig, SimDevice::Reboot};
    QCOMPARE(settledCommands(m_devices[kSecond], 2), savedAndRebooted);
    QCOMPARE(commands(m_devices[kFirst]), savedAndRebooted);
    QVERIFY(rebootedAndBack(m_devices[kFirst], away[kFirst]));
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
}

void TestCBatchSet::inputCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("videoIn");
    QTest::addColumn<int>("first");  // device counts 4 and 6 before
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("shown");

    QTest::newRow("150") << "150" << true << 4 << 6 << "150";
    QTest::newRow("-5") << "-5" << true << 4 << 6 << "-5";
    QTest::newRow("101") << "101" << true << 4 << 6 << "101";
    QTest::newRow("100") << "100" << true << 100 << 100 << "100";
    QTest::newRow("0") << "0" << true << 0 << 0 << "0";
    QTest::newRow("empty") << "" << true << 0 << 0 << "";
    QTest::newRow("no number") << "abc" << true << 0 << 0 << "abc";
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
    m_devices[kFirst]->clearRequests();
    m_devices[kSecond]->clearRequests();
    QPointer<CBatchSet> dialog = open(&rows);
    check(dialog, "BTN_VI");
    QLineEdit* inputs = w<QLineEdit>(dialog, "lineEdit_Ichn");
    inputs->clear();
    QTest::keyClicks(inputs, typed);
    if (!videoIn)
        check(dialog, "BTN_VI");
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Ok");
    QCOMPARE(results.size(), 1);
    QCOMPARE(inputs->text(), shown);
    QTRY_VERIFY(dialog.isNull());

    settledCommands(m_devices[kSecond], 2);
    QCOMPARE(quint8(m_devices[kFirst]->requests().first().frame.at(8 + 5)), quint8(first));
    QCOMPARE(quint8(m_devices[kSecond]->requests().first().frame.at(8 + 5)), quint8(second));
}

void TestCBatchSet::outputsOff()
{
    QVector<DEVICE_ITEM> rows{readRow(ip(kFirst))};
    m_devices[kFirst]->clearRequests();
    QPointer<CBatchSet> dialog = open(&rows);
    check(dialog, "BTN_VO");
    w<QComboBox>(dialog, "comboBox_Ochn")->setCurrentText(QStringLiteral("2"));
    check(dialog, "BTN_VO");
    QComboBox* outputs = w<QComboBox>(dialog, "comboBox_Ochn");
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Ok");
    QCOMPARE(results.size(), 1);
    QCOMPARE(outputs->currentText(), QStringLiteral("0"));
    QTRY_VERIFY(dialog.isNull());
    settledCommands(m_devices[kFirst], 2);
    QCOMPARE(m_devices[kFirst]->requests().first().frame.mid(8).toHex(), record(0x0102, 0, 0, 0, 0, 7).toHex());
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
    QSignalSpy results(dialog.data(), &CBatchSet::sendSetStates);
    click(dialog, "pushButton_Cancel");
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(results.size(), 0);
    QCOMPARE(nextConnection(m_devices[kFirst]), next + 1);
}

VELMORANT_WIDGET_TEST_MAIN(TestCBatchSet)
#include "tst_cbatchset.moc"
