// Where a window that is not maximised goes so that it lies on its screen:
// the geometry for each case of a window restored on a small screen, and a
// window of the offscreen screen moved and shrunk onto it.

#include "widgets/screenfit.h"
#include "widgettest.h"

#include <QScreen>
#include <QWidget>

namespace {

// The frame of the window manager the screenshots use: a pixel on each side
// and a title bar of 19 pixels.
const QMargins kBorder(1, 20, 1, 5);

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void fitted_data();
    void fitted();
    void fitsAWindowOntoItsScreen();
};

void TestScreenFit::fitted_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("least");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("geometry"); // without the frame

    const QRect small(0, 0, 1366, 768);
    const QRect large(0, 0, 1920, 1080);
    const QSize least(1250, 677);
    QTest::newRow("1366 x 768: restored wider than the screen")
        << QRect(-1, -1, 1402, 702) << least << small << QRect(1, 20, 1364, 677);
    QTest::newRow("1920 x 1080: the same window fits")
        << QRect(-1, -1, 1402, 702) << least << large << QRect(1, 20, 1400, 677);
    QTest::newRow("larger than the screen, off its right and bottom edges")
        << QRect(683, 384, 1568, 893) << least << small << QRect(1, 20, 1364, 743);
    QTest::newRow("off the right and bottom edges only: moved, not shrunk")
        << QRect(500, 300, 1000, 600) << QSize(600, 400) << small << QRect(367, 188, 998, 575);
    QTest::newRow("off the left and top edges") << QRect(-300, -50, 800, 600) << QSize(600, 400) << small
                                                << QRect(1, 20, 798, 575);
    QTest::newRow("least size beyond the screen: at its top left corner")
        << QRect(200, 100, 1600, 900) << QSize(1500, 800) << small << QRect(1, 20, 1500, 800);
    QTest::newRow("a panel below: above it") << QRect(100, 300, 1300, 500) << QSize(600, 400)
                                             << QRect(0, 0, 1366, 728) << QRect(67, 248, 1298, 475);
    QTest::newRow("a second screen to the right") << QRect(1900, 10, 1000, 600) << QSize(600, 400)
                                                  << QRect(1920, 0, 1366, 768) << QRect(1921, 30, 998, 575);
    QTest::newRow("on the screen already") << QRect(100, 100, 800, 600) << QSize(600, 400) << small
                                           << QRect(101, 120, 798, 575);
}

void TestScreenFit::fitted()
{
    QFETCH(QRect, frame);
    QFETCH(QSize, least);
    QFETCH(QRect, screen);
    QFETCH(QRect, geometry);
    QCOMPARE(ScreenFit::fitted(frame, kBorder, least, screen), geometry);
}

void TestScreenFit::fitsAWindowOntoItsScreen()
{
    QWidget window;
    window.setMinimumSize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    window.setGeometry(screen.right() - 100, screen.bottom() - 50, screen.width() + 10, 300);
    QVERIFY(ScreenFit::fit(&window));
    // As wide as the screen, frame and all, and moved up onto it.
    const QRect frame = window.frameGeometry();
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QCOMPARE(frame.width(), screen.width());
    QCOMPARE(frame.bottom(), screen.bottom());
    QCOMPARE(window.height(), 300);
    QVERIFY(!ScreenFit::fit(&window)); // nothing more to do
    window.showMaximized();
    QVERIFY(!ScreenFit::fit(&window)); // a maximised window is left to the window system
}

VELMORANT_WIDGET_TEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
