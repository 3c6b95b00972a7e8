#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Ui {
class CDevRestartStatus;
}

class QCloseEvent;

// The window in which a task over several devices reports: one line per
// device, a totals line and a progress bar. While an upgrade runs it is
// busy and cannot be closed, by the frame's button or by Escape, until the
// upgrade's results arrive.
class CDevRestartStatus : public QDialog
{
    Q_OBJECT

public:
    // `title` names the task ("设备重启", "设备配置", "设备升级").
    explicit CDevRestartStatus(const QString& title, QWidget* parent = nullptr);
    ~CDevRestartStatus() override;

    void showVerifyList(QStringList ips);
    void showRestartResult(QMap<QString, bool> results);
    void showConfigResult(QMap<QString, bool> results);

public Q_SLOTS:
    void setProgressBar(int value);
    void upgradeDataShow(QMap<QString, bool> statusMsg);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A restart's or a configuration's results: the lines in address order,
    // the bar moving with each, and the totals.
    void showTaskResult(const QMap<QString, bool>& results, const QString& success, const QString& failure,
                        const QString& totals, const QString& emptyTotals);
    // Each list replaces the one shown before.
    void showLines(const QStringList& lines);

    Ui::CDevRestartStatus* ui;
    bool m_busy = false;
};
