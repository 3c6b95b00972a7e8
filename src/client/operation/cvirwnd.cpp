/*
 * Draws one wall window as a child label of the panel and turns the operator's mouse into moves
 * and resizes of it. While no button is held, mouse tracking runs hitZone on each move to pick a
 * zone and its cursor. A left press records the global mouse point; later moves either drag the
 * whole view (Interior) or move the zone's edges, each step measured from the last global point.
 * On release the view compares its geometry with m_geometry, the last one the panel knows, and
 * emits willMove only if they differ; moveEvent and resizeEvent keep m_geometry in step with
 * changes made while no button is held.
 */
#include "cvirwnd.h"

#include "preview/nosignalpicture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace {

// Both ends of an axis share a cursor; Interior and any value outside the enum give the arrow.
Qt::CursorShape cursorOf(int zone)
{
    switch (zone) {
    case CVirWnd::Top:
    case CVirWnd::Bottom:
        return Qt::SizeVerCursor;
    case CVirWnd::Left:
    case CVirWnd::Right:
        return Qt::SizeHorCursor;
    case CVirWnd::TopLeft:
    case CVirWnd::BottomRight:
        return Qt::SizeFDiagCursor;
    case CVirWnd::BottomLeft:
    case CVirWnd::TopRight:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Converted once for all views (a copy of its own would cost each view 0.9
// MB); released with the application, as a pixmap must be.
QPixmap* g_noSignal = nullptr;

// Registered with qAddPostRoutine the first time the shared picture is built, so it runs while the
// application object is torn down; resetting the pointer lets a later showNoSignal build the
// picture again.
void releaseNoSignal()
{
    delete g_noSignal;
    g_noSignal = nullptr;
}

QPoint rounded(const QPointF& p)
{
    return QPoint(qRound(p.x()), qRound(p.y()));
}

// A side the operator shrinks stops at the minimum; one that is already
// smaller (the panel placed it so) shrinks no further.
int floorSide(int wanted, int current)
{
    // With the minimum at 20: wanted 15 and current 30 give 20; wanted 15 and current 12 give 15,
    // since the floor falls to 12; wanted 8 and current 12 give 12.
    return qMax(wanted, qMin(int(CVirWnd::MinimumSide), current));
}

// Edges that move while the opposite edge stays.
void moveTopEdge(QRect& g, int dy)
{
    // The bottom is read before the height changes, so the new height is laid off upward from it:
    // y 100, height 50 and dy 10 give bottom 150, height 40, y 110.
    const int bottom = g.y() + g.height();
    const int h = floorSide(g.height() - dy, g.height());
    g.setRect(g.x(), bottom - h, g.width(), h);
}

void moveLeftEdge(QRect& g, int dx)
{
    // As moveTopEdge, along x: the right edge is read first and the floored width is laid off
    // leftward from it.
    const int right = g.x() + g.width();
    const int w = floorSide(g.width() - dx, g.width());
    g.setRect(right - w, g.y(), w, g.height());
}

} // namespace

CVirWnd::CVirWnd(ClientLib::tagWININFO* info, QWidget* parent)
    : QLabel(parent),
      m_name(),
      m_pixmap(),
      m_geometry(0, 0, -1, -1),
      m_pressed(0),
      m_zone(0),
      m_lastX(0),
      m_lastY(0)
{
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_MouseTracking); // moves without a button drive the cursor
    setScaledContents(true);
    // The view keeps its own copy of the record, so the caller's struct is not referred to after
    // construction; the destructor deletes the copy.
    m_info = new ClientLib::tagWININFO;
    std::memcpy(static_cast<void*>(m_info), info, sizeof *m_info);
    m_expanded = false;
    // The rectangle to restore to starts as the window's own wall rectangle.
    m_normalRect = info->rect;
    setFont(QFont(QStringLiteral("微软雅黑"), 5));
    m_active = false;
}

CVirWnd::~CVirWnd()
{
    delete m_info;
}

void CVirWnd::setWinInfo(const ClientLib::tagCHANGEWININFO& change)
{
    // Only the source fields are replaced; cmd is copied whole, by the size of the view's own
    // array.
    m_info->signalType = change.signalType;
    m_info->signalId = change.signalId;
    std::memcpy(m_info->cmd, change.cmd, sizeof m_info->cmd);
}

void CVirWnd::setActive(bool active)
{
    m_active = active;
    update();
}

void CVirWnd::updatePixmap(QImage& img)
{
    m_pixmap = QPixmap::fromImage(img);
    update();
}

void CVirWnd::showNoSignal()
{
    // Built on the first call from any view; each later call assigns the shared QPixmap, whose
    // pixel data Qt shares implicitly rather than copying.
    if (!g_noSignal) {
        g_noSignal = new QPixmap(QPixmap::fromImage(noSignalPicture()));
        qAddPostRoutine(releaseNoSignal);
    }
    m_pixmap = *g_noSignal;
    update();
}

int CVirWnd::hitZone(QPoint p)
{
    // Each edge band is 6 pixels deep: x from 0 to 5 is left, and in a view 100 wide x from 95 on
    // is right.
    const bool l = p.x() <= 5;
    const bool r = width() - p.x() <= 5;
    const bool t = p.y() <= 5;
    const bool b = height() - p.y() <= 5;
    int zone;
    // Right and bottom are tested first, so where bands overlap they win: in a view narrower than
    // 11 pixels a point can be in both side bands, and with neither top nor bottom it ends as
    // Right. At (2, 50) in a 100 by 100 view only l holds, and the chain falls through to !t,
    // giving Left.
    if (r && b)
        zone = BottomRight;
    else if (r && !l && t)
        zone = TopRight;
    else if (r && !l)
        zone = Right;
    else if (!l && b)
        zone = Bottom;
    else if (!l && !t)
        zone = Interior;
    else if (!l)
        zone = Top;
    else if (!t && r)
        zone = Right;
    else if (!t && b)
        zone = BottomLeft;
    else if (!t)
        zone = Left;
    else
        zone = TopLeft;
    setCursor(cursorOf(zone));
    return zone;
}

void CVirWnd::mousePressEvent(QMouseEvent* e)
{
    // Every press raises the view, marks it active and tells the panel before the button is
    // checked, so a right press selects too; only the left button starts a drag or resize.
    raise();
    m_active = true;
    update();
    emit willActive(m_info->winId);
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = 1;
    // Steps are measured in screen coordinates because the view itself moves under the mouse while
    // dragged, which would shift any local origin.
    const QPoint g = rounded(e->screenPos());
    m_lastX = g.x();
    m_lastY = g.y();
    // m_zone is the zone found by the last hover move, before the press.
    if (m_zone == Interior)
        setCursor(Qt::SizeAllCursor);
    QLabel::mousePressEvent(e);
}

void CVirWnd::dragBy(QPoint g)
{
    // The target is the current position plus the mouse's step since the last event.
    const QPoint to = pos() + QPoint(g.x() - m_lastX, g.y() - m_lastY);
    // A step that would leave the panel is not taken: the view stays put
    // rather than sliding along the edge.
    const QWidget* panel = parentWidget();
    const bool inside = to.x() >= 0 && to.y() >= 0
                        && (!panel || (to.x() + width() <= panel->width() && to.y() + height() <= panel->height()));
    if (inside)
        move(to);
    // The last point advances even when the step is refused, so a refused step is dropped rather
    // than carried into the next one.
    m_lastX = g.x();
    m_lastY = g.y();
}

void CVirWnd::resizeBy(QPoint g, QPoint l)
{
    // Edges that stay put follow the local mouse position, which is already the new width or
    // height; edges that move (top, left) take the global step, because the view's origin moves
    // with them.
    const int dx = g.x() - m_lastX;
    const int dy = g.y() - m_lastY;
    QRect r = geometry();
    switch (m_zone) {
    case Top:
        moveTopEdge(r, dy);
        break;
    case Bottom:
        r.setHeight(floorSide(l.y(), r.height()));
        break;
    case Left:
        moveLeftEdge(r, dx);
        break;
    case Right:
        r.setWidth(floorSide(l.x(), r.width()));
        break;
    case TopLeft:
        moveLeftEdge(r, dx);
        moveTopEdge(r, dy);
        break;
    case BottomRight:
        r.setSize(QSize(floorSide(l.x(), r.width()), floorSide(l.y(), r.height())));
        break;
    case BottomLeft:
        moveLeftEdge(r, dx);
        r.setHeight(floorSide(r.height() + dy, r.height()));
        break;
    case TopRight:
        moveTopEdge(r, dy);
        r.setWidth(floorSide(r.width() + dx, r.width()));
        break;
    default:
        break;
    }
    // The whole rectangle is applied at once, so a corner resize triggers a single geometry
    // change.
    setGeometry(r);
    m_lastX = g.x();
    m_lastY = g.y();
}

void CVirWnd::mouseMoveEvent(QMouseEvent* e)
{
    // A press in the interior drags; a press on an edge resizes along m_zone; with no button held
    // the zone is only found again, which keeps the cursor matching the edge under it.
    if (m_pressed && m_zone == Interior) {
        dragBy(rounded(e->screenPos()));
        return;
    }
    const QPoint l = rounded(e->localPos());
    if (!m_pressed)
        m_zone = hitZone(l);
    else
        resizeBy(rounded(e->screenPos()), l);
    QLabel::mouseMoveEvent(e);
}

void CVirWnd::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    m_pressed = 0;
    // The zone returns to Interior so that a press before any hover move drags rather than
    // resizes.
    m_zone = Interior;
    setCursor(Qt::ArrowCursor);
    const QRECT now(x(), y(), width(), height());
    // A press that changed nothing, such as a click to select, sends no move.
    if (now == m_geometry)
        return;
    m_geometry = now;
    emit willMove(m_info->winId, m_geometry);
}

void CVirWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    // QWidget takes a double-click as one more press.
    QLabel::mouseDoubleClickEvent(e);
    // Emitted after the base handler; the panel's handler may expand or restore the window in
    // response.
    emit mouseDclick(this, e->button());
}

void CVirWnd::moveEvent(QMoveEvent* e)
{
    QLabel::moveEvent(e);
    // Only the operator's own drags end in willMove: changes the panel makes
    // are taken as known.
    if (!m_pressed && (e->pos().x() != m_geometry.x || e->pos().y() != m_geometry.y)) {
        m_geometry.x = e->pos().x();
        m_geometry.y = e->pos().y();
    }
}

void CVirWnd::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    if (!m_pressed && (e->size().width() != m_geometry.w || e->size().height() != m_geometry.h)) {
        m_geometry.w = e->size().width();
        m_geometry.h = e->size().height();
    }
}

void CVirWnd::showEvent(QShowEvent* e)
{
    // The geometry at showing is taken as known, so the first release compares against where the
    // panel put the view.
    m_geometry = QRECT(x(), y(), width(), height());
    QLabel::showEvent(e);
}

void CVirWnd::hideEvent(QHideEvent* e)
{
    m_pixmap = QPixmap(); // the picture is released while hidden
    QLabel::hideEvent(e);
}

void CVirWnd::paintEvent(QPaintEvent* e)
{
    {
        QPainter painter(this);
        // The picture is drawn only when there is one, scaled smoothly to the whole view.
        if (!m_pixmap.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(rect(), m_pixmap);
        }
        if (m_active) {
            const QColor grey(180, 180, 180);
            painter.setPen(QPen(grey, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(QBrush(grey, Qt::SolidPattern));
            // QRect's inclusive corners make the band 10 pixels tall and width minus 1 wide.
            painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, 9)));
        }
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        // The title is elided to the view's width and drawn on a baseline at y 8, inside the band.
        painter.drawText(2, 8, fontMetrics().elidedText(m_name, Qt::ElideRight, width()));
    }
    QLabel::paintEvent(e);
}
