// The one-line input dialog under its two kinds of title: what it refuses
// with which box, what it sends, and how it closes.

#include "messageboxrecorder.h"
#include "typednames.h"
#include "widgets/cgenedlg.h"
#include "widgettest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TestCGeneDlg : public QObject
{
    Q_OBJECT

private slots:
    void ok_data();
    void ok();
    void returnIsOk();
    void cancelAndCloseSendNothing_data();
    void cancelAndCloseSendNothing();
};

void TestCGeneDlg::ok_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("refusal"); // box text; empty when accepted
    QTest::addColumn<bool>("asDevice");   // sent with notifyAddDev rather than notifyInputMessage
    QTest::addColumn<QString>("sent");    // the text sent, when accepted

    const QString addDevice = QStringLiteral("添加设备");
    const QString group = QStringLiteral("组属性");
    QTest::newRow("device, bad address") << addDevice << "192.168.1.300" << "请输入正确的IPv4格式数据" << true << "";
    QTest::newRow("device, name") << addDevice << "机房一" << "请输入正确的IPv4格式数据" << true << "";
    QTest::newRow("device, empty") << addDevice << "" << "输入不能为空" << true << "";
    QTest::newRow("device, address") << addDevice << "10.0.0.5" << "" << true << "10.0.0.5";
    QTest::newRow("device, address with blanks") << addDevice << " 10.0.0.5\t" << "" << true << "10.0.0.5";
    QTest::newRow("device, blanks") << addDevice << "   " << "输入不能为空" << true << "";
    QTest::newRow("group, name") << group << "一号厅" << "" << false << "一号厅";
    QTest::newRow("group, address is just text") << group << "10.0.0.5" << "" << false << "10.0.0.5";
    QTest::newRow("group, empty") << group << "" << "输入不能为空" << false << "";
    // Each typed form of the same group name is paired with what should be sent; a case whose
    // stored text is empty is expected to be refused as empty input.
    for (const TypedNames::Case& c : TypedNames::all(QStringLiteral("一号厅")))
        QTest::addRow("group, %s", c.tag) << group << c.typed << (c.stored.isEmpty() ? "输入不能为空" : "") << false
                                          << c.stored;
}

// The text is set straight into the edit and OK is clicked once; both signals are spied so the
// test can also check that the wrong one stays silent.
void TestCGeneDlg::ok()
{
    QFETCH(QString, title);
    QFETCH(QString, input);
    QFETCH(QString, refusal);
    QFETCH(bool, asDevice);
    QFETCH(QString, sent);

    // Boxes raised during the click are read back from the recorder afterwards; on success there
    // must be none.
    MessageBoxRecorder boxes;
    CGeneDlg dialog(title, asDevice ? QStringLiteral("IP") : QStringLiteral("名字"));
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(),
             asDevice ? QStringLiteral("IP") : QStringLiteral("名字"));
    QSignalSpy device(&dialog, &CGeneDlg::notifyAddDev);
    QSignalSpy message(&dialog, &CGeneDlg::notifyInputMessage);
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(input);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);

    // A refusal is one parentless 警告 box with no icon and a single 确定 button in the Yes role. The
    // dialog stays open and neither signal fires.
    if (!refusal.isEmpty()) {
        QCOMPARE(boxes.boxes.size(), 1);
        const MessageBoxes::Box box = boxes.boxes.first();
        QCOMPARE(box.parent, nullptr);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.title, QStringLiteral("警告"));
        QCOMPARE(box.text, refusal);
        QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList({"确定"}));
        QCOMPARE(box.buttons.first().role, QMessageBox::YesRole);
        QVERIFY(dialog.isVisible()); // stays open for another try
        QCOMPARE(device.count() + message.count(), 0);
        return;
    }
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!dialog.isVisible());
    // Accepted input closes the dialog and fires exactly one signal, the one the title chose,
    // whose first argument is the trimmed text.
    QSignalSpy& spy = asDevice ? device : message;
    QCOMPARE(device.count() + message.count(), 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), sent);
}

// Return in the edit acts as OK. The window is made active so the typed keys reach the focused
// edit, and QTRY_COMPARE allows for delivery after the key event returns.
void TestCGeneDlg::returnIsOk()
{
    MessageBoxRecorder boxes;
    CGeneDlg dialog(QStringLiteral("添加设备"), QStringLiteral("IP"));
    QSignalSpy device(&dialog, &CGeneDlg::notifyAddDev);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    edit->setFocus();
    QTest::keyClicks(edit, "10.0.0.5");
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(device.count(), 1);
    QCOMPARE(device.first().first().toString(), QStringLiteral("10.0.0.5"));
    QVERIFY(!dialog.isVisible());
}

// The rows, each a way of closing the dialog, come from WidgetTest::closeWays and are fetched as
// the CloseBy column "how".
void TestCGeneDlg::cancelAndCloseSendNothing_data()
{
    WidgetTest::closeWays();
}

// Whatever the way of closing, finished fires once and no text is sent, even though the edit holds
// a valid name.
void TestCGeneDlg::cancelAndCloseSendNothing()
{
    QFETCH(WidgetTest::CloseBy, how);
    CGeneDlg dialog(QStringLiteral("组属性"), QStringLiteral("名字"));
    QSignalSpy message(&dialog, &CGeneDlg::notifyInputMessage);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("名字"));
    WidgetTest::close(&dialog, dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Cancel")), how);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(message.count(), 0);
}

VELMORANT_WIDGET_TEST_MAIN(TestCGeneDlg)
#include "tst_cgenedlg.moc"
