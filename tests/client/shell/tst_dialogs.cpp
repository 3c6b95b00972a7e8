// The console's dialogs keep the common conventions (modal, close button
// only, the shared style sheet, fixed form, confirm and cancel colours), and
// the tools manager and the about box behave as the operator expects.

#include "operation/cgridlinesetdlg.h"
#include "shell/cabout.h"
#include "shell/cmanager.h"
#include "shell/csystemset.h"
#include "signals/cgroupproperty.h"
#include "signals/cmovedlg.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"
#include "tessafoldmanage.h"
#include "widgets/cgenedlg.h"
#include "messageboxrecorder.h"
#include "widgettest.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <functional>

using DialogFactory = std::function<QDialog*()>;
// Registers the factory type so a QTest data column can hold it; each row builds its dialog only
// when that row runs, inside the test function.
Q_DECLARE_METATYPE(DialogFactory)

namespace {
// Exact style sheet text expected on a dialog's confirm button; it is compared as a whole string,
// so any change of spacing or line breaks in the dialog's sheet fails the row.
const QString kConfirmSheet = QStringLiteral(
    "QPushButton {\nbackground-color: rgb(114, 159, 207);\n}\n"
    "QPushButton:hover {\nbackground-color: rgba(114, 159, 207,0.65); \n}\n");
// Expected cancel-button sheet: grey where the confirm sheet is blue, plus a text colour for the
// enabled state; also compared character for character.
const QString kCancelSheet = QStringLiteral(
    "QPushButton {\nbackground-color: rgb(188, 188, 188);\n}\n"
    "QPushButton:hover {\nbackground-color: rgba(188, 188, 188,0.65); \n}\n"
    "QPushButton:enabled {\ncolor: rgb(30, 30, 30);\n}\n");
}

// Data-driven checks of the conventions every listed dialog shares, followed by behavioural tests
// of the tools manager's table and of the about box.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void conventions_data();
    void conventions();

    void managerNumbersRows();
    void managerRemoveWithoutCurrentRowDoesNothing();
    void managerColumnsShareTheWidth();
    void managerChangeActsOnItsOwnRow_data();
    void managerChangeActsOnItsOwnRow();
    void managerMissingFileReopensTheChooser();
    void managerChosenPathIsNotKept();

    void aboutShowsTheVersionAndClosesOnReturn();

private:
    // Looked up by object name on each call, so the helpers always see the manager's current
    // table.
    static QTableWidget* table(CManager& manager);
    // The button inside the widget placed in column 3 of the row, or null when that cell holds no
    // widget.
    static QPushButton* changeButton(CManager& manager, int row);
    // Column 0 texts of every row, top to bottom; each row must have an item there.
    static QStringList numbers(CManager& manager);

    QTemporaryDir m_workDir; // "systemset.init" of the settings dialog lands here
    // Working directory from before initTestCase, restored by cleanupTestCase.
    QString m_previousDir;
};

void TestDialogs::initTestCase()
{
    m_previousDir = QDir::currentPath();
    // The settings dialog writes its file into the current directory, so all rows run inside the
    // temporary directory.
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    // The tools dialog's debug lines are read below.
    QLoggingCategory::setFilterRules(QStringLiteral("velmorant.shell.debug=true"));
    // Every dialog's sheet is compared with this shared one; an empty shared sheet would let a
    // dialog with no sheet pass.
    QVERIFY(!TessafoldManage::getInstance()->m_styleSheet.isEmpty());
}

void TestDialogs::cleanupTestCase()
{
    QDir::setCurrent(m_previousDir);
}

void TestDialogs::conventions_data()
{
    // Each row gives a factory, the title, one size checked as both minimum and maximum, and the
    // object names of the confirm and cancel buttons.
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("confirm"); // object names; empty when there is none
    QTest::addColumn<QString>("cancel");

    QTest::newRow("settings") << DialogFactory([] { return new CSystemSet; }) << "系统设置"
                              << QSize(480, 205) << "pushButton_OK" << "pushButton_Cancel";
    QTest::newRow("input") << DialogFactory([] { return new CGeneDlg("组属性", "名字"); }) << "组属性"
                           << QSize(381, 171) << "pushButton_OK" << "pushButton_Cancel";
    QTest::newRow("grid lines") << DialogFactory([] { return new CGridLineSetDlg; }) << "网格线设置"
                                << QSize(341, 87) << "pushButton_OK" << "pushButton_Cancel";
    // The tools manager has no OK/Cancel pair: its create button carries the confirm colours and
    // its remove button the cancel colours.
    QTest::newRow("tools") << DialogFactory([] { return new CManager; }) << "工具管理"
                           << QSize(580, 400) << "pushButton_Create" << "pushButton_Remove";
    // Empty confirm name: the about box has only its OK button, and that button carries the cancel
    // colours.
    QTest::newRow("about") << DialogFactory([] { return new CAbout; }) << "关于"
                           << QSize(380, 240) << "" << "pushButton_OK";
    QTest::newRow("signal property") << DialogFactory([] { return new CSigResPropertyDlg(true); }) << "信号源属性"
                                     << QSize(531, 359) << "pushButton_OK" << "pushButton_Cancel";
    QTest::newRow("group property") << DialogFactory([] { return new CGroupProperty("", true); }) << "组属性"
                                    << QSize(339, 160) << "pushButton_OK" << "pushButton_Cancel";
    QTest::newRow("move") << DialogFactory([] { return new CMoveDlg; }) << "移动" << QSize(400, 290)
                          << "pushButton_OK" << "pushButton_Cancel";
    QTest::newRow("search") << DialogFactory([] { return new CSearchDlg(nullptr); }) << "搜索" << QSize(720, 480)
                            << "pushButton_OK" << "pushButton_Cancel";
}

void TestDialogs::conventions()
{
    QFETCH(DialogFactory, make);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QString, confirm);
    QFETCH(QString, cancel);

    // The test owns the dialog and frees it at the end of each row.
    std::unique_ptr<QDialog> dialog(make());
    QCOMPARE(dialog->windowTitle(), title);
    // Set to exactly these two; Qt adds what a title bar with a close
    // button needs, as it does for any widget given them.
    QWidget reference;
    reference.setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    // Compared with the flags Qt gives the reference widget for the same two hints, not with the
    // two raw hints, because Qt adds the title-bar hints the close button needs.
    QCOMPARE(dialog->windowFlags(), reference.windowFlags());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog->styleSheet(), TessafoldManage::getInstance()->m_styleSheet);
    // Equal minimum and maximum sizes make the dialog's size fixed.
    QCOMPARE(dialog->minimumSize(), size);
    QCOMPARE(dialog->maximumSize(), size);
    QCOMPARE(dialog->font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(dialog->font().pointSize(), 10);
    // The dialog is owned by its creator here, so it must not delete itself when closed.
    QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    // Skipped for rows with no confirm button, where findChild would find nothing.
    if (!confirm.isEmpty())
        QCOMPARE(dialog->findChild<QPushButton*>(confirm)->styleSheet(), kConfirmSheet);
    // Every row names a cancel button, so this lookup is made for each one.
    QCOMPARE(dialog->findChild<QPushButton*>(cancel)->styleSheet(), kCancelSheet);
}

QTableWidget* TestDialogs::table(CManager& manager)
{
    return manager.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
}

QPushButton* TestDialogs::changeButton(CManager& manager, int row)
{
    // Column 3 holds a widget instead of an item, and the button is found among that widget's
    // children.
    QWidget* cell = table(manager)->cellWidget(row, 3);
    return cell ? cell->findChild<QPushButton*>() : nullptr;
}

QStringList TestDialogs::numbers(CManager& manager)
{
    QStringList out;
    for (int row = 0; row < table(manager)->rowCount(); ++row)
        out << table(manager)->item(row, 0)->text();
    return out;
}

void TestDialogs::managerNumbersRows()
{
    CManager manager;
    auto* create = manager.findChild<QPushButton*>(QStringLiteral("pushButton_Create"));
    auto* remove = manager.findChild<QPushButton*>(QStringLiteral("pushButton_Remove"));
    // Three creations number the rows 0, 1 and 2 in column 0.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(numbers(manager), QStringList({"0", "1", "2"}));

    QTableWidget* t = table(manager);
    // Number and path cells are centred and cannot be edited; the name cell has no item at all.
    QCOMPARE(t->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(!(t->item(0, 2)->flags() & Qt::ItemIsEditable));
    QCOMPARE(t->item(0, 1), nullptr); // the name cell is typed into
    QCOMPARE(changeButton(manager, 0)->text(), QStringLiteral("更改"));

    // Row 1 is made current so that remove acts on it; QTest::ignoreMessage also fails the test if
    // the remove handler does not log that line.
    t->setCurrentCell(1, 1);
    QTest::ignoreMessage(QtDebugMsg, "点击选中删除");
    QTest::mouseClick(remove, Qt::LeftButton);
    // Removal leaves the other numbers as they were: the rows read 0 and 2, not renumbered.
    QCOMPARE(numbers(manager), QStringList({"0", "2"}));
    QTest::mouseClick(create, Qt::LeftButton);
    // With two rows left, the new row is numbered 2 and repeats the existing 2: the number follows
    // the row count, not the highest number.
    QCOMPARE(numbers(manager), QStringList({"0", "2", "2"}));
}

void TestDialogs::managerRemoveWithoutCurrentRowDoesNothing()
{
    CManager manager;
    manager.BtnCreate();
    manager.BtnCreate();
    // (-1, -1) clears the current cell, so remove has no row to act on and both rows must stay.
    table(manager)->setCurrentCell(-1, -1);
    QTest::mouseClick(manager.findChild<QPushButton*>(QStringLiteral("pushButton_Remove")), Qt::LeftButton);
    QCOMPARE(numbers(manager), QStringList({"0", "1"}));
}

void TestDialogs::managerColumnsShareTheWidth()
{
    CManager manager;
    // Column widths are derived from the table's width, which is settled only once the window is
    // shown and exposed.
    manager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    QTableWidget* t = table(manager);
    const int width = t->width();
    // Shares out of 56 (6 + 15 + 29 + 6 = 56), so the four columns fill the width; a 560-pixel
    // table gives 60, 150, 290 and 60.
    const double shares[] = {6.0 / 56, 15.0 / 56, 29.0 / 56, 6.0 / 56};
    for (int column = 0; column < 4; ++column) {
        // One pixel of slack allows for rounding to whole pixels.
        QVERIFY(qAbs(t->columnWidth(column) - width * shares[column]) <= 1.0);
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(column), QHeaderView::Fixed);
    }
}

void TestDialogs::managerChangeActsOnItsOwnRow_data()
{
    QTest::addColumn<int>("current"); // -1: no current row
    QTest::addColumn<int>("pressed");
    // Row 2's button is pressed while no row, or another row, is current; the handler must still
    // act on row 2.
    QTest::newRow("no current row") << -1 << 2;
    QTest::newRow("another row current") << 0 << 2;
    QTest::newRow("its own row current") << 1 << 1;
}

void TestDialogs::managerChangeActsOnItsOwnRow()
{
    QFETCH(int, current);
    QFETCH(int, pressed);

    // Created before the manager so that file choosers and message boxes are recorded instead of
    // shown; no file answer is queued, so the chooser comes back cancelled.
    MessageBoxRecorder boxes;
    CManager manager;
    for (int i = 0; i < 3; ++i)
        manager.BtnCreate();
    // The current cell is put in column 1 of the chosen row; -1 clears both row and column.
    table(manager)->setCurrentCell(current, current < 0 ? -1 : 1);

    // The handler logs the row it resolved, so expecting "row =  N" with the pressed row proves it
    // used the button's own row and not the current one.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("row =  %1").arg(pressed)));
    QTest::ignoreMessage(QtDebugMsg, "pushbutton clicked");
    QTest::mouseClick(changeButton(manager, pressed), Qt::LeftButton);

    // Exactly one open-file request: parented to the manager, filtered to .exe files, with no
    // caption or start directory.
    QCOMPARE(boxes.fileRequests.size(), 1);
    const MessageBoxes::FileRequest request = boxes.fileRequests.first();
    QCOMPARE(request.parent, &manager);
    QCOMPARE(request.mode, MessageBoxes::FileRequest::Open);
    QCOMPARE(request.nameFilter, QStringLiteral("应用程序(*.exe)"));
    QVERIFY(request.caption.isEmpty() && request.directory.isEmpty());
    QVERIFY(boxes.boxes.isEmpty()); // cancelled quietly
}

void TestDialogs::managerMissingFileReopensTheChooser()
{
    MessageBoxRecorder boxes;
    const QString missing = m_workDir.filePath(QStringLiteral("没有这个工具.exe"));
    // Answers are used in order: first a path that does not exist, then an empty path, which the
    // manager takes as a cancel.
    boxes.answerFile(missing);
    boxes.answerFile(QString()); // then cancel
    CManager manager;
    manager.BtnCreate();
    QTest::mouseClick(changeButton(manager, 0), Qt::LeftButton);

    // The missing file brought the chooser back once, and the cancel then ended the loop, with one
    // error box in between.
    QCOMPARE(boxes.fileRequests.size(), 2);
    QCOMPARE(boxes.boxes.size(), 1);
    const MessageBoxes::Box box = boxes.boxes.first();
    QCOMPARE(box.parent, &manager);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error"));
    // The box text is the chosen path followed directly by the fixed message.
    QCOMPARE(box.text, missing + QStringLiteral("不存在。\n请验证文件名是否正确。"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList({"Ok"}));
}

void TestDialogs::managerChosenPathIsNotKept()
{
    // QTemporaryFile replaces XXXXXX with a unique part, and the .exe suffix matches the chooser's
    // filter.
    QTemporaryFile tool(m_workDir.filePath(QStringLiteral("toolXXXXXX.exe")));
    QVERIFY(tool.open());
    // Written and flushed so that the file exists on disk with content when the manager checks the
    // chosen path.
    tool.write("MZ");
    tool.flush();

    MessageBoxRecorder boxes;
    boxes.answerFile(tool.fileName());
    CManager manager;
    manager.BtnCreate();
    manager.BtnCreate();
    // The path is logged through the debug category enabled in initTestCase; the quotes come from
    // qDebug printing a QString.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("获取到的路径名： \"%1\"").arg(tool.fileName())));
    QTest::mouseClick(changeButton(manager, 1), Qt::LeftButton);

    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(boxes.fileRequests.size(), 1);
    // Neither the pressed row nor the other row shows the chosen path afterwards: the path is
    // logged but not stored in the table.
    QVERIFY(table(manager)->item(1, 2)->text().isEmpty());
    QVERIFY(table(manager)->item(0, 2)->text().isEmpty());
}

void TestDialogs::aboutShowsTheVersionAndClosesOnReturn()
{
    CAbout about;
    // The version label's text before any call to setInfo.
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("label_version"))->text(), QStringLiteral("V2.0.2"));
    QVERIFY(!about.findChild<QLabel*>(QStringLiteral("label_copyright"))->text().isEmpty());
    // setInfo replaces the texts of both labels.
    about.setInfo(QStringLiteral("V9"), QStringLiteral("声明"));
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("label_version"))->text(), QStringLiteral("V9"));
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("label_copyright"))->text(), QStringLiteral("声明"));

    QSignalSpy finished(&about, &QDialog::finished);
    about.show();
    // Key events go to the active window, so the test waits until the about box is active before
    // pressing Return.
    QApplication::setActiveWindow(&about);
    QVERIFY(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_Return);
    // The hide may arrive later through the event loop, so the check is retried; the dialog must
    // then have finished exactly once.
    QTRY_VERIFY(!about.isVisible());
    QCOMPARE(finished.count(), 1);
}

// Test entry point defined in widgettest.h.
VELMORANT_WIDGET_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
