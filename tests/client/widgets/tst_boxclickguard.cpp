// A dialog of the console closed by a click on one of its buttons, as the
// window system delivers the clicks, over a list of the window behind it:
// a second click in a hurry (which Qt pairs with the first into a double
// click) goes nowhere; a click of the operator's own, later, picks the row.
// Dialogs run in a loop of their own and dialogs only shown alike.

#include "widgettest.h"

#include "widgets/dialogconventions.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

class TestBoxClickGuard : public QObject
{
    Q_OBJECT

private slots:
    void secondClickOnAClosedDialog_data();
    void secondClickOnAClosedDialog();
};

namespace {

// A dialog as the console makes them, with 取消 and 确定.
struct Dialog
{
    Dialog()
    {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(list);
        layout->addWidget(cancel);
        layout->addWidget(ok);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        list->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        DialogConventions::frame(&dialog, ok);
        dialog.setWindowModality(Qt::ApplicationModal);
    }

    QDialog dialog;
    QListWidget* list = new QListWidget;
    QPushButton* cancel = new QPushButton(QStringLiteral("取消"));
    QPushButton* ok = new QPushButton(QStringLiteral("确定"));
};

struct Behind
{
    Behind()
    {
        list.addItems({QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("第三行")});
        // Away from the screen's edges: a dialog can be laid over any row.
        list.setGeometry(500, 400, 300, 200);
        list.show();
    }

    QPoint rowAt(int row) const { return list.viewport()->mapToGlobal(list.visualItemRect(list.item(row)).center()); }

    QListWidget list;
};

ulong nextTime()
{
    static ulong time = 9000000;
    time += 100000;
    return time;
}

} // namespace

void TestBoxClickGuard::secondClickOnAClosedDialog_data()
{
    QTest::addColumn<bool>("ownLoop");   // run with exec(), or only shown
    QTest::addColumn<QString>("button"); // the button clicked
    QTest::addColumn<int>("gapMs");      // from the click on it to the next one
    QTest::addColumn<bool>("picked");    // the row under it is picked
    for (const bool ownLoop : {true, false}) {
        const char* run = ownLoop ? "exec" : "shown";
        for (const char* button : {"取消", "确定"}) {
            QTest::addRow("%s, %s in a hurry", run, button) << ownLoop << QString::fromUtf8(button) << 60 << false;
            QTest::addRow("%s, %s, a click of its own", run, button)
                << ownLoop << QString::fromUtf8(button) << QApplication::doubleClickInterval() + 200 << true;
        }
    }
}

void TestBoxClickGuard::secondClickOnAClosedDialog()
{
    QFETCH(bool, ownLoop);
    QFETCH(QString, button);
    QFETCH(int, gapMs);
    QFETCH(bool, picked);
    Behind behind;
    QVERIFY(QTest::qWaitForWindowExposed(&behind.list));
    const QPoint target = behind.rowAt(1);
    const ulong time = nextTime();

    Dialog dialog;
    QPushButton* clicked = button == QStringLiteral("取消") ? dialog.cancel : dialog.ok;
    bool closed = false;
    const auto clickIt = [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog.dialog));
        QVERIFY(WidgetTest::placeOver(clicked, target));
        WidgetTest::windowButton(dialog.dialog.windowHandle(), target, true, time);
        WidgetTest::windowButton(dialog.dialog.windowHandle(), target, false, time + 40);
        closed = !dialog.dialog.isVisible();
    };
    if (ownLoop) {
        QTimer::singleShot(0, &dialog.dialog, [&] {
            clickIt();
            // Never left waiting when the click failed.
            if (dialog.dialog.isVisible())
                dialog.dialog.done(-1);
        });
        dialog.dialog.exec();
    } else {
        dialog.dialog.show();
        clickIt();
    }
    QVERIFY(closed);
    QCOMPARE(dialog.dialog.result(), clicked == dialog.ok ? int(QDialog::Accepted) : int(QDialog::Rejected));

    WidgetTest::windowButton(behind.list.windowHandle(), target, true, time + gapMs);
    WidgetTest::windowButton(behind.list.windowHandle(), target, false, time + gapMs + 40);
    QCOMPARE(behind.list.selectedItems().size(), picked ? 1 : 0);
    // Whatever came of it, the next click is the operator's.
    QTest::mouseClick(behind.list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      behind.list.visualItemRect(behind.list.item(2)).center());
    QCOMPARE(behind.list.currentRow(), 2);
}

VELMORANT_WIDGET_TEST_MAIN(TestBoxClickGuard)
#include "tst_boxclickguard.moc"
