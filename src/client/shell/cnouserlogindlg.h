#pragma once

#include <QDialog>

class CVelmorant;

namespace Ui {
class CNLogin;
}

// The device-only entry, reached from the login dialog with Ctrl+F12: the
// right access code opens the main window with only the device page usable,
// without a server login.
class CNoUserLoginDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CNoUserLoginDlg(QWidget* parent = nullptr);
    ~CNoUserLoginDlg() override;

Q_SIGNALS:
    void loginSucceed();
    // Back to the login dialog: Ctrl+F12 here, or the logout of the
    // device-only main window.
    void shortcutNotify();

public Q_SLOTS:
    void ClickLogin();

private:
    Ui::CNLogin* ui;
    CVelmorant* m_mainWindow;
};
