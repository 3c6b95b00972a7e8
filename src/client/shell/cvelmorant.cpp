#include "shell/cvelmorant.h"

#include "devmgr.h"
#include "shell/cabout.h"
#include "shell/cmanager.h"
#include "shell/csystemset.h"
#include "common/globaldef.h"
#include "tessafoldmanage.h"
#include "ui_cvelmorant.h"
#include "widgets/customtabstyle.h"
#include "widgets/dialogconventions.h"
#include "widgets/screenfit.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QScreen>
#include <QTimer>

CVelmorant::CVelmorant(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::CVelmorant), m_statusLabel(nullptr)
{
    ui->setupUi(this);
    m_firstNormal = true;
    m_user = new ClientLib::USER_RESOURE;

    auto* actionSet = new QAction(tr("设置(S)"), this);
    auto* actionAbout = new QAction(tr("关于(A)"), this);
    ui->menubar->addAction(actionSet);
    ui->menubar->addAction(actionAbout);

    connect(ui->action_U, &QAction::triggered, this, &CVelmorant::ActionLogout);
    connect(ui->action_Q, &QAction::triggered, this, &CVelmorant::ActionExit);
    connect(ui->action_M, &QAction::triggered, this, &CVelmorant::ActionMgr);
    connect(actionSet, &QAction::triggered, this, &CVelmorant::ActionSet);
    connect(actionAbout, &QAction::triggered, this, [] { DialogConventions::newDialog<CAbout>()->exec(); });

    ui->tabWidget_sysmgr->setTabText(0, tr("设备管理"));
    ui->tabWidget_sysmgr->setTabText(1, tr("显示区域管理"));
    ui->tabWidget_sysmgr->setTabText(2, tr("用户管理"));
    ui->tabWidget_sysmgr->setTabText(3, tr("信号源管理"));

    CustomTabStyle::styleTabs(ui->tabWidget, 150, 30, false);
    CustomTabStyle::styleTabs(ui->tabWidget_sysmgr, 120, 50, true);
    CustomTabStyle::styleTabs(ui->tabWidget_ShowAreaMgr, 140, 25, false);
    CustomTabStyle::styleTabs(ui->tabWidget_UserMgr, 140, 25, false);
    CustomTabStyle::styleTabs(ui->tabWidget_SigResMgr, 140, 25, false);

    m_settings = new QSettings(QStringLiteral("systemset.init"), QSettings::IniFormat);
    m_settings->setIniCodec("utf-8");

    setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
}

CVelmorant::~CVelmorant()
{
    // The pages go first: they point into the library's caches, which are
    // cleared when the window reports itself destroyed (release()), and a
    // widget reports that before it deletes its children.
    delete ui->VelmorantWidget;
    delete m_user;
    delete m_settings;
    delete ui;
}

void CVelmorant::initAfterLogin(QString host, ClientLib::USER_RESOURE*& user)
{
    *m_user = *user;

    SETTINGS settings;
    settings.nFps = quint16(m_settings->value(QStringLiteral("nFps")).toUInt());
    settings.nIpcDecoLimit = quint16(m_settings->value(QStringLiteral("nIpcDecoLimit")).toUInt());
    settings.nPicDecoLimit = quint16(m_settings->value(QStringLiteral("nPicDecoLimit")).toUInt());

    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->updateEnumGroupRes(ClientLib::RES_WALL);
    lib->updateEnumGroupRes(ClientLib::RES_SIGNAL);

    ui->tab_device->initDevList();
    ui->tab_ShowArea->initGroupList();
    ui->tab_ShowWall->initWallList();
    ui->tab_AllUser->reloadAll();
    ui->tab_InSignalRes->setSettings(settings);
    ui->tab_OutSignalRes->reload();
    ui->tab_UserTempRights->refreshLists();
    ui->tab_opt->initResources(user, settings);

    DevMgr::getInstance()->getLoginHost(host);
    TessafoldManage::getInstance()->setAutoHeart();

    m_statusLabel = new QLabel(ui->statusbar);
    connect(TessafoldManage::getInstance(), &TessafoldManage::connectState, this, &CVelmorant::setStatusBar);
    m_statusLabel->setText(tr("用户：%1  状态：已连接   ").arg(m_user->name));
    ui->statusbar->addWidget(m_statusLabel, 0);
}

void CVelmorant::setNoUserMode()
{
    ui->tabWidget->setTabEnabled(1, false);
    for (int i = 1; i < ui->tabWidget_sysmgr->count(); ++i)
        ui->tabWidget_sysmgr->setTabEnabled(i, false);
}

void CVelmorant::release(CVelmorant* window)
{
    window->hide();
    connect(window, &QObject::destroyed, [] { TessafoldManage::getInstance()->clearEnumRes(); });
    window->deleteLater();
}

bool CVelmorant::pagesLetGo()
{
    return ui->tab_ShowArea->confirmLeave() && ui->tab_ShowWall->confirmLeave() && ui->tab_AllUser->confirmLeave();
}

void CVelmorant::closeEvent(QCloseEvent* event)
{
    if (!pagesLetGo()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CVelmorant::ActionExit()
{
    if (!pagesLetGo())
        return;
    TessafoldManage::getInstance()->userLoginOut();
    QCoreApplication::quit();
}

void CVelmorant::ActionLogout()
{
    if (!pagesLetGo())
        return;
    TessafoldManage::getInstance()->userLoginOut();
    // The caches are cleared once this window is gone (release()): its
    // pages hold pointers into them until then.
    emit signalLogOut();
}

void CVelmorant::ActionSet()
{
    auto* dialog = DialogConventions::newDialog<CSystemSet>();
    // By signature text: the pages' slots are theirs to declare.
    connect(dialog, SIGNAL(systemSetInfo(SETTINGS&)), ui->tab_opt, SLOT(setPreviewnFps(SETTINGS&)));
    connect(dialog, SIGNAL(systemSetInfo(SETTINGS&)), ui->tab_InSignalRes, SLOT(setPreviewnFps(SETTINGS&)));
    dialog->exec();
}

void CVelmorant::ActionMgr()
{
    DialogConventions::newDialog<CManager>()->exec();
}

void CVelmorant::setStatusBar(bool state)
{
    if (!m_statusLabel)
        return;
    m_statusLabel->setText(tr("用户：%1  状态：%2   ").arg(m_user->name, state ? tr("已连接") : tr("未连接")));
    m_statusLabel->repaint();
}

void CVelmorant::changeEvent(QEvent* event)
{
    // The window opens maximised; the first time it is restored it gets a
    // size of its own, after that it keeps whatever size it had. Either way
    // it then lies on the screen it is on.
    if (event->type() == QEvent::WindowStateChange && windowState() == Qt::WindowNoState) {
        if (m_firstNormal) {
            resize(1400, 640);
            m_firstNormal = false;
        }
        m_fitPending = true;
        fitLater();
    }
    QMainWindow::changeEvent(event);
}

void CVelmorant::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window system places a restored window when it likes, before or
    // after it tells the new state.
    if (m_fitPending)
        fitLater();
}

void CVelmorant::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_fitPending)
        fitLater();
}

void CVelmorant::fitLater()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        if (windowState() != Qt::WindowNoState) {
            m_fitPending = windowState() == Qt::WindowMaximized && m_fitPending;
            return;
        }
        // Done once the window system has placed it (it no longer covers
        // the screen as when maximised) and it lies on the screen; until
        // then each new place is fitted. After that the operator may move
        // it where he likes.
        if (!ScreenFit::fit(this) && frameGeometry() != screen()->availableGeometry())
            m_fitPending = false;
    });
}
