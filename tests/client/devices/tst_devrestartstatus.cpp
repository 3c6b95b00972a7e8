// The task status window: result lines in address order with their totals
// and progress for restart, configuration and upgrade, the totals of an
// empty result, its titles, and that it cannot be closed (frame button or
// Escape) while an upgrade runs.

#include "devices/cdevrestartstatus.h"
#include "widgettest.h"

#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QStringListModel>

namespace {

enum Task { Restart, Config, Upgrade };

// Reads the rows of the window's list view. The qobject_cast yields null when the view has no
// model yet or its model is not a QStringListModel, so the helper returns an empty list in that
// case.
QStringList lines(const CDevRestartStatus& dlg)
{
    auto* model = qobject_cast<QStringListModel*>(dlg.findChild<QListView*>(QStringLiteral("listView"))->model());
    return model ? model->stringList() : QStringList();
}

QString label(const CDevRestartStatus& dlg)
{
    return dlg.findChild<QLabel*>(QStringLiteral("label"))->text();
}

int progress(const CDevRestartStatus& dlg)
{
    return dlg.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value();
}

// Sends the same result map to whichever of the window's three result methods the task names.
// Restart goes to showRestartResult, configuration to showConfigResult and upgrade to
// upgradeDataShow.
void show(CDevRestartStatus& dlg, Task task, const QMap<QString, bool>& results)
{
    switch (task) {
    case Restart:
        dlg.showRestartResult(results);
        break;
    case Config:
        dlg.showConfigResult(results);
        break;
    case Upgrade:
        dlg.upgradeDataShow(results);
        break;
    }
}

} // namespace

// Needed so that Task can be a data column through QTest::addColumn<Task> and read back with
// QFETCH.
Q_DECLARE_METATYPE(Task)

class TestDevRestartStatus : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void results_data();
    void results();
    void emptyResult_data();
    void emptyResult();
    void busyWhileUpgrading_data();
    void busyWhileUpgrading();
    void laterListReplacesEarlier();
};

void TestDevRestartStatus::form()
{
    CDevRestartStatus dlg(QStringLiteral("设备升级"));
    QCOMPARE(dlg.objectName(), QStringLiteral("CDevRestartStatus"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("执行任务"));
    QCOMPARE(dlg.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), QStringLiteral("设备升级"));
    // With the minimum and maximum sizes equal, the window is fixed at 406 by 311 and cannot be
    // resized.
    QCOMPARE(dlg.minimumSize(), QSize(406, 311));
    QCOMPARE(dlg.maximumSize(), QSize(406, 311));
    QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
    QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                   | Qt::WindowContextHelpButtonHint)));
    QVERIFY(!dlg.styleSheet().isEmpty());
    QCOMPARE(label(dlg), QString());
    QCOMPARE(progress(dlg), 0);
    auto* view = dlg.findChild<QListView*>(QStringLiteral("listView"));
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    // Not busy from the start: closes.
    dlg.show();
    // close() returns true only when the close is accepted. A window that was never given a verify
    // list is not busy.
    QVERIFY(dlg.close());
}

// Each row gives the suffix the window appends to an address for success and for failure, the
// totals line it should show, and the bar value after the results.
void TestDevRestartStatus::results_data()
{
    QTest::addColumn<Task>("task");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<int>("progress");

    // Three addresses with two true and one false give totals of 3, 2 and 1.
    QTest::newRow("restart") << Restart << "设备重启" << "  重启成功" << "  重启失败"
                             << "重启设备总数：3   重启成功：2   重启失败：1" << 100;
    QTest::newRow("configuration") << Config << "设备配置" << "  配置成功" << "  配置失败"
                                   << "配置设备总数：3   配置成功：2   配置失败：1" << 100;
    // An upgrade's bar keeps what the upload last sent.
    QTest::newRow("upgrade") << Upgrade << "设备升级" << "  升级成功" << "  升级失败"
                             << "升级设备总数：3   升级成功：2   升级失败：1" << 66;
}

void TestDevRestartStatus::results()
{
    QFETCH(Task, task);
    QFETCH(QString, title);
    QFETCH(QString, success);
    QFETCH(QString, failure);
    QFETCH(QString, totals);
    QFETCH(int, progress);

    CDevRestartStatus dlg(title);
    // An upgrade first shows the verify list and then takes the value 66 from the upload. The
    // results that follow leave the bar there, while restart and configuration set it to 100.
    if (task == Upgrade) {
        dlg.showVerifyList({QStringLiteral("192.168.1.9"), QStringLiteral("192.168.1.2"),
                            QStringLiteral("192.168.1.10")});
        dlg.setProgressBar(66);
    }
    // Given out of order; the second in address order failed.
    QMap<QString, bool> results;
    results.insert(QStringLiteral("192.168.1.9"), true);
    results.insert(QStringLiteral("192.168.1.2"), false);
    results.insert(QStringLiteral("192.168.1.10"), true);
    show(dlg, task, results);

    QCOMPARE(lines(dlg), (QStringList{QStringLiteral("192.168.1.10") + success, QStringLiteral("192.168.1.2") + failure,
                                      QStringLiteral("192.168.1.9") + success}));
    QCOMPARE(label(dlg), totals);
    // The leading :: is needed because the fetched local `progress` hides the helper of the same
    // name.
    QCOMPARE(::progress(dlg), progress);
    dlg.show();
    // For the upgrade row this also shows that upgradeDataShow ends the busy time, so the close
    // succeeds.
    QVERIFY(dlg.close());
}

void TestDevRestartStatus::emptyResult_data()
{
    QTest::addColumn<Task>("task");
    QTest::addColumn<QString>("totals");
    QTest::addColumn<bool>("listKept");
    QTest::addColumn<int>("progress");

    // An empty map gives a differently worded totals line for restart and configuration. The
    // upgrade row keeps the same format as a non-empty result, with zeros.
    QTest::newRow("restart") << Restart << "重启总设备数：0  成功数：0  失败数：0" << true << 100;
    QTest::newRow("configuration") << Config << "配置总设备数：0  成功数：0  失败数：0" << true << 100;
    QTest::newRow("upgrade") << Upgrade << "升级设备总数：0   升级成功：0   升级失败：0" << false << 0;
}

void TestDevRestartStatus::emptyResult()
{
    QFETCH(Task, task);
    QFETCH(QString, totals);
    QFETCH(bool, listKept);
    QFETCH(int, progress);

    CDevRestartStatus dlg(QStringLiteral("设备重启"));
    if (task == Upgrade) {
        dlg.showVerifyList({QStringLiteral("10.0.0.1")});
    } else {
        // The list is filled and the bar reset to 0 first, so that both effects of an empty result
        // can be seen. For restart and configuration, the earlier rows stay and the bar goes to
        // 100.
        dlg.showRestartResult({{QStringLiteral("10.0.0.1"), true}});
        dlg.setProgressBar(0);
    }
    const QStringList before = lines(dlg);
    show(dlg, task, {});
    // For an upgrade, an empty result clears the verify rows and leaves the bar at 0.
    QCOMPARE(lines(dlg), listKept ? before : QStringList());
    QCOMPARE(label(dlg), totals);
    QCOMPARE(::progress(dlg), progress);
    dlg.show();
    QVERIFY(dlg.close());
}

void TestDevRestartStatus::busyWhileUpgrading_data()
{
    QTest::addColumn<bool>("escape"); // else the frame's close button

    QTest::newRow("close") << false;
    QTest::newRow("escape") << true;
}

void TestDevRestartStatus::busyWhileUpgrading()
{
    QFETCH(bool, escape);

    CDevRestartStatus dlg(QStringLiteral("设备升级"));
    const QStringList ips{QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.12"), QStringLiteral("10.0.0.2")};
    dlg.showVerifyList(ips);
    QCOMPARE(lines(dlg), (QStringList{QStringLiteral("10.0.0.3  校验文件中......"),
                                      QStringLiteral("10.0.0.12  校验文件中......"),
                                      QStringLiteral("10.0.0.2  校验文件中......")}));
    // Counts the listed addresses, here 3.
    QCOMPARE(label(dlg), QStringLiteral("校验文件总数：3"));
    QCOMPARE(progress(dlg), 0);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // Both data rows run through the same steps; only the way of asking to close differs.
    auto tryClose = [&] {
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.close();
    };
    tryClose();
    QVERIFY(dlg.isVisible());
    // Progress updates, even several of them, do not end the busy time.
    dlg.setProgressBar(33);
    dlg.setProgressBar(66);
    tryClose();
    QVERIFY(dlg.isVisible());
    // Restart and configuration results do not end the upgrade's busy time.
    dlg.showRestartResult({});
    tryClose();
    QVERIFY(dlg.isVisible());

    // A single upgrade result ends the busy time. The next close attempt then hides the window.
    dlg.upgradeDataShow({{QStringLiteral("10.0.0.3"), true}});
    tryClose();
    QVERIFY(!dlg.isVisible());
}

void TestDevRestartStatus::laterListReplacesEarlier()
{
    CDevRestartStatus dlg(QStringLiteral("设备重启"));
    dlg.showRestartResult({{QStringLiteral("10.0.0.1"), true}, {QStringLiteral("10.0.0.2"), true}});
    QAbstractItemModel* first = dlg.findChild<QListView*>(QStringLiteral("listView"))->model();
    // QPointer becomes null when the object it watches is destroyed, so !guard at the end proves
    // the first model was deleted.
    QPointer<QAbstractItemModel> guard(first);
    dlg.showRestartResult({{QStringLiteral("10.0.0.5"), false}});
    QCOMPARE(lines(dlg), QStringList{QStringLiteral("10.0.0.5  重启失败")});
    // The totals count only the second map: one address, no successes, one failure.
    QCOMPARE(label(dlg), QStringLiteral("重启设备总数：1   重启成功：0   重启失败：1"));
    // The earlier model does not pile up in the window.
    QVERIFY(!guard);
}

VELMORANT_WIDGET_TEST_MAIN(TestDevRestartStatus)
#include "tst_devrestartstatus.moc"
