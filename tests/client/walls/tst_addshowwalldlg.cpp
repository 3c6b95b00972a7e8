// The add-wall dialog: what its fields take from the keyboard, the wall
// record a confirmed dialog sends, and the refusals of an empty name and of
// rows or columns outside 1-32.

#include "walls/caddshowwalldlg.h"

#include "messageboxrecorder.h"
#include "widgettest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

using namespace ClientLib;

// Qt Test runs each private slot as a test case, and each _data slot feeds its rows to the slot of
// the same name through QFETCH. Every test builds its own dialog on the stack, so no state carries
// over from one case to the next.
class TestAddShowWallDlg : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void typing_data();
    void typing();
    void record_data();
    void record();
    void countsOutOfRangeAreRefused_data();
    void countsOutOfRangeAreRefused();
    void emptyNameIsRefused();
    void wheelLeavesTheTypeUntilChosen();

private:
    // Looks up a line edit by object name and returns null when no child has that name. Callers
    // use the result without a check, so the names used here must match the dialog's object names.
    static QLineEdit* edit(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QLineEdit*>(QLatin1String(name));
    }
    // Confirms the way an operator does, with a left click on the button named BTN_Ok, so the
    // dialog's own click handling and its checks run.
    static void clickOk(QWidget* dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
    }
};

void TestAddShowWallDlg::form()
{
    // The dialog is opened for row 3, column 5, and the checks below expect lineEdit_y to show the
    // first argument and lineEdit_x the second.
    CAddShowWallDlg dialog(3, 5);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("属性"));
    // With equal minimum and maximum sizes, the dialog is fixed at 427 × 277 and cannot be
    // resized.
    QCOMPARE(dialog.minimumSize(), QSize(427, 277));
    QCOMPARE(dialog.maximumSize(), QSize(427, 277));
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
    // The cell it was opened for, fixed.
    QCOMPARE(edit(&dialog, "lineEdit_y")->text(), QStringLiteral("3"));
    QCOMPARE(edit(&dialog, "lineEdit_x")->text(), QStringLiteral("5"));
    QVERIFY(!edit(&dialog, "lineEdit_x")->isEnabled());
    QVERIFY(!edit(&dialog, "lineEdit_y")->isEnabled());
    QCOMPARE(edit(&dialog, "lineEdit_Rows")->text(), QStringLiteral("1"));
    QCOMPARE(edit(&dialog, "lineEdit_Columns")->text(), QStringLiteral("1"));
    QCOMPARE(edit(&dialog, "lineEdit_width")->text(), QStringLiteral("1920"));
    QCOMPARE(edit(&dialog, "lineEdit_height")->text(), QStringLiteral("1080"));
    auto* type = dialog.findChild<QComboBox*>(QStringLiteral("comboBox"));
    QCOMPARE(type->currentIndex(), 0);
    QCOMPARE(type->itemText(0), QStringLiteral("显示墙"));
    QCOMPARE(type->itemText(1), QStringLiteral("坐席"));
}

// Each row types text key by key into one field and names what the field keeps. Keys the validator
// refuses are dropped: for rows, "33" leaves "3" because 33 is past 32, and for width, "4097"
// leaves "409" because 4097 is past 4096.
void TestAddShowWallDlg::typing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("rows 0") << "lineEdit_Rows" << "0" << "";
    QTest::newRow("rows 1") << "lineEdit_Rows" << "1" << "1";
    QTest::newRow("rows 32") << "lineEdit_Rows" << "32" << "32";
    QTest::newRow("rows 33") << "lineEdit_Rows" << "33" << "3";
    QTest::newRow("columns 33") << "lineEdit_Columns" << "33" << "3";
    QTest::newRow("width 4096") << "lineEdit_width" << "4096" << "4096";
    QTest::newRow("width 4097") << "lineEdit_width" << "4097" << "409";
    QTest::newRow("width 1999") << "lineEdit_width" << "1999" << "1999";
    QTest::newRow("height 2160") << "lineEdit_height" << "2160" << "2160";
    QTest::newRow("height 2161") << "lineEdit_height" << "2161" << "216";
    QTest::newRow("height 2099") << "lineEdit_height" << "2099" << "2099";
    // The fifth digit is refused because 10800 is past the 2160 height limit, so "1080" stays.
    QTest::newRow("height, five digits") << "lineEdit_height" << "10800" << "1080";
    // The leading zero is not kept, but the digits after it are, giving "720".
    QTest::newRow("height, leading zero") << "lineEdit_height" << "0720" << "720";
    // The minus sign and the letter are refused, leaving only the digits "12".
    QTest::newRow("width, not a number") << "lineEdit_width" << "-12a" << "12";
}

void TestAddShowWallDlg::typing()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    CAddShowWallDlg dialog(1, 1);
    dialog.show();
    QLineEdit* line = edit(&dialog, qPrintable(field));
    // Clearing comes first because rows and columns start at 1, and width and height at 1920 and
    // 1080; typing after those values would test other text.
    line->clear();
    QTest::keyClicks(line, typed);
    QCOMPARE(line->text(), kept);
}

void TestAddShowWallDlg::record_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<int>("wallType");
    QTest::addColumn<int>("cells");

    // The cell count is rows × columns: 2 × 3 = 6, 1 × 2 = 2 and 32 × 32 = 1024. This is the node
    // count the sent record must carry.
    QTest::newRow("display wall 2 x 3") << "显示墙" << "2" << "3" << int(WALL_TYPE_WALL) << 6;
    QTest::newRow("seat") << "坐席" << "1" << "2" << int(WALL_TYPE_SEAT) << 2;
    QTest::newRow("32 x 32") << "显示墙" << "32" << "32" << int(WALL_TYPE_WALL) << 1024;
}

void TestAddShowWallDlg::record()
{
    QFETCH(QString, type);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(int, wallType);
    QFETCH(int, cells);

    // The recorder catches any message box the dialog raises, so none blocks the test and each can
    // be checked afterwards. In this test none is expected.
    MessageBoxRecorder boxes;
    CAddShowWallDlg dialog(3, 5);
    QList<WALL_RESOURCE> sent;
    connect(&dialog, &CAddShowWallDlg::sendAddWallRes, this, [&sent](WALL_RESOURCE res) { sent << res; });
    dialog.show();
    auto* typeBox = dialog.findChild<QComboBox*>(QStringLiteral("comboBox"));
    // findText gives the index of the row's type text, so that text must match a combo item
    // exactly.
    typeBox->setCurrentIndex(typeBox->findText(type));
    edit(&dialog, "lineEdit_Name")->setText(QStringLiteral("东厅拼接屏"));
    edit(&dialog, "lineEdit_Rows")->setText(rows);
    edit(&dialog, "lineEdit_Columns")->setText(cols);
    // Height is left at its default, which is why the record below carries 1080 as the unit
    // height.
    edit(&dialog, "lineEdit_width")->setText(QStringLiteral("1280"));
    clickOk(&dialog);

    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(sent.size(), 1);
    QVERIFY(!dialog.isVisible());
    const WALL_RESOURCE& res = sent.first();
    QCOMPARE(res.length, 0);
    QVERIFY(!res.id.isNull());
    QCOMPARE(res.name, QStringLiteral("东厅拼接屏"));
    QCOMPARE(res.kind, int(RES_WALL));
    QCOMPARE(res.parentId, ROOT_WALL_GROUP_ID);
    QCOMPARE(int(res.geometry.posRow), 3);
    QCOMPARE(int(res.geometry.posCol), 5);
    QCOMPARE(int(res.geometry.rows), rows.toInt());
    QCOMPARE(int(res.geometry.cols), cols.toInt());
    QCOMPARE(int(res.geometry.unitWidth), 1280);
    QCOMPARE(int(res.geometry.unitHeight), 1080);
    QCOMPARE(res.geometry.reserved, 0);
    QCOMPARE(int(res.wallType), wallType);
    // The record's three reserved bytes must all be zero.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(res.reserved), 3), QByteArray(3, '\0'));
    QCOMPARE(res.nodeCount, cells);
    QCOMPARE(res.nodes.size(), cells);
    // A default-built NODE serves as the reference: every node must match it byte for byte and
    // have channel 0.
    const NODE zero;
    for (const NODE& n : res.nodes)
        QVERIFY(std::memcmp(&n, &zero, sizeof n) == 0 && n.channel == 0);

    // Each confirmed dialog is a wall of its own.
    dialog.show();
    // The dialog hid on confirmation; shown again with the same fields, it sends a second record,
    // whose id must differ from the first.
    clickOk(&dialog);
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.at(1).id != res.id);
}

void TestAddShowWallDlg::countsOutOfRangeAreRefused_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("text");

    const QString rowsText = QStringLiteral("行数必须为1-32！");
    const QString colsText = QStringLiteral("列数必须为1-32！");
    QTest::newRow("rows empty") << "" << "4" << rowsText;
    QTest::newRow("columns empty") << "2" << "" << colsText;
    QTest::newRow("both empty: rows first") << "" << "" << rowsText;
    // Set, not typed: the validators keep these out of the keyboard only.
    QTest::newRow("rows 0") << "0" << "4" << rowsText;
    QTest::newRow("rows 33") << "33" << "4" << rowsText;
    QTest::newRow("columns 40") << "2" << "40" << colsText;
    QTest::newRow("columns -1") << "2" << "-1" << colsText;
    QTest::newRow("rows not a number") << "x" << "4" << rowsText;
}

void TestAddShowWallDlg::countsOutOfRangeAreRefused()
{
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QString, text);
    MessageBoxRecorder boxes;
    CAddShowWallDlg dialog(1, 2);
    int sent = 0;
    connect(&dialog, &CAddShowWallDlg::sendAddWallRes, this, [&sent] { ++sent; });
    dialog.show();
    edit(&dialog, "lineEdit_Name")->setText(QStringLiteral("东厅拼接屏"));
    edit(&dialog, "lineEdit_Rows")->setText(rows);
    edit(&dialog, "lineEdit_Columns")->setText(cols);
    clickOk(&dialog);

    // A refused confirm raises exactly one box, with the row's text, one button and no parent. The
    // dialog stays open and sends nothing.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(boxes.boxes.first().text, text);
    QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.first()), QStringList{"确定"});
    QVERIFY(!boxes.boxes.first().parent);
    QCOMPARE(sent, 0);
    QVERIFY(dialog.isVisible());

    // Mended, the same dialog sends its wall.
    edit(&dialog, "lineEdit_Rows")->setText(QStringLiteral("2"));
    edit(&dialog, "lineEdit_Columns")->setText(QStringLiteral("4"));
    clickOk(&dialog);
    QCOMPARE(sent, 1);
    // The box count stays at one, so the mended confirm raised no new warning.
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestAddShowWallDlg::emptyNameIsRefused()
{
    MessageBoxRecorder boxes;
    CAddShowWallDlg dialog(1, 2);
    int sent = 0;
    connect(&dialog, &CAddShowWallDlg::sendAddWallRes, this, [&sent] { ++sent; });
    dialog.show();
    // The name is still empty while rows and columns keep their valid defaults of 1, so the name
    // alone decides this refusal.
    clickOk(&dialog);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("名称不能为空！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(boxes.boxes.first()), QStringList{"确定"});
    QVERIFY(!boxes.boxes.first().parent);
    QCOMPARE(sent, 0);
    QVERIFY(dialog.isVisible());
    // Blanks alone are no name; around a name they are cut.
    edit(&dialog, "lineEdit_Name")->setText(QStringLiteral(" \u3000\t"));
    clickOk(&dialog);
    QCOMPARE(sent, 0);
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes.last().text, QStringLiteral("名称不能为空！"));
    QVERIFY(dialog.isVisible());
    QString name;
    // This second connection adds to the first, which still counts sends, so one confirm updates
    // both sent and name.
    connect(&dialog, &CAddShowWallDlg::sendAddWallRes, this, [&name](const WALL_RESOURCE& res) { name = res.name; });
    edit(&dialog, "lineEdit_Name")->setText(QStringLiteral("\u00a0大 屏 "));
    clickOk(&dialog);
    QCOMPARE(sent, 1);
    QCOMPARE(name, QStringLiteral("大 屏"));
    QCOMPARE(boxes.boxes.size(), 2);
}

// The type is the dialog's first field and has the focus as it opens: a
// notch over it on the way to the name changes nothing, and the wall goes
// out a display wall. Clicked, the box takes the wheel.
void TestAddShowWallDlg::wheelLeavesTheTypeUntilChosen()
{
    MessageBoxRecorder boxes;
    CAddShowWallDlg dialog(2, 1);
    QList<WALL_RESOURCE> sent;
    connect(&dialog, &CAddShowWallDlg::sendAddWallRes, this, [&sent](WALL_RESOURCE res) { sent << res; });
    dialog.show();
    // Making the dialog the active window and waiting for it lets keyboard focus settle, which the
    // focus check below relies on.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* type = dialog.findChild<QComboBox*>(QStringLiteral("comboBox"));
    QTRY_VERIFY(type->hasFocus());
    // This wheel notch lands while the box holds only the focus it got on opening, and the first
    // item stays selected.
    WidgetTest::wheel(type, type->rect().center());
    QCOMPARE(type->currentText(), QStringLiteral("显示墙"));
    QLineEdit* name = edit(&dialog, "lineEdit_Name");
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, QStringLiteral("East"));
    // After typing in the name, the name field holds the focus, and another notch over the box
    // still changes nothing.
    WidgetTest::wheel(type, type->rect().center());
    QCOMPARE(type->currentText(), QStringLiteral("显示墙"));
    clickOk(&dialog);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(int(sent.first().wallType), int(WALL_TYPE_WALL));

    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The click opens the popup, and hiding it leaves the box focused by the click. Now one wheel
    // notch moves the box to its second item, so the wall goes out as a seat.
    QTest::mouseClick(type, Qt::LeftButton);
    type->hidePopup();
    QTRY_VERIFY(type->hasFocus());
    WidgetTest::wheel(type, type->rect().center());
    QCOMPARE(type->currentText(), QStringLiteral("坐席"));
    clickOk(&dialog);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(int(sent.last().wallType), int(WALL_TYPE_SEAT));
    // No step in this test raised a warning box.
    QVERIFY(boxes.boxes.isEmpty());
}

VELMORANT_WIDGET_TEST_MAIN(TestAddShowWallDlg)
#include "tst_addshowwalldlg.moc"
