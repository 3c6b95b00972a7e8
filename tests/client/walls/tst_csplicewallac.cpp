// The wall area picker drawn to an image: which cells come out blue, which
// light grey, where the cell labels go, and that nothing is drawn before
// the grid has a size.

#include "walls/csplicewallac.h"

#include <QImage>
#include <QTest>

namespace {

const QColor kBlue("blue");
const QColor kGrey("lightgrey");

// A 300 × 200 picker: cells of 100 × 100 for a 2 × 3 grid.
QImage draw(int rows, int cols, QList<int> area)
{
    CSpliceWallAc picker;
    picker.resize(300, 200);
    if (rows >= 0)
        picker.setRowCol(rows, cols);
    if (area.size() == 4)
        picker.setSelectArea(area.at(0), area.at(1), area.at(2), area.at(3));
    return picker.grab().toImage();
}

// The colour inside cell (row, col), 1-based, clear of the grid lines and
// of the label.
QColor cellColour(const QImage& image, int row, int col)
{
    return image.pixelColor((col - 1) * 100 + 60, (row - 1) * 100 + 70);
}

} // namespace

class TestCSpliceWallAc : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void labels();
    void nothingBeforeASize_data();
    void nothingBeforeASize();
};

void TestCSpliceWallAc::cells_data()
{
    QTest::addColumn<QList<int>>("area");
    QTest::addColumn<QString>("blue"); // per cell, row by row: b blue, g grey

    QTest::newRow("columns 2-3") << QList<int>{1, 2, 2, 3} << "gbb"
                                                          "gbb";
    QTest::newRow("none") << QList<int>{0, 0, 0, 0} << "ggg"
                                                    "ggg";
    QTest::newRow("end row before start") << QList<int>{2, 1, 1, 1} << "ggg"
                                                                    "ggg";
    QTest::newRow("end column before start") << QList<int>{1, 3, 2, 2} << "ggg"
                                                                        "ggg";
    QTest::newRow("one cell") << QList<int>{2, 2, 2, 2} << "ggg"
                                                         "gbg";
    QTest::newRow("whole wall") << QList<int>{1, 1, 2, 3} << "bbb"
                                                           "bbb";
    QTest::newRow("past the grid") << QList<int>{2, 2, 9, 9} << "ggg"
                                                              "gbb";
    QTest::newRow("a stored -1 read unsigned") << QList<int>{1, 1, 65536, 65536} << "bbb"
                                                                                  "bbb";
}

void TestCSpliceWallAc::cells()
{
    QFETCH(QList<int>, area);
    QFETCH(QString, blue);
    const QImage image = draw(2, 3, area);
    for (int row = 1; row <= 2; ++row) {
        for (int col = 1; col <= 3; ++col) {
            const QColor expected = blue.at((row - 1) * 3 + col - 1) == QLatin1Char('b') ? kBlue : kGrey;
            QCOMPARE(cellColour(image, row, col), expected);
        }
    }
    // The grid lines are black over the area: the inner vertical ones at
    // 100 and 200, the horizontal one at 100.
    QCOMPARE(image.pixelColor(100, 150), QColor(Qt::black));
    QCOMPARE(image.pixelColor(200, 50), QColor(Qt::black));
    QCOMPARE(image.pixelColor(250, 100), QColor(Qt::black));
    QCOMPARE(image.pixelColor(0, 50), QColor(Qt::black));
}

void TestCSpliceWallAc::labels()
{
    // Every cell carries white text at its top left (baseline 20 below
    // the cell's top, 10 to its right), and none elsewhere.
    const QImage image = draw(2, 3, {1, 1, 2, 3});
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            int white = 0;
            for (int y = row * 100 + 4; y < row * 100 + 24; ++y)
                for (int x = col * 100 + 10; x < col * 100 + 50; ++x)
                    white += image.pixelColor(x, y) == QColor(Qt::white);
            QVERIFY2(white > 5, qPrintable(QStringLiteral("cell %1-%2").arg(row + 1).arg(col + 1)));
            for (int y = row * 100 + 40; y < row * 100 + 95; ++y)
                for (int x = col * 100 + 5; x < col * 100 + 95; ++x)
                    QVERIFY(image.pixelColor(x, y) != QColor(Qt::white));
        }
    }
}

void TestCSpliceWallAc::nothingBeforeASize_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::newRow("never sized") << -1 << -1;
    QTest::newRow("0 × 0") << 0 << 0;
    QTest::newRow("rows only") << 2 << 0;
    QTest::newRow("columns only") << 0 << 3;
}

void TestCSpliceWallAc::nothingBeforeASize()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    const QImage image = draw(rows, cols, {1, 1, 2, 3});
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY(c != kBlue && c != kGrey && c != QColor(Qt::black));
        }
}

QTEST_MAIN(TestCSpliceWallAc)
#include "tst_csplicewallac.moc"
