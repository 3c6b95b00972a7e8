/*
 * Reports a task run over several devices in a dialog: one line per address in a list view, a
 * totals label and a progress bar. showVerifyList marks the dialog busy and upgradeDataShow clears
 * it; while busy, both closeEvent and reject keep the window open. Restart and configuration
 * results share showTaskResult and differ only in wording.
 */
#include "devices/cdevrestartstatus.h"

#include "ui_cdevrestartstatus.h"
#include "widgets/dialogconventions.h"

#include <QCloseEvent>
#include <QStringListModel>

CDevRestartStatus::CDevRestartStatus(const QString& title, QWidget* parent)
    : QDialog(parent), ui(new Ui::CDevRestartStatus)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("执行任务"));
    ui->groupBox->setTitle(title);
    DialogConventions::apply(this, nullptr);
}

CDevRestartStatus::~CDevRestartStatus()
{
    delete ui;
}

void CDevRestartStatus::showLines(const QStringList& lines)
{
    // The old model is taken before setModel and deleted after it, so the view has let go of it
    // first. The new model is parented to the dialog.
    QAbstractItemModel* old = ui->listView->model();
    ui->listView->setModel(new QStringListModel(lines, this));
    delete old;
}

void CDevRestartStatus::showVerifyList(QStringList ips)
{
    // From here until upgradeDataShow runs, the dialog refuses to close.
    m_busy = true;
    QStringList lines;
    for (const QString& ip : qAsConst(ips))
        lines.append(ip + QStringLiteral("  校验文件中......"));
    showLines(lines);
    ui->label->setText(QStringLiteral("校验文件总数：%1").arg(lines.size()));
}

void CDevRestartStatus::showTaskResult(const QMap<QString, bool>& results, const QString& success,
                                       const QString& failure, const QString& totals,
                                       const QString& emptyTotals)
{
    const int n = results.size();
    // An empty map fills emptyTotals' three placeholders with zeros and shows the bar full.
    if (n == 0) {
        ui->label->setText(emptyTotals.arg(0).arg(0).arg(0));
        setProgressBar(100);
        return;
    }
    QStringList lines;
    int succeeded = 0;
    int i = 0;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        ++i;
        lines.append(it.key() + (it.value() ? success : failure));
        succeeded += it.value() ? 1 : 0;
        // With three results the bar shows 33, 66, then 100, because the float product is
        // truncated to an int.
        setProgressBar(int(float(i) / float(n) * 100));
    }
    showLines(lines);
    // Failures are counted as the total minus the successes.
    ui->label->setText(totals.arg(n).arg(succeeded).arg(n - succeeded));
}

void CDevRestartStatus::showRestartResult(QMap<QString, bool> results)
{
    showTaskResult(results, QStringLiteral("  重启成功"), QStringLiteral("  重启失败"),
                   QStringLiteral("重启设备总数：%1   重启成功：%2   重启失败：%3"),
                   QStringLiteral("重启总设备数：%1  成功数：%2  失败数：%3"));
}

void CDevRestartStatus::showConfigResult(QMap<QString, bool> results)
{
    showTaskResult(results, QStringLiteral("  配置成功"), QStringLiteral("  配置失败"),
                   QStringLiteral("配置设备总数：%1   配置成功：%2   配置失败：%3"),
                   QStringLiteral("配置总设备数：%1  成功数：%2  失败数：%3"));
}

void CDevRestartStatus::upgradeDataShow(QMap<QString, bool> statusMsg)
{
    // The upgrade's results end the busy state set by showVerifyList, so the window can be closed
    // again.
    m_busy = false;
    QStringList lines;
    int succeeded = 0;
    for (auto it = statusMsg.cbegin(); it != statusMsg.cend(); ++it) {
        lines.append(it.key() + (it.value() ? QStringLiteral("  升级成功") : QStringLiteral("  升级失败")));
        succeeded += it.value() ? 1 : 0;
    }
    showLines(lines);
    ui->label->setText(QStringLiteral("升级设备总数：%1   升级成功：%2   升级失败：%3")
                           .arg(statusMsg.size())
                           .arg(succeeded)
                           .arg(statusMsg.size() - succeeded));
}

void CDevRestartStatus::setProgressBar(int value)
{
    ui->progressBar->setValue(value);
}

void CDevRestartStatus::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open.
    if (m_busy)
        event->ignore();
    else
        event->accept();
}

void CDevRestartStatus::reject()
{
    // Escape ends a dialog without a close event; while an upgrade runs the
    // window must stay, or its results would land in a hidden window.
    if (m_busy)
        return;
    QDialog::reject();
}
