// The display wall page against the simulated installation of the demo
// seed: the group chooser and wall list, the stored grid of each kind of
// wall, the node list built from devices that answer the discovery, and
// "应用" with what it puts on the wire, in the server's store and in each
// device, the boxes of its checks and of every failure on the way; the form
// on the highlighted wall however the highlight moved, and the question
// before edits not applied would be put away.

#include "walls/caddshowwalldlg.h"
#include "walls/cpainterview.h"
#include "walls/csplicewall.h"
#include "walls/cshowareamgr.h"
#include "walls/cshowwallmgr.h"
#include "widgets/customlabel.h"
#include "devmgr.h"
#include "tessafoldmanage.h"

#include "messageboxrecorder.h"
#include "painterdriver.h"
#include "rowmover.h"
#include "unsavedquestion.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simdevice.h"
#include "siminstallation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

using namespace ClientLib;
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

// A node text of the test's own address block.
QString output(int n, int channel)
{
    return QStringLiteral("%1-%2").arg(ip(n)).arg(channel);
}

const QUuid kMeetingWall(QStringLiteral("{9a4b5412-6548-5731-8637-df25cf626e5d}"));
const QUuid kColumnWall(QStringLiteral("{3c51e7a2-5d84-5f0b-9b6e-0a4f2d7c9e13}"));
const QUuid kFloorGroup(QStringLiteral("{56260fca-9006-5036-b0d8-a1ad933fd0cc}"));
const QUuid kBlankWall(QStringLiteral("{0e5f7d10-6a2b-4c3d-8e9f-a0b1c2d3e4f5}"));
const QUuid kSeatWall(QStringLiteral("{ccd937d2-0592-5ed2-840d-37d2e0818347}"));
const QUuid kCommandWall(QStringLiteral("{b7e626b6-7b91-5c5b-8070-e5efbc509fdb}"));

// The question before the edits of 会议室拼接屏 would be put away.
const QString kUnsavedMeeting = QStringLiteral("显示墙[会议室拼接屏]的修改尚未保存，是否保存？");

enum Answer { Yes = 0, No = 1, Cancel = 2, Closed = -1 };

struct NodeRow
{
    QString node;
    QString text;
    bool draggable = false;
    QUuid wall;
};

} // namespace

class TestShowWallMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void groupsAndWalls();
    void prevAndNextStopAtTheEnds();
    void wallListSearch();
    void hiddenWallIsNotApplied_data();
    void hiddenWallIsNotApplied();
    void storedGrids_data();
    void storedGrids();
    void presetsAndCustomResolution();
    void clearedRowsLeaveNoCell();
    void nodeRows();
    void nodeRowsFollowTheChosenWall();

    void applyWritesServerAndDevices();
    void wallTypeAndMaster_data();
    void wallTypeAndMaster();
    void failures_data();
    void failures();
    void partialApplyOfEveryDevice();
    void checks_data();
    void checks();
    void largestAppliedWall();
    void applyAfterTheCacheIsRefilled();
    void afterAWallGroupSave();

    void formFollowsTheHighlight_data();
    void formFollowsTheHighlight();
    void pressDraggedOntoANewWall();
    void keyWhileTheButtonIsDown();
    void unsavedEditsAreAskedAbout_data();
    void unsavedEditsAreAskedAbout();
    void whatCountsAsAnEdit_data();
    void whatCountsAsAnEdit();
    void hurriedOperator();
    void wheelLeavesTheFormAsItIs();
    void wallDeletedElsewhereWhileEdited_data();
    void wallDeletedElsewhereWhileEdited();
    void deletedWallIsNotListed_data();
    void deletedWallIsNotListed();
    void wallMissingFromTheCacheOnly();
    void searchesHoldAfterARefill_data();
    void searchesHoldAfterARefill();

    void realSearchFillsTheNodeList(); // last: it opens the discovery sockets

private:
    template <typename T>
    T* w(const char* name) const
    {
        return field<T>(m_page, name);
    }
    CSpliceWall* grid() const { return w<CSpliceWall>("widget_SpliceWall"); }
    QTableWidget* wallList() const { return w<QTableWidget>("tableWidget_SpliceWall"); }
    QTableWidget* nodeList() const { return w<QTableWidget>("tableWidget_DevNodes"); }
    SimDevice* device(int n) const;
    Store* store() const { return m_sim->dataServer()->store(); }

    void chooseGroup(const QString& name);
    bool clickWall(const QString& name);
    QStringList wallNames() const;
    QList<NodeRow> rows() const;
    QPoint cellMiddle(int row, int col) const;
    bool drop(const QString& text, int row, int col);
    void menuAction(int row, int col, const QString& action);
    QString cellText(int row, int col) const;
    int rowOf(const QString& wall) const;
    // The wall-group page shown beside this one, 一楼会议区 clicked on it:
    // its editor, or null.
    static CPainterView* showFloorGroup(CShowAreaMgr* groups);
    // A stored wall as text: name, type, size and cells.
    QString stored(const QUuid& id) const;
    // 会议室拼接屏 shown, 127.0.0.61-1 dropped on its last cell.
    void editMeetingWall();
    // 会议室拼接屏 still shown and highlighted, with what editMeetingWall did.
    void checkStayedWithTheEdits();
    void apply() { QTest::mouseClick(w<QPushButton>("pushButton_Apply"), Qt::LeftButton); }
    quint16 functions(int n) const { return device(n)->state().config.functions; }
    int modifies() const { return m_sim->dataServer()->requestCount(SimDataServer::OptModify); }
    // The walls the modify requests carried, in order.
    QList<QUuid> modifiedWalls() const
    {
        QList<QUuid> out;
        for (const SimRequest& r : m_sim->dataServer()->requests())
            if (r.command == SimDataServer::OptModify)
                out << SimBytes::uuid(r.frame, 36);
        return out;
    }

    QJsonObject m_seed;
    SimInstallation* m_sim = nullptr;
    QList<SimDevice::State> m_deviceStates;
    CShowWallMgr* m_page = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestShowWallMgr::initTestCase()
{
    // Answers of the simulated server and devices may come late on a busy
    // machine; no test here waits for one to time out.
    TessafoldManage::setServerWaitScaleForTest(10);
    DevMgr::setReplyWaitScaleForTest(10);
    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &m_seed, &error), qPrintable(error));
    m_seed.insert(QStringLiteral("dataServer"),
                  QJsonObject{{QStringLiteral("address"), ip(1)}, {QStringLiteral("port"), 8200}});
    // A wall just made by the add dialog: every cell all zero.
    QJsonObject resources = m_seed.value(QStringLiteral("resources")).toObject();
    QJsonArray walls = resources.value(QStringLiteral("walls")).toArray();
    walls.append(QJsonObject{{"id", kBlankWall.toString()}, {"name", QStringLiteral("新墙")},
                             {"group", "{349f1ca3-d448-586c-bd0d-5ada3d9d5ce6}"},
                             {"posRow", 2}, {"posCol", 1}, {"rows", 2}, {"cols", 2}, {"blank", true}});
    resources.insert(QStringLiteral("walls"), walls);
    m_seed.insert(QStringLiteral("resources"), resources);

    m_sim = new SimInstallation;
    QVERIFY2(m_sim->load(m_seed, &error), qPrintable(error));
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    for (SimDevice* d : m_sim->devices())
        m_deviceStates << d->state();

    QVERIFY(lib()->connectTcpServer(ip(1), 8200));
    QVERIFY(lib()->userLogin(QStringLiteral("admin"), QStringLiteral("demo1234")));
    lib()->updateEnumGroupRes(RES_WALL);

    m_page = new CShowWallMgr;
    m_page->resize(1400, 800);
    m_page->initWallList();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestShowWallMgr::init()
{
    QString error;
    QVERIFY2(store()->load(m_seed.value(QStringLiteral("resources")).toObject(), &error), qPrintable(error));
    for (int i = 0; i < m_sim->devices().size(); ++i) {
        SimDevice* d = m_sim->devices().at(i);
        d->setState(m_deviceStates.at(i));
        d->clearFaults();
    }
    m_sim->dataServer()->clearFaults();
    // The searches a test left are cleared, as "重置" does.
    w<QLineEdit>("lineEdit_WallSearch")->clear();
    w<QLineEdit>("lineEdit_Node")->clear();
    {
        // What showing the page again does; the edits a test left go, as
        // "否(N)" drops them.
        MessageBoxRecorder dropEdits;
        dropEdits.answer(No);
        m_page->executeComplexOpt();
    }
    QCOMPARE(w<QComboBox>("comboBox_Group")->currentText(), QStringLiteral("一楼会议区"));
    m_sim->dataServer()->clearRequests();
    for (SimDevice* d : m_sim->devices())
        d->clearRequests();
    m_boxes = new MessageBoxRecorder;
}

void TestShowWallMgr::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
}

void TestShowWallMgr::cleanupTestCase()
{
    delete m_page;
    DevMgr::getInstance()->closeConnection();
    lib()->closeConnection();
    delete m_sim;
    TessafoldManage::setServerWaitScaleForTest(1);
    DevMgr::setReplyWaitScaleForTest(1);
}

SimDevice* TestShowWallMgr::device(int n) const
{
    for (SimDevice* d : m_sim->devices())
        if (d->state().network.ip == ip(n))
            return d;
    qFatal("no device %d", n);
    return nullptr;
}

void TestShowWallMgr::chooseGroup(const QString& name)
{
    QComboBox* box = w<QComboBox>("comboBox_Group");
    box->setCurrentIndex(box->findText(name));
}

bool TestShowWallMgr::clickWall(const QString& name)
{
    QTableWidget* table = wallList();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, 0);
        if (item && item->text() == name) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                              table->visualItemRect(item).center());
            return table->currentItem() == item;
        }
    }
    return false;
}

QStringList TestShowWallMgr::wallNames() const
{
    QStringList out;
    for (int row = 0; row < wallList()->rowCount(); ++row)
        if (!wallList()->isRowHidden(row))
            out << wallList()->item(row, 0)->text();
    return out;
}

QList<NodeRow> TestShowWallMgr::rows() const
{
    QList<NodeRow> out;
    for (int row = 0; row < nodeList()->rowCount(); ++row) {
        const QTableWidgetItem* item = nodeList()->item(row, 0);
        out.append({item->data(Qt::UserRole).toString(), item->text(),
                    bool(item->flags() & Qt::ItemIsDragEnabled), item->data(Qt::UserRole + 1).toUuid()});
    }
    return out;
}

QPoint TestShowWallMgr::cellMiddle(int row, int col) const
{
    const int rowCount = w<QLineEdit>("lineEdit_RowCount")->text().toInt();
    const int colCount = w<QLineEdit>("lineEdit_ColumnCount")->text().toInt();
    const int bandW = grid()->width() / colCount;
    const int bandH = grid()->height() / rowCount;
    return QPoint(col * bandW + bandW / 2, row * bandH + bandH / 2);
}

bool TestShowWallMgr::drop(const QString& text, int row, int col)
{
    QMimeData data;
    data.setText(text);
    const QPoint pos = cellMiddle(row, col);
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &enter);
    QDropEvent event(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &event);
    return event.isAccepted();
}

void TestShowWallMgr::menuAction(int row, int col, const QString& action)
{
    QMenu* menu = grid()->cellMenu();
    const QMetaObject::Connection c = connect(menu, &QMenu::aboutToShow, menu, [menu] {
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    QTest::mousePress(grid(), Qt::RightButton, Qt::NoModifier, cellMiddle(row, col));
    QTest::mouseRelease(grid(), Qt::RightButton, Qt::NoModifier, cellMiddle(row, col));
    disconnect(c);
    for (QAction* a : menu->actions())
        if (a->text() == action)
            a->trigger();
}

QString TestShowWallMgr::cellText(int row, int col) const
{
    const QPoint pos = cellMiddle(row, col);
    for (const CustomLabel* l : grid()->findChildren<CustomLabel*>())
        if (l->geometry().contains(pos))
            return l->text();
    return QStringLiteral("<no cell>");
}

int TestShowWallMgr::rowOf(const QString& wall) const
{
    for (int row = 0; row < wallList()->rowCount(); ++row)
        if (wallList()->item(row, 0) && wallList()->item(row, 0)->text() == wall)
            return row;
    return -1;
}

QString TestShowWallMgr::stored(const QUuid& id) const
{
    Store::StoredWall wall;
    if (!store()->wall(id, &wall))
        return QStringLiteral("<none>");
    QStringList out{wall.name, QString::number(wall.wallType), QString::number(wall.geometry.rows),
                    QString::number(wall.geometry.cols), QString::number(wall.geometry.unitWidth),
                    QString::number(wall.geometry.unitHeight)};
    for (const SimBytes::Cell& cell : wall.nodes)
        out << QStringLiteral("%1/%2/%3/%4,%5").arg(cell.ip).arg(cell.channel).arg(cell.master).arg(cell.row).arg(cell.col);
    return out.join(QLatin1Char(' '));
}


CPainterView* TestShowWallMgr::showFloorGroup(CShowAreaMgr* groups)
{
    groups->resize(1200, 700);
    groups->initGroupList();
    groups->show();
    if (!QTest::qWaitForWindowExposed(groups))
        return nullptr;
    auto* table = groups->findChild<QTableWidget*>(QStringLiteral("tableWidget_SystemSet"));
    QTableWidgetItem* floor = table->findItems(QStringLiteral("一楼会议区"), Qt::MatchExactly).value(0);
    if (!floor)
        return nullptr;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualItemRect(floor).center());
    return groups->painterView();
}

void TestShowWallMgr::editMeetingWall()
{
    for (int n : {21, 31, 32, 61})
        m_page->BroadcastAddNodesList(ip(n));
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QVERIFY(drop(output(61, 1), 1, 1));
    QCOMPARE(cellText(1, 1), "\n" + output(61, 1));
}

void TestShowWallMgr::checkStayedWithTheEdits()
{
    QVERIFY(wallList()->currentItem());
    QCOMPARE(wallList()->currentItem()->text(), QStringLiteral("会议室拼接屏"));
    QCOMPARE(wallList()->selectedItems(), QList<QTableWidgetItem*>{wallList()->currentItem()});
    QCOMPARE(w<QComboBox>("comboBox_Group")->currentText(), QStringLiteral("一楼会议区"));
    QCOMPARE(wallNames().size(), 3);
    QVERIFY(grid()->isVisible());
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("会议室拼接屏"));
    QCOMPARE(cellText(0, 0), "主控\n" + output(21, 1));
    QCOMPARE(cellText(1, 1), "\n" + output(61, 1));
    QVERIFY(rows().at(0).text.contains(QStringLiteral("状态:[正在配置]")));
    QCOMPARE(modifies(), 0);
}

// ------------------------------------------------------------------ the page

void TestShowWallMgr::groupsAndWalls()
{
    QComboBox* groups = w<QComboBox>("comboBox_Group");
    QCOMPARE(groups->count(), 2); // the root is not offered
    QCOMPARE(groups->itemText(0), QStringLiteral("一楼会议区"));
    QCOMPARE(groups->itemText(1), QStringLiteral("指挥中心"));
    QCOMPARE(groups->itemData(0).toUuid(), kFloorGroup);
    QCOMPARE(wallNames(), (QStringList{"会议室拼接屏", "值班坐席", "接待区拼接屏"}));
    const QTableWidgetItem* first = wallList()->item(0, 0);
    QCOMPARE(first->data(Qt::UserRole).toUuid(), kMeetingWall);
    QCOMPARE(first->toolTip(), first->text());
    QCOMPARE(first->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(!grid()->isVisible());
    QVERIFY(!wallList()->currentItem());

    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QVERIFY(grid()->isVisible());
    // Another group empties the settings and hides the grid.
    chooseGroup(QStringLiteral("指挥中心"));
    QCOMPARE(wallNames(), (QStringList{"指挥中心大屏", "新墙"}));
    QVERIFY(!grid()->isVisible());
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QString());
    QCOMPARE(w<QLineEdit>("lineEdit_RowCount")->text(), QStringLiteral("0"));
}

void TestShowWallMgr::prevAndNextStopAtTheEnds()
{
    QComboBox* groups = w<QComboBox>("comboBox_Group");
    QPushButton* prev = w<QPushButton>("pushButton_Prev");
    QPushButton* next = w<QPushButton>("pushButton_Next");
    QTest::mouseClick(prev, Qt::LeftButton);
    QCOMPARE(groups->currentIndex(), 0);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(groups->currentIndex(), 1);
    QCOMPARE(wallNames().first(), QStringLiteral("指挥中心大屏"));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(groups->currentIndex(), 1);
    QTest::mouseClick(prev, Qt::LeftButton);
    QCOMPARE(groups->currentIndex(), 0);
}

void TestShowWallMgr::wallListSearch()
{
    QLineEdit* text = w<QLineEdit>("lineEdit_WallSearch");
    text->setText(QStringLiteral("拼接"));
    QTest::mouseClick(w<QPushButton>("pushButton_WallFind"), Qt::LeftButton);
    QCOMPARE(wallNames(), (QStringList{"会议室拼接屏", "接待区拼接屏"}));
    QTest::mouseClick(w<QPushButton>("pushButton_WallReset"), Qt::LeftButton);
    QCOMPARE(text->text(), QString());
    QCOMPARE(wallNames().size(), 3);

    // With no wall group cached, neither button changes anything.
    lib()->clearEnumRes();
    text->setText(QStringLiteral("坐席"));
    QTest::mouseClick(w<QPushButton>("pushButton_WallFind"), Qt::LeftButton);
    QCOMPARE(wallNames().size(), 3);
    QTest::mouseClick(w<QPushButton>("pushButton_WallReset"), Qt::LeftButton);
    QCOMPARE(text->text(), QStringLiteral("坐席"));
}

void TestShowWallMgr::hiddenWallIsNotApplied_data()
{
    QTest::addColumn<bool>("cleared"); // the search reset before "应用"
    QTest::newRow("hidden") << false;
    QTest::newRow("search reset") << true;
}

// 会议室拼接屏 being edited, then a search that hides it: the settings are
// put away as with no wall chosen, and "应用" writes nothing.
void TestShowWallMgr::hiddenWallIsNotApplied()
{
    QFETCH(bool, cleared);
    m_page->BroadcastAddNodesList(ip(21));
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QVERIFY(grid()->isVisible());
    QVERIFY(rows().at(0).text.contains(QStringLiteral("状态:[正在配置]")));
    // A search that keeps it in sight keeps it.
    w<QLineEdit>("lineEdit_WallSearch")->setText(QStringLiteral("会议"));
    QTest::mouseClick(w<QPushButton>("pushButton_WallFind"), Qt::LeftButton);
    QVERIFY(wallList()->currentItem());
    QVERIFY(grid()->isVisible());

    w<QLineEdit>("lineEdit_WallSearch")->setText(QStringLiteral("坐席"));
    QTest::mouseClick(w<QPushButton>("pushButton_WallFind"), Qt::LeftButton);
    QCOMPARE(wallNames(), QStringList{"值班坐席"});
    if (cleared) {
        QTest::mouseClick(w<QPushButton>("pushButton_WallReset"), Qt::LeftButton);
        QCOMPARE(wallNames().size(), 3);
    }
    QVERIFY(!wallList()->currentItem());
    QVERIFY(wallList()->selectedItems().isEmpty());
    QVERIFY(!grid()->isVisible());
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QString());
    QCOMPARE(w<QLineEdit>("lineEdit_RowCount")->text(), QStringLiteral("0"));
    for (const NodeRow& r : rows())
        QVERIFY(!r.draggable);

    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("请选择一个显示墙进行设置"));
    QCOMPARE(modifies(), 0);
    for (SimDevice* d : m_sim->devices())
        QCOMPARE(d->requestCount(SimDevice::SaveDevConfig), 0);
}

void TestShowWallMgr::storedGrids_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("wall");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<QStringList>("cells"); // row by row

    QTest::newRow("2 x 2") << "一楼会议区" << "会议室拼接屏" << "显示墙" << 2 << 2 << 4
                           << QStringList{"主控\n" + output(21, 1), "\n" + output(31, 1), "\n" + output(31, 2),
                                          "\n" + output(32, 1)};
    QTest::newRow("one column") << "一楼会议区" << "接待区拼接屏" << "显示墙" << 3 << 1 << 3
                                << QStringList{"主控\n" + output(24, 1), "\n" + output(39, 1), "\n" + output(39, 2)};
    QTest::newRow("seat") << "一楼会议区" << "值班坐席" << "坐席" << 1 << 2 << 2
                          << QStringList{"主控\n" + output(23, 1), "\n" + output(37, 1)};
    // All zero: laid out as a new wall, with the spare row and column.
    QTest::newRow("all zero") << "指挥中心" << "新墙" << "显示墙" << 2 << 2 << 9
                              << QStringList{"", "", "", ""};
}

void TestShowWallMgr::storedGrids()
{
    QFETCH(QString, group);
    QFETCH(QString, wall);
    QFETCH(QString, type);
    QFETCH(int, rowCount);
    QFETCH(int, colCount);
    QFETCH(int, nodes);
    QFETCH(QStringList, cells);
    chooseGroup(group);
    QVERIFY(clickWall(wall));
    QVERIFY(grid()->isVisible());
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), wall);
    QCOMPARE(w<QLineEdit>("lineEdit_RowCount")->text().toInt(), rowCount);
    QCOMPARE(w<QLineEdit>("lineEdit_ColumnCount")->text().toInt(), colCount);
    QCOMPARE(w<QLineEdit>("lineEdit_Width")->text(), QStringLiteral("1920"));
    QCOMPARE(w<QLineEdit>("lineEdit_Height")->text(), QStringLiteral("1080"));
    QCOMPARE(w<QComboBox>("comboBox_WallType")->currentText(), type);
    QCOMPARE(grid()->getNodes().size(), nodes);
    QStringList shown;
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < colCount; ++c)
            shown << cellText(r, c);
    QCOMPARE(shown, cells);
}

void TestShowWallMgr::presetsAndCustomResolution()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QComboBox* presets = w<QComboBox>("comboBox_Resolution");
    QLineEdit* width = w<QLineEdit>("lineEdit_Width");
    QLineEdit* height = w<QLineEdit>("lineEdit_Height");
    presets->setCurrentIndex(presets->findText(QStringLiteral("1440X1050")));
    QCOMPARE(width->text(), QStringLiteral("1440"));
    QCOMPARE(height->text(), QStringLiteral("1050"));
    QVERIFY(!width->isEnabled() && !height->isEnabled());
    presets->setCurrentIndex(0);
    QCOMPARE(presets->currentText(), QStringLiteral("自定义"));
    QVERIFY(width->isEnabled() && height->isEnabled());
    QCOMPARE(width->text(), QStringLiteral("1440"));
    QCOMPARE(presets->count(), 10);
}

void TestShowWallMgr::clearedRowsLeaveNoCell()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QLineEdit* rowsField = w<QLineEdit>("lineEdit_RowCount");
    rowsField->selectAll();
    QTest::keyClick(rowsField, Qt::Key_Backspace);
    QCOMPARE(rowsField->text(), QString());
    QVERIFY(grid()->getNodes().isEmpty());
    QVERIFY(grid()->findChildren<CustomLabel*>().isEmpty());
    // A right press or a drop on a grid of no row finds no cell.
    bool menuShown = false;
    QMenu* menu = grid()->cellMenu();
    const QMetaObject::Connection c = connect(menu, &QMenu::aboutToShow, menu, [&menuShown, menu] {
        menuShown = true;
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    QTest::mousePress(grid(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    disconnect(c);
    QVERIFY(!menuShown);
    QMimeData data;
    data.setText(output(61, 1));
    QDropEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &event);
    QVERIFY(grid()->getNodes().isEmpty());
    // 0 and 33 are not taken from the keyboard.
    QTest::keyClicks(rowsField, QStringLiteral("0"));
    QCOMPARE(rowsField->text(), QString());
    QTest::keyClicks(rowsField, QStringLiteral("33"));
    QCOMPARE(rowsField->text(), QStringLiteral("3"));
}

void TestShowWallMgr::nodeRows()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    for (int n : {21, 31, 33, 61, 38, 41, 99})
        m_page->BroadcastAddNodesList(ip(n));
    const QUuid command(QStringLiteral("{b7e626b6-7b91-5c5b-8070-e5efbc509fdb}")); // 指挥中心大屏
    const QString here = QStringLiteral("\n状态:[正在配置]\n所在显示墙:[会议室拼接屏]");
    const QString there = QStringLiteral("\n状态:[已配置]\n所在显示墙:[指挥中心大屏]");
    const QList<NodeRow> expected = {
        {output(21, 1), output(21, 1) + here, true, kMeetingWall},
        {output(31, 1), output(31, 1) + here, true, kMeetingWall},
        {output(31, 2), output(31, 2) + here, true, kMeetingWall},
        {output(33, 1), output(33, 1) + there, false, command},
        {output(33, 2), output(33, 2) + there, false, command},
        // Two outputs that no wall holds; no row for a device without
        // "视频输出" or one that cannot be reached.
        {output(61, 1), output(61, 1) + "\n", true, QUuid()},
        {output(61, 2), output(61, 2) + "\n", true, QUuid()},
    };
    const QList<NodeRow> got = rows();
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).node, expected.at(i).node);
        QCOMPARE(got.at(i).text, expected.at(i).text);
        QCOMPARE(got.at(i).draggable, expected.at(i).draggable);
        QCOMPARE(got.at(i).wall, expected.at(i).wall);
        QCOMPARE(nodeList()->item(i, 0)->toolTip(), expected.at(i).text);
        QCOMPARE(nodeList()->rowHeight(i), 80);
    }
    // A second answer of a listed device changes nothing.
    m_page->BroadcastAddNodesList(ip(31));
    m_page->BroadcastAddNodesList(ip(61));
    QCOMPARE(rows().size(), expected.size());

    // The find button looks through the whole text, wall names included.
    w<QLineEdit>("lineEdit_Node")->setText(QStringLiteral("指挥中心"));
    QTest::mouseClick(w<QPushButton>("pushButton_NodeSearch"), Qt::LeftButton);
    int shown = 0;
    for (int row = 0; row < nodeList()->rowCount(); ++row)
        shown += nodeList()->isRowHidden(row) ? 0 : 1;
    QCOMPARE(shown, 2);
    QTest::mouseClick(w<QPushButton>("pushButton_NodeReset"), Qt::LeftButton);
    QVERIFY(!nodeList()->isRowHidden(3));
}

void TestShowWallMgr::nodeRowsFollowTheChosenWall()
{
    for (int n : {21, 24, 31, 39})
        m_page->BroadcastAddNodesList(ip(n));
    // Nothing chosen: every output of a wall is another wall's.
    for (const NodeRow& r : rows()) {
        QVERIFY(r.text.contains(QStringLiteral("状态:[已配置]")));
        QVERIFY(!r.draggable);
    }
    // The master devices' HDMI flags come with their answers.
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QVERIFY(w<QCheckBox>("checkBox")->isChecked());
    QVERIFY(rows().at(0).text.contains(QStringLiteral("状态:[正在配置]")));
    QVERIFY(rows().at(0).draggable);
    QVERIFY(clickWall(QStringLiteral("接待区拼接屏")));
    QVERIFY(!w<QCheckBox>("checkBox")->isChecked());
    for (const NodeRow& r : rows()) {
        const bool column = r.wall == kColumnWall;
        QCOMPARE(r.draggable, column);
        QCOMPARE(r.text.split('\n').value(1), column ? QStringLiteral("状态:[正在配置]") : QStringLiteral("状态:[已配置]"));
    }
    // Another group: nothing is being edited.
    chooseGroup(QStringLiteral("指挥中心"));
    for (const NodeRow& r : rows())
        QVERIFY(!r.draggable);
}

// ------------------------------------------------------------------- applying

void TestShowWallMgr::applyWritesServerAndDevices()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    // Typed with blanks around it; stored without them.
    w<QLineEdit>("lineEdit_name")->setText(QStringLiteral(" 会议室大屏 "));
    w<QCheckBox>("checkBox")->setChecked(false);
    QVERIFY(drop(output(61, 1), 1, 1));
    apply();

    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box box = m_boxes->boxes.first();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("保存成功,重启设备后生效。"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{"确定"});
    QVERIFY(!box.parent);

    // One modify, under the root of the wall tree, carrying the four cells.
    const QList<SimRequest> sent = m_sim->dataServer()->requests(SimDataServer::OptModify);
    QCOMPARE(sent.size(), 1);
    const QByteArray payload = SimDataServer::payloadOf(sent.first().frame);
    QCOMPARE(SimBytes::u32(payload, 0), 1u);
    QCOMPARE(SimBytes::uuid(payload, 4), ROOT_WALL_GROUP_ID);
    Store::StoredWall stored;
    QVERIFY(store()->wall(kMeetingWall, &stored));
    QCOMPARE(stored.name, QStringLiteral("会议室大屏"));
    QCOMPARE(stored.group, kFloorGroup); // still in its group
    QCOMPARE(stored.parentId, kFloorGroup);
    QCOMPARE(int(stored.geometry.posRow), 1);
    QCOMPARE(int(stored.geometry.posCol), 1);
    QCOMPARE(int(stored.geometry.rows), 2);
    QCOMPARE(int(stored.geometry.cols), 2);
    QCOMPARE(int(stored.geometry.unitWidth), 1920);
    QCOMPARE(int(stored.wallType), 0);
    QCOMPARE(stored.nodeCount, 4);
    const QList<QStringList> cells = {{ip(21), "1", "0", "0", "0"}, {ip(31), "0", "0", "0", "1"},
                                      {ip(31), "0", "1", "1", "0"}, {ip(61), "0", "0", "1", "1"}};
    for (int i = 0; i < 4; ++i) {
        const SimBytes::Cell& n = stored.nodes.at(i);
        QCOMPARE((QStringList{n.ip, QString::number(n.master), QString::number(n.channel), QString::number(n.row),
                              QString::number(n.col)}),
                 cells.at(i));
        QCOMPARE(n.reserved, 0u);
    }

    // The master record to the master only; its own bytes come back as they were.
    QCOMPARE(device(21)->requestCount(SimDevice::SaveMasterConfig), 1);
    for (int n : {31, 32, 61})
        QCOMPARE(device(n)->requestCount(SimDevice::SaveMasterConfig), 0);
    SimDevice::Master before;
    QVERIFY(SimDevice::readMaster(m_deviceStates.at(m_sim->devices().indexOf(device(21))).master, &before));
    SimDevice::Master master;
    QVERIFY(device(21)->master(&master));
    QCOMPARE(int(master.reserved), int(before.reserved));
    QCOMPARE(int(master.reserved), 3);
    QCOMPARE(int(master.reserved2), 17);
    QCOMPARE(int(master.reserved3), 4660);
    QCOMPARE(master.extra.size(), 2);
    QCOMPARE(master.extra, before.extra);
    QCOMPARE(int(master.hdmiOut), 0);
    QCOMPARE(int(master.wallType), 0);
    QCOMPARE(int(master.geometry.rows), 2);
    QCOMPARE(int(master.geometry.cols), 2);
    QCOMPARE(int(master.geometry.posRow), 1);
    QCOMPARE(master.nodes.size(), 4);
    QCOMPARE(master.nodes.at(3).ip, ip(61));
    QCOMPARE(int(master.nodes.at(0).master), 1);

    // Functions: the master keeps "主控", the others have none; each device
    // once, also the one of two cells; the output that left is not written.
    QCOMPARE(functions(21) & 0x208, 0x008);
    QCOMPARE(functions(31) & 0x208, 0);
    QCOMPARE(functions(61) & 0x208, 0);
    QCOMPARE(device(31)->requestCount(SimDevice::SaveDevConfig), 1);
    QCOMPARE(device(31)->requestCount(SimDevice::GetDevInfo), 1);
    QCOMPARE(device(32)->requestCount(SimDevice::SaveDevConfig), 0);
    QCOMPARE(functions(31) & 0x002, 0x002);

    // The cache holds the record sent; the page is reset.
    const tagWALL_RESOURCE* cached = lib()->idGetVideoWallRes(kMeetingWall);
    QVERIFY(cached);
    QCOMPARE(cached->name, QStringLiteral("会议室大屏"));
    QCOMPARE(QString::fromLatin1(cached->nodes.at(3).ip), ip(61));
    QVERIFY(!grid()->isVisible());
    QVERIFY(grid()->getNodes().isEmpty());
    QVERIFY(!wallList()->currentItem());
    QCOMPARE(wallList()->item(0, 0)->text(), QStringLiteral("会议室大屏"));
    QCOMPARE(w<QLineEdit>("lineEdit_RowCount")->text(), QStringLiteral("0"));
}

void TestShowWallMgr::wallTypeAndMaster_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("masterRow"); // 0: the master device's own cell, 1: the other device's
    QTest::addColumn<quint16>("bits24"); // KVM 0x200 and master 0x008 of each device afterwards
    QTest::addColumn<quint16>("bits39");

    QTest::newRow("display wall") << "显示墙" << 0 << quint16(0x008) << quint16(0x000);
    QTest::newRow("seat") << "坐席" << 0 << quint16(0x208) << quint16(0x200);
    QTest::newRow("display wall, master moved") << "显示墙" << 1 << quint16(0x000) << quint16(0x008);
    QTest::newRow("seat, master moved") << "坐席" << 1 << quint16(0x200) << quint16(0x208);
}

void TestShowWallMgr::wallTypeAndMaster()
{
    QFETCH(QString, type);
    QFETCH(int, masterRow);
    QFETCH(quint16, bits24);
    QFETCH(quint16, bits39);
    // The output device starts as a KVM device.
    SimDevice::State s = device(39)->state();
    s.config.functions |= 0x200;
    device(39)->setState(s);

    QVERIFY(clickWall(QStringLiteral("接待区拼接屏")));
    QComboBox* wallType = w<QComboBox>("comboBox_WallType");
    wallType->setCurrentIndex(wallType->findText(type));
    if (masterRow != 0)
        menuAction(masterRow, 0, QStringLiteral("设置主控"));
    w<QCheckBox>("checkBox")->setChecked(true);
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));

    QCOMPARE(quint16(functions(24) & 0x208), bits24);
    QCOMPARE(quint16(functions(39) & 0x208), bits39);
    QCOMPARE(functions(39) & 0x002, 0x002);
    QCOMPARE(device(39)->requestCount(SimDevice::SaveDevConfig), 1);
    SimDevice* masterDevice = device(masterRow == 0 ? 24 : 39);
    SimDevice* other = device(masterRow == 0 ? 39 : 24);
    QCOMPARE(masterDevice->requestCount(SimDevice::SaveMasterConfig), 1);
    QCOMPARE(other->requestCount(SimDevice::SaveMasterConfig), 0);
    SimDevice::Master master;
    QVERIFY(masterDevice->master(&master));
    QCOMPARE(int(master.wallType), type == QStringLiteral("坐席") ? 1 : 0);
    QCOMPARE(int(master.hdmiOut), 1);
    QCOMPARE(int(master.geometry.rows), 3);
    QCOMPARE(int(master.geometry.cols), 1);
    QCOMPARE(int(master.geometry.posRow), 2);
    QCOMPARE(master.nodes.size(), 3);
    QCOMPARE(int(master.nodes.at(masterRow).master), 1);
    if (masterRow == 0) {
        // Carried back from the device: its head bytes and its extra entry.
        QCOMPARE(int(master.reserved), 1);
        QCOMPARE(int(master.reserved2), 2);
        QCOMPARE(int(master.reserved3), -2);
        QCOMPARE(master.extra.size(), 1);
    } else {
        // Never a master before: it refused the read, and starts from nothing.
        QCOMPARE(masterDevice->requestCount(SimDevice::LoadMasterConfig), 1);
        QCOMPARE(int(master.reserved), 0);
        QCOMPARE(int(master.reserved3), 0);
        QVERIFY(master.extra.isEmpty());
    }
}

void TestShowWallMgr::failures_data()
{
    QTest::addColumn<int>("faulty");   // device address, 99: nobody there; 0: the server
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QList<int>>("written"); // the devices that took the wall
    QTest::addColumn<QString>("failed");     // the line of the one that did not, or the server's box

    QTest::newRow("unreachable") << 99 << SimFault() << QList<int>{21, 31} << "ip:" + ip(99) + " 连接失败！";
    QTest::newRow("command 2 refused") << 31 << SimFault::failWith(SimDevice::GetDevInfo, 1, false)
                                       << QList<int>{21, 32} << "ip:" + ip(31) + " 获取设备配置信息失败！";
    QTest::newRow("command 5 refused") << 21 << SimFault::failWith(SimDevice::SaveMasterConfig, 1, false)
                                       << QList<int>{31, 32} << "ip:" + ip(21) + " 保存主机配置信息失败!";
    QTest::newRow("command 1 refused") << 31 << SimFault::failWith(SimDevice::SaveDevConfig, 1, false)
                                       << QList<int>{21, 32} << "ip:" + ip(31) + " 设备配置数据保存失败！";
    QTest::newRow("server refusal") << 0 << SimFault::failWith(SimDataServer::OptModify, 1, false)
                                    << QList<int>{} << "保存配置失败";
}

void TestShowWallMgr::failures()
{
    QFETCH(int, faulty);
    QFETCH(SimFault, fault);
    QFETCH(QList<int>, written);
    QFETCH(QString, failed);
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    w<QLineEdit>("lineEdit_name")->setText(QStringLiteral("会议室大屏"));
    if (faulty == 99)
        QVERIFY(drop(output(99, 1), 1, 1));
    else if (faulty == 0)
        m_sim->dataServer()->script(fault);
    else
        device(faulty)->script(fault);
    apply();

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    QCOMPARE(modifies(), 1);

    if (faulty == 0) {
        QCOMPARE(m_boxes->boxes.first().text, failed);
        // Nothing reaches a device and the page stays as it was.
        for (SimDevice* d : m_sim->devices())
            QCOMPARE(d->requests().size(), 0);
        QVERIFY(grid()->isVisible());
        QCOMPARE(wallList()->currentItem(), wallList()->item(0, 0));
        QCOMPARE(grid()->getNodes().size(), 4);
        return;
    }
    // The box says first that the server has the wall, then which devices
    // took it and which did not, at which step.
    QStringList took;
    for (int n : written)
        took << ip(n);
    QCOMPARE(m_boxes->boxes.first().text,
             QStringLiteral("显示墙已保存到数据服务器。\n"
                            "写入成功的设备（重启设备后生效）：%1\n"
                            "写入失败的设备：\n"
                            "%2\n"
                            "可重新选择该显示墙并“应用”，再次写入设备。")
                 .arg(took.join(QStringLiteral("、")), failed));
    // And so it has.
    Store::StoredWall stored;
    QVERIFY(store()->wall(kMeetingWall, &stored));
    QCOMPARE(stored.name, QStringLiteral("会议室大屏"));
    QCOMPARE(stored.nodes.at(3).ip, ip(faulty == 99 ? 99 : 32));
    // The other devices are written all the same.
    QCOMPARE(device(21)->requestCount(SimDevice::SaveDevConfig), 1);
    if (faulty != 31 || fault.command == SimDevice::SaveDevConfig)
        QCOMPARE(device(31)->requestCount(SimDevice::SaveDevConfig), 1);
    else
        QCOMPARE(device(31)->requestCount(SimDevice::SaveDevConfig), 0); // nothing saved after a failed read
    // A master that refused its record still gets its functions.
    QCOMPARE(functions(21) & 0x008, 0x008);
    QVERIFY(!grid()->isVisible());
}

void TestShowWallMgr::partialApplyOfEveryDevice()
{
    // No device of the wall takes it: the server has it all the same.
    QVERIFY(clickWall(QStringLiteral("值班坐席")));
    device(23)->script(SimFault::failWith(SimDevice::GetDevInfo, 1, false));
    device(37)->script(SimFault::failWith(SimDevice::SaveDevConfig, 1, false));
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text,
             QStringLiteral("显示墙已保存到数据服务器。\n"
                            "写入成功的设备（重启设备后生效）：无\n"
                            "写入失败的设备：\n"
                            "ip:%1 获取设备配置信息失败！\n"
                            "ip:%2 设备配置数据保存失败！\n"
                            "可重新选择该显示墙并“应用”，再次写入设备。")
                 .arg(ip(23), ip(37)));
    QCOMPARE(modifies(), 1);
}

void TestShowWallMgr::checks_data()
{
    QTest::addColumn<bool>("chooseWall");
    QTest::addColumn<QString>("rowsText");
    QTest::addColumn<QString>("colsText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name"); // typed over the wall's name; null: left as shown

    // Each new size empties the grid; a master mark (on an empty cell) then
    // passes the master check, so that only the size can be refused.
    QTest::newRow("no wall chosen") << false << "" << "" << "请选择一个显示墙进行设置" << QString();
    QTest::newRow("17 rows") << true << "17" << "4" << "参数设置错误!" << QString();
    QTest::newRow("17 columns") << true << "1" << "17" << "参数设置错误!" << QString();
    QTest::newRow("16 x 16: 256 cells") << true << "16" << "16" << "参数设置错误!" << QString();
    QTest::newRow("no master") << true << "2" << "3" << "请设置主控!" << QString();
    QTest::newRow("name emptied") << true << "2" << "3" << "名称不能为空！" << QStringLiteral("");
    QTest::newRow("a name of blanks") << true << "2" << "3" << "名称不能为空！" << QStringLiteral(" \u3000 ");
}

void TestShowWallMgr::checks()
{
    QFETCH(bool, chooseWall);
    QFETCH(QString, rowsText);
    QFETCH(QString, colsText);
    QFETCH(QString, text);
    QFETCH(QString, name);
    if (chooseWall)
        QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    if (!name.isNull())
        w<QLineEdit>("lineEdit_name")->setText(name);
    if (!rowsText.isEmpty()) {
        w<QLineEdit>("lineEdit_RowCount")->setText(rowsText);
        w<QLineEdit>("lineEdit_ColumnCount")->setText(colsText);
        if (text != QStringLiteral("请设置主控!"))
            menuAction(0, 0, QStringLiteral("设置主控"));
    }
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(m_boxes->boxes.first().text, text);
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    QVERIFY(!m_boxes->boxes.first().parent);
    QCOMPARE(modifies(), 0);
}

void TestShowWallMgr::largestAppliedWall()
{
    // 16 × 15: 240 cells, the master mark on an empty cell. The wall is saved
    // without a master: no device gets a master record, none keeps "主控".
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    w<QLineEdit>("lineEdit_RowCount")->setText(QStringLiteral("16"));
    w<QLineEdit>("lineEdit_ColumnCount")->setText(QStringLiteral("15"));
    QCOMPARE(grid()->getNodes().size(), 17 * 16);
    QVERIFY(drop(output(21, 1), 15, 14));
    menuAction(0, 0, QStringLiteral("设置主控"));
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));
    Store::StoredWall stored;
    QVERIFY(store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.rows), 16);
    QCOMPARE(int(stored.geometry.cols), 15);
    QCOMPARE(stored.nodeCount, 240);
    QCOMPARE(stored.nodes.last().ip, ip(21));
    QCOMPARE(int(stored.nodes.last().row), 15);
    QCOMPARE(int(stored.nodes.last().col), 14);
    for (const SimBytes::Cell& n : stored.nodes)
        QCOMPARE(int(n.master), 0);
    QCOMPARE(device(21)->requestCount(SimDevice::SaveMasterConfig), 0);
    QCOMPARE(functions(21) & 0x008, 0);
}

void TestShowWallMgr::applyAfterTheCacheIsRefilled()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    // Meanwhile the wall moved in its group, and another page refilled the
    // cache, freeing the record the wall was shown from.
    QJsonObject resources = m_seed.value(QStringLiteral("resources")).toObject();
    QJsonArray walls = resources.value(QStringLiteral("walls")).toArray();
    QJsonObject meeting = walls.at(0).toObject();
    meeting.insert(QStringLiteral("posRow"), 3);
    walls.replace(0, meeting);
    resources.insert(QStringLiteral("walls"), walls);
    QString error;
    QVERIFY2(store()->load(resources, &error), qPrintable(error));
    lib()->updateEnumGroupRes(RES_WALL);

    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));
    Store::StoredWall stored;
    QVERIFY(store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 3);
    QCOMPARE(stored.name, QStringLiteral("会议室拼接屏"));
    QCOMPARE(stored.nodeCount, 4);
    QCOMPARE(lib()->idGetVideoWallRes(kMeetingWall)->geometry.posRow, quint8(3));
}

void TestShowWallMgr::afterAWallGroupSave()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    // On the wall-group page a wall is added to the group and saved, which
    // reloads the wall cache under the chosen wall.
    CShowAreaMgr groups;
    CPainterView* view = showFloorGroup(&groups);
    QVERIFY(view);
    QCOMPARE(view->walls().size(), 3);
    QVERIFY(PainterDriver::menuAction(view, PainterDriver::cellMiddle(view, 1, 0), QStringLiteral("添加显示墙")));
    QVERIFY(view->addDialog());
    view->addDialog()->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("前台拼接屏"));
    QTest::mouseClick(view->addDialog()->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
    QTest::mouseClick(groups.findChild<QPushButton*>(QStringLiteral("pushButton_Save")), Qt::LeftButton);
    QVERIFY(m_boxes->boxes.isEmpty());

    // The wall chosen here is applied all the same.
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));
    // Shown again, the page lists the new wall in its group.
    m_page->executeComplexOpt();
    QCOMPARE(wallNames(), (QStringList{"会议室拼接屏", "值班坐席", "接待区拼接屏", "前台拼接屏"}));
    QVERIFY(clickWall(QStringLiteral("前台拼接屏")));
    QCOMPARE(w<QLineEdit>("lineEdit_RowCount")->text(), QStringLiteral("1"));
}

// --------------------------------------------- the highlight and the form

void TestShowWallMgr::formFollowsTheHighlight_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QString meeting = QStringLiteral("会议室拼接屏");
    const QString seat = QStringLiteral("值班坐席");
    const QString reception = QStringLiteral("接待区拼接屏");
    QTest::newRow("click") << "click" << meeting << seat;
    QTest::newRow("press-drag down") << "press-drag" << meeting << seat;
    QTest::newRow("press-drag up") << "press-drag" << reception << seat;
    QTest::newRow("Down") << "Down" << meeting << seat;
    QTest::newRow("Up") << "Up" << reception << seat;
    QTest::newRow("Ctrl+Home") << "Ctrl+Home" << reception << meeting;
    QTest::newRow("Ctrl+End") << "Ctrl+End" << meeting << reception;
    // "应用" pressed before the event loop has run the move on.
    QTest::newRow("Down, 应用 at once") << "Down at once" << meeting << seat;
}

// One wall shown, the highlight moved to another: the form shows that one,
// and "应用" writes it alone.
void TestShowWallMgr::formFollowsTheHighlight()
{
    QFETCH(QString, move);
    QFETCH(QString, from);
    QFETCH(QString, to);
    for (int n : {21, 31, 32, 23, 37, 24, 39})
        m_page->BroadcastAddNodesList(ip(n));
    QVERIFY(clickWall(from));
    const QUuid fromId = wallList()->item(rowOf(from), 0)->data(Qt::UserRole).toUuid();
    const QUuid toId = wallList()->item(rowOf(to), 0)->data(Qt::UserRole).toUuid();
    const QString fromStored = stored(fromId);
    const QString toStored = stored(toId);
    if (move == QStringLiteral("Down at once")) {
        QTest::keyClick(wallList(), Qt::Key_Down);
        apply();
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));
        QCOMPARE(modifiedWalls(), QList<QUuid>{toId});
        QCOMPARE(stored(toId), toStored);
        return;
    }
    if (move == QStringLiteral("click"))
        QVERIFY(clickWall(to));
    else
        RowMover::move(wallList(), move, rowOf(from), rowOf(to));

    QVERIFY(m_boxes->boxes.isEmpty()); // nothing to ask about
    QCOMPARE(wallList()->currentRow(), rowOf(to));
    QCOMPARE(wallList()->selectedItems(), QList<QTableWidgetItem*>{wallList()->currentItem()});
    const tagWALL_RESOURCE* cached = lib()->idGetVideoWallRes(toId);
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), to);
    QCOMPARE(w<QLineEdit>("lineEdit_RowCount")->text(), QString::number(cached->geometry.rows));
    QCOMPARE(w<QLineEdit>("lineEdit_ColumnCount")->text(), QString::number(cached->geometry.cols));
    QCOMPARE(w<QComboBox>("comboBox_WallType")->currentIndex(), cached->wallType == WALL_TYPE_SEAT ? 1 : 0);
    QVERIFY(grid()->isVisible());
    for (const NodeRow& r : rows()) {
        if (r.wall.isNull())
            continue; // a free output
        QCOMPARE(r.text.contains(QStringLiteral("状态:[正在配置]")), r.wall == toId);
        QCOMPARE(r.draggable, r.wall == toId);
    }

    // The form says whose it is, whatever is typed into the name.
    QGroupBox* form = w<QGroupBox>("groupBox_11");
    QCOMPARE(form->title(), QStringLiteral("拼接墙配置 [%1]").arg(to));

    // Applied under a new name: that wall alone changes on the server, with
    // its own cells, and its own row takes the name.
    w<QLineEdit>("lineEdit_name")->setText(to + QStringLiteral("二"));
    QCOMPARE(form->title(), QStringLiteral("拼接墙配置 [%1]").arg(to));
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));
    QCOMPARE(modifiedWalls(), QList<QUuid>{toId});
    QCOMPARE(stored(fromId), fromStored);
    QString renamed = toStored;
    renamed.replace(0, to.size(), to + QStringLiteral("二"));
    QCOMPARE(stored(toId), renamed);
    QCOMPARE(wallList()->item(rowOf(to + QStringLiteral("二")), 0)->data(Qt::UserRole).toUuid(), toId);
    QCOMPARE(wallList()->item(rowOf(from), 0)->data(Qt::UserRole).toUuid(), fromId);
    // Put away with the apply: no wall shown, none named.
    QVERIFY(!grid()->isVisible());
    QCOMPARE(form->title(), QStringLiteral("拼接墙配置"));
}

// As it was found: 指挥中心大屏 clicked, then pressed and let go a few
// pixels lower, on 新墙. The form shows 新墙, which has no master yet, so
// "应用" is refused and nothing is written over it.
void TestShowWallMgr::pressDraggedOntoANewWall()
{
    chooseGroup(QStringLiteral("指挥中心"));
    QVERIFY(clickWall(QStringLiteral("指挥中心大屏")));
    const QString command = stored(kCommandWall);
    const QString blank = stored(kBlankWall);
    RowMover::pressDrag(wallList(), rowOf(QStringLiteral("指挥中心大屏")), rowOf(QStringLiteral("新墙")));
    QCOMPARE(wallList()->currentItem()->text(), QStringLiteral("新墙"));
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("新墙"));
    QCOMPARE(grid()->getNodes().size(), 9);
    apply();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("请设置主控!"));
    QCOMPARE(modifies(), 0);
    QCOMPARE(stored(kCommandWall), command);
    QCOMPARE(stored(kBlankWall), blank);
    QCOMPARE(store()->names(Store::Wall).count(QStringLiteral("指挥中心大屏")), 1);
}

// Pressed on 会议室拼接屏, an arrow key takes the highlight on to 值班坐席
// before the button is let go where it was pressed: the view counts that as
// a click on 会议室拼接屏, but what it highlights is 值班坐席, and so the form
// shows that.
void TestShowWallMgr::keyWhileTheButtonIsDown()
{
    QWidget* rows = wallList()->viewport();
    const QPoint at = wallList()->visualItemRect(wallList()->item(0, 0)).center();
    QSignalSpy clicks(wallList(), &QTableWidget::itemClicked);
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, at);
    QTest::keyClick(wallList(), Qt::Key_Down);
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(wallList()->currentItem()->text(), QStringLiteral("值班坐席"));
    QCOMPARE(wallList()->selectedItems(), QList<QTableWidgetItem*>{wallList()->currentItem()});
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("值班坐席"));
    QCOMPARE(w<QGroupBox>("groupBox_11")->title(), QStringLiteral("拼接墙配置 [值班坐席]"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestShowWallMgr::unsavedEditsAreAskedAbout_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("answer");
    for (const char* step : {"another wall", "a press dragged onto another wall", "an arrow key", "the same wall",
                             "another group", "a filter hiding it", "the page shown again"}) {
        QTest::addRow("%s, 是", step) << QString::fromUtf8(step) << int(Yes);
        QTest::addRow("%s, 否", step) << QString::fromUtf8(step) << int(No);
        QTest::addRow("%s, 取消", step) << QString::fromUtf8(step) << int(Cancel);
        QTest::addRow("%s, closed", step) << QString::fromUtf8(step) << int(Closed);
    }
}

// An output dropped on 会议室拼接屏's last cell, then the form would change
// wall: asked first. "是(Y)" applies the edits, "否(N)" drops them, "取消"
// or closing the box stays on the wall with them, highlighted.
void TestShowWallMgr::unsavedEditsAreAskedAbout()
{
    QFETCH(QString, step);
    QFETCH(int, answer);
    editMeetingWall();
    const QString before = stored(kMeetingWall);
    m_boxes->answer(answer);
    if (step == QStringLiteral("another wall"))
        clickWall(QStringLiteral("值班坐席"));
    else if (step == QStringLiteral("a press dragged onto another wall"))
        RowMover::pressDrag(wallList(), 0, 1);
    else if (step == QStringLiteral("an arrow key"))
        RowMover::key(wallList(), Qt::Key_Down);
    else if (step == QStringLiteral("the same wall"))
        clickWall(QStringLiteral("会议室拼接屏"));
    else if (step == QStringLiteral("another group"))
        QTest::mouseClick(w<QPushButton>("pushButton_Next"), Qt::LeftButton);
    else if (step == QStringLiteral("the page shown again"))
        m_page->executeComplexOpt();
    else {
        w<QLineEdit>("lineEdit_WallSearch")->setText(QStringLiteral("坐席"));
        QTest::mouseClick(w<QPushButton>("pushButton_WallFind"), Qt::LeftButton);
    }
    QVERIFY(!m_boxes->boxes.isEmpty());
    checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedMeeting);

    if (answer == Cancel || answer == Closed) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        checkStayedWithTheEdits();
        QCOMPARE(stored(kMeetingWall), before);
        // Kept whole: "应用" writes them.
        apply();
        QCOMPARE(m_boxes->boxes.size(), 2);
        QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("保存成功,重启设备后生效。"));
        Store::StoredWall wall;
        QVERIFY(store()->wall(kMeetingWall, &wall));
        QCOMPARE(wall.nodes.at(3).ip, ip(61));
        return;
    }
    Store::StoredWall wall;
    QVERIFY(store()->wall(kMeetingWall, &wall));
    if (answer == Yes) {
        QCOMPARE(m_boxes->boxes.size(), 2);
        QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("保存成功,重启设备后生效。"));
        QCOMPARE(modifies(), 1);
        QCOMPARE(wall.nodes.at(3).ip, ip(61));
    } else {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(modifies(), 0);
        QCOMPARE(stored(kMeetingWall), before);
    }
    // The form on what the step chose.
    const QTableWidgetItem* current = wallList()->currentItem();
    if (step == QStringLiteral("another group")) {
        QCOMPARE(w<QComboBox>("comboBox_Group")->currentText(), QStringLiteral("指挥中心"));
        QVERIFY(!current);
        QVERIFY(!grid()->isVisible());
        QTest::mouseClick(w<QPushButton>("pushButton_Prev"), Qt::LeftButton);
    } else if (step == QStringLiteral("the page shown again")) {
        QCOMPARE(w<QComboBox>("comboBox_Group")->currentText(), QStringLiteral("一楼会议区"));
        QVERIFY(!current);
        QVERIFY(!grid()->isVisible());
    } else if (step == QStringLiteral("a filter hiding it")) {
        QCOMPARE(wallNames(), QStringList{"值班坐席"});
        QVERIFY(!current);
        QVERIFY(!grid()->isVisible());
        QTest::mouseClick(w<QPushButton>("pushButton_WallReset"), Qt::LeftButton);
    } else if (step == QStringLiteral("the same wall")) {
        QCOMPARE(current->text(), QStringLiteral("会议室拼接屏"));
        QCOMPARE(cellText(1, 1), "\n" + output(answer == Yes ? 61 : 32, 1));
    } else {
        QCOMPARE(current->text(), QStringLiteral("值班坐席"));
        QCOMPARE(wallList()->selectedItems(), QList<QTableWidgetItem*>{wallList()->currentItem()});
        QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("值班坐席"));
        QCOMPARE(cellText(0, 0), "主控\n" + output(23, 1));
    }
    // Back on 会议室拼接屏: as the server has it, without a question.
    const int boxes = m_boxes->boxes.size();
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QCOMPARE(m_boxes->boxes.size(), boxes);
    QCOMPARE(cellText(1, 1), "\n" + output(answer == Yes ? 61 : 32, 1));
}

void TestShowWallMgr::whatCountsAsAnEdit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("asked");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("an output dropped") << "drop" << true;
    QTest::newRow("an output dropped where it is") << "drop again" << false;
    QTest::newRow("the master moved") << "master" << true;
    QTest::newRow("a cell cleared") << "clear" << true;
    QTest::newRow("the name") << "name" << true;
    QTest::newRow("the name typed back") << "name back" << false;
    QTest::newRow("blanks around the name") << "blanks" << false;
    QTest::newRow("the rows") << "rows" << true;
    QTest::newRow("the wall type") << "type" << true;
    QTest::newRow("the unit resolution") << "resolution" << true;
    QTest::newRow("HDMI output") << "hdmi" << true;
}

// Whatever "应用" would write differently counts; what it would write the
// same does not.
void TestShowWallMgr::whatCountsAsAnEdit()
{
    QFETCH(QString, edit);
    QFETCH(bool, asked);
    m_page->BroadcastAddNodesList(ip(21)); // the master's HDMI flag
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QVERIFY(w<QCheckBox>("checkBox")->isChecked());
    QLineEdit* name = w<QLineEdit>("lineEdit_name");
    if (edit == QStringLiteral("drop")) {
        QVERIFY(drop(output(61, 1), 0, 1));
    } else if (edit == QStringLiteral("drop again")) {
        QVERIFY(drop(output(31, 1), 0, 1));
    } else if (edit == QStringLiteral("master")) {
        menuAction(1, 1, QStringLiteral("设置主控"));
    } else if (edit == QStringLiteral("clear")) {
        menuAction(1, 1, QStringLiteral("清除"));
    } else if (edit == QStringLiteral("name")) {
        name->setText(QStringLiteral("会议室大屏"));
    } else if (edit == QStringLiteral("name back")) {
        name->setText(QStringLiteral("会议室大屏"));
        name->setText(QStringLiteral("会议室拼接屏"));
    } else if (edit == QStringLiteral("blanks")) {
        name->setText(QStringLiteral(" 会议室拼接屏\u3000"));
    } else if (edit == QStringLiteral("rows")) {
        w<QLineEdit>("lineEdit_RowCount")->setText(QStringLiteral("3"));
    } else if (edit == QStringLiteral("type")) {
        w<QComboBox>("comboBox_WallType")->setCurrentIndex(1);
    } else if (edit == QStringLiteral("resolution")) {
        QComboBox* presets = w<QComboBox>("comboBox_Resolution");
        presets->setCurrentIndex(presets->findText(QStringLiteral("1366X768")));
    } else if (edit == QStringLiteral("hdmi")) {
        w<QCheckBox>("checkBox")->setChecked(false);
    }
    m_boxes->answer(No);
    QVERIFY(clickWall(QStringLiteral("值班坐席")));
    QCOMPARE(m_boxes->boxes.size(), asked ? 1 : 0);
    if (asked)
        checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedMeeting);
    QCOMPARE(name->text(), QStringLiteral("值班坐席"));
    QCOMPARE(modifies(), 0);
}

void TestShowWallMgr::hurriedOperator()
{
    // The edit, then the highlight dragged off twice and the question
    // closed, then an arrow key and "取消": each time the highlight comes
    // back to the wall being edited.
    editMeetingWall();
    m_boxes->answer(Closed);
    RowMover::pressDrag(wallList(), 0, 1);
    checkStayedWithTheEdits();
    m_boxes->answer(Closed);
    RowMover::pressDrag(wallList(), 0, 2);
    checkStayedWithTheEdits();
    m_boxes->answer(Cancel);
    RowMover::key(wallList(), Qt::Key_End, Qt::ControlModifier);
    checkStayedWithTheEdits();
    QCOMPARE(m_boxes->boxes.size(), 3);
    // The same output dropped again: still the one edit.
    QVERIFY(drop(output(61, 1), 1, 1));
    // "是(Y)" with the name emptied: the apply refuses it, and the page stays
    // with the edits.
    w<QLineEdit>("lineEdit_name")->clear();
    m_boxes->answer(Yes);
    RowMover::key(wallList(), Qt::Key_Down);
    QCOMPARE(m_boxes->boxes.size(), 5);
    checkUnsavedQuestion(m_boxes->boxes.at(3), kUnsavedMeeting);
    QCOMPARE(m_boxes->boxes.at(4).text, QStringLiteral("名称不能为空！"));
    QCOMPARE(wallList()->currentItem()->text(), QStringLiteral("会议室拼接屏"));
    QCOMPARE(cellText(1, 1), "\n" + output(61, 1));
    QCOMPARE(modifies(), 0);
    // Named again, and "是(Y)": applied, and on to 值班坐席.
    w<QLineEdit>("lineEdit_name")->setText(QStringLiteral("会议室拼接屏"));
    m_boxes->answer(Yes);
    RowMover::key(wallList(), Qt::Key_Down);
    QCOMPARE(m_boxes->boxes.size(), 7);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("保存成功,重启设备后生效。"));
    QCOMPARE(modifies(), 1);
    Store::StoredWall wall;
    QVERIFY(store()->wall(kMeetingWall, &wall));
    QCOMPARE(wall.nodes.at(3).ip, ip(61));
    QCOMPARE(wallList()->currentItem()->text(), QStringLiteral("值班坐席"));
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("值班坐席"));
}

// ------------------------------------------------------------- the discovery

// "应用" writes the type and the resolution: with the focus in the name, a
// stray notch over either leaves the form as it is, so nothing counts as an
// edit and the next wall comes without a question.
void TestShowWallMgr::wheelLeavesTheFormAsItIs()
{
    QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
    QLineEdit* name = w<QLineEdit>("lineEdit_name");
    QComboBox* type = w<QComboBox>("comboBox_WallType");
    QComboBox* presets = w<QComboBox>("comboBox_Resolution");
    QVERIFY(type->isEnabled() && type->count() > 1);
    QVERIFY(presets->isEnabled() && presets->count() > 1);
    const int typeBefore = type->currentIndex();
    const int presetBefore = presets->currentIndex();
    QApplication::setActiveWindow(m_page);
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    name->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(name->hasFocus());
    for (QComboBox* box : {type, presets}) {
        WidgetTest::wheel(box, box->rect().center());
        WidgetTest::wheel(box, box->rect().center(), 1);
        WidgetTest::wheel(box, box->rect().center(), -2);
    }
    QCOMPARE(type->currentIndex(), typeBefore);
    QCOMPARE(presets->currentIndex(), presetBefore);
    QVERIFY(name->hasFocus());
    QVERIFY(clickWall(QStringLiteral("值班坐席")));
    QCOMPARE(m_boxes->boxes.size(), 0);
    QCOMPARE(modifies(), 0);
}

void TestShowWallMgr::wallDeletedElsewhereWhileEdited_data()
{
    QTest::addColumn<QString>("where"); // where the wall is deleted
    QTest::addColumn<QString>("then");  // what the operator does next
    QTest::addColumn<QStringList>("boxes");
    const QString gone = QStringLiteral("显示墙[会议室拼接屏]已被删除，未应用的修改已放弃。");
    for (const char* then : {"the page shown again", "another wall", "应用", "the window closed"}) {
        QTest::addRow("on the wall-group page, %s", then)
            << "the wall-group page" << QString::fromUtf8(then) << QStringList{gone};
        // This console reads the server's walls before it would ask about
        // the edits or check them: a wall gone is not asked about.
        QTest::addRow("by another console, %s", then)
            << "another console" << QString::fromUtf8(then) << QStringList{gone};
    }
}

// 会议室拼接屏 holds an output not applied yet when it is deleted elsewhere:
// the page sees it gone, drops its edits and says so once; nothing is
// written for it, and it is shown no more.
void TestShowWallMgr::wallDeletedElsewhereWhileEdited()
{
    QFETCH(QString, where);
    QFETCH(QString, then);
    QFETCH(QStringList, boxes);
    editMeetingWall();
    if (where == QStringLiteral("the wall-group page")) {
        CShowAreaMgr groups;
        CPainterView* view = showFloorGroup(&groups);
        QVERIFY(view);
        CWallView* meeting = PainterDriver::tile(view, kMeetingWall);
        QVERIFY(meeting);
        QVERIFY(PainterDriver::menuAction(view, meeting->geometry().center(), QStringLiteral("删除显示墙")));
        QTest::mouseClick(groups.findChild<QPushButton*>(QStringLiteral("pushButton_Save")), Qt::LeftButton);
        QVERIFY(!lib()->idGetVideoWallRes(kMeetingWall));
    } else {
        QJsonObject resources = m_seed.value(QStringLiteral("resources")).toObject();
        QJsonArray walls;
        for (const QJsonValue& v : resources.value(QStringLiteral("walls")).toArray())
            if (QUuid(v.toObject().value(QStringLiteral("id")).toString()) != kMeetingWall)
                walls.append(v);
        resources.insert(QStringLiteral("walls"), walls);
        QString error;
        QVERIFY2(store()->load(resources, &error), qPrintable(error));
        // Not in this console's cache until its next refill.
        QVERIFY(lib()->idGetVideoWallRes(kMeetingWall));
    }
    Store::StoredWall stored;
    QVERIFY(!store()->wall(kMeetingWall, &stored));
    QVERIFY(m_boxes->boxes.isEmpty());
    m_sim->dataServer()->clearRequests();
    for (SimDevice* d : m_sim->devices())
        d->clearRequests();
    m_boxes->answer(Yes); // the question's "是(Y)", where one comes

    if (then == QStringLiteral("the page shown again"))
        m_page->executeComplexOpt();
    else if (then == QStringLiteral("another wall"))
        QVERIFY(clickWall(QStringLiteral("值班坐席")));
    else if (then == QStringLiteral("应用"))
        apply();
    else
        QVERIFY(m_page->confirmLeave());
    QStringList texts;
    for (const MessageBoxes::Box& box : qAsConst(m_boxes->boxes))
        texts << box.text;
    QCOMPARE(texts, boxes);
    QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("提示"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.last()), QStringList{"确定"});
    // Nothing of the wall stored again, nothing written to a device.
    QVERIFY(!store()->wall(kMeetingWall, &stored));
    for (SimDevice* d : m_sim->devices())
        QCOMPARE(d->requests().size(), 0);
    // Listed no more, at once.
    QCOMPARE(wallNames(), (QStringList{"值班坐席", "接待区拼接屏"}));
    if (then == QStringLiteral("another wall")) {
        QCOMPARE(wallList()->currentItem()->text(), QStringLiteral("值班坐席"));
        QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("值班坐席"));
    } else {
        QVERIFY(!grid()->isVisible());
        QVERIFY(!wallList()->currentItem());
        QCOMPARE(w<QGroupBox>("groupBox_11")->title(), QStringLiteral("拼接墙配置"));
    }

    // Said once: the steps that follow ask nothing, and the wall is no
    // longer listed.
    m_page->executeComplexOpt();
    QVERIFY(!wallNames().contains(QStringLiteral("会议室拼接屏")));
    QVERIFY(clickWall(QStringLiteral("接待区拼接屏")));
    QVERIFY(clickWall(QStringLiteral("值班坐席")));
    m_sim->dataServer()->clearRequests();
    apply();
    QCOMPARE(m_boxes->boxes.size(), boxes.size() + 1);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("保存成功,重启设备后生效。"));
    QCOMPARE(modifiedWalls(), QList<QUuid>{kSeatWall});
}

void TestShowWallMgr::deletedWallIsNotListed_data()
{
    QTest::addColumn<QString>("how");
    // 新墙 shown, no edit: "应用" checks nothing of it (it has no master).
    QTest::newRow("应用 on it") << "apply";
    // Listed, but gone from the cache another page refilled: the click says so.
    QTest::newRow("clicked after a refill elsewhere") << "click";
}

// 新墙 of 指挥中心 deleted by another console: once this page learns it from
// the server it says so once, lists the server's walls only and writes
// nothing for it.
void TestShowWallMgr::deletedWallIsNotListed()
{
    QFETCH(QString, how);
    chooseGroup(QStringLiteral("指挥中心"));
    QCOMPARE(wallNames(), (QStringList{"指挥中心大屏", "新墙"}));
    if (how == QStringLiteral("apply"))
        QVERIFY(clickWall(QStringLiteral("新墙")));
    const tagWALL_RESOURCE* blank = lib()->idGetVideoWallRes(kBlankWall);
    QVERIFY(blank);
    QVERIFY(lib()->wallResOpt(*blank, ROOT_WALL_GROUP_ID, OPT_DELETE));
    if (how == QStringLiteral("click")) {
        QVERIFY(lib()->updateEnumRes(RES_WALL));
        QVERIFY(!clickWall(QStringLiteral("新墙")));
    } else {
        apply();
    }
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("显示墙[新墙]已被删除。"));
    QCOMPARE(wallNames(), QStringList{"指挥中心大屏"});
    QVERIFY(!wallList()->currentItem());
    QVERIFY(!grid()->isVisible());
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QString());
    QCOMPARE(w<QGroupBox>("groupBox_11")->title(), QStringLiteral("拼接墙配置"));
    QCOMPARE(modifies(), 0);
    for (SimDevice* d : m_sim->devices())
        QCOMPARE(d->requests().size(), 0);

    // Said once: the wall left is shown and applied without a word of it.
    QVERIFY(clickWall(QStringLiteral("指挥中心大屏")));
    apply();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("保存成功,重启设备后生效。"));
    QCOMPARE(modifiedWalls(), QList<QUuid>{kCommandWall});
}

// A listed wall that a refill of the cache missed, though the server has it:
// a click reads the server and shows it, without a word.
void TestShowWallMgr::wallMissingFromTheCacheOnly()
{
    chooseGroup(QStringLiteral("指挥中心"));
    const QJsonObject seeded = m_seed.value(QStringLiteral("resources")).toObject();
    QJsonObject resources = seeded;
    QJsonArray walls;
    for (const QJsonValue& v : resources.value(QStringLiteral("walls")).toArray())
        if (QUuid(v.toObject().value(QStringLiteral("id")).toString()) != kBlankWall)
            walls.append(v);
    resources.insert(QStringLiteral("walls"), walls);
    QString error;
    QVERIFY2(store()->load(resources, &error), qPrintable(error));
    QVERIFY(lib()->updateEnumRes(RES_WALL));
    QVERIFY2(store()->load(seeded, &error), qPrintable(error));
    QVERIFY(!lib()->idGetVideoWallRes(kBlankWall));

    QVERIFY(clickWall(QStringLiteral("新墙")));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("新墙"));
    QCOMPARE(w<QGroupBox>("groupBox_11")->title(), QStringLiteral("拼接墙配置 [新墙]"));
    QVERIFY(grid()->isVisible());
    QCOMPARE(wallNames(), (QStringList{"指挥中心大屏", "新墙"}));
}

void TestShowWallMgr::searchesHoldAfterARefill_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("应用") << "应用";
    QTest::newRow("the page shown again") << "shown again";
    QTest::newRow("刷新") << "刷新";
    QTest::newRow("another group and back") << "group";
}

// Both lists filtered, then refilled: each shows what its search field says.
void TestShowWallMgr::searchesHoldAfterARefill()
{
    QFETCH(QString, how);
    const QList<int> devices{21, 31, 32, 61};
    for (int n : devices)
        m_page->BroadcastAddNodesList(ip(n));
    QVERIFY(rows().size() > 2);
    QLineEdit* nodeSearch = w<QLineEdit>("lineEdit_Node");
    nodeSearch->setText(QStringLiteral("32-2"));
    QTest::mouseClick(w<QPushButton>("pushButton_NodeSearch"), Qt::LeftButton);
    QLineEdit* wallSearch = w<QLineEdit>("lineEdit_WallSearch");
    wallSearch->setText(QStringLiteral("拼接屏"));
    QTest::mouseClick(w<QPushButton>("pushButton_WallFind"), Qt::LeftButton);
    const auto shownNodes = [this] {
        QStringList out;
        for (int row = 0; row < nodeList()->rowCount(); ++row)
            if (!nodeList()->isRowHidden(row))
                out << nodeList()->item(row, 0)->data(Qt::UserRole).toString();
        return out;
    };
    QCOMPARE(shownNodes(), QStringList{output(32, 2)});
    const QStringList walls{"会议室拼接屏", "接待区拼接屏"};
    QCOMPARE(wallNames(), walls);

    if (how == QStringLiteral("应用")) {
        QVERIFY(clickWall(QStringLiteral("会议室拼接屏")));
        apply();
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("保存成功,重启设备后生效。"));
    } else if (how == QStringLiteral("shown again")) {
        m_page->executeComplexOpt();
    } else if (how == QStringLiteral("刷新")) {
        for (QMenu* m : m_page->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("刷新"))
                    a->trigger();
    } else {
        QTest::mouseClick(w<QPushButton>("pushButton_Next"), Qt::LeftButton);
        QCOMPARE(w<QComboBox>("comboBox_Group")->currentText(), QStringLiteral("指挥中心"));
        QCOMPARE(wallNames(), QStringList{}); // none of its walls is a 拼接屏
        QTest::mouseClick(w<QPushButton>("pushButton_Prev"), Qt::LeftButton);
    }
    // The devices answer the search again.
    if (how != QStringLiteral("group")) {
        QVERIFY(shownNodes().isEmpty());
        for (int n : devices)
            m_page->BroadcastAddNodesList(ip(n));
    }
    QCOMPARE(nodeSearch->text(), QStringLiteral("32-2"));
    QCOMPARE(shownNodes(), QStringList{output(32, 2)});
    QVERIFY(rows().size() > 2);
    QCOMPARE(wallSearch->text(), QStringLiteral("拼接屏"));
    QCOMPARE(wallNames(), walls);

    // "重置" shows them all again.
    QTest::mouseClick(w<QPushButton>("pushButton_NodeReset"), Qt::LeftButton);
    QCOMPARE(shownNodes().size(), rows().size());
    QTest::mouseClick(w<QPushButton>("pushButton_WallReset"), Qt::LeftButton);
    QCOMPARE(wallNames().size(), 3);
}

void TestShowWallMgr::realSearchFillsTheNodeList()
{
    if (qgetenv("VELMORANT_NETNS") != "1")
        QSKIP("a device search broadcasts; it runs only inside the private network namespace of scripts/test");
    lib()->initBroadcast();
    // "刷新" of the node list's menu: emptied, then filled by the answers.
    m_page->BroadcastAddNodesList(ip(61));
    QCOMPARE(rows().size(), 2);
    QMenu* menu = m_page->findChild<QMenu*>();
    QAction* refresh = nullptr;
    for (QMenu* m : m_page->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("刷新"))
                refresh = a;
    QVERIFY(menu && refresh);
    refresh->trigger();
    QVERIFY(rows().size() < 2 || rows().first().node != output(61, 1));
    int outputs = 0;
    for (const QJsonValue& v : m_seed.value(QStringLiteral("devices")).toArray())
        if (v.toObject().value(QStringLiteral("functions")).toArray().contains(QStringLiteral("视频输出")))
            outputs += v.toObject().value(QStringLiteral("outputs")).toInt();
    QTRY_COMPARE_WITH_TIMEOUT(rows().size(), outputs, 10000);
    QStringList nodes;
    for (const NodeRow& r : rows())
        nodes << r.node;
    QVERIFY(nodes.contains(output(61, 2)));
    QVERIFY(nodes.contains(output(24, 1)));
    QCOMPARE(nodes.removeDuplicates(), 0);
}

VELMORANT_WIDGET_TEST_MAIN(TestShowWallMgr)
#include "tst_showwallmgr.moc"
