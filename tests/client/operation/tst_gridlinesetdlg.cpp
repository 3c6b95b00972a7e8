// The grid-line dialog: one digit from 1 to 9, sent before it closes;
// nothing sent when the entry is empty or the dialog is cancelled.

#include "operation/cgridlinesetdlg.h"
#include "widgettest.h"

#include <QLineEdit>
#include <QPushButton>

// Each test builds its own dialog on the stack, so nothing carries over between tests. Widgets are
// looked up by object name, so renaming one in the dialog's form makes findChild return null here
// and the test crashes on the first use.
class TestGridLineSetDlg : public QObject
{
    Q_OBJECT

private slots:
    void entryTakesOneDigitFromOneToNine();
    void returnSendsTheCount();
    void emptyOkSendsNothing();
    void cancelSendsNothing();
};

void TestGridLineSetDlg::entryTakesOneDigitFromOneToNine()
{
    CGridLineSetDlg dialog;
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    // A fresh dialog starts with an empty entry rather than the count already in use.
    QVERIFY(edit->text().isEmpty()); // the current count is not shown
    // Each of the three characters is refused by the entry, so it stays empty.
    QTest::keyClicks(edit, "0-a");
    QCOMPARE(edit->text(), QString());
    // Of "95" only the "9" is kept, which shows the entry accepts a single character.
    QTest::keyClicks(edit, "95");
    QCOMPARE(edit->text(), QStringLiteral("9"));
}

void TestGridLineSetDlg::returnSendsTheCount()
{
    CGridLineSetDlg dialog;
    QSignalSpy sent(&dialog, &CGridLineSetDlg::sendGridArg);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // The count reaches the receiver before the dialog closes.
    bool visibleWhenSent = false;
    // The lambda runs while sendGridArg is being emitted, so it records whether the dialog was
    // still open at that moment.
    connect(&dialog, &CGridLineSetDlg::sendGridArg, [&] { visibleWhenSent = dialog.isVisible(); });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    edit->setFocus();
    QTest::keyClicks(edit, "3");
    QTest::keyClick(edit, Qt::Key_Return);
    // QTRY_COMPARE polls the event loop, so a send made on a later turn still counts.
    QTRY_COMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().toUInt(), 3u);
    QVERIFY(visibleWhenSent);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    // Return closes the dialog with Rejected even though the count was sent.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
}

// OK with an empty entry closes the dialog without sending anything.
void TestGridLineSetDlg::emptyOkSendsNothing()
{
    CGridLineSetDlg dialog;
    QSignalSpy sent(&dialog, &CGridLineSetDlg::sendGridArg);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sent.count(), 0);
}

void TestGridLineSetDlg::cancelSendsNothing()
{
    CGridLineSetDlg dialog;
    QSignalSpy sent(&dialog, &CGridLineSetDlg::sendGridArg);
    dialog.show();
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit")), "4");
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Cancel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sent.count(), 0);
}

VELMORANT_WIDGET_TEST_MAIN(TestGridLineSetDlg)
#include "tst_gridlinesetdlg.moc"
