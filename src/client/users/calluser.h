#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QUuid>
#include <QWidget>

namespace Ui {
class CAllUser;
}

class QResizeEvent;
class QShowEvent;

// The users and rights page. On the left the installation's users: search,
// create, edit and delete them. On the right, in the scroll area, the rights
// of the user picked, saved with "权限保存".
//
// The page keeps its own lists of every record it shows or changes (the
// library's caches are not used); each show reloads them when the server
// is there.
class CAllUser : public QWidget
{
    Q_OBJECT

public:
    explicit CAllUser(QWidget* parent = nullptr);
    ~CAllUser() override;

    // The load after login.
    void reloadAll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void executeComplexOpt();
    void userListSearch();
    void clickRecoveryProperty();
    void Button_NewCreate();
    void Button_Edit();
    void Button_Delete();
    void createNewUserRes(ClientLib::USER_RESOURE userRes);
    void editUserRes(ClientLib::USER_RESOURE userRes);

private:
    void addUserRow(QString name, int level, QUuid id);
    void fillUserTable();
    void clearUserTable();
    void freeResources();

    // The six list calls, each into its own list.
    void fetchAll();
    // What a show does before the refresh runs, and the refresh queued.
    void startRefresh();
    void setRightsShown(bool shown);
    void setUserButtonsEnabled(bool enabled);
    int userIndex(const QUuid& id) const;
    // True when a user other than `id` may still log in.
    bool otherSystemAdmin(const QUuid& id) const;

    // A dialog or box of the page is open: its selection must stay put, so
    // a show meanwhile only marks the refresh as due, and it runs after.
    void beginModal();
    void endModal();
    class ModalScope;

    Ui::CAllUser* ui;
    RecordList<ClientLib::USER_RESOURE> m_users;
    RecordList<ClientLib::ACCESS_RESOURCE> m_accesses;
    RecordList<ClientLib::MDEV_RESOURCE> m_mdevs;
    RecordList<ClientLib::SIGNAL_RESOURCE> m_signals;
    RecordList<ClientLib::tagWALL_RESOURCE> m_walls;
    RecordList<ClientLib::MODE_RESOURCE> m_modes;

    int m_modalDepth = 0;
    bool m_refreshDue = false;
};
