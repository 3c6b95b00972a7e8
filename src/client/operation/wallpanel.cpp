/*
 * Shows one video wall as a scaled grid of unit cells, with a CVirWnd per window the controller
 * lists, and turns the operator's menu choices, drags, drops and double-clicks into controller
 * commands. Each exchange runs on this thread through hold, which times it and charges it to a
 * HoldBudget kept per master host; command adds afterCommand, and settle and afterCommand push the
 * timer back until the budget allows. setWall connects, subscribes and lists; each timer tick then
 * keeps the link alive, lists again when the subscription changed, or reconnects. masterNotify
 * applies notifications to the views by window id.
 */
#include "operation/wallpanel.h"

#include "cctrlclt.h"
#include "cmsgthread.h"
#include "common/logging.h"
#include "preview/cgetimage.h"
#include "operation/cgridlinesetdlg.h"
#include "operation/cvirwnd.h"
#include "widgets/messageboxes.h"

#include <QCursor>
#include <QDebug>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalMapper>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace ClientLib;

// Every window the panel shows may have a move waiting in the notification
// thread: moves of shown windows never hold its reader back.
static_assert(WallPanel::kMaxWindows <= CMsgThread::kMaxWaitingMoves, "a waiting move for every shown window");

namespace {

constexpr int kKeepAliveMs = 2000;
constexpr int kReconnectMs = 5000;
// The span over which a controller's share of the window's thread is held
// to a tenth.
constexpr int kBudgetMinuteMs = 60000;
// A connection's attempt (the last one's end, the connect and the list)
// holds this thread no longer than a command's wait and this.
constexpr int kAttemptBeyondWaitMs = 300;
// Signals of this type are refused when dropped on the panel.
constexpr qint32 kAudioSignal = 6;

// The intervals in use; only tests change them, before any panel exists.
int g_keepAliveMs = kKeepAliveMs;
int g_reconnectMs = kReconnectMs;
int g_budgetMinuteMs = kBudgetMinuteMs;

// v + 0.5 with the fraction dropped, held inside [lo, hi]: rectangles from
// the controller may lie anywhere, and must not overflow on the way.
double roundHalfUp(double v, double lo, double hi)
{
    // Adding a half and truncating rounds positive values to nearest: 2.5 gives 3 and 2.4 gives 2.
    // NaN gives 0, and infinities are clamped to the bounds.
    const double r = std::trunc(v + 0.5);
    if (std::isnan(r))
        return 0;
    return qBound(lo, r, hi);
}

qint32 toInt32(double v)
{
    return qint32(roundHalfUp(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

quint32 toUInt32(double v)
{
    // Negative values are clamped to 0.
    return quint32(roundHalfUp(v, 0, std::numeric_limits<quint32>::max()));
}

template <typename T>
T readPayload(const char* bytes)
{
    // Copied with memcpy into a local value, so the payload bytes need no alignment for T.
    T value;
    std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
    return value;
}

} // namespace

// ----------------------------------------------------------- construction

class WallPanel::HoldClock
{
public:
    // Times from construction to destruction on the panel's clock; the destructor adds the span to
    // the running total, keeps the longest single hold, and charges the span to the current master
    // host's budget.
    explicit HoldClock(WallPanel* panel) : m_panel(panel), m_from(panel->nowMs()) {}
    ~HoldClock()
    {
        const qint64 now = m_panel->nowMs();
        const qint64 ms = now - m_from;
        m_panel->m_heldMs += ms;
        m_panel->m_longestHoldMs = qMax(m_panel->m_longestHoldMs, ms);
        m_panel->budget().spend(ms, now);
    }
    HoldClock(const HoldClock&) = delete;
    HoldClock& operator=(const HoldClock&) = delete;

private:
    WallPanel* m_panel;
    qint64 m_from;
};

template <typename Call>
auto WallPanel::hold(Call call) -> decltype(call())
{
    // The clock lives until call returns, so the whole call, any wait inside it included, is
    // charged; the call's result passes through unchanged.
    const HoldClock clock(this);
    return call();
}

template <typename Call>
bool WallPanel::command(Call call)
{
    // afterCommand runs once the clock has charged this command, so it sees a budget that includes
    // it.
    const bool ok = hold(call);
    afterCommand();
    return ok;
}

WallPanel::ViewHandlerScope::ViewHandlerScope(WallPanel* panel) : m_panel(panel)
{
    // Scopes nest; only the outermost one releases retired views.
    ++panel->m_viewHandlerDepth;
}

WallPanel::ViewHandlerScope::~ViewHandlerScope()
{
    // Views already gone by the time the outermost scope ends are skipped through their null
    // QPointer.
    if (!m_panel || --m_panel->m_viewHandlerDepth > 0)
        return;
    // The handler that may have been running in a view unwinds before the
    // deferred deletes are taken.
    for (const QPointer<CVirWnd>& view : qAsConst(m_panel->m_retiredViews))
        if (view)
            view->deleteLater();
    m_panel->m_retiredViews.clear();
}

WallPanel::WallPanel(QWidget* parent)
    : QWidget(parent)
    , m_unitCells(new QVector<UnitCell>)
    , m_gridCells(new QVector<GridCell>)
    , m_windows(new QVector<CVirWnd*>)
    , m_ctrl(new CCtrlclt)
{
    m_clock.start();
    // Runs in this thread, from the event loop.
    m_ctrl->setSubscribedHandler([this] { linkSubscribed(); });
    buildContextMenu();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(contextMenuRequest(const QPoint&)));
    // Not started here; setWall starts it through settle.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &WallPanel::timerTimeout);
}

WallPanel::~WallPanel()
{
    m_timer->stop();
    // Closes the controller connection and ends the notification thread
    // before the views go.
    delete m_ctrl;
    delete m_unitCells;
    delete m_gridCells;
    delete m_menu;
    // Live views are deleted directly; retired ones still waiting are deleted below, and a null
    // QPointer deletes nothing.
    qDeleteAll(*m_windows);
    delete m_windows;
    for (const QPointer<CVirWnd>& view : qAsConst(m_retiredViews))
        delete view.data();
    delete m_timer;
}

int WallPanel::keepAliveMs()
{
    return g_keepAliveMs;
}

int WallPanel::reconnectMs()
{
    return g_reconnectMs;
}

int WallPanel::budgetMinuteMs()
{
    return g_budgetMinuteMs;
}

void WallPanel::setIntervals(int keepAliveMs, int reconnectMs, int budgetMinuteMs)
{
    // Zero or negative values restore the defaults.
    g_keepAliveMs = keepAliveMs > 0 ? keepAliveMs : kKeepAliveMs;
    g_reconnectMs = reconnectMs > 0 ? reconnectMs : kReconnectMs;
    g_budgetMinuteMs = budgetMinuteMs > 0 ? budgetMinuteMs : kBudgetMinuteMs;
}

HoldBudget& WallPanel::budget()
{
    // One budget per master host, so two walls on the same controller share one charge. A miss
    // first drops budgets whose level has decayed below 1 ms, then inserts a new one.
    const QString host = masterHost();
    auto it = m_budgets.find(host);
    if (it != m_budgets.end())
        return it.value();
    // Controllers whose holds have long decayed are forgotten: the table
    // keeps those that still count.
    const qint64 now = nowMs();
    for (auto old = m_budgets.begin(); old != m_budgets.end();) {
        if (old.value().levelMs(now) < 1)
            old = m_budgets.erase(old);
        else
            ++old;
    }
    // The longest hold is a command's wait plus kAttemptBeyondWaitMs, the same bound openLink
    // keeps for a whole attempt.
    return m_budgets
        .insert(host, HoldBudget(budgetMinuteMs(), qint64(CCtrlclt::commandWaitMs()) + kAttemptBeyondWaitMs))
        .value();
}

qint64 WallPanel::msUntilControllerDue() const
{
    const auto it = m_budgets.constFind(masterHost());
    // A host never charged is due at once; this const lookup creates no budget.
    return it == m_budgets.cend() ? 0 : it.value().msUntilDue(nowMs());
}

void WallPanel::buildContextMenu()
{
    m_menu = new QMenu(this);
    const auto entry = [this](const QString& text, void (WallPanel::*slot)()) {
        connect(m_menu->addAction(text), &QAction::triggered, this, slot);
    };
    const auto subMenu = [this](const QString& text) {
        auto* menu = new QMenu(this);
        m_menu->addAction(text)->setMenu(menu);
        return menu;
    };
    const auto subEntry = [this](QMenu* menu, const QString& text, void (WallPanel::*slot)()) {
        connect(menu->addAction(text), &QAction::triggered, this, slot);
    };

    entry(tr("关闭选中"), &WallPanel::clickWindowClose);
    QMenu* align = subMenu(tr("对齐"));
    subEntry(align, tr("上"), &WallPanel::clickWindowTopAlign);
    subEntry(align, tr("下"), &WallPanel::clickWindowBotAlign);
    subEntry(align, tr("左"), &WallPanel::clickWindowLeftAlign);
    subEntry(align, tr("右"), &WallPanel::clickWindowRightAlign);
    QMenu* size = subMenu(tr("大小"));
    subEntry(size, tr("全墙"), &WallPanel::clickWindowMax);
    subEntry(size, tr("1个单元"), &WallPanel::clickWindowSize1);
    subEntry(size, tr("1/4个单元"), &WallPanel::clickWindowSize2);
    subEntry(size, tr("1/9个单元"), &WallPanel::clickWindowSize3);
    subEntry(size, tr("1/16个单元"), &WallPanel::clickWindowSize4);
    QMenu* layer = subMenu(tr("窗口层级"));
    subEntry(layer, tr("置顶"), &WallPanel::clickWindowLayert);
    subEntry(layer, tr("置底"), &WallPanel::clickWindowLayerb);
    entry(tr("关闭所有"), &WallPanel::clickWindowCloseall);
    QMenu* grid = subMenu(tr("网格线设置"));
    // The five grid entries map to 1 through 5; clickWallGrid takes 1 to 4 as a grid count and 5
    // as the custom dialog.
    auto* mapper = new QSignalMapper(this);
    const QStringList gridTexts = {tr("1X1"), tr("2X2"), tr("3X3"), tr("4X4"), tr("自定义")};
    for (int k = 0; k < gridTexts.size(); ++k) {
        QAction* action = grid->addAction(gridTexts.at(k));
        connect(action, SIGNAL(triggered()), mapper, SLOT(map()));
        mapper->setMapping(action, k + 1);
    }
    connect(mapper, &QSignalMapper::mappedInt, this, &WallPanel::clickWallGrid);
    entry(tr("刷新"), &WallPanel::clickWindowRefresh);
}

void WallPanel::setContext(USER_RESOURE** user, QVector<SIGNAL_RESOURCE*>* signalList,
                           QVector<CGetImage*>** previewClients)
{
    // The user and the preview-client list are dereferenced once here, while the signal list is
    // kept by pointer and read at each lookup.
    m_user = user ? *user : nullptr;
    m_signals = signalList;
    m_previewClients = previewClients ? *previewClients : nullptr;
}

// ---------------------------------------------------------------- geometry

qint64 WallPanel::wallWidth() const
{
    // Widened to 64 bits so columns times unit width cannot overflow; with no wall the size is 0.
    return m_wall ? qint64(m_wall->geometry.cols) * m_wall->geometry.unitWidth : 0;
}

qint64 WallPanel::wallHeight() const
{
    return m_wall ? qint64(m_wall->geometry.rows) * m_wall->geometry.unitHeight : 0;
}

void WallPanel::layoutCells()
{
    if (!m_wall)
        return;
    const WALL_GEOMETRY& g = m_wall->geometry;
    const int rows = g.rows;
    const int cols = g.cols;
    if (rows == 0 || cols == 0) {
        // No units to divide the panel by: nothing is laid out and every
        // conversion gives an empty rectangle.
        qCWarning(lcOperation) << "wall" << m_wall->name << "has" << rows << "rows and" << cols
                   << "columns; nothing to lay out";
        m_cellWidth = 0;
        m_cellHeight = 0;
        m_unitCells->clear();
        m_gridCells->clear();
        return;
    }
    const QRect box = geometry();
    // The integer division truncates before the float conversion: a panel 1001 pixels wide (right
    // minus left is 1000) with 3 columns gives cells 333 wide.
    m_cellWidth = float((box.right() - box.left()) / cols);
    m_cellHeight = float((box.bottom() - box.top()) / rows);

    // One turn later the panel takes a whole number of cells plus one
    // pixel; the resize event that causes must not lay out again.
    m_layoutPending = true;
    // Continuing that example, the panel is resized to 3 times 333 plus 1, that is 1000 pixels
    // wide.
    QTimer::singleShot(0, this, [this] {
        if (!m_wall)
            return;
        resize(int(float(m_wall->geometry.cols) * m_cellWidth + 1.0f),
               int(float(m_wall->geometry.rows) * m_cellHeight + 1.0f));
        m_layoutPending = false;
    });

    m_unitCells->clear();
    m_gridCells->clear();
    m_unitCells->reserve(rows * cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            UnitCell unit;
            unit.index = c + r * cols;
            unit.row = r;
            unit.col = c;
            // Panel rectangles start at multiples of the truncated cell size; wall rectangles are
            // exact multiples of the unit size.
            unit.panelRect = QRECT(int(float(c) * m_cellWidth), int(float(r) * m_cellHeight),
                                   int(m_cellWidth), int(m_cellHeight));
            unit.wallRect = QRECT(c * g.unitWidth, r * g.unitHeight, g.unitWidth, g.unitHeight);
            m_unitCells->append(unit);
        }
    }

    // A zero grid count is taken as 1.
    if (m_gridRows == 0 || m_gridCols == 0)
        m_gridRows = m_gridCols = 1;
    const quint32 n = m_gridRows;
    // Each edge is rounded from the unit's origin and each size is the gap to the next edge, so
    // neighbouring sub-cells tile with no gap: a unit 333 wide at 0 split in 2 gives edges 0, 167
    // and 333, widths 167 and 166. Only m_gridRows divides both axes.
    const auto edge = [n](double origin, quint32 k, double size) {
        return int(std::trunc(origin + double(k) * size / double(n) + 0.5));
    };
    m_gridCells->reserve(int(m_unitCells->size() * n * n));
    for (const UnitCell& unit : qAsConst(*m_unitCells)) {
        const QRECT& p = unit.panelRect;
        const QRECT& w = unit.wallRect;
        for (quint32 i = 0; i < n; ++i) {
            for (quint32 j = 0; j < n; ++j) {
                GridCell cell;
                cell.panelRect.x = edge(p.x, j, p.w);
                cell.panelRect.w = edge(p.x, j + 1, p.w) - cell.panelRect.x;
                cell.panelRect.y = edge(p.y, i, p.h);
                cell.panelRect.h = edge(p.y, i + 1, p.h) - cell.panelRect.y;
                cell.wallRect.x = edge(w.x, j, g.unitWidth);
                cell.wallRect.w = edge(w.x, j + 1, g.unitWidth) - cell.wallRect.x;
                cell.wallRect.y = edge(w.y, i, g.unitHeight);
                cell.wallRect.h = edge(w.y, i + 1, g.unitHeight) - cell.wallRect.y;
                m_gridCells->append(cell);
            }
        }
    }
}

void WallPanel::wallToPanel(const tagWINPOSITION& wall, QRECT& panel) const
{
    // Any zero size would divide by zero below, so the result is an empty rectangle at the origin.
    if (!m_wall || m_cellWidth == 0 || m_cellHeight == 0 || m_wall->geometry.unitWidth == 0
        || m_wall->geometry.unitHeight == 0) {
        panel = QRECT(0, 0, 0, 0);
        return;
    }
    // The scale is wall pixels per panel pixel: units 1920 wide over cells 333 wide give about
    // 5.77, and a wall x of 1920 maps to panel x 333.
    const double sx = double(m_wall->geometry.unitWidth) / double(m_cellWidth);
    const double sy = double(m_wall->geometry.unitHeight) / double(m_cellHeight);
    panel.x = toInt32(wall.x / sx);
    panel.y = toInt32(wall.y / sy);
    panel.w = toInt32(wall.w / sx);
    panel.h = toInt32(wall.h / sy);
}

void WallPanel::panelToWall(const QRECT& panel, tagWINPOSITION& wall) const
{
    // Only the cell sizes are divisors here; a zero unit size gives a zero scale and so a zero
    // rectangle.
    if (!m_wall || m_cellWidth == 0 || m_cellHeight == 0) {
        wall = tagWINPOSITION();
        return;
    }
    const double sx = double(m_wall->geometry.unitWidth) / double(m_cellWidth);
    const double sy = double(m_wall->geometry.unitHeight) / double(m_cellHeight);
    wall.x = toInt32(panel.x * sx);
    wall.y = toInt32(panel.y * sy);
    wall.w = toUInt32(quint32(panel.w) * sx);
    wall.h = toUInt32(quint32(panel.h) * sy);
}

namespace {

// The forward search takes the first cell whose half-open [x, x+w) and [y, y+h) hold the point;
// the reverse search runs from the last cell with (x, x+w], so a point on a shared edge belongs to
// the cell before it. With cells at 0 and 167, x 167 is in the second forward and in the first in
// reverse. Coordinates are widened so x + w cannot overflow.
template <typename Cell>
bool cellAt(const QVector<Cell>& cells, QPoint p, QRECT& wallRect, bool reverse)
{
    const qint64 x = p.x();
    const qint64 y = p.y();
    if (!reverse) {
        for (const Cell& cell : cells) {
            const QRECT& r = cell.panelRect;
            if (r.x <= x && x < qint64(r.x) + r.w && r.y <= y && y < qint64(r.y) + r.h) {
                wallRect = cell.wallRect;
                return true;
            }
        }
        return false;
    }
    for (int i = cells.size() - 1; i >= 0; --i) {
        const QRECT& r = cells.at(i).panelRect;
        if (r.x < x && x <= qint64(r.x) + r.w && r.y < y && y <= qint64(r.y) + r.h) {
            wallRect = cells.at(i).wallRect;
            return true;
        }
    }
    return false;
}

} // namespace

bool WallPanel::unitCellAt(QPoint p, QRECT& wallRect, bool reverse) const
{
    return cellAt(*m_unitCells, p, wallRect, reverse);
}

bool WallPanel::gridCellAt(QPoint p, QRECT& wallRect, bool reverse) const
{
    return cellAt(*m_gridCells, p, wallRect, reverse);
}

bool WallPanel::windowAt(QPoint p, CVirWnd*& view) const
{
    // m_windows runs front to back, since created and raised views are prepended, so the
    // front-most view under the point is found.
    for (CVirWnd* candidate : qAsConst(*m_windows)) {
        if (candidate->geometry().contains(p)) {
            view = candidate;
            return true;
        }
    }
    return false;
}

void WallPanel::relayoutWindows()
{
    for (CVirWnd* view : qAsConst(*m_windows)) {
        QRECT r;
        // Each view is placed from its stored wall rectangle, so a new cell size rescales every
        // window.
        wallToPanel(view->m_info->rect, r);
        view->setGeometry(r.x, r.y, r.w, r.h);
    }
    update();
}

void WallPanel::resizeEvent(QResizeEvent* event)
{
    // Skipped while the layout's own resize is pending, so that resize does not lay the cells out
    // again.
    if (!m_wall || m_layoutPending) {
        event->ignore();
        return;
    }
    layoutCells();
    relayoutWindows();
    QWidget::resizeEvent(event);
}

void WallPanel::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void WallPanel::paintEvent(QPaintEvent* event)
{
    if (!m_wall)
        return;
    QPainter painter(this);
    painter.fillRect(0, 0, width(), height(), QColor(QStringLiteral("lightgrey")));

    // The grid lines follow a truncated step, so they may lie a pixel left
    // of or above the rounded cell edges.
    painter.setPen(QPen(QColor(250, 250, 250, 130), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (const UnitCell& unit : qAsConst(*m_unitCells)) {
        const QRECT& r = unit.panelRect;
        if (m_gridCols > 1) {
            const int step = int(m_cellWidth / float(m_gridCols));
            for (quint32 k = 1; k < m_gridCols; ++k)
                painter.drawLine(r.x + int(k) * step, r.y, r.x + int(k) * step, r.y + r.h);
        }
        if (m_gridRows > 1) {
            const int step = int(m_cellHeight / float(m_gridRows));
            for (quint32 k = 1; k < m_gridRows; ++k)
                painter.drawLine(r.x, r.y + int(k) * step, r.x + r.w, r.y + int(k) * step);
        }
    }
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Unit borders are drawn last, in black, over the grid lines.
    for (const UnitCell& unit : qAsConst(*m_unitCells))
        painter.drawRect(QRect(unit.panelRect.x, unit.panelRect.y, unit.panelRect.w, unit.panelRect.h));
    painter.end();
    QWidget::paintEvent(event);
}

void WallPanel::setGridCount(quint32 count)
{
    // Both counts take the value; layoutCells rebuilds the grid cells, and repaint draws now
    // rather than at a later event turn.
    m_gridRows = m_gridCols = count;
    if (m_wall)
        layoutCells();
    repaint();
}

void WallPanel::clickWallGrid(int lineCount)
{
    // Values 1 to 4 from the menu set the count directly; 5, the last entry, opens the custom
    // dialog.
    if (lineCount < 5) {
        setGridCount(quint32(lineCount));
        return;
    }
    auto* dialog = new CGridLineSetDlg(nullptr);
    // Deleted once its finished emission is over, never inside it.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // The dialog's single value sets both the rows and the columns.
    connect(dialog, &CGridLineSetDlg::sendGridArg, this, [this](uint row) { setGridCount(row); });
    dialog->show();
}

// ------------------------------------------------ wall, connection, list

void WallPanel::setWall(WALL_RESOURCE** wall)
{
    // Setting the wall already shown does nothing, so no reconnect follows.
    if (!wall || *wall == m_wall)
        return;
    m_wall = *wall;
    layoutCells();
    update();
    connectAndEnumerate();
    // The timer starts only after the first attempt, its interval pushed back if that attempt used
    // up the budget.
    settle(keepAliveMs());
}

void WallPanel::disconnectWall()
{
    // Closing is charged to the budget like any other exchange; the views go after the link.
    hold([this] { m_ctrl->closeConnection(); });
    m_wall = nullptr;
    m_connected = false;
    clearWindows();
}

QString WallPanel::masterHost() const
{
    if (!m_wall)
        return QString();
    // The first node flagged master gives the host; its ip is read up to the first zero byte or
    // the array's end.
    for (const NODE& node : m_wall->nodes) {
        if (node.master != 0)
            return QString::fromUtf8(node.ip, int(qstrnlen(node.ip, sizeof(node.ip))));
    }
    return QString();
}

void WallPanel::connectAndEnumerate()
{
    if (!m_wall)
        return;
    // Nothing of the wall shown before, or of an earlier connection, stands
    // until this one has listed.
    m_connected = false;
    clearWindows();
    switch (openLink()) {
    case Link::Unreachable:
        // Settled before the box: the keep-alive timer may reconnect while
        // it is open, and that must stand.
        failureBox();
        return;
    case Link::Unlisted:
        return;
    case Link::Listed:
        m_connected = true;
        // createWindow selected each new view in turn; after a fresh list nothing stays selected.
        m_selected = nullptr;
        return;
    }
}

bool WallPanel::reconnect()
{
    // A reconnect shows no box; a failed one is retried at the next tick.
    return m_wall && openLink() == Link::Listed;
}

WallPanel::Link WallPanel::openLink()
{
    // Bounds the whole attempt, so the list gets only what the close, connect and subscription
    // left.
    QElapsedTimer attempt;
    attempt.start();
    // The last connection's notification thread is told to end.
    hold([this] { m_ctrl->closeConnection(); });
    const QString host = masterHost();
    // An empty host and a failed connect both count as unreachable.
    if (host.isEmpty() || !hold([&] { return m_ctrl->connectTcpServer(host, kControlPort); }))
        return Link::Unreachable;
    // Subscribed before the list is asked for: a change the controller
    // makes meanwhile is then in the list, notified after it, or both, and
    // the notifications waiting meanwhile are applied after the list. The
    // thread wakes this one as soon as its subscription is answered; should
    // the short wait end first, the list is asked for again once the
    // subscription has come (linkSubscribed).
    hold([this] {
        m_ctrl->SetMsgCB(nullptr, this);
        m_ctrl->awaitSubscription();
    });
    // Compared with the current value at each tick and in linkSubscribed; a difference means the
    // list may have missed changes.
    m_listedSubscriptions = m_ctrl->subscriptions();
    // The list waits for what is left of the attempt, a command's wait at most.
    const int waitMs = CCtrlclt::commandWaitMs();
    // With a 3000 ms command wait: an attempt that has used 500 ms leaves 3000 + 300 - 500 = 2800
    // ms; one that has used 3400 ms still gets 1 ms; one that has used none is capped at 3000.
    const int left = int(qBound<qint64>(1, waitMs + kAttemptBeyondWaitMs - attempt.elapsed(), waitMs));
    QVector<tagWININFO*> list;
    if (!listWindows(list, left)) {
        // The records decoded before a failure are freed here.
        qDeleteAll(list);
        return Link::Unlisted;
    }
    loadWindows(list);
    return Link::Listed;
}

bool WallPanel::relist()
{
    m_listedSubscriptions = m_ctrl->subscriptions();
    // The selection is carried across by window id, since loadWindows replaces every view; if that
    // id is not in the new list, findWindow gives null and nothing stays selected.
    const uint selected = m_selected ? m_selected->m_info->winId : 0;
    const bool hadSelection = m_selected;
    QVector<tagWININFO*> list;
    if (!listWindows(list)) {
        qDeleteAll(list);
        return false;
    }
    loadWindows(list);
    m_selected = hadSelection ? findWindow(selected) : nullptr;
    return true;
}

bool WallPanel::listWindows(QVector<tagWININFO*>& list, int waitMs)
{
    // A move the notification thread reads from now on may be newer than
    // the list: it is kept for any window until the list is shown.
    setListing(true);
    // Only the windows shown are decoded.
    quint32 listed = 0;
    // WinEnum decodes at most kMaxWindows records into list and reports in listed how many the
    // controller has.
    if (!hold([&] { return m_ctrl->WinEnum(list, kMaxWindows, &listed, waitMs); })) {
        // On failure the listing flag is dropped here; on success it stays until loadWindows has
        // shown the list.
        setListing(false);
        return false;
    }
    // More windows than can be shown is logged, once per wall.
    if (listed > quint32(kMaxWindows))
        noteOverfull(QString::number(listed));
    return true;
}

void WallPanel::noteOverfull(const QString& windows)
{
    // Walls are remembered by id for the panel's lifetime, so each is logged once.
    if (!m_wall || m_overfullWalls.contains(m_wall->id))
        return;
    m_overfullWalls.insert(m_wall->id);
    qCWarning(lcOperation).noquote() << "wall" << m_wall->name << "has" << windows << "windows;" << kMaxWindows
                                     << "are shown, the rest are not";
}

void WallPanel::loadWindows(QVector<tagWININFO*>& list)
{
    // Views left over (a box's event loop can let a reconnect in between)
    // must not be doubled.
    clearWindows();
    // The list is walked from its end and each view is prepended and raised, so the list's first
    // entry ends front-most in m_windows and on top. Each record is freed once its view holds a
    // copy.
    for (int i = list.size() - 1; i >= 0; --i) {
        createWindow(list.at(i));
        delete list.at(i);
    }
    list.clear();
    // Listing ends only after every view is in m_byId, so showsWindow does not answer false for a
    // listed window in between.
    setListing(false);
}

void WallPanel::setListing(bool listing)
{
    // m_listing and m_byId are written under this lock here and in createWindow, removeWindow and
    // clearWindows, and showsWindow reads both under it.
    QMutexLocker lock(&m_shownMutex);
    m_listing = listing;
}

bool WallPanel::showsWindow(quint32 winId) const
{
    QMutexLocker lock(&m_shownMutex);
    return m_listing || m_byId.contains(winId);
}

void WallPanel::timerTimeout()
{
    // Disconnected: one silent reconnect attempt per tick, followed by the keep-alive interval on
    // success and the reconnect interval on failure, either one pushed back by the budget.
    if (!m_connected) {
        m_connected = reconnect();
        settle(m_connected ? keepAliveMs() : reconnectMs());
        return;
    }
    // The notification link was subscribed anew since the list was asked
    // for (it was lost, or its subscription came late): what it missed is
    // only in a new list.
    const bool answered = m_ctrl->subscriptions() != m_listedSubscriptions
                              ? relist()
                              : hold([this] { return m_ctrl->KeepAlive(); });
    // A failed list or keep-alive drops every view and marks the link down.
    if (!answered) {
        clearWindows();
        m_connected = false;
    }
    // After a lost keep-alive the next tick, at the usual interval, begins
    // the reconnect attempts.
    settle(keepAliveMs());
}

void WallPanel::settle(int usualMs)
{
    // However the controller answers, late each time, late and then at once
    // in turn, or a piece at a time, what its exchanges held decides when
    // the next may come; a prompt one keeps the usual interval.
    m_timer->start(int(qMin<qint64>(qMax<qint64>(usualMs, budget().msUntilDue(nowMs())),
                                    std::numeric_limits<int>::max())));
}

void WallPanel::afterCommand()
{
    // Does nothing while the timer is stopped (panel hidden or no wall yet); otherwise it only
    // lengthens the wait.
    if (!m_timer->isActive())
        return;
    const qint64 due = budget().msUntilDue(nowMs());
    if (due > m_timer->remainingTime())
        m_timer->start(int(qMin<qint64>(due, std::numeric_limits<int>::max())));
}

void WallPanel::linkSubscribed()
{
    // A hidden panel lists at its first tick once shown again.
    if (!m_wall || !m_connected || !m_timer->isActive() || m_ctrl->subscriptions() == m_listedSubscriptions)
        return;
    // Not before the controller's budget allows: the tick lists then.
    const qint64 due = budget().msUntilDue(nowMs());
    if (due > 0) {
        // The timer is brought forward to the due time if it would fire later, and is never pushed
        // back here.
        if (m_timer->remainingTime() > due)
            m_timer->start(int(qMin<qint64>(due, std::numeric_limits<int>::max())));
        return;
    }
    if (!relist()) {
        clearWindows();
        m_connected = false;
    }
    settle(keepAliveMs());
}

void WallPanel::clickWindowRefresh()
{
    // On success the views are rebuilt with nothing selected; loadWindows leaves the vector empty,
    // so the final delete frees only records left by a failed list.
    clearWindows();
    QVector<tagWININFO*> list;
    if (listWindows(list)) {
        loadWindows(list);
        m_selected = nullptr;
    }
    afterCommand();
    qDeleteAll(list);
}

void WallPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The interval it has come to stands.
    if (!m_timer->isActive() && m_wall)
        m_timer->start();
    m_ctrl->setWaitMSgCB(false);
}

void WallPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer->isActive())
        m_timer->stop();
    m_ctrl->setWaitMSgCB(true);
}

CVirWnd* WallPanel::findWindow(uint winId) const
{
    // When only one entry has the id, its view is returned without a scan; m_windows is searched
    // only when the next entry has the same key.
    auto it = m_byId.constFind(winId);
    if (it == m_byId.cend())
        return nullptr;
    CVirWnd* view = it.value();
    if (++it == m_byId.cend() || it.key() != winId)
        return view;
    // An id listed twice: the front-most of its views is meant.
    for (CVirWnd* candidate : qAsConst(*m_windows))
        if (candidate->m_info->winId == winId)
            return candidate;
    return view;
}

CGetImage* WallPanel::pictureClient(const QUuid& signalId) const
{
    if (!m_previewClients)
        return nullptr;
    for (CGetImage* client : qAsConst(*m_previewClients))
        if (client && client->m_signalRes.id == signalId)
            return client;
    return nullptr;
}

const SIGNAL_RESOURCE* WallPanel::findSignal(const QUuid& id) const
{
    // A null id matches nothing, even a signal whose id is null.
    if (!m_signals || id.isNull())
        return nullptr;
    for (const SIGNAL_RESOURCE* signal : qAsConst(*m_signals))
        if (signal && signal->id == id)
            return signal;
    return nullptr;
}

void WallPanel::sourceName(const QUuid& signalId, QString& name) const
{
    // The name is left as it was when the signal is not in the list.
    if (const SIGNAL_RESOURCE* signal = findSignal(signalId))
        name = signal->name;
}

void WallPanel::createWindow(tagWININFO* info)
{
    // At the cap the window is not shown, and the overflow is logged once per wall.
    if (m_windows->size() >= kMaxWindows) {
        noteOverfull(QStringLiteral("more than %1").arg(kMaxWindows));
        return;
    }
    auto* view = new CVirWnd(info, this);
    sourceName(info->signalId, view->m_name);
    QRECT r;
    wallToPanel(info->rect, r);
    view->setGeometry(r.x, r.y, r.w, r.h);
    view->show();
    view->raise();
    // New views go to the front of m_windows to match raise.
    m_windows->prepend(view);
    {
        QMutexLocker lock(&m_shownMutex);
        m_byId.insert(info->winId, view);
    }
    // The newest window becomes the selection.
    m_selected = view;
    connect(view, &CVirWnd::willMove, this, &WallPanel::moveWindow);
    connect(view, &CVirWnd::willActive, this, &WallPanel::activeWindow);
    connect(view, &CVirWnd::mouseDclick, this, &WallPanel::dclickWindow);
    // The shared no-signal picture stands until the source's preview client, if there is one,
    // delivers frames through updatePixmap.
    view->showNoSignal();
    if (CGetImage* client = pictureClient(info->signalId))
        client->showIn(view, &CVirWnd::updatePixmap);
}

void WallPanel::openedAgain(CVirWnd* view, const tagWININFO& info)
{
    // The panel's own open echoed, or an open the list already held: a
    // notification sent before the list was made comes after it too. The
    // window takes the place and source it was opened with and comes to the
    // top, as the open did on the wall; whatever happened to it since
    // follows in the notifications, so the wall ends right either way.
    const tagWINPOSITION& r = view->m_info->rect;
    // Only a rectangle that differs is applied, through the same path as a move notification.
    if (r.x != info.rect.x || r.y != info.rect.y || r.w != info.rect.w || r.h != info.rect.h)
        applyMoved(info.winId, info.rect);
    if (view->m_info->signalType != info.signalType || view->m_info->signalId != info.signalId
        || std::memcmp(view->m_info->cmd, info.cmd, sizeof(info.cmd)) != 0) {
        tagCHANGEWININFO change;
        change.signalType = info.signalType;
        change.winId = info.winId;
        change.signalId = info.signalId;
        std::memcpy(change.cmd, info.cmd, sizeof(change.cmd));
        changeSource(change);
    }
    // applyMoved raises the view when the rectangle differed; otherwise it is raised here if not
    // already at the front.
    if (m_windows->first() != view)
        raiseOrLower(info.winId, 1);
}

void WallPanel::discardView(CVirWnd* view)
{
    // Its signals to the panel are cut first, so a view on its way out can report no more moves or
    // clicks.
    disconnect(view, nullptr, this, nullptr);
    // Inside a handler a view may have started (the menu, a move report, a double-click) the view
    // is hidden and kept until the outermost scope ends; elsewhere it is closed and deleted at
    // once.
    if (m_viewHandlerDepth > 0) {
        view->hide();
        m_retiredViews.append(view);
        return;
    }
    view->close();
    delete view;
}

void WallPanel::removeWindow(uint winId)
{
    CVirWnd* view = findWindow(winId);
    if (!view)
        return;
    if (m_selected == view)
        m_selected = nullptr;
    m_windows->removeOne(view);
    {
        QMutexLocker lock(&m_shownMutex);
        // Only this view's entry is removed, so another view under the same id stays.
        m_byId.remove(winId, view);
    }
    discardView(view);
}

void WallPanel::clearWindows()
{
    // The list is copied and emptied, and the map cleared, before any view is discarded, so
    // nothing reached from discardView sees a half-cleared list.
    const QVector<CVirWnd*> views = *m_windows;
    m_windows->clear();
    {
        QMutexLocker lock(&m_shownMutex);
        m_byId.clear();
    }
    m_selected = nullptr;
    for (CVirWnd* view : views)
        discardView(view);
}

void WallPanel::raiseOrLower(uint winId, int top)
{
    CVirWnd* view = findWindow(winId);
    if (!view)
        return;
    m_selected = view;
    // Nonzero raises to the front of both the widget stack and m_windows; zero lowers to the back;
    // either way the window becomes the selection.
    if (top != 0) {
        view->raise();
        if (m_windows->first() != view) {
            m_windows->removeOne(view);
            m_windows->prepend(view);
        }
    } else {
        view->lower();
        if (m_windows->last() != view) {
            m_windows->removeOne(view);
            m_windows->append(view);
        }
    }
    update();
}

void WallPanel::applyMoved(uint winId, const tagWINPOSITION& rect)
{
    CVirWnd* view = findWindow(winId);
    if (!view)
        return;
    // The stored wall rectangle is updated, then the view placed and raised.
    view->m_info->rect = rect;
    QRECT r;
    wallToPanel(rect, r);
    view->setGeometry(r.x, r.y, r.w, r.h);
    raiseOrLower(winId, 1);
    const tagWINPOSITION& expanded = view->m_expandedRect;
    // A move to exactly the expanded rectangle keeps the expansion, as dclickWindow's own move
    // does; any other move ends it and becomes the rectangle to restore to.
    if (view->m_expanded && rect.x == expanded.x && rect.y == expanded.y && rect.w == expanded.w
        && rect.h == expanded.h)
        return;
    view->m_expanded = false;
    view->m_normalRect = rect;
}

void WallPanel::changeSource(const tagCHANGEWININFO& change)
{
    CVirWnd* view = findWindow(change.winId);
    if (!view)
        return;
    // The old source's client stops feeding the view before the new one starts, so a frame of the
    // old source does not land after the switch.
    if (CGetImage* current = pictureClient(view->m_info->signalId))
        current->stopShowingIn(view);
    if (CGetImage* next = pictureClient(change.signalId)) {
        view->showNoSignal();
        next->showIn(view, &CVirWnd::updatePixmap);
    }
    sourceName(change.signalId, view->m_name);
    view->setWinInfo(change);
    view->update();
}

void WallPanel::activeWindow(uint win_id)
{
    // The reporting view has already marked itself active in its press handler; each other view is
    // made inactive.
    for (CVirWnd* view : qAsConst(*m_windows)) {
        if (view->m_info->winId == win_id)
            m_selected = view;
        else
            view->setActive(false);
    }
}

void WallPanel::masterNotify(int msg, char* pMsg)
{
    // The buffer is ours whatever its type.
    const std::unique_ptr<char[]> owned(pMsg);
    // Until a list is shown, the next list says it all.
    if (!pMsg || !m_wall || !m_connected)
        return;
    switch (msg) {
    // Payloads are read with memcpy at fixed offsets; where there is a window id it comes first,
    // with a rectangle or layer flag at byte 4.
    case 161: {
        // An id already shown is brought into line with the record by openedAgain rather than
        // shown twice.
        tagWININFO info = readPayload<tagWININFO>(pMsg);
        if (CVirWnd* view = findWindow(info.winId))
            openedAgain(view, info);
        else
            createWindow(&info);
        break;
    }
    case 162:
        removeWindow(readPayload<quint32>(pMsg));
        break;
    case 163:
        clearWindows();
        break;
    case 164:
        applyMoved(readPayload<quint32>(pMsg), readPayload<tagWINPOSITION>(pMsg + 4));
        break;
    case 165:
        // A nonzero flag raises the window, zero lowers it.
        raiseOrLower(readPayload<quint32>(pMsg), readPayload<qint32>(pMsg + 4));
        break;
    case 167:
        changeSource(readPayload<tagCHANGEWININFO>(pMsg));
        break;
    default:
        break;
    }
}

// --------------------------------------------------------------- scene modes

MODE_WININFO WallPanel::modeWindow(const CVirWnd* view)
{
    MODE_WININFO w;
    w.signalId = view->m_info->signalId;
    w.rect = view->m_info->rect;
    // The reserved field is always sent as 0.
    w.reserved = 0;
    w.winId = view->m_info->winId;
    w.signalType = view->m_info->signalType;
    return w;
}

void WallPanel::windowDescriptions(QVector<WINDOW_DESC>& rows) const
{
    // Rows run front to back; a window whose signal is no longer in the list is marked as having
    // lost its source.
    for (const CVirWnd* view : qAsConst(*m_windows)) {
        const tagWINPOSITION& r = view->m_info->rect;
        WINDOW_DESC row;
        row.winId = view->m_info->winId;
        row.name = view->m_name;
        // A window at the origin 1920 by 1080 gives (x:0,y:0,width:1920,height:1080).
        row.geometry = QStringLiteral("(x:%1,y:%2,width:%3,height:%4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
        row.signalType = view->m_info->signalType;
        row.sourceDeleted = !findSignal(view->m_info->signalId);
        rows.append(row);
    }
}

bool WallPanel::windowSnapshot(QVector<MODE_WININFO>& windows) const
{
    // With no wall the vector is left untouched and false returned; otherwise rows are appended to
    // what it already holds.
    if (!m_wall)
        return false;
    for (const CVirWnd* view : qAsConst(*m_windows))
        windows.append(modeWindow(view));
    return true;
}

QVector<MODE_WININFO> WallPanel::snapshotOf(const QList<int>& winIds) const
{
    QVector<MODE_WININFO> out;
    // Rows follow the order of winIds; an id held by several views gives one row each, and an
    // unknown id gives none.
    for (int id : winIds)
        for (const CVirWnd* view : qAsConst(*m_windows))
            if (view->m_info->winId == quint32(id))
                out.append(modeWindow(view));
    return out;
}

bool WallPanel::closeAllWindows()
{
    const bool closed = command([this] { return m_ctrl->WinCloseAll(); });
    if (closed)
        clearWindows();
    else
        failureBox();
    return closed;
}

bool WallPanel::openWindow(tagWININFO* info)
{
    if (!m_connected || !info)
        return false;
    // The id is zeroed before the open is sent, and the view is made from info as it stands after
    // WinOpen.
    info->winId = 0;
    if (!command([&] { return m_ctrl->WinOpen(info); }))
        return false;
    createWindow(info);
    return true;
}

// ------------------------------------------------------------------ commands

void WallPanel::failureBox(const QString& text) const
{
    // An empty text gives the generic failure message.
    MessageBoxes::warning(nullptr, QStringLiteral("提示"),
                          text.isEmpty() ? QStringLiteral("操作失败！") : text, QStringLiteral("是(Y)"));
}

void WallPanel::contextMenuRequest(const QPoint& pos)
{
    // The menu runs an event loop: a view removed meanwhile stays in memory
    // until the menu's handler is over.
    ViewHandlerScope scope(this);
    CVirWnd* view = nullptr;
    // A right click on a window selects it; on the empty panel the selection stays.
    if (windowAt(pos, view))
        m_selected = view;
    m_menu->exec(QCursor::pos());
}

void WallPanel::sendMove(uint winId, tagWINPOSITION rect)
{
    // Local state follows the move only once the controller accepts it.
    if (command([&] { return m_ctrl->WinMove(winId, rect); }))
        applyMoved(winId, rect);
    else
        failureBox();
}

void WallPanel::clickWindowClose()
{
    if (!m_selected)
        return;
    const uint winId = m_selected->m_info->winId;
    if (command([&] { return m_ctrl->WinClose(winId); }))
        removeWindow(winId);
    else
        failureBox();
}

void WallPanel::closeWindow(uint win_id)
{
    if (command([&] { return m_ctrl->WinClose(win_id); }))
        removeWindow(win_id);
    else
        failureBox();
}

void WallPanel::clickWindowCloseall()
{
    // Connected with no windows: nothing to do. Not connected: the failure box shows without
    // anything being sent.
    if (m_connected && m_windows->isEmpty())
        return;
    if (m_connected && command([this] { return m_ctrl->WinCloseAll(); })) {
        clearWindows();
        return;
    }
    failureBox();
}

void WallPanel::clickWindowLayert()
{
    if (!m_selected)
        return;
    const uint winId = m_selected->m_info->winId;
    if (command([&] { return m_ctrl->WinLayerSet(winId, 1); }))
        raiseOrLower(winId, 1);
    else
        failureBox();
}

void WallPanel::clickWindowLayerb()
{
    if (!m_selected)
        return;
    const uint winId = m_selected->m_info->winId;
    if (command([&] { return m_ctrl->WinLayerSet(winId, 0); }))
        raiseOrLower(winId, 0);
    else
        failureBox();
}

void WallPanel::clickWindowMax()
{
    if (!m_selected)
        return;
    tagWINPOSITION rect;
    rect.w = quint32(wallWidth());
    rect.h = quint32(wallHeight());
    sendMove(m_selected->m_info->winId, rect);
}

void WallPanel::clickWindowSize1()
{
    if (!m_selected)
        return;
    QRECT unit;
    // The unit under the view's top-left corner; a corner outside every unit sends nothing.
    if (!unitCellAt(m_selected->pos(), unit, false))
        return;
    sendMove(m_selected->m_info->winId, tagWINPOSITION{unit.x, unit.y, quint32(unit.w), quint32(unit.h)});
}

void WallPanel::clickWindowSize2()
{
    if (m_selected)
        setSubUnitSize(m_selected->m_info->rect, 2);
}

void WallPanel::clickWindowSize3()
{
    if (m_selected)
        setSubUnitSize(m_selected->m_info->rect, 3);
}

void WallPanel::clickWindowSize4()
{
    if (m_selected)
        setSubUnitSize(m_selected->m_info->rect, 4);
}

bool WallPanel::setSubUnitSize(const tagWINPOSITION& current, int div)
{
    if (!m_connected || !m_selected || !m_wall || div <= 0)
        return false;
    // Divided in double, then truncated: a 1920 by 1080 unit divided by 3 gives 640 by 360, and by
    // 4 gives 480 by 270.
    const float e = float(double(m_wall->geometry.unitWidth) / div);
    const float f = float(double(m_wall->geometry.unitHeight) / div);
    tagWINPOSITION rect;
    rect.w = quint32(e);
    rect.h = quint32(f);
    // The window keeps its place unless the smaller size would still reach
    // past the wall's right or bottom edge.
    rect.x = qint32(qBound<qint64>(0, current.x, qMax<qint64>(0, wallWidth() - rect.w)));
    rect.y = qint32(qBound<qint64>(0, current.y, qMax<qint64>(0, wallHeight() - rect.h)));
    const uint winId = m_selected->m_info->winId;
    const bool moved = command([&] { return m_ctrl->WinMove(winId, rect); });
    if (moved)
        applyMoved(winId, rect);
    else
        failureBox();
    return moved;
}

void WallPanel::moveWindow(uint win_id, QRECT pos)
{
    ViewHandlerScope scope(this);
    // A view reports the geometry the panel itself gave it (after an expand
    // or restore) at the release that follows; scaling it back to the wall
    // would drift by a few pixels and undo the expansion.
    if (const CVirWnd* view = findWindow(win_id)) {
        QRECT current;
        wallToPanel(view->m_info->rect, current);
        if (current == pos)
            return;
    }
    movePanelRect(win_id, pos);
}

void WallPanel::movePanelRect(uint winId, const QRECT& pos)
{
    tagWINPOSITION rect;
    panelToWall(pos, rect);
    const quint32 wallW = quint32(wallWidth());
    const quint32 wallH = quint32(wallHeight());
    // Compared as unsigned numbers, as the controller does; the size itself
    // is never changed.
    if (quint32(rect.x) + rect.w > wallW)
        rect.x = qint32(wallW - rect.w);
    if (quint32(rect.y) + rect.h > wallH)
        rect.y = qint32(wallH - rect.h);
    if (rect.x < 0)
        rect.x = 0;
    if (rect.y < 0)
        rect.y = 0;
    sendMove(winId, rect);
}

bool WallPanel::selectedCornerCell(bool bottomRight, QRECT& cell) const
{
    // The bottom-right corner is the last pixel inside the view, not the one past it.
    QPoint corner = m_selected->pos();
    if (bottomRight)
        corner += QPoint(m_selected->width() - 1, m_selected->height() - 1);
    return gridCellAt(corner, cell, false);
}

void WallPanel::alignSelected(bool bottomRight, bool vertical)
{
    if (!m_selected)
        return;
    QRECT cell;
    if (!selectedCornerCell(bottomRight, cell))
        return;
    tagWINPOSITION rect = m_selected->m_info->rect;
    // The size is kept and the far edge is placed on the far edge of the grid cell under that
    // corner: cell y 540 and height 540 with a window 300 high give y 780.
    if (vertical)
        rect.y = bottomRight ? qint32(qint64(cell.y) + cell.h - rect.h) : cell.y;
    else
        rect.x = bottomRight ? qint32(qint64(cell.x) + cell.w - rect.w) : cell.x;
    QRECT panel;
    // Taken to panel pixels and sent through movePanelRect, so the same clamping to the wall
    // applies.
    wallToPanel(rect, panel);
    movePanelRect(m_selected->m_info->winId, panel);
}

void WallPanel::clickWindowTopAlign()
{
    alignSelected(false, true);
}

void WallPanel::clickWindowBotAlign()
{
    alignSelected(true, true);
}

void WallPanel::clickWindowLeftAlign()
{
    alignSelected(false, false);
}

void WallPanel::clickWindowRightAlign()
{
    alignSelected(true, false);
}

void WallPanel::dclickWindow(CVirWnd* pWin, int button)
{
    // Only left double-clicks on views the panel still lists are handled.
    if (button != Qt::LeftButton || !pWin || !m_windows->contains(pWin))
        return;
    ViewHandlerScope scope(this);
    m_selected = pWin;
    const bool wasExpanded = pWin->m_expanded;
    tagWINPOSITION rect;
    // An expanded window goes back to its normal rectangle; otherwise it grows over the grid cells
    // under its top-left and bottom-right corners, the second searched in reverse so an edge
    // shared with the next cell stays in this one.
    if (wasExpanded) {
        rect = pWin->m_normalRect;
    } else {
        QRECT a;
        QRECT b;
        const QPoint topLeft = pWin->pos();
        const QPoint bottomRight = topLeft + QPoint(pWin->width() - 1, pWin->height() - 1);
        if (!gridCellAt(topLeft, a, false) || !gridCellAt(bottomRight, b, true))
            return;
        // The width runs from the first cell's left to the last cell's right: cells at x 0 and x
        // 960, each 960 wide, give 1920.
        rect = tagWINPOSITION{a.x, a.y, quint32(qint64(b.x) + b.w - a.x), quint32(qint64(b.y) + b.h - a.y)};
    }
    const uint winId = pWin->m_info->winId;
    if (!command([&] { return m_ctrl->WinMove(winId, rect); })) {
        failureBox();
        return;
    }
    // The state flips only after the controller accepts, and the expanded rectangle is stored
    // before applyMoved, which keeps m_expanded only when the rectangle matches it.
    pWin->m_expanded = !wasExpanded;
    if (!wasExpanded)
        pWin->m_expandedRect = rect;
    applyMoved(winId, rect);
}

// ------------------------------------------------------------ drag and drop

void WallPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text is accepted on entry; what it names is checked at the drop.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    QWidget::dragEnterEvent(event);
}

void WallPanel::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasText()) {
        // Text that does not parse as an id gives a null id, which finds no signal and shows the
        // failure box.
        const QUuid id(event->mimeData()->text().toUtf8());
        const SIGNAL_RESOURCE* signal = findSignal(id);
        if (!signal) {
            failureBox(QStringLiteral("操作失败"));
        } else if (signal->signalType == kAudioSignal) {
            failureBox(QStringLiteral("禁止操作"));
        } else {
            const QPoint p = event->pos();
            CVirWnd* view = nullptr;
            // Dropped on a window, the signal replaces its source; elsewhere a new window opens in
            // the grid cell under the point.
            if (windowAt(p, view))
                dropOnWindow(view, signal);
            else
                openAt(signal, p);
            event->accept();
        }
    }
    QWidget::dropEvent(event);
}

void WallPanel::openAt(const SIGNAL_RESOURCE* signal, QPoint p)
{
    if (!signal || !m_wall) {
        failureBox();
        return;
    }
    QRECT cell;
    // A point outside every grid cell opens nothing.
    if (!gridCellAt(p, cell, false)) {
        failureBox();
        return;
    }
    tagWININFO info;
    info.signalType = signal->signalType;
    info.winId = 0;
    // The new window fills the grid cell exactly, in wall pixels.
    info.rect = tagWINPOSITION{cell.x, cell.y, quint32(cell.w), quint32(cell.h)};
    // The user id is set only when a user is known.
    if (m_user)
        info.userId = m_user->id;
    info.signalId = signal->id;
    std::memcpy(info.cmd, signal->cmd, sizeof(info.cmd));
    if (command([&] { return m_ctrl->WinOpen(&info); }))
        createWindow(&info);
    else
        failureBox();
}

void WallPanel::dropOnWindow(CVirWnd* view, const SIGNAL_RESOURCE* signal)
{
    if (!signal || !view)
        return;
    tagCHANGEWININFO change;
    change.signalType = signal->signalType;
    change.winId = view->m_info->winId;
    change.signalId = signal->id;
    std::memcpy(change.cmd, signal->cmd, sizeof(change.cmd));
    // The view changes source only once the controller accepts the change.
    if (command([&] { return m_ctrl->WinChangeSource(&change); }))
        changeSource(change);
    else
        failureBox();
}
