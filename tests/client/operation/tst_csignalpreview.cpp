// The preview tile: its drag carries the signal's id as braced text once
// the mouse has gone the drag distance with the left button held; the title
// font fits the tile, stepping down no further than a floor; pictures and the
// highlight band.

// Mouse events go through the window, so moves carry the held buttons.
#define QTEST_QPA_MOUSE_HANDLING

#include "operation/csignalpreview.h"
#include "dragrecorder.h"
#include "widgettest.h"

#include <QDrag>
#include <QMimeData>

#include <memory>

class TestSignalPreView : public QObject
{
    Q_OBJECT

private slots:
    void dragCarriesTheSignalId();
    void onlyTheLeftButtonDrags();
    void titleFontFits_data();
    void titleFontFits();
    void pictureAndBand();
};

void TestSignalPreView::dragCarriesTheSignalId()
{
    QWidget window;
    window.resize(200, 150);
    auto* tile = new CSignalPreView(&window);
    tile->setGeometry(0, 0, 150, 100);
    tile->m_signalId = QUuid::createUuid();
    tile->m_name = QStringLiteral("主席台电脑");
    DragRecorder drags(tile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const int distance = QApplication::startDragDistance();
    const QPoint press(40, 40);
    QTest::mousePress(&window, Qt::LeftButton, {}, press);
    // Horizontal plus vertical below the distance: no drag yet.
    QTest::mouseMove(&window, press + QPoint(distance / 2, distance - distance / 2 - 1));
    QVERIFY(drags.texts.isEmpty());
    QTest::mouseMove(&window, press + QPoint(distance / 2, distance - distance / 2));
    QTRY_COMPARE(drags.texts, QStringList({tile->m_signalId.toString()}));
    QVERIFY(drags.texts.first().startsWith(QLatin1Char('{')));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, press);
}

void TestSignalPreView::onlyTheLeftButtonDrags()
{
    QWidget window;
    window.resize(200, 150);
    auto* tile = new CSignalPreView(&window);
    tile->setGeometry(0, 0, 150, 100);
    DragRecorder drags(tile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(&window, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseMove(&window, QPoint(90, 90));
    QTest::mouseRelease(&window, Qt::RightButton, {}, QPoint(90, 90));
    QTest::qWait(20);
    QVERIFY(drags.texts.isEmpty());
    // A tile without a signal drags the null id, which no receiver takes.
    tile->startDrag();
    QTRY_COMPARE(drags.texts, QStringList({QUuid().toString()}));
}

void TestSignalPreView::titleFontFits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("outcome"); // first size, smaller, or the floor
    QTest::newRow("short title, 150 x 100") << QSize(150, 100) << QStringLiteral("AB") << "first";
    QTest::newRow("long title") << QSize(150, 100) << QStringLiteral("一号会议室主席台电脑信号预览") << "smaller";
    QTest::newRow("title that cannot fit") << QSize(150, 100) << QString(200, QLatin1Char('W')) << "floor";
    QTest::newRow("two pixels wide") << QSize(2, 100) << QStringLiteral("A") << "first";
    // No size to take a share of: the floor.
    QTest::newRow("nothing at all") << QSize(0, 0) << QStringLiteral("A") << "floor";
    // Under about 44 pixels the first size is below the floor: it is kept,
    // whether the title fits or not.
    QTest::newRow("small tile") << QSize(30, 30) << QStringLiteral("A") << "first";
    QTest::newRow("small tile, long title") << QSize(60, 40) << QString(40, QLatin1Char('W')) << "first";
    QTest::newRow("just under the floor") << QSize(150, 44) << QString(200, QLatin1Char('W')) << "first";
    QTest::newRow("just over the floor") << QSize(150, 45) << QString(200, QLatin1Char('W')) << "floor";
}

void TestSignalPreView::titleFontFits()
{
    QFETCH(QSize, size);
    QFETCH(QString, title);
    QFETCH(QString, outcome);
    CSignalPreView tile;
    tile.m_name = title;
    tile.resize(size); // returns, whatever the title
    tile.show();
    const double pt = tile.font().pointSizeF();
    const int side = qMin(size.width(), size.height());
    QVERIFY2(pt >= CSignalPreView::MinimumFontSize || pt == 0.09 * side, qPrintable(QString::number(pt)));
    QVERIFY(pt <= 0.09 * side + 1e-9 || pt == CSignalPreView::MinimumFontSize);
    const auto fits = [&](double points) {
        QFont f = tile.font();
        f.setPointSizeF(points);
        return size.width() - 1 >= QFontMetrics(f).horizontalAdvance(title) + 2;
    };
    if (pt > CSignalPreView::MinimumFontSize) {
        // The largest of the steps 9 %, 8.5 %, ... of the smaller side that fits.
        QVERIFY(fits(pt));
        const double k = pt / side;
        QVERIFY(qAbs(k * 200 - qRound(k * 200)) < 1e-6);
        if (k < 0.09 - 1e-9)
            QVERIFY(!fits((k + 0.005) * side));
    }
    if (outcome == QStringLiteral("first"))
        QCOMPARE(pt, 0.09 * side);
    else if (outcome == QStringLiteral("smaller"))
        QVERIFY(pt < 0.09 * side && pt > CSignalPreView::MinimumFontSize);
    else
        QCOMPARE(pt, CSignalPreView::MinimumFontSize);
}

void TestSignalPreView::pictureAndBand()
{
    CSignalPreView tile;
    tile.m_name = QStringLiteral("AB");
    tile.resize(150, 100);
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    tile.updatePixmap(green);
    QImage shot = tile.grab().toImage();
    QCOMPARE(shot.pixelColor(140, 90), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(140, 5), QColor(Qt::green));

    // Highlighted: a band int(10 + 9) = 19 pixels high across the top.
    tile.setSelected(true);
    shot = tile.grab().toImage();
    QCOMPARE(shot.pixelColor(140, 5), QColor(180, 180, 180));
    QCOMPARE(shot.pixelColor(140, 17), QColor(180, 180, 180));
    QCOMPARE(shot.pixelColor(140, 21), QColor(Qt::green));
    tile.setSelected(false);
    QCOMPARE(tile.grab().toImage().pixelColor(140, 5), QColor(Qt::green));
}

VELMORANT_WIDGET_TEST_MAIN(TestSignalPreView)
#include "tst_csignalpreview.moc"
