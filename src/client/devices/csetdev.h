#pragma once

#include "netsdk.h"

#include <QDialog>
#include <QList>

class QCheckBox;

namespace Ui {
class CSetDev;
}

// "设备配置": one device's functions, video input and output parameters and
// network settings, saved to the device over its configuration port and
// followed by a reboot; or, with its box checked, the factory reset.
class CSetDev : public QDialog
{
    Q_OBJECT

public:
    explicit CSetDev(QWidget* parent = nullptr);
    ~CSetDev() override;

    // The device's records as read from it; called once, before showing.
    void setDevInfo(NET_SDK::NETCFG netCfg, NET_SDK::DEVCFG devCfg);

Q_SIGNALS:
    // What the device, reached at `ip`, took: its rows are to hold it from
    // now on. A factory reset leaves its configuration unknown here.
    void configSaved(QString ip, NET_SDK::DEVCFG devCfg);
    void networkSaved(QString ip, NET_SDK::NETCFG netCfg);
    void configCleared(QString ip);

public Q_SLOTS:
    void DevSetSave();
    void SetDisableOpt(int state);

private:
    void factoryReset();
    bool connectDevice();
    NET_SDK::DEVCFG devCfgToSave();
    NET_SDK::NETCFG netCfgToSave() const;
    // False, after a warning naming them, while an address field holds
    // something that is no IPv4 address.
    bool addressesValid();
    // A warning with the title "提示" and the button "确定", then close().
    void failAndClose(const QString& text);

    QList<QCheckBox*>* m_checkBoxes;
    NET_SDK::NETCFG m_netCfg;
    NET_SDK::DEVCFG m_devCfg;
    Ui::CSetDev* ui;
};
