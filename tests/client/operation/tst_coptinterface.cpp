// The operation screen against the simulated installation of the demo seed
// (data server, wall controllers, preview nodes): what a show reloads with
// the server up and what it keeps while it is down, the choice of a wall or
// seat and how a refresh finds it again, the mode table, the function keys
// reaching the wall controller, paging through the preview tiles and their
// highlight, the frame rate of the settings dialog, the search rows, and a
// page deleted without an event loop leaving no picture client behind.

#include "operation/coptinterface.h"
#include "operationpagefixture.h"
#include "operation/csignalpreview.h"
#include "operation/cvirwnd.h"
#include "operation/wallpanel.h"
#include "preview/cgetimage.h"
#include "preview/framedecoder.h"
#include "shell/csystemset.h"
#include "tessafoldmanage.h"
#include "widgets/csignaltree.h"

#include "messageboxrecorder.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "siminstallation.h"
#include "simpreviewnode.h"
#include "simwallcontroller.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QtEndian>

#include <algorithm>
#include <memory>

using namespace ClientLib;

namespace {

const QUuid kAdmin("{6f1c1a52-3b0e-4c1e-9d7a-1b2c3d4e5f60}");
const QUuid kDuty("{0b7d2e44-8a11-4f5b-b3c2-77aa55cc3301}");
const QUuid kCommandWall("{b7e626b6-7b91-5c5b-8070-e5efbc509fdb}"); // 指挥中心大屏
const QUuid kMeetingWall("{9a4b5412-6548-5731-8637-df25cf626e5d}"); // 会议室拼接屏
const QString kCommandWallName = QStringLiteral("指挥中心大屏");

// Every child of the tree as "top/child", in tree order; hidden ones left out
// when asked.
QStringList treeEntries(QTreeWidget* tree, bool visibleOnly = false)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (visibleOnly && top->isHidden())
            continue;
        for (int k = 0; k < top->childCount(); ++k)
            if (!visibleOnly || !top->child(k)->isHidden())
                out << top->text(0) + QLatin1Char('/') + top->child(k)->text(0);
    }
    return out;
}

// The icons of a tree's items, each told by its cache key.
QSet<qint64> iconKeys(QTreeWidget* tree)
{
    QSet<qint64> keys;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        keys << (*it)->icon(0).cacheKey();
    return keys;
}

QTreeWidgetItem* treeItem(QTreeWidget* tree, const QString& top, const QString& name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == top)
            for (int k = 0; k < tree->topLevelItem(i)->childCount(); ++k)
                if (tree->topLevelItem(i)->child(k)->text(0) == name)
                    return tree->topLevelItem(i)->child(k);
    return nullptr;
}

QStringList tableRows(QTableWidget* table, bool visibleOnly = false)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!visibleOnly || !table->isRowHidden(row))
            out << (table->item(row, 0) ? table->item(row, 0)->text() : QString());
    return out;
}

QJsonObject previewSignal(const QString& name, int type, int channel)
{
    return QJsonObject{{"id", QUuid::createUuid().toString()},
                       {"name", name},
                       {"type", type},
                       {"host", SimAddress::nodeText(41)},
                       {"channel", channel}};
}

QJsonObject wallRecord(const QUuid& id, const QString& name, bool seat, const QString& master)
{
    return QJsonObject{{"id", id.toString()}, {"name", name}, {"seat", seat}, {"rows", 2}, {"cols", 2},
                       {"unitWidth", 1920}, {"unitHeight", 1080},
                       {"nodes", QJsonArray{QJsonObject{{"row", 0}, {"col", 0}, {"ip", master}, {"channel", 0},
                                                        {"master", true}}}}};
}

} // namespace

class TestOptInterface : public QObject, private OperationPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showReloadsWhatTheServerHolds();
    void showWhileDownKeepsTheTrees();
    void choosingAWall();
    void choosingTheSameWallAgain();
    void wallAndSeatOfOneName();
    void nameIsElidedToTheKey();
    void nameIsWholeWhereThereIsRoom_data();
    void nameIsWholeWhereThereIsRoom();
    void refreshFindsTheChosenWall();
    void refreshForgetsADeletedWall();
    void onlyTheUsersModesOfTheWall();
    void functionKeysReachTheController_data();
    void functionKeysReachTheController();
    void functionKeyRowFollowsTheKey();
    void paging_data();
    void paging();
    void highlight();
    void framesCoverTheLargestPlace();
    void settingsRateReachesEveryClient();
    void searchRows();
    void deletedWithoutEventLoopLeavesNoClient();

private:
    // Hides and shows the page, and waits until that show's refresh is done.
    void refreshPage();
    // Double-clicks the tree's item and waits for the panel's window list.
    void choose(const QString& top, const QString& name);

    WallPanel* panel() const { return field<WallPanel>(m_page.get(), "widget"); }
    QTreeWidget* wallTree() const { return field<QTreeWidget>(m_page.get(), "treeWidget_SeatWall"); }
    CSignalTree* signalTree() const { return field<CSignalTree>(m_page.get(), "treeWidget_Signal"); }
    QTableWidget* modeTable() const { return field<QTableWidget>(m_page.get(), "tableWidget_Pattern"); }
    QRadioButton* funcKey() const { return field<QRadioButton>(m_page.get(), "radioButton_FuncKey"); }
    CSignalPreView* tile(int i) const
    {
        return field<CSignalPreView>(m_page.get(), qPrintable(QStringLiteral("viewSignal%1").arg(i)));
    }
    // The titles of the tiles shown, "-" for a hidden one.
    QStringList tileTitles() const;
    // The name as the function key shows it at its present width.
    QString elidedName(const QString& name) const
    {
        return QFontMetrics(funcKey()->font()).elidedText(name, Qt::ElideRight, funcKey()->width() - 35);
    }
    // Clicks the function key's indicator, where a radio button takes clicks.
    void clickFuncKey();

};

void TestOptInterface::initTestCase()
{
    // The simulated server shares its thread with the preview nodes' frames
    // and the wall controllers: on a busy machine its answers to the probe
    // and the lists come late.
    TessafoldManage::setServerWaitScaleForTest(10);
    startInstallation();
    QCOMPARE(m_commandWallWindows.size(), 4);
}

void TestOptInterface::init()
{
    resetInstallation();
}

void TestOptInterface::cleanup()
{
    dropPage();
}

void TestOptInterface::cleanupTestCase()
{
    stopInstallation();
    TessafoldManage::setServerWaitScaleForTest(1);
}

void TestOptInterface::refreshPage()
{
    const int before = m_server->requestCount(SimDataServer::EnumRes);
    m_page->hide();
    m_page->show();
    waitForRefresh(before);
}

void TestOptInterface::choose(const QString& top, const QString& name)
{
    QTreeWidgetItem* item = treeItem(wallTree(), top, name);
    QVERIFY(item);
    const int listed = commandWallController()->requestCount(SimWallController::WinEnum)
                       + m_installation->wallControllers().at(0)->requestCount(SimWallController::WinEnum)
                       + m_installation->wallControllers().at(2)->requestCount(SimWallController::WinEnum);
    emit wallTree()->itemDoubleClicked(item, 0);
    // The panel is enabled at once; the choice itself follows from the loop.
    QVERIFY(panel()->isEnabled());
    QTRY_VERIFY(commandWallController()->requestCount(SimWallController::WinEnum)
                    + m_installation->wallControllers().at(0)->requestCount(SimWallController::WinEnum)
                    + m_installation->wallControllers().at(2)->requestCount(SimWallController::WinEnum)
                > listed);
}

void TestOptInterface::clickFuncKey()
{
    QStyleOptionButton option;
    option.initFrom(funcKey());
    const QRect indicator = funcKey()->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, funcKey());
    QTest::mouseClick(funcKey(), Qt::LeftButton, {}, indicator.center());
}

QStringList TestOptInterface::tileTitles() const
{
    QStringList out;
    for (int i = 0; i < 6; ++i)
        out << (tile(i)->isHidden() ? QStringLiteral("-") : tile(i)->m_name);
    return out;
}

// ------------------------------------------------------------------ refresh

void TestOptInterface::showReloadsWhatTheServerHolds()
{
    // Before the first show: the lists are loaded, no client, no tile.
    m_page = std::make_unique<COptInterface>();
    USER_RESOURE* user = &m_admin;
    SETTINGS settings;
    m_page->initResources(user, settings);
    QCOMPARE(m_page->user().id, kAdmin);
    QVERIFY(m_page->imageClients().isEmpty());
    QVERIFY(tile(0)->isHidden());
    QCOMPARE(treeEntries(wallTree()),
             (QStringList{"显示墙/会议室拼接屏", "显示墙/指挥中心大屏", "显示墙/接待区拼接屏", "坐席/值班坐席"}));
    QVERIFY(!panel()->isEnabled());
    m_page.reset();

    showPage();
    // Ten signals have a preview host (types 1 to 4; one of them nobody
    // holds), five have not.
    QCOMPARE(m_page->imageClients().size(), 10);
    QCOMPARE(m_page->previewIndex(), 0);
    QCOMPARE(tileTitles(), (QStringList{"主席台电脑", "值班电脑一", "值班电脑二", "大厅AHD摄像机", "车库AHD摄像机",
                                        "模拟摄像机一"}));
    QCOMPARE(treeEntries(signalTree()).size(), 15);

    // A signal added on the server is there after the next show.
    const QUuid added = QUuid::createUuid();
    m_server->store()->addSignal(added, QStringLiteral("新增信号"), 2,
                                 SimResourceStore::kindUuid(SimResourceStore::Signal), SimAddress::nodeText(42), 5);
    QVector<QPointer<CGetImage>> old;
    for (CGetImage* c : m_page->imageClients())
        old << c;
    const QSet<qint64> signalIcons = iconKeys(signalTree());
    const QSet<qint64> wallIcons = iconKeys(wallTree());
    refreshPage();
    QVERIFY(treeEntries(signalTree()).contains(QStringLiteral("AHD/新增信号")));
    // The rebuilt trees show the icons they showed: icons loaded anew at
    // each refresh would leave copies in the pixmap cache every time.
    QCOMPARE(iconKeys(signalTree()), signalIcons);
    QCOMPARE(iconKeys(wallTree()), wallIcons);
    QCOMPARE(m_page->imageClients().size(), 11);
    QVERIFY(m_page->imageClientOf(added));
    QCOMPARE(m_page->imageClientOf(added)->m_signalRes.name, QStringLiteral("新增信号"));
    // Every old client goes once the loop has run.
    QTRY_VERIFY(std::all_of(old.cbegin(), old.cend(), [](const QPointer<CGetImage>& c) { return c.isNull(); }));
}

void TestOptInterface::showWhileDownKeepsTheTrees()
{
    showPage();
    QCOMPARE(m_page->imageClients().size(), 10);
    QTest::mouseClick(field<QToolButton>(m_page.get(), "BTN_next"), Qt::LeftButton);
    QCOMPARE(m_page->previewIndex(), 6);
    const QStringList signalsBefore = treeEntries(signalTree());
    const QStringList wallsBefore = treeEntries(wallTree());
    QVector<QPointer<CGetImage>> old;
    for (CGetImage* c : m_page->imageClients())
        old << c;

    lib()->closeConnection();
    m_server->store()->addSignal(QUuid::createUuid(), QStringLiteral("新增信号"), 1,
                                 SimResourceStore::kindUuid(SimResourceStore::Signal), SimAddress::nodeText(42), 5);
    m_server->clearRequests();
    m_page->hide();
    m_page->show();
    // The clients are replaced, the first page is shown again, and nothing
    // reached the server.
    QTRY_VERIFY(std::all_of(old.cbegin(), old.cend(), [](const QPointer<CGetImage>& c) { return c.isNull(); }));
    QCOMPARE(m_page->imageClients().size(), 10);
    for (CGetImage* c : m_page->imageClients())
        QVERIFY(!old.contains(c));
    QCOMPARE(m_page->previewIndex(), 0);
    QCOMPARE(tileTitles().first(), QStringLiteral("主席台电脑"));
    QCOMPARE(treeEntries(signalTree()), signalsBefore);
    QCOMPARE(treeEntries(wallTree()), wallsBefore);
    QCOMPARE(m_server->requests().size(), 0);
}

// ------------------------------------------------------------------- choice

void TestOptInterface::choosingAWall()
{
    showPage();
    // A top item chooses nothing.
    emit wallTree()->itemDoubleClicked(wallTree()->topLevelItem(0), 0);
    QCoreApplication::processEvents();
    QVERIFY(!panel()->isEnabled());
    QVERIFY(!m_page->currentWall());

    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_VERIFY(m_page->currentWall());
    QCOMPARE(m_page->currentWall()->id, kCommandWall);
    QCOMPARE(panel()->wall(), m_page->currentWall());
    QCOMPARE(funcKey()->text(), elidedName(kCommandWallName));
    QTRY_COMPARE(panel()->windows().size(), 4);
    QCOMPARE(tableRows(modeTable()), QStringList{"日常监控"});
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestOptInterface::choosingTheSameWallAgain()
{
    showPage();
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(panel()->windows().size(), 4);
    SimWallController* controller = commandWallController();
    choose(QStringLiteral("显示墙"), kCommandWallName);
    // Let go and connected again: a new list on a new connection.
    QTRY_COMPARE(controller->requestCount(SimWallController::WinEnum), 2);
    const QList<SimRequest> lists = controller->requests(SimWallController::WinEnum);
    QVERIFY(lists.at(1).connection != lists.at(0).connection);
    QTRY_COMPARE(panel()->windows().size(), 4);
    QCOMPARE(panel()->wall()->id, kCommandWall);
}

void TestOptInterface::wallAndSeatOfOneName()
{
    QJsonObject r = demoResources();
    QJsonArray walls = r.value(QStringLiteral("walls")).toArray();
    const QUuid seatId = QUuid::createUuid();
    walls.append(wallRecord(seatId, kCommandWallName, true, QStringLiteral("127.0.0.23")));
    r.insert(QStringLiteral("walls"), walls);
    loadResources(r);
    showPage();
    QTreeWidgetItem* wall = treeItem(wallTree(), QStringLiteral("显示墙"), kCommandWallName);
    QTreeWidgetItem* seat = treeItem(wallTree(), QStringLiteral("坐席"), kCommandWallName);
    QVERIFY(wall && seat);
    QCOMPARE(seat->data(0, Qt::UserRole).value<QUuid>(), seatId);
    QVERIFY(wall->icon(0).pixmap(24).toImage() != seat->icon(0).pixmap(24).toImage());
    QCOMPARE(wallTree()->topLevelItem(1)->childCount(), 2);

    choose(QStringLiteral("坐席"), kCommandWallName);
    QTRY_VERIFY(m_page->currentWall() && m_page->currentWall()->id == seatId);
    QCOMPARE(m_installation->wallControllers().at(2)->requestCount(SimWallController::WinEnum), 1);
    QCOMPARE(commandWallController()->requestCount(SimWallController::WinEnum), 0);
}

void TestOptInterface::nameIsElidedToTheKey()
{
    const QString longName = QStringLiteral("一号楼指挥中心二层东侧超长名字的拼接大屏幕第二组");
    QJsonObject r = demoResources();
    QJsonArray walls = r.value(QStringLiteral("walls")).toArray();
    walls.append(wallRecord(QUuid::createUuid(), longName, false, QStringLiteral("127.0.0.21")));
    walls.append(wallRecord(QUuid::createUuid(), QStringLiteral("大屏"), false, QStringLiteral("127.0.0.21")));
    r.insert(QStringLiteral("walls"), walls);
    loadResources(r);
    showPage();

    choose(QStringLiteral("显示墙"), longName);
    QTRY_VERIFY(!funcKey()->text().isEmpty());
    QCOMPARE(funcKey()->text(), elidedName(longName));
    QVERIFY(funcKey()->text() != longName);
    QVERIFY(funcKey()->text().endsWith(QChar(0x2026)));

    // Each resize elides again, to the key's width at that moment; the row's
    // layout may set that width only after the page's own resize, once the
    // key's least width has changed.
    for (int width : {900, 2400, 1366}) {
        m_page->resize(width, 700);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_COMPARE(funcKey()->text(), elidedName(longName));
    }

    // A name that fits is shown whole.
    choose(QStringLiteral("显示墙"), QStringLiteral("大屏"));
    QTRY_COMPARE(funcKey()->text(), QStringLiteral("大屏"));
}

void TestOptInterface::nameIsWholeWhereThereIsRoom_data()
{
    QTest::addColumn<int>("width");
    // The page in the main window on a 1366 × 768 and a 1920 × 1080 screen.
    QTest::newRow("1366 x 768") << 1356;
    QTest::newRow("1920 x 1080") << 1910;
}

// The row's spacers give way to the name before it is cut; a name longer
// than the row can hold is cut, whole in the tool tip, and the window
// buttons beside it keep their width.
void TestOptInterface::nameIsWholeWhereThereIsRoom()
{
    QFETCH(int, width);
    const QString longName = QString(60, QChar(0x58D9)); // 60 wide characters
    QJsonObject r = demoResources();
    QJsonArray walls = r.value(QStringLiteral("walls")).toArray();
    walls.append(wallRecord(QUuid::createUuid(), longName, false, QStringLiteral("127.0.0.21")));
    r.insert(QStringLiteral("walls"), walls);
    loadResources(r);
    showPage();
    m_page->resize(width, 700);
    auto* keys = field<QWidget>(m_page.get(), "widget_Key");

    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(funcKey()->text(), kCommandWallName);
    QCOMPARE(funcKey()->toolTip(), QString());

    choose(QStringLiteral("显示墙"), longName);
    QTRY_VERIFY(funcKey()->text().endsWith(QChar(0x2026)));
    QTRY_COMPARE(funcKey()->text(), elidedName(longName));
    QCOMPARE(funcKey()->toolTip(), longName);
    QVERIFY(keys->width() >= keys->minimumSizeHint().width());
    QVERIFY(funcKey()->width() > 150);

    // Back to a name that fits: whole again, no tool tip.
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(funcKey()->text(), kCommandWallName);
    QCOMPARE(funcKey()->toolTip(), QString());
}

void TestOptInterface::refreshFindsTheChosenWall()
{
    showPage();
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(panel()->windows().size(), 4);
    const WALL_RESOURCE* chosen = m_page->currentWall();

    // The wall is renamed on the server (same id).
    QJsonObject r = demoResources();
    QJsonArray walls = r.value(QStringLiteral("walls")).toArray();
    for (int i = 0; i < walls.size(); ++i) {
        QJsonObject w = walls.at(i).toObject();
        if (QUuid(w.value(QStringLiteral("id")).toString()) == kCommandWall)
            w.insert(QStringLiteral("name"), QStringLiteral("指挥中心新屏"));
        walls[i] = w;
    }
    r.insert(QStringLiteral("walls"), walls);
    loadResources(r);
    commandWallController()->clearRequests();
    refreshPage();

    // Found again: selected in the new tree, and the panel lists its
    // windows again, with the new picture clients.
    QCOMPARE(commandWallController()->requestCount(SimWallController::WinEnum), 1);
    QVERIFY(wallTree()->currentItem());
    QCOMPARE(wallTree()->currentItem()->text(0), QStringLiteral("指挥中心新屏"));
    QVERIFY(wallTree()->currentItem()->isSelected());
    QCOMPARE(panel()->windows().size(), 4);
    for (CVirWnd* view : panel()->windows())
        if (CGetImage* client = m_page->imageClientOf(view->m_info->signalId))
            QVERIFY(m_page->imageClients().contains(client));
    // The copy taken at the choice stays, old name and all.
    QCOMPARE(m_page->currentWall(), chosen);
    QCOMPARE(m_page->currentWall()->name, kCommandWallName);
    QCOMPARE(funcKey()->text(), elidedName(kCommandWallName));
    QVERIFY(panel()->isEnabled());
    QCOMPARE(tableRows(modeTable()), QStringList{"日常监控"});
}

void TestOptInterface::refreshForgetsADeletedWall()
{
    showPage();
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(panel()->windows().size(), 4);
    QCOMPARE(modeTable()->rowCount(), 1);

    QJsonObject r = demoResources();
    QJsonArray walls;
    for (const QJsonValue& v : r.value(QStringLiteral("walls")).toArray())
        if (QUuid(v.toObject().value(QStringLiteral("id")).toString()) != kCommandWall)
            walls.append(v);
    r.insert(QStringLiteral("walls"), walls);
    loadResources(r);
    refreshPage();

    QVERIFY(!m_page->currentWall());
    QVERIFY(!panel()->wall());
    QVERIFY(!panel()->isEnabled());
    QVERIFY(panel()->windows().isEmpty());
    QCOMPARE(funcKey()->text(), QString());
    QCOMPARE(modeTable()->rowCount(), 0);
    QVERIFY(!treeItem(wallTree(), QStringLiteral("显示墙"), kCommandWallName));
}

void TestOptInterface::onlyTheUsersModesOfTheWall()
{
    QJsonObject r = demoResources();
    QJsonArray modes = r.value(QStringLiteral("modes")).toArray();
    const auto mode = [](const QString& name, const QUuid& wall, const QUuid& owner) {
        return QJsonObject{{"id", QUuid::createUuid().toString()}, {"name", name}, {"wall", wall.toString()},
                           {"owner", owner.toString()}, {"windows", QJsonArray()}, {"audios", QJsonArray()}};
    };
    modes.append(mode(QStringLiteral("值班员的模式"), kCommandWall, kDuty));
    modes.append(mode(QStringLiteral("会议室模式"), kMeetingWall, kAdmin));
    modes.append(mode(QStringLiteral("夜间模式"), kCommandWall, kAdmin));
    r.insert(QStringLiteral("modes"), modes);
    loadResources(r);
    showPage();
    QCOMPARE(modeTable()->rowCount(), 0);

    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(tableRows(modeTable()), (QStringList{"日常监控", "夜间模式"}));
    QTableWidgetItem* item = modeTable()->item(0, 0);
    QCOMPARE(item->toolTip(), QStringLiteral("日常监控"));
    QCOMPARE(item->data(Qt::UserRole).value<QUuid>(), QUuid("{317e0e7f-1cfb-5f26-b4b8-af9a6057a6f5}"));
    QCOMPARE(item->data(Qt::TextAlignmentRole).toInt(), 0x84);

    choose(QStringLiteral("显示墙"), QStringLiteral("会议室拼接屏"));
    QTRY_COMPARE(tableRows(modeTable()), QStringList{"会议室模式"});
}

// ------------------------------------------------------------ function keys

void TestOptInterface::functionKeysReachTheController_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<quint32>("command");
    QTest::newRow("4x4") << "BTN_4X4" << quint32(SimWallController::WinMove);
    QTest::newRow("3x3") << "BTN_3X3" << quint32(SimWallController::WinMove);
    QTest::newRow("2x2") << "BTN_2X2" << quint32(SimWallController::WinMove);
    QTest::newRow("1x1") << "BTN_1X1" << quint32(SimWallController::WinMove);
    QTest::newRow("fill") << "BTN_FillWall" << quint32(SimWallController::WinMove);
    QTest::newRow("close") << "BTN_Close" << quint32(SimWallController::WinClose);
    QTest::newRow("close all") << "BTN_Clear" << quint32(SimWallController::WinCloseAll);
    QTest::newRow("refresh") << "BTN_Refresh" << quint32(SimWallController::WinEnum);
}

void TestOptInterface::functionKeysReachTheController()
{
    QFETCH(QString, button);
    QFETCH(quint32, command);
    showPage();
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(panel()->windows().size(), 4);
    CVirWnd* view = panel()->windows().at(1);
    const quint32 winId = view->m_info->winId;
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    QCOMPARE(panel()->selected(), view);
    SimWallController* controller = commandWallController();
    controller->clearRequests();

    QTest::mouseClick(field<QToolButton>(m_page.get(), qPrintable(button)), Qt::LeftButton);
    QTRY_COMPARE(controller->requestCount(command), 1);
    const QByteArray payload = controller->requests(command).first().frame.mid(12);
    if (command == SimWallController::WinMove || command == SimWallController::WinClose)
        QCOMPARE(qFromLittleEndian<quint32>(payload.constData()), winId);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestOptInterface::functionKeyRowFollowsTheKey()
{
    showPage();
    QWidget* keys = field<QWidget>(m_page.get(), "widget_Key");
    QVERIFY(funcKey()->isChecked());
    QVERIFY(keys->isVisible());
    // Qt lets a lone auto-exclusive radio button be unchecked by a click:
    // the row goes, keeping its place, and the next click brings it back.
    QSignalSpy clicks(funcKey(), &QAbstractButton::clicked);
    clickFuncKey();
    QCOMPARE(clicks.size(), 1);
    QVERIFY(!funcKey()->isChecked());
    QVERIFY(keys->isHidden());
    QVERIFY(keys->sizePolicy().retainSizeWhenHidden());
    clickFuncKey();
    QVERIFY(funcKey()->isChecked());
    QVERIFY(keys->isVisible());
}

// ------------------------------------------------------------------- paging

void TestOptInterface::paging_data()
{
    QTest::addColumn<int>("count");        // previewable signals
    QTest::addColumn<QString>("steps");    // n: next, p: previous
    QTest::addColumn<QList<int>>("index"); // after the show, then after each step
    QTest::addColumn<QList<int>>("shown"); // tiles shown, likewise
    QTest::newRow("none") << 0 << "np" << QList<int>{-6, -6, -6} << QList<int>{0, 0, 0};
    QTest::newRow("six") << 6 << "nnpp" << QList<int>{0, 6, 6, 0, 0} << QList<int>{6, 0, 0, 6, 6};
    QTest::newRow("thirteen") << 13 << "nnnppp" << QList<int>{0, 6, 12, 12, 6, 0, 0}
                              << QList<int>{6, 6, 1, 1, 6, 6, 6};
}

void TestOptInterface::paging()
{
    QFETCH(int, count);
    QFETCH(QString, steps);
    QFETCH(QList<int>, index);
    QFETCH(QList<int>, shown);
    // The previewable signals between others that have no preview node.
    QJsonArray list{QJsonObject{{"id", QUuid::createUuid().toString()}, {"name", "广播音频"}, {"type", 6},
                                {"host", SimAddress::nodeText(41)}, {"channel", 9}}};
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("预览%1").arg(i + 1);
        list.append(previewSignal(names.last(), 1 + i % 4, i));
    }
    loadResources(demoResourcesWith(QStringLiteral("signals"), list));
    showPage();
    QCOMPARE(m_page->imageClients().size(), count);

    QToolButton* next = field<QToolButton>(m_page.get(), "BTN_next");
    QToolButton* previous = field<QToolButton>(m_page.get(), "BTN_Previous");
    for (int step = 0; step <= steps.size(); ++step) {
        if (step > 0)
            QTest::mouseClick(steps.at(step - 1) == QLatin1Char('n') ? next : previous, Qt::LeftButton);
        const QString where = QStringLiteral("after step %1").arg(step);
        QVERIFY2(m_page->previewIndex() == index.at(step), qPrintable(where));
        const QStringList titles = tileTitles();
        QVERIFY2(titles.count(QStringLiteral("-")) == (count == 0 ? 6 : 6 - shown.at(step)),
                 qPrintable(where + QStringLiteral(": ") + titles.join(QLatin1Char(','))));
        for (int i = 0; i < shown.at(step); ++i) {
            QCOMPARE(titles.at(i), names.at(index.at(step) + i));
            QCOMPARE(tile(i)->m_signalId, m_page->imageClients().at(index.at(step) + i)->m_signalRes.id);
        }
        // Hidden tiles keep their place in the row.
        for (int i = 0; i < 6; ++i)
            QVERIFY(tile(i)->sizePolicy().retainSizeWhenHidden());
    }
}

void TestOptInterface::highlight()
{
    QJsonArray list;
    for (int i = 0; i < 13; ++i)
        list.append(previewSignal(QStringLiteral("预览%1").arg(i + 1), 1, i));
    loadResources(demoResourcesWith(QStringLiteral("signals"), list));
    showPage();
    const auto selected = [this] {
        QList<int> out;
        for (int i = 0; i < 6; ++i)
            if (tile(i)->m_selected)
                out << i;
        return out;
    };
    QTest::mouseClick(tile(2), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(selected(), QList<int>{2});
    QTest::mouseClick(tile(4), Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(selected(), QList<int>{2});
    QTest::mouseClick(tile(4), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(selected(), QList<int>{4});
    // A press on the audio strip's places takes it off every tile.
    QWidget* audio = field<QWidget>(m_page.get(), "viewAudio0");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(audio, &press);
    QCOMPARE(selected(), QList<int>{});

    QToolButton* next = field<QToolButton>(m_page.get(), "BTN_next");
    QToolButton* previous = field<QToolButton>(m_page.get(), "BTN_Previous");
    QTest::mouseClick(tile(1), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(next, Qt::LeftButton);
    // Paging on clears it, paging back keeps it on the tile.
    QCOMPARE(selected(), QList<int>{});
    QTest::mouseClick(tile(3), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(m_page->previewIndex(), 0);
    QCOMPARE(selected(), QList<int>{3});
    QCOMPARE(tile(3)->m_name, QStringLiteral("预览4"));
}

void TestOptInterface::framesCoverTheLargestPlace()
{
    showPage();
    CGetImage* client = m_page->imageClients().at(0);
    QCOMPARE(tile(0)->m_signalId, client->m_signalRes.id);
    QList<QSize> sizes;
    QObject recorder;
    QObject::connect(client, &PictureClient::sendImage, &recorder, [&sizes](QImage& img) { sizes.append(img.size()); });
    // The nodes' frames are 480 x 270; a tile takes a reduced one.
    const QSize frame(480, 270);
    const QSize forTile = FrameDecoder::decodeSize(frame, tile(0)->size());
    QVERIFY2(forTile != frame, qPrintable(QStringLiteral("tile %1 x %2").arg(tile(0)->width()).arg(tile(0)->height())));
    QTRY_VERIFY_WITH_TIMEOUT(sizes.contains(forTile), 10000);

    // On the command wall the signal also fills a window larger than the
    // tile: its frames cover the window.
    choose(QStringLiteral("显示墙"), kCommandWallName);
    CVirWnd* window = nullptr;
    QTRY_VERIFY([&] {
        for (CVirWnd* v : panel()->windows())
            if (v->m_info->signalId == client->m_signalRes.id)
                window = v;
        return window != nullptr;
    }());
    const QSize forBoth = FrameDecoder::decodeSize(frame, tile(0)->size().expandedTo(window->size()));
    QVERIFY(forBoth != forTile);
    QTRY_VERIFY_WITH_TIMEOUT(sizes.contains(forBoth), 10000);

    // The window closed, the tile alone is served again.
    panel()->closeWindow(window->m_info->winId);
    sizes.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!sizes.isEmpty() && sizes.last() == forTile, 10000);
}

// ----------------------------------------------------------------- settings

void TestOptInterface::settingsRateReachesEveryClient()
{
    showPage();
    QCOMPARE(m_page->imageClients().size(), 10);
    for (CGetImage* client : m_page->imageClients())
        QCOMPARE(client->interval(), quint16(1000));

    CSystemSet dialog;
    QVERIFY(QObject::connect(&dialog, "2systemSetInfo(SETTINGS &)", m_page.get(), "1setPreviewnFps(SETTINGS &)"));
    field<QComboBox>(&dialog, "comBox_Fps")->setCurrentText(QStringLiteral("5"));
    field<QLineEdit>(&dialog, "lineEdit_Ipc")->setText(QStringLiteral("8"));
    field<QLineEdit>(&dialog, "lineEdit_Pic")->setText(QStringLiteral("16"));
    dialog.show();
    QTest::mouseClick(field<QPushButton>(&dialog, "pushButton_OK"), Qt::LeftButton);
    QCOMPARE(m_page->settings().nFps, quint16(5));
    QCOMPARE(m_page->settings().nPicDecoLimit, quint16(16));
    for (CGetImage* client : m_page->imageClients())
        QCOMPARE(client->interval(), quint16(200));
    // Clients made by a later refresh take the rate too.
    refreshPage();
    QCOMPARE(m_page->imageClients().size(), 10);
    for (CGetImage* client : m_page->imageClients())
        QCOMPARE(client->interval(), quint16(200));
}

// --------------------------------------------------------------- search rows

void TestOptInterface::searchRows()
{
    QJsonObject r = demoResources();
    QJsonArray modes = r.value(QStringLiteral("modes")).toArray();
    modes.append(QJsonObject{{"id", QUuid::createUuid().toString()}, {"name", "夜间模式"},
                             {"wall", kCommandWall.toString()}, {"owner", kAdmin.toString()},
                             {"windows", QJsonArray()}, {"audios", QJsonArray()}});
    r.insert(QStringLiteral("modes"), modes);
    loadResources(r);
    showPage();
    const QStringList allSignals = treeEntries(signalTree());

    // Signals: the matching ones and their folders.
    field<QLineEdit>(m_page.get(), "lineEdit_5")->setText(QStringLiteral("摄像机"));
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_19"), Qt::LeftButton);
    QCOMPARE(treeEntries(signalTree(), true),
             (QStringList{"AHD/大厅AHD摄像机", "AHD/车库AHD摄像机", "CV/模拟摄像机一", "CV/模拟摄像机二",
                          "IPC/东门摄像机", "IPC/西门摄像机"}));
    // A refresh applies the field again.
    refreshPage();
    QCOMPARE(treeEntries(signalTree(), true).size(), 6);
    QCOMPARE(treeEntries(signalTree()), allSignals);
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_20"), Qt::LeftButton);
    QCOMPARE(field<QLineEdit>(m_page.get(), "lineEdit_5")->text(), QString());
    QCOMPARE(treeEntries(signalTree(), true), allSignals);

    // Walls and seats.
    field<QLineEdit>(m_page.get(), "lineEdit_2")->setText(QStringLiteral("坐席"));
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_3"), Qt::LeftButton);
    QCOMPARE(treeEntries(wallTree(), true), QStringList{"坐席/值班坐席"});
    QVERIFY(wallTree()->topLevelItem(0)->isHidden());
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_4"), Qt::LeftButton);
    QCOMPARE(treeEntries(wallTree(), true).size(), 4);

    // Modes, also after a choice rebuilds the table.
    field<QLineEdit>(m_page.get(), "lineEdit_4")->setText(QStringLiteral("夜间"));
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_17"), Qt::LeftButton);
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(tableRows(modeTable()), (QStringList{"日常监控", "夜间模式"}));
    QCOMPARE(tableRows(modeTable(), true), QStringList{"夜间模式"});
    QTest::mouseClick(field<QPushButton>(m_page.get(), "pushButton_18"), Qt::LeftButton);
    QCOMPARE(tableRows(modeTable(), true), (QStringList{"日常监控", "夜间模式"}));
}

// ---------------------------------------------------------------- teardown

void TestOptInterface::deletedWithoutEventLoopLeavesNoClient()
{
    showPage();
    choose(QStringLiteral("显示墙"), kCommandWallName);
    QTRY_COMPARE(panel()->windows().size(), 4);
    QList<QPointer<CGetImage>> clients;
    for (CGetImage* c : m_page->imageClients())
        clients << c;
    // A refresh whose released clients the loop never gets to delete.
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "executeComplexOpt", Qt::DirectConnection));
    for (CGetImage* c : m_page->imageClients())
        clients << c;
    QCOMPARE(clients.size(), 20);
    QVERIFY(std::all_of(clients.cbegin(), clients.cend(), [](const QPointer<CGetImage>& c) { return !c.isNull(); }));

    m_page.reset();
    for (const QPointer<CGetImage>& c : qAsConst(clients))
        QVERIFY(c.isNull());
}

VELMORANT_WIDGET_TEST_MAIN(TestOptInterface)
#include "tst_coptinterface.moc"
