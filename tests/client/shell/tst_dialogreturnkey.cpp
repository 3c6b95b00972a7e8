// Every dialog whose OK takes Return and that holds a drop-down list or a
// table cell editor: the list opened (or the editor), moved in (or typed
// into), and Return pressed picks the item (or ends the edit) and nothing
// more: the dialog stays open, the box shows the item, and nothing has gone
// to the simulated data server or device, nor been written or handed on.
// The next Return presses OK, and what arrives is what was picked. Keys go
// to the dialog's window, as the window system delivers them.

#include "devices/cbatchset.h"
#include "devices/csetdev.h"
#include "shell/cmanager.h"
#include "shell/csystemset.h"
#include "signals/cgroupproperty.h"
#include "signals/cmulfuncdevdlg.h"
#include "signals/coutputsignalresmgr.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"
#include "signals/signalcmd.h"
#include "users/calluser.h"
#include "users/cnewedit.h"
#include "walls/caddshowwalldlg.h"
#include "messageboxrecorder.h"
#include "widgettest.h"

#include "../devices/settingstestsupport.h"
#include "../signals/mdevtestsupport.h"
#include "../users/rightssim.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace ClientLib;

namespace {

constexpr int kDeviceNode = 20;

// An open dialog as a row of the table sees it.
struct Opened
{
    QPointer<QDialog> dialog;
    // The list to open, or (with cell) the table whose cell is edited.
    QPointer<QComboBox> box;
    QPointer<QTableWidget> table;
    QPoint cell;        // row, column
    QString typed;      // typed into the cell's editor
    int moveKey = 0;    // pressed in the open list
    // What the box or cell shows.
    std::function<QString()> shown;
    // What has reached the peer (server, device, file, or the dialog's
    // receiver), as text.
    std::function<QString()> reached;
    // Whatever the row keeps alive while the dialog is open.
    std::shared_ptr<void> keep;
};

using Opener = std::function<Opened()>;

QString boxText(const QPointer<QComboBox>& box)
{
    return box ? box->currentText() : QString();
}

// The window the keys go to: the dialog's, which keeps the keyboard focus
// while its list is dropped down (Qt routes the key on to the list).
void press(QDialog* dialog, int key)
{
    if (dialog && dialog->windowHandle())
        QTest::keyClick(dialog->windowHandle(), Qt::Key(key));
}

QDialog* openDialogOf(const QMetaObject& type)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->metaObject() == &type)
            return d;
    return nullptr;
}

template <typename T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

// The row opens the dialog's list `name` and moves in it with `key`.
void useBox(Opened& o, const char* name, int key)
{
    o.box = child<QComboBox>(o.dialog, name);
    o.moveKey = key;
    o.shown = [box = o.box] { return boxText(box); };
}

// What the dialog hands its opener, one entry per signal, is what reaches
// the peer: the opener sends it on as it comes.
std::shared_ptr<QStringList> handedOn(Opened& o)
{
    auto sent = std::make_shared<QStringList>();
    o.keep = sent;
    o.reached = [sent] { return sent->join(QLatin1Char(',')); };
    return sent;
}

} // namespace

Q_DECLARE_METATYPE(Opener)

class TestDialogReturnKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void returnInOpenListOrEditor_data();
    void returnInOpenListOrEditor();

private:
    // The user page's edit dialog on 运维管理员.
    Opened userEdit();
    // The output page's device dialog on 功放一.
    Opened deviceDialog();
    Opened signalProperties();
    Opened groupProperties();
    Opened addWall();
    Opened systemSettings();
    Opened deviceSettings();
    Opened batchSettings();
    Opened search();
    Opened tools();

    // A page's row picked with the mouse.
    static void pick(QTableWidget* table, const QString& name);
    QString operations() const;

    RightsSim::Server m_server;
    std::unique_ptr<SettingsTest::Devices> m_devices;
    SimDevice* m_device = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
    QTemporaryDir m_workDir; // "systemset.init" lands here
    QString m_previousDir;
};

void TestDialogReturnKey::initTestCase()
{
    TessafoldManage::setServerWaitScaleForTest(10);
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    m_server.start();
    m_devices = std::make_unique<SettingsTest::Devices>();
    m_device = m_devices->add(kDeviceNode, SettingsTest::deviceState(kDeviceNode, 0x31));
}

void TestDialogReturnKey::init()
{
    m_server.seed(RightsSim::resources(QJsonArray()));
    USER_RESOURE root;
    root.id = RightsSim::kRoot;
    root.name = QStringLiteral("root");
    root.password = RightsSim::kRootPassword;
    root.level = USER_LEVEL_SYSADMIN;
    RightsSim::lib()->setLogUsrRes(root);
    // Back from the reboot a row before asked of it.
    QTRY_COMPARE_WITH_TIMEOUT(m_device->firmware().returns, m_device->firmware().absences, 10000);
    m_device->setState(SettingsTest::deviceState(kDeviceNode, 0x31));
    m_device->clearRequests();
    QFile::remove(QStringLiteral("systemset.init"));
    m_boxes = new MessageBoxRecorder;
}

void TestDialogReturnKey::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestDialogReturnKey::cleanupTestCase()
{
    m_devices.reset();
    m_server.stop();
    QDir::setCurrent(m_previousDir);
    TessafoldManage::setServerWaitScaleForTest(1);
}

void TestDialogReturnKey::pick(QTableWidget* table, const QString& name)
{
    const QList<QTableWidgetItem*> found = table->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    const QRect rect = table->visualItemRect(found.first());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(table->currentRow(), found.first()->row());
}

QString TestDialogReturnKey::operations() const
{
    QStringList out;
    for (const SimRequest& r : m_server.operations())
        out << QString::number(r.command);
    return out.join(QLatin1Char(','));
}

Opened TestDialogReturnKey::userEdit()
{
    auto page = std::make_shared<CAllUser>();
    page->resize(1280, 720);
    page->reloadAll();
    page->show();
    QCoreApplication::processEvents();
    Opened o;
    o.keep = page;
    pick(child<QTableWidget>(page.get(), "tableWidget_UserList"), QStringLiteral("运维管理员"));
    QTest::mouseClick(child<QPushButton>(page.get(), "pushButton_Edit"), Qt::LeftButton);
    o.dialog = openDialogOf(CNewEdit::staticMetaObject);
    if (!o.dialog)
        return o;
    useBox(o, "comboBox", Qt::Key_Up);
    o.reached = [this] {
        QString level;
        for (const RightsSim::User& u : m_server->users())
            if (u.id == RightsSim::kOps)
                level = QString::number(u.level);
        return operations() + QStringLiteral(" level ") + level;
    };
    return o;
}

Opened TestDialogReturnKey::deviceDialog()
{
    auto page = std::make_shared<COutputSignalResMgr>();
    page->resize(900, 500);
    page->show();
    Opened o;
    o.keep = page;
    auto* list = child<QTableWidget>(page.get(), "tableWidget");
    if (!QTest::qWaitFor([list] { return list->rowCount() == 3; }, 10000))
        return o;
    pick(list, QStringLiteral("功放一"));
    QTest::mouseClick(child<QPushButton>(page.get(), "pushButton_Edit"), Qt::LeftButton);
    o.dialog = openDialogOf(CMulFuncDevDlg::staticMetaObject);
    o.reached = [this] {
        const QByteArray body = m_server.store()->recordBody(RightsSim::Store::Device, RightsSim::kD1);
        return (operations() + QStringLiteral(" type %1 ").arg(int(quint8(body.at(20))))
                + MdevTest::channels(body.mid(28)).join(QLatin1Char(' ')))
            .trimmed();
    };
    return o;
}

Opened TestDialogReturnKey::signalProperties()
{
    SIGNAL_RESOURCE record;
    record.id = RightsSim::kS1;
    record.name = QStringLiteral("主席台电脑");
    record.kind = RES_SIGNAL;
    record.signalType = SIGTYPE_DHD;
    packSignalCmd(QStringLiteral("127.0.0.60"), 0, true, true, record);
    auto* dialog = new CSigResPropertyDlg(false);
    dialog->setSignalRes(record, QString());
    Opened o;
    o.dialog = dialog;
    auto sent = handedOn(o);
    connect(dialog, &CSigResPropertyDlg::sendEditSignalResInfo, dialog, [sent](SIGNAL_RESOURCE r) {
        *sent << QStringLiteral("type %1").arg(r.signalType);
    });
    useBox(o, "comboBox_SignalResType", Qt::Key_Down);
    return o;
}

Opened TestDialogReturnKey::groupProperties()
{
    auto* dialog = new CGroupProperty(QString(), true);
    dialog->addParentGroup(QStringLiteral("会议室"), RightsSim::kS2);
    child<QLineEdit>(dialog, "lineEdit")->setText(QStringLiteral("新分组"));
    Opened o;
    o.dialog = dialog;
    auto sent = handedOn(o);
    connect(dialog, &CGroupProperty::sendGroupResInfo, dialog, [sent](GROUP_RESOURCE g, QUuid parent) {
        *sent << g.name + QLatin1Char(' ') + parent.toString();
    });
    useBox(o, "comboBox", Qt::Key_Down);
    return o;
}

Opened TestDialogReturnKey::addWall()
{
    auto* dialog = new CAddShowWallDlg(2, 3);
    child<QLineEdit>(dialog, "lineEdit_Name")->setText(QStringLiteral("临时墙"));
    Opened o;
    o.dialog = dialog;
    auto sent = handedOn(o);
    connect(dialog, &CAddShowWallDlg::sendAddWallRes, dialog, [sent](WALL_RESOURCE w) {
        *sent << QStringLiteral("%1 type %2").arg(w.name).arg(w.wallType);
    });
    useBox(o, "comboBox", Qt::Key_Down);
    return o;
}

Opened TestDialogReturnKey::systemSettings()
{
    {
        QFile file(QStringLiteral("systemset.init"));
        if (file.open(QIODevice::WriteOnly))
            file.write("[General]\nnFps=5\nnIpcDecoLimit=8\nnPicDecoLimit=16\n");
    }
    auto* dialog = new CSystemSet;
    Opened o;
    o.dialog = dialog;
    useBox(o, "comBox_Fps", Qt::Key_Down);
    o.reached = [] {
        QFile file(QStringLiteral("systemset.init"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).simplified() : QString();
    };
    return o;
}

Opened TestDialogReturnKey::deviceSettings()
{
    const DEVICE_ITEM row = SettingsTest::readRow(SettingsTest::ip(kDeviceNode));
    m_device->clearRequests();
    auto* dialog = new CSetDev;
    dialog->setDevInfo(row.netCfg, row.devCfg);
    Opened o;
    o.dialog = dialog;
    useBox(o, "comboBox_VidInClass", Qt::Key_Down);
    const int away = m_device->firmware().absences;
    o.reached = [this, away] {
        const QList<SimRequest> seen = m_device->requests();
        if (seen.isEmpty())
            return QString();
        return QStringLiteral("%1 requests, input type %2, %3 reboot")
            .arg(seen.size())
            .arg(int(SimBytes::u8(seen.first().frame.mid(8), 4)))
            .arg(m_device->firmware().absences - away);
    };
    return o;
}

Opened TestDialogReturnKey::batchSettings()
{
    auto rows = std::make_shared<QVector<DEVICE_ITEM>>();
    rows->append(SettingsTest::readRow(SettingsTest::ip(kDeviceNode)));
    m_device->clearRequests();
    auto* dialog = new CBatchSet(rows.get());
    Opened o;
    o.dialog = dialog;
    o.keep = rows;
    useBox(o, "comboBox_InPutType", Qt::Key_Down);
    const int away = m_device->firmware().absences;
    o.reached = [this, away] {
        const QList<SimRequest> seen = m_device->requests();
        if (seen.isEmpty())
            return QString();
        return QStringLiteral("input type %1, %2 reboot")
            .arg(int(SimBytes::u8(seen.first().frame.mid(8), 4)))
            .arg(m_device->firmware().absences - away);
    };
    return o;
}

Opened TestDialogReturnKey::search()
{
    auto results = std::make_shared<QList<SIGNAL_RESOURCE>>();
    auto* dialog = new CSearchDlg(results.get());
    auto* ok = child<QPushButton>(dialog, "pushButton_OK");
    auto pressed = std::make_shared<int>(0);
    connect(ok, &QPushButton::pressed, dialog, [pressed] { ++*pressed; });
    Opened o;
    o.dialog = dialog;
    o.keep = std::make_shared<std::pair<decltype(results), decltype(pressed)>>(results, pressed);
    useBox(o, "comboBox", Qt::Key_Down);
    // Nothing found, nothing to add: OK is only pressed.
    o.reached = [pressed, results] {
        return *pressed ? QStringLiteral("OK pressed, %1 added").arg(results->size()) : QString();
    };
    return o;
}

Opened TestDialogReturnKey::tools()
{
    auto* dialog = new CManager;
    dialog->BtnCreate();
    Opened o;
    o.dialog = dialog;
    o.table = child<QTableWidget>(dialog, "tableWidget");
    o.cell = QPoint(0, 1);
    o.typed = QStringLiteral("播放器");
    o.shown = [table = QPointer<QTableWidget>(o.table)] {
        return table && table->item(0, 1) ? table->item(0, 1)->text() : QString();
    };
    // The tools manager has no OK: its default button (新建) adds a row.
    o.reached = [table = QPointer<QTableWidget>(o.table)] {
        return table ? QStringLiteral("%1 rows").arg(table->rowCount()) : QString();
    };
    return o;
}

void TestDialogReturnKey::returnInOpenListOrEditor_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("picked");       // the box or cell after the first Return
    QTest::addColumn<QString>("before");       // what has reached the peer before OK
    QTest::addColumn<QString>("after");        // and after the second Return
    const QString modify = QString::number(SimDataServer::OptModify);

    QTest::newRow("user edit, 权限") << Opener([this] { return userEdit(); }) << "系统管理员" << " level 1"
                                   << modify + " level 0";
    QTest::newRow("device dialog, 设备类型") << Opener([this] {
        Opened o = deviceDialog();
        if (o.dialog) {
            useBox(o, "comboBox", Qt::Key_Down);
        }
        return o;
    }) << "串口服务"
       << "type 1 三号=3 一号=1 十号=10"
       << modify + " type 4"; // a serial service has no channels
    QTest::newRow("device dialog, channel name cell") << Opener([this] {
        Opened o = deviceDialog();
        if (o.dialog) {
            o.table = MdevTest::channelTable(o.dialog);
            o.cell = QPoint(0, 1);
            o.typed = QStringLiteral("左声道");
            o.shown = [table = QPointer<QTableWidget>(o.table)] { return table ? table->item(0, 1)->text() : QString(); };
        }
        return o;
    }) << "左声道"
       << "type 1 三号=3 一号=1 十号=10"
       << modify + " type 1 左声道=3 一号=1 十号=10";
    QTest::newRow("signal properties, 信号源类型")
        << Opener([this] { return signalProperties(); }) << "网络抓屏信号" << "" << "type 4";
    QTest::newRow("signal group, 父分组")
        << Opener([this] { return groupProperties(); }) << "会议室" << ""
        << "新分组 " + RightsSim::kS2.toString();
    QTest::newRow("add wall, 类型") << Opener([this] { return addWall(); }) << "坐席" << "" << "临时墙 type 1";
    QTest::newRow("system settings, 帧率")
        << Opener([this] { return systemSettings(); }) << "10"
        << "[General] nFps=5 nIpcDecoLimit=8 nPicDecoLimit=16" << "[General] nFps=10 nIpcDecoLimit=8 nPicDecoLimit=16";
    QTest::newRow("device settings, 视频输入类型")
        << Opener([this] { return deviceSettings(); }) << "VGA" << "" << "3 requests, input type 2, 1 reboot";
    QTest::newRow("batch settings, 输入类型")
        << Opener([this] { return batchSettings(); }) << "VGA" << "" << "input type 2, 1 reboot";
    QTest::newRow("search, 设备类型") << Opener([this] { return search(); }) << "输入设备" << ""
                                  << "OK pressed, 0 added";
    QTest::newRow("tools, 名字 cell") << Opener([this] { return tools(); }) << "播放器" << "1 rows" << "2 rows";
}

void TestDialogReturnKey::returnInOpenListOrEditor()
{
    QFETCH(Opener, open);
    QFETCH(QString, picked);
    QFETCH(QString, before);
    QFETCH(QString, after);

    Opened o = open();
    QVERIFY(o.dialog);
    QPointer<QDialog> dialog = o.dialog;
    // Deleted once finished, as their openers do.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater, Qt::UniqueConnection);
    dialog->show();
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(o.reached(), before);
    // A button pressed by a key shows at once; its click follows later.
    int pressed = 0;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::pressed, this, [&pressed] { ++pressed; });

    if (o.box) {
        // The list opened from the keyboard (F4), moved in with the arrows.
        o.box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(o.box->hasFocus());
        press(dialog, Qt::Key_F4);
        QTRY_VERIFY(QApplication::activePopupWidget());
        press(dialog, o.moveKey);
    } else {
        QLineEdit* editor = MdevTest::typeInCell(dialog, o.cell.x(), o.cell.y(), o.typed);
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
    }
    press(dialog, Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());
    QTRY_COMPARE(o.shown(), picked);
    if (o.table)
        QTRY_VERIFY(o.table && !o.table->indexWidget(o.table->currentIndex()));
    QCOMPARE(pressed, 0);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->boxes.value(0).text));
    QCOMPARE(o.reached(), before);

    press(dialog, Qt::Key_Return);
    QTRY_COMPARE(o.reached(), after);
    QCOMPARE(pressed, 1);
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->boxes.value(0).text));
}

VELMORANT_WIDGET_TEST_MAIN(TestDialogReturnKey)
#include "tst_dialogreturnkey.moc"
