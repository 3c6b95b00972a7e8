#include "devices/cbatchset.h"

#include "common/logging.h"
#include "common/recordtitle.h"
#include "devices/deviceconfigform.h"
#include "ui_batchset.h"
#include "widgets/dialogconventions.h"

#include "devmgr.h"
#include "tessafoldmanage.h"

#include <QCheckBox>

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
    // The devices "确定" writes to.
    QStringList addresses;
    if (m_devices) {
        for (const DEVICE_ITEM& row : qAsConst(*m_devices))
            addresses << row.netCfg.ip;
    }
    setWindowTitle(RecordTitle::ofSeveral(QStringLiteral("设备配置"), addresses, QStringLiteral("台")));
    showShared();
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

void CBatchSet::showShared()
{
    // A row added by hand and never answered has no configuration to share.
    QList<const NET_SDK::DEVCFG*> configs;
    if (m_devices) {
        for (const DEVICE_ITEM& row : qAsConst(*m_devices))
            if (DeviceConfigForm::readFromDevice(row.netCfg))
                configs.append(&row.devCfg);
    }
    if (configs.isEmpty())
        return;

    for (QCheckBox* box : qAsConst(*m_checkBoxes)) {
        const QString name = DeviceConfigForm::functionName(box);
        int having = 0;
        for (const NET_SDK::DEVCFG* cfg : qAsConst(configs))
            having += cfg->functions.contains(name) ? 1 : 0;
        if (having == 0)
            continue;
        // Only a box the devices differ in has the third state, so that a
        // click can come back to it.
        box->setTristate(having < configs.size());
        box->setCheckState(having < configs.size() ? Qt::PartiallyChecked : Qt::Checked);
    }

    const auto shared = [&configs](qint32 NET_SDK::DEVCFG::*field) -> std::optional<qint32> {
        for (const NET_SDK::DEVCFG* cfg : qAsConst(configs))
            if (cfg->*field != configs.first()->*field)
                return std::nullopt;
        return configs.first()->*field;
    };
    const std::optional<qint32> outputs = shared(&NET_SDK::DEVCFG::outputCount);
    const int outputItem = outputs ? ui->comboBox_Ochn->findText(QString::number(*outputs)) : -1;
    if (outputItem >= 0) {
        ui->comboBox_Ochn->setCurrentIndex(outputItem);
    } else {
        // An empty item rather than no selection: picked again, it keeps
        // each device's own count.
        ui->comboBox_Ochn->insertItem(0, QString());
        ui->comboBox_Ochn->setCurrentIndex(0);
    }
    // The empty item keeps each device's own type, as does a shared code
    // that no item shows.
    const std::optional<qint32> type = shared(&NET_SDK::DEVCFG::inputType);
    int typeItem = 0;
    for (int i = 1; type && i < ui->comboBox_InPutType->count(); ++i)
        if (DeviceConfigForm::inputTypeCode(ui->comboBox_InPutType->itemText(i)) == *type)
            typeItem = i;
    ui->comboBox_InPutType->setCurrentIndex(typeItem);
    const std::optional<qint32> inputs = shared(&NET_SDK::DEVCFG::inputCount);
    ui->lineEdit_Ichn->setText(inputs ? QString::number(*inputs) : QString());
}

CBatchSet::Request CBatchSet::formRequest()
{
    Request request;
    for (const QCheckBox* box : qAsConst(*m_checkBoxes))
        request.functions.append(box->checkState());
    const QString type = ui->comboBox_InPutType->currentText();
    if (!type.isEmpty())
        request.inputType = DeviceConfigForm::inputTypeCode(type);
    // Out of range or no number, the typed count gives way to each device's own.
    const QString typed = ui->lineEdit_Ichn->text().trimmed();
    qint32 inputs = 0;
    if (!typed.isEmpty() && DeviceConfigForm::inputCount(typed, &inputs))
        request.inputCount = inputs;
    const QString outputs = ui->comboBox_Ochn->currentText();
    if (!outputs.isEmpty())
        request.outputCount = outputs.toInt();
    // A function unchecked for every device shows the count it leaves.
    if (ui->BTN_VI->checkState() == Qt::Unchecked)
        ui->lineEdit_Ichn->setText(QStringLiteral("0"));
    if (ui->BTN_VO->checkState() == Qt::Unchecked)
        ui->comboBox_Ochn->setCurrentText(QStringLiteral("0"));
    return request;
}

NET_SDK::DEVCFG CBatchSet::configFor(const Request& request, const DEVICE_ITEM& row) const
{
    NET_SDK::DEVCFG cfg;
    cfg.reserved = row.devCfg.reserved;
    cfg.reserved2 = row.devCfg.reserved2;
    for (int i = 0; i < m_checkBoxes->size(); ++i) {
        const QString name = DeviceConfigForm::functionName(m_checkBoxes->at(i));
        const Qt::CheckState state = request.functions.at(i);
        if (state == Qt::Checked || (state == Qt::PartiallyChecked && row.devCfg.functions.contains(name)))
            cfg.functions.append(name);
    }
    cfg.inputType = request.inputType.value_or(row.devCfg.inputType);
    // A count goes with its function: taken away, the function leaves 0; a
    // device that never had it keeps whatever it holds.
    const auto count = [&](const QString& function, std::optional<qint32> asked, qint32 own) {
        if (cfg.functions.contains(function))
            return asked.value_or(own);
        return row.devCfg.functions.contains(function) ? 0 : own;
    };
    cfg.inputCount = count(QStringLiteral("视频输入"), request.inputCount, row.devCfg.inputCount);
    cfg.outputCount = count(QStringLiteral("视频输出"), request.outputCount, row.devCfg.outputCount);
    return cfg;
}

bool CBatchSet::configure(const Request& request, const DEVICE_ITEM& row)
{
    const QString& ip = row.netCfg.ip;
    // A row never read from a device has no reserved fields of its own to
    // give back: nothing is written to it.
    if (!DeviceConfigForm::readFromDevice(row.netCfg)) {
        qCDebug(lcDevices) << QStringLiteral("设备%1保存配置失败!").arg(ip);
        return false;
    }
    NET_SDK::DEVCFG cfg = configFor(request, row);
    TessafoldManage* manage = TessafoldManage::getInstance();
    if (manage->GetFuncMask(cfg.functions) == manage->GetFuncMask(row.devCfg.functions)
        && cfg.inputType == row.devCfg.inputType && cfg.inputCount == row.devCfg.inputCount
        && cfg.outputCount == row.devCfg.outputCount) {
        // Already as asked: no write, and no reboot for nothing.
        qCDebug(lcDevices) << QStringLiteral("设备%1配置不变").arg(ip);
        return true;
    }
    if (!DevMgr::getInstance()->connectTcpServer(ip, kDevicePort)) {
        qCDebug(lcDevices) << QStringLiteral("设备%1连失败!").arg(ip);
        return false;
    }
    if (!DevMgr::getInstance()->SaveDevConfig(cfg)) {
        qCDebug(lcDevices) << QStringLiteral("设备%1保存配置失败!").arg(ip);
        return false;
    }
    emit configSaved(ip, cfg);
    // The result tells whether the configuration was saved.
    if (!DevMgr::getInstance()->reboot())
        qCDebug(lcDevices) << QStringLiteral("设备%1重启失败!").arg(ip);
    return true;
}

void CBatchSet::Button_OK()
{
    QMap<QString, bool> results;
    if (m_devices) {
        const Request request = formRequest();
        // A later row of the same address replaces the earlier result.
        for (const DEVICE_ITEM& row : qAsConst(*m_devices))
            results.insert(row.netCfg.ip, configure(request, row));
    }
    emit sendSetStates(results);
    close();
}
