/*
 * Runs one dialog that exports, restores or resets the data server's configuration, choosing the
 * mode from the title passed to setMode. setMode lays out the resource-type buttons.
 * maskFromButtons turns them into the mask sent with Backups or Restore, and applyMask sets them
 * from the header of a loaded file. ChooseFile fills m_backupData, which restoreConfig later
 * sends. BtnOk dispatches on m_mode, so setMode must run before OK does anything. A restore or
 * reset that succeeds reboots the server and ends the program through the exit hook, while each
 * failure shows a box and closes the dialog.
 */
#include "devices/cserverconfig.h"

#include "common/logging.h"
#include "common/recordtitle.h"
#include "devices/backupfile.h"
#include "ui_backup.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include "clientlib.h"
#include "devmgr.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>

using namespace ClientLib;

namespace {

constexpr quint16 kDevicePort = 8204;
// Name filter shared by the open and save choosers; it is stored as UTF-8 bytes and read back with
// QString::fromUtf8.
const char* const kFilter = "VRTQ配置 (*.vqbk)";

// Whether a file's header can head a backup: the all-types value every
// export writes, or a set of the six resource kinds a restore picks from.
bool isBackupMask(quint32 mask)
{
    // The six kinds the restore buttons stand for. For example,
    // RESMASK(RES_USER)|RESMASK(RES_MODE) passes, while a mask with any bit outside these six,
    // other than RESMASK_ALL itself, fails.
    const quint32 kinds = quint32(RESMASK(RES_WALL) | RESMASK(RES_SIGNAL) | RESMASK(RES_MODE) | RESMASK(RES_ACCESS)
                                  | RESMASK(RES_USER) | RESMASK(RES_MDEV));
    return mask == quint32(RESMASK_ALL) || (mask != 0 && (mask & ~kinds) == 0);
}

// A function-local static, so one hook is shared by every dialog. It starts empty, and exitAfter
// then falls back to QCoreApplication::exit.
CServerConfig::ExitFunction& exitFunction()
{
    static CServerConfig::ExitFunction exit;
    return exit;
}

} // namespace

// m_backupData is allocated here and deleted in the destructor. It stays empty until ChooseFile
// reads a file.
CServerConfig::CServerConfig(const QString& deviceIp, QWidget* parent)
    : QDialog(parent), ui(new Ui::Backup), m_backupData(new QByteArray), m_deviceIp(deviceIp)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CServerConfig::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CServerConfig::BtnCancel);
    connect(ui->pushButton_File, &QPushButton::clicked, this, &CServerConfig::ChooseFile);
}

CServerConfig::~CServerConfig()
{
    delete m_backupData;
    delete ui;
}

void CServerConfig::setExitFunction(ExitFunction exit)
{
    // Passing an empty function empties the hook again, which restores the default exit.
    exitFunction() = std::move(exit);
}

void CServerConfig::setMode(const QString& title)
{
    // The data server whose configuration goes out or comes in.
    setWindowTitle(RecordTitle::of(title, m_deviceIp));
    // BtnOk compares m_mode with the same three literals. Any other title leaves the buttons as
    // designed and makes OK do nothing.
    m_mode = title;
    if (title == QStringLiteral("导出配置")) {
        ui->widget->hide();
        ui->groupBox->setTitle(QStringLiteral("备份资源类型"));
        selectAllOnly();
    } else if (title == QStringLiteral("还原配置")) {
        ui->groupBox->setTitle(QStringLiteral("还原资源类型"));
        // While All is checked the six type buttons are disabled, so that maskFromButtons, which
        // tests All first, cannot be contradicted by them. The lambda acts on the clicked argument
        // rather than on the button's state.
        connect(ui->radioButton_All, &QRadioButton::clicked, this, [this](bool checked) {
            const QList<QRadioButton*> types = {ui->radioButton_Usr, ui->radioButton_Seat, ui->radioButton_Mode,
                                                ui->radioButton_Access, ui->radioButton_Signal,
                                                ui->radioButton_MulDev};
            for (QRadioButton* b : types)
                b->setEnabled(!checked);
        });
        // A group of its own for each, not exclusive: several types can be
        // picked, and each unpicked again.
        const QList<QRadioButton*> all = ui->groupBox->findChildren<QRadioButton*>();
        // This also covers radioButton_All, so All can be unchecked by clicking it again.
        for (QRadioButton* b : all) {
            auto* group = new QButtonGroup(this);
            group->setExclusive(false);
            group->addButton(b);
        }
    } else if (title == QStringLiteral("重置配置")) {
        ui->widget->hide();
        ui->groupBox->setTitle(QStringLiteral("重置资源类型"));
        selectAllOnly();
    }
}

// In export and reset modes only All can be picked, so maskFromButtons always returns RESMASK_ALL
// there.
void CServerConfig::selectAllOnly()
{
    ui->radioButton_All->setChecked(true);
    const QList<QRadioButton*> all = ui->groupBox->findChildren<QRadioButton*>();
    for (QRadioButton* b : all) {
        if (b != ui->radioButton_All)
            b->setEnabled(false);
    }
}

int CServerConfig::maskFromButtons() const
{
    // All wins over any type buttons that are also checked.
    if (ui->radioButton_All->isChecked())
        return RESMASK_ALL;
    const QList<QPair<QRadioButton*, int>> types = {
        {ui->radioButton_Usr, RESMASK(RES_USER)},     {ui->radioButton_Mode, RESMASK(RES_MODE)},
        {ui->radioButton_MulDev, RESMASK(RES_MDEV)},  {ui->radioButton_Signal, RESMASK(RES_SIGNAL)},
        {ui->radioButton_Seat, RESMASK(RES_WALL)},    {ui->radioButton_Access, RESMASK(RES_ACCESS)},
    };
    // With nothing checked the result is 0. For example, Usr and Mode checked give
    // RESMASK(RES_USER)|RESMASK(RES_MODE).
    int mask = 0;
    for (const auto& t : types) {
        if (t.first->isChecked())
            mask |= t.second;
    }
    return mask;
}

void CServerConfig::applyMask(quint32 mask)
{
    if (mask == quint32(RESMASK_ALL)) {
        if (!ui->radioButton_All->isChecked()) {
            // setChecked does not emit clicked, so the signal is raised by hand to make the
            // restore-mode lambda disable the type buttons.
            emit ui->radioButton_All->clicked(true);
            ui->radioButton_All->setChecked(true);
        }
        return;
    }
    const QList<QPair<QRadioButton*, int>> types = {
        {ui->radioButton_Seat, RESMASK(RES_WALL)},    {ui->radioButton_Signal, RESMASK(RES_SIGNAL)},
        {ui->radioButton_Mode, RESMASK(RES_MODE)},    {ui->radioButton_Access, RESMASK(RES_ACCESS)},
        {ui->radioButton_Usr, RESMASK(RES_USER)},     {ui->radioButton_MulDev, RESMASK(RES_MDEV)},
    };
    // Buttons are only ever checked here, never unchecked, so earlier picks stay. If All is
    // already checked, these checks do not change maskFromButtons' result.
    for (const auto& t : types) {
        if (mask & quint32(t.second))
            t.first->setChecked(true);
    }
}

void CServerConfig::ChooseFile()
{
    MessageBoxes::FileRequest request;
    request.parent = this;
    request.mode = MessageBoxes::FileRequest::Open;
    request.defaultSuffix = QStringLiteral("vqbk");
    request.nameFilter = QString::fromUtf8(kFilter);
    // As the chooser reports a missing file and opens again, a cancel after
    // that leaves the missing file's path, which then fails to open.
    QString path;
    // Loops until the chooser is cancelled or returns a path that exists.
    for (;;) {
        const QString chosen = MessageBoxes::chooseFile(request);
        if (chosen.isEmpty())
            break;
        path = chosen;
        if (QFile::exists(path))
            break;
        MessageBoxes::missingFile(this, path);
    }
    if (path.isEmpty()) {
        qCDebug(lcDevices) << "检索取消,未搜索到文件！";
        return;
    }
    // The path shown is always that of the payload held, so that "确认"
    // restores the file on screen; a file that fails to read changes neither.
    QFile file(path);
    // Files over BackupFile::kMaxFileBytes are refused before any byte is read.
    if (file.size() > BackupFile::kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDevices) << "配置文件无法读取：" << file.size() << "字节" << file.errorString();
        tell(QStringLiteral("读取配置失败!"));
        return;
    }
    const BackupFile::Reading reading = BackupFile::read(file, BackupFile::kMaxFileBytes);
    if (reading.status != BackupFile::Status::Read) {
        qCWarning(lcDevices) << "配置文件无法读取：" << file.size() << "字节" << file.errorString();
        tell(QStringLiteral("读取配置失败!"));
        return;
    }
    // Any file is bytes after a header; one whose header no backup has is
    // not sent to the data server.
    if (reading.mask && !isBackupMask(*reading.mask)) {
        qCWarning(lcDevices).noquote() << "不是配置备份文件，文件头：" << QString::number(*reading.mask, 16);
        tell(QStringLiteral("读取配置失败！"));
        return;
    }
    if (reading.mask)
        applyMask(*reading.mask);
    *m_backupData = reading.payload;
    qCDebug(lcDevices) << "配置文件数据大小：" << m_backupData->size();
    // An empty payload clears the path shown and warns, and restoreConfig later refuses it.
    ui->lineEdit->setText(m_backupData->isEmpty() ? QString() : path);
    if (m_backupData->isEmpty())
        tell(QStringLiteral("读取配置失败!"));
}

void CServerConfig::BtnOk()
{
    if (m_mode == QStringLiteral("导出配置"))
        exportConfig();
    else if (m_mode == QStringLiteral("重置配置"))
        resetConfig();
    else if (m_mode == QStringLiteral("还原配置"))
        restoreConfig();
}

void CServerConfig::BtnCancel()
{
    close();
}

void CServerConfig::tell(const QString& text)
{
    // A null parent, so the box does not depend on the dialog, which may close right after it.
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("确定"));
}

void CServerConfig::failAndClose(const QString& text)
{
    tell(text);
    close();
}

void CServerConfig::exportConfig()
{
    MessageBoxes::FileRequest request;
    request.mode = MessageBoxes::FileRequest::Save;
    request.caption = tr("保存配置");
    // The default name is the current time, for example 20240101093000.vqbk.
    request.selectFile = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"))
        + QStringLiteral(".vqbk");
    request.nameFilter = QString::fromUtf8(kFilter);
    // The file is chosen before connecting, so a cancel opens no connection.
    const QString path = MessageBoxes::chooseFile(request);
    if (path.isEmpty())
        return;
    if (!DevMgr::getInstance()->connectTcpServer(m_deviceIp, kDevicePort)) {
        failAndClose(QStringLiteral("操作失败"));
        return;
    }
    const int mask = maskFromButtons();
    QByteArray payload;
    if (!DevMgr::getInstance()->Backups(mask, payload)) {
        failAndClose(QStringLiteral("操作失败"));
        return;
    }
    // The logged size is the size of the file: header plus payload.
    qCDebug(lcDevices) << "备份数据大小：" << payload.size() + BackupFile::kMaskBytes;
    if (!writeBackup(path, quint32(mask), payload)) {
        failAndClose(QStringLiteral("操作失败"));
        return;
    }
    MessageBoxes::Box box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("提示");
    box.text = QStringLiteral("保存成功！");
    box.buttons.append({QStringLiteral("确定"), QMessageBox::AcceptRole});
    box.defaultButton = 0;
    MessageBoxes::ask(box);
    close();
}

bool CServerConfig::writeBackup(const QString& path, quint32 mask, const QByteArray& payload)
{
    // QSaveFile writes to a temporary file until commit, so a failure leaves any existing file at
    // path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcDevices) << "备份文件无法创建：" << file.errorString();
        return false;
    }
    // The backup holds the users and their passwords: the owner's alone.
    const QByteArray head = BackupFile::header(mask);
    // The && chain stops at the first failed step, and the later writes then do not happen.
    const bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(head) == head.size() && file.write(payload) == payload.size() && file.commit();
    if (!written) {
        qCWarning(lcDevices) << "备份文件写入失败：" << file.errorString();
        file.cancelWriting();
    }
    return written;
}

void CServerConfig::resetConfig()
{
    if (!DevMgr::getInstance()->connectTcpServer(m_deviceIp, kDevicePort)) {
        failAndClose(QStringLiteral("重置配置失败"));
        return;
    }
    const int mask = maskFromButtons();
    QByteArray nothing;
    // The reset is a Restore with an empty payload. It counts as done only when the mask is
    // RESMASK_ALL, which selectAllOnly ensures in this mode, and the reboot is accepted.
    if (!DevMgr::getInstance()->Restore(mask, &nothing) || mask != RESMASK_ALL
        || !DevMgr::getInstance()->reboot()) {
        failAndClose(QStringLiteral("重置配置失败"));
        return;
    }
    qCDebug(lcDevices) << "应用程序重启中........";
    exitAfter(QStringLiteral("设备重置成功，程序退出，请稍后重启程序"));
}

void CServerConfig::restoreConfig()
{
    // Checked before connecting, so a missing file opens no connection.
    if (m_backupData->isEmpty()) {
        tell(QStringLiteral("读取配置失败！"));
        return;
    }
    if (!DevMgr::getInstance()->connectTcpServer(m_deviceIp, kDevicePort)) {
        failAndClose(QStringLiteral("操作失败"));
        return;
    }
    // The operator's choice of types, not the file's header.
    if (!DevMgr::getInstance()->Restore(maskFromButtons(), m_backupData)
        || !DevMgr::getInstance()->reboot()) {
        failAndClose(QStringLiteral("还原配置失败"));
        return;
    }
    qCDebug(lcDevices) << "设备正在进行重启中........";
    exitAfter(QStringLiteral("配置还原成功，程序退出，请稍后重启程序"));
}

// The box comes first, so the message is shown before the exit is requested.
void CServerConfig::exitAfter(const QString& text)
{
    tell(text);
    if (exitFunction())
        exitFunction()(0);
    else
        QCoreApplication::exit(0);
    // QCoreApplication::exit only asks the event loop to end and returns, so the dialog still
    // closes.
    close();
}
