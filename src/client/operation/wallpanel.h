#pragma once

#include "clientlib.h"
#include "operation/cvirwnd.h"
#include "operation/window_desc.h"
#include "operation/holdbudget.h"
#include "common/globaldef.h"
#include "shownwindows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CCtrlclt;
class CGetImage;
class QMenu;
class QTimer;

// One display wall or seat on the operation screen: its units drawn as a
// grid of rectangles, each unit divided into N x N grid cells, and one
// window view per window open on the wall's master-control node. Mouse,
// context menu and drops become window commands to that node; the panel
// changes its views only once the node has accepted, and follows the
// node's notifications of changes made by anyone.
class WallPanel : public QWidget, public ShownWindows
{
    Q_OBJECT
    Q_INTERFACES(ShownWindows)

public:
    struct UnitCell
    {
        qint32 index = 0; // col + row * cols
        qint32 row = 0;
        qint32 col = 0;
        QRECT panelRect;
        QRECT wallRect;
    };

    struct GridCell
    {
        QRECT panelRect;
        QRECT wallRect;
    };

    static constexpr quint16 kControlPort = 8209;
    // The windows a wall shows at most, far above any real wall, so that a
    // controller listing or opening more cannot take the machine's memory.
    // Of a longer list the top-most are shown; windows opened past it are
    // not shown. Logged once per wall.
    static constexpr int kMaxWindows = 1024;

    explicit WallPanel(QWidget* parent = nullptr);
    ~WallPanel() override;

    // The page's user record, signal list and picture clients; the page
    // keeps owning them and refills the two vectors in place.
    void setContext(ClientLib::USER_RESOURE** user, QVector<ClientLib::SIGNAL_RESOURCE*>* signalList,
                    QVector<CGetImage*>** previewClients);
    // Shows the page's copy of a wall and connects to its master node.
    void setWall(ClientLib::WALL_RESOURCE** wall);
    void disconnectWall();

    // Geometry.
    void layoutCells();
    void wallToPanel(const ClientLib::tagWINPOSITION& wall, QRECT& panel) const;
    void panelToWall(const QRECT& panel, ClientLib::tagWINPOSITION& wall) const;
    // Forward: the first cell holding p (edges left and top inclusive).
    // Reverse: the last cell holding p with the right and bottom edges
    // inclusive, for a window's bottom-right pixel.
    bool unitCellAt(QPoint p, QRECT& wallRect, bool reverse) const;
    bool gridCellAt(QPoint p, QRECT& wallRect, bool reverse) const;
    bool windowAt(QPoint p, CVirWnd*& view) const;
    void relayoutWindows();

    // Scene modes: the windows, top-most first.
    void windowDescriptions(QVector<WINDOW_DESC>& rows) const;
    bool windowSnapshot(QVector<ClientLib::MODE_WININFO>& windows) const;
    QVector<ClientLib::MODE_WININFO> snapshotOf(const QList<int>& winIds) const;
    bool closeAllWindows();
    bool openWindow(ClientLib::tagWININFO* info);

    // Window commands of drops and of the size entries.
    bool setSubUnitSize(const ClientLib::tagWINPOSITION& current, int div);
    void openAt(const ClientLib::SIGNAL_RESOURCE* signal, QPoint p);
    void dropOnWindow(CVirWnd* view, const ClientLib::SIGNAL_RESOURCE* signal);

    // Read-only views for the operation page and for checks.
    const ClientLib::WALL_RESOURCE* wall() const { return m_wall; }
    bool isConnected() const { return m_connected; }
    float cellWidth() const { return m_cellWidth; }
    float cellHeight() const { return m_cellHeight; }
    quint32 gridCount() const { return m_gridRows; }
    const QVector<UnitCell>& unitCells() const { return *m_unitCells; }
    const QVector<GridCell>& gridCells() const { return *m_gridCells; }
    const QVector<CVirWnd*>& windows() const { return *m_windows; }
    CVirWnd* selected() const { return m_selected; }
    QMenu* contextMenu() const { return m_menu; }
    QTimer* timer() const { return m_timer; }
    // Asked by the notification thread: whether a move of the window may
    // change what is shown (every window while a list is read).
    bool showsWindow(quint32 winId) const override;

    // Timer intervals: a keep-alive every 2 s while connected, a reconnect
    // attempt every 5 s while not, as long as the controller's budget of
    // the window's thread allows (HoldBudget, over a minute).
    static int keepAliveMs();
    static int reconnectMs();
    static int budgetMinuteMs();
    // For tests, which shorten them; 0 or less restores the default.
    static void setIntervals(int keepAliveMs, int reconnectMs, int budgetMinuteMs = 0);

    // The time this thread has spent in calls into the controller's client
    // (connects, requests and their replies): in all, and the longest
    // single call.
    qint64 heldMs() const { return m_heldMs; }
    qint64 longestHoldMs() const { return m_longestHoldMs; }
    // The standing of the wall's controller: how long until what its
    // exchanges held lets the panel start the next of its own accord.
    qint64 msUntilControllerDue() const;

public Q_SLOTS:
    void timerTimeout();
    void contextMenuRequest(const QPoint& pos);
    void clickWindowLayert();
    void clickWindowLayerb();
    void clickWindowRefresh();
    void clickWallGrid(int lineCount);
    void activeWindow(uint win_id);
    void moveWindow(uint win_id, QRECT pos);
    void closeWindow(uint win_id);
    void dclickWindow(CVirWnd* pWin, int button);
    void clickWindowClose();
    void clickWindowCloseall();
    void clickWindowTopAlign();
    void clickWindowBotAlign();
    void clickWindowLeftAlign();
    void clickWindowRightAlign();
    void clickWindowMax();
    void clickWindowSize1();
    void clickWindowSize2();
    void clickWindowSize3();
    void clickWindowSize4();
    void masterNotify(int msg, char* pMsg);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // While a view's own signal is being handled, views removed meanwhile
    // (from a notification or keep-alive reached through a box's event
    // loop) are only hidden; they are freed once that handler has returned.
    class ViewHandlerScope
    {
    public:
        explicit ViewHandlerScope(WallPanel* panel);
        ~ViewHandlerScope();

    private:
        QPointer<WallPanel> m_panel;
    };

    void buildContextMenu();
    void setGridCount(quint32 count);
    qint64 wallWidth() const;
    qint64 wallHeight() const;

    // Window list.
    void connectAndEnumerate();
    bool reconnect();
    enum class Link { Unreachable, Unlisted, Listed };
    // A new connection to the wall's controller: connected, subscribed to
    // its notifications, then listed.
    Link openLink();
    // The list asked for again on the open connection; false when it failed.
    bool relist();
    // The controller's window list, the top-most kMaxWindows at most,
    // waiting `waitMs` (a command's wait when negative).
    bool listWindows(QVector<ClientLib::tagWININFO*>& list, int waitMs = -1);
    // From a list's request until its windows are shown, every move is kept.
    void setListing(bool listing);
    // Logs, once per wall, that it has more windows than are shown.
    void noteOverfull(const QString& windows);

    // Time spent in the controller's client, charged to its budget.
    class HoldClock;
    template <typename Call>
    auto hold(Call call) -> decltype(call());
    // An operator's command: held, and then the timer waits as long as the
    // controller's budget asks.
    template <typename Call>
    bool command(Call call);
    // The budget of the wall's controller (by its address).
    HoldBudget& budget();
    qint64 nowMs() const { return m_clock.elapsed(); }
    // The timer runs again from now: `usualMs`, or later when the
    // controller's budget asks.
    void settle(int usualMs);
    // After an operator's command, the tick that is due waits for the
    // budget too.
    void afterCommand();
    // The notification link was subscribed: a list asked for before it
    // may have missed a change, and is asked for again now when the
    // budget allows (else at the next tick).
    void linkSubscribed();
    // Views for the node's list, created from the last record to the first
    // so that the first listed window ends up in front; frees the records.
    void loadWindows(QVector<ClientLib::tagWININFO*>& list);
    // The master node's address, empty when the wall has none.
    QString masterHost() const;
    void createWindow(ClientLib::tagWININFO* info);
    // A window announced as opened that a view already shows.
    void openedAgain(CVirWnd* view, const ClientLib::tagWININFO& info);
    void removeWindow(uint winId);
    void clearWindows();
    void discardView(CVirWnd* view);
    void raiseOrLower(uint winId, int top);
    void applyMoved(uint winId, const ClientLib::tagWINPOSITION& rect);
    void changeSource(const ClientLib::tagCHANGEWININFO& change);
    void sourceName(const QUuid& signalId, QString& name) const;
    CVirWnd* findWindow(uint winId) const;
    CGetImage* pictureClient(const QUuid& signalId) const;
    const ClientLib::SIGNAL_RESOURCE* findSignal(const QUuid& id) const;
    static ClientLib::MODE_WININFO modeWindow(const CVirWnd* view);

    // Commands.
    void sendMove(uint winId, ClientLib::tagWINPOSITION rect);
    // A panel rectangle scaled to the wall, kept on it by its position and
    // sent as a move.
    void movePanelRect(uint winId, const QRECT& pos);
    // The grid cell under a corner of the selected window: its top-left
    // pixel, or its bottom-right one searched in reverse.
    bool selectedCornerCell(bool bottomRight, QRECT& cell) const;
    void alignSelected(bool bottomRight, bool vertical);
    void failureBox(const QString& text = QString()) const;

    ClientLib::USER_RESOURE* m_user = nullptr;
    QVector<ClientLib::SIGNAL_RESOURCE*>* m_signals = nullptr;
    ClientLib::WALL_RESOURCE* m_wall = nullptr;
    QMenu* m_menu = nullptr;
    float m_cellWidth = 0;
    float m_cellHeight = 0;
    quint32 m_gridRows = 0;
    quint32 m_gridCols = 0;
    QVector<UnitCell>* m_unitCells = nullptr;
    QVector<GridCell>* m_gridCells = nullptr;
    QVector<CVirWnd*>* m_windows = nullptr;
    // Cleared by itself should the view go while a box is open.
    QPointer<CVirWnd> m_selected;
    CCtrlclt* m_ctrl = nullptr;
    bool m_connected = false;
    QTimer* m_timer = nullptr;
    qint64 m_heldMs = 0;
    qint64 m_longestHoldMs = 0;
    // Each controller's standing, by its address; kept when the wall is let
    // go of, so that choosing it again wipes nothing.
    QHash<QString, HoldBudget> m_budgets;
    QElapsedTimer m_clock;
    // The notification link's subscriptions when the list was asked for:
    // one more since, and notifications may have gone by unseen.
    int m_listedSubscriptions = 0;
    QVector<CGetImage*>* m_previewClients = nullptr;
    bool m_layoutPending = false;

    int m_viewHandlerDepth = 0;
    QList<QPointer<CVirWnd>> m_retiredViews;
    // The views of m_windows by window id; an id a controller listed twice
    // has two. Changed under m_shownMutex, which the notification thread
    // reads it under, as it does m_listing: a window list has been asked
    // for and its windows are not yet shown.
    QMultiHash<uint, CVirWnd*> m_byId;
    mutable QMutex m_shownMutex;
    bool m_listing = false;
    QSet<QUuid> m_overfullWalls;
};
