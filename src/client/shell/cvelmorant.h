#pragma once

#include "clientlib.h"

#include <QMainWindow>

class QCloseEvent;
class QMoveEvent;
class QResizeEvent;
class QLabel;
class QSettings;

namespace Ui {
class CVelmorant;
}

// The console's main window: every page in nested tabs, the menus "登录(L)",
// "扩展工具(T)", "设置(S)" and "关于(A)", and the connection state in the
// status bar. After a server login initAfterLogin loads the trees and the
// pages; in device-only mode only the device page can be used.
class CVelmorant : public QMainWindow
{
    Q_OBJECT

public:
    explicit CVelmorant(QWidget* parent = nullptr);
    ~CVelmorant() override;

    // `user` stays the caller's; the window and the operation screen copy it.
    void initAfterLogin(QString host, ClientLib::USER_RESOURE*& user);
    void setNoUserMode();

    // Puts a window away after its logout: hidden now, deleted once control
    // is back in the event loop (the caller may be inside one of the
    // window's own signals), and the library's caches, which its pages point
    // into, cleared only after the window and its pages are gone.
    static void release(CVelmorant* window);

Q_SIGNALS:
    void signalLogOut();

public Q_SLOTS:
    void ActionExit();
    void ActionLogout();
    void ActionSet();
    void ActionMgr();
    void setStatusBar(bool state);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Edits a page holds unsaved are asked about before the window goes:
    // false when the operator stays with them.
    bool pagesLetGo();
    // Once the window system has placed the window restored from
    // maximised, it is moved and shrunk onto its screen.
    void fitLater();

    Ui::CVelmorant* ui;
    ClientLib::USER_RESOURE* m_user;
    bool m_firstNormal;
    QLabel* m_statusLabel;
    QSettings* m_settings;
    bool m_fitPending = false; // restored, not yet placed on its screen
    bool m_fitQueued = false;
};
