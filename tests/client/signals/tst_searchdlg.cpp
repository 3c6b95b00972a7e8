// The device and camera search dialog against the simulated installation:
// cameras found by discovery (and kept by "鉴权" when their chain yields a
// stream), input devices found by the library's broadcast and asked for
// their configuration, and the records OK appends, read back byte by byte.
// Camera searches and broadcasts run only inside the private network
// namespace; these tests hold the locks of both kinds of discovery.

#include "messageboxrecorder.h"
#include "logrecorder.h"
#include "signals/csearchdlg.h"
#include "signals/onvifhelper.h"
#include "widgettest.h"

#include "devmgr.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simcamera.h"
#include "simdataserver.h"
#include "simdevice.h"
#include "simencoder.h"
#include "simthread.h"
#include "simxml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using ClientLib::SIGNAL_RESOURCE;

namespace {

#define REQUIRE_NAMESPACE()                                                                        \
    do {                                                                                           \
        if (qgetenv("VELMORANT_NETNS") != "1")                                                     \
            QSKIP("discovery runs only inside the private network namespace of scripts/test "      \
                  "(VELMORANT_NETNS=1), never on the host's network");                             \
    } while (false)

const QString kPassword = QStringLiteral("cam4444");

// The camera block as a camera signal's reader takes it apart.
struct IpcBlock
{
    QString user, password;
    int type = -1, protocol = -1, mainCodec = -1, subCodec = -1;
    int port = -1, channel = -1;
    QByteArray reserved;
    QString mainUrl, subUrl;
    bool restZero = false;
};

IpcBlock readIpc(const unsigned char* cmd)
{
    IpcBlock b;
    int at = 0;
    auto text = [&] {
        const int n = cmd[at++];
        const QString t = QString::fromUtf8(reinterpret_cast<const char*>(cmd) + at, n);
        at += n;
        return t;
    };
    b.user = text();
    b.password = text();
    b.type = cmd[at++];
    b.protocol = cmd[at++];
    b.mainCodec = cmd[at++];
    b.subCodec = cmd[at++];
    b.port = cmd[at] | (cmd[at + 1] << 8);
    at += 2;
    b.channel = cmd[at++];
    b.reserved = QByteArray(reinterpret_cast<const char*>(cmd) + at, 3);
    at += 3;
    b.mainUrl = text();
    b.subUrl = text();
    b.restZero = std::all_of(cmd + at, cmd + 256, [](unsigned char c) { return c == 0; });
    return b;
}

// Stored signals as the server's seed writes them.
QJsonObject storedInput(const QString& name, int type, const QString& host, int channel)
{
    return {{"id", QUuid::createUuid().toString()}, {"name", name}, {"type", type}, {"host", host}, {"channel", channel}};
}

QJsonObject storedCamera(const QString& name, int protocol, const QString& mainUrl, int port, int channel)
{
    return {{"id", QUuid::createUuid().toString()},
            {"name", name},
            {"type", 5},
            {"ipc", QJsonObject{{"user", "admin"}, {"password", kPassword}, {"protocol", protocol},
                                {"port", port}, {"channel", channel}, {"mainUrl", mainUrl}}}};
}

qint32 le32(const unsigned char* p)
{
    return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

// "host|channel|audio|relativeMouse", with "!" when the reserved word or
// the rest of the block is not zero.
QString readSignal(const unsigned char* cmd)
{
    const QString host = QString::fromUtf8(reinterpret_cast<const char*>(cmd), int(qstrnlen(reinterpret_cast<const char*>(cmd), 16)));
    const bool clean = le32(cmd + 16) == 0 && std::all_of(cmd + 32, cmd + 256, [](unsigned char c) { return c == 0; })
        && std::all_of(cmd + host.toUtf8().size(), cmd + 16, [](unsigned char c) { return c == 0; });
    return QStringLiteral("%1|%2|%3|%4%5")
        .arg(host)
        .arg(le32(cmd + 20))
        .arg(le32(cmd + 24))
        .arg(le32(cmd + 28))
        .arg(clean ? QString() : QStringLiteral("!"));
}

} // namespace

class TestSearchDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void form();
    void wheelLeavesTheKindAsOpened();
    void broadcastNotReadyKeepsTheRows();
    void inputRowsOfADevice();
    void inputExample();
    void nothingTicked_data();
    void nothingTicked();
    void emptyTableKeepsTheDialog();
    void serverDown();
    void inputRowsReadAsCameras();
    void broadcastAnswersFillTheTable();

    void cameraRowsAppearDuringTheSearch();
    void authentication_data();
    void authentication();
    void clickShowsThePort();
    void okAppendsCameraRecords();
    void cameraTextsThatDoNotFitAreRefused();
    void rowsOfBothKinds_data();
    void rowsOfBothKinds();
    void closingEndsTheSearch_data();
    void closingEndsTheSearch();

    void storedInputsAreListedNotTicked_data();
    void storedInputsAreListedNotTicked();
    void inputsStoredMeanwhileAreNotCreated();
    void storedCamerasAreListedNotTicked_data();
    void storedCamerasAreListedNotTicked();
    void camerasStoredMeanwhileAreNotCreated();
    void storedCameraHostsIgnoreCase_data();
    void storedCameraHostsIgnoreCase();

    void hostileCamerasWithAuthentication_data();
    void hostileCamerasWithAuthentication();
    void floodEndsTheSearchInTime();
    void silentCamerasWithAuthentication_data();
    void silentCamerasWithAuthentication();
    void silentCamerasAnsweringFirstGiveWay();
    void attributeFloodIsNotKept_data();
    void attributeFloodIsNotKept();
    void rowsKeepTheOrderCamerasAnswered();
    void everyChannelOfAnEncoderIsListed_data();
    void everyChannelOfAnEncoderIsListed();
    void hostsTakeTurns();
    void manyCamerasAreAskedAtOnce();
    void randomMixesOfCameras_data();
    void randomMixesOfCameras();

private:
    QTableWidget* table() const { return m_dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
    template <typename T>
    T* field(const char* name) const
    {
        return m_dialog->findChild<T*>(QLatin1String(name));
    }
    QStringList rows() const;
    QList<bool> ticks() const;
    void openDialog();
    bool startCameras();
    // A fourth camera, for the tests that need one of their own: it answers
    // discovery only while a test has configured it so.
    SimCamera* extraCamera(const SimCamera::Config& config);
    // A 16-channel encoder on node `node`, answering discovery with
    // `config` (silent again after the test).
    SimEncoder* encoder(int node, const SimCamera::Config& config);
    // Forty cameras that answer discovery (the first after `delayMs`, the
    // others 25 ms apart, so that their answers are not lost in one burst)
    // and accept every request but never answer one; silent again after the
    // test.
    bool startSilentCameras(int delayMs);
    void searchCameras(bool authenticate, const QString& password = kPassword);
    void setKind(const QString& kind);
    QString ip(int n) const { return SimAddress::nodeText(n); }
    // The server holds these signals, and the library's cache has them.
    bool storeSignals(const QJsonArray& list);
    QStringList resultNames() const;
    void clickRow(int row);

    std::unique_ptr<SimThread> m_thread;
    SimDataServer* m_server = nullptr;
    QList<SimDevice*> m_devices;
    QList<SimCamera*> m_cameras;
    SimCamera* m_extra = nullptr;
    QList<SimCamera*> m_silent;
    QHash<int, SimEncoder*> m_encoders; // by node
    QList<SIGNAL_RESOURCE> m_results;
    std::unique_ptr<CSearchDlg> m_dialog;
};

void TestSearchDlg::initTestCase()
{
    CSearchDlg::setCameraSearchTime(1500);
    m_thread = std::make_unique<SimThread>();
    m_server = m_thread->create<SimDataServer>();
    QVERIFY(m_server->listen(SimAddress::node(1), 0));
    // Two input devices: one with three video inputs, one without the function.
    const struct {
        int node;
        QStringList functions;
        int inputs;
    } devices[] = {{41, {QStringLiteral("视频输入"), QStringLiteral("KVM")}, 2},
                   {42, {QStringLiteral("视频输出")}, 0}};
    for (const auto& d : devices) {
        SimDevice* device = m_thread->create<SimDevice>();
        SimDevice::State s;
        s.network.ip = ip(d.node);
        s.config.functions = SimDevice::functionBits(d.functions);
        s.config.inputCount = qint8(d.inputs);
        device->setState(s);
        QVERIFY(device->listen(SimAddress::node(d.node), 8204));
        m_devices.append(device);
    }
}

void TestSearchDlg::cleanupTestCase()
{
    TessafoldManage::getInstance()->closeConnection();
    DevMgr::getInstance()->closeConnection();
    for (SimCamera* c : qAsConst(m_cameras))
        c->shutdown();
    if (m_extra)
        m_extra->shutdown();
    for (SimCamera* c : qAsConst(m_silent))
        c->shutdown();
    for (SimEncoder* e : qAsConst(m_encoders)) {
        e->shutdown();
        delete e;
    }
    for (SimDevice* d : qAsConst(m_devices))
        d->shutdown();
    m_server->shutdown();
    m_thread.reset();
}

void TestSearchDlg::init()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->m_connected)
        QVERIFY(lib->connectTcpServer(SimAddress::nodeText(1), m_server->port()));
    m_results.clear();
    for (SimCamera* c : qAsConst(m_cameras))
        c->clearRequests();
    for (SimDevice* d : qAsConst(m_devices))
        d->clearRequests();
    openDialog();
}

void TestSearchDlg::cleanup()
{
    m_dialog.reset();
    CSearchDlg::setCameraSearchTime(1500);
    CSearchDlg::setCameraCheckTime(0);
    CSearchDlg::setCheckPatience(0);
    CSearchDlg::setChecksAtOnce(0);
    OnvifHelper::setPostTimeout(0);
    OnvifHelper::setChainTimeout(0);
    // The questions of a search that was ended may still be on their way:
    // each camera takes them in (its connections closed) before its log is
    // emptied, so that no test counts another's.
    QList<SimCamera*> all = m_cameras + m_silent;
    for (SimCamera* c : qAsConst(m_cameras))
        c->clearFaults();
    SimCamera::Config quiet;
    quiet.discovery = SimCamera::Discovery::Silent;
    for (SimCamera* c : qAsConst(m_silent)) {
        c->setConfig(quiet);
        c->setEndlessAnswer(SimCamera::GetCapabilities, SimCamera::Endless::None);
        c->clearFaults();
    }
    if (m_extra) {
        m_extra->setConfig(quiet);
        m_extra->clearFaults();
        all.append(m_extra);
    }
    for (SimEncoder* e : qAsConst(m_encoders)) {
        e->setConfig(quiet);
        for (SimCamera* c : e->channels()) {
            c->clearFaults();
            all.append(c);
        }
    }
    for (SimCamera* c : qAsConst(all)) {
        QTRY_COMPARE_WITH_TIMEOUT(c->connectionCount(), 0, 60000);
        c->clearRequests();
    }
    if (!TessafoldManage::getInstance()->getSignalRes()->isEmpty())
        QVERIFY(storeSignals({}));
}

bool TestSearchDlg::storeSignals(const QJsonArray& list)
{
    QString error;
    if (!m_server->store()->load(QJsonObject{{"signals", list}}, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    TessafoldManage* lib = TessafoldManage::getInstance();
    return lib->updateEnumGroupRes(ClientLib::RES_SIGNAL) && lib->getSignalRes()->size() == list.size();
}

QStringList TestSearchDlg::resultNames() const
{
    QStringList names;
    for (const SIGNAL_RESOURCE& r : qAsConst(m_results))
        names << r.name;
    names.sort();
    return names;
}

void TestSearchDlg::clickRow(int row)
{
    const QRect cell = table()->visualItemRect(table()->item(row, 0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
}

void TestSearchDlg::openDialog()
{
    m_dialog = std::make_unique<CSearchDlg>(&m_results);
    m_dialog->show();
    QApplication::setActiveWindow(m_dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
}

QStringList TestSearchDlg::rows() const
{
    QStringList out;
    for (int r = 0; r < table()->rowCount(); ++r)
        out.append(table()->item(r, 0)->text());
    return out;
}

QList<bool> TestSearchDlg::ticks() const
{
    QList<bool> out;
    for (int r = 0; r < table()->rowCount(); ++r)
        out.append(table()->item(r, 0)->checkState() == Qt::Checked);
    return out;
}

bool TestSearchDlg::startCameras()
{
    if (!m_cameras.isEmpty())
        return true;
    // The first two take the same password; the second listens on 8080.
    const struct {
        int node;
        quint16 port;
        QString password;
    } cameras[] = {{54, 80, kPassword}, {55, 8080, kPassword}, {56, 80, QStringLiteral("cam6666")}};
    for (const auto& c : cameras) {
        SimCamera* camera = m_thread->create<SimCamera>();
        SimCamera::Config config;
        config.password = c.password;
        config.hardware = QStringLiteral("M%1").arg(c.node);
        config.profiles = {{QStringLiteral("Profile_1"),
                            QStringLiteral("rtsp://%1:554/Streaming/Channels/101").arg(ip(c.node)), false}};
        camera->setConfig(config);
        m_cameras.append(camera);
        if (!camera->listen(SimAddress::node(c.node), c.port) || !camera->answerDiscovery())
            return false;
    }
    return true;
}

SimCamera* TestSearchDlg::extraCamera(const SimCamera::Config& config)
{
    if (!m_extra) {
        m_extra = m_thread->create<SimCamera>();
        m_extra->setConfig(config);
        if (!m_extra->listen(SimAddress::node(57), 80) || !m_extra->answerDiscovery())
            return nullptr;
    }
    m_extra->setConfig(config);
    return m_extra;
}

SimEncoder* TestSearchDlg::encoder(int node, const SimCamera::Config& config)
{
    SimEncoder* encoder = m_encoders.value(node);
    if (!encoder) {
        encoder = new SimEncoder(m_thread.get(), 16);
        m_encoders.insert(node, encoder);
        if (!encoder->start(SimAddress::node(node), config))
            return nullptr;
    }
    encoder->setConfig(config);
    return encoder;
}

bool TestSearchDlg::startSilentCameras(int delayMs)
{
    for (int i = 0; i < 40; ++i) {
        if (m_silent.size() <= i) {
            m_silent.append(m_thread->create<SimCamera>());
            if (!m_silent.last()->listen(SimAddress::node(101 + i), 80) || !m_silent.last()->answerDiscovery())
                return false;
        }
        SimCamera* camera = m_silent.at(i);
        SimCamera::Config config;
        config.password = kPassword;
        config.profiles = {{QStringLiteral("Profile_1"), QStringLiteral("rtsp://%1/1").arg(ip(101 + i)), false}};
        config.discoveryDelayMs = delayMs + 25 * i;
        camera->setConfig(config);
        camera->clearFaults();
        SimFault silent = SimFault::silence(SimFault::AnyCommand);
        silent.times = -1;
        camera->script(silent);
        camera->clearRequests();
    }
    return true;
}

void TestSearchDlg::searchCameras(bool authenticate, const QString& password)
{
    field<QLineEdit>("lineEdit_Name")->setText(QStringLiteral("admin"));
    field<QLineEdit>("lineEdit_Password")->setText(password);
    field<QCheckBox>("checkBoxAuthentication")->setChecked(authenticate);
    QTest::mouseClick(field<QPushButton>("pushButton_IPCSearch"), Qt::LeftButton);
}

void TestSearchDlg::setKind(const QString& kind)
{
    auto* combo = field<QComboBox>("comboBox");
    combo->setCurrentIndex(combo->findText(kind));
}

void TestSearchDlg::form()
{
    auto* combo = field<QComboBox>("comboBox");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("网络摄像头"));
    QCOMPARE(combo->itemText(1), QStringLiteral("输入设备"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(table()->columnCount(), 1);
    QVERIFY(table()->horizontalHeader()->isHidden());
    QVERIFY(table()->verticalHeader()->isHidden());
    QVERIFY(table()->horizontalHeader()->stretchLastSection());
    QCOMPARE(table()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(table()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!table()->alternatingRowColors());
    QCOMPARE(field<QLineEdit>("lineEdit_Port")->text(), QStringLiteral("80"));
    QVERIFY(field<QLineEdit>("lineEdit_Port")->isReadOnly());
    QCOMPARE(field<QLineEdit>("lineEdit_Password")->echoMode(), QLineEdit::Password);
    QVERIFY(field<QLineEdit>("lineEdit_Name")->text().isEmpty());
    QVERIFY(field<QRadioButton>("radioButton_h264")->isChecked());
    QVERIFY(!field<QCheckBox>("checkBoxAuthentication")->isChecked());
    auto* pages = field<QStackedWidget>("stackedWidget");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page"));
    setKind(QStringLiteral("输入设备"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page_2"));
    setKind(QStringLiteral("网络摄像头"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page"));
    for (const char* note : {"label_PortNote", "label_AuthNote"})
        QCOMPARE(field<QLabel>(note)->styleSheet(), QStringLiteral("color: rgb(135, 135, 135);"));
}

// The kind is the dialog's first field and has the focus as it opens: a
// stray notch over it neither changes it nor swaps the panel.
void TestSearchDlg::wheelLeavesTheKindAsOpened()
{
    auto* combo = field<QComboBox>("comboBox");
    auto* pages = field<QStackedWidget>("stackedWidget");
    QTRY_VERIFY(combo->hasFocus());
    WidgetTest::wheel(combo, combo->rect().center());
    QCOMPARE(combo->currentText(), QStringLiteral("网络摄像头"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("page"));
}

void TestSearchDlg::broadcastNotReadyKeepsTheRows()
{
    // Before the discovery sockets exist, the broadcast cannot go out.
    m_dialog->InsertSingleIPDevInfo(ip(41));
    setKind(QStringLiteral("输入设备"));
    QTest::ignoreMessage(QtWarningMsg, "广播接口未初始化");
    QTest::ignoreMessage(QtDebugMsg, "进行广播搜索设备失败");
    QTest::mouseClick(field<QPushButton>("pushButton_DevSearch"), Qt::LeftButton);
    QCOMPARE(rows(), QStringList({ip(41) + QStringLiteral("-1"), ip(41) + QStringLiteral("-2")}));
}

void TestSearchDlg::inputRowsOfADevice()
{
    const int connections = m_devices.at(0)->acceptedCount();
    m_dialog->InsertSingleIPDevInfo(ip(41));
    m_dialog->InsertSingleIPDevInfo(ip(42)); // no video input: nothing
    QTest::ignoreMessage(QtDebugMsg, "设备连接失败");
    m_dialog->InsertSingleIPDevInfo(ip(43)); // nothing listens there
    // The same answers again, as a device answering on a second interface
    // gives them: nobody is asked twice, nothing is listed twice.
    m_dialog->InsertSingleIPDevInfo(ip(41));
    m_dialog->InsertSingleIPDevInfo(ip(42));
    m_dialog->InsertSingleIPDevInfo(ip(43));
    QCOMPARE(rows(), QStringList({ip(41) + QStringLiteral("-1"), ip(41) + QStringLiteral("-2")}));
    QCOMPARE(ticks(), QList<bool>({true, true}));
    const QTableWidgetItem* item = table()->item(0, 0);
    QCOMPARE(item->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QCOMPARE(m_devices.at(0)->requestCount(SimDevice::GetDevInfo), 1);
    QCOMPARE(m_devices.at(1)->requestCount(SimDevice::GetDevInfo), 1);
    QCOMPARE(m_devices.at(0)->acceptedCount(), connections + 1);

    // "全选" and OK: one record per input.
    setKind(QStringLiteral("输入设备"));
    field<QCheckBox>("checkBox_All")->click();
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QStringList names;
    for (const SIGNAL_RESOURCE& r : qAsConst(m_results))
        names << r.name;
    QCOMPARE(names, QStringList({QStringLiteral("hd_%1-1").arg(ip(41)), QStringLiteral("hd_%1-2").arg(ip(41))}));
}

void TestSearchDlg::inputExample()
{
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    setKind(QStringLiteral("输入设备"));
    m_dialog->InsertSingleIPDevInfo(ip(41));
    field<QCheckBox>("checkBox_Audio")->setChecked(true);
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);

    QCOMPARE(inserted.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_results.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const SIGNAL_RESOURCE& r = m_results.at(i);
        QCOMPARE(r.name, QStringLiteral("hd_%1-%2").arg(ip(41)).arg(i + 1));
        QCOMPARE(r.length, 0);
        QVERIFY(!r.id.isNull());
        QCOMPARE(r.kind, int(ClientLib::RES_SIGNAL));
        QCOMPARE(r.signalType, int(ClientLib::SIGTYPE_DHD));
        QCOMPARE(readSignal(r.cmd), QStringLiteral("%1|%2|1|0").arg(ip(41)).arg(i));
    }
    QVERIFY(m_results.at(0).id != m_results.at(1).id);
}

void TestSearchDlg::nothingTicked_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("emitted");
    QTest::newRow("cameras") << "网络摄像头" << 0;
    QTest::newRow("input devices") << "输入设备" << 1;
}

void TestSearchDlg::nothingTicked()
{
    QFETCH(QString, kind);
    QFETCH(int, emitted);
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->InsertSingleIPDevInfo(ip(41));
    setKind(kind);
    field<QCheckBox>("checkBox_All")->click(); // ticks all
    field<QCheckBox>("checkBox_All")->click(); // and unticks them
    QCOMPARE(ticks(), QList<bool>({false, false}));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(inserted.size(), emitted);
    QVERIFY(m_results.isEmpty());
    QCOMPARE(finished.size(), 1);
}

void TestSearchDlg::emptyTableKeepsTheDialog()
{
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    for (const QString& kind : {QStringLiteral("网络摄像头"), QStringLiteral("输入设备")}) {
        setKind(kind);
        QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    }
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(m_dialog->isVisible());
}

void TestSearchDlg::serverDown()
{
    MessageBoxRecorder boxes;
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->InsertSingleIPDevInfo(ip(41));
    setKind(QStringLiteral("输入设备"));
    TessafoldManage::getInstance()->closeConnection();
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(!boxes.boxes.first().parent);
    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("操作失败！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.first()), QStringList{QStringLiteral("是(Y)")});
    QCOMPARE(inserted.size(), 0);
    QVERIFY(m_results.isEmpty());
    QCOMPARE(finished.size(), 1);
}

void TestSearchDlg::inputRowsReadAsCameras()
{
    // Input rows left in the table name no camera: OK in camera mode
    // makes no record of them.
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->InsertSingleIPDevInfo(ip(41));
    setKind(QStringLiteral("输入设备"));
    setKind(QStringLiteral("网络摄像头"));
    for (int n = 1; n <= 2; ++n)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("不是摄像头地址，跳过： %1-%2").arg(ip(41)).arg(n)));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(inserted.size(), 0);
    QVERIFY(m_results.isEmpty());
    QCOMPARE(finished.size(), 1);
}

void TestSearchDlg::broadcastAnswersFillTheTable()
{
    REQUIRE_NAMESPACE();
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->initBroadcast();
    for (SimDevice* d : qAsConst(m_devices))
        QVERIFY(d->answerDiscovery());
    m_dialog->InsertSingleIPDevInfo(ip(41)); // cleared by the search
    setKind(QStringLiteral("输入设备"));
    const int before = m_devices.at(0)->discoveryReplies();
    const int asked = m_devices.at(0)->requestCount(SimDevice::GetDevInfo);
    const int connections = m_devices.at(0)->acceptedCount();
    QSignalSpy answers(lib, &TessafoldManage::findDevice);
    auto answersFrom41 = [&answers, this] {
        int n = 0;
        for (const QList<QVariant>& a : qAsConst(answers))
            n += a.first().toString() == ip(41) ? 1 : 0;
        return n;
    };
    QTest::mouseClick(field<QPushButton>("pushButton_DevSearch"), Qt::LeftButton);
    QCOMPARE(rows(), QStringList());
    // The probe leaves by each of the namespace's interfaces and the device
    // answers every one: several answers reach the dialog, one listing.
    QTRY_VERIFY(m_devices.at(0)->discoveryReplies() - before >= 2
                && answersFrom41() == m_devices.at(0)->discoveryReplies() - before);
    QCOMPARE(rows(), QStringList({ip(41) + QStringLiteral("-1"), ip(41) + QStringLiteral("-2")}));
    QCOMPARE(m_devices.at(0)->requestCount(SimDevice::GetDevInfo), asked + 1);
    QCOMPARE(m_devices.at(0)->acceptedCount(), connections + 1);
    QVERIFY(m_devices.at(1)->discoveryReplies() > 0); // answered, listed nothing

    // A new search asks again.
    QTest::mouseClick(field<QPushButton>("pushButton_DevSearch"), Qt::LeftButton);
    QTRY_COMPARE(m_devices.at(0)->requestCount(SimDevice::GetDevInfo), asked + 2);
    QTRY_COMPARE(rows().size(), 2);
}

void TestSearchDlg::cameraRowsAppearDuringTheSearch()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    m_dialog->InsertSingleIPDevInfo(ip(41)); // cleared by the search
    auto* button = field<QPushButton>("pushButton_IPCSearch");
    QStringList seenDuring;
    connect(table()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (!button->isEnabled() && !field<QPushButton>("pushButton_OK")->isEnabled()
            && !field<QComboBox>("comboBox")->isEnabled() && QApplication::overrideCursor())
            seenDuring.append(QStringLiteral("row"));
    });
    searchCameras(false);
    QCOMPARE(seenDuring.size(), 3);
    QStringList found = rows();
    found.sort();
    QCOMPARE(found, QStringList({m_cameras.at(0)->deviceUrl(), m_cameras.at(1)->deviceUrl(),
                                 m_cameras.at(2)->deviceUrl()}));
    QCOMPARE(ticks(), QList<bool>({true, true, true}));
    QVERIFY(button->isEnabled());
    QVERIFY(field<QComboBox>("comboBox")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    for (SimCamera* c : qAsConst(m_cameras))
        QVERIFY(c->requests().isEmpty()); // no "鉴权": no request
}

void TestSearchDlg::authentication_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("kept"); // cameras, by index
    QTest::newRow("right password") << kPassword << QList<int>{0, 1};
    QTest::newRow("wrong password") << "cam5555" << QList<int>();
}

void TestSearchDlg::authentication()
{
    REQUIRE_NAMESPACE();
    QFETCH(QString, password);
    QFETCH(QList<int>, kept);
    QVERIFY(startCameras());
    searchCameras(true, password);
    QStringList expected;
    for (int i : kept)
        expected.append(m_cameras.at(i)->deviceUrl());
    QStringList found = rows();
    found.sort();
    QCOMPARE(found, expected);
    // Every camera was asked, with what was typed.
    for (SimCamera* c : qAsConst(m_cameras)) {
        QVERIFY(c->requestCount(SimCamera::GetCapabilities) >= 1);
        const bool passes = c->config().password == password;
        QCOMPARE(c->requestCount(SimCamera::GetStreamUri), passes ? 1 : 0);
    }
}

void TestSearchDlg::clickShowsThePort()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    searchCameras(false);
    const int at8080 = rows().indexOf(m_cameras.at(1)->deviceUrl());
    const int at80 = rows().indexOf(m_cameras.at(0)->deviceUrl());
    QVERIFY(at8080 >= 0 && at80 >= 0);
    auto clickRow = [this](int row) {
        const QRect cell = table()->visualItemRect(table()->item(row, 0));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    };
    clickRow(at8080);
    QCOMPARE(field<QLineEdit>("lineEdit_Port")->text(), QStringLiteral("8080"));
    QList<bool> one = {false, false, false};
    one[at8080] = true;
    QCOMPARE(ticks(), one);
    clickRow(at80);
    QCOMPARE(field<QLineEdit>("lineEdit_Port")->text(), QStringLiteral("80"));
    one = {false, false, false};
    one[at80] = true;
    QCOMPARE(ticks(), one);
    QTest::keyClick(m_dialog.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(ticks(), QList<bool>({true, true, true}));
    clickRow(at80);
    field<QCheckBox>("checkBox_All")->click();
    QCOMPARE(ticks(), QList<bool>({true, true, true}));
}

void TestSearchDlg::okAppendsCameraRecords()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    searchCameras(false);
    field<QRadioButton>("radioButton_h265")->setChecked(true);
    // All but the camera with the other password.
    table()->item(rows().indexOf(m_cameras.at(2)->deviceUrl()), 0)->setCheckState(Qt::Unchecked);
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_results.size(), 2);
    QStringList names;
    for (const SIGNAL_RESOURCE& r : qAsConst(m_results)) {
        QCOMPARE(r.length, 0);
        QVERIFY(!r.id.isNull());
        QCOMPARE(r.kind, int(ClientLib::RES_SIGNAL));
        QCOMPARE(r.signalType, int(ClientLib::SIGTYPE_IPC));
        names.append(r.name);
        const IpcBlock b = readIpc(r.cmd);
        QCOMPARE(b.user, QStringLiteral("admin"));
        QCOMPARE(b.password, kPassword);
        QCOMPARE(b.type, 0);
        QCOMPARE(b.protocol, 1);
        QCOMPARE(b.mainCodec, 1);
        QCOMPARE(b.subCodec, 0);
        QCOMPARE(b.channel, 0);
        QCOMPARE(b.reserved, QByteArray(3, '\0'));
        QCOMPARE(b.subUrl, QString());
        QVERIFY(b.restZero);
        const bool second = b.mainUrl == ip(55);
        QCOMPARE(b.mainUrl, second ? ip(55) : ip(54)); // the host alone
        QCOMPARE(b.port, second ? 8080 : 80);
        QCOMPARE(r.name, QStringLiteral("ipc_") + b.mainUrl);
    }
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("ipc_") + ip(54), QStringLiteral("ipc_") + ip(55)}));
}

void TestSearchDlg::cameraTextsThatDoNotFitAreRefused()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    searchCameras(false);
    const int hostBytes = ip(55).toUtf8().size();
    const struct {
        QString user;
        QString password;
        QString warning;
    } cases[] = {
        {QString(256, QLatin1Char('u')), QStringLiteral("pw"), QStringLiteral("用户名超过255字节！")},
        {QStringLiteral("admin"), QString(86, QChar(0x5BC6)), QStringLiteral("密码超过255字节！")},
        {QString(120, QLatin1Char('u')), QString(243 - 120 - hostBytes, QLatin1Char('p')),
         QStringLiteral("用户名、密码和摄像机地址合计超过242字节！")},
    };
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    // Only the 8080 camera ticked, whose address is the longest.
    table()->item(0, 0)->setCheckState(Qt::Unchecked);
    table()->item(1, 0)->setCheckState(Qt::Unchecked);
    table()->item(2, 0)->setCheckState(Qt::Unchecked);
    table()->item(rows().indexOf(m_cameras.at(1)->deviceUrl()), 0)->setCheckState(Qt::Checked);
    for (const auto& c : cases) {
        MessageBoxRecorder boxes;
        field<QLineEdit>("lineEdit_Name")->setText(c.user);
        field<QLineEdit>("lineEdit_Password")->setText(c.password);
        QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("警告"));
        QCOMPARE(boxes.boxes.first().text, c.warning);
        QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.first()), QStringList{QStringLiteral("是(Y)")});
        QVERIFY(m_results.isEmpty());
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(finished.size(), 0);
    }
    // One byte less fits.
    field<QLineEdit>("lineEdit_Name")->setText(QString(120, QLatin1Char('u')));
    field<QLineEdit>("lineEdit_Password")->setText(QString(242 - 120 - hostBytes, QLatin1Char('p')));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(m_results.size(), 1);
    QCOMPARE(readIpc(m_results.first().cmd).password.size(), 242 - 120 - hostBytes);
    QCOMPARE(finished.size(), 1);
}

void TestSearchDlg::rowsOfBothKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("cameras") << "网络摄像头";
    QTest::newRow("input devices") << "输入设备";
}

// Cameras found, then a device's inputs from a broadcast answer: OK makes
// records of the rows of the chosen kind only, and none without an address.
void TestSearchDlg::rowsOfBothKinds()
{
    REQUIRE_NAMESPACE();
    QFETCH(QString, kind);
    const bool cameras = kind == QStringLiteral("网络摄像头");
    QVERIFY(startCameras());
    searchCameras(false);
    m_dialog->InsertSingleIPDevInfo(ip(41));
    setKind(kind);
    QCOMPARE(rows().size(), 5); // the rows stay
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    const QString skipped = cameras ? QStringLiteral("^不是摄像头地址，跳过： %1-\\d$").arg(QRegularExpression::escape(ip(41)))
                                    : QStringLiteral("^不是设备输入，跳过： http://");
    for (int i = 0; i < (cameras ? 2 : 3); ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(skipped));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QStringList names;
    for (const SIGNAL_RESOURCE& r : qAsConst(m_results)) {
        names << r.name;
        if (cameras)
            QVERIFY(!readIpc(r.cmd).mainUrl.isEmpty());
        else
            QVERIFY(!readSignal(r.cmd).startsWith(QLatin1Char('|')));
    }
    names.sort();
    if (cameras) {
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(names, QStringList({QStringLiteral("ipc_") + ip(54), QStringLiteral("ipc_") + ip(55),
                                     QStringLiteral("ipc_") + ip(56)}));
    } else {
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(names, QStringList({QStringLiteral("hd_%1-1").arg(ip(41)), QStringLiteral("hd_%1-2").arg(ip(41))}));
        QCOMPARE(readSignal(m_results.at(1).cmd), QStringLiteral("%1|1|0|0").arg(ip(41)));
    }
}

void TestSearchDlg::closingEndsTheSearch_data()
{
    QTest::addColumn<bool>("authenticate");
    QTest::addColumn<bool>("listened"); // closed once the search has stopped listening
    QTest::addColumn<QString>("how");
    for (const char* how : {"Escape", "取消", "close", "Key_Cancel"}) {
        QTest::addRow("while listening, by %s", how) << false << false << QString::fromUtf8(how);
        QTest::addRow("while listening and asking, by %s", how) << true << false << QString::fromUtf8(how);
        QTest::addRow("while asking after listening, by %s", how) << true << true << QString::fromUtf8(how);
    }
}

// The dialog can be closed at any time: the search ends at once, whatever
// it waits for, and the dialog with it, deleted as the page deletes it.
void TestSearchDlg::closingEndsTheSearch()
{
    REQUIRE_NAMESPACE();
    QFETCH(bool, authenticate);
    QFETCH(bool, listened);
    QFETCH(QString, how);
    QVERIFY(startCameras());
    // A camera that takes every request and answers none.
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = {{QStringLiteral("Profile_1"), QStringLiteral("rtsp://%1/1").arg(ip(57)), false}};
    SimCamera* silent = extraCamera(config);
    QVERIFY(silent);
    SimFault never = SimFault::silence(SimFault::AnyCommand);
    never.times = -1;
    silent->script(never);
    // Left alone, the search would listen for a minute (or 1.5 s) and wait
    // a minute for the silent camera: it ends only because it is closed.
    CSearchDlg::setCameraSearchTime(listened ? 1500 : 60000);
    CSearchDlg::setCameraCheckTime(60000);
    OnvifHelper::setPostTimeout(60000);
    // As the page opens it: deleted once finished.
    m_dialog.reset();
    auto* dialog = new CSearchDlg(&m_results);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    QPointer<CSearchDlg> guard(dialog);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    auto* search = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Cancel"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("admin"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Password"))->setText(kPassword);
    dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxAuthentication"))->setChecked(authenticate);

    // From the event loop the search keeps running: a second search and OK,
    // which do nothing, then the close.
    QStringList during;
    auto closeIt = [&] {
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Return);
        if (how == QLatin1String("Escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("取消"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == QLatin1String("close"))
            dialog->close();
        else
            QTest::sendKeyEvent(QTest::Click, dialog, Qt::Key_Cancel, QString(), Qt::NoModifier);
        during.append(QStringLiteral("visible=%1 finished=%2").arg(dialog->isVisible()).arg(finished.size()));
    };
    // Listening: as the first camera is listed, before the next answer is
    // read. With "鉴权": once the silent camera is being asked (and the
    // search has stopped listening, when that is asked for).
    LogRecorder log;
    bool closing = false;
    connect(table->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (!authenticate && !closing) {
            closing = true;
            QTimer::singleShot(0, dialog, closeIt);
        }
    });
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const bool stoppedListening =
            !log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^ONVIF搜索到设备数量"))).isEmpty();
        if (authenticate && !closing && silent->requestCount(SimCamera::GetCapabilities) > 0
            && stoppedListening == listened) {
            closing = true;
            closeIt();
        }
    });
    watch.start(10);
    const int probesBefore = m_cameras.first()->probes().size();
    QTest::mouseClick(search, Qt::LeftButton);
    watch.stop();

    // The dialog ended once the search's loops had returned, not before.
    QCOMPARE(during, QStringList{QStringLiteral("visible=1 finished=0")});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(m_results.isEmpty());
    // Listening, nothing was read after the close: one camera listed of four.
    if (!authenticate)
        QCOMPARE(table->rowCount(), 1);
    QTRY_VERIFY(guard.isNull());
    // The search stopped where it was: what was asked is abandoned, the
    // silent camera is not waited for.
    QVERIFY(log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求超时"))).isEmpty());
    if (authenticate) {
        QCOMPARE(log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索中止，\\d+台摄像头未完成鉴权$"))).size(), 1);
        QTRY_COMPARE(silent->connectionCount(), 0);
    }
    // One search ran.
    QSet<QString> ids;
    const QList<QByteArray> probes = m_cameras.first()->probes().mid(probesBefore);
    for (const QByteArray& p : probes) {
        SimXmlElement e;
        QVERIFY(SimXml::read(p, &e));
        ids.insert(e.children.value(0).children.value(0).text);
    }
    QCOMPARE(ids.size(), 1);
}

void TestSearchDlg::storedInputsAreListedNotTicked_data()
{
    QTest::addColumn<QJsonArray>("stored");
    QTest::addColumn<QStringList>("shown");
    const QString first = ip(41) + QStringLiteral("-1");
    const QString second = ip(41) + QStringLiteral("-2");
    QTest::newRow("first input stored")
        << QJsonArray{storedInput("主席台电脑", 1, ip(41), 0)}
        << QStringList{first + QStringLiteral("（已存储：主席台电脑）"), second};
    QTest::newRow("second input stored as another kind of picture")
        << QJsonArray{storedInput("大厅AHD摄像机", 2, ip(41), 1), storedInput("会议麦克风", 6, ip(42), 1)}
        << QStringList{first, second + QStringLiteral("（已存储：大厅AHD摄像机）")};
    QTest::newRow("address typed with blanks around it")
        << QJsonArray{storedInput("值班电脑", 1, QStringLiteral(" %1 ").arg(ip(41)), 0)}
        << QStringList{first + QStringLiteral("（已存储：值班电脑）"), second};
    QTest::newRow("both stored, one twice")
        << QJsonArray{storedInput("甲", 1, ip(41), 0), storedInput("乙", 1, ip(41), 1), storedInput("丙", 3, ip(41), 1)}
        << QStringList{first + QStringLiteral("（已存储：甲）"), second + QStringLiteral("（已存储：乙）")};
    QTest::newRow("other inputs and a camera on the address")
        << QJsonArray{storedInput("模拟一", 3, ip(42), 0), storedInput("抓屏", 4, ip(41), 2),
                      storedCamera("摄像机", 1, ip(41), 80, 0)}
        << QStringList{first, second};
}

// An input that a stored signal already names is listed greyed, with that
// signal's name, and can be ticked neither by a click nor by "全选" or
// Ctrl+A; OK makes records of the others only.
void TestSearchDlg::storedInputsAreListedNotTicked()
{
    QFETCH(QJsonArray, stored);
    QFETCH(QStringList, shown);
    QVERIFY(storeSignals(stored));
    setKind(QStringLiteral("输入设备"));
    m_dialog->InsertSingleIPDevInfo(ip(41));
    QCOMPARE(rows(), shown);
    QList<bool> free;
    QStringList expected;
    for (int row = 0; row < shown.size(); ++row) {
        free << !shown.at(row).contains(QStringLiteral("已存储"));
        QCOMPARE(table()->item(row, 0)->flags(),
                 free.last() ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemFlags());
        if (free.last())
            expected << QStringLiteral("hd_%1-%2").arg(ip(41)).arg(row + 1);
    }
    QCOMPARE(ticks(), free);
    for (int row = 0; row < shown.size(); ++row) {
        clickRow(row);
        QList<bool> one = free; // a stored row's click changes nothing
        if (free.at(row)) {
            std::fill(one.begin(), one.end(), false);
            one[row] = true;
        }
        QCOMPARE(ticks(), one);
        QTest::keyClick(m_dialog.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(ticks(), free);
    }
    field<QCheckBox>("checkBox_All")->click();
    QCOMPARE(ticks(), free);
    QSignalSpy inserted(m_dialog.get(), &CSearchDlg::notifyInfoInsertList);
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(resultNames(), expected);
}

// The server gains a signal of a listed input before OK (another console's
// search, say): OK does not make a second one.
void TestSearchDlg::inputsStoredMeanwhileAreNotCreated()
{
    QVERIFY(storeSignals({}));
    setKind(QStringLiteral("输入设备"));
    m_dialog->InsertSingleIPDevInfo(ip(41));
    QCOMPARE(ticks(), QList<bool>({true, true}));
    QVERIFY(storeSignals({storedInput(QStringLiteral("hd_%1-2").arg(ip(41)), 1, ip(41), 1)}));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(resultNames(), QStringList{QStringLiteral("hd_%1-1").arg(ip(41))});
}

void TestSearchDlg::storedCamerasAreListedNotTicked_data()
{
    QTest::addColumn<QJsonArray>("stored");
    QTest::addColumn<QList<int>>("storedCameras"); // by index, as the test starts them
    const QString rtsp = QStringLiteral("rtsp://%1:554/Streaming/Channels/101");
    QTest::newRow("stored by a search") << QJsonArray{storedCamera("ipc_54", 1, ip(54), 80, 0)} << QList<int>{0};
    QTest::newRow("stored with its stream address")
        << QJsonArray{storedCamera("北门", 2, rtsp.arg(ip(54)), 80, 0), storedCamera("南门", 1, ip(55), 8080, 0)}
        << QList<int>{0, 1};
    QTest::newRow("same address, another port or channel")
        << QJsonArray{storedCamera("北门", 2, rtsp.arg(ip(54)), 554, 0), storedCamera("南门", 1, ip(55), 8080, 1),
                      storedInput("仓库", 1, ip(56), 0)}
        << QList<int>();
}

// A camera whose address, port and channel a stored signal already names
// is listed as stored and not created again; the others are.
void TestSearchDlg::storedCamerasAreListedNotTicked()
{
    REQUIRE_NAMESPACE();
    QFETCH(QJsonArray, stored);
    QFETCH(QList<int>, storedCameras);
    QVERIFY(startCameras());
    QVERIFY(storeSignals(stored));
    searchCameras(false);
    QCOMPARE(rows().size(), 3);
    QStringList expected;
    for (int i = 0; i < m_cameras.size(); ++i) {
        const QString url = m_cameras.at(i)->deviceUrl();
        const bool isStored = storedCameras.contains(i);
        int row = rows().indexOf(url);
        if (isStored) {
            QCOMPARE(row, -1);
            const QString name = stored.at(storedCameras.indexOf(i)).toObject().value("name").toString();
            row = rows().indexOf(QStringLiteral("%1（已存储：%2）").arg(url, name));
        } else {
            expected << QStringLiteral("ipc_") + QUrl(url).host();
        }
        QVERIFY2(row >= 0, qPrintable(url));
        QCOMPARE(ticks().at(row), !isStored);
    }
    field<QCheckBox>("checkBox_All")->click();
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    expected.sort();
    QCOMPARE(resultNames(), expected);
}

// As for inputs: a camera stored between its listing and OK gives no
// second signal.
void TestSearchDlg::camerasStoredMeanwhileAreNotCreated()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    QVERIFY(storeSignals({}));
    searchCameras(false);
    QCOMPARE(ticks(), QList<bool>({true, true, true}));
    QVERIFY(storeSignals({storedCamera("南门", 1, ip(55), 8080, 0)}));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(resultNames(), QStringList({QStringLiteral("ipc_") + ip(54), QStringLiteral("ipc_") + ip(56)}));
}

void TestSearchDlg::storedCameraHostsIgnoreCase_data()
{
    QTest::addColumn<QString>("storedUrl");
    QTest::newRow("stored by a search, its name in mixed case") << "Cam-North.Example";
    QTest::newRow("stored with its stream address in capitals") << "rtsp://CAM-NORTH.EXAMPLE:554/Streaming/Channels/101";
}

// A camera known by its host name: discovery names it in lower case, a
// signal may have stored it as an operator typed it. Host names are the
// same in any case.
void TestSearchDlg::storedCameraHostsIgnoreCase()
{
    REQUIRE_NAMESPACE();
    QFETCH(QString, storedUrl);
    QVERIFY(startCameras());
    SimCamera::Config config;
    config.password = kPassword;
    config.xaddrsHost = QStringLiteral("cam-north.example");
    QVERIFY(extraCamera(config));
    QVERIFY(storeSignals({storedCamera("北门", 1, storedUrl, 80, 0)}));
    searchCameras(false);
    const QString url = QStringLiteral("http://cam-north.example/onvif/device_service");
    QVERIFY2(rows().contains(url + QStringLiteral("（已存储：北门）")), qPrintable(rows().join(QLatin1Char('\n'))));
    QVERIFY(!rows().contains(url));
    field<QCheckBox>("checkBox_All")->click();
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QCOMPARE(resultNames(), QStringList({QStringLiteral("ipc_") + ip(54), QStringLiteral("ipc_") + ip(55),
                                         QStringLiteral("ipc_") + ip(56)}));
}

void TestSearchDlg::hostileCamerasWithAuthentication_data()
{
    QTest::addColumn<bool>("huge");
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("30 profiles answering slowly") << false << true;
    QTest::newRow("30 profiles answering slowly, wrong password") << false << false;
    QTest::newRow("3000 profiles of 700 KB addresses") << true << true;
    QTest::newRow("3000 profiles of 700 KB addresses, wrong password") << true << false;
}

// "鉴权" needs one stream of a camera: its chain ends at the first, however
// many profiles the camera lists and however slowly it answers.
void TestSearchDlg::hostileCamerasWithAuthentication()
{
    REQUIRE_NAMESPACE();
    QFETCH(bool, huge);
    QFETCH(bool, rightPassword);
    QVERIFY(startCameras());
    SimCamera::Config config;
    config.password = kPassword;
    // One address shared by every profile: the camera holds it once.
    const QString uri = QStringLiteral("rtsp://%1:554/live").arg(ip(57))
        + (huge ? QStringLiteral("?pad=") + QString(700 * 1024, QLatin1Char('p')) : QString());
    for (int i = 1; i <= (huge ? 3000 : 30); ++i)
        config.profiles.append({QStringLiteral("P%1").arg(i), uri, false});
    SimCamera* camera = extraCamera(config);
    QVERIFY(camera);
    if (huge) {
        // Asking past the first would cost 700 KB an answer: those are
        // refused by closing the connection, so that a chain that asks them
        // all fails soon rather than slowly.
        SimFault drop = SimFault::dropConnection(SimCamera::GetStreamUri);
        drop.after = 1;
        drop.times = -1;
        camera->script(drop);
    } else {
        SimFault slow = SimFault::delay(SimFault::AnyCommand, 1000);
        slow.times = -1;
        camera->script(slow);
    }
    // What is measured is what the camera is asked, not how fast: on a
    // busy machine its answers may take long to come and to be read. The
    // search ends as its chains end.
    CSearchDlg::setCameraCheckTime(600000);
    OnvifHelper::setPostTimeout(600000);
    OnvifHelper::setChainTimeout(600000);
    searchCameras(true, rightPassword ? kPassword : QStringLiteral("cam5555"));
    QCOMPARE(rows().contains(camera->deviceUrl()), rightPassword);
    QCOMPARE(camera->requestCount(SimCamera::GetCapabilities), 1);
    QCOMPARE(camera->requestCount(SimCamera::GetStreamUri), rightPassword ? 1 : 0);
}

// A camera answering every Probe with ever new matches for 20 s: the
// search ends at its time, with at most a thousand rows.
void TestSearchDlg::floodEndsTheSearchInTime()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    SimCamera::Config config;
    config.discovery = SimCamera::Discovery::Flood;
    config.floodCameras = 100000;
    config.floodMs = 20000;
    config.floodPadBytes = 8000; // far costlier to read than to send
    SimCamera* camera = extraCamera(config);
    QVERIFY(camera);
    QElapsedTimer clock;
    clock.start();
    searchCameras(false);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < 1500 + 3000, qPrintable(QString::number(elapsed)));
    QVERIFY(rows().size() > 3);
    QVERIFY(rows().size() <= 1000);
    QVERIFY(field<QPushButton>("pushButton_IPCSearch")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void TestSearchDlg::silentCamerasWithAuthentication_data()
{
    QTest::addColumn<int>("postMs");
    QTest::addColumn<int>("listenMs"); // 0: the dialog's own, 5 s
    QTest::addColumn<int>("checkMs");  // 0: the dialog's own, 15 s
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("ended by each request's wait") << 2000 << 5000 << 60000 << true;
    QTest::newRow("ended by each request's wait, wrong password") << 2000 << 5000 << 60000 << false;
    QTest::newRow("ended by the search's end") << 60000 << 5000 << 2000 << true;
    QTest::newRow("ended by the search's end, wrong password") << 60000 << 5000 << 2000 << false;
    QTest::newRow("ended by the dialog's own end, 20 s") << 60000 << 0 << 0 << true;
}

// Forty cameras that accept and never answer, and good ones, searched with
// "鉴权": the cameras are asked kChecksAtOnce at a time, and the search ends
// by its one deadline (listening and asking together) whatever they do.
// The good cameras answered first: they are kept (with the right password),
// the cameras not verified by the end are left out and counted.
void TestSearchDlg::silentCamerasWithAuthentication()
{
    REQUIRE_NAMESPACE();
    QFETCH(int, postMs);
    QFETCH(int, listenMs);
    QFETCH(int, checkMs);
    QFETCH(bool, rightPassword);
    QVERIFY(startCameras());
    QVERIFY(startSilentCameras(2000));
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = {{QStringLiteral("Profile_1"), QStringLiteral("rtsp://%1/1").arg(ip(57)), false}};
    SimCamera* good = extraCamera(config);
    QVERIFY(good);
    CSearchDlg::setCameraSearchTime(listenMs);
    CSearchDlg::setCameraCheckTime(checkMs);
    OnvifHelper::setPostTimeout(postMs);
    // The search's end, not each camera's own 10 s, is what ends them here.
    OnvifHelper::setChainTimeout(60000);
    LogRecorder log;
    searchCameras(true, rightPassword ? kPassword : QStringLiteral("cam5555"));
    // The good cameras answered first (the silent ones 2 s later); of the
    // silent ones, those heard while the search listened (on a busy machine,
    // not always all of them).
    const QStringList heard = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：")));
    QStringList expected;
    for (int i = 0; i < 2; ++i)
        expected.append(m_cameras.at(i)->deviceUrl());
    expected.append(good->deviceUrl());
    for (const QString& url : qAsConst(expected))
        QVERIFY2(heard.mid(0, 4).contains(QStringLiteral("搜索到设备： ") + url), qPrintable(heard.join(QLatin1Char('\n'))));
    const int silentHeard = heard.size() - 4;
    QVERIFY2(silentHeard > 8, qPrintable(heard.join(QLatin1Char('\n'))));

    if (!rightPassword)
        expected.clear();
    QStringList found = rows();
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
    auto asked = [this] {
        int n = 0;
        for (SimCamera* c : qAsConst(m_silent))
            n += c->requestCount(SimCamera::GetCapabilities);
        return n;
    };
    static const QRegularExpression timeout(QStringLiteral("^ONVIF请求超时：.* (\\d+) ms$"));
    // The silent cameras' waits: on a busy machine a good camera's answer
    // may come after its wait too, and is no concern here.
    QStringList timeouts;
    for (const QString& t : log.messages(QtWarningMsg, timeout)) {
        for (SimCamera* c : qAsConst(m_silent)) {
            if (t.contains(QUrl(c->deviceUrl()).host() + QLatin1Char('/'))) {
                timeouts.append(t);
                break;
            }
        }
    }
    const QStringList cut = log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF搜索时限已到")));
    const int searchMs = (listenMs > 0 ? listenMs : 5000) + (checkMs > 0 ? checkMs : 15000);
    if (searchMs > postMs) {
        // Each silent camera's request ran into its own wait.
        QTRY_COMPARE_WITH_TIMEOUT(asked(), silentHeard, 60000);
        QCOMPARE(timeouts.size(), silentHeard);
        for (const QString& t : timeouts)
            QCOMPARE(timeout.match(t).captured(1).toInt(), postMs);
        QVERIFY(cut.isEmpty());
    } else {
        // The search's end came first: the silent cameras asked by then
        // (kChecksAtOnce at most) waited no longer, and none was asked after.
        QTRY_COMPARE_WITH_TIMEOUT(asked(), qMin(silentHeard, CSearchDlg::kChecksAtOnce), 60000);
        for (const QString& t : timeouts)
            QVERIFY2(timeout.match(t).captured(1).toInt() <= searchMs, qPrintable(t));
        QCOMPARE(cut, QStringList{QStringLiteral("ONVIF搜索时限已到，%1台摄像头未完成鉴权，未列出").arg(silentHeard)});
    }
    QVERIFY(field<QPushButton>("pushButton_IPCSearch")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

// Forty cameras that answer the search first and then accept every request
// but answer none, a few places to ask in: each gives its place away once
// it has kept its answer waiting past the patience, so that the good
// camera that answered after them is asked while they are all still on
// their first question, not once they have run into their waits (ten
// minutes here). The search listens for a minute, far longer than it
// takes: the dialog is closed as the good camera is asked.
void TestSearchDlg::silentCamerasAnsweringFirstGiveWay()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    QVERIFY(startSilentCameras(0));
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = {{QStringLiteral("Profile_1"), QStringLiteral("rtsp://%1/1").arg(ip(57)), false}};
    config.discoveryDelayMs = 1500; // after the forty
    SimCamera* good = extraCamera(config);
    QVERIFY(good);
    CSearchDlg::setCameraSearchTime(60000);
    CSearchDlg::setCameraCheckTime(60000);
    CSearchDlg::setChecksAtOnce(4);
    CSearchDlg::setCheckPatience(200);
    OnvifHelper::setPostTimeout(600000);
    OnvifHelper::setChainTimeout(600000);
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (good->requestCount(SimCamera::GetCapabilities) > 0) {
            watch.stop();
            m_dialog->close();
        }
    });
    watch.start(10);
    LogRecorder log;
    searchCameras(true);
    watch.stop();
    QVERIFY(good->requestCount(SimCamera::GetCapabilities) > 0);
    // The cameras heard before the good one were asked before it; each of
    // them gave way, but for the three that answer and those still in the
    // four places when the good camera had its turn.
    const QStringList heard = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：")));
    const int goodAt = heard.indexOf(QStringLiteral("搜索到设备： ") + good->deviceUrl());
    QVERIFY(goodAt > 0);
    const QStringList gaveWay = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^摄像头未及时应答")));
    QVERIFY2(gaveWay.size() >= goodAt - 3 - 4,
             qPrintable(QStringLiteral("%1 of %2 gave way").arg(gaveWay.size()).arg(goodAt)));
    QVERIFY(log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF请求超时"))).isEmpty());
    QVERIFY(field<QPushButton>("pushButton_IPCSearch")->isEnabled());
}

void TestSearchDlg::attributeFloodIsNotKept_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("capabilities") << int(SimCamera::GetCapabilities);
    QTest::newRow("profiles") << int(SimCamera::GetProfiles);
}

// A camera whose answer holds an element of 100,000 attributes, which a
// parser would take minutes over: refused before parsing, logged as
// garbage, the camera not kept, the others kept.
void TestSearchDlg::attributeFloodIsNotKept()
{
    REQUIRE_NAMESPACE();
    QFETCH(int, operation);
    QVERIFY(startCameras());
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = {{QStringLiteral("Profile_1"), QStringLiteral("rtsp://%1/1").arg(ip(57)), false}};
    config.attributeFlood = 100000;
    config.attributeFloodOperation = SimCamera::Operation(operation);
    SimCamera* camera = extraCamera(config);
    QVERIFY(camera);
    // A busy machine's camera may take its time to send the 900 KB.
    OnvifHelper::setPostTimeout(60000);
    LogRecorder log;
    searchCameras(true);
    QStringList found = rows();
    found.sort();
    QCOMPARE(found, QStringList({m_cameras.at(0)->deviceUrl(), m_cameras.at(1)->deviceUrl()}));
    // Refused by the count that comes before any parser.
    const QStringList refused = log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF应答无法解析")));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^ONVIF应答无法解析：more than 256 attributes in one element（\\d+字符）$"))
                 .match(refused.first())
                 .hasMatch(),
             qPrintable(refused.first()));
    QCOMPARE(camera->requestCount(SimCamera::Operation(operation)), 1);
    QCOMPARE(camera->requestCount(SimCamera::GetStreamUri), 0);
}

// With "鉴权" the cameras are asked side by side and end in any order;
// their rows are in the order they answered the search, each camera once.
void TestSearchDlg::rowsKeepTheOrderCamerasAnswered()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    SimCamera::Config config;
    config.password = kPassword;
    config.profiles = {{QStringLiteral("Profile_1"), QStringLiteral("rtsp://%1/1").arg(ip(57)), false}};
    config.discovery = SimCamera::Discovery::Repeated;
    // It answers the search last and is verified first; the other two
    // answer it at once and their chains slowly: the rows' order and the
    // checks' differ whatever the machine's speed.
    config.discoveryDelayMs = 500;
    SimCamera* twice = extraCamera(config);
    QVERIFY(twice);
    SimFault slow = SimFault::delay(SimFault::AnyCommand, 1000);
    slow.times = -1;
    m_cameras.at(0)->script(slow);
    m_cameras.at(1)->script(slow);
    LogRecorder log;
    searchCameras(true);
    QStringList answered;
    const QStringList heard = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：")));
    for (const QString& h : heard)
        answered.append(h.section(QStringLiteral("："), 1).trimmed());
    QCOMPARE(QSet<QString>(answered.cbegin(), answered.cend()).size(), answered.size());
    const QStringList kept = {m_cameras.at(0)->deviceUrl(), m_cameras.at(1)->deviceUrl(), twice->deviceUrl()};
    QStringList expected;
    for (const QString& a : qAsConst(answered))
        if (kept.contains(a))
            expected.append(a);
    QCOMPARE(expected.size(), 3);
    QCOMPARE(expected.last(), twice->deviceUrl());
    QCOMPARE(rows(), expected);
    QCOMPARE(twice->requestCount(SimCamera::GetCapabilities), 1);
}

void TestSearchDlg::everyChannelOfAnEncoderIsListed_data()
{
    QTest::addColumn<bool>("authenticate");
    QTest::newRow("listed as found") << false;
    QTest::newRow("鉴权") << true;
}

// A 16-channel encoder answers the search once per channel, each channel
// its own service on its own port: sixteen rows, and OK makes a camera
// signal of each, on its own port.
void TestSearchDlg::everyChannelOfAnEncoderIsListed()
{
    REQUIRE_NAMESPACE();
    QFETCH(bool, authenticate);
    QVERIFY(startCameras());
    SimCamera::Config config;
    config.password = kPassword;
    config.hardware = QStringLiteral("ENC-16");
    SimEncoder* channels = encoder(58, config);
    QVERIFY(channels);
    // Seventeen cameras answering at once: time for a busy machine's
    // simulated cameras to answer them all.
    CSearchDlg::setCameraSearchTime(5000);
    CSearchDlg::setCameraCheckTime(600000);
    OnvifHelper::setPostTimeout(60000);
    OnvifHelper::setChainTimeout(600000);
    searchCameras(authenticate);
    QStringList expected = channels->deviceUrls();
    expected << m_cameras.at(0)->deviceUrl() << m_cameras.at(1)->deviceUrl();
    if (!authenticate)
        expected << m_cameras.at(2)->deviceUrl();
    expected.sort();
    QStringList found = rows();
    found.sort();
    QCOMPARE(found, expected);

    QVERIFY(storeSignals({}));
    QTest::mouseClick(field<QPushButton>("pushButton_OK"), Qt::LeftButton);
    QList<int> ports;
    for (const SIGNAL_RESOURCE& r : qAsConst(m_results)) {
        const IpcBlock ipc = readIpc(r.cmd);
        if (ipc.mainUrl != ip(58))
            continue;
        QCOMPARE(r.name, QStringLiteral("ipc_") + ip(58));
        ports.append(ipc.port);
    }
    std::sort(ports.begin(), ports.end());
    QList<int> expectedPorts;
    for (int i = 0; i < 16; ++i)
        expectedPorts.append(SimEncoder::kFirstPort + i);
    QCOMPARE(ports, expectedPorts);
}

// A host that names a thousand addresses, each answered with a refusal
// half a second late, heard first, beside cameras of other hosts heard
// after it, with four places to ask in and no camera giving way: every
// other host's camera is asked before the host's next address, so that
// the good ones are all listed while the host has had few of its
// addresses asked (in the order they were heard, all of its 128 would
// come first).
void TestSearchDlg::hostsTakeTurns()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    QVERIFY(startSilentCameras(300));
    QStringList good = {m_cameras.at(0)->deviceUrl(), m_cameras.at(1)->deviceUrl()};
    for (int i = 0; i < m_silent.size(); ++i) {
        SimCamera* camera = m_silent.at(i);
        if (i < 6) {
            camera->clearFaults();
            good.append(camera->deviceUrl());
            continue;
        }
        SimCamera::Config config = camera->config();
        config.discovery = SimCamera::Discovery::Silent;
        camera->setConfig(config);
    }
    good.sort();
    SimCamera::Config config;
    config.password = kPassword;
    config.discovery = SimCamera::Discovery::Flood;
    config.floodCameras = 1000;
    config.floodMs = 0; // each address once, at once
    SimCamera* host = extraCamera(config);
    QVERIFY(host);
    SimFault late = SimFault::delay(SimFault::AnyCommand, 500);
    late.times = -1;
    host->script(late);
    CSearchDlg::setCameraSearchTime(600000);
    CSearchDlg::setCameraCheckTime(600000);
    CSearchDlg::setChecksAtOnce(4);
    CSearchDlg::setCheckPatience(600000);
    OnvifHelper::setPostTimeout(600000);
    OnvifHelper::setChainTimeout(600000);
    // Ended by a close once the good cameras are listed, however long
    // that takes: the host's addresses would take a quarter of a minute
    // more.
    int askedByThen = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (rows().size() >= good.size()) {
            watch.stop();
            askedByThen = host->requestCount(SimCamera::GetCapabilities);
            m_dialog->close();
        }
    });
    watch.start(10);
    LogRecorder log;
    searchCameras(true);
    watch.stop();
    QStringList found = rows();
    found.sort();
    QCOMPARE(found, good);
    const QStringList heard = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：")));
    const int hostHeard = int(std::count_if(heard.cbegin(), heard.cend(), [&](const QString& h) {
        return h.contains(host->deviceUrl() + QStringLiteral("/flood"));
    }));
    QCOMPARE(hostHeard, OnvifHelper::kMaxCamerasPerHost);
    // Its first address and, at most, one more for each place that fell
    // free while no other host's camera waited.
    const int others = heard.size() - hostHeard;
    QVERIFY2(askedByThen >= 1 && askedByThen <= 4 + others, qPrintable(QString::number(askedByThen)));
}

// With "鉴权", a hundred cameras that keep every answer waiting, and no
// camera giving way: 64 of them, each on a host of its own, are asked side
// by side, as their own counts show (checks are mostly waits, and a site of
// many cameras is verified as many times faster).
void TestSearchDlg::manyCamerasAreAskedAtOnce()
{
    REQUIRE_NAMESPACE();
    QVERIFY(startCameras());
    constexpr int kAtOnce = 64;
    constexpr int kHosts = 100;
    SimCamera::Config config;
    config.password = kPassword;
    config.discovery = SimCamera::Discovery::Flood;
    config.floodCameras = kHosts;
    config.floodMs = 0;
    config.floodHosts = true;
    SimCamera* hosts = extraCamera(config);
    QVERIFY(hosts);
    SimFault never = SimFault::silence(SimFault::AnyCommand);
    never.times = -1;
    hosts->script(never);
    CSearchDlg::setCameraSearchTime(20000);
    CSearchDlg::setCameraCheckTime(20000);
    CSearchDlg::setCheckPatience(600000);
    OnvifHelper::setPostTimeout(600000);
    OnvifHelper::setChainTimeout(600000);
    LogRecorder log;
    // Closed once every host was heard (or the search stopped listening),
    // each waiting or asked, and the cameras were asked as many at once as
    // they may be; were fewer allowed, the search would run to its end.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const bool allHeard =
            log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：.*/flood"))).size() == kHosts
            || !log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^ONVIF搜索到设备数量"))).isEmpty();
        if (allHeard && hosts->requestCount(SimCamera::GetCapabilities) >= kAtOnce) {
            watch.stop();
            m_dialog->close();
        }
    });
    watch.start(10);
    searchCameras(true);
    watch.stop();
    const QStringList heard = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：.*/flood")));
    QVERIFY2(heard.size() > kAtOnce, qPrintable(QString::number(heard.size())));
    // Every question is still open: none was answered, none gave way.
    QCOMPARE(hosts->requestCount(SimCamera::GetCapabilities), kAtOnce);
    QTRY_COMPARE(hosts->connectionCount(), 0);
    QCOMPARE(hosts->requestCount(SimCamera::GetCapabilities), kAtOnce);
}

namespace {

// What a camera of a mix does with the search and its questions.
enum class Strategy {
    Good,
    Repeated,          // answers the Probe twice
    Slow,              // each answer after an eighth of the wait
    Trickle,           // its first answer in pieces over a quarter of the wait
    Costly,            // every answer just under 1 MiB and the costliest to read
    SilentThenAnswers, // its first question unanswered, the others answered
    Silent,            // accepts every question, answers none
    Endless,           // its first answer chunked without end
    Garbage,           // no answer of its is XML
    WrongPassword,
    Attributes,        // 100,000 attributes in one element of its first answer
    ManyAddresses,     // its one host names 1,000 addresses
    Encoder,           // a 16-channel encoder on its address: 16 good cameras on ports of their own
};
constexpr int kStrategies = int(Strategy::Encoder) + 1;

} // namespace

void TestSearchDlg::randomMixesOfCameras_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {20261216u, 7u, 4242u})
        QTest::addRow("seed %u", seed) << seed;
}

// Cameras that answer the search, each with a strategy of a seeded random
// mix, a few asked at once: every camera heard that answers within the
// waits is listed once, whatever the others do; one that does not never
// is; one whose first question went unanswered is listed exactly when it
// was asked again after giving way; a host counts once however many
// addresses it names; and the search ends of itself, well before its end.
void TestSearchDlg::randomMixesOfCameras()
{
    REQUIRE_NAMESPACE();
    QFETCH(quint32, seed);
    QVERIFY(startCameras());
    QVERIFY(startSilentCameras(0));
    // Generous: the simulated cameras share one thread, which the costly
    // ones keep busy, and on a busy machine a good camera's answer may take
    // seconds to be written. A slow camera's answers, and a trickling one's
    // pieces, come well within it. The search ends as its chains end.
    constexpr int kWaitMs = 30000;
    constexpr int kSlowMs = 3750;
    constexpr int kTrickleGapMs = 750;
    CSearchDlg::setCameraSearchTime(3000);
    CSearchDlg::setCameraCheckTime(600000);
    CSearchDlg::setChecksAtOnce(8);
    OnvifHelper::setPostTimeout(kWaitMs);
    OnvifHelper::setChainTimeout(600000);
    QRandomGenerator random(seed);
    QList<Strategy> mix;
    int costly = 0;
    for (int i = 0; i < 24; ++i) {
        Strategy strategy = Strategy(random.bounded(kStrategies));
        // Each costs seconds of reading under the address checker.
        while (strategy == Strategy::Costly && costly >= 2)
            strategy = Strategy(random.bounded(kStrategies));
        costly += strategy == Strategy::Costly ? 1 : 0;
        mix.append(strategy);
        SimCamera* camera = m_silent.at(i);
        SimCamera::Config config = camera->config();
        config.discoveryDelayMs = 10 * i;
        camera->clearFaults();
        auto always = [](SimFault f) {
            f.times = -1;
            return f;
        };
        switch (strategy) {
        case Strategy::Repeated:
            config.discovery = SimCamera::Discovery::Repeated;
            break;
        case Strategy::Slow:
            camera->script(always(SimFault::delay(SimFault::AnyCommand, kSlowMs)));
            break;
        case Strategy::Trickle:
            camera->script(SimFault::split(SimFault::AnyCommand, QVector<int>(10, 16).toList(), kTrickleGapMs));
            break;
        case Strategy::Costly:
            config.costlyAnswers = true;
            break;
        case Strategy::SilentThenAnswers:
            camera->script(SimFault::silence(SimFault::AnyCommand));
            break;
        case Strategy::Silent:
            camera->script(always(SimFault::silence(SimFault::AnyCommand)));
            break;
        case Strategy::Endless:
            camera->setEndlessAnswer(SimCamera::GetCapabilities, SimCamera::Endless::Chunked);
            break;
        case Strategy::Garbage: {
            SimFault garbage;
            garbage.raw = SimCamera::httpAnswer(200, "this is no answer <<<");
            camera->script(always(garbage));
            break;
        }
        case Strategy::WrongPassword:
            config.password = QStringLiteral("cam5555");
            break;
        case Strategy::Attributes:
            config.attributeFlood = 100000;
            break;
        case Strategy::ManyAddresses:
            config.discovery = SimCamera::Discovery::Flood;
            config.floodCameras = 1000;
            config.floodMs = 0;
            break;
        case Strategy::Encoder: {
            // Its channels answer; the camera on port 80 does not.
            SimCamera::Config channels = config;
            channels.hardware = QStringLiteral("ENC-16");
            QVERIFY(encoder(101 + i, channels));
            config.discovery = SimCamera::Discovery::Silent;
            break;
        }
        case Strategy::Good:
            break;
        }
        camera->setConfig(config);
    }
    // The silent cameras past the mix stay out of it.
    for (int i = mix.size(); i < m_silent.size(); ++i) {
        SimCamera::Config config = m_silent.at(i)->config();
        config.discovery = SimCamera::Discovery::Silent;
        m_silent.at(i)->setConfig(config);
    }
    LogRecorder log;
    searchCameras(true);

    // The cameras heard while the search listened (the simulated ones share
    // a thread, which their questions may keep busy past that).
    const QStringList heardLog = log.messages(QtDebugMsg, QRegularExpression(QStringLiteral("^搜索到设备：")));
    auto timesHeard = [&](const SimCamera* camera) {
        return std::count_if(heardLog.cbegin(), heardLog.cend(), [&](const QString& h) {
            return h.section(QStringLiteral("："), 1).trimmed().startsWith(camera->deviceUrl());
        });
    };
    auto heard = [&](const SimCamera* camera) { return timesHeard(camera) > 0; };
    QStringList expected;
    for (int i = 0; i < 2; ++i)
        if (heard(m_cameras.at(i)))
            expected.append(m_cameras.at(i)->deviceUrl());
    QStringList described;
    for (int i = 0; i < mix.size(); ++i) {
        SimCamera* camera = m_silent.at(i);
        const int asked = camera->requestCount(SimCamera::GetCapabilities);
        described.append(QStringLiteral("%1:%2:%3").arg(i).arg(int(mix.at(i))).arg(asked));
        if (!heard(camera))
            continue;
        switch (mix.at(i)) {
        case Strategy::Good:
        case Strategy::Repeated:
        case Strategy::Slow:
        case Strategy::Trickle:
        case Strategy::Costly:
            expected.append(camera->deviceUrl());
            break;
        case Strategy::SilentThenAnswers:
            if (asked >= 2)
                expected.append(camera->deviceUrl());
            break;
        case Strategy::ManyAddresses:
            QVERIFY(timesHeard(camera) <= OnvifHelper::kMaxCamerasPerHost);
            break;
        default:
            break;
        }
    }
    // An encoder's channels are good cameras of one host.
    for (auto it = m_encoders.cbegin(); it != m_encoders.cend(); ++it) {
        const int i = it.key() - 101;
        if (i < 0 || i >= mix.size() || mix.at(i) != Strategy::Encoder)
            continue;
        for (SimCamera* channel : it.value()->channels())
            if (heard(channel))
                expected.append(channel->deviceUrl());
    }
    QStringList found = rows();
    found.sort();
    expected.sort();
    QVERIFY2(found == expected, qPrintable(QStringLiteral("listed:\n%1\nexpected:\n%2\ncameras (index:strategy:asked): %3")
                                               .arg(found.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')),
                                                    described.join(QLatin1Char(' ')))));
    QVERIFY(log.messages(QtWarningMsg, QRegularExpression(QStringLiteral("^ONVIF搜索时限已到"))).isEmpty());
    QVERIFY(field<QPushButton>("pushButton_IPCSearch")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

VELMORANT_WIDGET_TEST_MAIN(TestSearchDlg)
#include "tst_searchdlg.moc"
