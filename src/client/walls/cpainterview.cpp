/*
 * Draws a wall group's grid and keeps one tile per wall, placed by its cell counted from 1.
 * showGroupAllWall builds the tiles from the library caches; presses go through cellAt, selectAt
 * and tileAt to pick a cell and a wall for the menu. Adds, deletes and moves change only the
 * editor's copies in m_wallMap and append an Operation to m_optList, which getGroupAllOptWallRes
 * completes for the page to send. destroyAllWall and dropWall discard tiles together with their
 * edits.
 */
#include "walls/cpainterview.h"

#include "common/logging.h"
#include "tessafoldmanage.h"
#include "walls/caddshowwalldlg.h"
#include "walls/cwallview.h"
#include "walls/gridlines.h"
#include "widgets/messageboxes.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace ClientLib;

namespace {

// Grid counts above this are not taken.
constexpr int kMaxCount = 32;

} // namespace

CPainterView::CPainterView(QWidget* parent)
    : QWidget(parent),
      m_optList(new QList<Operation>),
      m_wallMap(new QMap<CWallView*, WALL_RESOURCE>)
{
    // The add and remove actions and the move submenu are kept so that offerMenuFor can enable
    // them for each press.
    m_menu = new QMenu(this);
    m_addAction = m_menu->addAction(tr("添加显示墙"));
    connect(m_addAction, &QAction::triggered, this, &CPainterView::addShowWall);
    m_removeAction = m_menu->addAction(tr("删除显示墙"));
    connect(m_removeAction, &QAction::triggered, this, &CPainterView::removeShowWall);
    connect(m_menu->addAction(tr("复原")), &QAction::triggered, this, &CPainterView::resumeWall);
    QMenu* move = m_menu->addMenu(tr("移动"));
    m_moveMenu = move;
    connect(move->addAction(tr("向上移动")), &QAction::triggered, this, &CPainterView::moveUpWall);
    connect(move->addAction(tr("向下移动")), &QAction::triggered, this, &CPainterView::moveDownWall);
    connect(move->addAction(tr("向左移动")), &QAction::triggered, this, &CPainterView::moveLeftWall);
    connect(move->addAction(tr("向右移动")), &QAction::triggered, this, &CPainterView::moveRightWall);
}

CPainterView::~CPainterView()
{
    delete m_menu;
    // The add dialog has no parent, so it is deleted here or at the next add.
    delete m_addDlg;
    // The tiles are children and go with the editor.
    delete m_wallMap;
    delete m_optList;
}

void CPainterView::setGroupList(QVector<tagGROUP_RESOURCE*>* groups)
{
    m_groupList = groups;
}

tagGROUP_RESOURCE* CPainterView::group(const QUuid& id) const
{
    // Linear search of the library's group cache; null when no cache was set or the id is null.
    if (!m_groupList || id.isNull())
        return nullptr;
    for (tagGROUP_RESOURCE* g : qAsConst(*m_groupList))
        if (g->id == id)
            return g;
    return nullptr;
}

// ---------------------------------------------------------------- the grid

int CPainterView::countFrom(const QString& text)
{
    // toInt gives 0 for text that is no number, so "abc", "-3" and "40" all make the count 0,
    // which hides the grid lines and stops tile placement.
    const int n = text.toInt();
    return n < 0 || n > kMaxCount ? 0 : n;
}

void CPainterView::setRow(QString row)
{
    m_rows = countFrom(row);
    repaint();
    placeAllTiles();
}

void CPainterView::setColumn(QString column)
{
    m_cols = countFrom(column);
    repaint();
    placeAllTiles();
}

void CPainterView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(Qt::black), 3.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(0, 0, width() - 1, height() - 1));
    if (m_cols != 0 && m_rows != 0) {
        pen.setWidthF(2.0);
        painter.setPen(pen);
        GridLines::draw(painter, size(), m_rows, m_cols);
    }
    QWidget::paintEvent(event);
}

void CPainterView::placeTile(int row, int col, QWidget* tile)
{
    // Without a row or a column there are no cells to place in: the tiles
    // stay where they are until the grid has both again.
    if (m_rows <= 0 || m_cols <= 0)
        return;
    // A tile takes the middle three fifths of its cell: in a 500×300 view with 5 columns and 3
    // rows the cells are 100×100, so the tile at 0-based row 1, column 2 is set to x 220, y 120,
    // 60×60.
    const float h = float(double(height()) / m_rows);
    const float w = float(double(width()) / m_cols);
    const float mx = w / 5;
    const float my = h / 5;
    tile->setGeometry(int(col * w + mx), int(row * h + my), int(3 * mx), int(3 * my));
}

void CPainterView::placeAllTiles()
{
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it)
        placeTile(it.value().geometry.posRow - 1, it.value().geometry.posCol - 1, it.key());
}

void CPainterView::resizeEvent(QResizeEvent* event)
{
    placeAllTiles();
    QWidget::resizeEvent(event);
}

CPainterView::Cell CPainterView::cellAt(const QPoint& p) const
{
    // Whole-pixel cells: the last pixels at the right and bottom lie in none.
    Cell cell;
    // With height 305 and 3 rows a cell is 101 pixels high; y 303 gives 303/101 = 3, not below 3,
    // so the row stays -1. Points left of or above the widget give -1 too.
    if (m_rows > 0) {
        const int ch = height() / m_rows;
        if (ch > 0 && p.y() >= 0 && p.y() / ch < m_rows)
            cell.row = p.y() / ch;
    }
    if (m_cols > 0) {
        const int cw = width() / m_cols;
        if (cw > 0 && p.x() >= 0 && p.x() / cw < m_cols)
            cell.col = p.x() / cw;
    }
    return cell;
}

// --------------------------------------------------------------- the tiles

void CPainterView::showGroupAllWall(QUuid resid)
{
    // The id is kept even when no group has it, so that viewReset shows the same one again; the
    // old tiles and all pending edits go before the lookup.
    m_curGroupId = resid;
    destroyAllWall();
    const tagGROUP_RESOURCE* shown = group(resid);
    if (!shown)
        return;
    TessafoldManage* lib = TessafoldManage::getInstance();
    for (const GROUP_LEAF& child : shown->children)
        if (const tagWALL_RESOURCE* wall = lib->idGetVideoWallRes(child.id))
            showSingleWall(*wall);
}

void CPainterView::showSingleWall(WALL_RESOURCE res)
{
    auto* tile = new CWallView(res.name, this);
    tile->setWallGrid(res.geometry.rows, res.geometry.cols);
    // The map keeps its own copy of the resource, which the menu's edits change.
    m_wallMap->insert(tile, res);
    placeTile(res.geometry.posRow - 1, res.geometry.posCol - 1, tile);
    tile->show();
}

QList<QUuid> CPainterView::uncachedWalls() const
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    QList<QUuid> out;
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it) {
        const QUuid id = it.value().id;
        // A wall counts as gone only when no OPT_ADD entry carries its id and the cache has no
        // entry; each id is listed once.
        const bool added = std::any_of(m_optList->cbegin(), m_optList->cend(), [&id](const Operation& op) {
            return op.second == OPT_ADD && op.first.id == id;
        });
        if (!added && !lib->idGetVideoWallRes(id) && !out.contains(id))
            out.append(id);
    }
    return out;
}

void CPainterView::dropWall(const QUuid& id)
{
    for (auto it = m_wallMap->begin(); it != m_wallMap->end();) {
        if (it.value().id != id) {
            ++it;
            continue;
        }
        CWallView* tile = it.key();
        it = m_wallMap->erase(it);
        if (m_menuTarget == tile)
            m_menuTarget = nullptr;
        // Later: the tile may be the one a running menu was opened on.
        tile->hide();
        tile->deleteLater();
    }
    for (int i = m_optList->size() - 1; i >= 0; --i)
        if (m_optList->at(i).first.id == id)
            m_optList->removeAt(i);
}

void CPainterView::destroyAllWall()
{
    // Deleted at once; m_menuTarget, being a QPointer, turns null by itself when its tile goes.
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it)
        delete it.key();
    m_wallMap->clear();
    // Edits belong to the tiles they were made on: once those are gone, a
    // save must not send them (under whichever group is chosen then).
    m_optList->clear();
}

void CPainterView::viewReset()
{
    // The selection is cleared, the page restores its row and column counts through
    // notifyResetGrid, then the same group's tiles are rebuilt from the caches, dropping every
    // pending edit.
    if (CWallView* selected = selectedWall())
        selected->setSelected(false);
    emit notifyResetGrid();
    showGroupAllWall(m_curGroupId);
}

CWallView* CPainterView::selectedWall() const
{
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it)
        if (it.key()->isSelected())
            return it.key();
    return nullptr;
}

// --------------------------------------------------------------- the mouse

CWallView* CPainterView::selectAt(const QPoint& p)
{
    const Cell cell = cellAt(p);
    TessafoldManage* lib = TessafoldManage::getInstance();
    QList<const tagWALL_RESOURCE*> candidates;
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it) {
        const WALL_GEOMETRY& g = it.value().geometry;
        // Compared with the editor's positions; the cached copies below may still hold the last
        // saved ones.
        if (g.posRow - 1 != cell.row || g.posCol - 1 != cell.col)
            continue;
        // prepend reverses map order, so on equal keys the stable sort keeps the later map entry
        // first.
        if (const tagWALL_RESOURCE* cached = lib->idGetVideoWallRes(it.value().id))
            candidates.prepend(cached);
    }
    // A wall added since the last save is not cached yet: no selection
    // changes for it.
    if (candidates.isEmpty())
        return nullptr;
    const int cols = m_cols;
    // Ranks by the cached cell in row-major order, highest first: with 5 columns a wall cached at
    // row 2, column 3 has key 8 and beats one at row 1, column 4 with key 4.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [cols](const tagWALL_RESOURCE* a, const tagWALL_RESOURCE* b) {
                         const int ka = cols * (a->geometry.posRow - 1) + a->geometry.posCol;
                         const int kb = cols * (b->geometry.posRow - 1) + b->geometry.posCol;
                         return ka > kb;
                     });
    const QUuid chosen = candidates.first()->id;
    CWallView* picked = nullptr;
    // Every tile is set to match the choice, so only tiles of the chosen wall stay selected; the
    // first of them in map order is returned.
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it) {
        const bool on = it.value().id == chosen;
        if (it.key()->isSelected() != on)
            it.key()->setSelected(on);
        if (on && !picked)
            picked = it.key();
    }
    return picked;
}

CWallView* CPainterView::tileAt(const QPoint& p) const
{
    // childAt may return a child of a tile, so the walk climbs to the first CWallView the map
    // knows, stopping at the editor.
    for (QWidget* w = childAt(p); w && w != this; w = w->parentWidget()) {
        auto* tile = qobject_cast<CWallView*>(w);
        if (tile && m_wallMap->contains(tile))
            return tile;
    }
    return nullptr;
}

CWallView* CPainterView::menuTarget() const
{
    // The QPointer is null once the tile is deleted; the map check also refuses a tile taken out
    // of the map but not yet deleted.
    return m_menuTarget && m_wallMap->contains(m_menuTarget) ? m_menuTarget : nullptr;
}

void CPainterView::offerMenuFor(const QPoint& p)
{
    const Cell cell = cellAt(p);
    m_pressedRow = cell.row;
    m_pressedCol = cell.col;
    // On a tile: the wall the press picked there, which is the one shown
    // selected. A wall not saved yet cannot be picked, and then neither
    // the wall selected elsewhere nor it is deleted or moved.
    m_menuTarget = nullptr;
    if (CWallView* pointed = tileAt(p)) {
        CWallView* picked = selectAt(p);
        m_menuTarget = picked ? picked : (pointed->isSelected() ? pointed : nullptr);
    }
    // Add needs no widget under the press, a whole cell, and no wall stored at that position
    // counted from 1.
    const bool emptyCell = !childAt(p) && cell.row >= 0 && cell.col >= 0
        && !wallAt(cell.row + 1, cell.col + 1, nullptr);
    m_addAction->setEnabled(emptyCell);
    m_removeAction->setEnabled(m_menuTarget != nullptr);
    m_moveMenu->setEnabled(m_menuTarget != nullptr);
}

void CPainterView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    // The menu only opens while a group is shown; its actions run inside exec, while the press's
    // cell and target are still set.
    if (event->button() == Qt::RightButton && !m_curGroupId.isNull()) {
        offerMenuFor(p);
        m_menu->exec(event->globalPos());
    } else if (childAt(p)) {
        selectAt(p);
    }
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------- the edits

void CPainterView::addShowWall()
{
    delete m_addDlg;
    m_addDlg = nullptr;
    // A press beside every whole cell names no cell: a wall there would be
    // stored outside the grid, where no tile of it could be reached.
    if (m_pressedRow < 0 || m_pressedCol < 0)
        return;
    if (const WALL_RESOURCE* held = wallAt(m_pressedRow + 1, m_pressedCol + 1, nullptr)) {
        refuseTakenCell(*held, QStringLiteral("不能添加"));
        return;
    }
    m_addDlg = new CAddShowWallDlg(qint16(m_pressedRow + 1), qint16(m_pressedCol + 1));
    // Slots run in connection order, so a confirmed wall first gets its tile, then its OPT_ADD
    // entry.
    connect(m_addDlg, &CAddShowWallDlg::sendAddWallRes, this, &CPainterView::showSingleWall);
    connect(m_addDlg, &CAddShowWallDlg::sendAddWallRes, this,
            [this](WALL_RESOURCE res) { m_optList->append(qMakePair(res, int(OPT_ADD))); });
    m_addDlg->show();
}

void CPainterView::removeShowWall()
{
    CWallView* tile = menuTarget();
    if (!tile)
        return;
    m_menuTarget = nullptr;
    // The OPT_DELETE entry carries the editor's copy, moves included; leaving the map frees the
    // cell for an add before the save.
    m_optList->append(qMakePair(m_wallMap->value(tile), int(OPT_DELETE)));
    m_wallMap->remove(tile);
    tile->deleteLater();
}

void CPainterView::resumeWall() {}

const WALL_RESOURCE* CPainterView::wallAt(int posRow, int posCol, const CWallView* except) const
{
    for (auto it = m_wallMap->cbegin(); it != m_wallMap->cend(); ++it) {
        // Compares the editor's positions, counted from 1; except lets a move ignore the moving
        // wall's own cell.
        const WALL_GEOMETRY& g = it.value().geometry;
        if (it.key() != except && g.posRow == posRow && g.posCol == posCol)
            return &it.value();
    }
    return nullptr;
}

void CPainterView::refuseTakenCell(const WALL_RESOURCE& held, const QString& what)
{
    qCDebug(lcWalls).noquote() << QStringLiteral("该位置已有显示墙：") + held.name;
    MessageBoxes::warning(nullptr, QStringLiteral("提示"),
                          QStringLiteral("该位置已有显示墙[%1]，%2！").arg(held.name, what),
                          QStringLiteral("确定"));
}

void CPainterView::moveSelected(void (*step)(WALL_GEOMETRY&, int rows, int cols))
{
    CWallView* tile = menuTarget();
    if (!tile)
        return;
    WALL_RESOURCE& wall = (*m_wallMap)[tile];
    WALL_GEOMETRY moved = wall.geometry;
    // step works on a copy, so a refused move leaves the wall and its tile unchanged and records
    // nothing.
    step(moved, m_rows, m_cols);
    // One wall per cell: a wall under another could no longer be picked.
    if (const WALL_RESOURCE* held = wallAt(moved.posRow, moved.posCol, tile)) {
        refuseTakenCell(*held, QStringLiteral("不能移动"));
        return;
    }
    wall.geometry = moved;
    placeTile(wall.geometry.posRow - 1, wall.geometry.posCol - 1, tile);
    // Recorded also when the wall could not go further.
    m_optList->append(qMakePair(wall, int(OPT_MODIFY)));
}

namespace {

// One step towards the far edge: to the last row or column when beyond it,
// and never to a position below 1 (a grid of no rows has no last row).
quint8 stepForward(quint8 pos, int count)
{
    // With 5 rows: 3 gives 4, 5 stays 5, and 7 (after the grid shrank) gives 5; with 0 rows the
    // position is kept, raised to 1 if it was 0.
    const int next = pos < count ? pos + 1 : count;
    return quint8(next >= 1 ? next : qMax<int>(pos, 1));
}

quint8 stepBack(quint8 pos)
{
    // One less but never below 1: 3 gives 2, while 1 and 0 both give 1.
    return quint8(qMax<int>(pos, 2) - 1);
}

} // namespace

void CPainterView::moveUpWall()
{
    // A lambda without captures converts to the function pointer moveSelected takes; up and left
    // ignore the counts.
    moveSelected([](WALL_GEOMETRY& g, int, int) { g.posRow = stepBack(g.posRow); });
}

void CPainterView::moveDownWall()
{
    moveSelected([](WALL_GEOMETRY& g, int rows, int) { g.posRow = stepForward(g.posRow, rows); });
}

void CPainterView::moveLeftWall()
{
    moveSelected([](WALL_GEOMETRY& g, int, int) { g.posCol = stepBack(g.posCol); });
}

void CPainterView::moveRightWall()
{
    moveSelected([](WALL_GEOMETRY& g, int, int cols) { g.posCol = stepForward(g.posCol, cols); });
}

// --------------------------------------------------------- the page's side

QList<CPainterView::Operation>* CPainterView::getGroupAllOptWallRes()
{
    // Each cached child of the shown group with no entry yet is appended as OPT_MODIFY, so a save
    // sends the whole layout; the list itself grows, so a second call adds nothing. With no group
    // shown, the list comes back as it is.
    const tagGROUP_RESOURCE* shown = group(m_curGroupId);
    if (!shown)
        return m_optList;
    TessafoldManage* lib = TessafoldManage::getInstance();
    for (const GROUP_LEAF& child : shown->children) {
        const tagWALL_RESOURCE* wall = lib->idGetVideoWallRes(child.id);
        if (!wall)
            continue;
        const bool edited = std::any_of(m_optList->cbegin(), m_optList->cend(),
                                        [wall](const Operation& op) { return op.first.id == wall->id; });
        if (edited)
            continue;
        qCDebug(lcWalls).noquote() << QStringLiteral("未进行操作的：") + wall->name;
        m_optList->append(qMakePair(*wall, int(OPT_MODIFY)));
    }
    return m_optList;
}

void CPainterView::clearOptList()
{
    m_optList->clear();
}

void CPainterView::setOptList(const QList<Operation>& operations)
{
    *m_optList = operations;
}
