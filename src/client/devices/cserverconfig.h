#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;
class QByteArray;

namespace Ui {
class Backup;
}

// Export, restore or reset of the data server's configuration through a
// ".vqbk" file, by the mode given to setMode: "导出配置", "还原配置" or
// "重置配置". A restore or reset that succeeds reboots the data server and
// ends the console.
class CServerConfig : public QDialog
{
    Q_OBJECT

public:
    CServerConfig(const QString& deviceIp, QWidget* parent = nullptr);
    ~CServerConfig() override;

    void setMode(const QString& title);

    // What ends the console after a reset or restore; by default
    // QCoreApplication::exit. A test puts its own in place (null restores
    // the default).
    using ExitFunction = std::function<void(int)>;
    static void setExitFunction(ExitFunction exit);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();
    void ChooseFile();

private:
    void exportConfig();
    void resetConfig();
    void restoreConfig();
    // Writes the backup file whole or not at all; false after any failed
    // write, and then no file is left.
    bool writeBackup(const QString& path, quint32 mask, const QByteArray& payload);
    // The mask of the checked type buttons.
    int maskFromButtons() const;
    void applyMask(quint32 mask);
    void selectAllOnly();
    // The success box of a reset or restore, then the end of the console.
    void exitAfter(const QString& text);
    // A box with the title "提示" and the button "确定".
    static void tell(const QString& text);
    void failAndClose(const QString& text);

    Ui::Backup* ui;
    QString m_mode;
    QByteArray* m_backupData;
    QString m_deviceIp;
};
