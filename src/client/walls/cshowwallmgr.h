#pragma once

#include "clientlib.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CurrentRowFollower;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class CShowWallMgr;
}

// The display wall page: a wall group's walls and seats, the chosen wall's
// type, name, size and unit resolution, its grid of cells fed by the device
// outputs that answered the discovery, and "应用", which saves the wall to
// the data server and writes its layout and roles to its devices. The form
// follows the highlighted wall however the highlight moved, says whose it
// is in its title, and "应用" writes the wall the form shows; edits not
// applied are asked about before the form changes wall, and dropped (said
// once) when the wall has been deleted elsewhere. Each list shows what its
// search field says, also after a refill.
class CShowWallMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CShowWallMgr(QWidget* parent = nullptr);
    ~CShowWallMgr() override;

    // After a login: the caches, the node list's menu and the first search.
    void initWallList();
    void initDevNodesList();
    // One device that answered the discovery: a row per video output.
    void BroadcastAddNodesList(QString ip);
    // Before the window goes (exit, logout, close): edits not applied are
    // asked about; false to stay.
    bool confirmLeave();

Q_SIGNALS:
    void notifyDestroyAllNodes();

public Q_SLOTS:
    void nextGroup();
    void prevGroup();
    void setSpliceWallList(int index);
    void spliceWallListSearch();
    void setSpliceWallInfo(QTableWidgetItem* item);
    void changeSpliceWallRowCol(QString text);
    void setEnableResolution(QString item);
    void clickApply();
    void devNodeListMenuShow(QPoint pos);
    void devNodeListUpdate();
    void devNodeListSearch();
    void executeComplexOpt();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillGroupCombo();
    void clearNodeList();
    void resetWallForm();
    void resetNodeStates();
    // Rows of a table shown when their text holds the search text.
    void searchTable(bool find, QLineEdit* edit, QTableWidget* table);
    // Line 2 of every row that belongs to a wall, and whether it may be dragged.
    void markNodeRows(const QUuid& editedWall);
    // The wall of that row shown, once the edits of the wall shown before
    // are settled; the highlight back on that one when the operator stays.
    void chooseWall(QTableWidgetItem* item);
    void backToShownWall();
    // The wall as "应用" would write it: `base` with what the form holds.
    ClientLib::tagWALL_RESOURCE formWall(const ClientLib::tagWALL_RESOURCE& base) const;
    // Whether the form holds anything "应用" has not written yet.
    bool hasEdits() const;
    // Before the form changes wall: true to go on (applied, or dropped),
    // false to stay with the edits. Edits are asked about only once the
    // server's walls have been read (now, unless `wallsRead`): a wall
    // deleted meanwhile is not asked about, it is gone.
    bool settleEdits(bool wallsRead = false);
    // Reads the server's walls into the cache; when that worked, the walls
    // it no longer has leave the list. False when it could not be read.
    bool readServerWalls();
    // The rows of walls the cache does not hold, out of the list.
    void dropGoneRows();
    // The wall the form shows is no longer in the cache (deleted on the
    // wall-group page or by another console): the form and its edits are
    // put away, and the operator told once, when there were edits or when
    // `told`. False while the wall is there.
    bool dropGoneWall(bool told);
    // "应用" on the wall the form shows; true when the server took it.
    bool applyShownWall();

    Ui::CShowWallMgr* ui;
    QMenu* m_nodeMenu = nullptr;
    // The library's caches: the vectors live as long as the library, their
    // records only until the next refill.
    QVector<ClientLib::tagGROUP_RESOURCE*>* m_wallGroups = nullptr;
    QVector<ClientLib::tagWALL_RESOURCE*>* m_videoWalls = nullptr;
    // The chosen group's walls by id: a cache refill (here or on the
    // wall-group page) frees the records, so no pointer is kept.
    QList<QUuid> m_groupWalls;
    // HDMI output of each master device, by address.
    QMap<QString, bool> m_hdmiByIp;
    CurrentRowFollower* m_follower = nullptr;
    // The group whose walls are listed.
    QUuid m_listedGroup;
    // The wall the form shows (null for none), and the form as it was shown.
    QUuid m_shownWall;
    ClientLib::tagWALL_RESOURCE m_shownForm;
    bool m_shownHdmi = false;
};
