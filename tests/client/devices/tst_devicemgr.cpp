// The device page against simulated devices: what discovery answers list,
// the filters, the check rules, and the tasks started from the page as they
// reach the devices and the status window.

#include "devices/cbatchset.h"
#include "devices/cdevicemgr.h"
#include "devices/cdevrestartstatus.h"
#include "devices/cserverconfig.h"
#include "devices/csetdev.h"
#include "itemdrag.h"
#include "messageboxrecorder.h"
#include "widgettest.h"
#include "widgets/cgenedlg.h"
#include "widgets/myheadview.h"

#include "devmgr.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simdevice.h"
#include "siminstallation.h"
#include "simwait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMutex>
#include <QPaintEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// Seed order: a data server with video inputs, a device reporting node 12
// while it answers on node 2, one answering discovery only, a plain one.
constexpr int DataServerNode = 1;
constexpr int ReporterNode = 2;
constexpr int ReportedNode = 12;
constexpr int RefusingNode = 3;
constexpr int PlainNode = 4;
constexpr int SilentNode = 250;
constexpr int RebootMs = 150;

QString ip(int node)
{
    return SimAddress::nodeText(node);
}

bool inNamespace()
{
    return qgetenv("VELMORANT_NETNS") == "1";
}

QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void recording(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
    }
    g_previous(type, ctx, msg);
}

int logCount(const QString& line)
{
    QMutexLocker lock(&g_logMutex);
    return g_log.count(line);
}

void announce(const QString& address)
{
    emit TessafoldManage::getInstance()->findDevice(address);
}

int requestCount(const SimDevice* device, quint32 command)
{
    int n = 0;
    for (const SimRequest& r : device->requests())
        if (r.command == command)
            ++n;
    return n;
}

template <typename T>
T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

template <typename T>
int topLevelCount()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w))
            ++n;
    return n;
}

QStringList statusLines(CDevRestartStatus* status)
{
    auto* view = field<QListView>(status, "listView");
    QStringList lines;
    if (QAbstractItemModel* model = view->model())
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->index(row, 0).data().toString();
    return lines;
}

// `count` plain devices on 127.<slot>.1.1 on, with a data server of their own.
bool startDeviceBlock(SimInstallation& sim, int count, QString* error)
{
    QJsonObject seed;
    QString server = SimAddress::nodeText(0);
    server.chop(3);
    seed.insert(QStringLiteral("dataServer"),
                QJsonObject{{QStringLiteral("address"), server + QStringLiteral("1.251")},
                            {QStringLiteral("port"), 8200}});
    seed.insert(QStringLiteral("devices"), SimInstallation::deviceBlock(count));
    return sim.load(seed, error) && sim.start(error);
}

enum class CheckAction { ClickCell, ClickBox, CtrlA, TabSwitch, PressDragDown, PressDragUp, ClickThenDown, ClickThenUp, BoxThenDown };

// How rows come to be ticked around a filter that shows one of them.
enum class TickedBy { BoxBeforeFilter, CtrlAUnderFilter, HeaderUnderFilter };

} // namespace

Q_DECLARE_METATYPE(CheckAction)
Q_DECLARE_METATYPE(TickedBy)

class TestDeviceMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void answersListEachDeviceOnce();
    void filters_data();
    void filters();
    void hiddenRowsTakeNoTask_data();
    void hiddenRowsTakeNoTask();
    void manyAnswersAreAskedInTurn();
    void addedRowsRepaintOnlyThemselves();
    void failedAddressWaitsForTheNextSearch();
    void manualAdd();
    void unansweredAddressIsOfflineUntilHeard();
    void asksOneDevicePerTurn();
    void checkRules_data();
    void checkRules();
    void headerMarkFollowsShownRows();
    void arrowKeysPickTheRow();
    void taskButtonsWaitForATick();
    void restart();
    void restartAll();
    void settings();
    void secondBatchKeepsWhatTheFirstGave_data();
    void secondBatchKeepsWhatTheFirstGave();
    void singleAfterBatchStartsFromIt();
    void singleSaveShowsOnThePage_data();
    void singleSaveShowsOnThePage();
    void batchKeepsTheHeldTrailingBytes();
    void factoryResetRowIsReadAgain();
    void offlineRowsAreLeftOut_data();
    void offlineRowsAreLeftOut();
    void upgrade_data();
    void upgrade();
    void serverButtons_data();
    void serverButtons();
    void hiddenServerIsNotActedOn_data();
    void hiddenServerIsNotActedOn();
    void searchFindsTheInstallation();

private:
    SimDevice* device(int node) const;
    QTableWidget* table() const { return field<QTableWidget>(m_page, "tableWidget"); }
    QPushButton* button(const char* name) const { return field<QPushButton>(m_page, name); }
    QStringList rows() const;
    QStringList visibleRows() const;
    QStringList cells(int row) const;
    QCheckBox* box(int row) const;
    QList<bool> checks() const;
    MyHeadview* header() const { return qobject_cast<MyHeadview*>(table()->horizontalHeader()); }
    // A click on the header's check box.
    void clickHeaderBox();
    // The device filter set to `text` and applied.
    void filterTo(const QString& text);
    void clickCell(int row, int column = 2);
    // The data server, the reporter and the plain device, in this order.
    void listThree();
    QStringList servers() const;
    // "设置" with the rows ticked as they are: the batch dialog it opens.
    CBatchSet* openBatch();
    // "设置" with row `row` the only one ticked: the dialog it opens.
    CSetDev* openSingle(int row);
    // Waits until `node` has rebooted once more than `before` and is back.
    void rebootedAndBack(int node, int before);
    // A click on a check box's mark.
    static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }
    // "确定" on the batch dialog: the status window it shows, or null.
    static CDevRestartStatus* confirm(CBatchSet* batch);

    std::unique_ptr<SimInstallation> m_sim;
    QList<SimDevice::State> m_initial;
    QList<int> m_reboots; // each device's reboots before the current test
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    CDeviceMgr* m_page = nullptr;
};

SimDevice* TestDeviceMgr::device(int node) const
{
    const QList<int> order = {DataServerNode, ReporterNode, RefusingNode, PlainNode};
    return m_sim->devices().value(order.indexOf(node));
}

QStringList TestDeviceMgr::rows() const
{
    QStringList out;
    for (int row = 0; row < table()->rowCount(); ++row)
        out << (table()->item(row, 1) ? table()->item(row, 1)->text() : QString());
    return out;
}

QStringList TestDeviceMgr::visibleRows() const
{
    QStringList out;
    for (int row = 0; row < table()->rowCount(); ++row)
        if (!table()->isRowHidden(row))
            out << table()->item(row, 1)->text();
    return out;
}

QStringList TestDeviceMgr::cells(int row) const
{
    QStringList out;
    for (int column = 1; column < 8; ++column) {
        const QTableWidgetItem* item = table()->item(row, column);
        out << item->text();
        if (item->toolTip() != item->text() || item->textAlignment() != Qt::AlignCenter
            || (item->flags() & Qt::ItemIsEditable))
            out << QStringLiteral("<cell %1 not centred, read-only, with its tool tip>").arg(column);
    }
    return out;
}

QCheckBox* TestDeviceMgr::box(int row) const
{
    QWidget* cell = table()->cellWidget(row, 0);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

QList<bool> TestDeviceMgr::checks() const
{
    QList<bool> out;
    for (int row = 0; row < table()->rowCount(); ++row)
        out << box(row)->isChecked();
    return out;
}

void TestDeviceMgr::clickHeaderBox()
{
    QHeaderView* h = table()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2));
}

void TestDeviceMgr::filterTo(const QString& text)
{
    auto* edit = field<QLineEdit>(m_page, "lineEdit_Online");
    edit->clear();
    QTest::keyClicks(edit, text);
    button("BTN_OnlineSearch")->click();
}

void TestDeviceMgr::clickCell(int row, int column)
{
    const QRect rect = table()->visualItemRect(table()->item(row, column));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void TestDeviceMgr::listThree()
{
    announce(ip(DataServerNode));
    announce(ip(ReporterNode));
    announce(ip(PlainNode));
    QTRY_COMPARE(rows(), (QStringList{ip(DataServerNode), ip(ReportedNode), ip(PlainNode)}));
}

QStringList TestDeviceMgr::servers() const
{
    auto* list = field<QListWidget>(m_page, "listWidget");
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().remove(QStringLiteral("    在线"));
    return out;
}

CBatchSet* TestDeviceMgr::openBatch()
{
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    return visibleTopLevel<CBatchSet>();
}

CSetDev* TestDeviceMgr::openSingle(int row)
{
    // Away and back: nothing ticked.
    m_page->hide();
    m_page->show();
    QTest::mouseClick(box(row), Qt::LeftButton);
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    return visibleTopLevel<CSetDev>();
}

CDevRestartStatus* TestDeviceMgr::confirm(CBatchSet* batch)
{
    QTest::mouseClick(field<QPushButton>(batch, "pushButton_Ok"), Qt::LeftButton);
    CDevRestartStatus* status = nullptr;
    (void)QTest::qWaitFor([&status] { return (status = visibleTopLevel<CDevRestartStatus>()) != nullptr; }, 5000);
    return status;
}

void TestDeviceMgr::rebootedAndBack(int node, int before)
{
    QTRY_COMPARE(device(node)->seen().reboots, before + 1);
    QTRY_VERIFY(!device(node)->isAway());
}

void TestDeviceMgr::initTestCase()
{
    g_previous = qInstallMessageHandler(recording);
    QLoggingCategory::setFilterRules(QStringLiteral("velmorant.devices.debug=true"));
    // The devices' answers are waited for five times as long, so that a
    // machine slow to run them cannot make them late.
    DevMgr::setReplyWaitScaleForTest(5);
    const QString seed = QStringLiteral(R"({
        "dataServer": { "address": "127.0.0.1", "port": 8200 },
        "devices": [
            { "address": "127.0.0.1", "mac": "00-1a-2b-3c-4d-01", "version": "V2.1.7", "rebootMs": %1,
              "functions": ["数据服务器", "视频输入"], "inputs": 4, "outputs": 0 },
            { "address": "127.0.0.2", "reportedAddress": "127.0.0.12", "mac": "00-1a-2b-3c-4d-02",
              "version": "V2.1.6", "functions": ["主控", "视频输出"], "outputs": 2 },
            { "address": "127.0.0.3", "listens": false, "mac": "00-1a-2b-3c-4d-03" },
            { "address": "127.0.0.4", "mac": "00-1a-2b-3c-4d-0a", "version": "V2.1.7", "rebootMs": %1,
              "functions": ["视频输出"], "outputs": 1 }
        ]
    })").arg(RebootMs);
    QJsonObject seedObject;
    QString error;
    QVERIFY2(SimInstallation::parseSeed(SimAddress::localise(seed).toUtf8(), &seedObject, &error), qPrintable(error));
    m_sim = std::make_unique<SimInstallation>();
    QVERIFY2(m_sim->load(seedObject, &error), qPrintable(error));
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    for (SimDevice* d : m_sim->devices()) {
        m_initial << d->state();
        m_reboots << 0;
    }
}

void TestDeviceMgr::init()
{
    for (int i = 0; i < m_sim->devices().size(); ++i) {
        SimDevice* d = m_sim->devices().at(i);
        // Every reboot the last test asked for has happened, and the device
        // is back from it.
        QTRY_VERIFY(d->seen().reboots - m_reboots.value(i) == requestCount(d, SimDevice::Reboot) && !d->isAway());
        d->clearRequests();
        d->setAccepting(true);
        m_reboots[i] = d->seen().reboots;
        d->setState(m_initial.at(i));
    }
    {
        QMutexLocker lock(&g_logMutex);
        g_log.clear();
    }
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_page = new CDeviceMgr;
    m_page->resize(1790, 885);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestDeviceMgr::cleanup()
{
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CSetDev*>(w) || qobject_cast<CBatchSet*>(w) || qobject_cast<CGeneDlg*>(w))
            left << w;
    for (const QPointer<QWidget>& w : qAsConst(left))
        delete w.data();
    delete m_page;
    m_page = nullptr;
    m_boxes.reset();
    // Whatever the test sent is in: a reboot still on its way would take a
    // device away in the middle of the next test. A device reads what came
    // on a connection before it sees it closed.
    DevMgr::getInstance()->closeConnection();
    for (SimDevice* d : m_sim->devices())
        QTRY_COMPARE(d->connectionCount(), 0);
}

void TestDeviceMgr::cleanupTestCase()
{
    DevMgr::setReplyWaitScaleForTest(1);
    DevMgr::getInstance()->closeConnection();
    m_sim.reset();
    qInstallMessageHandler(g_previous);
}

void TestDeviceMgr::answersListEachDeviceOnce()
{
    for (int round = 0; round < 3; ++round)
        for (int node : {DataServerNode, ReporterNode, RefusingNode, SilentNode})
            announce(ip(node));
    // The two that fail are asked once each, after the two that answer.
    QTRY_COMPARE(logCount(QStringLiteral("设备连接失败")), 2);
    QCOMPARE(rows(), (QStringList{ip(DataServerNode), ip(ReportedNode)}));

    QCOMPARE(cells(0), (QStringList{ip(DataServerNode), "00-1A-2B-3C-4D-01", "视频输入、数据服务器", "4", "0",
                                    "在线", "V2.1.7"}));
    QCOMPARE(cells(1), (QStringList{ip(ReportedNode), "00-1A-2B-3C-4D-02", "视频输出、主控", "0", "2", "在线",
                                    "V2.1.6"}));
    auto* servers = field<QListWidget>(m_page, "listWidget");
    QCOMPARE(servers->count(), 1);
    QCOMPARE(servers->item(0)->text(), ip(DataServerNode) + QStringLiteral("    在线"));
    QCOMPARE(servers->item(0)->toolTip(), servers->item(0)->text());
    QCOMPARE(requestCount(device(DataServerNode), SimDevice::GetNetCfg), 1);
    QCOMPARE(requestCount(device(ReporterNode), SimDevice::GetNetCfg), 1);

    // The reporter's answering address is not listed: it is asked again,
    // and still listed once.
    announce(ip(ReporterNode));
    QTRY_COMPARE(requestCount(device(ReporterNode), SimDevice::GetVersion), 2);
    QCOMPARE(rows(), (QStringList{ip(DataServerNode), ip(ReportedNode)}));
    QCOMPARE(servers->count(), 1);
    QCOMPARE(requestCount(device(DataServerNode), SimDevice::GetNetCfg), 1);
}

void TestDeviceMgr::filters_data()
{
    QTest::addColumn<bool>("servers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("visible");
    QString threeParts = ip(0);
    threeParts.chop(2);
    QTest::newRow("device, whole address") << false << ip(ReportedNode) << QStringList{ip(ReportedNode)};
    QTest::newRow("device, three parts") << false << threeParts << QStringList{};
    QTest::newRow("device, empty") << false << QString() << QStringList{ip(DataServerNode), ip(ReportedNode)};
    QTest::newRow("server, bare address") << true << ip(DataServerNode) << QStringList{ip(DataServerNode)};
    QTest::newRow("server, three parts") << true << threeParts << QStringList{};
    QTest::newRow("server, empty") << true << QString() << QStringList{ip(DataServerNode)};
}

void TestDeviceMgr::filters()
{
    QFETCH(bool, servers);
    QFETCH(QString, text);
    QFETCH(QStringList, visible);
    announce(ip(DataServerNode));
    announce(ip(ReporterNode));
    QTRY_COMPARE(rows().size(), 2);

    auto* list = field<QListWidget>(m_page, "listWidget");
    const auto shownServers = [list] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden())
                out << list->item(i)->text().remove(QStringLiteral("    在线"));
        return out;
    };
    auto* edit = field<QLineEdit>(m_page, servers ? "lineEdit_Server" : "lineEdit_Online");
    QTest::keyClicks(edit, text);
    button(servers ? "BTN_ServerSearch" : "BTN_OnlineSearch")->click();
    QCOMPARE(servers ? shownServers() : visibleRows(), visible);

    button(servers ? "BTN_ServerReset" : "BTN_OnlineReset")->click();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(servers ? shownServers().size() : visibleRows().size(), servers ? 1 : 2);
}

void TestDeviceMgr::hiddenRowsTakeNoTask_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<TickedBy>("ticked");
    for (const char* task : {"重启", "设置", "升级"}) {
        QTest::addRow("%s, checked, filtered out, filter reset", task) << QString::fromUtf8(task)
                                                                       << TickedBy::BoxBeforeFilter;
        QTest::addRow("%s, Ctrl+A under the filter, filter reset", task) << QString::fromUtf8(task)
                                                                         << TickedBy::CtrlAUnderFilter;
        QTest::addRow("%s, header box under the filter, filter reset", task) << QString::fromUtf8(task)
                                                                             << TickedBy::HeaderUnderFilter;
    }
}

// A task takes only the checked rows in sight: a row the filter hides
// loses its check, and a check-all under the filter ("Ctrl+A" or the
// header's box) does not reach it; the filter reset, it is still clear.
void TestDeviceMgr::hiddenRowsTakeNoTask()
{
    QFETCH(QString, task);
    QFETCH(TickedBy, ticked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    listThree();
    if (QTest::currentTestFailed())
        return;
    const int serverReboots = device(DataServerNode)->seen().reboots;
    if (ticked == TickedBy::BoxBeforeFilter) {
        QTest::mouseClick(box(0), Qt::LeftButton);
        QTest::mouseClick(box(2), Qt::LeftButton);
    }
    filterTo(ip(PlainNode));
    QCOMPARE(visibleRows(), QStringList{ip(PlainNode)});
    if (ticked == TickedBy::CtrlAUnderFilter) {
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        QTest::keyClick(m_page, Qt::Key_A, Qt::ControlModifier);
    } else if (ticked == TickedBy::HeaderUnderFilter) {
        clickHeaderBox();
    }
    QCOMPARE(checks(), (QList<bool>{false, false, true}));
    button("BTN_OnlineReset")->click();
    QCOMPARE(visibleRows().size(), 3);
    QCOMPARE(checks(), (QList<bool>{false, false, true}));

    if (task == QStringLiteral("重启")) {
        QTest::mouseClick(button("pushButton_Restart"), Qt::LeftButton);
        auto* status = visibleTopLevel<CDevRestartStatus>();
        QVERIFY(status);
        QCOMPARE(statusLines(status), QStringList{ip(PlainNode) + QStringLiteral("  重启成功")});
        status->close();
    } else if (task == QStringLiteral("设置")) {
        QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
        auto* single = visibleTopLevel<CSetDev>();
        QVERIFY(single);
        QCOMPARE(field<QLineEdit>(single, "lineEdit_IP")->text(), ip(PlainNode));
        QVERIFY(!visibleTopLevel<CBatchSet>());
        single->close();
    } else {
        const QString path = dir.filePath(QStringLiteral("image.ev"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("V2.2.0\n") + QByteArray(1000, 'x'));
        f.close();
        m_boxes->answerFile(path);
        QTest::mouseClick(button("pushButton_Upgrade"), Qt::LeftButton);
        auto* status = visibleTopLevel<CDevRestartStatus>();
        QVERIFY(status);
        QCOMPARE(statusLines(status), QStringList{ip(PlainNode) + QStringLiteral("  校验文件中......")});
        QTRY_COMPARE_WITH_TIMEOUT(field<QLabel>(status, "label")->text(),
                                  QStringLiteral("升级设备总数：1   升级成功：1   升级失败：0"), 20000);
        status->close();
    }
    for (int node : {DataServerNode, ReporterNode}) {
        QCOMPARE(requestCount(device(node), SimDevice::Reboot), 0);
        QCOMPARE(requestCount(device(node), SimDevice::Upgrade), 0);
    }
    QCOMPARE(device(DataServerNode)->seen().reboots, serverReboots);
}

void TestDeviceMgr::manyAnswersAreAskedInTurn()
{
    SimInstallation many;
    QString error;
    QVERIFY2(startDeviceBlock(many, 250, &error), qPrintable(error));
    QCOMPARE(many.devices().size(), 250);

    QStringList addresses;
    for (SimDevice* d : many.devices())
        addresses << d->state().network.ip;
    for (const QString& a : qAsConst(addresses))
        announce(a);
    // Every answer is queued; none is asked before the event loop turns.
    int asked = 0;
    for (SimDevice* d : many.devices())
        asked += d->requests().size();
    QCOMPARE(asked, 0);
    QCOMPARE(table()->rowCount(), 0);

    // Slow on a busy machine; fails only once the devices are asked nothing
    // more and no row comes.
    const auto progress = [&] {
        qint64 n = table()->rowCount();
        for (SimDevice* d : many.devices())
            n += d->requests().size();
        return n;
    };
    QVERIFY(SimWait::whileProgressing([&] { return table()->rowCount() == 250; }, progress));
    QCOMPARE(rows(), addresses);
    for (const QString& a : qAsConst(addresses))
        announce(a);
    QCoreApplication::processEvents();
    for (SimDevice* d : many.devices())
        QCOMPARE(requestCount(d, SimDevice::GetNetCfg), 1);
    DevMgr::getInstance()->closeConnection();
}

// Each paint of the table's rows, with the number of rows listed then.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QTableWidget* table) : m_table(table) { table->viewport()->installEventFilter(this); }
    ~PaintLog() override { m_table->viewport()->removeEventFilter(this); }
    QList<QPair<int, QRect>> paints;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.append({m_table->rowCount(), static_cast<QPaintEvent*>(event)->rect()});
        return false;
    }

private:
    QTableWidget* m_table;
};

void TestDeviceMgr::addedRowsRepaintOnlyThemselves()
{
    constexpr int Devices = 40;
    SimInstallation some;
    QString error;
    QVERIFY2(startDeviceBlock(some, Devices, &error), qPrintable(error));
    QStringList addresses;
    for (SimDevice* d : some.devices())
        addresses << d->state().network.ip;

    PaintLog log(table());
    for (const QString& a : qAsConst(addresses))
        announce(a);
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), Devices, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(rows(), addresses);

    QWidget* viewport = table()->viewport();
    const auto band = [this, viewport](int row) {
        return QRect(0, table()->rowViewportPosition(row), viewport->width(), table()->rowHeight(row));
    };
    int shown = 0; // rows the viewport shows whole
    while (shown < Devices && band(shown).bottom() < viewport->height())
        ++shown;
    QVERIFY2(shown > 2 && shown < Devices, "the fill must run past the visible rows");

    // Every row that can be seen was painted whole, grid line included,
    // before the next device was asked.
    for (int row = 0; row < shown; ++row) {
        bool painted = false;
        for (const auto& p : qAsConst(log.paints))
            painted = painted || (p.first == row + 1 && p.second.contains(band(row)));
        QVERIFY2(painted, qPrintable(QStringLiteral("row %1 was not painted while it was the last").arg(row)));
    }
    // The rows already listed are not painted again for each one added: only
    // the vertical scroll bar's arrival, which narrows the table, repaints
    // it whole once.
    int wholeRepaints = 0;
    for (const auto& p : qAsConst(log.paints))
        if (p.first >= 2 && p.second.intersects(band(0)))
            ++wholeRepaints;
    QVERIFY2(wholeRepaints <= 1, qPrintable(QStringLiteral("%1 repaints of the whole table").arg(wholeRepaints)));
    // Each row's check box sits in its own row's first cell.
    for (int row = 0; row < Devices; ++row)
        QCOMPARE(table()->cellWidget(row, 0)->geometry(), table()->visualRect(table()->model()->index(row, 0)));
    DevMgr::getInstance()->closeConnection();
}

void TestDeviceMgr::failedAddressWaitsForTheNextSearch()
{
    const QString failed = QStringLiteral("设备连接失败");
    for (int round = 1; round <= 2; ++round) {
        // Each answer after the last one was handled.
        for (int i = 0; i < 50; ++i) {
            announce(ip(RefusingNode));
            QCoreApplication::processEvents();
        }
        announce(ip(PlainNode)); // asked after the refusing one
        QTRY_VERIFY(rows().contains(ip(PlainNode)));
        QCOMPARE(logCount(failed), round);
        QTest::mouseClick(button("pushButton_Clear"), Qt::LeftButton);
        QCOMPARE(table()->rowCount(), 0);
    }
    // A manual add still asks, and lists the address when it fails.
    m_page->TableAddDevice(ip(RefusingNode));
    QCOMPARE(logCount(failed), 3);
    QCOMPARE(rows(), QStringList{ip(RefusingNode)});
}

void TestDeviceMgr::manualAdd()
{
    announce(ip(DataServerNode));
    QTRY_COMPARE(rows(), QStringList{ip(DataServerNode)});
    const auto add = [this](const QString& address) {
        QTest::mouseClick(button("pushButton_ManualAdd"), Qt::LeftButton);
        auto* dialog = visibleTopLevel<CGeneDlg>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("添加设备"));
        QTest::keyClicks(field<QLineEdit>(dialog, "lineEdit"), address);
        QTest::mouseClick(field<QPushButton>(dialog, "pushButton_OK"), Qt::LeftButton);
        QTRY_VERIFY(!visibleTopLevel<CGeneDlg>());
    };

    add(ip(DataServerNode));
    QCOMPARE(rows(), QStringList{ip(DataServerNode)});
    QCOMPARE(requestCount(device(DataServerNode), SimDevice::GetNetCfg), 1);

    add(ip(SilentNode));
    QCOMPARE(rows(), (QStringList{ip(DataServerNode), ip(SilentNode)}));
    QCOMPARE(cells(1), (QStringList{ip(SilentNode), "00-00-00-00-00-00", "", "0", "0", "离线", ""}));
    QCOMPARE(cells(0).at(5), QStringLiteral("在线"));
    QCOMPARE(logCount(QStringLiteral("设备连接失败")), 1);

    // A discovery answer from it asks it once more; still silent, it stays
    // as it was, and its next answer waits for the next search.
    announce(ip(SilentNode));
    announce(ip(PlainNode));
    QTRY_VERIFY(rows().contains(ip(PlainNode)));
    QCOMPARE(logCount(QStringLiteral("设备连接失败")), 2);
    announce(ip(SilentNode));
    announce(ip(ReporterNode));
    QTRY_VERIFY(rows().contains(ip(ReportedNode)));
    QCOMPARE(logCount(QStringLiteral("设备连接失败")), 2);
    QCOMPARE(rows().count(ip(SilentNode)), 1);
    QCOMPARE(cells(1), (QStringList{ip(SilentNode), "00-00-00-00-00-00", "", "0", "0", "离线", ""}));
    QCOMPARE(cells(2).at(5), QStringLiteral("在线"));
    QTRY_COMPARE(topLevelCount<CGeneDlg>(), 0); // each deleted itself
}

void TestDeviceMgr::unansweredAddressIsOfflineUntilHeard()
{
    // The data server takes connections and closes them at once: added by
    // hand, its row is a placeholder.
    SimDevice* server = device(DataServerNode);
    server->setAccepting(false);
    m_page->TableAddDevice(ip(DataServerNode));
    m_page->TableAddDevice(ip(DataServerNode)); // asked again, listed once
    QCOMPARE(logCount(QStringLiteral("获取网络参数失败")), 2);
    QCOMPARE(rows(), QStringList{ip(DataServerNode)});
    QCOMPARE(cells(0), (QStringList{ip(DataServerNode), "00-00-00-00-00-00", "", "0", "0", "离线", ""}));
    auto* servers = field<QListWidget>(m_page, "listWidget");
    QCOMPARE(servers->count(), 0);

    // Heard by a search, it answers: the same row shows the device.
    server->setAccepting(true);
    announce(ip(DataServerNode));
    announce(ip(PlainNode));
    QTRY_COMPARE(rows(), (QStringList{ip(DataServerNode), ip(PlainNode)}));
    QCOMPARE(cells(0), (QStringList{ip(DataServerNode), "00-1A-2B-3C-4D-01", "视频输入、数据服务器", "4", "0",
                                    "在线", "V2.1.7"}));
    QCOMPARE(cells(1).at(5), QStringLiteral("在线"));
    QCOMPARE(servers->count(), 1);
    QCOMPARE(servers->item(0)->text(), ip(DataServerNode) + QStringLiteral("    在线"));
    QCOMPARE(requestCount(server, SimDevice::GetVersion), 1);

    // Listed now: its next answer is not asked, and its row opens the
    // settings with what the device said.
    announce(ip(DataServerNode));
    QCoreApplication::processEvents();
    QCOMPARE(requestCount(server, SimDevice::GetNetCfg), 1);
    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    auto* settings = visibleTopLevel<CSetDev>();
    QVERIFY(settings);
    QCOMPARE(field<QLineEdit>(settings, "lineEdit_Mac")->text(), QStringLiteral("00-1A-2B-3C-4D-01"));
    settings->close();
}

void TestDeviceMgr::asksOneDevicePerTurn()
{
    const QList<SimDevice*> answering = {device(DataServerNode), device(ReporterNode), device(PlainNode)};
    const auto asked = [&answering] {
        int n = 0;
        for (const SimDevice* d : answering)
            n += requestCount(d, SimDevice::GetVersion) > 0 ? 1 : 0;
        return n;
    };
    // A timer of the test's own ticks on every turn of the event loop: the
    // count it sees may grow by one device at a time only.
    QList<int> seen;
    QTimer turn;
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] { seen << asked(); });
    turn.start();
    announce(ip(DataServerNode));
    announce(ip(ReporterNode));
    announce(ip(PlainNode));
    QTRY_COMPARE(rows().size(), 3);
    QTRY_COMPARE(seen.last(), 3);
    turn.stop();
    QStringList turns;
    for (int n : qAsConst(seen))
        turns << QString::number(n);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY2(seen.at(i) - seen.at(i - 1) <= 1, qPrintable(QStringLiteral("asked by turn: ") + turns.join(' ')));
}

void TestDeviceMgr::checkRules_data()
{
    QTest::addColumn<QList<bool>>("before");
    QTest::addColumn<CheckAction>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<bool>>("after");
    using L = QList<bool>;
    QTest::newRow("all checked, a click") << L{true, true, true} << CheckAction::ClickCell << 1 << L{false, true, false};
    QTest::newRow("the only checked row") << L{false, true, false} << CheckAction::ClickCell << 1
                                          << L{false, false, false};
    QTest::newRow("another row") << L{true, false, true} << CheckAction::ClickCell << 1 << L{false, true, false};
    QTest::newRow("one row, checked") << L{true} << CheckAction::ClickCell << 0 << L{true};
    QTest::newRow("one row, unchecked") << L{false} << CheckAction::ClickCell << 0 << L{true};
    QTest::newRow("the row's own box") << L{true, false, true} << CheckAction::ClickBox << 1 << L{true, true, true};
    QTest::newRow("Ctrl+A") << L{false, true, false} << CheckAction::CtrlA << -1 << L{true, true, true};
    QTest::newRow("tab switch") << L{true, true, false} << CheckAction::TabSwitch << -1 << L{false, false, false};
    // Pressed on a row and let go on the next: no click, so no tick moves,
    // and no row is marked that a task would not take.
    QTest::newRow("press-drag down") << L{true, false, false} << CheckAction::PressDragDown << 0
                                     << L{true, false, false};
    QTest::newRow("press-drag up, none ticked") << L{false, false, false} << CheckAction::PressDragUp << 2
                                                << L{false, false, false};
    QTest::newRow("press-drag, two ticked") << L{true, false, true} << CheckAction::PressDragDown << 1
                                            << L{true, false, true};
    // Clicked, then an arrow key from the keyboard: the row above or below
    // is picked as a click on it would.
    QTest::newRow("a click, then Down") << L{false, false, false} << CheckAction::ClickThenDown << 0
                                        << L{false, true, false};
    QTest::newRow("a click, then Up") << L{true, false, true} << CheckAction::ClickThenUp << 2 << L{false, true, false};
    QTest::newRow("the last row, then Down") << L{false, false, false} << CheckAction::ClickThenDown << 2
                                             << L{false, false, true};
    // Its box ticked by hand, then Down: the row below it, whatever was
    // current before.
    QTest::newRow("a box, then Down") << L{false, false, false} << CheckAction::BoxThenDown << 1
                                      << L{false, false, true};
}

void TestDeviceMgr::checkRules()
{
    QFETCH(QList<bool>, before);
    QFETCH(CheckAction, action);
    QFETCH(int, row);
    QFETCH(QList<bool>, after);
    // Placeholder rows: nothing answers on these addresses.
    for (int i = 0; i < before.size(); ++i)
        m_page->TableAddDevice(ip(SilentNode - i));
    QCOMPARE(table()->rowCount(), before.size());
    for (int i = 0; i < before.size(); ++i)
        box(i)->setChecked(before.at(i));

    switch (action) {
    case CheckAction::ClickCell:
        clickCell(row);
        break;
    case CheckAction::ClickBox:
        QTest::mouseClick(box(row), Qt::LeftButton);
        break;
    case CheckAction::CtrlA:
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        QTest::keyClick(m_page, Qt::Key_A, Qt::ControlModifier);
        break;
    case CheckAction::TabSwitch:
        table()->selectRow(0);
        m_page->hide();
        m_page->show();
        QVERIFY(table()->selectedItems().isEmpty());
        QVERIFY(!table()->currentItem());
        break;
    case CheckAction::PressDragDown:
    case CheckAction::PressDragUp: {
        const int to = action == CheckAction::PressDragDown ? row + 1 : row - 1;
        ItemDrag::pressDrag(table(), table()->visualItemRect(table()->item(row, 2)),
                            table()->visualItemRect(table()->item(to, 2)));
        break;
    }
    case CheckAction::ClickThenDown:
    case CheckAction::ClickThenUp:
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        clickCell(row);
        QCOMPARE(QApplication::focusWidget(), table());
        QTest::keyClick(m_page->windowHandle(), action == CheckAction::ClickThenDown ? Qt::Key_Down : Qt::Key_Up);
        break;
    case CheckAction::BoxThenDown:
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        clickCell(0);
        tick(box(row));
        QCOMPARE(QApplication::focusWidget(), table());
        QTest::keyClick(m_page->windowHandle(), Qt::Key_Down);
        break;
    }
    QCOMPARE(checks(), after);
    // The rows marked are the ticked ones: what a task takes.
    QList<bool> marked;
    for (int r = 0; r < table()->rowCount(); ++r)
        marked << table()->selectionModel()->isRowSelected(r, QModelIndex());
    QCOMPARE(marked, after);
}

// The header's box shows whether every row in sight is ticked, whatever
// ticked them and whatever the filter shows: its next click clears them if
// so, else ticks them.
void TestDeviceMgr::headerMarkFollowsShownRows()
{
    listThree();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!header()->isChecked());
    clickHeaderBox();
    QCOMPARE(checks(), (QList<bool>{true, true, true}));
    QVERIFY(header()->isChecked());

    // One unticked by its own box: not all in sight are ticked.
    QTest::mouseClick(box(1), Qt::LeftButton);
    QCOMPARE(checks(), (QList<bool>{true, false, true}));
    QVERIFY(!header()->isChecked());
    clickHeaderBox();
    QCOMPARE(checks(), (QList<bool>{true, true, true}));

    // The one row shown is ticked; the filter reset shows two that are not.
    filterTo(ip(PlainNode));
    QCOMPARE(checks(), (QList<bool>{false, false, true}));
    QVERIFY(header()->isChecked());
    button("BTN_OnlineReset")->click();
    QVERIFY(!header()->isChecked());

    // Under a filter, the header clears the row shown only.
    clickHeaderBox();
    QCOMPARE(checks(), (QList<bool>{true, true, true}));
    filterTo(ip(DataServerNode));
    QVERIFY(header()->isChecked());
    clickHeaderBox();
    QCOMPARE(checks(), (QList<bool>{false, false, false}));
    QVERIFY(!header()->isChecked());

    // Nothing in sight: nothing to tick, and the box stays clear.
    filterTo(ip(SilentNode));
    QVERIFY(visibleRows().isEmpty());
    clickHeaderBox();
    QCOMPARE(checks(), (QList<bool>{false, false, false}));
    QVERIFY(!header()->isChecked());

    // "Ctrl+A" with every row shown, then a row added: not ticked.
    button("BTN_OnlineReset")->click();
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    QTest::keyClick(m_page, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(header()->isChecked());
    m_page->TableAddDevice(ip(SilentNode));
    QCOMPARE(checks(), (QList<bool>{true, true, true, false}));
    QVERIFY(!header()->isChecked());
}

// The arrow keys from the keyboard move the pick down the list, and the
// settings open on the device picked.
void TestDeviceMgr::arrowKeysPickTheRow()
{
    listThree();
    if (QTest::currentTestFailed())
        return;
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    clickCell(0);
    QCOMPARE(checks(), (QList<bool>{true, false, false}));
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Down);
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Down);
    QCOMPARE(checks(), (QList<bool>{false, false, true}));
    QVERIFY(table()->selectionModel()->isRowSelected(2, QModelIndex()));
    QCOMPARE(table()->selectedItems().size(), table()->columnCount() - 1);
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    auto* single = visibleTopLevel<CSetDev>();
    QVERIFY(single);
    QCOMPARE(field<QLineEdit>(single, "lineEdit_IP")->text(), ip(PlainNode));
    single->close();
    delete single;

    // Back up one: the reporter's row, under the address it reports.
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    table()->setFocus();
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Up);
    QCOMPARE(checks(), (QList<bool>{false, true, false}));
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    single = visibleTopLevel<CSetDev>();
    QVERIFY(single);
    QCOMPARE(field<QLineEdit>(single, "lineEdit_IP")->text(), ip(ReportedNode));
    QVERIFY(m_boxes->boxes.isEmpty());
}

// "重启", "设置" and "升级" are off while no row in sight is ticked; run
// anyway, they say so and ask no device.
void TestDeviceMgr::taskButtonsWaitForATick()
{
    const QList<const char*> tasks{"pushButton_Restart", "pushButton_Setting", "pushButton_Upgrade"};
    auto enabled = [this, &tasks] {
        QList<bool> out;
        for (const char* name : tasks)
            out << button(name)->isEnabled();
        return out;
    };
    const QList<bool> off{false, false, false};
    const QList<bool> on{true, true, true};
    QCOMPARE(enabled(), off);
    listThree();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(enabled(), off);
    QVERIFY(button("pushButton_RestartAll")->isEnabled());
    tick(box(1));
    QCOMPARE(enabled(), on);
    tick(box(1));
    QCOMPARE(enabled(), off);
    clickCell(0);
    QCOMPARE(enabled(), on);
    // Away and back: nothing ticked.
    m_page->hide();
    m_page->show();
    QCOMPARE(enabled(), off);
    clickHeaderBox();
    QCOMPARE(enabled(), on);
    clickHeaderBox();
    QCOMPARE(enabled(), off);
    // A filter that hides the ticked row.
    clickCell(0);
    QCOMPARE(enabled(), on);
    filterTo(ip(PlainNode));
    QCOMPARE(enabled(), off);
    button("BTN_OnlineReset")->click();
    QCOMPARE(enabled(), off);
    clickCell(2);
    QCOMPARE(enabled(), on);
    button("pushButton_Clear")->click();
    QCOMPARE(enabled(), off);

    listThree();
    const int reboots = device(PlainNode)->seen().reboots;
    m_page->Button_Restart();
    m_page->deviceSetting();
    m_page->Button_Upgrade();
    QStringList said;
    for (const MessageBoxes::Box& b : qAsConst(m_boxes->boxes))
        said << b.text;
    QCOMPARE(said, (QStringList{"请先勾选要重启的设备！", "请先勾选要设置的设备！", "请先勾选要升级的设备！"}));
    QVERIFY(m_boxes->fileRequests.isEmpty());
    QVERIFY(!visibleTopLevel<CDevRestartStatus>());
    QVERIFY(!visibleTopLevel<CSetDev>());
    QVERIFY(!visibleTopLevel<CBatchSet>());
    QCOMPARE(requestCount(device(PlainNode), SimDevice::Reboot), 0);
    QCOMPARE(device(PlainNode)->seen().reboots, reboots);
}

void TestDeviceMgr::restart()
{
    listThree();
    if (QTest::currentTestFailed())
        return;
    const int reboots = device(DataServerNode)->seen().reboots;
    const int plainReboots = device(PlainNode)->seen().reboots;
    // The reporter's row carries the address it reports, where nothing listens.
    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(box(1), Qt::LeftButton);
    QTest::mouseClick(button("pushButton_Restart"), Qt::LeftButton);

    auto* status = visibleTopLevel<CDevRestartStatus>();
    QVERIFY(status);
    QCOMPARE(field<QGroupBox>(status, "groupBox")->title(), QStringLiteral("设备重启"));
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  重启成功"),
                                               ip(ReportedNode) + QStringLiteral("  重启失败")}));
    QCOMPARE(field<QLabel>(status, "label")->text(), QStringLiteral("重启设备总数：2   重启成功：1   重启失败：1"));
    QCOMPARE(field<QProgressBar>(status, "progressBar")->value(), 100);
    QTRY_COMPARE(device(DataServerNode)->seen().reboots, reboots + 1);
    QTRY_VERIFY(!device(DataServerNode)->isAway()); // back from the restart
    QCOMPARE(device(PlainNode)->seen().reboots, plainReboots);
    QCOMPARE(requestCount(device(ReporterNode), SimDevice::Reboot), 0);
    status->close();

    // Nothing checked: nothing happens.
    m_page->hide();
    m_page->show();
    QTest::mouseClick(button("pushButton_Restart"), Qt::LeftButton);
    QCOMPARE(device(DataServerNode)->seen().reboots, reboots + 1);
    QVERIFY(!visibleTopLevel<CDevRestartStatus>());
}

void TestDeviceMgr::restartAll()
{
    // An empty table: zeros and a full bar.
    m_boxes->answer(0);
    QTest::mouseClick(button("pushButton_RestartAll"), Qt::LeftButton);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否重启所有设备?"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()),
             (QStringList{QStringLiteral("是(Y)"), QStringLiteral("否(N)")}));
    auto* status = visibleTopLevel<CDevRestartStatus>();
    QVERIFY(status);
    QCOMPARE(field<QLabel>(status, "label")->text(), QStringLiteral("重启总设备数：0  成功数：0  失败数：0"));
    QCOMPARE(field<QProgressBar>(status, "progressBar")->value(), 100);
    status->close();

    listThree();
    if (QTest::currentTestFailed())
        return;
    const int reboots = device(DataServerNode)->seen().reboots;
    const int plainReboots = device(PlainNode)->seen().reboots;
    m_boxes->answer(1); // 否(N)
    QTest::mouseClick(button("pushButton_RestartAll"), Qt::LeftButton);
    QVERIFY(!visibleTopLevel<CDevRestartStatus>());
    QCOMPARE(device(DataServerNode)->seen().reboots, reboots);

    // Every row, checked or not, hidden or not.
    QTest::keyClicks(field<QLineEdit>(m_page, "lineEdit_Online"), ip(PlainNode));
    button("BTN_OnlineSearch")->click();
    m_boxes->answer(0);
    QTest::mouseClick(button("pushButton_RestartAll"), Qt::LeftButton);
    status = visibleTopLevel<CDevRestartStatus>();
    QVERIFY(status);
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  重启成功"),
                                               ip(ReportedNode) + QStringLiteral("  重启失败"),
                                               ip(PlainNode) + QStringLiteral("  重启成功")}));
    QTRY_COMPARE(device(DataServerNode)->seen().reboots, reboots + 1);
    QTRY_COMPARE(device(PlainNode)->seen().reboots, plainReboots + 1);
    QCOMPARE(topLevelCount<CDevRestartStatus>(), 1); // the first one was replaced
    status->close();
}

void TestDeviceMgr::settings()
{
    listThree();
    if (QTest::currentTestFailed())
        return;
    // A double click on the data server's row: its own settings.
    const QPoint at = table()->visualItemRect(table()->item(0, 2)).center();
    // As a mouse sends it: the second press arrives as the double click.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(table()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, table()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table()->viewport(), &twice);
    QTest::mouseRelease(table()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    auto* single = visibleTopLevel<CSetDev>();
    QVERIFY2(single, qPrintable(QStringLiteral("checks %1 %2 %3").arg(checks()[0]).arg(checks()[1]).arg(checks()[2])));
    QCOMPARE(field<QLineEdit>(single, "lineEdit_IP")->text(), ip(DataServerNode));
    QCOMPARE(field<QLineEdit>(single, "lineEdit_Mac")->text().toUpper(), QStringLiteral("00-1A-2B-3C-4D-01"));
    QVERIFY(!visibleTopLevel<CBatchSet>());
    single->close();
    QTRY_COMPARE(topLevelCount<CSetDev>(), 0);

    // Two rows of three, whose functions differ: confirmed at once, the
    // batch leaves both as they are, and says so.
    m_page->hide();
    m_page->show();
    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(box(1), Qt::LeftButton);
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    auto* batch = visibleTopLevel<CBatchSet>();
    QVERIFY(batch);
    QVERIFY(!visibleTopLevel<CSetDev>());
    QVERIFY(!visibleTopLevel<CDevRestartStatus>());
    QCOMPARE(field<QCheckBox>(batch, "BTN_VI")->checkState(), Qt::PartiallyChecked);
    QTest::keyClick(batch, Qt::Key_Return);
    CDevRestartStatus* status = nullptr;
    QTRY_VERIFY((status = visibleTopLevel<CDevRestartStatus>()));
    QCOMPARE(field<QGroupBox>(status, "groupBox")->title(), QStringLiteral("设备配置"));
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  配置成功"),
                                               ip(ReportedNode) + QStringLiteral("  配置成功")}));
    for (int node : {DataServerNode, ReporterNode, PlainNode}) {
        QCOMPARE(requestCount(device(node), SimDevice::SaveDevConfig), 0);
        QCOMPARE(requestCount(device(node), SimDevice::Reboot), 0);
    }
    status->close();

    // Again with a function added: the batch writes to those two only.
    QVERIFY(box(0)->isChecked() && box(1)->isChecked());
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    batch = visibleTopLevel<CBatchSet>();
    QVERIFY(batch);
    auto* audioIn = field<QCheckBox>(batch, "BTN_AI");
    QTest::mouseClick(audioIn, Qt::LeftButton, {}, QPoint(4, audioIn->height() / 2));
    QTest::mouseClick(field<QPushButton>(batch, "pushButton_Ok"), Qt::LeftButton);

    status = visibleTopLevel<CDevRestartStatus>();
    QVERIFY(status);
    QCOMPARE(field<QGroupBox>(status, "groupBox")->title(), QStringLiteral("设备配置"));
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  配置成功"),
                                               ip(ReportedNode) + QStringLiteral("  配置失败")}));
    QCOMPARE(requestCount(device(DataServerNode), SimDevice::SaveDevConfig), 1);
    // Its own functions, video input and data server, and audio input.
    QCOMPARE(device(DataServerNode)->requests(SimDevice::SaveDevConfig).first().frame.mid(8, 8).toHex(),
             QByteArray("0000150000040000"));
    QCOMPARE(requestCount(device(PlainNode), SimDevice::SaveDevConfig), 0);
    QCOMPARE(requestCount(device(PlainNode), SimDevice::Reboot), 0);
    QCOMPARE(requestCount(device(ReporterNode), SimDevice::SaveDevConfig), 0);
    QTRY_COMPARE(requestCount(device(DataServerNode), SimDevice::Reboot), 1);
    status->close();
}

void TestDeviceMgr::secondBatchKeepsWhatTheFirstGave_data()
{
    QTest::addColumn<QString>("added");     // the box the first batch ticks for both
    QTest::addColumn<QString>("then");      // what the second changes: "inputs <typed>" or "type <item>"
    QTest::addColumn<QStringList>("shown"); // the function column of both rows after the first
    QTest::addColumn<int>("server");        // the function masks the two hold at the end
    QTest::addColumn<int>("plain");

    QTest::newRow("audio in, then the input count")
        << "BTN_AI" << "inputs 2" << QStringList{"视频输入、数据服务器、音频输入", "视频输出、音频输入"} << 0x015
        << 0x012;
    QTest::newRow("seats, then the input type") << "BTN_Seats" << "type VGA"
                                                << QStringList{"视频输入、数据服务器、KVM", "视频输出、KVM"} << 0x205
                                                << 0x202;
}

// The same two devices twice in a row: the second batch starts from what
// the first gave them, and does not take it away again.
void TestDeviceMgr::secondBatchKeepsWhatTheFirstGave()
{
    QFETCH(QString, added);
    QFETCH(QString, then);
    QFETCH(QStringList, shown);
    QFETCH(int, server);
    QFETCH(int, plain);
    listThree();
    if (QTest::currentTestFailed())
        return;
    const int serverReboots = device(DataServerNode)->seen().reboots;
    const int plainReboots = device(PlainNode)->seen().reboots;
    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(box(2), Qt::LeftButton);

    CBatchSet* batch = openBatch();
    QVERIFY(batch);
    // Named by the devices it writes to, the ticked ones.
    QCOMPARE(batch->windowTitle(), QStringLiteral("设备配置：%1、%2").arg(ip(DataServerNode), ip(PlainNode)));
    auto* first = field<QCheckBox>(batch, added.toLatin1().constData());
    QCOMPARE(first->checkState(), Qt::Unchecked);
    tick(first);
    CDevRestartStatus* status = confirm(batch);
    QVERIFY(status);
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  配置成功"),
                                               ip(PlainNode) + QStringLiteral("  配置成功")}));
    status->close();
    QCOMPARE(cells(0).at(2), shown.at(0));
    QCOMPARE(cells(2).at(2), shown.at(1));
    rebootedAndBack(DataServerNode, serverReboots);
    rebootedAndBack(PlainNode, plainReboots);

    // Still ticked: the same two again, one other thing changed.
    QVERIFY(box(0)->isChecked() && box(2)->isChecked());
    batch = openBatch();
    QVERIFY(batch);
    QCOMPARE(field<QCheckBox>(batch, added.toLatin1().constData())->checkState(), Qt::Checked);
    const QString value = then.section(' ', 1);
    if (then.startsWith(QLatin1String("inputs"))) {
        auto* inputs = field<QLineEdit>(batch, "lineEdit_Ichn");
        inputs->clear();
        QTest::keyClicks(inputs, value);
    } else {
        auto* type = field<QComboBox>(batch, "comboBox_InPutType");
        type->setCurrentIndex(type->findText(value));
    }
    status = confirm(batch);
    QVERIFY(status);
    status->close();

    QCOMPARE(requestCount(device(DataServerNode), SimDevice::SaveDevConfig), 2);
    QCOMPARE(int(device(DataServerNode)->state().config.functions), server);
    QCOMPARE(int(device(PlainNode)->state().config.functions), plain);
    QCOMPARE(cells(0).at(2), shown.at(0));
    QCOMPARE(cells(2).at(2), shown.at(1));
    QCOMPARE(cells(0).at(3), QString::number(device(DataServerNode)->state().config.inputCount));
}

// The single dialog of a device a batch has just saved shows, and writes,
// what the batch gave it.
void TestDeviceMgr::singleAfterBatchStartsFromIt()
{
    listThree();
    if (QTest::currentTestFailed())
        return;
    const int reboots = device(DataServerNode)->seen().reboots;
    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(box(2), Qt::LeftButton);
    CBatchSet* batch = openBatch();
    QVERIFY(batch);
    auto* type = field<QComboBox>(batch, "comboBox_InPutType");
    type->setCurrentIndex(type->findText(QStringLiteral("VGA")));
    tick(field<QCheckBox>(batch, "BTN_AI"));
    CDevRestartStatus* status = confirm(batch);
    QVERIFY(status);
    status->close();
    rebootedAndBack(DataServerNode, reboots);

    CSetDev* single = openSingle(0);
    QVERIFY(single);
    QCOMPARE(single->windowTitle(), QStringLiteral("设备配置：") + ip(DataServerNode));
    QCOMPARE(field<QComboBox>(single, "comboBox_VidInClass")->currentText(), QStringLiteral("VGA"));
    QVERIFY(field<QCheckBox>(single, "checkBox_AudIn")->isChecked());
    QCOMPARE(field<QLineEdit>(single, "lineEdit_VidIn")->text(), QStringLiteral("4"));
    QCOMPARE(requestCount(device(DataServerNode), SimDevice::SaveDevConfig), 1);
    QTest::mouseClick(field<QPushButton>(single, "pushButton_Save"), Qt::LeftButton);
    QTRY_COMPARE(requestCount(device(DataServerNode), SimDevice::SaveDevConfig), 2);
    // Video input, data server and audio input; VGA, four inputs.
    QCOMPARE(device(DataServerNode)->requests(SimDevice::SaveDevConfig).last().frame.mid(8, 8).toHex(),
             QByteArray("0000150002040000"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestDeviceMgr::singleSaveShowsOnThePage_data()
{
    QTest::addColumn<QString>("address");       // typed into the dialog's address
    QTest::addColumn<bool>("keepServer");       // "数据服务器" left checked
    QTest::addColumn<QStringList>("row");       // the row's cells afterwards
    QTest::addColumn<QStringList>("serverList");
    const QString mac = QStringLiteral("00-1A-2B-3C-4D-01");
    QTest::newRow("own address, no longer the data server")
        << ip(DataServerNode) << false
        << QStringList{ip(DataServerNode), mac, "视频输入、KVM", "4", "0", "在线", "V2.1.7"} << QStringList{};
    QTest::newRow("a new address, still the data server")
        << ip(13) << true << QStringList{ip(13), mac, "视频输入、数据服务器、KVM", "4", "0", "在线", "V2.1.7"}
        << QStringList{ip(13)};
    // Two rows cannot list one address: the moved one is read again when
    // it is heard.
    QTest::newRow("the address of another row")
        << ip(PlainNode) << true << QStringList{ip(DataServerNode), mac, "", "0", "0", "离线", "V2.1.7"}
        << QStringList{};
}

void TestDeviceMgr::singleSaveShowsOnThePage()
{
    QFETCH(QString, address);
    QFETCH(bool, keepServer);
    QFETCH(QStringList, row);
    QFETCH(QStringList, serverList);
    listThree();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(servers(), QStringList{ip(DataServerNode)});
    CSetDev* single = openSingle(0);
    QVERIFY(single);
    if (!keepServer)
        tick(field<QCheckBox>(single, "checkBox_DatSer"));
    tick(field<QCheckBox>(single, "checkBox_Kvm"));
    auto* edit = field<QLineEdit>(single, "lineEdit_IP");
    edit->clear();
    QTest::keyClicks(edit, address);
    QTest::mouseClick(field<QPushButton>(single, "pushButton_Save"), Qt::LeftButton);
    QTRY_COMPARE(topLevelCount<CSetDev>(), 0);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(cells(0), row);
    QCOMPARE(servers(), serverList);

    // The row opens the dialog again with what the device took, or, moved
    // where another row is, not at all.
    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    auto* again = visibleTopLevel<CSetDev>();
    if (row.at(5) == QStringLiteral("离线")) {
        QVERIFY(!again);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("设备%1离线，无法设置！").arg(ip(DataServerNode)));
        return;
    }
    QVERIFY(again);
    QCOMPARE(field<QLineEdit>(again, "lineEdit_IP")->text(), address);
    QCOMPARE(field<QCheckBox>(again, "checkBox_DatSer")->isChecked(), keepServer);
    QVERIFY(field<QCheckBox>(again, "checkBox_Kvm")->isChecked());
    again->close();
}

// The 24 trailing bytes of a device's configuration are the device's own:
// the console sends zeros there, which the device does not take. A batch
// leaves them as the device holds them, and the row keeps them as read, so
// that the next dialog starts from the device's whole record.
void TestDeviceMgr::batchKeepsTheHeldTrailingBytes()
{
    const QMap<int, QByteArray> held = {{DataServerNode, QByteArray(24, '\x5a')},
                                        {PlainNode, QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516"
                                                                        "1718")}};
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        SimDevice::State state = device(it.key())->state();
        state.config.reserved3 = it.value();
        device(it.key())->setState(state);
    }
    listThree();
    if (QTest::currentTestFailed())
        return;
    const int serverReboots = device(DataServerNode)->seen().reboots;
    const int plainReboots = device(PlainNode)->seen().reboots;
    const auto rowBytes = [this](int node) {
        const NET_SDK::DEVCFG cfg = m_page->findDevItem(ip(node)).devCfg;
        return QByteArray(cfg.reserved3, sizeof cfg.reserved3);
    };
    QCOMPARE(rowBytes(DataServerNode), held.value(DataServerNode));
    QCOMPARE(rowBytes(PlainNode), held.value(PlainNode));

    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(box(2), Qt::LeftButton);
    CBatchSet* batch = openBatch();
    QVERIFY(batch);
    tick(field<QCheckBox>(batch, "BTN_AI"));
    CDevRestartStatus* status = confirm(batch);
    QVERIFY(status);
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  配置成功"),
                                               ip(PlainNode) + QStringLiteral("  配置成功")}));
    status->close();
    rebootedAndBack(DataServerNode, serverReboots);
    rebootedAndBack(PlainNode, plainReboots);
    for (int node : {DataServerNode, PlainNode}) {
        QCOMPARE(requestCount(device(node), SimDevice::SaveDevConfig), 1);
        QCOMPARE(device(node)->state().config.reserved3, held.value(node));
        QCOMPARE(rowBytes(node), held.value(node));
    }
}

// After a factory reset the page no longer knows the device's
// configuration: its row is not configured until the device is heard again.
void TestDeviceMgr::factoryResetRowIsReadAgain()
{
    listThree();
    if (QTest::currentTestFailed())
        return;
    const QStringList before = cells(0);
    const int reboots = device(DataServerNode)->seen().reboots;
    CSetDev* single = openSingle(0);
    QVERIFY(single);
    field<QCheckBox>(single, "checkBox_ReSet")->setChecked(true);
    m_boxes->answer(0); // 是(Y)
    QTest::mouseClick(field<QPushButton>(single, "pushButton_Save"), Qt::LeftButton);
    QTRY_COMPARE(topLevelCount<CSetDev>(), 0);
    // The reset has no reply: the device takes it in its own thread, later.
    QTRY_COMPARE_WITH_TIMEOUT(device(DataServerNode)->seen().factoryResets, 1, 30000);
    QCOMPARE(cells(0), (QStringList{ip(DataServerNode), "00-1A-2B-3C-4D-01", "", "0", "0", "离线", "V2.1.7"}));
    QCOMPARE(servers(), QStringList{});

    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    QVERIFY(!visibleTopLevel<CSetDev>());
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("设备%1离线，无法设置！").arg(ip(DataServerNode)));

    rebootedAndBack(DataServerNode, reboots);
    announce(ip(DataServerNode));
    QTRY_COMPARE(cells(0), before);
    QCOMPARE(servers(), QStringList{ip(DataServerNode)});
    QCOMPARE(rows(), (QStringList{ip(DataServerNode), ip(ReportedNode), ip(PlainNode)}));
}

void TestDeviceMgr::offlineRowsAreLeftOut_data()
{
    QTest::addColumn<QList<int>>("live");    // listed by their answers
    QTest::addColumn<QList<int>>("offline"); // added by hand while nothing answered there
    QTest::addColumn<QString>("opens");      // "single", "batch" or ""
    QTest::addColumn<QString>("named");      // the box's text

    using L = QList<int>;
    const QString text = QStringLiteral("设备%1离线，无法设置！");
    QTest::newRow("one live") << L{DataServerNode} << L{ReporterNode} << "single" << text.arg(ip(ReporterNode));
    QTest::newRow("two live") << L{DataServerNode, PlainNode} << L{ReporterNode} << "batch"
                              << text.arg(ip(ReporterNode));
    QTest::newRow("offline only") << L{} << L{ReporterNode, SilentNode} << ""
                                  << text.arg(ip(ReporterNode) + QStringLiteral("、") + ip(SilentNode));
    L many;
    QStringList first;
    for (int i = 0; i < 12; ++i) {
        many << SilentNode - i;
        if (i < 10)
            first << ip(SilentNode - i);
    }
    QTest::newRow("many offline") << L{DataServerNode} << many << "single"
                                  << text.arg(first.join(QStringLiteral("、")) + QStringLiteral("等12台"));
}

// A row added by hand that no device answered for has no configuration:
// "设置" leaves it out and names it, though a device has come up there since.
void TestDeviceMgr::offlineRowsAreLeftOut()
{
    QFETCH(QList<int>, live);
    QFETCH(QList<int>, offline);
    QFETCH(QString, opens);
    QFETCH(QString, named);
    for (int node : qAsConst(live))
        announce(ip(node));
    QTRY_COMPARE(rows().size(), live.size());
    SimDevice* cameUp = device(ReporterNode);
    cameUp->setAccepting(false);
    for (int node : qAsConst(offline))
        m_page->TableAddDevice(ip(node));
    cameUp->setAccepting(true);
    cameUp->clearRequests();
    QCOMPARE(rows().size(), live.size() + offline.size());
    for (int row = 0; row < rows().size(); ++row)
        box(row)->setChecked(true);

    QTest::mouseClick(button("pushButton_Setting"), Qt::LeftButton);
    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box& shown = m_boxes->boxes.first();
    QCOMPARE(shown.title, QStringLiteral("提示"));
    QCOMPARE(shown.text, named);
    QCOMPARE(MessageBoxRecorder::buttonTexts(shown), QStringList{QStringLiteral("确定")});
    QCOMPARE(shown.parent, m_page);

    auto* single = visibleTopLevel<CSetDev>();
    auto* batch = visibleTopLevel<CBatchSet>();
    QCOMPARE(single != nullptr, opens == QLatin1String("single"));
    QCOMPARE(batch != nullptr, opens == QLatin1String("batch"));
    if (single) {
        QCOMPARE(field<QLineEdit>(single, "lineEdit_IP")->text(), ip(DataServerNode));
        single->close();
    }
    if (batch) {
        // Confirmed untouched: the live devices answer, the row left out
        // is not among the results.
        CDevRestartStatus* status = confirm(batch);
        QVERIFY(status);
        QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  配置成功"),
                                                   ip(PlainNode) + QStringLiteral("  配置成功")}));
        status->close();
    }
    QCOMPARE(cameUp->requests().size(), 0);
}

void TestDeviceMgr::upgrade_data()
{
    QTest::addColumn<QString>("file");     // "image", "empty", "oversize", "" (cancel), "missing"
    QTest::addColumn<bool>("started");
    QTest::newRow("image") << "image" << true;
    QTest::newRow("cancel") << "" << false;
    QTest::newRow("missing, then cancel") << "missing" << false;
    QTest::newRow("empty") << "empty" << false;
    QTest::newRow("oversize") << "oversize" << false;
}

void TestDeviceMgr::upgrade()
{
    QFETCH(QString, file);
    QFETCH(bool, started);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(file + QStringLiteral(".ev"));
    QByteArray image;
    if (file == QLatin1String("image")) {
        image = QByteArray("V2.2.0\n") + QByteArray(200000, 'x');
    }
    if (file == QLatin1String("image") || file == QLatin1String("empty") || file == QLatin1String("oversize")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(image);
        // Sparse: one byte over the bound takes no room on the disk.
        if (file == QLatin1String("oversize"))
            QVERIFY(f.resize(CDeviceMgr::MaxFirmwareBytes + 1));
    }

    listThree();
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(box(0), Qt::LeftButton);
    QTest::mouseClick(box(2), Qt::LeftButton);
    if (!file.isEmpty())
        m_boxes->answerFile(path);
    m_boxes->answerFile(QString()); // after a missing file: cancel
    QTest::mouseClick(button("pushButton_Upgrade"), Qt::LeftButton);

    QVERIFY(!m_boxes->fileRequests.isEmpty());
    QCOMPARE(m_boxes->fileRequests.first().nameFilter, QStringLiteral("ev file (*.ev)"));
    QCOMPARE(m_boxes->fileRequests.first().defaultSuffix, QStringLiteral("ev"));
    auto* status = visibleTopLevel<CDevRestartStatus>();
    if (!started) {
        QVERIFY(!status);
        QCOMPARE(requestCount(device(DataServerNode), SimDevice::Upgrade), 0);
        if (file == QLatin1String("empty") || file == QLatin1String("oversize")) {
            QCOMPARE(m_boxes->boxes.size(), 1);
            QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Error"));
            QCOMPARE(m_boxes->boxes.first().text, path + QStringLiteral("\n文件为空或超过128MB，不能用于升级。"));
            QCOMPARE(m_boxes->boxes.first().parent, m_page);
        } else if (file == QLatin1String("missing")) {
            QCOMPARE(m_boxes->boxes.size(), 1);
            QCOMPARE(m_boxes->fileRequests.size(), 2);
        } else {
            QVERIFY(m_boxes->boxes.isEmpty());
        }
        return;
    }
    QVERIFY(status);
    QCOMPARE(field<QGroupBox>(status, "groupBox")->title(), QStringLiteral("设备升级"));
    QCOMPARE(statusLines(status), (QStringList{ip(DataServerNode) + QStringLiteral("  校验文件中......"),
                                               ip(PlainNode) + QStringLiteral("  校验文件中......")}));
    QTRY_COMPARE_WITH_TIMEOUT(field<QLabel>(status, "label")->text(),
                              QStringLiteral("升级设备总数：2   升级成功：2   升级失败：0"), 20000);
    const QByteArray sha = QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    QCOMPARE(device(DataServerNode)->firmware().sha256, sha);
    QCOMPARE(device(PlainNode)->firmware().sha256, sha);
    QCOMPARE(requestCount(device(ReporterNode), SimDevice::Upgrade), 0);
    status->close();
}

void TestDeviceMgr::serverButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("mode");
    QTest::newRow("备份") << "pushButton_Backup" << "导出配置";
    QTest::newRow("还原") << "pushButton_Restore" << "还原配置";
    QTest::newRow("重置") << "pushButton_Reset" << "重置配置";
}

void TestDeviceMgr::serverButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, mode);
    announce(ip(DataServerNode));
    QTRY_COMPARE(rows().size(), 1);
    auto* press = field<QPushButton>(m_page, button.toLatin1().constData());

    // Without a chosen server: nothing.
    QTest::mouseClick(press, Qt::LeftButton);
    QCOMPARE(topLevelCount<CServerConfig>(), 0);

    auto* list = field<QListWidget>(m_page, "listWidget");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(list->item(0)->isSelected());
    // The dialog runs with exec(): a timer looks at it and closes it.
    QString seen;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
        if (auto* dialog = visibleTopLevel<CServerConfig>()) {
            seen = dialog->windowTitle();
            look.stop();
            dialog->reject();
        }
    });
    look.start();
    QTest::mouseClick(press, Qt::LeftButton);
    // The mode, and the server it works on.
    QCOMPARE(seen, mode + QStringLiteral("：") + ip(DataServerNode));
    QTRY_COMPARE(topLevelCount<CServerConfig>(), 0);
}

void TestDeviceMgr::hiddenServerIsNotActedOn_data()
{
    serverButtons_data();
}

// The data server chosen, then a server filter that hides it: none of the
// three buttons opens on it, nor after the filter is reset.
void TestDeviceMgr::hiddenServerIsNotActedOn()
{
    QFETCH(QString, button);
    announce(ip(DataServerNode));
    QTRY_COMPARE(rows().size(), 1);
    auto* list = field<QListWidget>(m_page, "listWidget");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(list->item(0)->isSelected());
    QTest::keyClicks(field<QLineEdit>(m_page, "lineEdit_Server"), ip(PlainNode));
    this->button("BTN_ServerSearch")->click();
    QVERIFY(list->item(0)->isHidden());
    QVERIFY(!list->currentItem());
    QVERIFY(list->selectedItems().isEmpty());

    auto* press = field<QPushButton>(m_page, button.toLatin1().constData());
    // Whatever opened would run modally: a timer closes it and tells.
    int opened = 0;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
        if (auto* dialog = visibleTopLevel<CServerConfig>()) {
            ++opened;
            dialog->reject();
        }
    });
    look.start();
    QTest::mouseClick(press, Qt::LeftButton);
    this->button("BTN_ServerReset")->click();
    QVERIFY(!list->item(0)->isHidden());
    QTest::mouseClick(press, Qt::LeftButton);
    QCoreApplication::processEvents();
    look.stop();
    QCOMPARE(opened, 0);
    QCOMPARE(topLevelCount<CServerConfig>(), 0);
}

void TestDeviceMgr::searchFindsTheInstallation()
{
    if (!inNamespace())
        QSKIP("a device search broadcasts; it runs only inside the private network namespace of scripts/test");
    QTest::mouseClick(button("pushButton_Search"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains(ip(DataServerNode)) && rows().contains(ip(ReportedNode))
                                 && rows().contains(ip(PlainNode)),
                             15000);
    QCOMPARE(rows().count(ip(ReportedNode)), 1);
    QTRY_COMPARE(logCount(QStringLiteral("设备连接失败")), 1); // the one answering discovery only

    // A second search empties the list and finds them again; the refusing
    // one is asked again once.
    QTest::mouseClick(button("pushButton_Search"), Qt::LeftButton);
    QVERIFY(rows().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains(ip(DataServerNode)) && rows().contains(ip(PlainNode)), 15000);
    QTRY_COMPARE(logCount(QStringLiteral("设备连接失败")), 2);
}

VELMORANT_WIDGET_TEST_MAIN(TestDeviceMgr)
#include "tst_devicemgr.moc"
