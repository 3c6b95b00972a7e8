// The two busy indicators: the spinner turns a step per paint, the zoom
// circle grows a step per paint, both in a square centred on the widget.

#include "pixelprobe.h"
#include "widgets/qtwaitprogressbar.h"
#include "widgets/qtzoomcirclewait.h"
#include "widgettest.h"

#include <QTimer>

using PixelProbe::inkBox;
using PixelProbe::near;

// Each grab() paints the widget once, and each paint advances the spinner's angle or the zoom
// circle's radius, so the tests drive the animation by grabbing rather than by waiting.
class TestWaitIndicators : public QObject
{
    Q_OBJECT

private slots:
    void spinnerTurnsPerPaint_data();
    void spinnerTurnsPerPaint();
    void everyStylePaints_data();
    void everyStylePaints();
    void percentPieShowsTheTurn();
    void timersAskForPaints();
    void zoomRadius_data();
    void zoomRadius();
    void zoomIgnoredSetters();
    void drawsInTheCentredSquare();
};

void TestWaitIndicators::spinnerTurnsPerPaint_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<QList<int>>("angles");
    // Each paint turns 36 degrees. The tenth paint reaches 360, which wraps to 0; anticlockwise
    // the steps are negative and wrap the same way.
    QTest::newRow("clockwise") << true << QList<int>{36, 72, 108, 144, 180, 216, 252, 288, 324, 0};
    QTest::newRow("anticlockwise")
        << false << QList<int>{-36, -72, -108, -144, -180, -216, -252, -288, -324, 0};
}

void TestWaitIndicators::spinnerTurnsPerPaint()
{
    QFETCH(bool, clockwise);
    QFETCH(QList<int>, angles);
    QtWaitProgressBar spinner(QtWaitProgressBar::BarRingStyle);
    spinner.resize(100, 100);
    spinner.setClockwise(clockwise);
    QList<int> seen;
    for (int i = 0; i < 10; ++i) {
        spinner.grab();
        seen.append(spinner.angle());
    }
    QCOMPARE(seen, angles);
}

void TestWaitIndicators::everyStylePaints_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("draws");
    // Styles 0 to 8 are expected to draw; 9 is outside them.
    for (int style = 0; style <= 8; ++style)
        QTest::addRow("style %d", style) << style << true;
    QTest::newRow("unknown style") << 9 << false;
}

void TestWaitIndicators::everyStylePaints()
{
    QFETCH(int, style);
    QFETCH(bool, draws);
    QtWaitProgressBar spinner(style);
    spinner.resize(100, 100);
    spinner.setForeground(QColor(0, 0, 255));
    // Every turn of every style draws something of the foreground; an
    // unknown style draws nothing but still turns.
    for (int i = 0; i < 10; ++i) {
        const QImage shot = spinner.grab().toImage();
        // A non-empty box of pixels near the blue foreground counts as drawing.
        QCOMPARE(!inkBox(shot, QColor(0, 0, 255), QRect(), 60).isEmpty(), draws);
    }
    // Ten 36-degree steps make a full turn, so the angle is back to 0 even for the style that
    // draws nothing.
    QCOMPARE(spinner.angle(), 0);
}

void TestWaitIndicators::percentPieShowsTheTurn()
{
    // The number in the middle is drawn upright: "90%" at 324 degrees reads
    // the same at -324, and is wider than "0%" at 0.
    const QColor fg(0, 0, 255);
    // The 200 x 200 widget's centre is at 100,100, so this 60 x 60 crop is centred on it.
    const QRect middle(70, 70, 60, 60); // inside the disc of radius 30
    auto textAt = [&](bool clockwise, int paints) {
        QtWaitProgressBar spinner(QtWaitProgressBar::PercentPieStyle);
        spinner.resize(200, 200);
        spinner.setForeground(fg);
        spinner.setClockwise(clockwise);
        // The final grab draws the angle the loop reached before advancing it. Zero paints show 0;
        // nine show 324, which is 90% of 360, or -324 anticlockwise.
        for (int i = 0; i < paints; ++i)
            spinner.grab();
        return spinner.grab().toImage().copy(middle);
    };
    const QImage zero = textAt(true, 0);
    const QImage ninety = textAt(true, 9);
    const QImage minusNinety = textAt(false, 9);
    // Equal pixel for pixel, so the direction of the turn does not change the text.
    QCOMPARE(ninety, minusNinety);
    const QRect zeroInk = inkBox(zero, fg, QRect(), 60);
    const QRect ninetyInk = inkBox(ninety, fg, QRect(), 60);
    QVERIFY(!zeroInk.isEmpty());
    QVERIFY(ninetyInk.width() > zeroInk.width());
    // Both centred on the middle.
    QVERIFY(qAbs(zeroInk.center().x() - 30) <= 2);
    QVERIFY(qAbs(ninetyInk.center().x() - 30) <= 2);
}

void TestWaitIndicators::timersAskForPaints()
{
    QWidget window;
    window.resize(200, 100);
    auto* spinner = new QtWaitProgressBar(QtWaitProgressBar::DotRingStyle, &window);
    spinner->setGeometry(0, 0, 100, 100);
    auto* zoom = new QtZoomCircleWait(&window);
    zoom->setGeometry(100, 0, 100, 100);
    // Each indicator's own child timer is searched for, so the spinner's and the zoom's are
    // checked separately.
    for (QTimer* timer : {spinner->findChild<QTimer*>(), zoom->findChild<QTimer*>()}) {
        QVERIFY(timer);
        // Both timers run at 100 ms and are already active before the window is shown.
        QCOMPARE(timer->interval(), 100);
        QVERIFY(timer->isActive());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Shown, they move on by themselves.
    QTRY_VERIFY(spinner->angle() >= 108);
    QTRY_VERIFY(zoom->radius() >= 15);
}

void TestWaitIndicators::zoomRadius_data()
{
    QTest::addColumn<bool>("bounce");
    QTest::addColumn<int>("minRadius");
    QTest::addColumn<QList<int>>("radii");
    // The radius grows 5 per paint up to 50, half the 100-pixel side, then falls back to the
    // minimum.
    QTest::newRow("restart") << false << 0
                             << QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 0, 5, 10};
    // Starting below the minimum, the first paint lifts it there.
    QTest::newRow("restart at the minimum")
        << false << 20 << QList<int>{20, 25, 30, 35, 40, 45, 50, 20, 25};
    // Bouncing holds each end for two paints: 50, 50 at the top and 0, 0 at the bottom, before
    // turning.
    QTest::newRow("bounce") << true << 0
                            << QList<int>{5,  10, 15, 20, 25, 30, 35, 40, 45, 50, 50, 45, 40, 35, 30,
                                          25, 20, 15, 10, 5,  0,  0,  5,  10};
    QTest::newRow("bounce down to the minimum")
        << true << 30 << QList<int>{30, 35, 40, 45, 50, 50, 45, 40, 35, 30, 30, 35};
}

void TestWaitIndicators::zoomRadius()
{
    QFETCH(bool, bounce);
    QFETCH(int, minRadius);
    QFETCH(QList<int>, radii);
    QtZoomCircleWait zoom;
    zoom.resize(100, 100);
    zoom.setBounce(bounce);
    zoom.setMinRadius(minRadius);
    QList<int> seen;
    for (int i = 0; i < radii.size(); ++i) {
        zoom.grab();
        seen.append(zoom.radius());
    }
    QCOMPARE(seen, radii);
}

void TestWaitIndicators::zoomIgnoredSetters()
{
    QtZoomCircleWait zoom;
    // Going from 0 to -3 leaves the minimum at 0, while 10 is taken.
    zoom.setMinRadius(0);
    zoom.setMinRadius(-3);
    QCOMPARE(zoom.minRadius(), 0);
    zoom.setMinRadius(10);
    QCOMPARE(zoom.minRadius(), 10);
    // With the minimum at 10, neither 10 nor 4 moves the radius from 0; 11 does.
    zoom.setRadius(10);
    zoom.setRadius(4);
    QCOMPARE(zoom.radius(), 0);
    zoom.setRadius(11);
    QCOMPARE(zoom.radius(), 11);
    // Below the minimum the next paint starts from it.
    QtZoomCircleWait below;
    below.resize(100, 100);
    below.setMinRadius(20);
    below.grab();
    QCOMPARE(below.radius(), 20);
    // 5 is the step seen in every row of zoomRadius.
    QCOMPARE(below.zoomStep(), 5);
}

void TestWaitIndicators::drawsInTheCentredSquare()
{
    // A full-size circle in a 300 x 100 widget spans x 100 ... 200.
    QtZoomCircleWait zoom;
    zoom.resize(300, 100);
    // The grab advances 45 by one step to 50, the full radius for the 100-pixel side. The circle
    // is centred at x 150, so its ink runs from x 100 to 199.
    zoom.setRadius(45);
    QImage shot = zoom.grab().toImage();
    QCOMPARE(zoom.radius(), 50);
    QRect ink = inkBox(shot, Qt::black, QRect(), 100);
    QVERIFY(qAbs(ink.left() - 100) <= 1);
    QVERIFY(qAbs(ink.right() - 199) <= 1);
    QVERIFY(near(shot.pixelColor(150, 50), Qt::black));

    // The spinner's full disc likewise.
    QtWaitProgressBar pie(QtWaitProgressBar::PieSliceStyle);
    pie.resize(300, 100);
    pie.setBackground(QColor(0, 200, 0));
    shot = pie.grab().toImage();
    // The union of the background and black boxes gives the disc's whole extent, whichever parts
    // each colour covers.
    ink = inkBox(shot, QColor(0, 200, 0), QRect(), 40) | inkBox(shot, Qt::black, QRect(), 40);
    QVERIFY(qAbs(ink.left() - 100) <= 1);
    QVERIFY(qAbs(ink.right() - 199) <= 1);
    // The top near 0 and the bottom near 99 show the disc filling the widget's full height, as the
    // square's side is the shorter dimension.
    QVERIFY(qAbs(ink.top()) <= 1);
    QVERIFY(qAbs(ink.bottom() - 99) <= 1);
}

VELMORANT_WIDGET_TEST_MAIN(TestWaitIndicators)
#include "tst_waitindicators.moc"
