// The output signal page against the simulated data server: the devices it
// lists, creating, editing and deleting them with what reaches the server
// and what the store then holds, the server refusing each, the question,
// the filter, rows left by a failed refresh, a show while a dialog or the
// question is open, and stored channel blocks that are broken.

#include "signals/cmulfuncdevdlg.h"
#include "signals/coutputsignalresmgr.h"
#include "tessafoldmanage.h"

#include "itemdrag.h"
#include "mdevtestsupport.h"
#include "messageboxrecorder.h"
#include "signaltestsupport.h"
#include "typednames.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

using namespace ClientLib;
using Store = SimResourceStore;

namespace {

// Every test reaches the client library through this one shared instance. The connection made in
// initTestCase therefore serves each test, unless a test drops it, and init then reconnects.
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// Fixed ids let a test fetch a seeded record from the store by id. They also let a test compare
// them with the id that a delete or modify request carries; kSerial is the device deleted in
// several tests.
const QUuid kAmp("{43f5eb1c-7888-5bae-921f-78fff41dd207}");
const QUuid kSerial("{9d2c4e61-0b7a-4f3e-8c15-6a2e7f9b1d38}");
const QUuid kOld("{0c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e}");
const QUuid kMatrix("{7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d}");

// Builds one device entry of the JSON the store loads. Every device gets the same ip and, unless
// given, no channels, so type and channels are what set seeded devices apart.
QJsonObject device(const QUuid& id, const QString& name, int type, const QJsonArray& channels = {})
{
    return QJsonObject{{"id", id.toString()}, {"name", name}, {"ip", "127.0.0.38"}, {"type", type},
                       {"channels", channels}};
}

QJsonObject channel(const QString& name, int number)
{
    return QJsonObject{{"name", name}, {"number", number}};
}

// An audio output, a serial service, a device of a type no table knows and
// an echo service whose name holds "音频".
QJsonArray standardDevices()
{
    // The page lists rows in this order, and kStandardRows mirrors it. Tests address rows by
    // index: row 0 is kAmp, row 1 the serial service, row 2 kOld.
    return QJsonArray{device(kAmp, QStringLiteral("广播功放"), 1,
                             {channel(QStringLiteral("大厅广播"), 1), channel(QStringLiteral("会议室音箱"), 2)}),
                      device(kSerial, QStringLiteral("会议室串口服务"), 4), device(kOld, QStringLiteral("旧设备"), 7),
                      device(kMatrix, QStringLiteral("音频矩阵"), 3)};
}

// Return in the open cell ends its edit, and only that: the dialog stays.
void endEdit(CMulFuncDevDlg* dialog, QLineEdit* editor)
{
    // The key goes to the open editor, not to the dialog. The waits below check that the cell's
    // index widget is gone and that the dialog did not take this Return as OK.
    QTest::keyClick(editor, Qt::Key_Return);
    QTableWidget* table = MdevTest::channelTable(dialog);
    QTRY_VERIFY(!table->indexWidget(table->currentIndex()));
    QVERIFY(dialog->isVisible());
}

// As seeded, type 1 shows 音频输出, 4 shows 串口服务 and 3 shows 回显服务; type 7, which no table knows, shows
// 无.
const QStringList kStandardRows{"广播功放|音频输出", "会议室串口服务|串口服务", "旧设备|无", "音频矩阵|回显服务"};

CMulFuncDevDlg* openDialog()
{
    // Only a visible dialog is returned, so one that was closed but still awaits deletion is
    // skipped; the first visible one found wins.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CMulFuncDevDlg*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

int dialogsAlive()
{
    // Running deferred deletes first means a dialog already handed to deleteLater no longer
    // counts. Hidden dialogs that are still alive do count, which is how cleanup catches one left
    // behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<CMulFuncDevDlg*>(w) ? 1 : 0;
    return n;
}

// The fields of a device body as the store keeps it: [20 ip][u8 type]
// [u8 count][2 reserved][i32 extLen][ext].
struct StoredDevice
{
    QString ip;
    // The -1 defaults mark a field as not read; readStored returns them all when any read fails.
    int type = -1;
    int count = -1;
    int extLen = -1;
    QByteArray ext;
};

StoredDevice readStored(const QByteArray& body)
{
    StoredDevice d;
    bool ok = true;
    // The offsets follow the layout above: ip at 0 for 20 bytes, type at 20, count at 21, the
    // reserved bytes 22 and 23 skipped, extLen at 24, and ext from 28.
    d.ip = SimBytes::fixed(body, 0, 20, &ok);
    d.type = SimBytes::u8(body, 20, &ok);
    d.count = SimBytes::u8(body, 21, &ok);
    d.extLen = int(SimBytes::u32(body, 24, &ok));
    // ext is everything after the header and is not cut to extLen. A test therefore sees the exact
    // bytes stored, and checks extLen on its own.
    d.ext = body.mid(28);
    // Any failed read yields the default record, whose -1 fields fail every comparison rather than
    // pass on partly read data.
    return ok ? d : StoredDevice();
}

} // namespace

// All tests share one simulated data server running on its own thread. init reseeds it before each
// test, and each test builds its own page in m_page.
class TestOutputSignalResMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsTheDevices();
    void partExampleEndToEnd();
    void typedChannelNumbersReachTheServer();
    void namesAreStoredTrimmed_data();
    void namesAreStoredTrimmed();
    void deleteAfterYes();
    void questionDeclined();
    void serverRefuses_data();
    void serverRefuses();
    void rowButtonsWaitForARow();
    void arrowKeysMoveThePick();
    void filter();
    void filterIsCaseSensitive_data();
    void filterIsCaseSensitive();
    void hiddenRowIsNotActedOn_data();
    void hiddenRowIsNotActedOn();
    void filterThenAnotherRow();
    void pressDragThenAButton_data();
    void pressDragThenAButton();
    void unmarkedRowIsNotActedOn_data();
    void unmarkedRowIsNotActedOn();
    void rowsLeftByAFailedRefresh();
    void showWhileTheDialogIsOpen_data();
    void showWhileTheDialogIsOpen();
    void showWhileTheQuestionIsOpen();
    void brokenChannelBlocks_data();
    void brokenChannelBlocks();

private:
    Store* store() { return m_server->store(); }
    void seed(const QJsonArray& devices);
    // A page on its own, shown, once it lists what the store holds.
    void openPage();
    // Looked up by object name on every call, because m_page is replaced in each test.
    QTableWidget* table() { return m_page->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
    // Each row as "name|type"; hidden rows in brackets.
    QStringList rows();
    void selectRow(const QString& name);
    // `button` pressed: no dialog, no question, nothing sent or changed.
    void expectNothingActedOn(const QByteArray& button, const MessageBoxRecorder& boxes);
    void click(const char* button)
    {
        QTest::mouseClick(m_page->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    // The payload of the last change request of `command`, after checking
    // that it names the device kind and KIND_UUID(RES_MDEV).
    QByteArray changeRecord(quint32 command);
    // Counts every EnumRes request, including the liveness probe sent before a list, so one
    // refresh raises it by two.
    int listRequests() { return m_server->requestCount(SimDataServer::EnumRes); }
    // The sum of add, modify and delete requests; tests compare it with 0 to show that a path sent
    // nothing to the server.
    int changeRequests()
    {
        return m_server->requestCount(SimDataServer::OptAdd) + m_server->requestCount(SimDataServer::OptModify)
            + m_server->requestCount(SimDataServer::OptDelete);
    }

    // Deleted in cleanupTestCase after the server shuts down; the server is made by the thread and
    // is never deleted here directly.
    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
    // Reset in cleanup, so each test starts without a page and the dialogs it opened can be
    // counted as gone.
    std::unique_ptr<COutputSignalResMgr> m_page;
};

void TestOutputSignalResMgr::initTestCase()
{
    // Answers of the simulated server may come late on a busy machine.
    TessafoldManage::setServerWaitScaleForTest(10);
    // The server is created through the thread so that it runs there. listen must succeed before
    // the library connects to the server's address and port.
    m_thread = new SimThread;
    m_server = m_thread->create<SimDataServer>();
    QVERIFY(m_server->listen(SimAddress::node(1)));
    QVERIFY(lib()->connectTcpServer(m_server->address().toString(), m_server->port()));
}

void TestOutputSignalResMgr::init()
{
    // Each test starts from the four standard devices, no scripted faults and an empty request
    // log, whatever the previous test seeded, scripted or sent.
    seed(standardDevices());
    m_server->clearFaults();
    m_server->clearRequests();
    // A test may leave the library disconnected; reconnecting here keeps the next test from
    // failing for that reason.
    if (!lib()->m_connected)
        QVERIFY(lib()->connectTcpServer(m_server->address().toString(), m_server->port()));
}

void TestOutputSignalResMgr::cleanup()
{
    // The page goes first, so dialogs tied to it can go too; any CMulFuncDevDlg left after
    // deferred deletes fails the test.
    m_page.reset();
    QCOMPARE(dialogsAlive(), 0);
}

void TestOutputSignalResMgr::cleanupTestCase()
{
    // The library disconnects before the server shuts down and its thread is deleted; the wait
    // scale is restored last.
    lib()->closeConnection();
    m_server->shutdown();
    delete m_thread;
    TessafoldManage::setServerWaitScaleForTest(1);
}

void TestOutputSignalResMgr::seed(const QJsonArray& devices)
{
    QString error;
    // load reports why it refused the JSON through error, which becomes the failure message.
    QVERIFY2(store()->load(QJsonObject{{"devices", devices}}, &error), qPrintable(error));
}

void TestOutputSignalResMgr::openPage()
{
    m_page.reset(new COutputSignalResMgr);
    m_page->resize(900, 500);
    m_page->show();
    // The listing arrives asynchronously, so wait until the table has as many rows as the store
    // has devices.
    QTRY_COMPARE(table()->rowCount(), store()->count(Store::Device));
}

QStringList TestOutputSignalResMgr::rows()
{
    QStringList out;
    for (int row = 0; row < table()->rowCount(); ++row) {
        // Column 0 is the name and column 1 the type; a hidden kOld row, for example, becomes
        // "[旧设备|无]".
        const QString text = table()->item(row, 0)->text() + QLatin1Char('|') + table()->item(row, 1)->text();
        out << (table()->isRowHidden(row) ? QStringLiteral("[%1]").arg(text) : text);
    }
    return out;
}

void TestOutputSignalResMgr::selectRow(const QString& name)
{
    // Exactly one cell in either column must match, so a name that also appeared as a type text
    // would fail this check.
    const QList<QTableWidgetItem*> found = table()->findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    const QRect rect = table()->visualItemRect(found.first());
    // A real click on the cell centre goes through the view's own selection handling; the check
    // confirms that the current row followed.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(table()->currentRow(), found.first()->row());
}

QByteArray TestOutputSignalResMgr::changeRecord(quint32 command)
{
    const QList<SimRequest> seen = m_server->requests(command);
    // With no request of that command, the result is empty bytes, which no expected value equals.
    if (seen.isEmpty())
        return QByteArray();
    const QByteArray payload = SimDataServer::payloadOf(seen.last().frame);
    // The payload starts with a u32 kind and a 16-byte uuid ending at offset 20. On a mismatch, a
    // marker string comes back, so the field reads that follow compare wrong data and fail.
    if (SimBytes::u32(payload, 0) != quint32(RES_MDEV) || SimBytes::uuid(payload, 4) != Store::kindUuid(RES_MDEV))
        return QByteArray("wrong kind or argument");
    return payload.mid(20);
}

// ------------------------------------------------------------------- tests

void TestOutputSignalResMgr::listsTheDevices()
{
    openPage();
    QCOMPARE(rows(), kStandardRows);
    // The list asked for is the devices'.
    const QList<SimRequest> lists = m_server->requests(SimDataServer::EnumRes);
    // The first u32 of the last list request must be RES_MDEV, so the page asked for the device
    // list.
    QCOMPARE(SimBytes::u32(SimDataServer::payloadOf(lists.last().frame), 0), quint32(RES_MDEV));
    QStringList headers{table()->horizontalHeaderItem(0)->text(), table()->horizontalHeaderItem(1)->text()};
    QCOMPARE(headers, (QStringList{"名字", "类型"}));
    QTableWidgetItem* name = table()->item(2, 0);
    // Row 2 is 旧设备. Its name cell carries the device uuid in UserRole, and both of its cells
    // repeat their text as tooltips.
    QCOMPARE(name->data(Qt::UserRole).value<QUuid>(), kOld);
    QCOMPARE(name->toolTip(), QStringLiteral("旧设备"));
    QCOMPARE(table()->item(2, 1)->toolTip(), QStringLiteral("无"));
    QCOMPARE(name->textAlignment(), int(Qt::AlignCenter));
    // Cells cannot be edited in place; every change goes through the dialog.
    QCOMPARE(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestOutputSignalResMgr::partExampleEndToEnd()
{
    MessageBoxRecorder boxes;
    openPage();
    click("pushButton_NewCreate");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    // fill returns an empty string when every named field took its value; otherwise the mismatch
    // text shows in the failure.
    QCOMPARE(SignalTest::fill(dialog, {"lineEdit_Name=Hall", "lineEdit_IP=192.168.1.50", "lineEdit_Channel=2"}),
             QString());
    // A channel count of 2 gives two rows. Column 1 is the channel name and column 2 its number,
    // as MdevTest::rows later shows in "#0|左|1".
    QVERIFY(MdevTest::editCell(dialog, 0, 1, QStringLiteral("左")));
    QVERIFY(MdevTest::editCell(dialog, 0, 2, QStringLiteral("1")));
    QVERIFY(MdevTest::editCell(dialog, 1, 1, QStringLiteral("右")));
    QVERIFY(MdevTest::editCell(dialog, 1, 2, QStringLiteral("2")));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    // If any box appeared, its text becomes the failure message.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QCOMPARE(dialogsAlive(), 0);

    // The store holds it, read its own way.
    const QByteArray added = changeRecord(SimDataServer::OptAdd);
    // The added record carries the new device's uuid at offset 4 of what changeRecord returns.
    const QUuid id = SimBytes::uuid(added, 4);
    QVERIFY(!id.isNull());
    QCOMPARE(rows(), kStandardRows + QStringList{"Hall|音频输出"});
    const QByteArray body = store()->recordBody(Store::Device, id);
    const StoredDevice stored = readStored(body);
    QCOMPARE(stored.ip, QStringLiteral("192.168.1.50"));
    QCOMPARE(stored.type, 1);
    QCOMPARE(stored.count, 2);
    // The expected ext below is 22 bytes (4+3+4+4+3+4), so extLen equals the full length of the
    // channel block.
    QCOMPARE(stored.extLen, 22);
    QCOMPARE(stored.ext, SimBytes::hex("03000000 e5b7a6 01000000 03000000 e58fb3 02000000"));

    // Opened for an edit and confirmed untouched: the same bytes.
    selectRow(QStringLiteral("Hall"));
    click("pushButton_Edit");
    dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(MdevTest::rows(dialog), (QStringList{"#0|左|1", "#1|右|2"}));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(SimBytes::uuid(changeRecord(SimDataServer::OptModify), 4), id);
    // OK on an untouched edit still sends a modify naming the same id, and the stored body stays
    // byte for byte as before.
    QCOMPARE(store()->recordBody(Store::Device, id), body);

    // An edit that changes the name and type shows at once.
    click("pushButton_Edit");
    dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(SignalTest::fill(dialog, {"lineEdit_Name=Hall 2", "comboBox=串口服务"}), QString());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    QCOMPARE(rows().last(), QStringLiteral("Hall 2|串口服务"));
    // 串口服务 stores type 4, as in the seed, and with that type the channel block is stored empty, so
    // extLen is 0.
    QCOMPARE(readStored(store()->recordBody(Store::Device, id)).type, 4);
    QCOMPARE(readStored(store()->recordBody(Store::Device, id)).extLen, 0);

    // A page of a new session lists it as kept.
    COutputSignalResMgr fresh;
    // A page that is never shown is filled by calling reload directly. Its row 4 is the device
    // added after the four seeded ones.
    fresh.reload();
    auto* freshTable = fresh.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QCOMPARE(freshTable->rowCount(), 5);
    QCOMPARE(freshTable->item(4, 0)->text(), QStringLiteral("Hall 2"));
}

// The numbers typed for the channels are what the server keeps, not the
// rows' places; Return in the cell being edited ends the edit, the next
// Return the dialog.
void TestOutputSignalResMgr::typedChannelNumbersReachTheServer()
{
    // Name=number pairs: section splits "会议室音箱=9" into the name 会议室音箱 and the number 9. The
    // numbers differ from the rows' places on purpose.
    const QStringList stored{"大厅广播=6", "会议室音箱=9", "走廊广播=3", "值班室音箱=12"};
    QJsonArray channels;
    for (const QString& c : stored)
        channels.append(channel(c.section(QLatin1Char('='), 0, 0), c.section(QLatin1Char('='), 1).toInt()));
    seed(QJsonArray{device(kAmp, QStringLiteral("广播功放"), 1, channels)});
    MessageBoxRecorder boxes;
    openPage();

    // Four channels, more than the count edit takes: one renamed, all kept.
    selectRow(QStringLiteral("广播功放"));
    click("pushButton_Edit");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    // Wait for the dialog to be active so that keys sent to it are handled.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(MdevTest::rows(dialog),
             (QStringList{"#0|大厅广播|6", "#1|会议室音箱|9", "#2|走廊广播|3", "#3|值班室音箱|12"}));
    // typeInCell leaves the cell's editor open with the text typed, and returns that editor.
    QLineEdit* editor = MdevTest::typeInCell(dialog, 1, 1, QStringLiteral("会议室左声道"));
    QVERIFY(editor);
    endEdit(dialog, editor);
    // Ending the cell edit must not send anything to the server.
    QCOMPARE(changeRequests(), 0);
    QTest::keyClick(dialog, Qt::Key_Return); // the next Return is OK
    QTRY_COMPARE(m_server->requestCount(SimDataServer::OptModify), 1);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    // Expected result: only entry 1 renamed, with its number 9 kept and the other three entries
    // unchanged.
    QStringList renamed = stored;
    renamed[1] = QStringLiteral("会议室左声道=9");
    StoredDevice kept = readStored(store()->recordBody(Store::Device, kAmp));
    QCOMPARE(kept.count, 4);
    QCOMPARE(MdevTest::channels(kept.ext), renamed);
    // Beyond the decoded pairs, the stored bytes must equal exactly what MdevTest::block builds
    // for the renamed list.
    QCOMPARE(kept.ext, MdevTest::block(renamed));
    QTRY_COMPARE(dialogsAlive(), 0);

    // A new one, its last number typed and ended with Return.
    click("pushButton_NewCreate");
    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(SignalTest::fill(dialog, {"lineEdit_Name=Hall", "lineEdit_IP=192.168.1.50", "lineEdit_Channel=2"}),
             QString());
    QVERIFY(MdevTest::editCell(dialog, 0, 1, QStringLiteral("左")));
    QVERIFY(MdevTest::editCell(dialog, 0, 2, QStringLiteral("7")));
    QVERIFY(MdevTest::editCell(dialog, 1, 1, QStringLiteral("右")));
    editor = MdevTest::typeInCell(dialog, 1, 2, QStringLiteral("3"));
    QVERIFY(editor);
    endEdit(dialog, editor);
    // The one change so far is the modify from the first half; the new device has not been sent
    // yet.
    QCOMPARE(changeRequests(), 1); // the edit above
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_COMPARE(m_server->requestCount(SimDataServer::OptAdd), 1);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    const QUuid id = SimBytes::uuid(changeRecord(SimDataServer::OptAdd), 4);
    kept = readStored(store()->recordBody(Store::Device, id));
    // The numbers 7 and 3 are stored as typed, although the rows sit at places 0 and 1.
    QCOMPARE(kept.count, 2);
    QCOMPARE(MdevTest::channels(kept.ext), (QStringList{"左=7", "右=3"}));
    QCOMPARE(kept.ext, SimBytes::hex("03000000 e5b7a6 07000000 03000000 e58fb3 03000000"));
    QTRY_COMPARE(dialogsAlive(), 0);
}

void TestOutputSignalResMgr::namesAreStoredTrimmed_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("channel"); // the name typed is the first channel's
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused as no input
    // Every combination of new or edit with device or channel name, crossed with each case
    // TypedNames::all gives for that name. Tags read like "edit, channel, " followed by the case
    // tag.
    for (const bool edit : {false, true}) {
        for (const bool channel : {false, true}) {
            const QString name = channel ? QStringLiteral("左声道") : QStringLiteral("门厅功放");
            for (const TypedNames::Case& c : TypedNames::all(name))
                QTest::addRow("%s, %s, %s", edit ? "edit" : "new", channel ? "channel" : "device", c.tag)
                    << edit << channel << c.typed << c.stored;
        }
    }
}

// A device's name and its channels' names reach the server and the table
// without the blanks around them; blanks alone are refused as no input.
void TestOutputSignalResMgr::namesAreStoredTrimmed()
{
    QFETCH(bool, edit);
    QFETCH(bool, channel);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    MessageBoxRecorder boxes;
    openPage();
    if (edit) {
        selectRow(QStringLiteral("广播功放"));
        click("pushButton_Edit");
    } else {
        click("pushButton_NewCreate");
    }
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    // A new device needs a name, an ip and one channel filled before OK. An edit starts from
    // 广播功放's stored values instead.
    if (!edit) {
        QCOMPARE(SignalTest::fill(dialog, {"lineEdit_Name=Hall", "lineEdit_IP=192.168.1.50", "lineEdit_Channel=1"}),
                 QString());
        QVERIFY(MdevTest::editCell(dialog, 0, 1, QStringLiteral("大厅广播")));
        QVERIFY(MdevTest::editCell(dialog, 0, 2, QStringLiteral("1")));
    }
    if (channel) {
        // With empty text, typeInCell just opens channel 0's name editor; setText then puts the
        // raw typed text into it, blanks included.
        QLineEdit* cell = MdevTest::typeInCell(dialog, 0, 1, QString());
        QVERIFY(cell);
        cell->setText(typed);
        // Moving the current index away ends the open editor, so the cell takes its text before OK
        // is pressed.
        MdevTest::channelTable(dialog)->setCurrentIndex(QModelIndex());
    } else {
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(typed);
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);

    // An empty expected value means the input is refused: one warning, the dialog stays, nothing
    // is sent and the table is unchanged. The dialog is then closed so cleanup finds none.
    if (stored.isEmpty()) {
        QCOMPARE(SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("输入不能为空！")), QString());
        QVERIFY(dialog->isVisible());
        QCOMPARE(changeRequests(), 0);
        QCOMPARE(rows(), kStandardRows);
        dialog->close();
        return;
    }
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    const quint32 command = edit ? SimDataServer::OptModify : SimDataServer::OptAdd;
    QCOMPARE(changeRequests(), 1);
    const QByteArray sent = changeRecord(command);
    // In the record, the device name follows the uuid, at offset 20 of what changeRecord returns.
    int at = 20;
    // When the text went into a channel, the device name is the untouched one: 广播功放 on an edit,
    // Hall on a new device. Otherwise it is the trimmed text.
    const QString deviceName = channel ? (edit ? QStringLiteral("广播功放") : QStringLiteral("Hall")) : stored;
    QCOMPARE(SimBytes::text(sent, at), deviceName);
    const QUuid id = SimBytes::uuid(sent, 4);
    const QStringList channels = MdevTest::channels(readStored(store()->recordBody(Store::Device, id)).ext);
    // The first channel keeps number 1 in every case, and only its name varies; for example, a
    // trimmed 左声道 is read back as "左声道=1".
    QCOMPARE(channels.first(), QStringLiteral("%1=1").arg(channel ? stored : QStringLiteral("大厅广播")));
    QVERIFY(store()->names(Store::Device).contains(deviceName));
    QVERIFY(rows().contains(deviceName + QStringLiteral("|音频输出")));
}

void TestOutputSignalResMgr::deleteAfterYes()
{
    MessageBoxRecorder boxes;
    // Answer 0 presses the first button, 是(Y), which confirms the delete.
    boxes.answer(0);
    openPage();
    selectRow(QStringLiteral("会议室串口服务"));
    click("pushButton_Remove");
    QCOMPARE(boxes.boxes.size(), 1);
    const MessageBoxes::Box& question = boxes.boxes.first();
    QVERIFY(!question.parent);
    QCOMPARE(question.icon, QMessageBox::Warning);
    QCOMPARE(question.title, QStringLiteral("提示"));
    QCOMPARE(question.text, QStringLiteral("是否删除该设备！\n“会议室串口服务”"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(question), (QStringList{"是(Y)", "否(N)"}));
    // A delete request carries the uuid at offset 0 of what changeRecord returns, unlike add and
    // modify, which carry it at 4.
    QCOMPARE(SimBytes::uuid(changeRecord(SimDataServer::OptDelete), 0), kSerial);
    QCOMPARE(rows(), (QStringList{"广播功放|音频输出", "旧设备|无", "音频矩阵|回显服务"}));
    QCOMPARE(store()->names(Store::Device), (QStringList{"广播功放", "旧设备", "音频矩阵"}));
}

void TestOutputSignalResMgr::questionDeclined()
{
    MessageBoxRecorder boxes;
    // Answer 1 presses 否(N): nothing is sent, and both the rows and the store keep all four
    // devices.
    boxes.answer(1);
    openPage();
    selectRow(QStringLiteral("广播功放"));
    click("pushButton_Remove");
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(changeRequests(), 0);
    QCOMPARE(rows(), kStandardRows);
    QCOMPARE(store()->count(Store::Device), 4);
}

void TestOutputSignalResMgr::serverRefuses_data()
{
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QString>("warning");
    QTest::newRow("create") << quint32(SimDataServer::OptAdd) << QStringLiteral("新建文件失败！");
    QTest::newRow("edit") << quint32(SimDataServer::OptModify) << QStringLiteral("修改文件失败！");
    QTest::newRow("delete") << quint32(SimDataServer::OptDelete) << QStringLiteral("删除文件失败！");
}

void TestOutputSignalResMgr::serverRefuses()
{
    QFETCH(quint32, command);
    QFETCH(QString, warning);

    MessageBoxRecorder boxes;
    openPage();
    // Only the reply says no: what the store did is not looked at.
    m_server->script(SimFault::failWith(command, 1, false));
    selectRow(QStringLiteral("会议室串口服务"));
    // A delete first shows the yes/no question. It is answered and then dropped, so only the
    // refusal warning is left to check.
    if (command == SimDataServer::OptDelete) {
        boxes.answer(0);
        click("pushButton_Remove");
        QCOMPARE(boxes.boxes.size(), 2);
        boxes.boxes.removeFirst();
    } else {
        // For a create, the selected row does not matter; for an edit, the dialog starts from
        // 会议室串口服务.
        click(command == SimDataServer::OptAdd ? "pushButton_NewCreate" : "pushButton_Edit");
        CMulFuncDevDlg* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(SignalTest::fill(dialog, {"lineEdit_Name=新名字", "lineEdit_IP=10.0.0.1", "comboBox=回显服务"}),
                 QString());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    }
    // Exactly one request of that command reached the server.
    QCOMPARE(m_server->requestCount(command), 1);
    QCOMPARE(SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), warning), QString());
    // After the refusal, the table is as seeded and no dialog survives.
    QCOMPARE(rows(), kStandardRows);
    QCOMPARE(dialogsAlive(), 0);

    // The page's own record is as it was: an edit shows it unchanged.
    boxes.boxes.clear();
    selectRow(QStringLiteral("会议室串口服务"));
    click("pushButton_Edit");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(SignalTest::shown(dialog, QStringLiteral("lineEdit_Name")), QStringLiteral("会议室串口服务"));
    QCOMPARE(SignalTest::shown(dialog, QStringLiteral("comboBox")), QStringLiteral("串口服务"));
    dialog->close();
}

// "编辑" and "删除" are off while no row is picked and in sight; run anyway
// they say so, and open or send nothing.
void TestOutputSignalResMgr::rowButtonsWaitForARow()
{
    MessageBoxRecorder boxes;
    openPage();
    // Returns -1 when the two buttons disagree, so comparing the result with 0 or 1 also asserts
    // that they agree.
    auto enabled = [this] {
        const bool edit = m_page->findChild<QPushButton*>(QStringLiteral("pushButton_Edit"))->isEnabled();
        const bool remove = m_page->findChild<QPushButton*>(QStringLiteral("pushButton_Remove"))->isEnabled();
        return edit == remove ? int(edit) : -1;
    };
    QCOMPARE(enabled(), 0);
    selectRow(QStringLiteral("旧设备"));
    QCOMPARE(enabled(), 1);
    // Unmarked by Ctrl and a click: still current, not picked.
    const QRect rect = table()->visualItemRect(table()->item(table()->currentRow(), 0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    QCOMPARE(enabled(), 0);
    selectRow(QStringLiteral("旧设备"));
    QCOMPARE(enabled(), 1);
    // Away and back: the list is read again, no row picked.
    m_page->hide();
    m_page->show();
    QTRY_COMPARE(enabled(), 0);
    selectRow(QStringLiteral("旧设备"));
    // A filter that hides it, and its reset.
    SignalTest::type(m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search")), QStringLiteral("音频"));
    click("pushButton_Search");
    QCOMPARE(enabled(), 0);
    click("pushButton_Reset");
    QCOMPARE(enabled(), 0);
    // Deleted: the row goes, and the buttons follow what is highlighted
    // after it.
    selectRow(QStringLiteral("旧设备"));
    boxes.answer(0);
    click("pushButton_Remove");
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(changeRequests(), 1);
    QVERIFY(table()->findItems(QStringLiteral("旧设备"), Qt::MatchExactly).isEmpty());
    // The expected state comes from what the view kept after the delete: the buttons are on only
    // when a current row is also selected.
    const int current = table()->currentRow();
    QCOMPARE(enabled(), int(current >= 0 && table()->selectionModel()->isRowSelected(current, QModelIndex())));
    // With no current item there is no row to act on, so both buttons are off.
    table()->setCurrentItem(nullptr);
    QCOMPARE(enabled(), 0);

    // Calling the slots by name gets past the disabled buttons. Each shows a notice, at 1 and 2,
    // after the delete question at 0.
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "Button_Edit"));
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "Button_Remove"));
    QCOMPARE(boxes.boxes.size(), 3);
    QCOMPARE(boxes.boxes.at(1).text, QStringLiteral("请先选择要编辑的设备！"));
    QCOMPARE(boxes.boxes.at(2).text, QStringLiteral("请先选择要删除的设备！"));
    QCOMPARE(dialogsAlive(), 0);
    QCOMPARE(changeRequests(), 1);
}

// A row clicked, then Down and Up as the keyboard sends them, to the
// window: the highlight moves, and "编辑" opens on the row highlighted.
void TestOutputSignalResMgr::arrowKeysMoveThePick()
{
    MessageBoxRecorder boxes;
    openPage();
    // The window must be active so that keys sent to its window handle reach the focused table.
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    selectRow(QStringLiteral("广播功放"));
    QCOMPARE(QApplication::focusWidget(), table());
    const int from = table()->currentRow();
    // Returns the current row only when it is the single selected row, and -1 otherwise, so
    // highlight and current row must agree.
    const auto picked = [this] {
        const QModelIndexList rows = table()->selectionModel()->selectedRows();
        return rows.size() == 1 && rows.first().row() == table()->currentRow() ? table()->currentRow() : -1;
    };
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Down);
    QCOMPARE(picked(), from + 1);
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Up);
    QCOMPARE(picked(), from);
    QTest::keyClick(m_page->windowHandle(), Qt::Key_Down);
    QCOMPARE(picked(), from + 1);

    // The edit dialog must open on the row below the first pick, showing this name.
    const QString below = table()->item(from + 1, 0)->text();
    click("pushButton_Edit");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->text(), below);
    dialog->close();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(changeRequests(), 0);
}

void TestOutputSignalResMgr::filter()
{
    openPage();
    auto* search = m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search"));
    SignalTest::type(search, QStringLiteral("音频"));
    click("pushButton_Search");
    // 音频 keeps 广播功放 through its type text 音频输出, and 音频矩阵 through its name, so both columns are
    // searched. For 会议 below, 广播功放's channel 会议室音箱 does not keep it, so channels are not searched.
    QCOMPARE(rows(), (QStringList{"广播功放|音频输出", "[会议室串口服务|串口服务]", "[旧设备|无]", "音频矩阵|回显服务"}));
    SignalTest::type(search, QStringLiteral("会议"));
    click("pushButton_Search");
    QCOMPARE(rows(), (QStringList{"[广播功放|音频输出]", "会议室串口服务|串口服务", "[旧设备|无]", "[音频矩阵|回显服务]"}));
    click("pushButton_Reset");
    QCOMPARE(rows(), kStandardRows);
    // Reset also empties the search field.
    QCOMPARE(search->text(), QString());
    // 无 matches only 旧设备's type cell.
    SignalTest::type(search, QStringLiteral("无"));
    click("pushButton_Search");
    QCOMPARE(rows(), (QStringList{"[广播功放|音频输出]", "[会议室串口服务|串口服务]", "旧设备|无", "[音频矩阵|回显服务]"}));
    // An empty filter shows every row again.
    SignalTest::type(search, QString());
    click("pushButton_Search");
    QCOMPARE(rows(), kStandardRows);
}

void TestOutputSignalResMgr::filterIsCaseSensitive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("lower case") << "amp" << QStringList{"amp-lobby"};
    QTest::newRow("capital first") << "Amp" << QStringList{"Amp-Hall"};
    QTest::newRow("capitals") << "AMP" << QStringList{"AMP-ROOF"};
    // No name holds "hall" in lower case; only Amp-Hall holds "Hall".
    QTest::newRow("a part in the other case") << "hall" << QStringList{};
    QTest::newRow("a part in its own case") << "Hall" << QStringList{"Amp-Hall"};
}

// Names differing only in case: the filter keeps only the rows that hold
// the text exactly as typed.
void TestOutputSignalResMgr::filterIsCaseSensitive()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    // Fresh uuids each run; the three names differ mainly in the case of "amp".
    seed(QJsonArray{device(QUuid::createUuid(), QStringLiteral("Amp-Hall"), 1),
                    device(QUuid::createUuid(), QStringLiteral("amp-lobby"), 1),
                    device(QUuid::createUuid(), QStringLiteral("AMP-ROOF"), 4)});
    openPage();
    SignalTest::type(m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search")), text);
    click("pushButton_Search");
    QStringList visible;
    // Collects the names of the rows still in sight, in table order.
    for (int row = 0; row < table()->rowCount(); ++row)
        if (!table()->isRowHidden(row))
            visible << table()->item(row, 0)->text();
    QCOMPARE(visible, shown);
}

// Ctrl and a click on the highlighted row unmark it; it stays the view's
// current row, shown as nothing, and neither button acts on it.
void TestOutputSignalResMgr::unmarkedRowIsNotActedOn_data()
{
    // Uses the same single button column as the drag test.
    pressDragThenAButton_data();
}

void TestOutputSignalResMgr::unmarkedRowIsNotActedOn()
{
    QFETCH(QByteArray, button);
    MessageBoxRecorder boxes;
    // A yes is armed, so that a question appearing would lead to a delete that the checks then
    // catch.
    boxes.answer(0);
    openPage();
    selectRow(QStringLiteral("广播功放"));
    const QRect rect = table()->visualItemRect(table()->item(0, 0));
    // Ctrl with a click toggles the row's selection off, while the view keeps row 0 as current.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    QCOMPARE(table()->currentRow(), 0);
    QVERIFY(table()->selectedItems().isEmpty());
    expectNothingActedOn(button, boxes);
}

void TestOutputSignalResMgr::expectNothingActedOn(const QByteArray& button, const MessageBoxRecorder& boxes)
{
    click(button.constData());
    QVERIFY(!openDialog());
    QCOMPARE(dialogsAlive(), 0);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(changeRequests(), 0);
    // The store still holds the four seeded names, in order.
    QCOMPARE(store()->names(Store::Device), (QStringList{"广播功放", "会议室串口服务", "旧设备", "音频矩阵"}));
}

void TestOutputSignalResMgr::hiddenRowIsNotActedOn_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("cleared"); // "重置" pressed before the button
    QTest::newRow("编辑") << QByteArray("pushButton_Edit") << false;
    QTest::newRow("删除") << QByteArray("pushButton_Remove") << false;
    QTest::newRow("编辑, filter cleared") << QByteArray("pushButton_Edit") << true;
    QTest::newRow("删除, filter cleared") << QByteArray("pushButton_Remove") << true;
}

// 广播功放 picked, then a filter that hides it: the page has no current row,
// so neither button opens, asks or sends anything.
void TestOutputSignalResMgr::hiddenRowIsNotActedOn()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, cleared);
    MessageBoxRecorder boxes;
    // Yes is armed for the same reason: a stray question would lead to a delete that the checks
    // then catch.
    boxes.answer(0);
    openPage();
    selectRow(QStringLiteral("广播功放"));
    SignalTest::type(m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search")), QStringLiteral("会议"));
    click("pushButton_Search");
    QCOMPARE(rows(), (QStringList{"[广播功放|音频输出]", "会议室串口服务|串口服务", "[旧设备|无]", "[音频矩阵|回显服务]"}));
    // Reset shows every row again, but the current row stays -1, so the buttons still act on
    // nothing.
    if (cleared) {
        click("pushButton_Reset");
        QCOMPARE(rows(), kStandardRows);
    }
    QCOMPARE(table()->currentRow(), -1);
    QVERIFY(table()->selectedItems().isEmpty());
    expectNothingActedOn(button, boxes);
}

// The filter hid the current row and another one is picked in sight: the
// buttons act on that one.
void TestOutputSignalResMgr::filterThenAnotherRow()
{
    MessageBoxRecorder boxes;
    openPage();
    selectRow(QStringLiteral("广播功放"));
    SignalTest::type(m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search")), QStringLiteral("会议"));
    click("pushButton_Search");
    selectRow(QStringLiteral("会议室串口服务"));
    click("pushButton_Edit");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(SignalTest::shown(dialog, QStringLiteral("lineEdit_Name")), QStringLiteral("会议室串口服务"));
    dialog->close();
    QTRY_COMPARE(dialogsAlive(), 0);
    boxes.answer(0);
    click("pushButton_Remove");
    QCOMPARE(boxes.boxes.size(), 1);
    // The delete names kSerial, the row picked in sight, not the hidden 广播功放.
    QCOMPARE(SimBytes::uuid(changeRecord(SimDataServer::OptDelete), 0), kSerial);
    // The filter is still applied, so the remaining rows stay hidden and are shown in brackets.
    QCOMPARE(rows(), (QStringList{"[广播功放|音频输出]", "[旧设备|无]", "[音频矩阵|回显服务]"}));
}

void TestOutputSignalResMgr::pressDragThenAButton_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("编辑") << QByteArray("pushButton_Edit");
    QTest::newRow("删除") << QByteArray("pushButton_Remove");
}

// Pressed on one row and let go on the next: the row let go on is the one
// highlighted, and the one the button acts on and names.
void TestOutputSignalResMgr::pressDragThenAButton()
{
    QFETCH(QByteArray, button);
    MessageBoxRecorder boxes;
    // Answer 1 declines, so a delete question sends nothing; in both cases no change request is
    // expected.
    boxes.answer(1);
    openPage();
    selectRow(QStringLiteral("广播功放"));
    // Press on row 0's name cell and release on row 1's.
    ItemDrag::pressDrag(table(), table()->visualItemRect(table()->item(0, 0)), table()->visualItemRect(table()->item(1, 0)));
    QCOMPARE(table()->currentRow(), 1);
    QCOMPARE(table()->item(1, 0)->text(), QStringLiteral("会议室串口服务"));
    QVERIFY(table()->item(1, 0)->isSelected());
    QVERIFY(!table()->item(0, 0)->isSelected());

    click(button.constData());
    if (button == "pushButton_Edit") {
        CMulFuncDevDlg* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("多功能设备：会议室串口服务"));
        QCOMPARE(SignalTest::shown(dialog, QStringLiteral("lineEdit_Name")), QStringLiteral("会议室串口服务"));
        dialog->close();
        QTRY_COMPARE(dialogsAlive(), 0);
    } else {
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("是否删除该设备！\n“会议室串口服务”"));
    }
    QCOMPARE(changeRequests(), 0);
}

// A failed refresh empties the page's list and leaves the rows: an edit of
// such a row says the device is gone and opens nothing, a delete fails.
void TestOutputSignalResMgr::rowsLeftByAFailedRefresh()
{
    MessageBoxRecorder boxes;
    openPage();
    const int lists = listRequests();
    // Refuses an EnumRes; after = 1 lets the first one, the probe, through and refuses the list
    // request that follows.
    SimFault refusal = SimFault::failWith(SimDataServer::EnumRes, 1, false);
    refusal.after = 1; // the liveness probe first
    m_server->script(refusal);
    m_page->hide();
    m_page->show();
    // Both the probe and the refused list are counted.
    QTRY_COMPARE(listRequests(), lists + 2);
    QCoreApplication::processEvents();
    // The table keeps the old rows, although the page's own list is empty.
    QCOMPARE(rows(), kStandardRows);

    selectRow(QStringLiteral("旧设备"));
    click("pushButton_Edit");
    QCOMPARE(SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("设备不存在！")), QString());
    QVERIFY(!openDialog());
    QCOMPARE(dialogsAlive(), 0);

    boxes.boxes.clear();
    boxes.answer(0);
    click("pushButton_Remove");
    // The question and then the failure warning appear, with no delete request sent.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes.last().text, QStringLiteral("删除文件失败！"));
    QCOMPARE(changeRequests(), 0);

    // "查找" with nothing in the list changes nothing.
    SignalTest::type(m_page->findChild<QLineEdit*>(QStringLiteral("lineEdit_Search")), QStringLiteral("xyz"));
    click("pushButton_Search");
    // A search over the emptied list hides nothing; every row stays in sight.
    QCOMPARE(rows(), kStandardRows);
}

void TestOutputSignalResMgr::showWhileTheDialogIsOpen_data()
{
    QTest::addColumn<bool>("showFirst");
    QTest::newRow("shown while open") << false;
    QTest::newRow("refresh queued, then opened") << true;
}

// Minimised and restored while the edit dialog is open: the refresh waits,
// the edit lands on its own row, and the refresh runs after.
void TestOutputSignalResMgr::showWhileTheDialogIsOpen()
{
    QFETCH(bool, showFirst);
    MessageBoxRecorder boxes;
    openPage();
    selectRow(QStringLiteral("会议室串口服务"));
    const int lists = listRequests();
    // In one case, hide and show come before the dialog opens and queue a refresh; in the other,
    // they happen while it is open.
    if (showFirst) {
        m_page->hide();
        m_page->show();
    }
    click("pushButton_Edit");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    if (!showFirst) {
        m_page->hide();
        m_page->show();
    }
    QCoreApplication::processEvents();
    // No list was requested while the dialog was open, and the pick on row 1 is kept.
    QCOMPARE(listRequests(), lists);
    QCOMPARE(table()->currentRow(), 1);

    QCOMPARE(SignalTest::fill(dialog, {"lineEdit_Name=串口服务二"}), QString());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(SimBytes::uuid(changeRecord(SimDataServer::OptModify), 4), kSerial);
    const QStringList edited{"广播功放|音频输出", "串口服务二|串口服务", "旧设备|无", "音频矩阵|回显服务"};
    // The edited row shows at once, before the waiting refresh runs.
    QCOMPARE(rows(), edited);
    // The refresh that waited: probe and list.
    QTRY_COMPARE(listRequests(), lists + 2);
    QCOMPARE(rows(), edited);
}

void TestOutputSignalResMgr::showWhileTheQuestionIsOpen()
{
    MessageBoxRecorder boxes;
    openPage();
    selectRow(QStringLiteral("会议室串口服务"));
    const int lists = listRequests();
    int listsWhileOpen = -1;
    // Runs while the question is up: the page is hidden and shown, events are processed, and the
    // list count is then recorded.
    boxes.whileOpen = [&](const MessageBoxes::Box&) {
        m_page->hide();
        m_page->show();
        QCoreApplication::processEvents();
        listsWhileOpen = listRequests();
    };
    boxes.answer(0);
    click("pushButton_Remove");
    // No list was requested while the question was open.
    QCOMPARE(listsWhileOpen, lists);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(SimBytes::uuid(changeRecord(SimDataServer::OptDelete), 0), kSerial);
    const QStringList left{"广播功放|音频输出", "旧设备|无", "音频矩阵|回显服务"};
    QCOMPARE(rows(), left);
    // The refresh that waited sends its probe and list after the delete, and the rows stay as the
    // delete left them.
    QTRY_COMPARE(listRequests(), lists + 2);
    QCOMPARE(rows(), left);
}

void TestOutputSignalResMgr::brokenChannelBlocks_data()
{
    QTest::addColumn<QString>("extHex");
    QTest::addColumn<int>("channelCount");
    QTest::addColumn<QStringList>("shown");

    // extHex is stored as the device's channel block and channelCount as its count. A row like
    // "#1||-" is empty: it has no name and no number.
    QTest::newRow("length word past the end")
        << "03000000 e5b7a6 01000000 7f000000 41 02000000" << 2 << QStringList{"#0|左|1", "#1||-"};
    QTest::newRow("negative length word") << "ffffffff 41 01000000" << 1 << QStringList{"#0||-"};
    QTest::newRow("huge length word") << "ffffff7f 41 01000000" << 2 << QStringList{"#0||-", "#1||-"};
    QTest::newRow("fewer entries than channels") << "03000000 e5b7a6 01000000" << 2
                                                 << QStringList{"#0|左|1", "#1||-"};
    QTest::newRow("no bytes for two channels") << "" << 2 << QStringList{"#0||-", "#1||-"};
    QTest::newRow("channel word cut short") << "03000000 e5b7a6 0100" << 1 << QStringList{"#0||-"};
    QTest::newRow("length word cut short") << "0300" << 1 << QStringList{"#0||-"};
    // With more entries than channels, only the first entry is shown, and OK then stores that
    // entry alone.
    QTest::newRow("more entries than channels")
        << "03000000 e5b7a6 01000000 03000000 e58fb3 02000000" << 1 << QStringList{"#0|左|1"};
}

// Served as stored, read within the block only (ASan watches), the rows as
// decided: what the block holds first, empty rows for the rest, which OK
// then asks to be filled.
void TestOutputSignalResMgr::brokenChannelBlocks()
{
    QFETCH(QString, extHex);
    QFETCH(int, channelCount);
    QFETCH(QStringList, shown);

    // The extHex and channelCount keys make the store keep these raw, in place of a built channel
    // list.
    QJsonObject broken = device(kAmp, QStringLiteral("广播功放"), 1);
    broken.insert(QStringLiteral("extHex"), extHex);
    broken.insert(QStringLiteral("channelCount"), channelCount);
    seed(QJsonArray{broken});
    MessageBoxRecorder boxes;
    openPage();
    // The store serves the bytes exactly as given.
    QCOMPARE(readStored(store()->recordBody(Store::Device, kAmp)).ext,
             SimBytes::hex(extHex.toLatin1().constData()));
    selectRow(QStringLiteral("广播功放"));
    click("pushButton_Edit");
    CMulFuncDevDlg* dialog = openDialog();
    QVERIFY(dialog);
    // The count field shows the stored count, not the number of entries read.
    QCOMPARE(SignalTest::shown(dialog, QStringLiteral("lineEdit_Channel")), QString::number(channelCount));
    QCOMPARE(MdevTest::rows(dialog), shown);

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    // Any empty row makes OK refuse with a warning and send nothing. Only the "more entries than
    // channels" case has no empty row, and its save keeps just the first entry.
    if (shown.join(QString()).contains(QLatin1String("|-"))) {
        QCOMPARE(SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("输入不能为空！")),
                 QString());
        QCOMPARE(changeRequests(), 0);
        dialog->close();
    } else {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(readStored(store()->recordBody(Store::Device, kAmp)).ext,
                 SimBytes::hex("03000000 e5b7a6 01000000"));
    }
}

VELMORANT_WIDGET_TEST_MAIN(TestOutputSignalResMgr)
#include "tst_outputsignalresmgr.moc"
