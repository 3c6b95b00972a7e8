#pragma once

#include "devices/deviceitem.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class QCheckBox;

namespace Ui {
class BatchSet;
}

// One set of functions, input type and counts written to every device row
// it is handed, each device saved and rebooted in turn, with one result per
// device. Network settings and the factory reset are the single dialog's.
class CBatchSet : public QDialog
{
    Q_OBJECT

public:
    // `devices` is the device page's list; not owned, read on "确定".
    explicit CBatchSet(QVector<DEVICE_ITEM>* devices, QWidget* parent = nullptr);
    ~CBatchSet() override;

Q_SIGNALS:
    // Device address to whether its configuration was saved.
    void sendSetStates(QMap<QString, bool> setStates);

public Q_SLOTS:
    void Button_OK();
    void SetDisableOpt(int state);

private:
    // The configuration of the form; `inRange` false when the typed input
    // count is to be replaced by each device's own.
    NET_SDK::DEVCFG formConfig(bool* inRange);
    bool configure(const DEVICE_ITEM& row);

    Ui::BatchSet* ui;
    QList<QCheckBox*>* m_checkBoxes;
    QVector<DEVICE_ITEM>* m_devices;
};
