// Shots of the device settings dialogs: one device's settings as read from
// a device of the simulated demo installation, the batch settings with a
// few functions picked and as opened for two demo devices that differ, and
// the configuration dialog in its three modes, the restore one with a file
// chosen.

#include "shots.h"

#include "devices/cbatchset.h"
#include "devices/cserverconfig.h"
#include "devices/csetdev.h"
#include "widgets/messageboxes.h"

#include "devmgr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using Shots::shoot;

namespace {

// Answers the file chooser with one path.
class ChosenFile : public MessageBoxes
{
public:
    explicit ChosenFile(const QString& path) : m_path(path) { MessageBoxes::set(this); }
    ~ChosenFile() override { MessageBoxes::set(nullptr); }

protected:
    QString execFileDialog(const FileRequest&) override { return m_path; }

private:
    QString m_path;
};

// A device of the simulated demo installation, read as the device page
// reads it; false (said on stderr) when it cannot be.
bool readDemoDevice(const QString& address, DEVICE_ITEM* row)
{
    DevMgr* dev = DevMgr::getInstance();
    const bool read = qgetenv("VELMORANT_NETNS") == "1" && Shots::loginDialog()
        && dev->connectTcpServer(address, 8204) && dev->getNetCfg(0, row->netCfg) && dev->getDevInfo(row->devCfg)
        && dev->getVersionInfo(row->version);
    dev->closeConnection();
    if (!read)
        std::fprintf(stderr, "no simulated demo device at %s: no shot of its settings\n", qPrintable(address));
    return read;
}

} // namespace

VELMORANT_SHOTS(deviceSettings, 320, Shots::BothModes)
{
    // On the whole screen over the device management area, which opens them.
    if (Shots::screenMode() && Shots::mainWindow())
        Shots::showPage(0, 0);

    // The demo's KVM input node, read as the device page reads it.
    const QString address = QStringLiteral("127.0.0.41");
    DEVICE_ITEM row;
    const bool read = readDemoDevice(address, &row);
    if (read) {
        CSetDev settings;
        settings.setDevInfo(row.netCfg, row.devCfg);
        shoot(&settings, QStringLiteral("csetdev"));
    }

    QVector<DEVICE_ITEM> rows{row, row};
    CBatchSet batch(&rows);
    for (const char* name : {"BTN_VO", "BTN_VI", "BTN_Seats"})
        batch.findChild<QCheckBox*>(QLatin1String(name))->setChecked(true);
    batch.findChild<QComboBox*>(QStringLiteral("comboBox_Ochn"))->setCurrentText(QStringLiteral("2"));
    batch.findChild<QComboBox*>(QStringLiteral("comboBox_InPutType"))->setCurrentText(QStringLiteral("HDMI/DVI"));
    batch.findChild<QLineEdit*>(QStringLiteral("lineEdit_Ichn"))->setText(QStringLiteral("4"));
    shoot(&batch, QStringLiteral("cbatchset"));

    // Opened for the demo's two input nodes, which differ in KVM, input type
    // and input count.
    DEVICE_ITEM other;
    if (read && readDemoDevice(QStringLiteral("127.0.0.42"), &other)) {
        QVector<DEVICE_ITEM> differing{row, other};
        CBatchSet opened(&differing);
        shoot(&opened, QStringLiteral("cbatchset-differ"));
    }

    CServerConfig exporting(address);
    exporting.setMode(QStringLiteral("导出配置"));
    shoot(&exporting, QStringLiteral("cserverconfig-export"));

    // A backup of users and walls and seats.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20240518093012.vqbk"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromHex("21000000") + QByteArray(4096, '\x5a'));
    file.close();
    CServerConfig restoring(address);
    restoring.setMode(QStringLiteral("还原配置"));
    {
        ChosenFile chosen(path);
        restoring.ChooseFile();
    }
    shoot(&restoring, QStringLiteral("cserverconfig-restore"));

    CServerConfig resetting(address);
    resetting.setMode(QStringLiteral("重置配置"));
    shoot(&resetting, QStringLiteral("cserverconfig-reset"));
}
