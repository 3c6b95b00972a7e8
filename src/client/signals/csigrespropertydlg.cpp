/*
 * Edits one signal source record: either a network camera (protocol, address, port, channel,
 * credentials, stream addresses and codecs) or another signal type (host, channel, and for DHD the
 * audio and relative-mouse flags). setSignalRes fills the fields from a stored record by parsing
 * its command block. The type and protocol boxes switch pages and rows. While "默认" is ticked,
 * changing the protocol, camera type, address or channel regenerates the stream addresses.
 * Button_Ok checks the fields and packs them through packCmd; any refusal shows a warning and
 * leaves the dialog open, otherwise it emits the new or edited record and closes.
 */
#include "signals/csigrespropertydlg.h"

#include "common/recordtitle.h"
#include "common/typedname.h"
#include "signals/signalcmd.h"
#include "ui_sigresproperty.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include "helper.h"
#include "tessafoldmanage.h"

#include <QIcon>
#include <QRegularExpression>

#include <limits>

using namespace ClientLib;

namespace {

// The type, protocol and page switches below compare against these texts, so they must equal the
// combo box item texts exactly.
const QString kIpcType = QStringLiteral("IP视频信号");
const QString kDhdType = QStringLiteral("DHD信号");
const QString kNoProtocol = QStringLiteral("未设置");
const QString kOnvif = QStringLiteral("ONVIF");
const QString kRtp = QStringLiteral("RTP");

// A stream address is read from its start.
void setAddress(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->home(false);
}

// Any text but "H264" reads as H265, an empty combo box included.
quint8 codecOf(const QString& text)
{
    return text == QStringLiteral("H264") ? CODEC_H264 : CODEC_H265;
}

// Any codec value other than CODEC_H264 is shown as H265.
QString codecText(quint8 codec)
{
    return codec != CODEC_H264 ? QStringLiteral("H265") : QStringLiteral("H264");
}

// Whether the text is a whole number (blanks around it allowed), with its
// value; one too long for 64 bits reads as the nearest 64-bit value, which
// every field here refuses all the same.
bool readWhole(const QString& text, qint64* value)
{
    // The pattern screens the form, so toLongLong can then fail only on overflow: "  42 " gives
    // 42, "4 2" gives false, and twenty nines give the 64-bit maximum.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    if (!ok)
        *value = text.trimmed().startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                              : std::numeric_limits<qint64>::max();
    return true;
}

} // namespace

// m_isNew decides which signal Button_Ok emits and whether the record gets a fresh id.
CSigResPropertyDlg::CSigResPropertyDlg(bool isNew, QWidget* parent)
    : QDialog(parent), ui(new Ui::SigResProperty), m_isNew(isNew)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CSigResPropertyDlg::Button_Ok);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CSigResPropertyDlg::Button_Cancel);
    connect(ui->comboBox_SignalResType, &QComboBox::currentTextChanged, this,
            &CSigResPropertyDlg::signalResTypeChange);
    connect(ui->comboBox_Protocol, &QComboBox::currentTextChanged, this, &CSigResPropertyDlg::protocolChange);
    connect(ui->checkBox_Default, &QCheckBox::stateChanged, this, &CSigResPropertyDlg::checkBoxDefault);
    connect(ui->comboBox_CameraType, &QComboBox::currentTextChanged, this, &CSigResPropertyDlg::cameraTypeChange);
    connect(ui->lineEdit_CameraIP, &QLineEdit::textChanged, this, &CSigResPropertyDlg::updateUrlStr);
    connect(ui->lineEdit_Channel_2, &QLineEdit::textChanged, this, &CSigResPropertyDlg::updateUrlStr);

    // No type chosen at first; the check boxes stay in view until one is.
    ui->comboBox_SignalResType->setCurrentIndex(-1);
    ui->checkBox_Audio->show();
    ui->checkBox_RelativeMouse->show();
    ui->widget_Main->hide();
    ui->widget_Sub->hide();

    // Item 0 stands for the root group; setGroup appends further groups, and Button_Ok in new mode
    // reads the id from the current item's user data.
    ui->comboBox_Group->setItemData(0, QVariant::fromValue(ROOT_SIGNAL_GROUP_ID), Qt::UserRole);

    // The relative-mouse box keeps its column while the audio box is hidden.
    QSizePolicy audio = ui->checkBox_Audio->sizePolicy();
    audio.setRetainSizeWhenHidden(true);
    ui->checkBox_Audio->setSizePolicy(audio);
}

CSigResPropertyDlg::~CSigResPropertyDlg()
{
    delete ui;
}

// Appends the group, selects it and centres its text, so a new record goes into that group unless
// the user picks another.
void CSigResPropertyDlg::setGroup(QString groupName, QUuid groupID)
{
    ui->comboBox_Group->addItem(QIcon(), groupName);
    const int index = ui->comboBox_Group->count() - 1;
    ui->comboBox_Group->setItemData(index, QVariant::fromValue(groupID), Qt::UserRole);
    ui->comboBox_Group->setCurrentIndex(index);
    ui->comboBox_Group->setItemData(index, int(Qt::AlignCenter), Qt::TextAlignmentRole);
}

// Editing keeps the record's group: the group box is locked because an edited record is emitted
// without a group.
void CSigResPropertyDlg::setSignalRes(SIGNAL_RESOURCE signalRes, QString groupName)
{
    m_signalRes = signalRes;
    setWindowTitle(RecordTitle::of(QStringLiteral("信号源属性"), signalRes.name));
    ui->comboBox_Group->setEnabled(false);
    if (!groupName.isEmpty())
        ui->comboBox_Group->setItemText(0, groupName);

    // A change to the camera type leaves the check boxes alone, so their visibility is set here
    // from the record's own type.
    const bool dhd = signalRes.signalType == SIGTYPE_DHD;
    ui->checkBox_Audio->setVisible(dhd);
    ui->checkBox_RelativeMouse->setVisible(dhd);

    TessafoldManage* lib = TessafoldManage::getInstance();
    if (signalRes.signalType == SIGTYPE_IPC) {
        IPC ipc;
        lib->getCmdParse(ipc, signalRes.cmd);
        ui->stackedWidget->setCurrentWidget(ui->page_2);
        // The address field is filled from the main stream address, not from a field of its own.
        const QString address = Helper::parseIpv4(ipc.mainUrl);
        // The protocol first: its change shows the stream rows and sets a
        // default port, which the record's port then replaces. "默认" is
        // unchecked here, so no address is generated meanwhile.
        ui->comboBox_Protocol->setCurrentText(lib->getProtocol(ipc.protocol));
        ui->comboBox_SignalResType->setCurrentText(kIpcType);
        ui->lineEdit_SignalResName->setText(signalRes.name);
        ui->comboBox_CameraType->setCurrentText(lib->getCameraType(ipc.cameraType));
        ui->lineEdit_CameraIP->setText(address);
        ui->lineEdit_Channel_2->setText(QString::number(ipc.channel));
        ui->lineEdit_Port->setText(QString::number(ipc.port));
        ui->lineEdit_UserName->setText(ipc.userName);
        ui->lineEdit_Password->setText(ipc.password);
        // Stored addresses are shown only for ONVIF and RTP, and the sub stream only for RTP;
        // other protocols keep whatever the fields held.
        if (ipc.protocol == PROTOCOL_ONVIF || ipc.protocol == PROTOCOL_RTP) {
            setAddress(ui->lineEdit_MainUrl, ipc.mainUrl);
            ui->comboBox_MainUrl->setCurrentText(codecText(ipc.mainCodec));
        }
        if (ipc.protocol == PROTOCOL_RTP) {
            setAddress(ui->lineEdit_SubUrl, ipc.subUrl);
            ui->comboBox_SubUrl->setCurrentText(codecText(ipc.subCodec));
        }
        return;
    }

    tagSIGNAL block;
    lib->getCmdParse(block, signalRes.cmd);
    // Type 0 reads "Unset", which no item bears: the list stays empty.
    ui->comboBox_SignalResType->setCurrentText(lib->getSignalType(signalRes.signalType));
    ui->lineEdit_SignalResName->setText(signalRes.name);
    // The host is a fixed array that need not end in a zero byte; qstrnlen keeps the read inside
    // it.
    ui->lineEdit_SignalResUrl->setText(QString::fromUtf8(block.host, int(qstrnlen(block.host, sizeof block.host))));
    // Channels are stored from 0 and shown from 1: a stored 0 shows "1", and packSignal subtracts
    // the 1 again.
    ui->lineEdit_Channel->setText(QString::number(block.channel + 1));
    ui->checkBox_Audio->setChecked(block.audio);
    ui->checkBox_RelativeMouse->setChecked(block.relativeMouse);
}

void CSigResPropertyDlg::Button_Ok()
{
    // Stored without the blanks around it; a name of blanks alone is no name.
    const QString name = TypedName::stored(ui->lineEdit_SignalResName->text());
    if (name.isEmpty()) {
        warn(QStringLiteral("名字不能为空！"));
        return;
    }
    SIGNAL_RESOURCE record;
    record.length = 0;
    record.name = name;
    record.kind = RES_SIGNAL;
    // The type comes from the combo box text, so a dialog with no type chosen packs whatever
    // signalTypeParse gives for an empty text.
    record.signalType = TessafoldManage::getInstance()->signalTypeParse(ui->comboBox_SignalResType->currentText());
    const QString refusal = packCmd(record);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    // A new record gets a fresh id and the chosen group; an edited one keeps the stored id.
    if (m_isNew) {
        record.id = QUuid::createUuid();
        const QUuid group = ui->comboBox_Group->currentData(Qt::UserRole).value<QUuid>();
        emit sendSignalResInfo(record, group);
    } else {
        record.id = m_signalRes.id;
        emit sendEditSignalResInfo(record);
    }
    close();
}

void CSigResPropertyDlg::Button_Cancel()
{
    close();
}

// The camera page carries its own rows, so only the other page needs the DHD check boxes shown or
// hidden.
void CSigResPropertyDlg::signalResTypeChange(QString text)
{
    if (text == kIpcType) {
        ui->stackedWidget->setCurrentWidget(ui->page_2);
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_1);
    const bool dhd = text == kDhdType;
    ui->checkBox_Audio->setVisible(dhd);
    ui->checkBox_RelativeMouse->setVisible(dhd);
}

// Each protocol change resets the port to its usual value (554, or 80 for ONVIF); the addresses
// are regenerated only if "默认" is ticked.
void CSigResPropertyDlg::protocolChange(QString text)
{
    if (text == kNoProtocol) {
        ui->widget_Main->hide();
        ui->widget_Sub->hide();
        ui->lineEdit_Port->setText(QStringLiteral("554"));
        return;
    }
    const bool onvif = text == kOnvif;
    ui->widget_Main->show();
    ui->widget_Sub->setVisible(!onvif);
    ui->lineEdit_Port->setText(onvif ? QStringLiteral("80") : QStringLiteral("554"));
    refillUrls(text);
}

void CSigResPropertyDlg::cameraTypeChange()
{
    updateUrlStr();
}

void CSigResPropertyDlg::checkBoxDefault()
{
    // Unchecking leaves the addresses as they are.
    updateUrlStr();
}

void CSigResPropertyDlg::updateUrlStr()
{
    refillUrls(ui->comboBox_Protocol->currentText());
}

// Does nothing unless "默认" is ticked and a protocol is set; ONVIF needs only the camera address,
// every other protocol gets brand-specific main and sub addresses.
void CSigResPropertyDlg::refillUrls(const QString& protocol)
{
    if (!ui->checkBox_Default->isChecked())
        return;
    if (protocol == kNoProtocol)
        return;
    if (protocol == kOnvif)
        fillOnvifUrl();
    else
        fillRtspUrls();
}

void CSigResPropertyDlg::fillRtspUrls()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    const int brand = lib->cameraTypeParse(ui->comboBox_CameraType->currentText());
    const QString address = ui->lineEdit_CameraIP->text();
    // A channel that is no number reads as 0 here.
    const int channel = ui->lineEdit_Channel_2->text().toInt();
    setAddress(ui->lineEdit_MainUrl, lib->GetRtspString(brand, address, channel, true));
    setAddress(ui->lineEdit_SubUrl, lib->GetRtspString(brand, address, channel, false));
}

void CSigResPropertyDlg::fillOnvifUrl()
{
    setAddress(ui->lineEdit_MainUrl, ui->lineEdit_CameraIP->text());
}

// Returns an empty text on success, otherwise the refusal to show; record is filled only in the
// first case.
QString CSigResPropertyDlg::packCmd(SIGNAL_RESOURCE& record) const
{
    if (ui->comboBox_SignalResType->currentText() == kIpcType)
        return packCamera(record);
    return packSignal(record);
}

QString CSigResPropertyDlg::packSignal(SIGNAL_RESOURCE& record) const
{
    // "0", the untouched text, and a text that is no number both give -1;
    // a number whose channel the field cannot hold is refused, not changed.
    qint64 number = 0;
    if (!readWhole(ui->lineEdit_Channel->text(), &number))
        number = 0;
    // Accepts numbers from INT32_MIN + 1 up to INT32_MAX + 1, so that number - 1 always fits:
    // "2147483648" gives channel 2147483647, and "-2147483647" gives channel INT32_MIN.
    if (number <= std::numeric_limits<qint32>::min() || number > qint64(std::numeric_limits<qint32>::max()) + 1)
        return QStringLiteral("通道号超出范围！");
    const qint32 channel = qint32(number - 1);
    const bool dhd = ui->comboBox_SignalResType->currentText() == kDhdType;
    const bool audio = dhd && ui->checkBox_Audio->isChecked();
    const bool relativeMouse = dhd && ui->checkBox_RelativeMouse->isChecked();
    // A longer host would run into the reserved word that readers expect
    // to be 0; it is refused rather than cut.
    if (!packSignalCmd(ui->lineEdit_SignalResUrl->text(), channel, audio, relativeMouse, record))
        return QStringLiteral("信号源url超过%1字节！").arg(kSignalHostBytes);
    return QString();
}

QString CSigResPropertyDlg::packCamera(SIGNAL_RESOURCE& record) const
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    IPC ipc;
    ipc.userName = ui->lineEdit_UserName->text();
    ipc.password = ui->lineEdit_Password->text();
    ipc.cameraType = quint8(lib->cameraTypeParse(ui->comboBox_CameraType->currentText()));
    ipc.protocol = quint8(lib->protocolParse(ui->comboBox_Protocol->currentText()));
    // The block holds the port in two bytes and the channel in one: a value
    // outside them is refused, never cut. A channel that is no number is 0.
    qint64 port = 0;
    const bool portRead = readWhole(ui->lineEdit_Port->text(), &port);
    qint64 channel = 0;
    if (!readWhole(ui->lineEdit_Channel_2->text(), &channel))
        channel = 0;
    // The casts run before the range checks, but any value they would cut, such as port 70000, is
    // refused below before packIpcCmd sees it.
    ipc.port = quint16(port);
    ipc.channel = quint8(channel);
    if (ipc.protocol != PROTOCOL_NONE) {
        ipc.mainUrl = ui->lineEdit_MainUrl->text();
        ipc.mainCodec = codecOf(ui->comboBox_MainUrl->currentText());
        // ONVIF has one stream address, so the sub stream repeats the main one with H264.
        if (ipc.protocol == PROTOCOL_ONVIF) {
            ipc.subUrl = ipc.mainUrl;
            ipc.subCodec = CODEC_H264;
        } else {
            ipc.subUrl = ui->lineEdit_SubUrl->text();
            ipc.subCodec = codecOf(ui->comboBox_SubUrl->currentText());
        }
    }

    // Texts that do not fit are refused, never cut: a cut would change a
    // user name, password or address unseen and could split a character.
    const struct {
        const char* field;
        const QString& text;
    } texts[] = {{"用户名", ipc.userName}, {"密码", ipc.password}, {"主码流url", ipc.mainUrl},
                 {"子码流url", ipc.subUrl}};
    // The checks run in a fixed order: text sizes, then port, then channel, then the combined
    // size, and only the first refusal is shown.
    for (const auto& t : texts) {
        if (t.text.toUtf8().size() > kIpcTextBytes)
            return QStringLiteral("%1超过%2字节！").arg(QString::fromUtf8(t.field)).arg(kIpcTextBytes);
    }
    // A port that is no whole number fails here as well as one out of range.
    if (!portRead || port < 1 || port > 65535)
        return QStringLiteral("端口号须为1到65535之间的整数！");
    if (channel < 0 || channel > 255)
        return QStringLiteral("通道号须为0到255之间的整数！");
    // Each text may fit on its own and still be refused here when all of them together do not fit
    // the block.
    if (!packIpcCmd(ipc, record))
        return QStringLiteral("用户名、密码和码流url合计超过242字节！");
    return QString();
}

void CSigResPropertyDlg::warn(const QString& text)
{
    // The message box gets no parent, so it is not tied to this dialog's window.
    MessageBoxes::warning(nullptr, QStringLiteral("警告"), text, QStringLiteral("是(Y)"));
}
