// The window view on a panel, driven by mouse events through the window
// system as the operator makes them: its nine zones, drags that stop at the
// panel's edge, resizes by every edge and corner down to a smallest size,
// and one willMove per operator action, none for the panel's own changes.

// Mouse events go through the window, so moves carry the held buttons.
#define QTEST_QPA_MOUSE_HANDLING

#include "operation/cvirwnd.h"
#include "widgettest.h"

#include <QPainter>

#include <memory>

using namespace ClientLib;

Q_DECLARE_METATYPE(QRECT)

char* toString(const QRECT& r)
{
    return QTest::toString(QStringLiteral("QRECT(%1, %2, %3, %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h));
}

namespace {

constexpr uint WinId = 42;

tagWININFO windowRecord()
{
    tagWININFO info;
    info.signalType = 1;
    info.winId = WinId;
    info.rect = {100, 200, 1920, 1080};
    info.userId = QUuid::createUuid();
    info.signalId = QUuid::createUuid();
    qstrncpy(info.cmd, "127.0.0.41", sizeof info.cmd);
    return info;
}

QRECT rectOf(const QWidget* w)
{
    return QRECT(w->x(), w->y(), w->width(), w->height());
}

} // namespace

class TestVirWnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keepsItsOwnRecord();
    void hitZones_data();
    void hitZones();
    void dragMovesAndReportsOnce();
    void dragStopsAtThePanelEdge();
    void resizeByZone_data();
    void resizeByZone();
    void resizeStopsAtTheSmallestSize_data();
    void resizeStopsAtTheSmallestSize();
    void rightPressOnlySelects();
    void onlyTheOperatorsChangesAreReported();
    void doubleClickReportsTheExpansion();
    void pictureBandAndHiding();

private:
    // The panel and a 100 x 60 view at (50, 50) on it, shown.
    void drag(QPoint from, const QList<QPoint>& to, Qt::MouseButton button = Qt::LeftButton);

    std::unique_ptr<QWidget> m_panel;
    CVirWnd* m_view = nullptr;
    QList<QRECT> m_moves;
    QList<uint> m_activated;
};

void TestVirWnd::init()
{
    m_panel.reset(new QWidget);
    m_panel->resize(400, 300);
    tagWININFO info = windowRecord();
    m_view = new CVirWnd(&info, m_panel.get());
    m_view->setGeometry(50, 50, 100, 60);
    m_moves.clear();
    m_activated.clear();
    connect(m_view, &CVirWnd::willMove, this, [this](uint winId, QRECT pos) {
        QCOMPARE(winId, WinId);
        m_moves.append(pos);
    });
    connect(m_view, &CVirWnd::willActive, this, [this](uint winId) { m_activated.append(winId); });
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestVirWnd::cleanup()
{
    m_panel.reset();
    m_view = nullptr;
}

void TestVirWnd::drag(QPoint from, const QList<QPoint>& to, Qt::MouseButton button)
{
    QWidget* panel = m_panel.get();
    QTest::mouseMove(panel, from); // the hover picks the zone
    QTest::mousePress(panel, button, {}, from);
    for (const QPoint& p : to)
        QTest::mouseMove(panel, p);
    QCOMPARE(m_moves.size(), 0); // nothing until the release
    QTest::mouseRelease(panel, button, {}, to.isEmpty() ? from : to.last());
}

void TestVirWnd::keepsItsOwnRecord()
{
    tagWININFO info = windowRecord();
    CVirWnd view(&info, nullptr);
    info.winId = 7;
    QCOMPARE(view.m_info->winId, WinId);
    QCOMPARE(view.m_normalRect.w, 1920u);
    QVERIFY(!view.m_expanded);

    tagCHANGEWININFO change;
    change.signalType = 3;
    change.winId = 99;
    change.signalId = QUuid::createUuid();
    qstrncpy(change.cmd, "127.0.0.43", sizeof change.cmd);
    view.setWinInfo(change);
    QCOMPARE(view.m_info->signalType, 3);
    QCOMPARE(view.m_info->signalId, change.signalId);
    QCOMPARE(QByteArray(view.m_info->cmd), QByteArray("127.0.0.43"));
    QCOMPARE(view.m_info->winId, WinId); // id, rectangle and user stay
    QCOMPARE(view.m_info->rect.x, 100);
    QCOMPARE(view.m_info->userId, info.userId);
}

void TestVirWnd::hitZones_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("cursor");
    QTest::newRow("left edge") << QPoint(3, 30) << 3 << int(Qt::SizeHorCursor);
    QTest::newRow("right edge") << QPoint(97, 30) << 4 << int(Qt::SizeHorCursor);
    QTest::newRow("top edge") << QPoint(50, 2) << 1 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom edge") << QPoint(50, 57) << 2 << int(Qt::SizeVerCursor);
    QTest::newRow("top-left") << QPoint(2, 2) << 5 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(97, 57) << 6 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left") << QPoint(2, 57) << 7 << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right") << QPoint(97, 2) << 8 << int(Qt::SizeBDiagCursor);
    QTest::newRow("interior") << QPoint(50, 30) << 0 << int(Qt::ArrowCursor);
    QTest::newRow("six from the right is inside") << QPoint(94, 30) << 0 << int(Qt::ArrowCursor);
    QTest::newRow("left margin is six wide") << QPoint(5, 30) << 3 << int(Qt::SizeHorCursor);
    QTest::newRow("top margin is six high") << QPoint(50, 5) << 1 << int(Qt::SizeVerCursor);
}

void TestVirWnd::hitZones()
{
    QFETCH(QPoint, point);
    QFETCH(int, zone);
    QFETCH(int, cursor);
    QCOMPARE(m_view->hitZone(point), zone);
    QCOMPARE(int(m_view->cursor().shape()), cursor);
    // The hover reaches the same zone through the mouse.
    m_view->setCursor(Qt::WaitCursor);
    QTest::mouseMove(m_panel.get(), m_view->pos() + point);
    QCOMPARE(int(m_view->cursor().shape()), cursor);
}

void TestVirWnd::dragMovesAndReportsOnce()
{
    drag(QPoint(100, 80), {QPoint(110, 85), QPoint(120, 90), QPoint(130, 95)});
    QCOMPARE(rectOf(m_view), QRECT(80, 65, 100, 60));
    QCOMPARE(m_moves, QList<QRECT>({QRECT(80, 65, 100, 60)}));
    QCOMPARE(m_activated, QList<uint>({WinId}));
    QVERIFY(m_view->isActive());
    QCOMPARE(int(m_view->cursor().shape()), int(Qt::ArrowCursor));
}

void TestVirWnd::dragStopsAtThePanelEdge()
{
    // 46 to the left is fine, the next 6 would pass x = 0: the view stays
    // where it was, not at 0, and later steps that fit are taken again.
    drag(QPoint(100, 80), {QPoint(54, 80), QPoint(48, 80), QPoint(52, 90)});
    QCOMPARE(rectOf(m_view), QRECT(8, 60, 100, 60));
    // Past the right and bottom edges likewise.
    m_moves.clear();
    drag(QPoint(58, 90), {QPoint(340, 90), QPoint(360, 260)});
    QCOMPARE(rectOf(m_view), QRECT(290, 60, 100, 60));
    QCOMPARE(m_moves, QList<QRECT>({QRECT(290, 60, 100, 60)}));
}

void TestVirWnd::resizeByZone_data()
{
    QTest::addColumn<QPoint>("local"); // where the mouse takes the view
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRECT>("after");
    QTest::newRow("top") << QPoint(50, 2) << QPoint(0, -10) << QRECT(50, 40, 100, 70);
    QTest::newRow("bottom") << QPoint(50, 57) << QPoint(0, 20) << QRECT(50, 50, 100, 77);
    QTest::newRow("left") << QPoint(3, 30) << QPoint(-10, 0) << QRECT(40, 50, 110, 60);
    QTest::newRow("right") << QPoint(99, 30) << QPoint(30, 0) << QRECT(50, 50, 129, 60);
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(10, 5) << QRECT(60, 55, 90, 55);
    QTest::newRow("bottom-right") << QPoint(97, 57) << QPoint(10, 10) << QRECT(50, 50, 107, 67);
    QTest::newRow("bottom-left") << QPoint(2, 57) << QPoint(-10, 10) << QRECT(40, 50, 110, 70);
    QTest::newRow("top-right") << QPoint(97, 2) << QPoint(10, -10) << QRECT(50, 40, 110, 70);
}

void TestVirWnd::resizeByZone()
{
    QFETCH(QPoint, local);
    QFETCH(QPoint, delta);
    QFETCH(QRECT, after);
    const QPoint from = m_view->pos() + local;
    // In two steps: the second continues from where the first left off.
    drag(from, {from + delta / 2, from + delta});
    QCOMPARE(rectOf(m_view), after);
    QCOMPARE(m_moves, QList<QRECT>({after}));
}

void TestVirWnd::resizeStopsAtTheSmallestSize_data()
{
    QTest::addColumn<QPoint>("local");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRECT>("after");
    const int m = CVirWnd::MinimumSide;
    QTest::newRow("right edge far left") << QPoint(97, 30) << QPoint(-200, 0) << QRECT(50, 50, m, 60);
    QTest::newRow("top edge far down") << QPoint(50, 2) << QPoint(0, 200) << QRECT(50, 110 - m, 100, m);
    QTest::newRow("top-left far in") << QPoint(2, 2) << QPoint(200, 200) << QRECT(150 - m, 110 - m, m, m);
    QTest::newRow("bottom-right far out of the view") << QPoint(97, 57) << QPoint(-150, -150)
                                                      << QRECT(50, 50, m, m);
}

void TestVirWnd::resizeStopsAtTheSmallestSize()
{
    QFETCH(QPoint, local);
    QFETCH(QPoint, delta);
    QFETCH(QRECT, after);
    const QPoint from = m_view->pos() + local;
    drag(from, {from + delta});
    QCOMPARE(rectOf(m_view), after);
    // Still big enough to be taken by its interior and dragged.
    m_moves.clear();
    const QPoint middle = m_view->geometry().center();
    drag(middle, {middle + QPoint(5, 5)});
    QCOMPARE(m_moves, QList<QRECT>({QRECT(after.x + 5, after.y + 5, after.w, after.h)}));
}

void TestVirWnd::rightPressOnlySelects()
{
    tagWININFO other = windowRecord();
    other.winId = 43;
    auto* above = new CVirWnd(&other, m_panel.get());
    above->setGeometry(80, 60, 100, 60);
    above->show();
    // Where the two overlap, the view above takes the press; a right press
    // on the one below (outside the overlap) raises and selects it.
    drag(QPoint(60, 80), {QPoint(90, 100)}, Qt::RightButton);
    QCOMPARE(m_activated, QList<uint>({WinId}));
    QVERIFY(m_view->isActive());
    QCOMPARE(rectOf(m_view), QRECT(50, 50, 100, 60));
    QVERIFY(m_moves.isEmpty());
    QCOMPARE(m_panel->childAt(QPoint(100, 80)), m_view);
}

void TestVirWnd::onlyTheOperatorsChangesAreReported()
{
    // A press and release without a move reports nothing.
    drag(QPoint(100, 80), {});
    QVERIFY(m_moves.isEmpty());
    // The panel moves and resizes the view (a notification from the wall).
    m_view->setGeometry(10, 20, 120, 70);
    drag(QPoint(60, 50), {});
    QVERIFY(m_moves.isEmpty());
    // Hidden and shown again: still nothing to report.
    m_view->hide();
    m_view->move(30, 30);
    m_view->show();
    drag(QPoint(60, 50), {});
    QVERIFY(m_moves.isEmpty());
}

void TestVirWnd::doubleClickReportsTheExpansion()
{
    QList<QPair<CVirWnd*, int>> clicks;
    // The panel expands the window to its cells in the meantime.
    connect(m_view, &CVirWnd::mouseDclick, this, [&](CVirWnd* view, int button) {
        clicks.append({view, button});
        view->setGeometry(0, 0, 200, 150);
    });
    QTest::mouseDClick(m_panel.get(), Qt::LeftButton, {}, QPoint(100, 80));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().first, m_view);
    QCOMPARE(clicks.first().second, int(Qt::LeftButton));
    QCOMPARE(m_moves, QList<QRECT>({QRECT(0, 0, 200, 150)}));
}

void TestVirWnd::pictureBandAndHiding()
{
    QImage red(64, 36, QImage::Format_RGB32);
    red.fill(Qt::red);
    m_view->updatePixmap(red);
    QImage shot = m_view->grab().toImage();
    QCOMPARE(shot.pixelColor(50, 40), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(50, 4), QColor(Qt::red)); // no band while inactive

    m_view->setActive(true);
    shot = m_view->grab().toImage();
    QCOMPARE(shot.pixelColor(50, 4), QColor(180, 180, 180));
    QCOMPARE(shot.pixelColor(50, 12), QColor(Qt::red));

    // The picture is released while hidden and not drawn again until the
    // next one comes.
    m_view->hide();
    m_view->show();
    shot = m_view->grab().toImage();
    QVERIFY(shot.pixelColor(50, 40) != QColor(Qt::red));
}

VELMORANT_WIDGET_TEST_MAIN(TestVirWnd)
#include "tst_cvirwnd.moc"
