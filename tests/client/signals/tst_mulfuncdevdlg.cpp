// The multi-function device dialog on its own: its form, the channel table
// that follows the count typed, what OK refuses and the record it builds
// (address bytes, type code, channel block), and the loading of a stored
// device for an edit.

#include "signals/cmulfuncdevdlg.h"

#include "mdevtestsupport.h"
#include "messageboxrecorder.h"
#include "signaltestsupport.h"
#include "widgettest.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <memory>
#include <optional>

using namespace ClientLib;

namespace {

// Spaces are stripped first so expected bytes can be written in readable groups; fromHex then
// turns each pair of hex digits into one byte.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The dialog, shown, with what it emits caught.
struct Open
{
    // The dialog is handed this raw pointer. The fixture owns the list and every record appended
    // to it, and frees them in the destructor.
    QVector<MDEV_RESOURCE*>* list = new QVector<MDEV_RESOURCE*>;
    // Declared after list, so the list already exists when the dialog is constructed with it.
    std::unique_ptr<CMulFuncDevDlg> dialog{new CMulFuncDevDlg(list)};
    // Each optional holds the last record emitted by its signal, and stays empty if that signal
    // never fired. emitted counts both signals, so a test can require exactly one emission.
    std::optional<MDEV_RESOURCE> created;
    std::optional<MDEV_RESOURCE> edited;
    int emitted = 0;

    Open()
    {
        // Connected in the constructor, before any show or OK, so no emission is missed. The
        // lambdas capture this, which stays valid because the destructor destroys the dialog
        // first.
        QObject::connect(dialog.get(), &CMulFuncDevDlg::newMDeviceResInfo, [this](MDEV_RESOURCE r) {
            created = r;
            ++emitted;
        });
        QObject::connect(dialog.get(), &CMulFuncDevDlg::editMDeviceResInfo, [this](MDEV_RESOURCE r) {
            edited = r;
            ++emitted;
        });
    }
    ~Open()
    {
        // The dialog goes before the records, since it was given the list and may still refer to
        // them until destroyed.
        dialog.reset();
        qDeleteAll(*list);
        delete list;
    }
    void show()
    {
        dialog->show();
        // Making the dialog active lets simulated keys and focus reach it.
        QApplication::setActiveWindow(dialog.get());
    }
    // An empty returned string means every "field=value" step was applied; each test compares
    // against QString().
    QString fill(const QStringList& steps) { return SignalTest::fill(dialog.get(), steps); }
    // Cells "row,column,text", each entered and left in turn.
    bool enter(const QStringList& cells)
    {
        for (const QString& cell : cells) {
            const QStringList parts = cell.split(QLatin1Char(','));
            if (!MdevTest::editCell(dialog.get(), parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2)))
                return false;
        }
        return true;
    }
    QString shown(const char* field) { return SignalTest::shown(dialog.get(), QLatin1String(field)); }
    QLineEdit* edit(const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    void ok() { QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton); }
    QStringList rows() { return MdevTest::rows(dialog.get()); }
    // isHidden reads only the table's own hidden flag, so the answer does not depend on whether
    // the dialog window itself is on screen.
    bool tableShown() { return !MdevTest::channelTable(dialog.get())->isHidden(); }
};

// Builds a heap record shaped like a saved device, for Open::list to own. A fresh uuid each time
// means two stored devices never share an id, and the fixed address is what
// editShowsTheStoredDevice expects to see.
MDEV_RESOURCE* storedDevice(const QString& name, int type, int count, const QByteArray& ext)
{
    auto* rec = new MDEV_RESOURCE;
    rec->id = QUuid::createUuid();
    rec->name = name;
    std::strcpy(rec->ip, "10.1.2.3");
    // The quint8 casts keep only the low byte. The rows here pass 0 to 12 and 9, which all fit.
    rec->mdevType = quint8(type);
    rec->channelCount = quint8(count);
    rec->setExt(ext);
    return rec;
}

QString ipText(const MDEV_RESOURCE& rec)
{
    // The length is bounded by the array size, so the text ends at the first NUL or at the array's
    // end, whichever comes first.
    return QString::fromUtf8(rec.ip, int(qstrnlen(rec.ip, sizeof rec.ip)));
}

} // namespace

// Q_OBJECT in a .cpp file is why the generated .moc is included at the bottom.
class TestMulFuncDevDlg : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in declaration order; each _data slot supplies the rows for the test
    // of the same name.
    void form();
    void partExample();
    void rowsFollowTheCount();
    void okChecks_data();
    void okChecks();
    void editShowsTheStoredDevice_data();
    void editShowsTheStoredDevice();
    void editedUntouchedKeepsItsBytes_data();
    void editedUntouchedKeepsItsBytes();
    void returnCommitsTheOpenCell_data();
    void returnCommitsTheOpenCell();
    void lowerCountGivesRowsBack();
    void absentDevice();
};

void TestMulFuncDevDlg::form()
{
    Open o;
    CMulFuncDevDlg* d = o.dialog.get();
    QCOMPARE(d->windowTitle(), QStringLiteral("多功能设备"));
    // Equal minimum and maximum sizes make the dialog fixed-size.
    QCOMPARE(d->minimumSize(), QSize(531, 339));
    QCOMPARE(d->maximumSize(), QSize(531, 339));
    QCOMPARE(d->windowModality(), Qt::ApplicationModal);
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("comboBox"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, (QStringList{"音频输出", "串口服务", "IPC转发", "无", "回显服务"}));
    QCOMPARE(combo->currentText(), QStringLiteral("音频输出"));
    QCOMPARE(o.edit("lineEdit_Channel")->text(), QStringLiteral("0"));
    // One character only; rowsFollowTheCount shows that only 0 to 2 get through.
    QCOMPARE(o.edit("lineEdit_Channel")->maxLength(), 1);
    QTableWidget* table = MdevTest::channelTable(d);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"行号", "名字", "通道号"}));
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->rowCount(), 0);
    // Return is OK's shortcut; returnCommitsTheOpenCell checks that it does not fire while a cell
    // editor holds the key.
    QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("pushButton_OK"))->shortcut(), QKeySequence(Qt::Key_Return));
    QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("pushButton_Cancel"))->shortcut(),
             QKeySequence(Qt::Key_Cancel));
}

// Hall at 192.168.1.50 with 左 on 1 and 右 on 2, typed and entered cell by cell.
void TestMulFuncDevDlg::partExample()
{
    // Catches message boxes so none blocks the test; an empty list after OK means OK raised no
    // warning.
    MessageBoxRecorder boxes;
    Open o;
    o.show();
    QCOMPARE(o.fill({"lineEdit_Name=Hall", "lineEdit_IP=192.168.1.50", "lineEdit_Channel=2"}), QString());
    QVERIFY(o.enter({"0,1,左", "0,2,1", "1,1,右", "1,2,2"}));
    // rows() renders each row as "#row|name|channel".
    QCOMPARE(o.rows(), (QStringList{"#0|左|1", "#1|右|2"}));
    o.ok();

    // value(0) gives a default entry when the list is empty, so the failure text is only
    // meaningful when a box did appear.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QCOMPARE(o.emitted, 1);
    QVERIFY(o.created);
    const MDEV_RESOURCE& r = *o.created;
    QCOMPARE(r.length, 0);
    QVERIFY(!r.id.isNull());
    QCOMPARE(r.name, QStringLiteral("Hall"));
    QCOMPARE(r.kind, int(RES_MDEV));
    QCOMPARE(QByteArray(r.ip, 20), QByteArray("192.168.1.50") + QByteArray(8, '\0'));
    QCOMPARE(int(r.mdevType), int(MDEV_AUDIO_OUT));
    QCOMPARE(int(r.channelCount), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(r.reserved), 2), QByteArray(2, '\0'));
    // 22 is the byte count of the expected hex below: two groups of 4 + 3 + 4 bytes.
    QCOMPARE(r.extLen, 22);
    QCOMPARE(r.extBytes(), hex("03000000 e5b7a6 01000000 03000000 e58fb3 02000000"));
    // An accepted dialog hides itself.
    QVERIFY(!o.dialog->isVisible());
}

void TestMulFuncDevDlg::rowsFollowTheCount()
{
    Open o;
    o.show();
    QCOMPARE(o.fill({"lineEdit_Channel=2"}), QString());
    // A new row has an empty name and a channel cell rendered as "-".
    QCOMPARE(o.rows(), (QStringList{"#0||-", "#1||-"}));
    // The number cells are shown only, the names edited.
    QTableWidget* table = MdevTest::channelTable(o.dialog.get());
    // Exactly ItemIsEnabled: the row-number cell is neither editable nor selectable.
    QCOMPARE(table->item(0, 0)->flags(), Qt::ItemIsEnabled);
    QVERIFY(table->item(0, 1)->flags() & Qt::ItemIsEditable);
    QCOMPARE(table->item(1, 0)->textAlignment(), int(Qt::AlignCenter));
    // Lowering the count from 2 to 1 drops the last row.
    QCOMPARE(o.fill({"lineEdit_Channel=1"}), QString());
    QCOMPARE(o.rows(), QStringList{"#0||-"});

    // Other types hide the table and leave its rows alone.
    QCOMPARE(o.fill({"comboBox=串口服务"}), QString());
    QVERIFY(!o.tableShown());
    // With a type other than audio output, changing the count leaves the hidden table's single row
    // as it was.
    QCOMPARE(o.fill({"lineEdit_Channel=2"}), QString());
    QCOMPARE(o.rows(), QStringList{"#0||-"});
    // Back to an audio output: one row per channel again.
    QCOMPARE(o.fill({"comboBox=音频输出"}), QString());
    QVERIFY(o.tableShown());
    // Switching back rebuilds the rows to the count currently typed, 2.
    QCOMPARE(o.rows(), (QStringList{"#0||-", "#1||-"}));

    // 0 to 2 only, one character.
    QCOMPARE(o.fill({"lineEdit_Channel=3"}), QString());
    // The edit refuses "3", so it shows nothing. An empty count leaves the two rows in place.
    QCOMPARE(o.shown("lineEdit_Channel"), QString());
    QCOMPARE(o.rows().size(), 2);
    QCOMPARE(o.fill({"lineEdit_Channel=0"}), QString());
    // A count of 0 removes every row.
    QCOMPARE(o.rows(), QStringList());
}

void TestMulFuncDevDlg::okChecks_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("cells"); // "row,column,text"
    // type and address are checked only on rows that are accepted.
    QTest::addColumn<QString>("refusal");   // empty: accepted
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address");

    const QStringList base{"lineEdit_Name=功放", "lineEdit_IP=10.0.0.9"};
    // Type codes as the rows expect them: 无 0, IPC转发 2, 回显服务 3, 串口服务 4.
    QTest::newRow("serial service with 0")
        << base + QStringList{"comboBox=串口服务", "lineEdit_Channel=0"} << QStringList() << QString() << 4
        << "10.0.0.9";
    // An empty count is refused even for a type that uses no channels.
    QTest::newRow("serial service without a count")
        << base + QStringList{"comboBox=串口服务", "lineEdit_Channel="} << QStringList()
        << QStringLiteral("输入不能为空！") << 0 << QString();
    QTest::newRow("no name") << QStringList{"lineEdit_IP=10.0.0.9", "comboBox=回显服务"} << QStringList()
                             << QStringLiteral("输入不能为空！") << 0 << QString();
    QTest::newRow("no address") << QStringList{"lineEdit_Name=功放", "comboBox=回显服务"} << QStringList()
                                << QStringLiteral("输入不能为空！") << 0 << QString();
    // A row with a name but no channel number is refused, and so is the reverse case below.
    QTest::newRow("channel cell untouched")
        << base + QStringList{"lineEdit_Channel=1"} << QStringList{"0,1,左"} << QStringLiteral("输入不能为空！") << 0
        << QString();
    QTest::newRow("name cell untouched")
        << base + QStringList{"lineEdit_Channel=1"} << QStringList{"0,2,1"} << QStringLiteral("输入不能为空！") << 0
        << QString();
    QTest::newRow("type 无 is 0") << base + QStringList{"comboBox=无"} << QStringList() << QString() << 0
                                 << "10.0.0.9";
    QTest::newRow("IPC forwarder") << base + QStringList{"comboBox=IPC转发"} << QStringList() << QString() << 2
                                   << "10.0.0.9";
    QTest::newRow("echo service") << base + QStringList{"comboBox=回显服务"} << QStringList() << QString() << 3
                                  << "10.0.0.9";
    // 19 bytes is the longest address accepted; 20 is refused.
    QTest::newRow("address of 19 bytes")
        << QStringList{"lineEdit_Name=功放", "lineEdit_IP=1234567890123456789", "comboBox=回显服务"}
        << QStringList() << QString() << 3 << "1234567890123456789";
    QTest::newRow("address of 20 bytes")
        << QStringList{"lineEdit_Name=功放", "lineEdit_IP=12345678901234567890", "comboBox=回显服务"}
        << QStringList() << QStringLiteral("设备IP过长！") << 0 << QString();
    // The limit counts UTF-8 bytes, not characters: the six CJK characters take 3 bytes each,
    // giving 18, and "5" brings it to 19. The next row adds "6" for 20 and is refused.
    QTest::newRow("19 bytes of UTF-8") << QStringList{"lineEdit_Name=功放", "lineEdit_IP=设备一二三四5", "comboBox=无"}
                                       << QStringList() << QString() << 0 << QStringLiteral("设备一二三四5");
    QTest::newRow("20 bytes of UTF-8") << QStringList{"lineEdit_Name=功放", "lineEdit_IP=设备一二三四56", "comboBox=无"}
                                       << QStringList() << QStringLiteral("设备IP过长！") << 0 << QString();
}

void TestMulFuncDevDlg::okChecks()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, cells);
    QFETCH(QString, refusal);
    QFETCH(int, type);
    QFETCH(QString, address);

    MessageBoxRecorder boxes;
    Open o;
    o.show();
    QCOMPARE(o.fill(steps), QString());
    QVERIFY(o.enter(cells));
    o.ok();
    if (!refusal.isEmpty()) {
        // An empty result means exactly one warning box, titled 提示, carrying the refusal text.
        QCOMPARE(SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), refusal), QString());
        QCOMPARE(o.emitted, 0);
        // A refused OK leaves the dialog open.
        QVERIFY(o.dialog->isVisible());
        return;
    }
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QVERIFY(o.created);
    QCOMPARE(int(o.created->mdevType), type);
    QCOMPARE(ipText(*o.created), address);
    // channelCount follows the count typed, even for types that show no table.
    QCOMPARE(int(o.created->channelCount), o.shown("lineEdit_Channel").toInt());
    // Only an audio output with channels has a channel block.
    QVERIFY(!o.created->ext);
    QCOMPARE(o.created->extLen, 0);
    QVERIFY(!o.dialog->isVisible());
}

void TestMulFuncDevDlg::editShowsTheStoredDevice_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("ext");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QStringList>("rows");

    // The channel blocks carry names of different byte lengths, to show the reader walks each
    // entry by its own length.
    QTest::newRow("names of different lengths")
        << 1 << 2 << hex("03000000 e5b7a6 07000000 11000000 436f6e666572656e63652048616c6c2032 0c000000")
        << QStringLiteral("音频输出") << QStringList{"#0|左|7", "#1|Conference Hall 2|12"};
    QTest::newRow("no channels") << 1 << 0 << QByteArray() << QStringLiteral("音频输出") << QStringList();
    QTest::newRow("type 0") << 0 << 0 << QByteArray() << QStringLiteral("无") << QStringList();
    // An unknown type code shows as 无 and builds no rows, even though a channel block is stored.
    QTest::newRow("type 9") << 9 << 2 << hex("01000000 41 01000000") << QStringLiteral("无") << QStringList();
    QTest::newRow("serial service") << 4 << 1 << QByteArray() << QStringLiteral("串口服务") << QStringList();
}

void TestMulFuncDevDlg::editShowsTheStoredDevice()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QByteArray, ext);
    QFETCH(QString, typeText);
    QFETCH(QStringList, rows);

    MessageBoxRecorder boxes;
    Open o;
    // Another device is stored first, so the lookup must match by id rather than take the list's
    // first entry.
    o.list->append(storedDevice(QStringLiteral("其它"), 1, 1, QByteArray()));
    MDEV_RESOURCE* rec = storedDevice(QStringLiteral("广播功放"), type, count, ext);
    o.list->append(rec);
    // Loading happens before show; it returns true only when a record with that id is in the list.
    QVERIFY(o.dialog->initMDevInfo(rec->id));
    o.show();
    QCOMPARE(o.dialog->windowTitle(), QStringLiteral("多功能设备：广播功放"));
    QCOMPARE(o.shown("lineEdit_Name"), QStringLiteral("广播功放"));
    QCOMPARE(o.shown("lineEdit_IP"), QStringLiteral("10.1.2.3"));
    QCOMPARE(o.shown("lineEdit_Channel"), QString::number(count));
    QCOMPARE(o.shown("comboBox"), typeText);
    // The table is shown only for audio output.
    QCOMPARE(o.tableShown(), typeText == QStringLiteral("音频输出"));
    QCOMPARE(o.rows(), rows);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestMulFuncDevDlg::editedUntouchedKeepsItsBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("typed"); // the count typed before OK; empty: untouched
    QTest::addColumn<QStringList>("kept");

    const QStringList two{"大厅=1", "左=2"};
    // Above what the count edit accepts, with numbers that are not the rows'.
    const QStringList four{"大厅广播=6", "会议室音箱=9", "走廊广播=3", "值班室音箱=12"};
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("通道%1=%2").arg(i).arg(40 - i);
    QTest::newRow("two channels") << 1 << 2 << two << QString() << two;
    QTest::newRow("four channels") << 1 << 4 << four << QString() << four;
    QTest::newRow("twelve channels") << 1 << 12 << twelve << QString() << twelve;
    // A serial service keeps no channel block, whatever count is stored.
    QTest::newRow("serial service of twelve") << 4 << 12 << QStringList() << QString() << QStringList();
    // Typing 1 keeps only the first stored entry.
    QTest::newRow("four, count typed") << 1 << 4 << four << "1" << QStringList{four.first()};
}

// An edit confirmed as loaded gives back the same record, channel block and
// all, whatever the count; only a count the operator types changes it.
void TestMulFuncDevDlg::editedUntouchedKeepsItsBytes()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QStringList, entries);
    QFETCH(QString, typed);
    QFETCH(QStringList, kept);

    MessageBoxRecorder boxes;
    Open o;
    MDEV_RESOURCE* rec = storedDevice(QStringLiteral("广播功放"), type, count, MdevTest::block(entries));
    o.list->append(rec);
    QVERIFY(o.dialog->initMDevInfo(rec->id));
    o.show();
    QCOMPARE(o.shown("lineEdit_Channel"), QString::number(count));
    // Only type 1 (audio output) builds rows, one per stored channel.
    QCOMPARE(o.rows().size(), type == 1 ? count : 0);
    if (!typed.isEmpty())
        QCOMPARE(o.fill({"lineEdit_Channel=" + typed}), QString());
    o.ok();
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    // An edit emits editMDeviceResInfo only, never newMDeviceResInfo.
    QVERIFY(!o.created);
    QVERIFY(o.edited);
    QCOMPARE(o.edited->id, rec->id);
    QCOMPARE(o.edited->name, rec->name);
    // All 20 bytes are compared, the zero padding included.
    QCOMPARE(QByteArray(o.edited->ip, 20), QByteArray(rec->ip, 20));
    QCOMPARE(int(o.edited->mdevType), type);
    QCOMPARE(int(o.edited->channelCount), typed.isEmpty() ? count : typed.toInt());
    QCOMPARE(MdevTest::channels(o.edited->extBytes()), kept);
    // Both the decoded entries and the raw bytes must match, so the block is rebuilt byte for
    // byte.
    QCOMPARE(o.edited->extBytes(), MdevTest::block(kept));
}

void TestMulFuncDevDlg::returnCommitsTheOpenCell_data()
{
    QTest::addColumn<QStringList>("stored"); // empty: a new device
    QTest::addColumn<QStringList>("cells");  // "row,column,text", entered and left
    QTest::addColumn<QString>("open");       // "row,column,text", typed and left open
    QTest::addColumn<QStringList>("saved");

    const QStringList stored{"左=7", "右=3"};
    // The last cell of each new-device row is left open, with the others entered and closed.
    QTest::newRow("new, number cell just filled")
        << QStringList() << QStringList{"0,1,左", "0,2,7", "1,1,右"} << "1,2,3" << stored;
    QTest::newRow("new, name cell just filled")
        << QStringList() << QStringList{"0,1,左", "0,2,7", "1,2,3"} << "1,1,右" << stored;
    QTest::newRow("edit, name retyped") << stored << QStringList() << "0,1,左声道" << QStringList{"左声道=7", "右=3"};
    QTest::newRow("edit, number retyped") << stored << QStringList() << "1,2,12" << QStringList{"左=7", "右=12"};
}

// Return pressed in a cell being edited ends the edit and nothing more; the
// next Return is OK's, and what was typed in the cell is what it saves.
void TestMulFuncDevDlg::returnCommitsTheOpenCell()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, cells);
    QFETCH(QString, open);
    QFETCH(QStringList, saved);

    MessageBoxRecorder boxes;
    Open o;
    if (!stored.isEmpty()) {
        // Stored as an audio output (type 1) with one channel per entry.
        MDEV_RESOURCE* rec = storedDevice(QStringLiteral("会议室功放"), 1, stored.size(), MdevTest::block(stored));
        o.list->append(rec);
        QVERIFY(o.dialog->initMDevInfo(rec->id));
    }
    o.show();
    // Waiting for activation makes the key clicks below reach the focused cell editor.
    QVERIFY(QTest::qWaitForWindowActive(o.dialog.get()));
    if (stored.isEmpty())
        QCOMPARE(o.fill({"lineEdit_Name=Hall", "lineEdit_IP=192.168.1.50", "lineEdit_Channel=2"}), QString());
    QVERIFY(o.enter(cells));
    const QStringList parts = open.split(QLatin1Char(','));
    // Returns the editor still open in that cell, or null when none could be opened.
    QLineEdit* editor = MdevTest::typeInCell(o.dialog.get(), parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2));
    QVERIFY(editor);
    QVERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Return);
    // The key ends the edit and is the editor's alone.
    QTRY_VERIFY(!MdevTest::channelTable(o.dialog.get())->indexWidget(MdevTest::channelTable(o.dialog.get())->currentIndex()));
    QCOMPARE(o.emitted, 0);
    // Nothing was emitted and the dialog is still open, so the first Return never reached OK.
    QVERIFY(o.dialog->isVisible());
    QTest::keyClick(o.dialog.get(), Qt::Key_Return);
    // The shortcut clicks the button a moment later, as it shows the press.
    QTRY_COMPARE(o.emitted + boxes.boxes.size(), 1);

    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QCOMPARE(o.emitted, 1);
    // A new device is reported through created, an edited one through edited.
    const std::optional<MDEV_RESOURCE>& sent = stored.isEmpty() ? o.created : o.edited;
    QVERIFY(sent);
    QCOMPARE(int(sent->channelCount), saved.size());
    QCOMPARE(MdevTest::channels(sent->extBytes()), saved);
    QVERIFY(!o.dialog->isVisible());
}

// A count typed on the way to another one loses nothing: the rows it took
// away come back with what they held.
void TestMulFuncDevDlg::lowerCountGivesRowsBack()
{
    MessageBoxRecorder boxes;
    Open o;
    o.show();
    QCOMPARE(o.fill({"lineEdit_Name=Hall", "lineEdit_IP=192.168.1.50", "lineEdit_Channel=2"}), QString());
    // Row 1 is given a name but no channel number.
    QVERIFY(o.enter({"0,1,左", "0,2,7", "1,1,右"}));
    QCOMPARE(o.fill({"lineEdit_Channel=1"}), QString());
    QCOMPARE(o.rows(), QStringList{"#0|左|7"});
    QCOMPARE(o.fill({"lineEdit_Channel=0"}), QString());
    QCOMPARE(o.rows(), QStringList());
    // An empty count passes through without touching the saved rows.
    QCOMPARE(o.fill({"lineEdit_Channel="}), QString());
    QCOMPARE(o.fill({"lineEdit_Channel=2"}), QString());
    // Row 1 comes back with its name but no channel number, because none was ever entered for it.
    QCOMPARE(o.rows(), (QStringList{"#0|左|7", "#1|右|-"}));
    QVERIFY(o.enter({"1,2,3"}));
    o.ok();
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    QVERIFY(o.created);
    // The channel number added after the rows came back is saved alongside the kept entry.
    QCOMPARE(MdevTest::channels(o.created->extBytes()), (QStringList{"左=7", "右=3"}));
}

void TestMulFuncDevDlg::absentDevice()
{
    MessageBoxRecorder boxes;
    Open o;
    // The list is not empty, so the failure comes from the unknown id and not from an empty list.
    o.list->append(storedDevice(QStringLiteral("广播功放"), 1, 0, QByteArray()));
    QSignalSpy finished(o.dialog.get(), &QDialog::finished);
    // An id that matches no stored record makes loading return false and raises the warning
    // checked next.
    QVERIFY(!o.dialog->initMDevInfo(QUuid::createUuid()));
    QCOMPARE(SignalTest::oneWarningMismatch(boxes, QStringLiteral("提示"), QStringLiteral("设备不存在！")), QString());
    // The dialog is neither shown nor emits anything for a missing device.
    QVERIFY(!o.dialog->isVisible());
    QCOMPARE(o.emitted, 0);
}

VELMORANT_WIDGET_TEST_MAIN(TestMulFuncDevDlg)
#include "tst_mulfuncdevdlg.moc"
