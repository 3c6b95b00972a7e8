#pragma once

#include "clientlib.h"
#include "common/globaldef.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CGetImage1;
class CPingThread;
class QDialog;
class QImage;
class QShowEvent;
class QTreeWidgetItem;

namespace Ui {
class CInSignalResMgr;
}

// "输入信号源管理": the tree of signal groups and input signal sources that
// the data server holds, with new, edit, move, delete, new group, rename and
// the signals the search dialog found; on the right the chosen signal's
// details, whether its address answers a ping, and its live preview.
//
// The tree is built from the library's signal and signal-group caches; after
// every successful change the page edits those cached records itself, so
// that the caches, the server and the tree agree without a new download.
class CInputSignalResMgr : public QWidget
{
    Q_OBJECT

public:
    // The records by the names they are registered under for queued signals.
    using SIGNAL_RESOURCE = ClientLib::SIGNAL_RESOURCE;
    using GROUP_RESOURCE = ClientLib::GROUP_RESOURCE;

    explicit CInputSignalResMgr(QWidget* parent = nullptr);
    ~CInputSignalResMgr() override;

    // After a login: the preview settings, the library's caches, the tree.
    void setSettings(SETTINGS& info);
    SETTINGS settings() const { return m_settings; }
    // Creates the signals the search dialog appended to m_searchResults in
    // the group of the current item.
    void searchInfoInsertList();
    // The list the search dialog appends the found signals to; owned here.
    QList<SIGNAL_RESOURCE>* searchResults() const { return m_searchResults; }

public Q_SLOTS:
    void executeComplexOpt();
    void Button_NewCreate();
    void Button_Search();
    void Button_NewCreateGroup();
    void Button_Move();
    void Button_Delete();
    void Button_Edit();
    void createNewGroup(GROUP_RESOURCE groupres, QUuid parentID);
    void modifyGroupRes(QUuid newGroupID, QUuid newParentGroupID);
    void modifyGroupRes(QString newGroupName);
    void createNewSignalRes(SIGNAL_RESOURCE signalRes, QUuid groupID);
    void modifySignalRes(SIGNAL_RESOURCE signalRes);
    void clickRecoveryProperty();
    void SelectedItemChanged(QTreeWidgetItem* selectedItem);
    void showConnectState(SIGNAL_RESOURCE signalRes, bool isValid);
    void setVideoPreviewRatio();
    void updatePixmap(QImage& img);
    void previewState(bool isError);
    void setPreviewnFps(SETTINGS& info);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Keeps the tree still while a dialog or message box of the page is
    // open: a refresh asked for meanwhile runs once the last one has ended.
    class ModalScope;
    friend class ModalScope;
    // While the page itself rebuilds or rearranges the tree, the current
    // item it moves is not the operator's choice.
    class PlacingScope;
    friend class PlacingScope;

    // The details and the item buttons follow the current item however the
    // operator moved it: a click, a press dragged onto another item, a key,
    // or a group folded over it.
    void currentMoved();
    void groupCollapsed(QTreeWidgetItem* group);

    // The size, in label pixels, the preview frames are drawn at with the
    // chosen ratio; empty while the label has none.
    QSize previewSize() const;

    void buildTree();
    QTreeWidgetItem* findItemById(QUuid id);
    // Puts into the signal cache the signals the server keeps in no group
    // of the tree, which the tree walk does not reach.
    void adoptUngroupedSignals();

    // One delete request of a group's deletion.
    struct Removal {
        QUuid id;
        QUuid parentId; // the group that holds it
        const SIGNAL_RESOURCE* signal = nullptr; // the cached record, or
        const GROUP_RESOURCE* group = nullptr;   // the cached group
    };
    // What deleting the cached group `id` held by `parentId` sends, in order:
    // everything it holds, each group's contents before the group, and the
    // group itself last.
    QList<Removal> removalsOf(const QUuid& id, const QUuid& parentId);

    QTreeWidgetItem* makeItem(const QString& name, const QUuid& id, bool isSignal, bool withToolTip = true) const;
    static QUuid idOf(const QTreeWidgetItem* item);
    static bool isSignalItem(const QTreeWidgetItem* item);
    // The id of the item's parent group: its parent item's, or the root's.
    static QUuid parentIdOf(const QTreeWidgetItem* item);
    // The item a dialog's answer is about: the current item when it has
    // that id, else the first item with it.
    QTreeWidgetItem* itemFor(const QUuid& id);

    QVector<SIGNAL_RESOURCE*>* signalCache();
    QVector<GROUP_RESOURCE*>* groupCache();
    // The cached group `id` (its first record) freed and replaced by a copy of `group`.
    void replaceCachedGroup(const QUuid& id, const GROUP_RESOURCE& group);
    void appendLeaf(const QUuid& groupId, const QUuid& leafId, bool isGroup);
    static bool removeFirstLeaf(GROUP_RESOURCE& group, const QUuid& leafId);

    void openDialog(QDialog* dialog);
    void modalEnded();
    void requestRefresh();
    void warn(const QString& text);

    // The signal's name and type in the details, and a new reachability test.
    void showDetails(const SIGNAL_RESOURCE& signalRes);
    void startPing(const SIGNAL_RESOURCE& signalRes);
    void stopPreview();
    // No current item, no details, no preview; the item buttons disabled.
    void forgetCurrent();
    // "编辑", "移动" and "删除", which act on the current item.
    void setItemButtonsEnabled(bool enabled);
    // The current item, highlighted; without one, a word that the button
    // needs one.
    QTreeWidgetItem* pickedItem(const QString& action);
    void repaintTree();

    Ui::CInSignalResMgr* ui;
    CPingThread* m_pingThread = nullptr;
    CGetImage1* m_previewThread = nullptr;
    SIGNAL_RESOURCE m_curSignalRes;
    int m_previewRatio = 0;
    QList<SIGNAL_RESOURCE>* m_searchResults = nullptr;
    QVector<SIGNAL_RESOURCE*>* m_signalResList = nullptr;
    QVector<GROUP_RESOURCE*>* m_groupResList = nullptr;
    SETTINGS m_settings;

    QUuid m_detailsId;             // the signal the details show, its test done or not
    int m_modalDepth = 0;          // dialogs and boxes of the page now open
    int m_placing = 0;             // the page is moving the current item itself
    bool m_refreshPending = false; // a refresh waits for them to end
    QIcon m_folderIcon;
    QIcon m_signalIcon;
};
