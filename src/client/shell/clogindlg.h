#pragma once

#include <QDialog>

class CNoUserLoginDlg;
class CVelmorant;
class QSettings;

namespace Ui {
class CLoginDlg;
}

// The first window: server address, port, user and password. A login
// connects, logs in, admits only a system administrator, remembers the
// connection data in "config.init" (the password only in protected form)
// and opens the main window. Ctrl+F12 switches to the device-only entry.
class CLoginDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

public Q_SLOTS:
    void Button_Login();
    void shortcutLogin();
    void showDialog();
    void Button_LogOut();

private:
    // Ends a refused attempt: the box, then the button is usable again.
    void refuse(const QString& text);

    Ui::CLoginDlg* ui;
    CVelmorant* m_mainWindow;
    CNoUserLoginDlg* m_noUserDlg;
    QSettings* m_settings;
};
