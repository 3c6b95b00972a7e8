/*
 * Runs the first window of the client. The constructor fills the fields from "config.init".
 * Button_Login() checks the fields, connects, logs in, fetches every user's resources to find the
 * typed user, and opens the main window only for a system administrator. Each refusal after the
 * button is disabled goes through refuse(), so the button comes back. Ctrl+F12 and the device-only
 * dialog's signals swap which of the two dialogs is shown, and Button_LogOut() brings this dialog
 * back when the main window logs out.
 */
#include "shell/clogindlg.h"

#include "clientlib.h"
#include "platform/userdataprotection.h"
#include "shell/cnouserlogindlg.h"
#include "shell/cvelmorant.h"
#include "tessafoldmanage.h"
#include "ui_clogindlg.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>

namespace {

// Keys of the last admitted login in "config.init"; they are written only after admission, never
// for a refused attempt.
const QString kHost = QStringLiteral("serverHost");
const QString kPort = QStringLiteral("serverPort");
const QString kUser = QStringLiteral("userName");
const QString kPassword = QStringLiteral("userPassword");

// A first start reaches for nothing beyond this machine.
const QString kDefaultHost = QStringLiteral("127.0.0.1");
constexpr int kDefaultPort = 8200;
const QString kDefaultUser = QStringLiteral("admin");

// Only a system administrator may log in.
bool admitted(const ClientLib::USER_RESOURE& user)
{
    return user.level == ClientLib::USER_LEVEL_SYSADMIN;
}

} // namespace

CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent), ui(new Ui::CLoginDlg)
{
    ui->setupUi(this);
    m_mainWindow = nullptr;
    // Made without a parent, as its own top-level window; the destructor deletes it explicitly.
    m_noUserDlg = new CNoUserLoginDlg();
    DialogConventions::frame(this, ui->btnLogin);
    connect(ui->btnLogin, &QPushButton::clicked, this, &CLoginDlg::Button_Login);
    auto* deviceOnly = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F12")), this);
    deviceOnly->setAutoRepeat(true);
    connect(deviceOnly, &QShortcut::activated, this, &CLoginDlg::shortcutLogin);
    connect(m_noUserDlg, &CNoUserLoginDlg::shortcutNotify, this, &CLoginDlg::showDialog);
    // After a device-only login this dialog is already hidden by shortcutLogin(); closing it keeps
    // it from being shown again by anything but showDialog().
    connect(m_noUserDlg, &CNoUserLoginDlg::loginSucceed, this, &QWidget::close);

    m_settings = new QSettings(QStringLiteral("config.init"), QSettings::IniFormat);
    m_settings->setIniCodec("utf-8");
    ui->editHost->setText(m_settings->value(kHost, kDefaultHost).toString());
    ui->spinBoxPort->setValue(m_settings->value(kPort, kDefaultPort).toInt());
    ui->lineEditUsername->setText(m_settings->value(kUser, kDefaultUser).toString());
    // A value this user cannot open leaves the field empty.
    QString password;
    UserDataProtection::unprotect(m_settings->value(kPassword).toString(), &password);
    ui->lineEditPassword->setText(password);
}

CLoginDlg::~CLoginDlg()
{
    // m_mainWindow is nulled whenever it is released at logout, so this deletes only a window
    // still open.
    delete m_mainWindow;
    delete m_noUserDlg;
    delete m_settings;
    delete ui;
}

void CLoginDlg::refuse(const QString& text)
{
    MessageBoxes::warning(nullptr, tr("提示"), text, tr("确定"));
    ui->btnLogin->setEnabled(true);
}

void CLoginDlg::Button_Login()
{
    const QString host = ui->editHost->text();
    const quint16 port = quint16(ui->spinBoxPort->value());
    const QString password = ui->lineEditPassword->text();
    const QString userName = ui->lineEditUsername->text();
    // Both checks come before the button is disabled, so they return without refuse().
    if (host.isEmpty()) {
        MessageBoxes::warning(nullptr, tr("提示"), tr("服务器地址为空！"), tr("确定"));
        return;
    }
    if (userName.isEmpty()) {
        MessageBoxes::warning(nullptr, tr("提示"), tr("用户名为空！"), tr("确定"));
        return;
    }
    // Disabled for the whole attempt: every later failure re-enables it through refuse(); a
    // success leaves it disabled until Button_LogOut().
    ui->btnLogin->setEnabled(false);

    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->connectTcpServer(host, port)) {
        refuse(tr("连接服务器失败！"));
        return;
    }
    if (!lib->userLogin(userName, password)) {
        refuse(tr("用户登录失败！"));
        return;
    }
    // From here the server holds a session for this user: an attempt that
    // stops short of the main window ends it again.
    auto* users = new QVector<ClientLib::USER_RESOURE*>;
    // Frees the list and every entry on each return, the successful one too, so `chosen` points
    // into storage that lives only until this function returns.
    const auto freeUsers = qScopeGuard([&users] {
        qDeleteAll(*users);
        delete users;
    });
    if (!lib->getAllUserRes(users)) {
        lib->userLoginOut();
        refuse(tr("用户权限获取失败！"));
        return;
    }
    ClientLib::USER_RESOURE* chosen = nullptr;
    // Both the typed name and the typed password must match; the first matching entry wins. No
    // match is refused in the same way as a user who is not an administrator.
    for (ClientLib::USER_RESOURE* u : qAsConst(*users)) {
        if (u->password == password && u->name == userName) {
            chosen = u;
            break;
        }
    }
    if (!chosen || !admitted(*chosen)) {
        lib->userLoginOut();
        refuse(tr("用户权限不足！"));
        return;
    }

    // Reached only by an admitted user, so a refused login never overwrites the remembered data.
    m_settings->setValue(kHost, host);
    m_settings->setValue(kPort, int(port));
    m_settings->setValue(kUser, userName);
    // Never the clear password: a value that cannot be protected is not kept.
    m_settings->setValue(kPassword, UserDataProtection::protect(password));
    m_settings->sync();

    lib->setLogUsrRes(*chosen);
    m_mainWindow = new CVelmorant();
    m_mainWindow->initAfterLogin(host, chosen);
    connect(m_mainWindow, &CVelmorant::signalLogOut, this, &CLoginDlg::Button_LogOut);
    m_mainWindow->showMaximized();
    // Hidden, not closed: Button_LogOut() shows this same dialog again.
    hide();
}

void CLoginDlg::shortcutLogin()
{
    // As in Button_LogOut(), the other dialog is shown before this one is hidden.
    m_noUserDlg->show();
    hide();
}

void CLoginDlg::showDialog()
{
    show();
    m_noUserDlg->hide();
}

void CLoginDlg::Button_LogOut()
{
    ui->btnLogin->setEnabled(true);
    // Shown before the main window is hidden, so that a window stays open.
    show();
    if (m_mainWindow) {
        // release() hides the window, deletes it later and clears the library's caches once it is
        // destroyed. Nulling the pointer keeps the destructor from deleting it a second time.
        CVelmorant::release(m_mainWindow);
        m_mainWindow = nullptr;
    }
}
