#pragma once

#include "clientlib.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CAddShowWallDlg;
class CWallView;
class QAction;
class QMenu;

// The layout editor of a wall group: a dotted grid of rows × columns cells
// in which each wall of the group is a tile at its (posRow, posCol). Walls
// are added to empty cells, deleted and moved one cell at a time from the
// context menu, which acts on what the right-click points at: the tile
// under it (selected by that press) is deleted or moved, an empty cell is
// offered only "添加显示墙". A cell holds one wall, so an add or a move onto
// a taken cell is refused with a box. Nothing reaches the server from here:
// every edit is kept in the operation list, which the wall-group page sends
// on "保存配置".
class CPainterView : public QWidget
{
    Q_OBJECT

public:
    using Operation = QPair<ClientLib::WALL_RESOURCE, int>;

    // A cell of the grid, counted from 0; -1 where a point lies in none.
    struct Cell
    {
        int row = -1;
        int col = -1;
    };

    explicit CPainterView(QWidget* parent = nullptr);
    ~CPainterView() override;

    // The library's wall-group cache (not owned).
    void setGroupList(QVector<ClientLib::tagGROUP_RESOURCE*>* groups);
    // The edits in the order they were made, then every untouched wall of
    // the group shown as a modify. The editor's own list: not to be deleted.
    QList<Operation>* getGroupAllOptWallRes();
    void clearOptList();
    // Puts these edits in place of the list: what the next save sends again.
    void setOptList(const QList<Operation>& operations);
    // Whether the list holds anything for the next save: an edit, or one the
    // server refused. A move and its move back count as edits.
    bool hasEdits() const { return !m_optList->isEmpty(); }
    // The edits made so far (with those the server refused), in order.
    const QList<Operation>& operations() const { return *m_optList; }
    // The walls with a tile that the video-wall cache does not hold and that
    // are not added here, waiting for a save: as the server's walls were
    // last read, they are gone.
    QList<QUuid> uncachedWalls() const;
    // A wall the server no longer has: its tile and its edits go.
    void dropWall(const QUuid& id);

    Cell cellAt(const QPoint& p) const;
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_cols; }
    QUuid currentGroup() const { return m_curGroupId; }
    // The tiles and the editor's copies of their walls.
    const QMap<CWallView*, ClientLib::WALL_RESOURCE>& walls() const { return *m_wallMap; }
    // The context menu (for tests, which cannot click in a running menu).
    QMenu* wallMenu() const { return m_menu; }
    // The add-wall dialog last opened, or null.
    CAddShowWallDlg* addDialog() const { return m_addDlg; }

Q_SIGNALS:
    void notifyResetGrid();

public Q_SLOTS:
    void setColumn(QString column);
    void setRow(QString row);
    void viewReset();
    void showGroupAllWall(QUuid resid);
    void destroyAllWall();

private Q_SLOTS:
    void addShowWall();
    void removeShowWall();
    void resumeWall();
    void moveUpWall();
    void moveDownWall();
    void moveLeftWall();
    void moveRightWall();
    void showSingleWall(ClientLib::WALL_RESOURCE res);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTile(int row, int col, QWidget* tile);
    void placeAllTiles();
    CWallView* selectedWall() const;
    // Selects the wall a press at p picks in its cell; that tile, or null
    // when no wall of the cell can be picked (none cached yet).
    CWallView* selectAt(const QPoint& p);
    // The tile under p (a press on its label lands on the tile), or null.
    CWallView* tileAt(const QPoint& p) const;
    // The tile the menu's delete and moves act on: the one the last
    // right-click pointed at and selected, while it is still there.
    CWallView* menuTarget() const;
    // Offers what the menu can do on what the right-click points at.
    void offerMenuFor(const QPoint& p);
    // Moves the menu's wall to the position `step` gives for its own.
    void moveSelected(void (*step)(ClientLib::WALL_GEOMETRY&, int rows, int cols));
    // The wall in that cell (counted from 1) other than the one of `except`, or null.
    const ClientLib::WALL_RESOURCE* wallAt(int posRow, int posCol, const CWallView* except) const;
    // Tells the operator that an add or a move found the cell taken.
    static void refuseTakenCell(const ClientLib::WALL_RESOURCE& held, const QString& what);
    static int countFrom(const QString& text);
    ClientLib::tagGROUP_RESOURCE* group(const QUuid& id) const;

    int m_cols = 5;
    int m_rows = 5;
    QMenu* m_menu = nullptr;
    CAddShowWallDlg* m_addDlg = nullptr;
    int m_pressedRow = -1;
    int m_pressedCol = -1;
    QPointer<CWallView> m_menuTarget;
    QAction* m_addAction = nullptr;
    QAction* m_removeAction = nullptr;
    QMenu* m_moveMenu = nullptr;
    QList<Operation>* m_optList = nullptr;
    QMap<CWallView*, ClientLib::WALL_RESOURCE>* m_wallMap = nullptr;
    QVector<ClientLib::tagGROUP_RESOURCE*>* m_groupList = nullptr;
    QUuid m_curGroupId;
};
