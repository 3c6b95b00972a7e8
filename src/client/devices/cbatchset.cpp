#include "devices/cbatchset.h"

#include "common/logging.h"
#include "devices/deviceconfigform.h"
#include "ui_batchset.h"
#include "widgets/dialogconventions.h"

#include "devmgr.h"

namespace {
constexpr quint16 kDevicePort = 8204;
}

CBatchSet::CBatchSet(QVector<DEVICE_ITEM>* devices, QWidget* parent)
    : QDialog(parent), ui(new Ui::BatchSet), m_checkBoxes(new QList<QCheckBox*>), m_devices(devices)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_Ok, ui->pushButton_Cancel);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &CBatchSet::Button_OK);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->BTN_VO, &QCheckBox::stateChanged, this, &CBatchSet::SetDisableOpt);
    connect(ui->BTN_VI, &QCheckBox::stateChanged, this, &CBatchSet::SetDisableOpt);
    ui->comboBox_Ochn->setEnabled(false);
    ui->lineEdit_Ichn->setEnabled(false);
    ui->comboBox_InPutType->setEnabled(false);
    *m_checkBoxes = DeviceConfigForm::checkBoxes(ui->gridLayout);
}

CBatchSet::~CBatchSet()
{
    delete m_checkBoxes;
    delete ui;
}

void CBatchSet::SetDisableOpt(int state)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        return;
    if (box->text() == QStringLiteral("视频输出")) {
        ui->comboBox_Ochn->setEnabled(state != 0);
    } else if (box->text() == QStringLiteral("视频输入")) {
        ui->lineEdit_Ichn->setEnabled(state != 0);
        ui->comboBox_InPutType->setEnabled(state != 0);
    }
}

NET_SDK::DEVCFG CBatchSet::formConfig(bool* inRange)
{
    NET_SDK::DEVCFG cfg;
    cfg.functions = DeviceConfigForm::checkedFunctions(*m_checkBoxes);
    cfg.inputType = DeviceConfigForm::inputTypeCode(ui->comboBox_InPutType->currentText());
    *inRange = DeviceConfigForm::inputCount(ui->lineEdit_Ichn->text(), &cfg.inputCount);
    if (!cfg.functions.contains(QStringLiteral("视频输入"))) {
        ui->lineEdit_Ichn->setText(QStringLiteral("0"));
        cfg.inputCount = 0;
        *inRange = true;
    }
    cfg.outputCount = ui->comboBox_Ochn->currentText().toInt();
    if (!cfg.functions.contains(QStringLiteral("视频输出"))) {
        ui->comboBox_Ochn->setCurrentText(QStringLiteral("0"));
        cfg.outputCount = 0;
    }
    return cfg;
}

bool CBatchSet::configure(const DEVICE_ITEM& row)
{
    const QString& ip = row.netCfg.ip;
    // A row never read from a device has no reserved fields of its own to
    // give back: nothing is written to it.
    if (!DeviceConfigForm::readFromDevice(row.netCfg)) {
        qCDebug(lcDevices) << QStringLiteral("设备%1保存配置失败!").arg(ip);
        return false;
    }
    if (!DevMgr::getInstance()->connectTcpServer(ip, kDevicePort)) {
        qCDebug(lcDevices) << QStringLiteral("设备%1连失败!").arg(ip);
        return false;
    }
    bool inRange = true;
    NET_SDK::DEVCFG cfg = formConfig(&inRange);
    cfg.reserved = row.devCfg.reserved;
    cfg.reserved2 = row.devCfg.reserved2;
    if (!inRange)
        cfg.inputCount = row.devCfg.inputCount;
    if (!DevMgr::getInstance()->SaveDevConfig(cfg)) {
        qCDebug(lcDevices) << QStringLiteral("设备%1保存配置失败!").arg(ip);
        return false;
    }
    // The result tells whether the configuration was saved.
    if (!DevMgr::getInstance()->reboot())
        qCDebug(lcDevices) << QStringLiteral("设备%1重启失败!").arg(ip);
    return true;
}

void CBatchSet::Button_OK()
{
    QMap<QString, bool> results;
    if (m_devices) {
        // A later row of the same address replaces the earlier result.
        for (const DEVICE_ITEM& row : qAsConst(*m_devices))
            results.insert(row.netCfg.ip, configure(row));
    }
    emit sendSetStates(results);
    close();
}
