#pragma once

#include "clientlib.h"
#include "common/recordlist.h"

#include <QMap>
#include <QStringList>
#include <QUuid>
#include <QWidget>

namespace Ui {
class CAllUser;
}

class CurrentRowFollower;
class QCheckBox;
class QHideEvent;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QTableWidgetItem;
class QTreeWidget;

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

    // Before the page goes (logout, exit): rights edits not yet saved are
    // asked about. False when the operator stays with them.
    bool confirmLeave();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The viewports of the audio trees and the area table.
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void executeComplexOpt();
    void userListSearch();
    void clickRecoveryProperty();
    void Button_NewCreate();
    void Button_Edit();
    void Button_Delete();
    void saveAccess();
    void createNewUserRes(ClientLib::USER_RESOURE userRes);
    void editUserRes(ClientLib::USER_RESOURE userRes);
    void accessPageRefresh();
    void signalAddHightAc();
    void signalAddLowAc();
    void signalAddNoAc();
    void audioAddAccess();
    void audioRemoveAccess();
    void wallAddAccess();
    void wallRemoveAccess();
    void wallClearAccess();
    void clickComboboxChange();
    void clickWallCheckbox();
    void clickCheckbox();
    void selectedWallChange(int index);

public:
    // The named channels of an audio device's block of `extLen` bytes, by
    // channel number. Reading stops, with a log line, at the first entry
    // that does not fit; what was read before it stands.
    static QMap<int, QString> parseAudioChannels(int channelCount, const char* ext, int extLen);

private:
    // ---- the rights half
    void addSignalItem(ClientLib::SIGNAL_RESOURCE* sig, QTreeWidget* tree);
    void addAudioChannelItem(ClientLib::MDEV_RESOURCE* dev, int channel, QTreeWidget* tree);
    void moveSignals(QTreeWidget* from, QTreeWidget* to);
    void moveAudioChannels(QTreeWidget* from, QTreeWidget* to);
    void filterSignalTree(QPushButton* find, QPushButton* reset, QLineEdit* edit, QTreeWidget* tree);
    void filterAudioTree(QPushButton* find, QPushButton* reset, QLineEdit* edit, QTreeWidget* tree);
    void fillAreaCombos(int row, ClientLib::tagWALL_RESOURCE* wall);
    void fitRightsColumns();
    void clearRights();
    void setupRights();
    ClientLib::tagWALL_RESOURCE* wallOfRow(int row) const;
    ClientLib::ACCESS_RESOURCE* accessOf(const QUuid& userId) const;
    // The id of the user of the table's current row, null for none, for a
    // system administrator or a built-in account, whose rights are not
    // edited.
    QUuid currentRightsUser() const;
    // The record the page saves: what the trees and the table show, and the
    // bits and entries of `old` that they do not.
    ClientLib::ACCESS_RESOURCE buildAccess(const QUuid& userId, const ClientLib::ACCESS_RESOURCE* old) const;
    // What "权限保存" does for the user whose rights the area holds: true
    // when the server took them.
    bool saveRights();
    // The rights the area shows, in an order of their own, for telling
    // whether they were edited.
    QStringList rightsOnScreen() const;
    bool rightsEdited() const;
    // Rights edits about to be dropped: asked about first. True when the
    // page may go on (saved, dropped or none), false to stay with them.
    bool settleRights();
    // The page was left for another tab with rights edits unsaved.
    void leftWithEdits();
    // Brings the page's tabs back to the front.
    void bringToFront();

    // ---- the user the page shows
    // The highlight came onto a user's row however it moved (or its row was
    // clicked where it stood): unsaved rights of another user are asked
    // about first, and kept, the highlight goes back to their user.
    void userChosen(QTableWidgetItem* item);
    void backToShownUser();
    // The page shows no user: nothing on the right, nothing to act on.
    void showNoUser();
    // The row the user buttons act on: the highlighted one, once a move of
    // the highlight not yet followed has been, when it is in sight and
    // holds the user the page shows. Null otherwise.
    QTableWidgetItem* shownRow();
    QString userName(const QUuid& id) const;
    // The rights half's title names the user whose rights it holds.
    void updateRightsTitle();

    void addUserRow(QString name, int level, QUuid id);
    void fillUserTable();
    void clearUserTable();
    void freeResources();

    // The six list calls, each into its own list.
    void fetchAll();
    // What a show does before the refresh runs, and the refresh queued.
    void startRefresh();
    void setRightsShown(bool shown);
    // Edit and Delete; "权限保存" goes with the rights area, which holds
    // the only thing it saves.
    void setUserButtonsEnabled(bool enabled);
    int userIndex(const QUuid& id) const;
    // True when a user other than `id` may still log in.
    bool otherSystemAdmin(const QUuid& id) const;
    // Every user's name: a new or renamed user may not take one.
    QStringList userNames() const;
    // True for the account this console is logged in with.
    bool isLoggedInUser(const QUuid& id) const;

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

    // Wall-area table row to the check box in its first column.
    QMap<int, QCheckBox*> m_rowChecks;

    CurrentRowFollower* m_follower = nullptr;
    // The user whose row the page took (null: none): always the table's
    // current row, in sight.
    QUuid m_shownUser;

    int m_modalDepth = 0;
    bool m_refreshDue = false;

    // The user whose rights the area holds (null: none loaded), and what
    // it showed when loaded or last saved.
    QUuid m_rightsUser;
    QStringList m_rightsLoaded;
    // The operator came back to edits kept: the next show reloads nothing.
    bool m_keepOnShow = false;
};
