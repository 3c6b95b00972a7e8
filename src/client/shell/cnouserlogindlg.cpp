#include "shell/cnouserlogindlg.h"

#include "platform/accesscode.h"
#include "shell/cvelmorant.h"
#include "tessafoldmanage.h"
#include "ui_cnlogin.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QShortcut>

CNoUserLoginDlg::CNoUserLoginDlg(QWidget* parent) : QDialog(parent), ui(new Ui::CNLogin)
{
    ui->setupUi(this);
    m_mainWindow = nullptr;
    DialogConventions::frame(this, ui->pushButton, Qt::WindowStaysOnTopHint);
    auto* back = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F12")), this);
    connect(back, &QShortcut::activated, this, &CNoUserLoginDlg::shortcutNotify);
    connect(ui->pushButton, &QPushButton::clicked, this, &CNoUserLoginDlg::ClickLogin);
    setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
}

CNoUserLoginDlg::~CNoUserLoginDlg()
{
    delete ui;
    delete m_mainWindow;
}

void CNoUserLoginDlg::ClickLogin()
{
    // Read at each attempt: a code set or cleared meanwhile holds at once.
    if (!AccessCode::matches(AccessCode::load(), ui->editPwd->text())) {
        ui->editPwd->clear();
        MessageBoxes::warning(this, tr("警告"), tr("密码错误！"), tr("确认"));
        return;
    }
    // Logout comes back here: the next one at the console must type the code.
    ui->editPwd->clear();
    m_mainWindow = new CVelmorant();
    m_mainWindow->setNoUserMode();
    // Logout here leads back to the login dialog: shown first, so that a
    // window stays open while this one is put away.
    connect(m_mainWindow, &CVelmorant::signalLogOut, this, [this] {
        CVelmorant* window = m_mainWindow;
        m_mainWindow = nullptr;
        emit shortcutNotify();
        if (window)
            CVelmorant::release(window);
    });
    m_mainWindow->setWindowState(Qt::WindowMaximized);
    m_mainWindow->show();
    emit loginSucceed();
    close();
}
