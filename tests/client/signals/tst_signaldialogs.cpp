// Every way of ending a signal dialog, confirming a valid entry included,
// finishes it exactly once; the buttons carry the texts and keys for it.

#include "messageboxrecorder.h"
#include "signals/cgroupproperty.h"
#include "signals/cmovedlg.h"
#include "signals/csigrespropertydlg.h"
#include "signaltestsupport.h"
#include "widgettest.h"

#include <QPushButton>

#include <functional>
#include <memory>

using DialogFactory = std::function<QDialog*()>;
// Registers the factory type with the meta-type system so QTest::addColumn and QFETCH can carry it
// as a data column.
Q_DECLARE_METATYPE(DialogFactory)

namespace {

// Ways to end a dialog; each value travels as an int in the how column and is matched by the
// switch in endings, where any value past ReturnKey falls to the Cancel key.
enum Ending { Ok, CancelButton, Escape, CloseButton, ReturnKey, CancelKey };

struct DialogRow
{
    // Row name; endings_data joins it with the ending's name to tag each data row, e.g. "move,
    // Escape".
    const char* name;
    // Returns a new dialog that the caller owns; endings wraps it in a unique_ptr.
    DialogFactory make; // ready for OK to succeed
};

} // namespace

class TestSignalDialogs : public QObject
{
    Q_OBJECT

private slots:
    void endings_data();
    void endings();

private:
    QList<DialogRow> dialogs();
    SignalTest::PageTree m_page; // what the move dialog copies
};

// Builds the five dialog rows; each factory runs only later, inside endings, so every data row
// gets its own fresh dialog.
QList<DialogRow> TestSignalDialogs::dialogs()
{
    // The move factory captures this pointer rather than a copy of the tree, so each time it runs
    // it reads the test object's member tree.
    SignalTest::PageTree* page = &m_page;
    return {
        {"signal, new",
         [] {
             auto* d = new CSigResPropertyDlg(true);
             // The new signal dialog gets a name so that OK has a valid entry to accept.
             d->findChild<QLineEdit*>(QStringLiteral("lineEdit_SignalResName"))->setText(QStringLiteral("大厅电脑"));
             return d;
         }},
        {"signal, edit",
         [] {
             auto* d = new CSigResPropertyDlg(false);
             ClientLib::SIGNAL_RESOURCE record;
             record.id = QUuid::createUuid();
             record.name = QStringLiteral("大厅电脑");
             record.signalType = ClientLib::SIGTYPE_DHD;
             // The edit dialog is loaded with a record of a known type and an empty group name.
             d->setSignalRes(record, QString());
             return d;
         }},
        {"group, new", [] { return new CGroupProperty(QStringLiteral("三号厅"), true); }},
        {"group, rename",
         [] {
             auto* d = new CGroupProperty(QStringLiteral("东区"), false);
             d->setParentGroupName(QStringLiteral("一号厅"));
             return d;
         }},
        {"move",
         [page] {
             auto* d = new CMoveDlg;
             d->initGroupTree(&page->tree, page->items.value(QStringLiteral("值班电脑")));
             auto* tree = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
             // Selects the second child of the first top-level item as the destination, so the
             // tree must hold at least that many items.
             tree->setCurrentItem(tree->topLevelItem(0)->child(1));
             return d;
         }},
    };
}

void TestSignalDialogs::endings_data()
{
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<int>("how");
    const QList<QPair<int, const char*>> endings{{Ok, "OK"},
                                                 {CancelButton, "cancel button"},
                                                 {Escape, "Escape"},
                                                 {CloseButton, "close button"},
                                                 {ReturnKey, "Return"},
                                                 {CancelKey, "Cancel key"}};
    // Every dialog is crossed with every ending: five rows times six endings gives thirty data
    // rows.
    for (const DialogRow& row : dialogs())
        for (const auto& ending : endings)
            QTest::addRow("%s, %s", row.name, ending.second) << row.make << ending.first;
}

void TestSignalDialogs::endings()
{
    QFETCH(DialogFactory, make);
    QFETCH(int, how);

    MessageBoxRecorder boxes;
    // The test owns the dialog, so it is destroyed at the end of each row.
    std::unique_ptr<QDialog> dialog(make());
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Cancel"));
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QCOMPARE(ok->shortcut(), QKeySequence(Qt::Key_Return));
    QCOMPARE(cancel->shortcut(), QKeySequence(Qt::Key_Cancel));
    // The spy is attached before the dialog is shown so that no emission is missed.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    dialog->show();
    // The dialog must be the active window for key clicks and button shortcuts to reach it.
    QApplication::setActiveWindow(dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    switch (how) {
    case Ok:
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    case CancelButton:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Escape:
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        break;
    case CloseButton:
        dialog->close();
        break;
    case ReturnKey:
        // Return goes to the widget holding focus, as a real key press would, and to the dialog
        // itself only when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(), Qt::Key_Return);
        break;
    default:
        // The Cancel key has no character, so it goes in as a raw key event.
        QTest::sendKeyEvent(QTest::Click, dialog.get(), Qt::Key_Cancel, QString(), Qt::NoModifier);
    }
    // Polls, because the dialog may hide only after pending events have been processed.
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(boxes.boxes.isEmpty());
    // Nothing more arrives later.
    QCoreApplication::processEvents();
    // The count is checked again after that extra event-loop pass, so a second emission queued by
    // the ending would fail the row.
    QCOMPARE(finished.count(), 1);
}

VELMORANT_WIDGET_TEST_MAIN(TestSignalDialogs)
#include "tst_signaldialogs.moc"
