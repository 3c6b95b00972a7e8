#pragma once

#include "devices/deviceitem.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QHideEvent;
class CDevRestartStatus;
class CurrentRowFollower;
class MyHeadview;

namespace Ui {
class CDeviceMgr;
}

// "设备管理": the installation's devices, found by broadcast or added by
// address, with the data servers among them in a list of their own. From
// here the checked devices are restarted, configured and upgraded, and a
// data server's configuration is exported, restored or reset.
class CDeviceMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CDeviceMgr(QWidget* parent = nullptr);
    ~CDeviceMgr() override;

    // After a server login: discovery, then a search.
    void initDevList();

    // The largest firmware image the page hands to the upload.
    static constexpr qint64 MaxFirmwareBytes = 128LL * 1024 * 1024;

public Q_SLOTS:
    void OnlineDeviceSearch();
    void ServerListSearch();
    // Asks the device at once and lists it; true when the address is listed
    // afterwards (or already was).
    bool IpGetDevMessage(QString Ip);
    void DbClickTableCell(int row);
    void ClickTableCell(int row);
    void TableAddDevice(QString ip);
    QString GetSelectServerIp();
    // The record of the row listing `ip` (an empty record when none does):
    // what the next settings dialog of that device starts from.
    DEVICE_ITEM findDevItem(QString ip) const;

    void manualAddDevice();
    void refreshDevList();
    void clearDevList();
    void deviceSetting();
    void Button_Restart();
    void Button_RestartAll();
    void Button_Upgrade();
    void exportConfig();
    void restoreConfig();
    void resetConfig();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Discovery answers wait here and are asked one per event-loop turn, so
    // that the window repaints between two devices.
    void queueDevice(QString ip);
    void askNextQueued();
    bool isListed(const QString& ip) const;
    // The row listing `ip`, or -1.
    int rowOf(const QString& ip) const;
    // Listed, and read from the device rather than added by hand unanswered.
    bool isAnswered(const QString& ip) const;
    // Gives the unanswered row of `typed` the records of the device that
    // now answered there.
    void fillPlaceholder(const QString& typed, const DEVICE_ITEM& item);
    // Row `row` holds `item`, and its cells and check box show it.
    void setRow(int row, const DEVICE_ITEM& item);
    // The server list follows a row that listed `before` and now holds `item`.
    void followServer(const QString& before, const DEVICE_ITEM& item);

    // What a device took from a settings dialog becomes its row, so that
    // the next dialog starts from what the device has.
    void recordConfig(const QString& ip, const NET_SDK::DEVCFG& devCfg);
    void recordNetwork(const QString& ip, const NET_SDK::NETCFG& netCfg);
    // A device whose configuration is no longer known here: its row is not
    // configured until the device is heard and read again.
    void forgetConfig(const QString& ip);
    // Takes the rows that no device answered for out of `ips`, naming them
    // in a box.
    void leaveOutOffline(QStringList& ips);

    // The addresses of the checked rows, in row order.
    bool GetSelectedItemIp(QStringList& ips);
    void addTableRow(DEVICE_ITEM item, bool track);
    // Row `row` ticked alone, as a key moving onto it picks it.
    void tickOnly(int row);
    // The row of a box ticked by hand made current: the keys move on from it.
    void keysFrom(const QCheckBox* box);
    // Ticks or clears the rows the filter shows; hidden rows keep theirs.
    void checkShownRows(bool checked);
    // The header's box shows whether every row in sight is ticked.
    void showHeaderMark();
    // That, and the ticked rows shown marked.
    void showCheckMarks();
    QString columnText(DEVICE_ITEM item, int column);
    void addServerItem(QString ip);
    bool askYesNo(QString title, QString text);
    QCheckBox* rowCheckBox(int row) const;
    // The buttons of the ticked rows wait for a tick; one that acts anyway
    // (the last row went meanwhile) says why it did nothing.
    void noneTicked(const QString& task);
    // Deletes the current status window and makes a new one for `task`.
    void newStatusDialog(const QString& task);
    QMap<QString, bool> restartDevices(const QStringList& ips);
    void openServerConfig(const QString& mode);

    Ui::CDeviceMgr* ui;
    MyHeadview* m_header = nullptr;
    CurrentRowFollower* m_follower = nullptr;
    QMap<QCheckBox*, QString> m_checkBoxes;
    // While many boxes change at once, the header's mark waits for the end.
    bool m_checkingRows = false;
    CDevRestartStatus* m_statusDlg = nullptr;
    QVector<DEVICE_ITEM>* m_devices;
    // The checked devices handed to the last batch dialog.
    QVector<DEVICE_ITEM> m_batchDevices;

    QStringList m_queue;
    QSet<QString> m_queued;
    // Addresses whose ask failed since the last search or clearing.
    QSet<QString> m_failed;
    QTimer m_askTimer;
};
