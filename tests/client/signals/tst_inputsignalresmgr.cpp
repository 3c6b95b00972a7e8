// The input signal page against the simulated installation of the demo
// seed. Every operation is driven through the page's buttons and dialogs;
// what reaches the wire is read back with the simulated server's own
// decoding, and three views must agree afterwards: the page's tree, the
// library's caches, and the tree rebuilt from a fresh download. Then the
// refusals, the refresh and when it waits, and the right-hand half: details,
// reachability (a stand-in answers for the ping program) and the preview.

#include "platform/hostping.h"
#include "preview/cgetimage1.h"
#include "signals/cgroupproperty.h"
#include "signals/cinputsignalresmgr.h"
#include "signals/cmovedlg.h"
#include "signals/cpingthread.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"
#include "signaltestsupport.h"
#include "widgets/elidedlabel.h"
#include "tessafoldmanage.h"

#include "itemdrag.h"
#include "messageboxrecorder.h"
#include "standinprogram.h"
#include "typednames.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "simdevice.h"
#include "simpreviewnode.h"
#include "siminstallation.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>
#include <QTableWidget>
#include <QUrl>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstring>

using namespace ClientLib;
using SignalTest::fill;
using Store = SimResourceStore;

Q_DECLARE_METATYPE(SimFault)

namespace {

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

QString ip(int n)
{
    return SimAddress::nodeText(n);
}

const QString kConnecting = QStringLiteral("Connecting...");

// A visible top-level dialog of that class, or null.
template <typename T>
T* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w))
            if (d->isVisible())
                return d;
    return nullptr;
}

QWidget* anyOpenDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible())
            return w;
    return nullptr;
}

void clickOk(QWidget* dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
}

SIGNAL_RESOURCE foundSignal(const QString& name, const QString& host)
{
    SIGNAL_RESOURCE r;
    r.id = QUuid::createUuid();
    r.name = name;
    r.signalType = SIGTYPE_DHD;
    const QByteArray h = host.toUtf8();
    std::memcpy(r.cmd, h.constData(), size_t(qMin(h.size(), 15)));
    return r;
}

} // namespace

class TestInputSignalResMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void treeFromTheCaches();
    void operations_data();
    void operations();
    void refusals_data();
    void refusals();
    void moveRefusedAtItsSecondChange();
    void moveWhoseUndoIsRefusedReloads();
    void noRefreshWhileDisconnected();
    void noRefreshWhenTheProbeIsUnanswered();
    void deletedGroupLeavesNothingBehind();
    void deleteRefusedPartWayReloads();
    void ungroupedSignalsAreListedAtTheTop_data();
    void ungroupedSignalsAreListedAtTheTop();
    void treeReadInPartListsNothingAtTheTop();
    void refreshWaitsForADialog_data();
    void refreshWaitsForADialog();
    void refreshWaitsForTheDeleteQuestion();
    void emptyGroupsKeepTheirExpander();
    void newPresetsTheGroup_data();
    void newPresetsTheGroup();
    void searchWarnings_data();
    void searchWarnings();
    void searchFromThePage_data();
    void searchFromThePage();
    void searchedInputsReachTheServerOnce_data();
    void searchedInputsReachTheServerOnce();
    void cameraNumbersThatDoNotFitSendNothing();
    void searchListsTheStoredInputs();
    void searchedCamerasAreCreatedOnce();
    void blankGroupNamesSendNothing_data();
    void blankGroupNamesSendNothing();
    void namesAreStoredTrimmed_data();
    void namesAreStoredTrimmed();

    void detailsPingAndPreview();
    void groupClickChangesNothing();
    void itemButtonsWaitForAnItem();
    void camerasAndAudioWithoutPreview_data();
    void camerasAndAudioWithoutPreview();
    void unansweredPingThenPictureLink();
    void refreshShowsTheSignalAgain();
    void stretchRatios_data();
    void stretchRatios();
    void labelKeepsItsSizeOverManyFrames();
    void framesAreDecodedAtTheDrawnSize();
    void frameRateChangesThePaceAtOnce();
    void unheldAddressShowsError();
    void editOfTheShownSignalShowsItAfresh();
    void longNameKeepsThePageInPlace();
    void detailsFollowTheCurrentItem_data();
    void detailsFollowTheCurrentItem();
    void foldedGroupTakesOverTheButtons();
    void movedItemStaysCurrent_data();
    void movedItemStaysCurrent();
    void lateResultOfAnotherSignalIsNotShown();

private:
    template <typename T>
    T* w(const char* name) const
    {
        return field<T>(m_page, name);
    }
    QTreeWidget* tree() const { return w<QTreeWidget>("treeWidgetVideoSource"); }
    QString status() const { return w<QLabel>("label_ConnectStatu")->text(); }
    QPixmap picture() const { return w<QLabel>("label")->pixmap(Qt::ReturnByValue); }
    bool hasPicture() const { return !picture().isNull(); }
    Store* store() const { return m_sim->dataServer()->store(); }
    SimDataServer* server() const { return m_sim->dataServer(); }
    SimPreviewNode* previewNode(int n) const;

    QTreeWidgetItem* item(const QString& text) const;
    bool click(const QString& text);
    bool select(const QString& text);
    void press(const char* button) { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }
    // One operation through the page: the item chosen and its dialog
    // opened, then the dialog filled in and confirmed. An error text, or empty.
    QString open(const QString& action, const QString& subject);
    QString finish(const QString& action, const QString& subject, const QString& target);
    QString act(const QString& action, const QString& subject, const QString& target);
    // Waits until every reachability test asked for has been reported.
    bool settled() { return QTest::qWaitFor([this] { return m_results == m_wakes; }, 15000); }
    // Shows the signal's details afresh (another signal first when it is
    // the one shown last) and waits for its reachability result.
    bool showSignal(const QString& name);
    QStringList pinged() const;
    // The details show the signal with its test pending, then its result
    // "Success" from one ping of `host` (the pings from `pingsBefore` on)
    // and one preview running.
    void expectShownAndTested(const QString& name, const QString& type, const QString& host, int pingsBefore);

    QString key(const QUuid& id) const;
    QStringList changes() const;
    // One line per item: "parent > name [S]" for a signal, "[G]" for a
    // group that shows its expander, "[G-]" for one that does not.
    QStringList pageView() const;
    // The same read from the library's caches, from the root down; wrong
    // gets the groups whose childCount is not the size of their children.
    QStringList cacheView(QStringList* wrong) const;
    // The page's tree after a refresh from the server.
    QStringList freshView();
    // The server holds the seed without the signals of these names, and
    // the page shows it.
    bool forgetSignals(const QStringList& names);
    // "搜索" pressed, and the kind chosen in the dialog it opens; null
    // when none opens.
    CSearchDlg* openSearch(const QString& kind);

    QJsonObject m_seed;
    QHash<QUuid, QString> m_names;
    QTemporaryDir m_dir;
    SimInstallation* m_sim = nullptr;
    CInputSignalResMgr* m_page = nullptr;
    // The ping thread's results from now on, gathered on this thread: the
    // thread emits them on its own, where a spy would append them.
    const QList<bool>& pingResults()
    {
        m_pingResults.clear();
        m_pingCounter = std::make_unique<QObject>();
        connect(m_page->findChild<CPingThread*>(), &CPingThread::pingState, m_pingCounter.get(),
                [this](const ClientLib::SIGNAL_RESOURCE&, bool ok) { m_pingResults << ok; }, Qt::QueuedConnection);
        return m_pingResults;
    }
    QList<bool> m_pingResults;
    std::unique_ptr<QObject> m_pingCounter;
    MessageBoxRecorder* m_boxes = nullptr;
    int m_wakes = 0;   // tests asked of the ping thread
    int m_results = 0; // results the page has taken in
};

void TestInputSignalResMgr::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The ping program's stand-in: loopback answers, nothing else does,
    // nor anything at all while "noreply" exists; while "slow" exists the
    // first node's address takes a second to answer.
    const QString standIn = writeStandInProgram(m_dir.filePath(QStringLiteral("ping")),
                                                QStringLiteral("echo \"$6\" >> '%1/log'\n"
                                                               "[ -e '%1/slow' ] && [ \"$6\" = '%2' ] && sleep 1\n"
                                                               "[ -e '%1/noreply' ] && exit 1\n"
                                                               "case \"$6\" in 127.*) exit 0;; *) exit 1;; esac")
                                                    .arg(m_dir.path(), ip(41)));
    QVERIFY(!standIn.isEmpty());
    HostPing::setProgramForTest(standIn);
    // The stand-in answers at once: on a busy machine its start alone may
    // take longer than a real ping would be given.
    HostPing::setGraceForTest(30000);
    // The simulated server shares its thread with the preview nodes' frames:
    // on a busy machine its answers to the probe and the walks come late.
    TessafoldManage::setServerWaitScaleForTest(10);
    // Long enough for the simulated cameras to answer on a busy machine.
    CSearchDlg::setCameraSearchTime(5000);

    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &m_seed, &error), qPrintable(error));
    m_seed.insert(QStringLiteral("dataServer"),
                  QJsonObject{{QStringLiteral("address"), ip(1)}, {QStringLiteral("port"), 8200}});
    const QJsonObject resources = m_seed.value(QStringLiteral("resources")).toObject();
    for (const char* list : {"signalGroups", "signals"}) {
        for (const QJsonValue& v : resources.value(QLatin1String(list)).toArray()) {
            const QJsonObject o = v.toObject();
            m_names.insert(QUuid(o.value(QStringLiteral("id")).toString()), o.value(QStringLiteral("name")).toString());
        }
    }
    m_names.insert(ROOT_SIGNAL_GROUP_ID, QStringLiteral("ROOT"));
    m_names.insert(QUuid(), QStringLiteral("NULL"));

    m_sim = new SimInstallation;
    QVERIFY2(m_sim->load(m_seed, &error), qPrintable(error));
    // The page's search finds the demo cameras (the test holds the
    // discovery locks).
    m_sim->setCameraDiscovery(true);
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    QVERIFY(lib()->connectTcpServer(ip(1), 8200));
    QVERIFY(lib()->userLogin(QStringLiteral("admin"), QStringLiteral("demo1234")));
    QVERIFY(lib()->updateEnumGroupRes(RES_SIGNAL));

    m_page = new CInputSignalResMgr;
    m_page->resize(1200, 700);
    SETTINGS settings;
    settings.nFps = 25;
    m_page->setSettings(settings);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // Connected after the page: a result is counted once the page has it.
    auto* pings = m_page->findChild<CPingThread*>();
    QVERIFY(pings);
    connect(pings, &CPingThread::finished, this, [this] { ++m_wakes; });
    connect(pings, &CPingThread::pingState, this, [this] { ++m_results; });
}

void TestInputSignalResMgr::init()
{
    QString error;
    QVERIFY2(store()->load(m_seed.value(QStringLiteral("resources")).toObject(), &error), qPrintable(error));
    server()->clearFaults();
    QFile::remove(m_dir.filePath(QStringLiteral("noreply")));
    QFile::remove(m_dir.filePath(QStringLiteral("slow")));
    if (!lib()->m_connected || !lib()->devAbnormalDetect()) {
        QVERIFY(lib()->connectTcpServer(ip(1), 8200));
        QVERIFY(lib()->userLogin(QStringLiteral("admin"), QStringLiteral("demo1234")));
    }
    QCoreApplication::processEvents();
    m_page->executeComplexOpt(); // what showing the page again does
    QVERIFY(item(QStringLiteral("主席台电脑")));
    // The shown signal is tested again by the refresh: its result is in
    // before the test starts.
    QVERIFY(settled());
    tree()->setCurrentItem(nullptr);
    server()->clearRequests();
    m_boxes = new MessageBoxRecorder;
}

void TestInputSignalResMgr::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    while (QWidget* open = anyOpenDialog())
        open->close();
}

void TestInputSignalResMgr::cleanupTestCase()
{
    delete m_page;
    lib()->closeConnection();
    delete m_sim;
    HostPing::setProgramForTest(QString());
    HostPing::setGraceForTest(0);
    CSearchDlg::setCameraSearchTime(0);
    TessafoldManage::setServerWaitScaleForTest(1);
}

// -------------------------------------------------------------- helpers

SimPreviewNode* TestInputSignalResMgr::previewNode(int n) const
{
    for (SimPreviewNode* node : m_sim->previewNodes())
        if (node->address() == SimAddress::node(n))
            return node;
    return nullptr;
}

QTreeWidgetItem* TestInputSignalResMgr::item(const QString& text) const
{
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

bool TestInputSignalResMgr::click(const QString& text)
{
    QTreeWidgetItem* target = item(text);
    if (!target)
        return false;
    for (QTreeWidgetItem* p = target->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree()->scrollToItem(target);
    const QRect rect = tree()->visualItemRect(target);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return tree()->currentItem() == target;
}

bool TestInputSignalResMgr::select(const QString& text)
{
    if (text.isEmpty()) {
        tree()->setCurrentItem(nullptr);
        return true;
    }
    return click(text);
}

QStringList TestInputSignalResMgr::pinged() const
{
    QFile file(m_dir.filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TestInputSignalResMgr::showSignal(const QString& name)
{
    const QString other = name == QStringLiteral("会议麦克风") ? QStringLiteral("背景音乐") : QStringLiteral("会议麦克风");
    if (!settled() || !click(other) || !settled())
        return false;
    if (!click(name) || status() != kConnecting)
        return false;
    return settled();
}

void TestInputSignalResMgr::expectShownAndTested(const QString& name, const QString& type, const QString& host,
                                                 int pingsBefore)
{
    QCOMPARE(w<QLabel>("label_Name")->text(), name);
    QCOMPARE(w<QLabel>("label_Type")->text(), type);
    QCOMPARE(status(), kConnecting);
    QVERIFY(settled());
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().mid(pingsBefore), QStringList{host});
    QTRY_COMPARE(m_page->findChildren<CGetImage1*>().size(), 1);
}

QString TestInputSignalResMgr::key(const QUuid& id) const
{
    return m_names.value(id, QStringLiteral("NEW"));
}

QStringList TestInputSignalResMgr::changes() const
{
    QStringList out;
    for (const SimDataServer::Change& c : server()->changes()) {
        const QString op = c.op == SimDataServer::OptAdd ? QStringLiteral("add")
            : c.op == SimDataServer::OptDelete           ? QStringLiteral("delete")
                                                         : QStringLiteral("modify");
        const QString kind = c.kind == Store::Group ? QStringLiteral("group")
            : c.kind == Store::Signal               ? QStringLiteral("signal")
                                                    : QString::number(c.kind);
        out << QStringLiteral("%1 %2 %3 %4%5").arg(op, kind, key(c.arg), key(c.id),
                                                     c.readable ? QString() : QStringLiteral(" (unreadable)"));
    }
    return out;
}

QStringList TestInputSignalResMgr::pageView() const
{
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        const QTreeWidgetItem* i = *it;
        const bool isSignal = i->data(0, Qt::UserRole + 1).toBool();
        QString mark = QStringLiteral("S");
        if (!isSignal)
            mark = i->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator ? QStringLiteral("G") : QStringLiteral("G-");
        lines << QStringLiteral("%1 > %2 [%3]").arg(i->parent() ? i->parent()->text(0) : QStringLiteral("ROOT"),
                                                   i->text(0), mark);
    }
    lines.sort();
    return lines;
}

QStringList TestInputSignalResMgr::cacheView(QStringList* wrong) const
{
    QStringList lines;
    QList<QPair<const GROUP_RESOURCE*, QString>> pending;
    if (const GROUP_RESOURCE* root = lib()->idGetSignalGroupRes(ROOT_SIGNAL_GROUP_ID))
        pending.append({root, QStringLiteral("ROOT")});
    while (!pending.isEmpty()) {
        const auto next = pending.takeFirst();
        if (next.first->childCount != next.first->children.size())
            *wrong << next.second;
        for (const GROUP_LEAF& leaf : next.first->children) {
            if (leaf.isGroup) {
                if (const GROUP_RESOURCE* g = lib()->idGetSignalGroupRes(leaf.id)) {
                    lines << QStringLiteral("%1 > %2 [G]").arg(next.second, g->name);
                    pending.append({g, g->name});
                }
            } else if (const SIGNAL_RESOURCE* s = lib()->idGetSignalRes(leaf.id)) {
                lines << QStringLiteral("%1 > %2 [S]").arg(next.second, s->name);
            }
        }
    }
    lines.sort();
    return lines;
}

QStringList TestInputSignalResMgr::freshView()
{
    m_page->executeComplexOpt();
    settled();
    return pageView();
}

bool TestInputSignalResMgr::forgetSignals(const QStringList& names)
{
    QJsonObject resources = m_seed.value(QStringLiteral("resources")).toObject();
    QJsonArray kept;
    for (const QJsonValue& v : resources.value(QStringLiteral("signals")).toArray())
        if (!names.contains(v.toObject().value(QStringLiteral("name")).toString()))
            kept.append(v);
    resources.insert(QStringLiteral("signals"), kept);
    QString error;
    if (!store()->load(resources, &error))
        return false;
    m_page->executeComplexOpt();
    tree()->setCurrentItem(nullptr);
    for (const QString& name : names)
        if (item(name))
            return false;
    const bool done = settled();
    server()->clearRequests();
    return done;
}

CSearchDlg* TestInputSignalResMgr::openSearch(const QString& kind)
{
    press("BTN_Search");
    auto* d = openDialog<CSearchDlg>();
    return d && fill(d, {"comboBox=" + kind}).isEmpty() ? d : nullptr;
}

QString TestInputSignalResMgr::open(const QString& action, const QString& subject)
{
    if (!select(subject))
        return QStringLiteral("cannot select %1").arg(subject);
    if (action == QLatin1String("new"))
        press("BTN_NewCreate");
    else if (action == QLatin1String("edit"))
        press("BTN_Edit");
    else if (action == QLatin1String("newgroup"))
        press("BTN_NewCreateGroup");
    else if (action == QLatin1String("move"))
        press("BTN_Move");
    else
        return QString(); // no dialog
    return anyOpenDialog() ? QString() : QStringLiteral("no dialog for %1").arg(action);
}

QString TestInputSignalResMgr::finish(const QString& action, const QString& subject, const QString& target)
{
    if (action == QLatin1String("new")) {
        auto* d = openDialog<CSigResPropertyDlg>();
        if (!d)
            return QStringLiteral("no signal dialog");
        const QString error = fill(d, {"lineEdit_SignalResName=" + target, "comboBox_SignalResType=DHD信号",
                                       "lineEdit_SignalResUrl=" + ip(41), "lineEdit_Channel=2"});
        if (!error.isEmpty())
            return error;
        clickOk(d);
    } else if (action == QLatin1String("edit")) {
        QWidget* d = openDialog<CSigResPropertyDlg>();
        const char* field = "lineEdit_SignalResName=";
        if (!d) {
            d = openDialog<CGroupProperty>();
            field = "lineEdit=";
        }
        if (!d)
            return QStringLiteral("no edit dialog");
        const QString error = fill(d, {QLatin1String(field) + target});
        if (!error.isEmpty())
            return error;
        clickOk(d);
    } else if (action == QLatin1String("delete")) {
        m_boxes->answer(0); // "是(Y)"
        press("BTN_Delete");
    } else if (action == QLatin1String("newgroup")) {
        auto* g = openDialog<CGroupProperty>();
        if (!g)
            return QStringLiteral("no group dialog");
        QStringList steps{"lineEdit=" + target};
        const QTreeWidgetItem* chosen = item(subject);
        if (chosen && !chosen->data(0, Qt::UserRole + 1).toBool())
            steps << "comboBox=" + subject;
        const QString error = fill(g, steps);
        if (!error.isEmpty())
            return error;
        clickOk(g);
    } else if (action == QLatin1String("move")) {
        auto* d = openDialog<CMoveDlg>();
        if (!d)
            return QStringLiteral("no move dialog");
        auto* groups = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        QTreeWidgetItem* choice = nullptr;
        for (QTreeWidgetItemIterator it(groups); *it; ++it)
            if ((*it)->text(0) == target)
                choice = *it;
        if (!choice)
            return QStringLiteral("the move dialog offers no %1").arg(target);
        groups->setCurrentItem(choice);
        clickOk(d);
    } else if (action == QLatin1String("search")) {
        m_page->searchResults()->append(foundSignal(QStringLiteral("hd_%1-1").arg(ip(45)), ip(45)));
        m_page->searchResults()->append(foundSignal(QStringLiteral("hd_%1-2").arg(ip(45)), ip(45)));
        m_page->searchInfoInsertList();
        if (!m_page->searchResults()->isEmpty())
            return QStringLiteral("the results stay listed");
    } else {
        return QStringLiteral("unknown action %1").arg(action);
    }
    return anyOpenDialog() ? QStringLiteral("a dialog stays open") : QString();
}

QString TestInputSignalResMgr::act(const QString& action, const QString& subject, const QString& target)
{
    const QString error = open(action, subject);
    return error.isEmpty() ? finish(action, subject, target) : error;
}

// ------------------------------------------------------------------ tree

void TestInputSignalResMgr::treeFromTheCaches()
{
    const QStringList expected{
        "ROOT > 会议室 [G]",           "ROOT > 值班电脑一 [S]",     "ROOT > 值班电脑二 [S]",
        "ROOT > 监控中心 [G]",         "ROOT > 音频源 [G]",         "一号会议室 > 主席台电脑 [S]",
        "一号会议室 > 备用电脑 [S]",   "二号会议室 > 办公区抓屏 [S]", "二号会议室 > 调度台抓屏 [S]",
        "会议室 > 一号会议室 [G]",     "会议室 > 二号会议室 [G]",   "室外摄像机 > 东门摄像机 [S]",
        "室外摄像机 > 停车场球机 [S]", "室外摄像机 > 西门摄像机 [S]", "监控中心 > 大厅AHD摄像机 [S]",
        "监控中心 > 室外摄像机 [G]",   "监控中心 > 模拟摄像机一 [S]", "监控中心 > 模拟摄像机二 [S]",
        "监控中心 > 车库AHD摄像机 [S]", "音频源 > 会议麦克风 [S]",   "音频源 > 背景音乐 [S]"};
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(pageView(), sorted);

    // Roles, icons and tooltips; everything collapsed; sorted by name.
    QTreeWidgetItem* signal = item(QStringLiteral("主席台电脑"));
    QCOMPARE(signal->data(0, Qt::UserRole).value<QUuid>(), QUuid("{db8254a4-6c14-59c5-8be2-eabb8e75117d}"));
    QCOMPARE(signal->data(0, Qt::UserRole + 1).toBool(), true);
    QCOMPARE(signal->toolTip(0), QStringLiteral("主席台电脑"));
    QVERIFY(!signal->icon(0).isNull());
    QTreeWidgetItem* group = item(QStringLiteral("监控中心"));
    QCOMPARE(group->data(0, Qt::UserRole + 1).toBool(), false);
    QVERIFY(!group->isExpanded());
    QVERIFY(tree()->isSortingEnabled());
    QStringList top;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        top << tree()->topLevelItem(i)->text(0);
    QStringList byName = top;
    std::sort(byName.begin(), byName.end(), [](const QString& a, const QString& b) { return a < b; });
    QCOMPARE(top, byName);

    // A leaf whose record the cache lacks is left out with all below it; a
    // group listed inside itself is placed once.
    store()->setChildren(ROOT_SIGNAL_GROUP_ID, store()->children(ROOT_SIGNAL_GROUP_ID)
                                                   << Store::Child{QUuid::createUuid(), true}
                                                   << Store::Child{QUuid::createUuid(), false});
    const QUuid centre("{e4545a78-0e63-5211-81f6-041b67ca1bc4}");
    store()->setChildren(centre, store()->children(centre) << Store::Child{centre, true});
    QCOMPARE(freshView(), sorted);
}

void TestInputSignalResMgr::operations_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("new signal at the top") << "new" << "" << "新信号" << QStringList{"add signal ROOT NEW"};
    QTest::newRow("new signal beside a nested one")
        << "new" << "主席台电脑" << "新信号" << QStringList{"add signal 一号会议室 NEW"};
    QTest::newRow("new signal in a group") << "new" << "监控中心" << "新信号" << QStringList{"add signal 监控中心 NEW"};
    QTest::newRow("edit a top-level signal")
        << "edit" << "值班电脑一" << "值班电脑甲" << QStringList{"modify signal ROOT 值班电脑一"};
    QTest::newRow("edit a nested signal")
        << "edit" << "大厅AHD摄像机" << "大厅摄像机" << QStringList{"modify signal 监控中心 大厅AHD摄像机"};
    QTest::newRow("delete a nested signal")
        << "delete" << "调度台抓屏" << "" << QStringList{"delete signal 二号会议室 调度台抓屏"};
    QTest::newRow("delete a top-level signal")
        << "delete" << "值班电脑二" << "" << QStringList{"delete signal ROOT 值班电脑二"};
    QTest::newRow("new group at the top") << "newgroup" << "" << "新分组" << QStringList{"add group ROOT NEW"};
    QTest::newRow("new group in a group") << "newgroup" << "监控中心" << "新分组" << QStringList{"add group 监控中心 NEW"};
    QTest::newRow("new group, a signal chosen")
        << "newgroup" << "主席台电脑" << "新分组" << QStringList{"add group ROOT NEW"};
    QTest::newRow("rename a top-level group") << "edit" << "音频源" << "音频" << QStringList{"modify group ROOT 音频源"};
    QTest::newRow("rename a nested group")
        << "edit" << "室外摄像机" << "室外" << QStringList{"modify group 监控中心 室外摄像机"};
    // A group's signals go before it.
    QTest::newRow("delete a nested group")
        << "delete" << "二号会议室" << ""
        << QStringList{"delete signal 二号会议室 调度台抓屏", "delete signal 二号会议室 办公区抓屏",
                       "delete group 会议室 二号会议室"};
    QTest::newRow("delete a top-level group")
        << "delete" << "音频源" << ""
        << QStringList{"delete signal 音频源 会议麦克风", "delete signal 音频源 背景音乐", "delete group ROOT 音频源"};
    // The root's own parent is the null id.
    QTest::newRow("move a top-level signal")
        << "move" << "值班电脑一" << "监控中心" << QStringList{"modify group ROOT 监控中心", "modify group NULL ROOT"};
    QTest::newRow("move a nested signal")
        << "move" << "车库AHD摄像机" << "室外摄像机"
        << QStringList{"modify group 监控中心 室外摄像机", "modify group ROOT 监控中心"};
    QTest::newRow("move a signal two levels down")
        << "move" << "主席台电脑" << "二号会议室"
        << QStringList{"modify group 会议室 二号会议室", "modify group 会议室 一号会议室"};
    QTest::newRow("move a nested group to the top")
        << "move" << "一号会议室" << "Root" << QStringList{"modify group NULL ROOT", "modify group ROOT 会议室"};
    QTest::newRow("move a top-level group")
        << "move" << "音频源" << "一号会议室" << QStringList{"modify group 会议室 一号会议室", "modify group NULL ROOT"};
    QTest::newRow("search results at the top")
        << "search" << "值班电脑一" << "" << QStringList{"add signal ROOT NEW", "add signal ROOT NEW"};
    QTest::newRow("search results, a nested signal chosen")
        << "search" << "车库AHD摄像机" << "" << QStringList{"add signal 监控中心 NEW", "add signal 监控中心 NEW"};
    QTest::newRow("search results, a group chosen")
        << "search" << "室外摄像机" << "" << QStringList{"add signal 室外摄像机 NEW", "add signal 室外摄像机 NEW"};
}

void TestInputSignalResMgr::operations()
{
    QFETCH(QString, action);
    QFETCH(QString, subject);
    QFETCH(QString, target);
    QFETCH(QStringList, sent);

    const QStringList before = pageView();
    const QString error = act(action, subject, target);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(changes(), sent);
    QCOMPARE(m_boxes->boxes.size(), action == QLatin1String("delete") ? 1 : 0);

    const QStringList page = pageView();
    QVERIFY(page != before);
    if (!target.isEmpty() && action != QLatin1String("move") && action != QLatin1String("delete"))
        QVERIFY2(page.join(QLatin1Char('\n')).contains(target), qPrintable(page.join(QLatin1Char('\n'))));
    QStringList wrongCounts;
    QCOMPARE(cacheView(&wrongCounts), page);
    QVERIFY2(wrongCounts.isEmpty(), qPrintable(wrongCounts.join(QLatin1Char(','))));
    QCOMPARE(freshView(), page);
}

void TestInputSignalResMgr::refusals_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("target");
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("warning");

    const SimFault add = SimFault::refuse(SimDataServer::OptAdd, 1);
    const SimFault modify = SimFault::refuse(SimDataServer::OptModify, 1);
    const SimFault remove = SimFault::refuse(SimDataServer::OptDelete, 1);
    SimFault everyAdd = add;
    everyAdd.times = -1;
    QTest::newRow("new signal") << "new" << "主席台电脑" << "新信号" << add << "新建信号源失败！";
    QTest::newRow("edit signal") << "edit" << "值班电脑一" << "值班电脑甲" << modify << "修改信号源失败！";
    QTest::newRow("delete signal") << "delete" << "调度台抓屏" << "" << remove << "操作失败！";
    QTest::newRow("new group") << "newgroup" << "监控中心" << "新分组" << add << "创建新的分组失败！";
    QTest::newRow("rename group") << "edit" << "室外摄像机" << "室外" << modify << "文件修改失败！";
    QTest::newRow("delete group") << "delete" << "二号会议室" << "" << remove << "操作失败！";
    QTest::newRow("move") << "move" << "值班电脑一" << "监控中心" << modify << "文件移动失败！";
    QTest::newRow("search results") << "search" << "室外摄像机" << "" << everyAdd << "操作失败！";
}

void TestInputSignalResMgr::refusals()
{
    QFETCH(QString, action);
    QFETCH(QString, subject);
    QFETCH(QString, target);
    QFETCH(SimFault, fault);
    QFETCH(QString, warning);

    const QStringList page = pageView();
    QStringList wrong;
    const QStringList caches = cacheView(&wrong);
    const int signalCount = lib()->getSignalRes()->size();
    const int groupCount = lib()->getSignalGroupRes()->size();
    server()->script(fault);
    const QString error = act(action, subject, target);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QVERIFY(!m_boxes->boxes.isEmpty());
    const MessageBoxes::Box box = m_boxes->boxes.last();
    QCOMPARE(box.parent, nullptr);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, warning);
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{QStringLiteral("是(Y)")});
    QCOMPARE(m_boxes->boxes.size(), action == QLatin1String("delete") ? 2 : 1);

    QCOMPARE(pageView(), page);
    QCOMPARE(cacheView(&wrong), caches);
    QCOMPARE(lib()->getSignalRes()->size(), signalCount);
    QCOMPARE(lib()->getSignalGroupRes()->size(), groupCount);
    server()->clearFaults();
    QCOMPARE(freshView(), page);
}

void TestInputSignalResMgr::moveRefusedAtItsSecondChange()
{
    const QUuid centre("{e4545a78-0e63-5211-81f6-041b67ca1bc4}");
    const QList<Store::Child> centreBefore = store()->children(centre);
    const QList<Store::Child> rootBefore = store()->children(ROOT_SIGNAL_GROUP_ID);
    const QStringList page = pageView();
    QStringList wrong;
    const QStringList caches = cacheView(&wrong);

    SimFault second = SimFault::refuse(SimDataServer::OptModify, 1);
    second.after = 1;
    server()->script(second);
    const QString error = act(QStringLiteral("move"), QStringLiteral("值班电脑一"), QStringLiteral("监控中心"));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The target group goes back as it was.
    QCOMPARE(changes(), (QStringList{"modify group ROOT 监控中心", "modify group NULL ROOT",
                                     "modify group ROOT 监控中心"}));
    const QList<SimDataServer::Change> sent = server()->changes();
    QCOMPARE(sent.at(0).children.size(), centreBefore.size() + 1);
    QCOMPARE(sent.at(2).children.size(), centreBefore.size());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("文件移动失败！"));
    auto ids = [](const QList<Store::Child>& children) {
        QList<QUuid> out;
        for (const Store::Child& c : children)
            out << c.id;
        return out;
    };
    QCOMPARE(ids(store()->children(centre)), ids(centreBefore));
    QCOMPARE(ids(store()->children(ROOT_SIGNAL_GROUP_ID)), ids(rootBefore));
    QCOMPARE(pageView(), page);
    QCOMPARE(cacheView(&wrong), caches);
    QCOMPARE(freshView(), page);
}

void TestInputSignalResMgr::moveWhoseUndoIsRefusedReloads()
{
    SimFault secondAndThird = SimFault::refuse(SimDataServer::OptModify, 1);
    secondAndThird.after = 1;
    secondAndThird.times = 2;
    server()->script(secondAndThird);
    const QString error = act(QStringLiteral("move"), QStringLiteral("值班电脑一"), QStringLiteral("监控中心"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("文件移动失败！"));
    // The tree is reloaded once the dialog has gone, and shows what the
    // server holds: the signal in both groups.
    QTRY_VERIFY(server()->requestCount(SimDataServer::GetRes) > 0);
    QTRY_VERIFY(pageView().contains(QStringLiteral("监控中心 > 值班电脑一 [S]")));
    QVERIFY(pageView().contains(QStringLiteral("ROOT > 值班电脑一 [S]")));
    const QStringList page = pageView();
    QCOMPARE(freshView(), page);
}

// Deleting a group deletes what it holds first, the deepest first, each
// with a request of its own: the server, whatever it does with a deleted
// group's contents, keeps none of it, and neither do the caches.
void TestInputSignalResMgr::deletedGroupLeavesNothingBehind()
{
    const QStringList gone{"监控中心", "室外摄像机", "东门摄像机", "西门摄像机", "停车场球机",
                           "大厅AHD摄像机", "车库AHD摄像机", "模拟摄像机一", "模拟摄像机二"};
    QList<QUuid> ids;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if (gone.contains((*it)->text(0)))
            ids << (*it)->data(0, Qt::UserRole).value<QUuid>();
    QCOMPARE(ids.size(), gone.size());

    const QString error = act(QStringLiteral("delete"), QStringLiteral("监控中心"), QString());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(changes(), (QStringList{"delete signal 室外摄像机 东门摄像机", "delete signal 室外摄像机 西门摄像机",
                                     "delete signal 室外摄像机 停车场球机", "delete group 监控中心 室外摄像机",
                                     "delete signal 监控中心 大厅AHD摄像机", "delete signal 监控中心 车库AHD摄像机",
                                     "delete signal 监控中心 模拟摄像机一", "delete signal 监控中心 模拟摄像机二",
                                     "delete group ROOT 监控中心"}));
    QCOMPARE(m_boxes->boxes.size(), 1); // the question only

    QStringList left = store()->names(Store::Signal) + store()->names(Store::Group);
    left.erase(std::remove_if(left.begin(), left.end(), [&gone](const QString& n) { return !gone.contains(n); }),
               left.end());
    QCOMPARE(left, QStringList());
    for (const QUuid& id : qAsConst(ids)) {
        QVERIFY2(!lib()->idGetSignalRes(id) && !lib()->idGetSignalGroupRes(id), qPrintable(key(id)));
        QVERIFY2(!item(key(id)), qPrintable(key(id)));
    }
    QStringList wrong;
    QCOMPARE(cacheView(&wrong), pageView());
    QVERIFY(wrong.isEmpty());
    QCOMPARE(freshView(), pageView());
}

// A refusal part-way stops the deletion with the warning, and the tree is
// read again, so that it shows what the server holds.
void TestInputSignalResMgr::deleteRefusedPartWayReloads()
{
    // The details show a signal that goes before the refusal.
    QVERIFY(showSignal(QStringLiteral("东门摄像机")));
    server()->clearRequests();
    SimFault third = SimFault::refuse(SimDataServer::OptDelete, 1);
    third.after = 2;
    server()->script(third);
    const QString error = act(QStringLiteral("delete"), QStringLiteral("监控中心"), QString());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(changes(), (QStringList{"delete signal 室外摄像机 东门摄像机", "delete signal 室外摄像机 西门摄像机",
                                     "delete signal 室外摄像机 停车场球机"}));
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("操作失败！"));
    QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("提示"));

    QTRY_VERIFY(server()->requestCount(SimDataServer::GetRes) > 0);
    QTRY_VERIFY(!item(QStringLiteral("东门摄像机")));
    QVERIFY(!item(QStringLiteral("西门摄像机")));
    for (const char* kept : {"监控中心", "室外摄像机", "停车场球机", "大厅AHD摄像机", "模拟摄像机二"})
        QVERIFY2(item(QString::fromUtf8(kept)), kept);
    QStringList wrong;
    QCOMPARE(cacheView(&wrong), pageView());
    QCOMPARE(w<QLabel>("label_Name")->text(), QString());
    QCOMPARE(status(), QString());
    QCOMPARE(m_page->findChildren<CGetImage1*>().size(), 0);
    QVERIFY(!w<QPushButton>("BTN_Delete")->isEnabled());
    const QStringList page = pageView();
    QCOMPARE(freshView(), page);
}

void TestInputSignalResMgr::ungroupedSignalsAreListedAtTheTop_data()
{
    QTest::addColumn<bool>("inLostGroup");
    QTest::newRow("in no group") << false;
    QTest::newRow("in a group no group holds") << true;
}

// What a deletion by a console before this one left behind on a server that
// keeps a deleted group's contents: listed at the top, it can be removed.
void TestInputSignalResMgr::ungroupedSignalsAreListedAtTheTop()
{
    QFETCH(bool, inLostGroup);
    const QUuid lostGroup = QUuid::createUuid();
    const QUuid id = QUuid::createUuid();
    const QString name = QStringLiteral("无组信号");
    m_names.insert(id, name);
    if (inLostGroup)
        store()->addSignalGroup(lostGroup, QStringLiteral("丢失的组"), QUuid());
    store()->addSignal(id, name, SIGTYPE_DHD, inLostGroup ? lostGroup : QUuid(), ip(41), 1);
    server()->clearRequests();

    QVERIFY(freshView().contains(QStringLiteral("ROOT > 无组信号 [S]")));
    QVERIFY(!item(QStringLiteral("丢失的组")));
    QVERIFY(click(name));
    QCOMPARE(w<QLabel>("label_Name")->text(), name);
    QVERIFY(settled());
    server()->clearRequests();
    const QString error = act(QStringLiteral("delete"), name, QString());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(changes(), QStringList{"delete signal ROOT 无组信号"});
    QVERIFY(!store()->names(Store::Signal).contains(name));
    QVERIFY(!item(name));
    QVERIFY(!freshView().join(QLatin1Char('\n')).contains(name));
}

// A tree walk that ends early leaves groups out, and with them their
// signals; those are not taken for signals in no group.
void TestInputSignalResMgr::treeReadInPartListsNothingAtTheTop()
{
    SimFault cut = SimFault::silence(SimDataServer::GetRes);
    cut.after = 3;
    server()->script(cut);
    const QStringList page = freshView();
    QVERIFY(server()->requestCount(SimDataServer::EnumRes) > 0); // the probe
    QVERIFY(page.size() < 21);
    QStringList top = page.filter(QRegularExpression(QStringLiteral("^ROOT > .* \\[S\\]$")));
    QVERIFY2(top.size() <= 2, qPrintable(top.join(QLatin1Char(','))));
    QStringList wrong;
    QCOMPARE(cacheView(&wrong), page);
    server()->clearFaults();
}

void TestInputSignalResMgr::noRefreshWhileDisconnected()
{
    store()->addSignal(QUuid::createUuid(), QStringLiteral("后来的信号"), 1, ROOT_SIGNAL_GROUP_ID, ip(41), 3);
    const QStringList page = pageView();
    lib()->m_connected = false;
    m_page->hide();
    m_page->show();
    QCoreApplication::processEvents(); // the queued refresh runs
    lib()->m_connected = true;
    QCOMPARE(server()->requests().size(), 0);
    QCOMPARE(pageView(), page);
    // Connected again, the same show reloads.
    m_page->hide();
    m_page->show();
    QTRY_VERIFY(item(QStringLiteral("后来的信号")));
}

void TestInputSignalResMgr::noRefreshWhenTheProbeIsUnanswered()
{
    store()->addSignal(QUuid::createUuid(), QStringLiteral("后来的信号"), 1, ROOT_SIGNAL_GROUP_ID, ip(41), 3);
    const QStringList page = pageView();
    server()->script(SimFault::silence(SimDataServer::EnumRes));
    m_page->hide();
    m_page->show();
    QTRY_COMPARE(server()->requestCount(SimDataServer::EnumRes), 1);
    QCoreApplication::processEvents();
    QCOMPARE(server()->requestCount(SimDataServer::GetRes), 0);
    QCOMPARE(pageView(), page);
}

void TestInputSignalResMgr::refreshWaitsForADialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("new signal") << "new" << "主席台电脑" << "新信号" << QStringList{"add signal 一号会议室 NEW"};
    QTest::newRow("edit signal") << "edit" << "大厅AHD摄像机" << "大厅摄像机"
                                 << QStringList{"modify signal 监控中心 大厅AHD摄像机"};
    QTest::newRow("rename group") << "edit" << "室外摄像机" << "室外" << QStringList{"modify group 监控中心 室外摄像机"};
    QTest::newRow("new group") << "newgroup" << "监控中心" << "新分组" << QStringList{"add group 监控中心 NEW"};
    QTest::newRow("move") << "move" << "车库AHD摄像机" << "室外摄像机"
                          << QStringList{"modify group 监控中心 室外摄像机", "modify group ROOT 监控中心"};
}

void TestInputSignalResMgr::refreshWaitsForADialog()
{
    QFETCH(QString, action);
    QFETCH(QString, subject);
    QFETCH(QString, target);
    QFETCH(QStringList, sent);

    const QString opened = open(action, subject);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QTreeWidgetItem* chosen = tree()->currentItem();
    // A minimised and restored main window shows the page again while the
    // dialog is open: nothing is reloaded, the tree stays as it was.
    m_page->hide();
    m_page->show();
    QCoreApplication::processEvents();
    QCOMPARE(server()->requests().size(), 0);
    QCOMPARE(tree()->currentItem(), chosen);
    QCOMPARE(item(subject), chosen);

    const QString finished = finish(action, subject, target);
    QVERIFY2(finished.isEmpty(), qPrintable(finished));
    // The change went to the item the operator chose; the reload came after.
    QCOMPARE(changes(), sent);
    QTRY_VERIFY(server()->requestCount(SimDataServer::GetRes) > 0);
    const QList<SimRequest> requests = server()->requests();
    QVERIFY(requests.first().command != SimDataServer::EnumRes);
    const QStringList page = pageView();
    QVERIFY2(page.join(QLatin1Char('\n')).contains(action == QLatin1String("move") ? subject : target),
             qPrintable(page.join(QLatin1Char('\n'))));
    QCOMPARE(freshView(), page);
}

void TestInputSignalResMgr::refreshWaitsForTheDeleteQuestion()
{
    QVERIFY(click(QStringLiteral("调度台抓屏")));
    int reloadsMeanwhile = -1;
    m_boxes->answer(0);
    m_boxes->whileOpen = [this, &reloadsMeanwhile](const MessageBoxes::Box&) {
        m_page->hide();
        m_page->show();
        QCoreApplication::processEvents();
        reloadsMeanwhile = server()->requestCount(SimDataServer::GetRes);
    };
    press("BTN_Delete");
    m_boxes->whileOpen = nullptr;
    QCOMPARE(reloadsMeanwhile, 0);
    QCOMPARE(changes(), QStringList{"delete signal 二号会议室 调度台抓屏"});
    QTRY_VERIFY(server()->requestCount(SimDataServer::GetRes) > 0);
    QVERIFY(!item(QStringLiteral("调度台抓屏")));
    QVERIFY(item(QStringLiteral("办公区抓屏")));
}

void TestInputSignalResMgr::emptyGroupsKeepTheirExpander()
{
    QVERIFY(act(QStringLiteral("newgroup"), QString(), QStringLiteral("空组")).isEmpty());
    QCOMPARE(item(QStringLiteral("空组"))->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QVERIFY(act(QStringLiteral("move"), QStringLiteral("值班电脑一"), QStringLiteral("空组")).isEmpty());
    QVERIFY(act(QStringLiteral("move"), QStringLiteral("值班电脑一"), QStringLiteral("Root")).isEmpty());
    QTreeWidgetItem* empty = item(QStringLiteral("空组"));
    QCOMPARE(empty->childCount(), 0);
    QCOMPARE(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QVERIFY(!freshView().isEmpty());
    QCOMPARE(item(QStringLiteral("空组"))->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if (!(*it)->data(0, Qt::UserRole + 1).toBool())
            QCOMPARE((*it)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

void TestInputSignalResMgr::newPresetsTheGroup_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("group");
    QTest::newRow("nothing chosen") << "" << "无";
    QTest::newRow("a top-level signal") << "值班电脑一" << "无";
    QTest::newRow("a nested signal") << "主席台电脑" << "一号会议室";
    QTest::newRow("a group") << "监控中心" << "监控中心";
}

void TestInputSignalResMgr::newPresetsTheGroup()
{
    QFETCH(QString, subject);
    QFETCH(QString, group);
    QVERIFY(select(subject));
    press("BTN_NewCreate");
    auto* d = openDialog<CSigResPropertyDlg>();
    QVERIFY(d);
    QCOMPARE(SignalTest::shown(d, QStringLiteral("comboBox_Group")), group);
    d->close();
    QTRY_VERIFY(!openDialog<CSigResPropertyDlg>());
}

void TestInputSignalResMgr::searchWarnings_data()
{
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("boxes");
    QTest::newRow("none refused") << 0 << 0;
    QTest::newRow("one of two refused") << 1 << 0;
    QTest::newRow("both refused") << 2 << 1;
}

void TestInputSignalResMgr::searchWarnings()
{
    QFETCH(int, refused);
    QFETCH(int, boxes);
    if (refused > 0) {
        SimFault f = SimFault::refuse(SimDataServer::OptAdd, 1);
        f.times = refused;
        server()->script(f);
    }
    QVERIFY(act(QStringLiteral("search"), QStringLiteral("主席台电脑"), QString()).isEmpty());
    QCOMPARE(m_boxes->boxes.size(), boxes);
    const QTreeWidgetItem* room = item(QStringLiteral("一号会议室"));
    QCOMPARE(room->childCount(), 2 + 2 - refused);
    // The found ones carry no tooltip.
    if (refused < 2) {
        const QTreeWidgetItem* found = item(QStringLiteral("hd_%1-2").arg(ip(45)));
        QVERIFY(found);
        QVERIFY(found->toolTip(0).isEmpty());
    }
    QStringList wrong;
    QCOMPARE(cacheView(&wrong), pageView());
    QVERIFY(wrong.isEmpty());
    // An empty list does nothing.
    server()->clearRequests();
    m_page->searchInfoInsertList();
    QCOMPARE(server()->requests().size(), 0);
}

void TestInputSignalResMgr::searchFromThePage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("cameras into a chosen group") << "网络摄像头" << "室外摄像机" << "室外摄像机" << "ipc_";
    QTest::newRow("device inputs beside a nested signal") << "输入设备" << "主席台电脑" << "一号会议室" << "hd_";
}

// "搜索" opens the search dialog; what the operator ticks there is created
// in the chosen group, and a refresh asked for meanwhile waits for the end.
void TestInputSignalResMgr::searchFromThePage()
{
    QFETCH(QString, kind);
    QFETCH(QString, subject);
    QFETCH(QString, group);
    QFETCH(QString, prefix);

    // Inputs whose signals are gone from the server, to be found anew.
    QVERIFY(forgetSignals({QStringLiteral("值班电脑一"), QStringLiteral("值班电脑二")}));
    QVERIFY(click(subject));
    QTreeWidgetItem* chosen = tree()->currentItem();
    const int before = item(group)->childCount();
    press("BTN_Search");
    auto* d = openDialog<CSearchDlg>();
    QVERIFY(d);
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("comboBox"));
    combo->setCurrentIndex(combo->findText(kind));
    auto* table = d->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    if (kind == QStringLiteral("输入设备")) {
        // A broadcast: only inside the private network namespace.
        if (qgetenv("VELMORANT_NETNS") != "1")
            QSKIP("the device broadcast goes out only inside the private network namespace");
        lib()->initBroadcast(); // as a login does
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButton_DevSearch")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() >= 2, 30000);
    } else {
        // Returns once the search's time is over.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch")), Qt::LeftButton);
        QVERIFY(table->rowCount() >= 2);
    }
    // The page shown again meanwhile: nothing is reloaded yet.
    m_page->hide();
    m_page->show();
    QCoreApplication::processEvents();
    QCOMPARE(server()->requests().size(), 0);
    QCOMPARE(tree()->currentItem(), chosen);

    // Two rows kept ticked, the others unticked as the operator does.
    QStringList ticked;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* cell = table->item(row, 0);
        const bool keep = ticked.size() < 2 && !ticked.contains(cell->text())
            && (cell->flags() & Qt::ItemIsUserCheckable);
        cell->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
        if (keep)
            ticked << cell->text();
    }
    clickOk(d);
    QTRY_VERIFY(!openDialog<CSearchDlg>());
    const QString add = QStringLiteral("add signal %1 NEW").arg(group);
    QCOMPARE(changes(), QStringList({add, add}));
    QVERIFY(m_page->searchResults()->isEmpty());
    QCOMPARE(item(group)->childCount(), before + 2);
    for (const QString& text : qAsConst(ticked)) {
        // A camera row is its device address; the record takes its host.
        const QString host = prefix == QStringLiteral("ipc_") ? QUrl(text.section(QLatin1Char(' '), 0, 0)).host() : text;
        const QTreeWidgetItem* found = item(prefix + host);
        QVERIFY2(found, qPrintable(prefix + host));
        QCOMPARE(found->parent(), item(group));
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    QStringList wrong;
    QCOMPARE(cacheView(&wrong), pageView());
    QVERIFY(wrong.isEmpty());
    // The refresh held back has run since: the tree is the server's.
    QTRY_VERIFY(server()->requestCount(SimDataServer::GetRes) > 0);
    const QStringList page = pageView();
    QCOMPARE(freshView(), page);
}

void TestInputSignalResMgr::searchedInputsReachTheServerOnce_data()
{
    QTest::addColumn<QString>("kind"); // chosen after the search, before OK
    QTest::newRow("as input devices") << "输入设备";
    QTest::newRow("switched to cameras") << "网络摄像头";
}

// Every device answers the broadcast once per interface of the namespace;
// "确定" with every row ticked creates one signal per device input, and
// none at all once the kind shown is cameras.
void TestInputSignalResMgr::searchedInputsReachTheServerOnce()
{
    QFETCH(QString, kind);
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("the device broadcast goes out only inside the private network namespace");
    QStringList inputs;
    QHash<QString, int> repliesBefore;
    const quint16 videoIn = SimDevice::functionBits({QStringLiteral("视频输入")});
    for (SimDevice* device : m_sim->devices()) {
        const SimDevice::State state = device->state();
        repliesBefore.insert(state.network.ip, device->discoveryReplies());
        for (int n = 1; (state.config.functions & videoIn) && n <= state.config.inputCount; ++n)
            inputs << QStringLiteral("%1-%2").arg(state.network.ip).arg(n);
    }
    QVERIFY(inputs.size() >= 2);
    inputs.sort();
    // The inputs whose signals are gone from the server; the others are
    // listed as stored.
    const QStringList unstored{ip(41) + QStringLiteral("-2"), ip(41) + QStringLiteral("-3"), ip(43) + QStringLiteral("-2")};
    QVERIFY(forgetSignals({QStringLiteral("值班电脑一"), QStringLiteral("值班电脑二"), QStringLiteral("模拟摄像机二")}));

    QVERIFY(click(QStringLiteral("主席台电脑")));
    press("BTN_Search");
    auto* d = openDialog<CSearchDlg>();
    QVERIFY(d);
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("comboBox"));
    combo->setCurrentIndex(combo->findText(QStringLiteral("输入设备")));
    auto* table = d->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    lib()->initBroadcast(); // as a login does
    QSignalSpy answers(lib(), &TessafoldManage::findDevice);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pushButton_DevSearch")), Qt::LeftButton);
    // Until every answer a device sent has reached the console, and some
    // device has answered more than once.
    auto allAnswersIn = [&] {
        QHash<QString, int> heard;
        for (const QList<QVariant>& a : qAsConst(answers))
            ++heard[a.first().toString()];
        bool repeated = false;
        for (SimDevice* device : m_sim->devices()) {
            const QString address = device->state().network.ip;
            const int sent = device->discoveryReplies() - repliesBefore.value(address);
            if (heard.value(address) != sent)
                return false;
            repeated = repeated || sent > 1;
        }
        return repeated;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allAnswersIn(), 10000);
    QTRY_COMPARE(table->rowCount(), inputs.size());
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text().section(QStringLiteral("（已存储："), 0, 0);
    rows.sort();
    QCOMPARE(rows, inputs);

    combo->setCurrentIndex(combo->findText(kind));
    d->findChild<QCheckBox*>(QStringLiteral("checkBox_All"))->click();
    if (kind == QStringLiteral("网络摄像头"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^不是摄像头地址，跳过： ")));
    clickOk(d);
    QTRY_VERIFY(!openDialog<CSearchDlg>());
    QVERIFY(m_boxes->boxes.isEmpty());
    if (kind == QStringLiteral("网络摄像头")) {
        QCOMPARE(changes(), QStringList());
        return;
    }
    QStringList adds;
    QStringList created;
    for (const QString& row : qAsConst(inputs)) {
        if (item(QStringLiteral("hd_") + row))
            created << row;
    }
    for (int i = 0; i < unstored.size(); ++i)
        adds << QStringLiteral("add signal 一号会议室 NEW");
    QCOMPARE(changes(), adds);
    QCOMPARE(created, unstored);
}

// A camera's port and channel that its block cannot hold are refused with
// a box naming the field; nothing reaches the server until they fit.
void TestInputSignalResMgr::cameraNumbersThatDoNotFitSendNothing()
{
    QVERIFY(open(QStringLiteral("new"), QStringLiteral("室外摄像机")).isEmpty());
    auto* d = openDialog<CSigResPropertyDlg>();
    QVERIFY(d);
    QCOMPARE(fill(d, {"lineEdit_SignalResName=北门摄像机", "comboBox_SignalResType=IP视频信号", "lineEdit_UserName=admin",
                      "comboBox_Protocol=RTP", "lineEdit_Port=70000", "lineEdit_Channel_2=3"}),
             QString());
    const struct {
        QString port;
        QString channel;
        QString refusal;
    } tries[] = {{"70000", "3", "端口号须为1到65535之间的整数！"},
                 {"8554", "300", "通道号须为0到255之间的整数！"},
                 {"8554", "3", ""}};
    for (const auto& t : tries) {
        m_boxes->boxes.clear();
        QCOMPARE(fill(d, {"lineEdit_Port=" + t.port, "lineEdit_Channel_2=" + t.channel}), QString());
        clickOk(d);
        if (t.refusal.isEmpty())
            break;
        QCOMPARE(SignalTest::oneWarningMismatch(*m_boxes, QStringLiteral("警告"), t.refusal), QString());
        QVERIFY(d->isVisible());
        QCOMPARE(server()->requests().size(), 0);
    }
    QTRY_VERIFY(!openDialog<CSigResPropertyDlg>());
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(changes(), QStringList{"add signal 室外摄像机 NEW"});
    const QTreeWidgetItem* added = item(QStringLiteral("北门摄像机"));
    QVERIFY(added);
    // [type][camera block] twice; the block: user "admin", no password,
    // brand, protocol, codecs, then the port and the channel.
    const QByteArray body = store()->recordBody(Store::Signal, added->data(0, Qt::UserRole).value<QUuid>());
    QCOMPARE(body.size(), 4 + 2 * 256);
    QCOMPARE(body.mid(4 + 11, 3).toHex(), QByteArray("6a2103"));
}

// Every input of the demo's devices has its signal on the server: the
// search lists each as stored under that signal's name, ticks none, and
// "确定" creates nothing, the first time as the second, with "搜索"
// pressed twice in a hurry.
void TestInputSignalResMgr::searchListsTheStoredInputs()
{
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("the device broadcast goes out only inside the private network namespace");
    const QStringList expected{
        ip(41) + "-1（已存储：主席台电脑）",   ip(41) + "-2（已存储：值班电脑一）",
        ip(41) + "-3（已存储：值班电脑二）",   ip(42) + "-1（已存储：大厅AHD摄像机）",
        ip(42) + "-2（已存储：车库AHD摄像机）", ip(43) + "-1（已存储：模拟摄像机一）",
        ip(43) + "-2（已存储：模拟摄像机二）", ip(44) + "-1（已存储：调度台抓屏）",
        ip(44) + "-2（已存储：办公区抓屏）"};
    const QStringList page = pageView();
    lib()->initBroadcast(); // as a login does
    for (int opening = 1; opening <= 2; ++opening) {
        auto* d = openSearch(QStringLiteral("输入设备"));
        QVERIFY(d);
        auto* search = d->findChild<QPushButton*>(QStringLiteral("pushButton_DevSearch"));
        QTest::mouseClick(search, Qt::LeftButton);
        QTest::mouseClick(search, Qt::LeftButton);
        auto* table = d->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), expected.size(), 10000);
        d->findChild<QCheckBox*>(QStringLiteral("checkBox_All"))->click();
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            rows << table->item(row, 0)->text();
            QCOMPARE(table->item(row, 0)->checkState(), Qt::Unchecked);
        }
        rows.sort();
        QCOMPARE(rows, expected);
        clickOk(d);
        QTRY_VERIFY(!openDialog<CSearchDlg>());
        QCOMPARE(changes(), QStringList());
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(pageView(), page);
    }
}

// Cameras found and created are listed as stored at the next opening, and
// "确定" there creates none again.
void TestInputSignalResMgr::searchedCamerasAreCreatedOnce()
{
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("camera discovery runs only inside the private network namespace");
    QStringList hosts;
    for (int opening = 1; opening <= 2; ++opening) {
        auto* d = openSearch(QStringLiteral("网络摄像头"));
        QVERIFY(d);
        QCOMPARE(fill(d, {"lineEdit_Name=admin", "lineEdit_Password=cam4444"}), QString());
        auto* search = d->findChild<QPushButton*>(QStringLiteral("pushButton_IPCSearch"));
        // Returns once the search's time is over; a second press searches anew.
        for (int i = 0; i < opening; ++i)
            QTest::mouseClick(search, Qt::LeftButton);
        auto* table = d->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        QVERIFY(table->rowCount() >= 2);
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* cell = table->item(row, 0);
            const QString address = cell->text().section(QStringLiteral("（已存储："), 0, 0);
            const QString host = QUrl(address.section(QLatin1Char(' '), 0, 0)).host();
            if (opening == 1) {
                hosts << host;
                QCOMPARE(cell->checkState(), Qt::Checked);
            } else {
                QVERIFY2(cell->text().endsWith(QStringLiteral("（已存储：ipc_%1）").arg(host)), qPrintable(cell->text()));
                QCOMPARE(cell->checkState(), Qt::Unchecked);
            }
            rows << host;
        }
        rows.sort();
        hosts.sort();
        QCOMPARE(rows, hosts);
        QTest::keyClick(d, Qt::Key_A, Qt::ControlModifier);
        clickOk(d);
        QTRY_VERIFY(!openDialog<CSearchDlg>());
        QCOMPARE(changes().size(), hosts.size());
        QVERIFY(m_boxes->boxes.isEmpty());
    }
    for (const QString& host : qAsConst(hosts))
        QVERIFY(item(QStringLiteral("ipc_") + host));
    QCOMPARE(freshView().filter(QStringLiteral("> ipc_")).size(), hosts.size());
}

void TestInputSignalResMgr::blankGroupNamesSendNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::newRow("new group of blanks") << "newgroup" << "监控中心" << "   ";
    QTest::newRow("group renamed to a full-width blank") << "edit" << "室外摄像机" << "\u3000";
}

// A group name of blanks is refused as an empty one is: nothing reaches
// the server, the dialog stays open for a better name.
void TestInputSignalResMgr::blankGroupNamesSendNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, subject);
    QFETCH(QString, name);
    const QStringList page = pageView();
    QCOMPARE(open(action, subject), QString());
    auto* d = openDialog<CGroupProperty>();
    QVERIFY(d);
    QCOMPARE(fill(d, {"lineEdit=" + name}), QString());
    clickOk(d);
    QCOMPARE(SignalTest::oneWarningMismatch(*m_boxes, QStringLiteral("提示"), QStringLiteral("名字不能为空！")), QString());
    QVERIFY(d->isVisible());
    QCOMPARE(server()->requests().size(), 0);
    QCOMPARE(pageView(), page);
}

void TestInputSignalResMgr::namesAreStoredTrimmed_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const struct {
        const char* tag;
        const char* action;
        const char* subject;
        const char* name;
    } ways[] = {{"new signal", "new", "监控中心", "新信号"},
                {"edited signal", "edit", "值班电脑一", "值班电脑甲"},
                {"new group", "newgroup", "监控中心", "新分组"},
                {"renamed group", "edit", "室外摄像机", "室外"}};
    for (const auto& way : ways)
        for (const TypedNames::Case& c : TypedNames::padded(QString::fromUtf8(way.name)))
            QTest::addRow("%s, %s", way.tag, c.tag) << way.action << QString::fromUtf8(way.subject) << c.typed
                                                   << c.stored;
}

// Signal and group names reach the server, the tree and the caches
// without the blanks around them. Before that, every name of blanks alone
// is refused with the dialog's own box, and nothing is sent.
void TestInputSignalResMgr::namesAreStoredTrimmed()
{
    QFETCH(QString, action);
    QFETCH(QString, subject);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QStringList page = pageView();
    QCOMPARE(open(action, subject), QString());
    QWidget* d = openDialog<CSigResPropertyDlg>();
    const bool isSignal = d;
    if (!d)
        d = openDialog<CGroupProperty>();
    QVERIFY(d);
    if (action == QLatin1String("new"))
        QCOMPARE(fill(d, {"comboBox_SignalResType=DHD信号", "lineEdit_SignalResUrl=" + ip(41)}), QString());
    auto* name = d->findChild<QLineEdit*>(isSignal ? QStringLiteral("lineEdit_SignalResName") : QStringLiteral("lineEdit"));

    for (const TypedNames::Case& blank : TypedNames::blanks()) {
        m_boxes->boxes.clear();
        name->setText(blank.typed);
        clickOk(d);
        QVERIFY2(SignalTest::oneWarningMismatch(*m_boxes, isSignal ? QStringLiteral("警告") : QStringLiteral("提示"),
                                                QStringLiteral("名字不能为空！"))
                     .isEmpty(),
                 blank.tag);
        QVERIFY2(d->isVisible(), blank.tag);
        QCOMPARE(name->text(), blank.typed); // as typed, to be put right
        QCOMPARE(server()->changes().size(), 0);
        QCOMPARE(pageView(), page);
    }

    m_boxes->boxes.clear();
    name->setText(typed);
    clickOk(d);
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(!anyOpenDialog());
    const QList<SimDataServer::Change> sent = server()->changes();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().name, stored);
    QVERIFY(store()->names(isSignal ? Store::Signal : Store::Group).contains(stored));
    const QString shown = pageView().join(QLatin1Char('\n'));
    QVERIFY2(shown.contains(QStringLiteral(" > %1 [").arg(stored)), qPrintable(shown));
    QVERIFY(item(stored));
    QStringList wrong;
    QCOMPARE(cacheView(&wrong), pageView());
}

// -------------------------------------------------------------- details

void TestInputSignalResMgr::detailsPingAndPreview()
{
    QVERIFY(click(QStringLiteral("会议麦克风")));
    QVERIFY(settled());
    const int before = pinged().size();
    QVERIFY(click(QStringLiteral("主席台电脑")));
    // At once, before the result.
    QCOMPARE(w<QLabel>("label_Name")->text(), QStringLiteral("主席台电脑"));
    QCOMPARE(w<QLabel>("label_Type")->text(), QStringLiteral("DHD信号"));
    QCOMPARE(status(), kConnecting);
    QVERIFY(w<QPushButton>("BTN_Edit")->isEnabled());
    QVERIFY(settled());
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().mid(before), QStringList{ip(41)});
    // The picture moves.
    QTRY_VERIFY(hasPicture());
    const QImage first = picture().toImage();
    QTRY_VERIFY(picture().toImage() != first);

    // A second click on the shown signal tests nothing again.
    QVERIFY(click(QStringLiteral("主席台电脑")));
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(m_page->findChildren<CGetImage1*>().size(), 1);
}

void TestInputSignalResMgr::groupClickChangesNothing()
{
    QVERIFY(showSignal(QStringLiteral("主席台电脑")));
    QTRY_VERIFY(hasPicture());
    const QList<CGetImage1*> preview = m_page->findChildren<CGetImage1*>();
    QCOMPARE(preview.size(), 1);
    QVERIFY(click(QStringLiteral("一号会议室")));
    QCOMPARE(w<QLabel>("label_Name")->text(), QStringLiteral("主席台电脑"));
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(m_page->findChildren<CGetImage1*>(), preview);
    QVERIFY(w<QPushButton>("BTN_Move")->isEnabled()); // any item enables the buttons
}

// Away and back, with the item that was current gone (deleted from another
// console): nothing is highlighted, and "编辑", "移动" and "删除" are off.
// Run anyway, they say so and open nothing. An item current but not
// highlighted is not theirs either.
void TestInputSignalResMgr::itemButtonsWaitForAnItem()
{
    QVERIFY(showSignal(QStringLiteral("调度台抓屏")));
    QList<QPushButton*> buttons{w<QPushButton>("BTN_Edit"), w<QPushButton>("BTN_Move"), w<QPushButton>("BTN_Delete")};
    auto enabled = [&buttons] {
        QList<bool> out;
        for (QPushButton* b : buttons)
            out << b->isEnabled();
        return out;
    };
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    QJsonObject resources = m_seed.value(QStringLiteral("resources")).toObject();
    QJsonArray kept;
    for (const QJsonValue& v : resources.value(QStringLiteral("signals")).toArray())
        if (v.toObject().value(QStringLiteral("name")).toString() != QStringLiteral("调度台抓屏"))
            kept.append(v);
    resources.insert(QStringLiteral("signals"), kept);
    QString error;
    QVERIFY2(store()->load(resources, &error), qPrintable(error));
    m_page->hide();
    m_page->show();
    QTRY_VERIFY(!item(QStringLiteral("调度台抓屏")));
    QVERIFY(item(QStringLiteral("二号会议室")));
    QVERIFY(tree()->selectedItems().isEmpty());
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));

    server()->clearRequests();
    for (const char* slot : {"Button_Edit", "Button_Move", "Button_Delete"})
        QVERIFY(QMetaObject::invokeMethod(m_page, slot));
    QStringList said;
    for (const MessageBoxes::Box& box : qAsConst(m_boxes->boxes))
        said << box.text;
    QCOMPARE(said, (QStringList{"请先选择要编辑的信号源或分组！", "请先选择要移动的信号源或分组！",
                                "请先选择要删除的信号源或分组！"}));
    QVERIFY(!anyOpenDialog());
    QVERIFY(changes().isEmpty());

    // A group picked: the buttons act on it.
    QVERIFY(click(QStringLiteral("二号会议室")));
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));
    // Ctrl and a click take it out of the highlight: still current, but not
    // what the buttons act on.
    QTreeWidgetItem* group = item(QStringLiteral("二号会议室"));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, tree()->visualItemRect(group).center());
    QCOMPARE(tree()->currentItem(), group);
    QVERIFY(!group->isSelected());
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
}

void TestInputSignalResMgr::camerasAndAudioWithoutPreview_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("node");
    QTest::newRow("camera") << "东门摄像机" << "IP视频信号" << 51;
    QTest::newRow("audio") << "背景音乐" << "音频信号" << 42;
}

void TestInputSignalResMgr::camerasAndAudioWithoutPreview()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(int, node);
    QVERIFY(showSignal(QStringLiteral("值班电脑二")));
    QTRY_VERIFY(hasPicture());
    QCOMPARE(m_page->findChildren<CGetImage1*>().size(), 1);
    QVERIFY(click(name));
    QCOMPARE(w<QLabel>("label_Type")->text(), type);
    QCOMPARE(status(), kConnecting);
    QVERIFY(settled());
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().last(), ip(node));
    QCOMPARE(m_page->findChildren<CGetImage1*>().size(), 0);
    QVERIFY(!hasPicture());
}

void TestInputSignalResMgr::unansweredPingThenPictureLink()
{
    QVERIFY(click(QStringLiteral("会议麦克风")));
    QVERIFY(settled());
    QFile flag(m_dir.filePath(QStringLiteral("noreply")));
    QVERIFY(flag.open(QIODevice::WriteOnly));
    flag.close();
    const QList<bool>& results = pingResults();
    QVERIFY(click(QStringLiteral("模拟摄像机一")));
    QVERIFY(settled());
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first(), false);
    // The preview is tried all the same, and its link overrides the text.
    // A first link attempt lost on a busy machine is retried after the
    // client's 4 s pause: wait past that.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Success"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(hasPicture(), 15000);
}

void TestInputSignalResMgr::refreshShowsTheSignalAgain()
{
    QVERIFY(showSignal(QStringLiteral("车库AHD摄像机")));
    const int before = pinged().size();
    m_page->executeComplexOpt();
    QTreeWidgetItem* current = tree()->currentItem();
    QVERIFY(current);
    QCOMPARE(current->text(0), QStringLiteral("车库AHD摄像机"));
    expectShownAndTested(QStringLiteral("车库AHD摄像机"), QStringLiteral("AHD信号"), ip(42), before);
}

void TestInputSignalResMgr::stretchRatios_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("width"); // -1: the label's own width
    QTest::newRow("16 : 9") << "radioButton_16X9" << 320;
    QTest::newRow("4 : 3") << "radioButton_4X3" << 240;
    QTest::newRow("default") << "radioButton_Default" << -1;
}

void TestInputSignalResMgr::stretchRatios()
{
    QFETCH(QString, button);
    QFETCH(int, width);
    QLabel* label = w<QLabel>("label");
    label->setFixedHeight(180);
    QCoreApplication::processEvents();
    QTest::mouseClick(m_page->findChild<QRadioButton*>(button), Qt::LeftButton);
    QImage frame(640, 360, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    m_page->updatePixmap(frame);
    const QPixmap shown = picture();
    label->setMinimumHeight(0);
    label->setMaximumHeight(QWIDGETSIZE_MAX);
    QCOMPARE(shown.height() / shown.devicePixelRatio(), 180.0);
    QCOMPARE(shown.width() / shown.devicePixelRatio(), qreal(width < 0 ? label->width() : width));
    // A null frame changes nothing.
    QImage none;
    m_page->updatePixmap(none);
    QCOMPARE(picture().cacheKey(), shown.cacheKey());
    QTest::mouseClick(w<QRadioButton>("radioButton_Default"), Qt::LeftButton);
}

void TestInputSignalResMgr::labelKeepsItsSizeOverManyFrames()
{
    for (const char* ratio : {"radioButton_Default", "radioButton_16X9"}) {
        QTest::mouseClick(w<QRadioButton>(ratio), Qt::LeftButton);
        QVERIFY(showSignal(QStringLiteral("主席台电脑")));
        QLabel* label = w<QLabel>("label");
        QTRY_VERIFY(hasPicture());
        const QSize size = label->size();
        SimPreviewNode* node = previewNode(41);
        QVERIFY(node);
        const int frames = node->requestCount(SimPreviewNode::FrameRequest);
        QTRY_VERIFY_WITH_TIMEOUT(node->requestCount(SimPreviewNode::FrameRequest) >= frames + 20, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(label->size(), size);
    }
    QTest::mouseClick(w<QRadioButton>("radioButton_Default"), Qt::LeftButton);
}

void TestInputSignalResMgr::framesAreDecodedAtTheDrawnSize()
{
    // "16 ：9" on a label 54 pixels high draws 96 x 54: a quarter of the
    // node's 480 x 270 frames (120 x 68) covers it.
    QLabel* label = w<QLabel>("label");
    QTest::mouseClick(w<QRadioButton>("radioButton_16X9"), Qt::LeftButton);
    label->setFixedHeight(54);
    QCoreApplication::processEvents();
    QVERIFY(showSignal(QStringLiteral("主席台电脑")));
    CGetImage1* preview = m_page->findChild<CGetImage1*>();
    QVERIFY(preview);
    QList<QSize> sizes;
    QObject recorder;
    QObject::connect(preview, &PictureClient::sendImage, &recorder, [&sizes](QImage& img) { sizes.append(img.size()); });
    QTRY_VERIFY_WITH_TIMEOUT(sizes.contains(QSize(120, 68)), 10000);
    QVERIFY(!sizes.contains(QSize(480, 270)));
    // 130 high: 224 x 130, a half.
    label->setFixedHeight(130);
    QTRY_VERIFY_WITH_TIMEOUT(sizes.contains(QSize(240, 135)), 10000);
    QVERIFY(!sizes.contains(QSize(480, 270)));
    // "默认" stretches over the label's whole width, more than half the
    // frame's: all of it.
    QVERIFY(label->width() > 240);
    QTest::mouseClick(w<QRadioButton>("radioButton_Default"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sizes.contains(QSize(480, 270)), 10000);
    label->setMinimumHeight(0);
    label->setMaximumHeight(QWIDGETSIZE_MAX);
}

void TestInputSignalResMgr::frameRateChangesThePaceAtOnce()
{
    QVERIFY(showSignal(QStringLiteral("主席台电脑")));
    QTRY_COMPARE(m_page->findChildren<CGetImage1*>().size(), 1);
    CGetImage1* preview = m_page->findChild<CGetImage1*>();
    QCOMPARE(preview->interval(), quint16(40)); // 25 frames a second, from the settings
    SimPreviewNode* node = previewNode(41);
    QTRY_VERIFY(node->requestCount(SimPreviewNode::FrameRequest) > 2);

    SETTINGS slow;
    slow.nFps = 2;
    m_page->setPreviewnFps(slow);
    QCOMPARE(m_page->settings().nFps, quint16(2));
    QCOMPARE(preview->interval(), quint16(500));
    const int from = node->requestCount(SimPreviewNode::FrameRequest);
    QTRY_VERIFY_WITH_TIMEOUT(node->requestCount(SimPreviewNode::FrameRequest) >= from + 3, 10000);
    const QList<SimRequest> requests = node->requests(SimPreviewNode::FrameRequest);
    // After the pause that was running, two frames a second.
    QVERIFY2(requests.at(from + 2).atMs - requests.at(from + 1).atMs >= 450,
             qPrintable(QString::number(requests.at(from + 2).atMs - requests.at(from + 1).atMs)));

    SETTINGS fast;
    fast.nFps = 25;
    m_page->setPreviewnFps(fast);
    QCOMPARE(preview->interval(), quint16(40));
}

void TestInputSignalResMgr::unheldAddressShowsError()
{
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("the address nobody holds is reached only inside the private network namespace");
    QVERIFY(click(QStringLiteral("备用电脑")));
    QCOMPARE(status(), kConnecting);
    const QList<bool>& results = pingResults();
    QVERIFY(settled());
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first(), false);
    QCOMPARE(status(), QStringLiteral("Error"));
    QCOMPARE(pinged().last(), QStringLiteral("198.51.100.77"));
    // The picture link finds nobody either.
    QTRY_COMPARE(m_page->findChildren<CGetImage1*>().size(), 1);
    // Reports come from the client's thread: counted here, on this one.
    int reports = 0;
    QObject counter;
    connect(m_page->findChild<CGetImage1*>(), &CGetImage1::connectState, &counter, [&reports] { ++reports; },
            Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(reports > 0, 15000);
    QCoreApplication::processEvents();
    QCOMPARE(status(), QStringLiteral("Error"));
    QVERIFY(!hasPicture());
    // Away from it, so that no later refresh reaches for it again.
    QVERIFY(showSignal(QStringLiteral("会议麦克风")));
}

// After "编辑" of the signal the details show, they describe the new
// record: its name and type, and a new test of its new address, whose
// picture the preview now shows.
void TestInputSignalResMgr::editOfTheShownSignalShowsItAfresh()
{
    QVERIFY(showSignal(QStringLiteral("主席台电脑")));
    QCOMPARE(status(), QStringLiteral("Success"));
    SimPreviewNode* moved = previewNode(42);
    QVERIFY(moved);
    const int before = pinged().size();

    QVERIFY(open(QStringLiteral("edit"), QStringLiteral("主席台电脑")).isEmpty());
    auto* d = openDialog<CSigResPropertyDlg>();
    QVERIFY(d);
    const QString filled = fill(d, {"lineEdit_SignalResName=主席台电脑新", "comboBox_SignalResType=AHD信号",
                                    "lineEdit_SignalResUrl=" + ip(42)});
    QVERIFY2(filled.isEmpty(), qPrintable(filled));
    clickOk(d);
    QCOMPARE(changes(), QStringList{"modify signal 一号会议室 主席台电脑"});
    expectShownAndTested(QStringLiteral("主席台电脑新"), QStringLiteral("AHD信号"), ip(42), before);
    if (QTest::currentTestFailed())
        return;
    // The picture comes from the new address.
    const int frames = moved->requestCount(SimPreviewNode::FrameRequest);
    QTRY_VERIFY(moved->requestCount(SimPreviewNode::FrameRequest) > frames + 2);

    // Shown afresh, it is not tested again on a click.
    QVERIFY(click(QStringLiteral("主席台电脑新")));
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().size(), before + 1);
    // Another signal made current without a click is the one the details
    // show, and edited, it is shown afresh in turn.
    tree()->setCurrentItem(item(QStringLiteral("值班电脑一")));
    QCOMPARE(w<QLabel>("label_Name")->text(), QStringLiteral("值班电脑一"));
    QVERIFY(settled());
    QCOMPARE(pinged().size(), before + 2);
    press("BTN_Edit");
    QVERIFY(finish(QStringLiteral("edit"), QStringLiteral("值班电脑一"), QStringLiteral("值班电脑甲")).isEmpty());
    QVERIFY(item(QStringLiteral("值班电脑甲")));
    QCOMPARE(w<QLabel>("label_Name")->text(), QStringLiteral("值班电脑甲"));
    QVERIFY(settled());
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().size(), before + 3);
}

// A 200-character name is shown cut short with its whole text as the tool
// tip; the tree, the details and the preview keep their place.
void TestInputSignalResMgr::longNameKeepsThePageInPlace()
{
    const QString name = QString(QStringLiteral("超长名字信号")).repeated(34).left(200);
    QCOMPARE(name.size(), 200);
    store()->addSignal(QUuid::createUuid(), name, SIGTYPE_DHD, ROOT_SIGNAL_GROUP_ID, ip(41), 1);
    freshView();
    QVERIFY(showSignal(QStringLiteral("主席台电脑")));
    const char* const boxes[] = {"groupBox", "groupBox_Detail", "groupBox_Preview"};
    QList<QRect> places;
    for (const char* box : boxes)
        places << w<QWidget>(box)->geometry();

    QVERIFY(click(name));
    QVERIFY(settled());
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w<QWidget>(boxes[i])->geometry(), places.at(i));
    auto* label = m_page->findChild<ElidedLabel*>(QStringLiteral("label_Name"));
    QVERIFY(label);
    QCOMPARE(label->text(), name);
    QCOMPARE(label->toolTip(), name);
    QVERIFY(label->shownText().endsWith(QStringLiteral("…")));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->contentsRect().width());
    QVERIFY(label->geometry().right() <= w<QWidget>("groupBox_Detail")->contentsRect().right());

    // The page narrowed and widened again with the name shown: still in place.
    const QSize size = m_page->size();
    m_page->resize(900, size.height());
    QCoreApplication::processEvents();
    m_page->resize(size);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w<QWidget>(boxes[i])->geometry(), places.at(i));
    // A name that fits the row is shown whole, even where it is wider than
    // the label's share of the row.
    QVERIFY(click(QStringLiteral("大厅AHD摄像机")));
    QCOMPARE(label->shownText(), QStringLiteral("大厅AHD摄像机"));
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    QVERIFY(settled());
}

void TestInputSignalResMgr::detailsFollowTheCurrentItem_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("press-drag down") << "press-drag" << "模拟摄像机一" << "模拟摄像机二";
    QTest::newRow("press-drag up") << "press-drag" << "模拟摄像机二" << "模拟摄像机一";
    QTest::newRow("Down") << "Down" << "模拟摄像机一" << "模拟摄像机二";
    QTest::newRow("Up") << "Up" << "模拟摄像机二" << "模拟摄像机一";
}

// The current item moved without a click on it: the details show it, its
// address is tested, and every button acts on it and names it.
void TestInputSignalResMgr::detailsFollowTheCurrentItem()
{
    QFETCH(QString, how);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(showSignal(from));
    QTreeWidgetItem* start = item(from);
    QTreeWidgetItem* target = item(to);
    QVERIFY(target);
    QCOMPARE(how == "Up" || (how == "press-drag" && to < from) ? tree()->itemAbove(start) : tree()->itemBelow(start),
             target);
    const int before = pinged().size();
    if (how == QLatin1String("press-drag")) {
        ItemDrag::pressDrag(tree(), tree()->visualItemRect(start), tree()->visualItemRect(target));
    } else {
        tree()->setFocus();
        QTest::keyClick(tree(), how == QLatin1String("Up") ? Qt::Key_Up : Qt::Key_Down);
    }
    QCOMPARE(tree()->currentItem(), target);
    QCOMPARE(w<QLabel>("label_Name")->text(), to);
    QVERIFY(settled());
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().mid(before), QStringList{ip(43)});

    press("BTN_Edit");
    auto* edit = openDialog<CSigResPropertyDlg>();
    QVERIFY(edit);
    QCOMPARE(edit->windowTitle(), QStringLiteral("信号源属性：") + to);
    QCOMPARE(field<QLineEdit>(edit, "lineEdit_SignalResName")->text(), to);
    edit->close();
    QTRY_VERIFY(!anyOpenDialog());
    press("BTN_Move");
    auto* move = openDialog<CMoveDlg>();
    QVERIFY(move);
    QCOMPARE(move->windowTitle(), QStringLiteral("移动：") + to);
    move->close();
    QTRY_VERIFY(!anyOpenDialog());
    m_boxes->answer(1);
    press("BTN_Delete");
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除选中文件\n“%1”").arg(to));
    QVERIFY(server()->changes().isEmpty());
}

// A group folded over the current signal: the group is what shows, so it
// is what the buttons act on; the details stay, as for a click on a group.
void TestInputSignalResMgr::foldedGroupTakesOverTheButtons()
{
    QVERIFY(showSignal(QStringLiteral("模拟摄像机一")));
    QTreeWidgetItem* group = item(QStringLiteral("监控中心"));
    QCOMPARE(item(QStringLiteral("模拟摄像机一"))->parent(), group);
    tree()->collapseItem(group);
    QCOMPARE(tree()->currentItem(), group);
    QCOMPARE(w<QLabel>("label_Name")->text(), QStringLiteral("模拟摄像机一"));

    press("BTN_Edit");
    auto* dialog = openDialog<CGroupProperty>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("组属性：监控中心"));
    QCOMPARE(field<QLineEdit>(dialog, "lineEdit")->text(), QStringLiteral("监控中心"));
    dialog->close();
    QTRY_VERIFY(!anyOpenDialog());
    QVERIFY(!openDialog<CSigResPropertyDlg>());
}

void TestInputSignalResMgr::movedItemStaysCurrent_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("dialogTitle");
    QTest::newRow("a signal") << "值班电脑一" << "会议室" << "信号源属性：值班电脑一";
    QTest::newRow("a group") << "室外摄像机" << "会议室" << "组属性：室外摄像机";
}

// What was moved stays the current item in its new place: the buttons act
// on it, not on whatever took its old place.
void TestInputSignalResMgr::movedItemStaysCurrent()
{
    QFETCH(QString, subject);
    QFETCH(QString, target);
    QFETCH(QString, dialogTitle);
    const QString error = act(QStringLiteral("move"), subject, target);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTreeWidgetItem* moved = tree()->currentItem();
    QVERIFY(moved);
    QCOMPARE(moved->text(0), subject);
    QVERIFY(moved->parent());
    QCOMPARE(moved->parent()->text(0), target);
    QVERIFY(moved->isSelected());
    QVERIFY(moved->parent()->isExpanded());

    press("BTN_Edit");
    QWidget* dialog = openDialog<CSigResPropertyDlg>();
    if (!dialog)
        dialog = openDialog<CGroupProperty>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), dialogTitle);
    dialog->close();
    QTRY_VERIFY(!anyOpenDialog());
}

// The operator goes on to another signal while the first one's test still
// runs: neither the first one's result nor a picture of it is shown under
// the second one's name.
void TestInputSignalResMgr::lateResultOfAnotherSignalIsNotShown()
{
    QVERIFY(showSignal(QStringLiteral("值班电脑一")));
    QTRY_VERIFY(hasPicture());
    QFile slow(m_dir.filePath(QStringLiteral("slow")));
    QVERIFY(slow.open(QIODevice::WriteOnly));
    slow.close();
    const int before = pinged().size();
    const int results = m_results;

    QVERIFY(click(QStringLiteral("主席台电脑"))); // its address takes a second to test
    // The picture of the signal shown before goes with its name.
    QVERIFY(!hasPicture());
    QCOMPARE(m_page->findChildren<CGetImage1*>().size(), 0);
    QVERIFY(click(QStringLiteral("车库AHD摄像机")));
    QCOMPARE(w<QLabel>("label_Name")->text(), QStringLiteral("车库AHD摄像机"));
    QCOMPARE(status(), kConnecting);

    // What the page shows is taken as 主席台电脑's result has reached it,
    // before 车库AHD摄像机's own: on a busy machine both may come between
    // two looks of a polling wait.
    struct Seen {
        bool taken = false;
        QString name;
        QString status;
        int images = -1;
        bool picture = true;
    } seen;
    const QMetaObject::Connection look =
        connect(m_page->findChild<CPingThread*>(), &CPingThread::pingState, this, [&] {
            if (seen.taken)
                return;
            seen.taken = true;
            seen.name = w<QLabel>("label_Name")->text();
            seen.status = status();
            seen.images = m_page->findChildren<CGetImage1*>().size();
            seen.picture = hasPicture();
        });
    QTRY_VERIFY_WITH_TIMEOUT(m_results > results, 30000); // 主席台电脑's result
    disconnect(look);
    QVERIFY(seen.taken);
    QCOMPARE(seen.name, QStringLiteral("车库AHD摄像机"));
    QCOMPARE(seen.status, kConnecting);
    QCOMPARE(seen.images, 0);
    QVERIFY(!seen.picture);

    QVERIFY(settled());
    QCOMPARE(status(), QStringLiteral("Success"));
    QCOMPARE(pinged().mid(before), (QStringList{ip(41), ip(42)}));
    QTRY_COMPARE(m_page->findChildren<CGetImage1*>().size(), 1);
    QTRY_VERIFY(hasPicture());
}

VELMORANT_WIDGET_TEST_MAIN(TestInputSignalResMgr)
#include "tst_inputsignalresmgr.moc"
