// The wall panel against a simulated wall controller: the window list on
// connect, every command's request and the panel changing only once the
// controller accepts, notifications of another operator's changes, loss of
// the connection and reconnection, expand and restore by double-click,
// drops of signals, the context menu, the scene-mode lists, views that
// disappear while a box is open in one of their own handlers, and a
// controller that lists or opens more windows than a wall shows or floods the
// panel with moves (of more windows than it shows, too, and while the list is
// read), one that lists a window id twice, ones that take connections and
// then stay silent, answer late or a piece at a time, a wall chosen in place
// of one whose list fails, notifications sent before the list was made, and a
// notification link lost and made again.

#include "cctrlclt.h"
#include "preview/cgetimage.h"
#include "operation/cvirwnd.h"
#include "preview/imagemetatype.h"
#include "operation/holdbudget.h"
#include "operation/wallpanel.h"

#include "messageboxrecorder.h"
#include "simaddress.h"
#include "simbytes.h"
#include "simpreviewnode.h"
#include "simthread.h"
#include "simwait.h"
#include "simwallcontroller.h"
#include "wallpaneltestsupport.h"
#include "widgettest.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ClientLib;
using namespace WallPanelTest;

namespace {

constexpr int kKeepAliveMs = 150;
constexpr int kReconnectMs = 400;
// Keep-alives thirteen times as often as a console's hold the window as
// often: the share is kept over ten minutes here, so that prompt answers
// on a busy machine stay far within it.
constexpr int kBudgetMinuteMs = 600000;
// The subscription is waited for however busy the machine (a refused one
// is not waited for).
constexpr int kSubscribeMs = 10000;

struct Rect
{
    qint32 x = 0;
    qint32 y = 0;
    quint32 w = 0;
    quint32 h = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

char* toString(const Rect& r)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3, %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h));
}

Rect rectOf(const tagWINPOSITION& p)
{
    return Rect{p.x, p.y, p.w, p.h};
}

QByteArray le32(quint32 v)
{
    return SimBytes::le32(v);
}

QByteArray movePayload(quint32 id, const Rect& r)
{
    return SimWallController::movePayload(id, {r.x, r.y, r.w, r.h});
}

QByteArray payloadOf(const SimRequest& request)
{
    return request.frame.mid(12);
}

// A tagWININFO filled field by field, for the notifications of another client.
tagWININFO windowInfo(const SIGNAL_RESOURCE* s, const Rect& r)
{
    tagWININFO info;
    info.signalType = s->signalType;
    info.rect = tagWINPOSITION{r.x, r.y, r.w, r.h};
    info.signalId = s->id;
    std::memcpy(info.cmd, s->cmd, sizeof(info.cmd));
    return info;
}

// Counts the warnings that say a wall has more windows than it shows.
int g_overfullWarnings = 0;
QtMessageHandler g_previousHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.contains(QStringLiteral("the rest are not")))
        ++g_overfullWarnings;
    g_previousHandler(type, context, text);
}

// The boxes go to the recorder; `during` runs while a box is "open", as
// events would while a real box runs its own loop.
class NestedBoxes : public MessageBoxRecorder
{
public:
    std::function<void()> during;

protected:
    int execBox(const Box& box) override
    {
        if (during) {
            auto run = std::move(during);
            during = nullptr;
            run();
        }
        return MessageBoxRecorder::execBox(box);
    }
};

} // namespace

Q_DECLARE_METATYPE(Rect)
using WallList = QList<QPair<quint32, Rect>>;
using NotificationList = QList<QPair<quint32, QByteArray>>;
Q_DECLARE_METATYPE(WallList)
Q_DECLARE_METATYPE(NotificationList)

class TestWallPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void windowListOnConnect();
    void connectFailures_data();
    void connectFailures();
    void commands_data();
    void commands();
    void mouseMovesAreKeptOnTheWall_data();
    void mouseMovesAreKeptOnTheWall();
    void unchangedGeometrySendsNothing();
    void subUnitSizes_data();
    void subUnitSizes();
    void closeAllWithoutWindows();
    void commandsWithoutSelectionDoNothing();
    void rightClickOnEmptyPlaceKeepsTheSelection();
    void pressingAViewSelectsIt();
    void doubleClickExpandsAndRestores_data();
    void doubleClickExpandsAndRestores();
    void dropOpensThenChangesSource();
    void refusedDrops_data();
    void refusedDrops();
    void notificationsOfAnotherClient();
    void notificationsThatChangeNothing();
    void anIdListedTwiceMeansItsFrontMostView();
    void windowListIsBounded_data();
    void windowListIsBounded();
    void windowsOpenedPastTheBoundAreNotShown();
    void waitingMovesKeepOpensClosesAndOrder();
    void moveFloodEndsWhereTheLastMovesPutIt_data();
    void moveFloodEndsWhereTheLastMovesPutIt();
    void aMoveReadWhileTheListIsReadIsKept();
    void picturesFollowTheSource();
    void enlargedWindowGetsASharperFrame();
    void lostConnectionIsRebuilt();
    void keepAliveAndReconnectKeepTheirIntervals();
    void silentControllerIsTriedLessOften_data();
    void silentControllerIsTriedLessOften();
    void slowAnswersRestTheWindowsThread();
    void aConnectionHoldsTheWindowForAWaitAtMost();
    void aSubscriptionAnsweredWithinItsWaitCostsOneList();
    void anotherWallWhoseListFailsShowsNothingOfTheLast();
    void notificationsSentBeforeTheListLeaveItRight_data();
    void notificationsSentBeforeTheListLeaveItRight();
    void lostNotificationLinkIsMadeGoodByANewList();
    void reconnectDuringTheFailureBoxStands();
    void hidingStopsTheTimer();
    void viewsOutliveBoxesInTheirHandlers_data();
    void viewsOutliveBoxesInTheirHandlers();
    void menuEntries();
    void sceneModeLists();
    void sceneModeOpenAndCloseAll();

private:
    // A panel of `size` on a wall of 2 x 2 units (or as given), connected.
    void showWall(QSize size, quint16 unitWidth = 1920, quint16 unitHeight = 1080, bool visible = true);
    void setWindows(const QList<QPair<quint32, Rect>>& windows, const SIGNAL_RESOURCE* s = nullptr);
    QByteArray record(quint32 id, const Rect& r, const SIGNAL_RESOURCE* s) const;
    CVirWnd* view(quint32 id) const;
    QList<quint32> viewIds() const;
    QList<QByteArray> payloads(quint32 command) const;
    // The windows shown and the controller's, as "id x y w h signal" top-most first.
    QStringList shown() const;
    QStringList truth() const;
    // One tick of the panel's timer, driven here; the interval it leaves.
    int tick();
    void select(quint32 id);
    QAction* menuAction(const QStringList& path) const;
    void doubleClick(CVirWnd* v);
    void drop(const QString& text, QPoint at);
    QStringList boxTexts() const;
    // Another operator's client of the same controller.
    CCtrlclt* other();

    SimThread* m_thread = nullptr;
    SimWallController* m_controller = nullptr;
    NestedBoxes* m_boxes = nullptr;
    Host* m_host = nullptr;
    WallPanel* m_panel = nullptr;
    std::unique_ptr<WALL_RESOURCE> m_wall;
    USER_RESOURE m_userRecord;
    USER_RESOURE* m_user = &m_userRecord;
    QVector<SIGNAL_RESOURCE*> m_signals;
    QVector<CGetImage*> m_clientList;
    QVector<CGetImage*>* m_clients = &m_clientList;
    CCtrlclt* m_other = nullptr;
};

void TestWallPanel::initTestCase()
{
    registerImageReferenceType();
    WallPanel::setIntervals(kKeepAliveMs, kReconnectMs, kBudgetMinuteMs);
    m_thread = new SimThread;
    m_controller = m_thread->create<SimWallController>();
    QVERIFY(m_controller->listen(SimAddress::node(1), SimWallController::kPort));
    m_userRecord.id = QUuid::createUuid();
    m_userRecord.name = QStringLiteral("admin");
    m_signals << signal(QStringLiteral("主席台电脑"), 1, QStringLiteral("127.0.0.41"), 0)
              << signal(QStringLiteral("大厅摄像机"), 2, QStringLiteral("127.0.0.42"), 1)
              << signal(QStringLiteral("广播音频"), 6);
}

void TestWallPanel::init()
{
    // A test may set waits of its own.
    WallPanel::setIntervals(kKeepAliveMs, kReconnectMs, kBudgetMinuteMs);
    CCtrlclt::setWaitsForTest(0, kSubscribeMs);
    m_controller->clearFaults();
    m_controller->clearRequests();
    m_controller->setWindows({});
    m_controller->setAccepting(true);
    m_controller->setStrategy(SimWallController::Strategy::Prompt);
    m_boxes = new NestedBoxes;
}

void TestWallPanel::cleanup()
{
    delete m_other;
    m_other = nullptr;
    m_clientList.clear();
    delete m_host;
    m_host = nullptr;
    m_panel = nullptr;
    m_wall.reset();
    delete m_boxes;
    m_boxes = nullptr;
    QTRY_COMPARE(m_controller->connectionCount(), 0);
}

void TestWallPanel::cleanupTestCase()
{
    qDeleteAll(m_signals);
    m_controller->shutdown();
    delete m_thread;
}

QByteArray TestWallPanel::record(quint32 id, const Rect& r, const SIGNAL_RESOURCE* s) const
{
    if (!s)
        s = m_signals.at(int(id % 2));
    SimWallController::Window w;
    w.signalType = s->signalType;
    w.winId = id;
    w.x = r.x;
    w.y = r.y;
    w.w = r.w;
    w.h = r.h;
    w.userId = m_userRecord.id;
    w.signalId = s->id;
    w.cmd = QByteArray(reinterpret_cast<const char*>(s->cmd), int(sizeof(s->cmd)));
    return SimWallController::record(w);
}

void TestWallPanel::setWindows(const QList<QPair<quint32, Rect>>& windows, const SIGNAL_RESOURCE* s)
{
    QList<QByteArray> records;
    for (const auto& w : windows)
        records.append(record(w.first, w.second, s));
    m_controller->setWindows(records);
}

void TestWallPanel::showWall(QSize size, quint16 unitWidth, quint16 unitHeight, bool visible)
{
    m_host = new Host(size);
    m_panel = m_host->panel;
    m_panel->setContext(&m_user, &m_signals, &m_clients);
    m_panel->setAcceptDrops(true); // as the operation page's form sets it
    m_wall = wall(2, 2, unitWidth, unitHeight, SimAddress::nodeText(1));
    if (visible) {
        m_host->host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_host->host));
    }
    WALL_RESOURCE* w = m_wall.get();
    m_panel->setWall(&w);
    QVERIFY(m_panel->isConnected());
    QTRY_COMPARE(m_controller->subscriberCount(), 1);
}

CVirWnd* TestWallPanel::view(quint32 id) const
{
    for (CVirWnd* v : m_panel->windows())
        if (v->m_info->winId == id)
            return v;
    return nullptr;
}

QList<quint32> TestWallPanel::viewIds() const
{
    QList<quint32> ids;
    for (CVirWnd* v : m_panel->windows())
        ids.append(v->m_info->winId);
    return ids;
}

QList<QByteArray> TestWallPanel::payloads(quint32 command) const
{
    QList<QByteArray> out;
    for (const SimRequest& r : m_controller->requests(command))
        out.append(payloadOf(r));
    return out;
}

QStringList TestWallPanel::shown() const
{
    return shownWindows(m_panel);
}

QStringList TestWallPanel::truth() const
{
    return controllerWindows(m_controller);
}

int TestWallPanel::tick()
{
    m_panel->timerTimeout();
    return m_panel->timer()->interval();
}

void TestWallPanel::select(quint32 id)
{
    CVirWnd* v = view(id);
    QVERIFY(v);
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(v->width() / 2, v->height() / 2));
    QCOMPARE(m_panel->selected(), v);
}

QAction* TestWallPanel::menuAction(const QStringList& path) const
{
    QMenu* menu = m_panel->contextMenu();
    for (int i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == path.at(i))
                found = a;
        if (!found)
            return nullptr;
        if (i + 1 == path.size())
            return found;
        menu = found->menu();
        if (!menu)
            return nullptr;
    }
    return nullptr;
}

void TestWallPanel::doubleClick(CVirWnd* v)
{
    // What a real double-click delivers: press, release, double-click, release.
    const QPoint at(v->width() / 2, v->height() / 2);
    QPointer<CVirWnd> guard(v);
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, at);
    if (guard)
        QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, at);
}

void TestWallPanel::drop(const QString& text, QPoint at)
{
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_panel, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_panel, &event);
}

QStringList TestWallPanel::boxTexts() const
{
    QStringList texts;
    for (const MessageBoxes::Box& box : m_boxes->boxes) {
        if (box.title != QStringLiteral("提示")
            || MessageBoxRecorder::buttonTexts(box) != QStringList{QStringLiteral("是(Y)")})
            texts << QStringLiteral("unexpected box ") + box.title;
        texts << box.text;
    }
    return texts;
}

CCtrlclt* TestWallPanel::other()
{
    if (!m_other) {
        m_other = new CCtrlclt;
        if (!m_other->connectTcpServer(SimAddress::nodeText(1), SimWallController::kPort))
            qWarning("the other client did not connect");
    }
    return m_other;
}

// ------------------------------------------------------------------ list

void TestWallPanel::windowListOnConnect()
{
    setWindows({{3, {1920, 0, 1920, 1080}}, {2, {0, 1080, 960, 540}}, {1, {100, 100, 1000, 300}}});
    showWall(QSize(401, 301));
    QCOMPARE(viewIds(), (QList<quint32>{3, 2, 1}));
    QVERIFY(!m_panel->selected());
    // The first listed window was created last and lies on top.
    const QList<CVirWnd*> stacked = m_host->panel->findChildren<CVirWnd*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(stacked.last(), view(3));
    QCOMPARE(stacked.first(), view(1));
    // Panel geometry at 9.6 by 7.2 wall pixels per panel pixel; titles from the signals.
    QCOMPARE(view(3)->geometry(), QRect(200, 0, 200, 150));
    QCOMPARE(view(1)->geometry(), QRect(10, 14, 104, 42));
    QCOMPARE(view(1)->m_name, m_signals.at(1)->name);
    QCOMPARE(view(2)->m_name, m_signals.at(0)->name);
    QVERIFY(view(1)->isVisible());
    QCOMPARE(m_controller->requestCount(SimWallController::WinEnum), 1);
    // Subscribed before the list was asked for: nothing changed between the
    // two goes by unseen.
    QList<quint32> order;
    for (const SimRequest& r : m_controller->requests())
        if (r.command == SimWallController::MsgReport || r.command == SimWallController::WinEnum)
            order.append(r.command);
    QCOMPARE(order, (QList<quint32>{SimWallController::MsgReport, SimWallController::WinEnum}));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanel::connectFailures_data()
{
    QTest::addColumn<bool>("withMaster");
    QTest::addColumn<bool>("listRefused");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("no master node") << false << false << QStringList{QStringLiteral("操作失败！")};
    QTest::newRow("list refused") << true << true << QStringList();
}

void TestWallPanel::connectFailures()
{
    QFETCH(bool, withMaster);
    QFETCH(bool, listRefused);
    QFETCH(QStringList, boxes);

    setWindows({{1, {0, 0, 960, 540}}});
    if (listRefused)
        m_controller->script(SimFault::failWith(SimWallController::WinEnum, 1, false));
    m_host = new Host(QSize(401, 301));
    m_panel = m_host->panel;
    m_panel->setContext(&m_user, &m_signals, &m_clients);
    m_wall = wall(2, 2, 1920, 1080, withMaster ? SimAddress::nodeText(1) : QString());
    WALL_RESOURCE* w = m_wall.get();
    m_panel->setWall(&w);
    QVERIFY(!m_panel->isConnected());
    QVERIFY(m_panel->windows().isEmpty());
    QCOMPARE(boxTexts(), boxes);
    QVERIFY(m_panel->timer()->isActive());
    // The same wall again does nothing at all.
    m_panel->setWall(&w);
    QCOMPARE(m_boxes->boxes.size(), boxes.size());
    if (withMaster) {
        // The retries are silent and reach the list once it is given.
        QTRY_VERIFY(m_panel->isConnected());
        QCOMPARE(viewIds(), QList<quint32>{1});
        QCOMPARE(m_panel->selected(), view(1));
    }
    QCOMPARE(m_boxes->boxes.size(), boxes.size());
}

// -------------------------------------------------------------- commands

void TestWallPanel::commands_data()
{
    QTest::addColumn<quint32>("selectId");
    QTest::addColumn<QStringList>("menuPath");
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<quint32>>("idsAfter");

    // Wall 3840 x 2160 on a panel of 401 x 301 with 2 x 2 grid cells per unit;
    // windows 3 (top), 2, 1 as set up in commands().
    const QList<quint32> order{3, 2, 1};
    struct Row {
        const char* name;
        quint32 select;
        QStringList path;
        quint32 command;
        QByteArray payload;
        QList<quint32> ids;
    };
    const QList<Row> rows = {
        {"close selected", 2, {"关闭选中"}, 162, le32(2), {3, 1}},
        {"close all", 2, {"关闭所有"}, 163, QByteArray(), {}},
        {"layer top", 1, {"窗口层级", "置顶"}, 165, le32(1) + le32(1), {1, 3, 2}},
        {"layer bottom", 3, {"窗口层级", "置底"}, 165, le32(3) + le32(0), {2, 1, 3}},
        {"whole wall", 1, {"大小", "全墙"}, 164, movePayload(1, {0, 0, 3840, 2160}), {1, 3, 2}},
        {"one unit", 2, {"大小", "1个单元"}, 164, movePayload(2, {0, 1080, 1920, 1080}), {2, 3, 1}},
        {"quarter unit", 1, {"大小", "1/4个单元"}, 164, movePayload(1, {700, 300, 960, 540}), {1, 3, 2}},
        {"ninth unit", 1, {"大小", "1/9个单元"}, 164, movePayload(1, {700, 300, 640, 360}), {1, 3, 2}},
        {"sixteenth unit", 1, {"大小", "1/16个单元"}, 164, movePayload(1, {700, 300, 480, 270}), {1, 3, 2}},
        {"quarter unit kept on the wall", 3, {"大小", "1/4个单元"}, 164,
         movePayload(3, {2880, 1620, 960, 540}), {3, 2, 1}},
        // Aligned rectangles pass through the panel scale like a mouse move.
        {"align top", 1, {"对齐", "上"}, 164, movePayload(1, {701, 0, 998, 598}), {1, 3, 2}},
        {"align bottom", 1, {"对齐", "下"}, 164, movePayload(1, {701, 482, 998, 598}), {1, 3, 2}},
        {"align left", 1, {"对齐", "左"}, 164, movePayload(1, {0, 302, 998, 598}), {1, 3, 2}},
        {"align right", 1, {"对齐", "右"}, 164, movePayload(1, {922, 302, 998, 598}), {1, 3, 2}},
    };
    for (const Row& r : rows) {
        QStringList path;
        for (const QString& p : r.path)
            path << p;
        QTest::addRow("%s accepted", r.name) << r.select << path << r.command << r.payload << r.ids;
        // A refusal changes nothing on the panel.
        QTest::addRow("%s refused", r.name) << r.select << path << r.command << r.payload << order;
    }
}

void TestWallPanel::commands()
{
    QFETCH(quint32, selectId);
    QFETCH(QStringList, menuPath);
    QFETCH(quint32, command);
    QFETCH(QByteArray, payload);
    QFETCH(QList<quint32>, idsAfter);
    const bool refused = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("refused"));

    setWindows({{3, {3000, 1800, 800, 300}}, {2, {100, 1200, 500, 300}}, {1, {700, 300, 1000, 600}}});
    showWall(QSize(401, 301));
    m_panel->clickWallGrid(2);
    select(selectId);
    const QMap<quint32, QRect> before{{1, view(1)->geometry()}, {2, view(2)->geometry()}, {3, view(3)->geometry()}};
    if (refused)
        m_controller->script(SimFault::failWith(command, 1, false));

    QAction* action = menuAction(menuPath);
    QVERIFY(action);
    action->trigger();

    QCOMPARE(payloads(command), QList<QByteArray>{payload});
    QCOMPARE(viewIds(), idsAfter);
    if (refused) {
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("操作失败！")});
        for (quint32 id : idsAfter)
            QCOMPARE(view(id)->geometry(), before.value(id));
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    if (command == SimWallController::WinMove) {
        // The view takes the rectangle sent, comes to the top and is selected.
        const quint32 id = idsAfter.first();
        bool ok = false;
        const Rect sent{qint32(SimBytes::u32(payload, 4, &ok)), qint32(SimBytes::u32(payload, 8)),
                        SimBytes::u32(payload, 12), SimBytes::u32(payload, 16)};
        QCOMPARE(rectOf(view(id)->m_info->rect), sent);
        QRECT image;
        m_panel->wallToPanel(view(id)->m_info->rect, image);
        QCOMPARE(view(id)->geometry(), QRect(image.x, image.y, image.w, image.h));
        QCOMPARE(m_panel->selected(), view(id));
    }
    // The controller's own notice of the change finds the panel in that
    // state. A window opened after it, as a marker, shows that the notice
    // has been handled.
    m_controller->notify(SimWallController::WinOpen, record(99, {0, 0, 960, 540}, m_signals.at(0)));
    QTRY_VERIFY(view(99));
    QCOMPARE(viewIds(), QList<quint32>{99} + idsAfter);
    if (command != SimWallController::WinMove)
        QCOMPARE(m_controller->windowIds(), idsAfter);
}

void TestWallPanel::mouseMovesAreKeptOnTheWall_data()
{
    QTest::addColumn<Rect>("reported");
    QTest::addColumn<Rect>("sent");
    // One wall pixel per panel pixel.
    QTest::newRow("past the right edge") << Rect{3000, 100, 1920, 1080} << Rect{1920, 100, 1920, 1080};
    QTest::newRow("before the top-left") << Rect{-50, -20, 800, 600} << Rect{0, 0, 800, 600};
    QTest::newRow("wider than the wall") << Rect{100, 0, 5000, 600} << Rect{0, 0, 5000, 600};
    QTest::newRow("past the bottom") << Rect{10, 2000, 400, 300} << Rect{10, 1860, 400, 300};
}

void TestWallPanel::mouseMovesAreKeptOnTheWall()
{
    QFETCH(Rect, reported);
    QFETCH(Rect, sent);

    setWindows({{1, {700, 300, 1000, 600}}});
    showWall(QSize(3841, 2161), 1920, 1080, false);
    QCOMPARE(m_panel->cellWidth(), 1920.f);
    m_panel->moveWindow(1, QRECT(reported.x, reported.y, int(reported.w), int(reported.h)));
    QCOMPARE(payloads(SimWallController::WinMove), QList<QByteArray>{movePayload(1, sent)});
    QCOMPARE(rectOf(view(1)->m_info->rect), sent);

    // Refused: the view stays where the operator left it.
    m_controller->script(SimFault::failWith(SimWallController::WinMove, 1, false));
    view(1)->move(5, 5);
    m_panel->moveWindow(1, QRECT(5, 5, 100, 100));
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("操作失败！")});
    QCOMPARE(view(1)->pos(), QPoint(5, 5));
    QCOMPARE(rectOf(view(1)->m_info->rect), sent);
}

void TestWallPanel::unchangedGeometrySendsNothing()
{
    // With 9.6 wall pixels per panel pixel, x 640 shows as 67, which reads back as 643.
    setWindows({{1, {640, 360, 640, 360}}});
    showWall(QSize(401, 301));
    const QRect shown = view(1)->geometry();
    m_panel->moveWindow(1, QRECT(shown.x(), shown.y(), shown.width(), shown.height()));
    QVERIFY(payloads(SimWallController::WinMove).isEmpty());
    QCOMPARE(rectOf(view(1)->m_info->rect), (Rect{640, 360, 640, 360}));
    // One pixel further is a move.
    m_panel->moveWindow(1, QRECT(shown.x() + 1, shown.y(), shown.width(), shown.height()));
    QCOMPARE(payloads(SimWallController::WinMove).size(), 1);
}

void TestWallPanel::subUnitSizes_data()
{
    QTest::addColumn<int>("unitWidth");
    QTest::addColumn<int>("unitHeight");
    QTest::addColumn<int>("div");
    QTest::addColumn<Rect>("window");
    QTest::addColumn<Rect>("sent");
    QTest::newRow("1/9 of 1920 x 1080") << 1920 << 1080 << 3 << Rect{700, 300, 100, 100} << Rect{700, 300, 640, 360};
    QTest::newRow("1/16 of 1920 x 1080") << 1920 << 1080 << 4 << Rect{700, 300, 100, 100} << Rect{700, 300, 480, 270};
    QTest::newRow("1/9 of 1366 x 768") << 1366 << 768 << 3 << Rect{10, 20, 100, 100} << Rect{10, 20, 455, 256};
    QTest::newRow("kept inside on the right") << 1920 << 1080 << 2 << Rect{3500, 0, 100, 100} << Rect{2880, 0, 960, 540};
    QTest::newRow("kept inside at the bottom") << 1920 << 1080 << 4 << Rect{0, 2100, 50, 50} << Rect{0, 1890, 480, 270};
    QTest::newRow("kept inside from the left") << 1920 << 1080 << 3 << Rect{-300, -10, 900, 90} << Rect{0, 0, 640, 360};
}

void TestWallPanel::subUnitSizes()
{
    QFETCH(int, unitWidth);
    QFETCH(int, unitHeight);
    QFETCH(int, div);
    QFETCH(Rect, window);
    QFETCH(Rect, sent);

    setWindows({{1, window}});
    showWall(QSize(401, 301), quint16(unitWidth), quint16(unitHeight));
    select(1);
    tagWINPOSITION current = view(1)->m_info->rect;
    QVERIFY(m_panel->setSubUnitSize(current, div));
    QCOMPARE(payloads(SimWallController::WinMove), QList<QByteArray>{movePayload(1, sent)});
    QCOMPARE(rectOf(view(1)->m_info->rect), sent);
}

void TestWallPanel::closeAllWithoutWindows()
{
    showWall(QSize(401, 301));
    m_panel->clickWindowCloseall();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_controller->requestCount(SimWallController::WinCloseAll), 0);
    m_panel->disconnectWall();
    m_panel->clickWindowCloseall();
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("操作失败！")});
    QCOMPARE(m_controller->requestCount(SimWallController::WinCloseAll), 0);
}

void TestWallPanel::commandsWithoutSelectionDoNothing()
{
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    QVERIFY(!m_panel->selected());
    const QList<void (WallPanel::*)()> commands = {
        &WallPanel::clickWindowClose,     &WallPanel::clickWindowLayert,    &WallPanel::clickWindowLayerb,
        &WallPanel::clickWindowMax,       &WallPanel::clickWindowSize1,     &WallPanel::clickWindowSize2,
        &WallPanel::clickWindowSize3,     &WallPanel::clickWindowSize4,     &WallPanel::clickWindowTopAlign,
        &WallPanel::clickWindowBotAlign,  &WallPanel::clickWindowLeftAlign, &WallPanel::clickWindowRightAlign};
    for (auto command : commands)
        (m_panel->*command)();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_controller->requests().size(), m_controller->requestCount(SimWallController::WinEnum)
                                                  + m_controller->requestCount(SimWallController::MsgReport)
                                                  + m_controller->requestCount(SimWallController::KeepAlive));
    QCOMPARE(viewIds(), QList<quint32>{1});
}

void TestWallPanel::rightClickOnEmptyPlaceKeepsTheSelection()
{
    setWindows({{2, {1920, 0, 960, 540}}, {1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    select(1);
    QMenu* menu = m_panel->contextMenu();
    connect(menu, &QMenu::aboutToShow, menu, [menu] { QTimer::singleShot(0, menu, &QMenu::close); });
    m_panel->contextMenuRequest(QPoint(300, 250));
    QCOMPARE(m_panel->selected(), view(1));
    // On a window, that window is chosen.
    m_panel->contextMenuRequest(view(2)->geometry().center());
    QCOMPARE(m_panel->selected(), view(2));
    m_panel->contextMenuRequest(QPoint(300, 250));
    menuAction({QStringLiteral("关闭选中")})->trigger();
    QCOMPARE(payloads(SimWallController::WinClose), QList<QByteArray>{le32(2)});
    QCOMPARE(viewIds(), QList<quint32>{1});
    QVERIFY(!m_panel->selected());
}

void TestWallPanel::pressingAViewSelectsIt()
{
    setWindows({{2, {1920, 0, 960, 540}}, {1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    select(1);
    QVERIFY(view(1)->isActive());
    select(2);
    QVERIFY(view(2)->isActive());
    QVERIFY(!view(1)->isActive());
    // A click without a drag moves nothing.
    QVERIFY(payloads(SimWallController::WinMove).isEmpty());
}

// ----------------------------------------------------- expand and restore

void TestWallPanel::doubleClickExpandsAndRestores_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<Rect>("window");
    QTest::addColumn<Rect>("expanded");
    // Wall 3840 x 2160 on a panel of 401 x 301.
    QTest::newRow("2 x 2 grid, one cell row") << 2 << Rect{100, 100, 1000, 300} << Rect{0, 0, 1920, 540};
    QTest::newRow("2 x 2 grid, two cell rows") << 2 << Rect{100, 100, 1000, 500} << Rect{0, 0, 1920, 1080};
    // 1280 shows as 133 pixels, which read back as 1277.
    QTest::newRow("3 x 3 grid, drifting image") << 3 << Rect{100, 100, 1000, 300} << Rect{0, 0, 1280, 720};
}

void TestWallPanel::doubleClickExpandsAndRestores()
{
    QFETCH(int, grid);
    QFETCH(Rect, window);
    QFETCH(Rect, expanded);

    setWindows({{1, window}});
    showWall(QSize(401, 301));
    m_panel->clickWallGrid(grid);
    CVirWnd* v = view(1);

    doubleClick(v);
    QCOMPARE(payloads(SimWallController::WinMove), QList<QByteArray>{movePayload(1, expanded)});
    QVERIFY(v->m_expanded);
    QCOMPARE(rectOf(v->m_info->rect), expanded);

    doubleClick(v);
    QCOMPARE(payloads(SimWallController::WinMove),
             (QList<QByteArray>{movePayload(1, expanded), movePayload(1, window)}));
    QVERIFY(!v->m_expanded);
    QCOMPARE(rectOf(v->m_info->rect), window);
    QVERIFY(m_boxes->boxes.isEmpty());

    // Only the left button expands.
    QTest::mouseDClick(v, Qt::RightButton);
    m_panel->dclickWindow(v, Qt::RightButton);
    QCOMPARE(payloads(SimWallController::WinMove).size(), 2);
}

// --------------------------------------------------------- drag and drop

void TestWallPanel::dropOpensThenChangesSource()
{
    showWall(QSize(401, 301));
    m_panel->clickWallGrid(2);
    const SIGNAL_RESOURCE* first = m_signals.at(0);
    const SIGNAL_RESOURCE* second = m_signals.at(1);

    // Grid cell (1, 1) of unit (1, 0): panel (100, 225), wall (960, 1620, 960, 540).
    drop(first->id.toString(), QPoint(150, 260));
    const QList<QByteArray> opened = payloads(SimWallController::WinOpen);
    QCOMPARE(opened.size(), 1);
    const SimWallController::Window sentWindow = SimWallController::window(opened.first());
    QCOMPARE(opened.first().size(), 320);
    QCOMPARE(sentWindow.signalType, first->signalType);
    QCOMPARE(sentWindow.winId, 0u);
    QCOMPARE((Rect{sentWindow.x, sentWindow.y, sentWindow.w, sentWindow.h}), (Rect{960, 1620, 960, 540}));
    QCOMPARE(sentWindow.userId, m_userRecord.id);
    QCOMPARE(sentWindow.signalId, first->id);
    QCOMPARE(sentWindow.cmd, QByteArray(reinterpret_cast<const char*>(first->cmd), 256));
    QCOMPARE(SimBytes::u32(opened.first(), 24), 0u); // reserved
    QCOMPARE(SimBytes::u32(opened.first(), 44), 0u); // reserved2

    QCOMPARE(viewIds(), QList<quint32>{1});
    CVirWnd* v = view(1);
    QCOMPARE(v->geometry(), QRect(100, 225, 100, 75));
    QCOMPARE(v->m_name, first->name);
    QCOMPARE(m_panel->selected(), v);

    // A drop on the window changes its source.
    drop(second->id.toString(), QPoint(160, 270));
    const QList<QByteArray> changed = payloads(SimWallController::WinChangeSource);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().size(), 280);
    QCOMPARE(qint32(SimBytes::u32(changed.first(), 0)), second->signalType);
    QCOMPARE(SimBytes::u32(changed.first(), 4), 1u);
    QCOMPARE(SimBytes::uuid(changed.first(), 8), second->id);
    QCOMPARE(changed.first().mid(24), QByteArray(reinterpret_cast<const char*>(second->cmd), 256));
    QCOMPARE(v->m_name, second->name);
    QCOMPARE(v->m_info->signalId, second->id);
    QCOMPARE(v->m_info->signalType, second->signalType);

    // The controller's notices of both changes add nothing: a move of
    // another client, notified after them, is the last thing that arrives.
    tagWINPOSITION r{0, 0, 960, 540};
    QVERIFY(other()->WinMove(1, r));
    QTRY_COMPARE(rectOf(v->m_info->rect), rectOf(r));
    QCOMPARE(viewIds(), QList<quint32>{1});
    QCOMPARE(v->m_name, second->name);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanel::refusedDrops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("sent");
    QTest::newRow("unknown id") << QUuid::createUuid().toString() << QPoint(50, 50) << QStringLiteral("操作失败") << 0;
    QTest::newRow("not an id") << QStringLiteral("主席台电脑") << QPoint(50, 50) << QStringLiteral("操作失败") << 0;
    QTest::newRow("null id") << QUuid().toString() << QPoint(50, 50) << QStringLiteral("操作失败") << 0;
    QTest::newRow("audio signal") << QStringLiteral("audio") << QPoint(50, 50) << QStringLiteral("禁止操作") << 0;
    QTest::newRow("outside the cells") << QStringLiteral("video") << QPoint(400, 300) << QStringLiteral("操作失败！") << 0;
    QTest::newRow("open refused") << QStringLiteral("video") << QPoint(50, 50) << QStringLiteral("操作失败！") << 1;
}

void TestWallPanel::refusedDrops()
{
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    QFETCH(QString, box);
    QFETCH(int, sent);

    if (text == QLatin1String("audio"))
        text = m_signals.at(2)->id.toString();
    else if (text == QLatin1String("video"))
        text = m_signals.at(0)->id.toString();
    showWall(QSize(401, 301));
    m_controller->script(SimFault::failWith(SimWallController::WinOpen, 1, false));
    drop(text, at);
    QCOMPARE(boxTexts(), QStringList{box});
    QCOMPARE(m_controller->requestCount(SimWallController::WinOpen), sent);
    QVERIFY(m_panel->windows().isEmpty());
}

// ---------------------------------------------------------- notifications

void TestWallPanel::notificationsOfAnotherClient()
{
    setWindows({{2, {1920, 0, 960, 540}}, {1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    CCtrlclt* them = other();

    tagWININFO opened = windowInfo(m_signals.at(1), {0, 1080, 1920, 1080});
    QVERIFY(them->WinOpen(&opened));
    QCOMPARE(opened.winId, 3u);
    QTRY_COMPARE(viewIds(), (QList<quint32>{3, 2, 1}));
    QCOMPARE(view(3)->m_name, m_signals.at(1)->name);
    QCOMPARE(view(3)->geometry(), QRect(0, 150, 200, 150));

    // A source this panel does not know leaves the title empty.
    const std::unique_ptr<SIGNAL_RESOURCE> stranger(signal(QStringLiteral("别处的信号"), 1));
    tagWININFO foreign = windowInfo(stranger.get(), {1920, 1080, 960, 540});
    QVERIFY(them->WinOpen(&foreign));
    QTRY_COMPARE(viewIds(), (QList<quint32>{4, 3, 2, 1}));
    QVERIFY(view(4)->m_name.isEmpty());
    QVERIFY(them->WinClose(4));
    QTRY_COMPARE(viewIds(), (QList<quint32>{3, 2, 1}));
    // The closed window's id is free again: a move for it changes nothing,
    // and a window given that id anew is shown.
    m_controller->notify(164, movePayload(4, {0, 0, 960, 540}));
    m_controller->notify(SimWallController::WinOpen, record(4, {1920, 0, 960, 540}, m_signals.at(0)));
    QTRY_COMPARE(viewIds(), (QList<quint32>{4, 3, 2, 1}));
    QCOMPARE(view(4)->geometry(), QRect(200, 0, 100, 75));
    m_controller->notify(SimWallController::WinClose, le32(4));
    QTRY_COMPARE(viewIds(), (QList<quint32>{3, 2, 1}));

    // A move raises and selects the window.
    tagWINPOSITION r{960, 540, 960, 540};
    QVERIFY(them->WinMove(1, r));
    QTRY_COMPARE(viewIds(), (QList<quint32>{1, 3, 2}));
    QCOMPARE(view(1)->geometry(), QRect(100, 75, 100, 75));
    QCOMPARE(m_panel->selected(), view(1));

    QVERIFY(them->WinLayerSet(1, 0));
    QTRY_COMPARE(viewIds(), (QList<quint32>{3, 2, 1}));
    QVERIFY(them->WinLayerSet(2, 1));
    QTRY_COMPARE(viewIds(), (QList<quint32>{2, 3, 1}));
    QCOMPARE(m_panel->selected(), view(2));

    tagCHANGEWININFO change;
    change.signalType = m_signals.at(0)->signalType;
    change.winId = 3;
    change.signalId = m_signals.at(0)->id;
    QVERIFY(them->WinChangeSource(&change));
    QTRY_COMPARE(view(3)->m_name, m_signals.at(0)->name);
    QCOMPARE(view(3)->m_info->signalId, m_signals.at(0)->id);

    QVERIFY(them->WinClose(2));
    QTRY_COMPARE(viewIds(), (QList<quint32>{3, 1}));
    QVERIFY(!m_panel->selected());

    QVERIFY(them->WinCloseAll());
    QTRY_VERIFY(m_panel->windows().isEmpty());
    QVERIFY(m_panel->findChildren<CVirWnd*>().isEmpty());
    // So are the ids of all of them.
    m_controller->notify(SimWallController::WinOpen, record(1, {0, 0, 960, 540}, m_signals.at(0)));
    QTRY_COMPARE(viewIds(), QList<quint32>{1});
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanel::notificationsThatChangeNothing()
{
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    // Ids no view has, types the panel does not act on, a source without a
    // name: each buffer is freed and nothing changes.
    m_controller->notify(162, le32(99));
    m_controller->notify(164, movePayload(99, {1, 2, 3, 4}));
    m_controller->notify(165, le32(99) + le32(1));
    m_controller->notify(166, le32(1) + le32(0));
    m_controller->notify(171, QByteArray(304, '\0'));
    QByteArray change = le32(2) + le32(1);
    SimBytes::putUuid(change, QUuid::createUuid());
    change.append(QByteArray(256, '\0'));
    m_controller->notify(167, change);
    // A marker that is acted on: everything before it has been handled.
    m_controller->notify(164, movePayload(1, {960, 0, 960, 540}));
    QTRY_COMPARE(view(1)->geometry(), QRect(100, 0, 100, 75));
    QCOMPARE(viewIds(), QList<quint32>{1});
    QCOMPARE(view(1)->m_name, m_signals.at(1)->name);
    QCOMPARE(view(1)->m_info->signalType, 2);

    // Straight into the slot, as the notification thread does.
    m_panel->masterNotify(162, nullptr);
    m_panel->masterNotify(400, new char[4]{});
    QCOMPARE(viewIds(), QList<quint32>{1});
}

void TestWallPanel::anIdListedTwiceMeansItsFrontMostView()
{
    const Rect a{0, 0, 960, 540};
    const Rect b{960, 0, 960, 540};
    setWindows({{5, a}, {5, b}, {6, {0, 540, 960, 540}}});
    showWall(QSize(401, 301));
    QCOMPARE(viewIds(), (QList<quint32>{5, 5, 6}));
    // The front one of the two goes to the bottom: the other is now the
    // front-most with that id, and a move of it moves that one.
    m_controller->notify(165, le32(5) + le32(0));
    QTRY_COMPARE(viewIds(), (QList<quint32>{5, 6, 5}));
    CVirWnd* front = m_panel->windows().first();
    CVirWnd* back = m_panel->windows().last();
    QCOMPARE(rectOf(front->m_info->rect), b);
    const Rect moved{1920, 1080, 480, 270};
    m_controller->notify(164, movePayload(5, moved));
    QTRY_COMPARE(rectOf(front->m_info->rect), moved);
    QCOMPARE(rectOf(back->m_info->rect), a);
    QCOMPARE(m_panel->windows().first(), front);
    // A close takes the front-most too.
    m_controller->notify(SimWallController::WinClose, le32(5));
    QTRY_COMPARE(viewIds(), (QList<quint32>{6, 5}));
    QCOMPARE(m_panel->windows().last(), back);
}

void TestWallPanel::windowListIsBounded_data()
{
    // The bound in figures: a wall shows 1,024 windows at most.
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("shown");
    QTest::newRow("an ordinary wall") << 16 << 16;
    QTest::newRow("one past the bound") << 1025 << 1024;
    QTest::newRow("20,000") << 20000 << 1024;
}

void TestWallPanel::windowListIsBounded()
{
    QFETCH(int, listed);
    QFETCH(int, shown);
    QList<QByteArray> records;
    for (int i = 0; i < listed; ++i)
        records.append(record(quint32(i + 1), {(i % 4) * 960, (i / 4 % 4) * 540, 960, 540}, nullptr));
    m_controller->setWindows(records);
    g_overfullWarnings = 0;
    g_previousHandler = qInstallMessageHandler(countingHandler);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

    showWall(QSize(401, 301));
    // The top-most, in the controller's order.
    QList<quint32> expected;
    for (int i = 0; i < shown; ++i)
        expected.append(quint32(i + 1));
    QCOMPARE(viewIds(), expected);
    QCOMPARE(g_overfullWarnings, listed > shown ? 1 : 0);
    // Every view shows the one no-signal picture.
    QVERIFY(!view(1)->picture().isNull());
    QCOMPARE(view(quint32(shown))->picture().cacheKey(), view(1)->picture().cacheKey());

    // Said once for the wall, however often the list is read again.
    m_panel->clickWindowRefresh();
    QCOMPARE(viewIds(), expected);
    QCOMPARE(g_overfullWarnings, listed > shown ? 1 : 0);
}

void TestWallPanel::windowsOpenedPastTheBoundAreNotShown()
{
    showWall(QSize(401, 301));
    g_overfullWarnings = 0;
    g_previousHandler = qInstallMessageHandler(countingHandler);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

    constexpr int Opened = 4000;
    m_controller->pushOpened(Opened, 1);
    // The window's thread is busy meanwhile.
    QThread::msleep(1000);
    // Slow on a busy machine; fails only once neither the controller sends
    // nor the panel takes windows.
    QVERIFY(SimWait::whileProgressing(
        [&] { return m_panel->windows().size() >= WallPanel::kMaxWindows && !m_controller->flooding(); },
        [&] { return qint64(m_panel->windows().size()) + m_controller->floodedCount(); }));
    QCOMPARE(m_controller->floodedCount(), qint64(Opened));
    // A close after them: once it is handled, so are they.
    QVERIFY(view(1));
    m_controller->notify(SimWallController::WinClose, le32(1));
    QTRY_VERIFY_WITH_TIMEOUT(!view(1), 60000);
    QList<quint32> expected;
    for (quint32 id = WallPanel::kMaxWindows; id >= 2; --id)
        expected.append(id);
    QCOMPARE(viewIds(), expected);
    QCOMPARE(g_overfullWarnings, 1);

    // Room again: the next window opened is shown, on top.
    m_controller->notify(SimWallController::WinOpen, record(5000, {0, 0, 960, 540}, nullptr));
    QTRY_VERIFY(view(5000));
    QCOMPARE(viewIds().first(), 5000u);
    QCOMPARE(m_panel->windows().size(), WallPanel::kMaxWindows);
    QCOMPARE(g_overfullWarnings, 1);
}

void TestWallPanel::waitingMovesKeepOpensClosesAndOrder()
{
    setWindows({{1, {0, 0, 960, 540}}, {2, {960, 0, 960, 540}}, {3, {0, 540, 960, 540}}});
    showWall(QSize(401, 301));
    QCOMPARE(viewIds(), (QList<quint32>{1, 2, 3}));
    // Pushed while the window's thread is busy: each move raises its
    // window, so window 1, moved again after the opening of 4, ends above it.
    const Rect r1{100, 100, 960, 540};
    const Rect s1{1920, 1080, 1920, 1080};
    const Rect r2{200, 300, 480, 270};
    m_controller->notify(164, movePayload(1, r1));
    m_controller->notify(164, movePayload(2, s1));
    m_controller->notify(SimWallController::WinOpen, record(4, {0, 0, 960, 540}, nullptr));
    m_controller->notify(164, movePayload(1, r2));
    m_controller->notify(SimWallController::WinClose, le32(3));
    QThread::msleep(1000);

    QTRY_COMPARE(viewIds(), (QList<quint32>{1, 4, 2}));
    QCOMPARE(rectOf(view(1)->m_info->rect), r2);
    QCOMPARE(rectOf(view(2)->m_info->rect), s1);
    QCOMPARE(view(1)->geometry(), QRect(21, 42, 50, 38));
    QCOMPARE(m_panel->selected(), view(1));
}

void TestWallPanel::moveFloodEndsWhereTheLastMovesPutIt_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("an ordinary wall") << 16;
    // More windows move than notifications may wait otherwise: they merge
    // per window across everything that waits.
    QTest::newRow("as many windows as a wall shows") << WallPanel::kMaxWindows;
    // Moves of the windows below the ones shown change nothing on screen:
    // they never hold back those of the windows shown.
    QTest::newRow("four times as many windows as a wall shows") << 4 * WallPanel::kMaxWindows;
}

void TestWallPanel::moveFloodEndsWhereTheLastMovesPutIt()
{
    QFETCH(int, count);
    QList<QPair<quint32, Rect>> windows;
    QList<quint32> ids;
    for (quint32 id = 1; id <= quint32(count); ++id) {
        windows.append({id, {int(id % 4) * 960, int(id / 4 % 4) * 540, 960, 540}});
        ids.append(id);
    }
    setWindows(windows);
    showWall(QSize(401, 301));
    QCOMPARE(m_panel->windows().size(), qMin(count, WallPanel::kMaxWindows));
    // The keep-alive plays no part here: a reply slowed by a busy machine
    // must not rebuild the list meanwhile.
    m_panel->timer()->stop();

    // Every window moves three times at least, however busy the machine.
    m_controller->floodMoves(ids, 2000, 3 * count);
    QThread::msleep(1000); // the window's thread is busy for half the flood
    // However slowly a busy machine lets the flood go, it goes on: the wait
    // ends only should the controller stop getting its frames taken.
    QVERIFY(SimWait::whileProgressing([this] { return !m_controller->flooding(); },
                                      [this] { return m_controller->floodedCount(); }));
    QVERIFY(m_controller->floodedCount() > count);
    const QHash<quint32, SimWallController::Rect> last = m_controller->lastMoves();
    QCOMPARE(last.size(), count);
    const auto atLastPlace = [&] {
        for (CVirWnd* v : m_panel->windows()) {
            const SimWallController::Rect want = last.value(v->m_info->winId);
            if (!(rectOf(v->m_info->rect) == Rect{want.x, want.y, want.w, want.h}))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(atLastPlace(), 30000);
    // The last moved lies on top.
    const QList<quint32> shown = viewIds();
    QList<quint32> order;
    for (quint32 id : m_controller->lastMoveOrder())
        if (shown.contains(id))
            order.prepend(id);
    QCOMPARE(shown, order);
    QCOMPARE(m_panel->selected(), view(order.first()));
}

void TestWallPanel::aMoveReadWhileTheListIsReadIsKept()
{
    const Rect a{0, 0, 960, 540};
    setWindows({{1, a}, {2, {960, 0, 960, 540}}});
    showWall(QSize(401, 301));
    m_panel->timer()->stop();
    // The list the refresh reads is taken before window 1 moves, and comes
    // after the move's notification: the notification thread reads the
    // move while no view is shown, and it must still reach the view that
    // the list makes.
    m_controller->script(SimFault::delay(SimWallController::WinEnum, 1500));
    const Rect moved{1920, 1080, 480, 270};
    std::unique_ptr<QThread> mover(QThread::create([this, moved] {
        QThread::msleep(300);
        m_controller->notify(SimWallController::WinMove, movePayload(1, moved));
    }));
    mover->start();
    m_panel->clickWindowRefresh();
    QVERIFY(mover->wait(30000));
    QVERIFY(view(1));
    QTRY_COMPARE(rectOf(view(1)->m_info->rect), moved);
    QCOMPARE(viewIds(), (QList<quint32>{1, 2}));
}

void TestWallPanel::picturesFollowTheSource()
{
    // Clients of the first two signals; their preview hosts do not answer,
    // so the only pictures are the ones sent here.
    std::vector<std::unique_ptr<CGetImage>> owned;
    for (int i = 0; i < 2; ++i) {
        owned.emplace_back(new CGetImage(*m_signals.at(i), nullptr));
        m_clientList.append(owned.back().get());
    }
    CGetImage* first = owned.at(0).get();
    CGetImage* second = owned.at(1).get();
    const auto solid = [](Qt::GlobalColor c) {
        QImage img(64, 36, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    QImage red = solid(Qt::red);
    QImage blue = solid(Qt::blue);
    QImage green = solid(Qt::green);

    QList<QByteArray> records{record(1, {0, 0, 1920, 1080}, m_signals.at(0))};
    m_controller->setWindows(records);
    showWall(QSize(401, 301));
    CVirWnd* v = view(1);
    const auto shown = [v] {
        const QImage image = v->grab().toImage();
        return QColor(image.pixel(image.width() / 2, image.height() - 4));
    };
    const QColor noSignal = shown();
    QVERIFY(noSignal != QColor(Qt::red) && noSignal != QColor(Qt::blue));

    emit first->sendImage(red);
    QCOMPARE(shown(), QColor(Qt::red));
    emit second->sendImage(blue);
    QCOMPARE(shown(), QColor(Qt::red));

    // Another operator gives the window the second signal: the no-signal
    // picture, then only the second client's pictures.
    tagCHANGEWININFO change;
    change.signalType = m_signals.at(1)->signalType;
    change.winId = 1;
    change.signalId = m_signals.at(1)->id;
    QVERIFY(other()->WinChangeSource(&change));
    QTRY_COMPARE(v->m_name, m_signals.at(1)->name);
    QCOMPARE(shown(), noSignal);
    emit first->sendImage(red);
    QCOMPARE(shown(), noSignal);
    emit second->sendImage(blue);
    QCOMPARE(shown(), QColor(Qt::blue));

    // The same change again keeps it with the second client.
    QVERIFY(other()->WinChangeSource(&change));
    // A window opened after the change, as a marker: the change is handled.
    m_controller->notify(SimWallController::WinOpen, record(99, {1920, 1080, 960, 540}, m_signals.at(1)));
    QTRY_VERIFY(view(99));
    emit second->sendImage(green);
    QCOMPARE(shown(), QColor(Qt::green));

    // A source without a client: detached, the last picture stays.
    change.signalType = m_signals.at(2)->signalType;
    change.signalId = m_signals.at(2)->id;
    QVERIFY(other()->WinChangeSource(&change));
    QTRY_COMPARE(v->m_name, m_signals.at(2)->name);
    emit second->sendImage(blue);
    QCOMPARE(shown(), QColor(Qt::green));

    // A window opened on the first signal shows its client's pictures.
    drop(m_signals.at(0)->id.toString(), QPoint(300, 250));
    CVirWnd* opened = view(2);
    QVERIFY(opened);
    emit first->sendImage(red);
    const QImage image = opened->grab().toImage();
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() - 4)), QColor(Qt::red));
}

void TestWallPanel::enlargedWindowGetsASharperFrame()
{
    // A signal with a preview node of its own, whose frames are 480 x 270.
    const std::unique_ptr<SIGNAL_RESOURCE> shown(signal(QStringLiteral("值班电脑"), 1, SimAddress::nodeText(41)));
    auto* node = m_thread->create<SimPreviewNode>();
    node->setChannels({{1, 0, shown->name}});
    const auto stop = qScopeGuard([node] { node->shutdown(); });
    QVERIFY(node->listen(SimAddress::node(41), PictureLink::Port));
    std::unique_ptr<CGetImage> client(new CGetImage(*shown, nullptr));
    m_clientList.append(client.get());

    // A window of a sixteenth of a unit: 50 x 38 panel pixels, served by a
    // frame reduced to a quarter.
    m_controller->setWindows({record(1, {0, 0, 480, 270}, shown.get())});
    showWall(QSize(401, 301));
    CVirWnd* v = view(1);
    QVERIFY(v);
    QCOMPARE(v->size(), QSize(50, 38));
    QList<QSize> sizes;
    QObject recorder;
    connect(client.get(), &PictureClient::sendImage, &recorder, [&sizes](QImage& img) { sizes.append(img.size()); });
    QTRY_VERIFY(sizes.contains(QSize(120, 68)));
    // The node stops at one frame: a sharper picture can then only be that
    // frame decoded again.
    constexpr qint32 last = 100000;
    node->holdFrame(last);
    QTRY_VERIFY(SimPreviewNode::requestedFrameId(node->requests(SimPreviewNode::FrameRequest).last().frame) == last);
    QVERIFY(!sizes.contains(QSize(480, 270)));

    // "全墙": the whole panel, and the whole frame.
    select(1);
    m_panel->clickWindowMax();
    QCOMPARE(v->size(), QSize(400, 300));
    QTRY_VERIFY(sizes.contains(QSize(480, 270)));
}

void TestWallPanel::lostConnectionIsRebuilt()
{
    setWindows({{2, {1920, 0, 960, 540}}, {1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    QCOMPARE(m_panel->timer()->interval(), kKeepAliveMs);
    QTRY_VERIFY(m_controller->requestCount(SimWallController::KeepAlive) >= 2);
    const QList<QByteArray> keepAlive = payloads(SimWallController::KeepAlive);
    QCOMPARE(keepAlive.first(), le32(1688));

    // While the controller refuses new connections, the views are gone and
    // the reconnect attempts follow at the longer interval.
    m_controller->setAccepting(false);
    m_controller->dropConnections();
    QTRY_VERIFY(m_panel->windows().isEmpty());
    QVERIFY(!m_panel->isConnected());
    QTRY_COMPARE(m_panel->timer()->interval(), kReconnectMs);
    QVERIFY(m_boxes->boxes.isEmpty());

    setWindows({{5, {0, 1080, 960, 540}}, {2, {1920, 0, 960, 540}}});
    m_controller->setAccepting(true);
    QTRY_VERIFY(m_panel->isConnected());
    QCOMPARE(viewIds(), (QList<quint32>{5, 2}));
    QCOMPARE(m_panel->selected(), view(5));
    QCOMPARE(m_panel->timer()->interval(), kKeepAliveMs);
    // Notifications flow again.
    QTRY_COMPARE(m_controller->subscriberCount(), 1);
    QVERIFY(other()->WinClose(5));
    QTRY_COMPARE(viewIds(), QList<quint32>{2});
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanel::keepAliveAndReconnectKeepTheirIntervals()
{
    // The usual intervals themselves, the ticks driven here.
    WallPanel::setIntervals(0, 0);
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    m_panel->timer()->stop();
    // A controller that answers at once: a keep-alive every 2 s.
    QCOMPARE(m_panel->timer()->interval(), 2000);
    const int before = m_controller->requestCount(SimWallController::KeepAlive);
    QCOMPARE((QList<int>{tick(), tick(), tick()}), (QList<int>{2000, 2000, 2000}));
    QCOMPARE(m_controller->requestCount(SimWallController::KeepAlive), before + 3);
    // One that refuses connects: the keep-alive that finds the connection
    // gone, then an attempt every 5 s.
    m_controller->setAccepting(false);
    m_controller->dropConnections();
    QCOMPARE((QList<int>{tick(), tick(), tick()}), (QList<int>{2000, 5000, 5000}));
    QVERIFY(!m_panel->isConnected());
    m_controller->setAccepting(true);
    QCOMPARE(tick(), 2000);
    QVERIFY(m_panel->isConnected());
    QCOMPARE(viewIds(), QList<quint32>{1});
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanel::silentControllerIsTriedLessOften_data()
{
    // What the controller does from some point on, whether the panel stays
    // connected to it, and the timer's intervals after the first ticks from
    // then (a keep-alive, then reconnect attempts) where they are the usual
    // ones. The test's own intervals are 2 s and 8 s, and each exchange
    // waits 1 s at most.
    QTest::addColumn<QString>("controller");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QList<int>>("usual");
    const int k = 2000;
    const int r = 8000;
    QTest::newRow("silent") << "silent" << false << QList<int>{};
    QTest::newRow("answering late, inside the wait") << "late" << true << QList<int>{};
    QTest::newRow("slow and prompt in turn") << "alternating" << true << QList<int>{};
    QTest::newRow("trickling") << "trickling" << false << QList<int>{};
    QTest::newRow("refusing: the usual interval") << "refusing" << false << QList<int>{k, r, r, r, r, r};
    QTest::newRow("closing the connection on each request: the usual interval")
        << "closing" << false << QList<int>{k, r, r, r, r, r};
    QTest::newRow("prompt: the keep-alive's interval") << "prompt" << true << QList<int>{k, k, k, k, k, k};
}

void TestWallPanel::silentControllerIsTriedLessOften()
{
    QFETCH(QString, controller);
    QFETCH(bool, connected);
    QFETCH(QList<int>, usual);
    constexpr int WaitMs = 1000;
    constexpr int Ticks = 8;
    WallPanel::setIntervals(2000, 8000);
    CCtrlclt::setWaitsForTest(WaitMs, 0);
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    // The ticks are driven here, one after the other, and what each held
    // and the interval it leaves are read: no tick waits for its time.
    m_panel->timer()->stop();
    QCOMPARE(tick(), 2000);
    using Strategy = SimWallController::Strategy;
    if (controller == "silent") {
        m_controller->setStrategy(Strategy::Silent);
    } else if (controller == "late") {
        SimFault late = SimFault::delay(SimFault::AnyCommand, WaitMs / 2);
        late.times = -1;
        m_controller->script(late);
    } else if (controller == "alternating") {
        m_controller->setStrategy(Strategy::Alternating, WaitMs);
    } else if (controller == "trickling") {
        m_controller->setStrategy(Strategy::Trickle, WaitMs);
    } else if (controller == "closing") {
        m_controller->setStrategy(Strategy::Closing);
    } else if (controller == "refusing") {
        m_controller->setAccepting(false);
        m_controller->dropConnections();
    }
    // The ticks laid out as they would come: each where the interval before
    // it ends, holding the window for what it held here.
    struct Hold {
        qint64 at;
        qint64 ms;
    };
    QList<Hold> holds;
    QList<int> intervals;
    // Whether all the panel has held so far stays within what a controller
    // may hold before it waits longer than usual (no time passes here for
    // it to decay).
    const double allowance = HoldBudget(WallPanel::budgetMinuteMs(), WaitMs + 300).allowanceMs();
    QList<bool> withinAllowance;
    qint64 at = 0;
    for (int i = 0; i < Ticks; ++i) {
        const qint64 before = m_panel->heldMs();
        intervals.append(tick());
        holds.append({at, m_panel->heldMs() - before});
        withinAllowance.append(double(m_panel->heldMs()) <= allowance);
        at += holds.last().ms + intervals.last();
    }
    // And a last one, where the last interval ends, holding the window for
    // as long as an attempt may: a wait and the connect's 300 ms.
    holds.append({at, WaitMs + 300});
    QString said;
    for (int i = 0; i < Ticks; ++i)
        said += QStringLiteral(" %1 ms then %2 ms;").arg(holds.at(i).ms).arg(intervals.at(i));
    qInfo().noquote() << "held then waited:" << said;
    // However the controller answers, it holds the window for no more than
    // a tenth of any minute.
    const qint64 minute = WallPanel::budgetMinuteMs();
    for (const Hold& from : qAsConst(holds)) {
        qint64 held = 0;
        for (const Hold& h : qAsConst(holds))
            if (h.at >= from.at && h.at < from.at + minute)
                held += h.ms;
        QVERIFY2(held <= minute / 10, qPrintable(QStringLiteral("%1 ms held in the minute from %2 ms:%3")
                                                      .arg(held).arg(from.at).arg(said)));
    }
    // A controller that costs little keeps the usual intervals (while a
    // busy machine has not made its answers cost more).
    for (int i = 0; i < usual.size(); ++i)
        if (withinAllowance.at(i))
            QCOMPARE(intervals.at(i), usual.at(i));
    QCOMPARE(m_panel->isConnected(), connected);
    QCOMPARE(m_panel->windows().isEmpty(), !connected);
    QVERIFY(m_boxes->boxes.isEmpty());

    // Answering again: the next attempt connects (or keeps alive), and a
    // prompt answer wipes nothing: the controller is tried again when what
    // it held allows, not sooner.
    m_controller->setStrategy(Strategy::Prompt);
    m_controller->clearFaults();
    m_controller->setAccepting(true);
    const qint64 due = m_panel->msUntilControllerDue();
    const int next = tick();
    QVERIFY(m_panel->isConnected());
    QCOMPARE(viewIds(), QList<quint32>{1});
    const bool cheap = double(m_panel->heldMs()) <= allowance;
    QVERIFY2(next >= due - 1000 && (usual.isEmpty() ? next > 2000 : (next == 2000 || !cheap)),
             qPrintable(QStringLiteral("%1 ms after a prompt answer, %2 ms due before").arg(next).arg(due)));
    // Shown again, the timer keeps to the wait it has come to.
    m_host->host.hide();
    m_host->host.show();
    QVERIFY(m_panel->timer()->isActive());
    QCOMPARE(m_panel->timer()->interval(), next);
}

void TestWallPanel::slowAnswersRestTheWindowsThread()
{
    // A minute of 20 s here, and a wait of 1 s: an attempt holds 1.3 s at
    // most, and a controller 2 s of any minute.
    constexpr int WaitMs = 1000;
    constexpr int LateMs = 800;
    constexpr int MinuteMs = 20000;
    WallPanel::setIntervals(kKeepAliveMs, kReconnectMs, MinuteMs);
    CCtrlclt::setWaitsForTest(WaitMs, 0);
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    m_panel->timer()->stop();
    // A keep-alive answered late, inside its wait, held this thread for so
    // long that another as long as an attempt may hold would pass the
    // minute's tenth: the next comes a minute after it at the soonest, and
    // the timer runs from its end.
    const auto late = [this](quint32 command) {
        SimFault f = SimFault::delay(command, LateMs);
        f.times = -1;
        m_controller->clearFaults();
        m_controller->script(f);
    };
    late(SimWallController::KeepAlive);
    qint64 held = m_panel->heldMs();
    m_panel->timerTimeout();
    held = m_panel->heldMs() - held;
    QVERIFY(m_panel->isConnected());
    QVERIFY2(held >= LateMs, qPrintable(QString::number(held)));
    QVERIFY2(held + WaitMs + 300 > MinuteMs / 10, "the case the test is about");
    QVERIFY2(m_panel->timer()->interval() >= MinuteMs - held,
             qPrintable(QStringLiteral("%1 ms after %2 ms held").arg(m_panel->timer()->interval()).arg(held)));
    QVERIFY(m_panel->timer()->isActive());
    QVERIFY(m_panel->timer()->remainingTime() > m_panel->timer()->interval() / 2);
    // So does an operator's command answered as late: the tick that is due
    // waits for it too.
    late(SimWallController::WinLayer);
    m_panel->timer()->start(kKeepAliveMs);
    select(1);
    held = m_panel->heldMs();
    m_panel->clickWindowLayert();
    held = m_panel->heldMs() - held;
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(m_panel->timer()->isActive());
    QVERIFY2(m_panel->timer()->remainingTime() >= MinuteMs - held,
             qPrintable(QString::number(m_panel->timer()->remainingTime())));
    // Answered at once, the keep-alive wipes nothing: both late answers
    // still count, and the next tick waits for them.
    m_controller->clearFaults();
    m_panel->timerTimeout();
    QVERIFY(m_panel->isConnected());
    QVERIFY2(m_panel->timer()->interval() >= MinuteMs / 2, qPrintable(QString::number(m_panel->timer()->interval())));
    // No single exchange waited longer than it may.
    QVERIFY(m_panel->longestHoldMs() < 2 * WaitMs);
}

void TestWallPanel::aConnectionHoldsTheWindowForAWaitAtMost()
{
    // A subscription answered late, then no list: the list waits for what
    // the connection's attempt has left of a wait and 300 ms.
    constexpr int WaitMs = 1000;
    CCtrlclt::setWaitsForTest(WaitMs, 5000);
    m_controller->script(SimFault::delay(SimWallController::MsgReport, 900));
    m_controller->script(SimFault::silence(SimWallController::WinEnum));
    m_host = new Host(QSize(401, 301));
    m_panel = m_host->panel;
    m_panel->setContext(&m_user, &m_signals, &m_clients);
    m_wall = wall(2, 2, 1920, 1080, SimAddress::nodeText(1));
    WALL_RESOURCE* w = m_wall.get();
    m_panel->setWall(&w);
    QVERIFY(!m_panel->isConnected());
    QCOMPARE(m_controller->requestCount(SimWallController::WinEnum), 1);
    QVERIFY2(m_panel->heldMs() < WaitMs + 300 + 200, qPrintable(QString::number(m_panel->heldMs())));
}

void TestWallPanel::aSubscriptionAnsweredWithinItsWaitCostsOneList()
{
    // The console's own wait for the subscription (200 ms), which the
    // controller answers 140 ms late: the list is asked for once it has
    // come, and once only.
    CCtrlclt::setWaitsForTest(0, 0);
    m_controller->script(SimFault::delay(SimWallController::MsgReport, 140));
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    QCOMPARE(viewIds(), QList<quint32>{1});
    // By the first keep-alive a list asked for again would have gone.
    QTRY_VERIFY(m_controller->requestCount(SimWallController::KeepAlive) >= 1);
    QCOMPARE(m_controller->requestCount(SimWallController::WinEnum), 1);
}

void TestWallPanel::anotherWallWhoseListFailsShowsNothingOfTheLast()
{
    // Each exchange waits half a second at most, and a reconnect attempt
    // comes every 8 s.
    CCtrlclt::setWaitsForTest(500, 0);
    WallPanel::setIntervals(kKeepAliveMs, 8000);
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    QCOMPARE(viewIds(), QList<quint32>{1});

    // Another wall, chosen without letting go of this one first, whose
    // controller takes the connection and does not list.
    SimWallController* second = m_thread->create<SimWallController>();
    QVERIFY(second->listen(SimAddress::node(2), SimWallController::kPort));
    const auto stop = qScopeGuard([second] { second->shutdown(); });
    second->setStrategy(SimWallController::Strategy::Silent, 500, 1, SimWallController::WinEnum);
    const std::unique_ptr<WALL_RESOURCE> next = wall(2, 2, 1920, 1080, SimAddress::nodeText(2));
    WALL_RESOURCE* nextWall = next.get();
    m_panel->setWall(&nextWall);
    QVERIFY(!m_panel->isConnected());
    QVERIFY(m_panel->windows().isEmpty());
    QVERIFY(m_panel->findChildren<CVirWnd*>().isEmpty());
    // Until a list is shown, notifications change nothing: the next list
    // will say it all.
    const QByteArray opened = record(9, {0, 0, 960, 540}, m_signals.at(0));
    char* copy = new char[opened.size()];
    std::memcpy(copy, opened.constData(), size_t(opened.size()));
    m_panel->masterNotify(SimWallController::WinOpen, copy);
    QVERIFY(m_panel->windows().isEmpty());
    // Its silent lists count against it: the attempts come at the reconnect
    // interval until they have held the window too long, then later.
    m_panel->timer()->stop();
    for (int i = 0; i < 20 && m_panel->msUntilControllerDue() == 0; ++i) {
        const int accepted = second->acceptedCount();
        m_panel->timerTimeout();
        QVERIFY(second->acceptedCount() > accepted); // a reconnect, not a keep-alive
        QVERIFY(m_panel->timer()->interval() >= 8000);
    }
    QVERIFY(m_panel->msUntilControllerDue() > 0);
    QVERIFY(m_boxes->boxes.isEmpty());

    // The first wall again, chosen in place of the other: its standing is
    // its own.
    WALL_RESOURCE* first = m_wall.get();
    m_panel->setWall(&first);
    QVERIFY(m_panel->isConnected());
    QCOMPARE(m_panel->timer()->interval(), kKeepAliveMs);
    QCOMPARE(m_panel->msUntilControllerDue(), 0);
    // And the other's is kept while the wall is not shown: chosen again, it
    // is tried when what it held allows, not at once.
    m_panel->disconnectWall();
    m_panel->setWall(&nextWall);
    QVERIFY(!m_panel->isConnected());
    QVERIFY2(m_panel->timer()->interval() > 8000, qPrintable(QString::number(m_panel->timer()->interval())));
    m_panel->disconnectWall();
    QTRY_COMPARE(second->connectionCount(), 0);
}

void TestWallPanel::notificationsSentBeforeTheListLeaveItRight_data()
{
    // The controller's windows, and the notifications of the changes that
    // made them, sent before the list was made and arriving after it.
    QTest::addColumn<WallList>("windows");
    QTest::addColumn<NotificationList>("notifications");
    const Rect a{0, 0, 960, 540};
    const Rect b{960, 0, 960, 540};
    const Rect c{0, 540, 960, 540};
    const Rect c2{1920, 1080, 480, 270};
    const auto rec = [this](quint32 id, const Rect& r) { return record(id, r, m_signals.at(int(id % 2))); };
    using N = NotificationList;
    QTest::newRow("one raised, then one opened")
        << WallList{{3, c}, {2, b}, {1, a}}
        << N{{165, le32(2) + le32(1)}, {SimWallController::WinOpen, rec(3, c)}};
    QTest::newRow("one lowered, then one opened")
        << WallList{{3, c}, {1, a}, {2, b}}
        << N{{165, le32(2) + le32(0)}, {SimWallController::WinOpen, rec(3, c)}};
    QTest::newRow("opened, then moved")
        << WallList{{3, c2}, {2, b}, {1, a}}
        << N{{SimWallController::WinOpen, rec(3, c)}, {164, movePayload(3, c2)}};
    QTest::newRow("opened and closed again")
        << WallList{{2, b}, {1, a}}
        << N{{SimWallController::WinOpen, rec(3, c)}, {SimWallController::WinClose, le32(3)}};
    QTest::newRow("closed, and its id given anew")
        << WallList{{2, c2}, {1, a}}
        << N{{SimWallController::WinClose, le32(2)}, {SimWallController::WinOpen, rec(2, c2)}};
    QTest::newRow("all closed, then one opened")
        << WallList{{4, c}}
        << N{{SimWallController::WinCloseAll, le32(0)}, {SimWallController::WinOpen, rec(4, c)}};
    QTest::newRow("moved twice") << WallList{{1, c2}, {2, b}}
                                 << N{{164, movePayload(1, c)}, {164, movePayload(1, c2)}};
}

void TestWallPanel::notificationsSentBeforeTheListLeaveItRight()
{
    QFETCH(WallList, windows);
    QFETCH(NotificationList, notifications);
    QList<QByteArray> records;
    for (const auto& w : windows)
        records.append(record(w.first, w.second, m_signals.at(int(w.first % 2))));
    m_controller->setWindows(records);
    showWall(QSize(401, 301));
    QCOMPARE(shown(), truth());
    // The list already holds what these changes did: applied again, they
    // must leave it so.
    for (const auto& n : notifications)
        m_controller->notify(n.first, n.second);
    // A last change, made on the controller, that moves nothing in the
    // stacking: once it shows, so has every notification before it.
    tagCHANGEWININFO marker;
    marker.signalType = m_signals.at(0)->signalType;
    marker.winId = windows.first().first;
    marker.signalId = QUuid::createUuid();
    QVERIFY(other()->WinChangeSource(&marker));
    QTRY_VERIFY(view(marker.winId) && view(marker.winId)->m_info->signalId == marker.signalId);
    QCOMPARE(shown(), truth());
}

void TestWallPanel::lostNotificationLinkIsMadeGoodByANewList()
{
    setWindows({{2, {960, 0, 960, 540}}, {1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    select(1);
    CCtrlclt* them = other();
    QVERIFY(them->KeepAlive()); // taken in by the controller
    // The notification link alone is lost, and cannot come back at once:
    // a window opened meanwhile is notified to nobody.
    m_controller->setAccepting(false);
    m_controller->dropSubscribers();
    QTRY_COMPARE(m_controller->subscriberCount(), 0);
    tagWININFO opened = windowInfo(m_signals.at(0), {0, 1080, 960, 540});
    QVERIFY(them->WinOpen(&opened));
    const int keepAlives = m_controller->requestCount(SimWallController::KeepAlive);
    QTRY_VERIFY(m_controller->requestCount(SimWallController::KeepAlive) > keepAlives);
    QVERIFY(m_panel->isConnected());
    QCOMPARE(viewIds(), (QList<quint32>{2, 1}));
    // Subscribed again, the panel lists anew and shows it.
    m_controller->setAccepting(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->subscriberCount(), 1, 15000);
    QTRY_COMPARE(shown(), truth());
    QCOMPARE(viewIds(), (QList<quint32>{3, 2, 1}));
    // The window selected before stays so.
    QCOMPARE(m_panel->selected(), view(1));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanel::reconnectDuringTheFailureBoxStands()
{
    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    // Another wall, whose controller comes up while the box saying that it
    // could not be reached is open: the panel's timer reaches it meanwhile.
    SimWallController* second = m_thread->create<SimWallController>();
    SimWallController::Window w;
    w.signalType = m_signals.at(0)->signalType;
    w.winId = 7;
    w.w = 960;
    w.h = 540;
    w.signalId = m_signals.at(0)->id;
    second->setWindows({SimWallController::record(w)});
    const std::unique_ptr<WALL_RESOURCE> next = wall(2, 2, 1920, 1080, SimAddress::nodeText(2));
    bool reachedMeanwhile = false;
    m_boxes->during = [&] {
        if (!second->listen(SimAddress::node(2), SimWallController::kPort))
            return;
        reachedMeanwhile = QTest::qWaitFor([&] { return second->subscriberCount() == 1; }, 5000);
    };
    WALL_RESOURCE* nextWall = next.get();
    m_panel->setWall(&nextWall);
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("操作失败！")});
    QVERIFY(reachedMeanwhile);

    // What the reconnect built stands after the box.
    QVERIFY(m_panel->isConnected());
    QCOMPARE(viewIds(), QList<quint32>{7});
    // Once a keep-alive has gone, so has the list asked for again should
    // the subscription have come after the first: the timer keeps alive
    // from then on, and lists no more.
    QTRY_VERIFY(second->requestCount(SimWallController::KeepAlive) >= 1);
    const int lists = second->requestCount(SimWallController::WinEnum);
    QTRY_VERIFY(second->requestCount(SimWallController::KeepAlive) >= 3);
    QCOMPARE(second->requestCount(SimWallController::WinEnum), lists);
    QCOMPARE(second->subscriberCount(), 1);
    QCOMPARE(m_boxes->boxes.size(), 1);

    delete m_host;
    m_host = nullptr;
    m_panel = nullptr;
    QTRY_COMPARE(second->connectionCount(), 0);
    second->shutdown();
}

void TestWallPanel::hidingStopsTheTimer()
{
    showWall(QSize(401, 301));
    QVERIFY(m_panel->timer()->isActive());
    m_host->host.hide();
    QVERIFY(!m_panel->timer()->isActive());
    m_host->host.show();
    QVERIFY(m_panel->timer()->isActive());
    QCOMPARE(m_panel->timer()->interval(), kKeepAliveMs);
    m_panel->disconnectWall();
    m_host->host.hide();
    m_host->host.show();
    QVERIFY(!m_panel->timer()->isActive());
}

// ------------------------------------------- views and boxes' event loops

void TestWallPanel::viewsOutliveBoxesInTheirHandlers_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::addColumn<bool>("byKeepAlive");
    QTest::newRow("double-click, notification") << true << false;
    QTest::newRow("double-click, keep-alive") << true << true;
    QTest::newRow("drag, notification") << false << false;
    QTest::newRow("drag, keep-alive") << false << true;
}

void TestWallPanel::viewsOutliveBoxesInTheirHandlers()
{
    QFETCH(bool, byDoubleClick);
    QFETCH(bool, byKeepAlive);

    setWindows({{2, {1920, 0, 960, 540}}, {1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    m_panel->clickWallGrid(2);
    QPointer<CVirWnd> v = view(1);
    m_controller->script(SimFault::failWith(SimWallController::WinMove, 1, false));
    // While the failure box is open, every window goes.
    bool keptDuringBox = false;
    m_boxes->during = [this, byKeepAlive, v, &keptDuringBox] {
        if (byKeepAlive) {
            // Taking no new connection: a reconnect at once would list the
            // windows again before the check below saw them gone.
            m_controller->setAccepting(false);
            m_controller->dropConnections();
        } else
            QVERIFY(other()->WinCloseAll());
        QTRY_VERIFY(m_panel->windows().isEmpty());
        // Its handler is still running: hidden, not freed.
        keptDuringBox = v && !v->isVisible();
    };
    const QPoint at(v->width() / 2, v->height() / 2);
    if (byDoubleClick) {
        doubleClick(v);
    } else {
        QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, at);
        QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 0), v->mapToGlobal(at + QPoint(30, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, at + QPoint(30, 0));
    }
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("操作失败！")});
    QCOMPARE(m_controller->requestCount(SimWallController::WinMove), 1);
    QVERIFY(keptDuringBox);
    QVERIFY(m_panel->windows().isEmpty());
    QVERIFY(!m_panel->selected());
    // Freed once its own handler has returned.
    QTRY_VERIFY(!v);
}

// ------------------------------------------------------------------ menu

void TestWallPanel::menuEntries()
{
    showWall(QSize(401, 301));
    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    };
    QMenu* menu = m_panel->contextMenu();
    QCOMPARE(texts(menu), (QStringList{"关闭选中", "对齐", "大小", "窗口层级", "关闭所有", "网格线设置", "刷新"}));
    QCOMPARE(texts(menuAction({"对齐"})->menu()), (QStringList{"上", "下", "左", "右"}));
    QCOMPARE(texts(menuAction({"大小"})->menu()),
             (QStringList{"全墙", "1个单元", "1/4个单元", "1/9个单元", "1/16个单元"}));
    QCOMPARE(texts(menuAction({"窗口层级"})->menu()), (QStringList{"置顶", "置底"}));
    QCOMPARE(texts(menuAction({"网格线设置"})->menu()), (QStringList{"1X1", "2X2", "3X3", "4X4", "自定义"}));

    for (int k = 1; k <= 4; ++k) {
        menuAction({"网格线设置", QStringLiteral("%1X%1").arg(k)})->trigger();
        QCOMPARE(m_panel->gridCount(), quint32(k));
        QCOMPARE(m_panel->gridCells().size(), 4 * k * k);
    }

    // "刷新" lists the windows again, selecting none.
    setWindows({{4, {0, 0, 960, 540}}, {3, {960, 0, 960, 540}}});
    menuAction({"刷新"})->trigger();
    QCOMPARE(viewIds(), (QList<quint32>{4, 3}));
    QVERIFY(!m_panel->selected());
    QCOMPARE(m_controller->requestCount(SimWallController::WinEnum), 2);
    m_controller->script(SimFault::failWith(SimWallController::WinEnum, 1, false));
    menuAction({"刷新"})->trigger();
    QVERIFY(m_panel->windows().isEmpty());
    QVERIFY(m_boxes->boxes.isEmpty());
}

// ----------------------------------------------------------- scene modes

void TestWallPanel::sceneModeLists()
{
    Host bare(QSize(401, 301));
    QVector<MODE_WININFO> snapshot;
    QVERIFY(!bare.panel->windowSnapshot(snapshot));
    QVERIFY(snapshot.isEmpty());

    showWall(QSize(401, 301));
    QVERIFY(m_panel->windowSnapshot(snapshot));
    QVERIFY(snapshot.isEmpty());

    setWindows({{7, {-40, 100, 960, 540}}, {3, {1920, 1080, 1920, 1080}}});
    m_panel->clickWindowRefresh();
    QVector<WINDOW_DESC> rows;
    m_panel->windowDescriptions(rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).winId, 7u);
    QCOMPARE(rows.at(0).name, m_signals.at(1)->name);
    QCOMPARE(rows.at(0).geometry, QStringLiteral("(x:-40,y:100,width:960,height:540)"));
    QCOMPARE(rows.at(0).signalType, m_signals.at(1)->signalType);
    QCOMPARE(rows.at(1).geometry, QStringLiteral("(x:1920,y:1080,width:1920,height:1080)"));
    QVERIFY(!rows.at(0).sourceDeleted);
    // The source deleted since: the page refills the vector in place.
    SIGNAL_RESOURCE* source = m_signals.takeAt(1);
    rows.clear();
    m_panel->windowDescriptions(rows);
    m_signals.insert(1, source);
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows.at(0).sourceDeleted && rows.at(1).sourceDeleted);
    QCOMPARE(rows.at(0).name, source->name); // the last name known

    QVERIFY(m_panel->windowSnapshot(snapshot));
    QCOMPARE(snapshot.size(), 2);
    QCOMPARE(snapshot.at(0).winId, 7u);
    QCOMPARE(snapshot.at(0).signalId, m_signals.at(1)->id);
    QCOMPARE(snapshot.at(0).signalType, m_signals.at(1)->signalType);
    QCOMPARE(rectOf(snapshot.at(0).rect), (Rect{-40, 100, 960, 540}));
    QCOMPARE(snapshot.at(0).reserved, 0);

    const QVector<MODE_WININFO> picked = m_panel->snapshotOf({3, 7, 12});
    QCOMPARE(picked.size(), 2);
    QCOMPARE(picked.at(0).winId, 3u);
    QCOMPARE(picked.at(1).winId, 7u);
    QVERIFY(m_panel->snapshotOf({}).isEmpty());
}

void TestWallPanel::sceneModeOpenAndCloseAll()
{
    Host bare(QSize(401, 301));
    tagWININFO info = windowInfo(m_signals.at(0), {0, 0, 1920, 1080});
    info.winId = 44;
    QVERIFY(!bare.panel->openWindow(&info));

    setWindows({{1, {0, 0, 960, 540}}});
    showWall(QSize(401, 301));
    QVERIFY(m_panel->openWindow(&info));
    QCOMPARE(info.winId, 2u);
    QCOMPARE(SimBytes::u32(payloads(SimWallController::WinOpen).first(), 4), 0u);
    QCOMPARE(viewIds(), (QList<quint32>{2, 1}));

    m_controller->script(SimFault::failWith(SimWallController::WinOpen, 1, false));
    QVERIFY(!m_panel->openWindow(&info));
    QVERIFY(m_boxes->boxes.isEmpty());

    m_controller->script(SimFault::failWith(SimWallController::WinCloseAll, 1, false));
    QVERIFY(!m_panel->closeAllWindows());
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("操作失败！")});
    QCOMPARE(viewIds(), (QList<quint32>{2, 1}));
    QVERIFY(m_panel->closeAllWindows());
    QVERIFY(m_panel->windows().isEmpty());
    QVERIFY(m_controller->windowIds().isEmpty());
    // Even without windows the request goes out.
    QVERIFY(m_panel->closeAllWindows());
    QCOMPARE(m_controller->requestCount(SimWallController::WinCloseAll), 3);
}

VELMORANT_WIDGET_TEST_MAIN(TestWallPanel)
#include "tst_wallpanel.moc"
