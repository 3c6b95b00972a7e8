/*
 * Edits one device's configuration in a dialog filled by setDevInfo from the records read from
 * that device. On save, DevSetSave checks the address fields and that the record came from a
 * device, then connects at the original address. It writes the device configuration, then the
 * network configuration, then reboots, emitting a signal after each save that succeeds. With the
 * reset box checked, factoryReset runs instead. Each failure shows a warning and closes the
 * dialog.
 */
#include "devices/csetdev.h"

#include "common/logging.h"
#include "common/recordtitle.h"
#include "devices/deviceconfigform.h"
#include "ui_csetdev.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include "devmgr.h"

#include <QIntValidator>

namespace {
// Configuration port of the device, the same one the server-config dialog and the upgrade thread
// connect to.
constexpr quint16 kDevicePort = 8204;

// Trimmed text of an address field, or `fallback` when it is no IPv4 address.
QString addressOr(const QLineEdit* edit, const QString& fallback)
{
    const QString text = edit->text().trimmed();
    // For example, "1.2.3" is refused by isAddress, so the device's own value is kept.
    return DeviceConfigForm::isAddress(text) ? text : fallback;
}
} // namespace

CSetDev::CSetDev(QWidget* parent)
    : QDialog(parent), m_checkBoxes(new QList<QCheckBox*>), ui(new Ui::CSetDev)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_Save, ui->pushButton_Cancel);
    connect(ui->pushButton_Save, &QPushButton::clicked, this, &CSetDev::DevSetSave);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &QDialog::close);
    *m_checkBoxes = DeviceConfigForm::checkBoxes(ui->gridLayout);

    ui->lineEdit_Mac->setText(QStringLiteral("00-00-00-00-00-00"));
    ui->lineEdit_NetVelo->setText(QStringLiteral("0"));
    // MAC and link speed are shown, never edited.
    ui->lineEdit_Mac->setEnabled(false);
    ui->lineEdit_NetVelo->setEnabled(false);
    // The video fields start disabled; SetDisableOpt enables them when their function box is
    // checked.
    ui->comboBox_VidOut->setEnabled(false);
    ui->comboBox_VidInClass->setEnabled(false);
    ui->lineEdit_VidIn->setEnabled(false);
    connect(ui->checkBox_VidOut, &QCheckBox::stateChanged, this, &CSetDev::SetDisableOpt);
    connect(ui->checkBox_VidIn, &QCheckBox::stateChanged, this, &CSetDev::SetDisableOpt);

    // No range of its own: with the three characters it allows -99 to 999.
    ui->lineEdit_VidIn->setValidator(new QIntValidator(ui->lineEdit_VidIn));
}

CSetDev::~CSetDev()
{
    delete m_checkBoxes;
    delete ui;
}

void CSetDev::SetDisableOpt(int state)
{
    // The box is found through sender(), so a direct call, which has no sender, does nothing.
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        return;
    if (box->text() == QStringLiteral("视频输出")) {
        // Any non-zero state, partial included, enables the field.
        ui->comboBox_VidOut->setEnabled(state != 0);
    } else if (box->text() == QStringLiteral("视频输入")) {
        ui->lineEdit_VidIn->setEnabled(state != 0);
        ui->comboBox_VidInClass->setEnabled(state != 0);
    }
}

void CSetDev::setDevInfo(NET_SDK::NETCFG netCfg, NET_SDK::DEVCFG devCfg)
{
    m_netCfg = netCfg;
    m_devCfg = devCfg;
    // The device the dialog writes to, whatever the address field is made to say.
    setWindowTitle(RecordTitle::of(QStringLiteral("设备配置"), netCfg.ip));
    for (const QString& name : qAsConst(devCfg.functions)) {
        for (QCheckBox* box : qAsConst(*m_checkBoxes)) {
            // Checking a box here emits stateChanged, so the video fields of a listed video
            // function are enabled as they are filled.
            if (box->text() == name)
                box->setChecked(true);
        }
    }
    ui->comboBox_VidOut->setCurrentIndex(
        ui->comboBox_VidOut->findText(QString::number(devCfg.outputCount), Qt::MatchExactly | Qt::MatchCaseSensitive));
    ui->lineEdit_VidIn->setText(QString::number(devCfg.inputCount));
    if (devCfg.inputType & 0x1)
        ui->comboBox_VidInClass->setCurrentText(QStringLiteral("HDMI/DVI"));
    // When both bits are set, VGA wins because it is applied second. For example, inputType 3
    // shows VGA.
    if (devCfg.inputType & 0x2)
        ui->comboBox_VidInClass->setCurrentText(QStringLiteral("VGA"));
    if (!(devCfg.inputType & 0x3))
        ui->comboBox_VidInClass->setCurrentIndex(0);

    ui->lineEdit_IP->setText(netCfg.ip);
    ui->lineEdit_SubMask->setText(netCfg.mask);
    ui->lineEdit_GateWay->setText(netCfg.gateway);
    ui->lineEdit_Mac->setText(netCfg.macText.toUpper());
    ui->lineEdit_MultIP->setText(netCfg.extraIps);
    ui->lineEdit_NetVelo->setText(QString::number(netCfg.speed));
}

NET_SDK::DEVCFG CSetDev::devCfgToSave()
{
    NET_SDK::DEVCFG cfg;
    // Fields the form does not show are carried over from what the device reported.
    cfg.reserved = m_devCfg.reserved;
    cfg.reserved2 = m_devCfg.reserved2;
    cfg.functions = DeviceConfigForm::checkedFunctions(*m_checkBoxes);
    cfg.inputType = DeviceConfigForm::inputTypeCode(ui->comboBox_VidInClass->currentText());
    // A text that is no number or is out of range keeps the device's count. For example, "150"
    // keeps m_devCfg.inputCount.
    if (!DeviceConfigForm::inputCount(ui->lineEdit_VidIn->text(), &cfg.inputCount))
        cfg.inputCount = m_devCfg.inputCount;
    if (!cfg.functions.contains(QStringLiteral("视频输入"))) {
        // A function not checked is saved with a count of 0, and the form is made to show it.
        ui->lineEdit_VidIn->setText(QStringLiteral("0"));
        cfg.inputCount = 0;
    }
    cfg.outputCount = ui->comboBox_VidOut->currentText().toInt();
    if (!cfg.functions.contains(QStringLiteral("视频输出"))) {
        ui->comboBox_VidOut->setCurrentText(QStringLiteral("0"));
        cfg.outputCount = 0;
    }
    return cfg;
}

NET_SDK::NETCFG CSetDev::netCfgToSave() const
{
    NET_SDK::NETCFG cfg;
    // The save carries the raw MAC bytes; the text is not sent.
    cfg.mac = m_netCfg.mac;
    cfg.speed = m_netCfg.speed;
    cfg.ip = addressOr(ui->lineEdit_IP, m_netCfg.ip);
    cfg.mask = addressOr(ui->lineEdit_SubMask, m_netCfg.mask);
    // The extra addresses are sent as typed, with no address check.
    cfg.extraIps = ui->lineEdit_MultIP->text().trimmed();
    cfg.gateway = addressOr(ui->lineEdit_GateWay, m_netCfg.gateway);
    return cfg;
}

bool CSetDev::addressesValid()
{
    // A field still holding what the device reported goes back as it was.
    const struct {
        QLineEdit* edit;
        QString label;
        QString current;
    } fields[] = {{ui->lineEdit_IP, QStringLiteral("IP地址"), m_netCfg.ip},
                  {ui->lineEdit_SubMask, QStringLiteral("子网掩码"), m_netCfg.mask},
                  {ui->lineEdit_GateWay, QStringLiteral("网关"), m_netCfg.gateway}};
    QStringList bad;
    QLineEdit* first = nullptr;
    for (const auto& f : fields) {
        const QString text = f.edit->text().trimmed();
        // A field equal to the reported value passes even in a form isAddress rejects;
        // netCfgToSave then sends that reported value back.
        if (DeviceConfigForm::isAddress(text) || text == f.current)
            continue;
        bad << f.label;
        if (!first)
            first = f.edit;
    }
    if (bad.isEmpty())
        return true;
    MessageBoxes::warning(nullptr, QStringLiteral("警告"),
                          QStringLiteral("%1不是有效的IPv4地址！").arg(bad.join(QStringLiteral("、"))),
                          QStringLiteral("确定"));
    // first is set whenever bad is non-empty, since both are filled in the same step.
    first->setFocus();
    return false;
}

void CSetDev::failAndClose(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("确定"));
    close();
}

bool CSetDev::connectDevice()
{
    // The device is reached at the address it had when the dialog opened.
    if (DevMgr::getInstance()->connectTcpServer(m_netCfg.ip, kDevicePort))
        return true;
    qCDebug(lcDevices) << "设备设置 连接设备失败!";
    failAndClose(QStringLiteral("设备设置 连接设备失败!"));
    return false;
}

void CSetDev::DevSetSave()
{
    // The reset box overrides every other field of the form.
    if (ui->checkBox_ReSet->isChecked()) {
        factoryReset();
        return;
    }
    // Checked before connecting, so a typo costs no connection.
    if (!addressesValid())
        return;
    // A row never read from a device holds no MAC and no reserved fields of
    // its own: writing it would give the device zeros.
    if (!DeviceConfigForm::readFromDevice(m_netCfg)) {
        qCWarning(lcDevices) << "设备" << m_netCfg.ip << "未读取过配置，不写入";
        failAndClose(QStringLiteral("保存设备配置信息失败！"));
        return;
    }
    if (!connectDevice())
        return;
    NET_SDK::DEVCFG devCfg = devCfgToSave();
    if (!DevMgr::getInstance()->SaveDevConfig(devCfg)) {
        failAndClose(QStringLiteral("保存设备配置信息失败！"));
        return;
    }
    // Emitted as soon as the device configuration is saved, even if the network save that follows
    // fails. The signals carry the old address, which is the one the rows are keyed by.
    emit configSaved(m_netCfg.ip, devCfg);
    NET_SDK::NETCFG netCfg = netCfgToSave();
    if (!DevMgr::getInstance()->SaveNetConfig(0, netCfg)) {
        failAndClose(QStringLiteral("保存网络配置信息失败！"));
        return;
    }
    emit networkSaved(m_netCfg.ip, netCfg);
    // The reboot comes only after both saves.
    if (!DevMgr::getInstance()->reboot()) {
        failAndClose(QStringLiteral("配置信息保存成功,设备重启失败!"));
        return;
    }
    close();
}

void CSetDev::factoryReset()
{
    // Asked before connecting: while the question is open, other pages may
    // use the shared device connection, so it is made only after the answer.
    if (!MessageBoxes::confirm(nullptr, QStringLiteral("提示"),
                               QStringLiteral("该操作会将设备还原到出厂时的配置，是否继续操作？")))
        return;
    if (!connectDevice())
        return;
    if (!DevMgr::getInstance()->clearConfig()) {
        failAndClose(QStringLiteral("操作失败"));
        return;
    }
    // Emitted before the reboot, so a reboot failure still reports the clear.
    emit configCleared(m_netCfg.ip);
    if (!DevMgr::getInstance()->reboot()) {
        failAndClose(QStringLiteral("出厂设置成功，设备重启失败！"));
        return;
    }
    close();
}
