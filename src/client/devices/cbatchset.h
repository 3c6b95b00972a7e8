#pragma once

#include "devices/deviceitem.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <optional>

class QCheckBox;

namespace Ui {
class BatchSet;
}

// Functions, input type and counts for every device row it is handed. It
// opens with what the devices share: a function some of them have is
// partially checked, a value they differ in is left empty, and either keeps
// each device's own. Each device whose configuration changes is saved and
// rebooted in turn; one result per device. Network settings and the factory
// reset are the single dialog's.
class CBatchSet : public QDialog
{
    Q_OBJECT

public:
    // `devices` is the device page's list; not owned, read when the dialog
    // opens and on "确定".
    explicit CBatchSet(QVector<DEVICE_ITEM>* devices, QWidget* parent = nullptr);
    ~CBatchSet() override;

Q_SIGNALS:
    // Device address to whether its configuration was saved.
    void sendSetStates(QMap<QString, bool> setStates);
    // The device at `ip` took `devCfg`: what its row is to hold from now on.
    void configSaved(QString ip, NET_SDK::DEVCFG devCfg);

public Q_SLOTS:
    void Button_OK();
    void SetDisableOpt(int state);

private:
    // What "确定" asks of every device: a function box's state, and a value
    // unless it is to stay each device's own.
    struct Request
    {
        QList<Qt::CheckState> functions; // one per box of m_checkBoxes
        std::optional<qint32> inputType;
        std::optional<qint32> inputCount;
        std::optional<qint32> outputCount;
    };

    // Shows what the rows read from a device have in common.
    void showShared();
    Request formRequest();
    NET_SDK::DEVCFG configFor(const Request& request, const DEVICE_ITEM& row) const;
    bool configure(const Request& request, const DEVICE_ITEM& row);

    Ui::BatchSet* ui;
    QList<QCheckBox*>* m_checkBoxes;
    QVector<DEVICE_ITEM>* m_devices;
};
