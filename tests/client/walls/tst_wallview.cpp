// The tile of a wall in the layout editor: its name fitted to the label
// (whole where there is room, else cut and whole in the tooltip) and
// its colours under the console's style sheet, and the small drawing of the
// wall's own units.

#include "walls/cwallnode.h"
#include "walls/cwallview.h"
#include "tessafoldmanage.h"

#include "../widgets/pixelprobe.h"
#include "widgettest.h"

#include <QLabel>

class TestWallView : public QObject
{
    Q_OBJECT

private slots:
    void nameIsFittedToTheLabel();
    void nameWholeWhereThereIsRoom_data();
    void nameWholeWhereThereIsRoom();
    void selectedColour();
    void unitLines_data();
    void unitLines();

private:
    static QLabel* label(CWallView* tile) { return tile->findChild<QLabel*>(QStringLiteral("label")); }
};

void TestWallView::nameIsFittedToTheLabel()
{
    const QString name = QStringLiteral("二号楼东侧多功能厅主拼接屏");
    QWidget host;
    CWallView tile(name, &host);
    host.resize(800, 200);
    tile.setWallGrid(2, 2);
    tile.setGeometry(0, 0, 150, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(label(&tile)->width(), 100);
    QCOMPARE(tile.node()->width(), 50);
    const QString small = label(&tile)->text();
    QVERIFY2(small.endsWith(QChar(0x2026)) && small.size() < name.size(), qPrintable(small));
    QVERIFY(name.startsWith(small.chopped(1)));
    QCOMPARE(tile.name(), name);
    QCOMPARE(tile.toolTip(), name);

    // Grown, it shows more of the name, in the end all of it.
    tile.setGeometry(0, 0, 330, 60);
    const QString wider = label(&tile)->text();
    QVERIFY2(wider.size() > small.size(), qPrintable(wider));
    tile.setGeometry(0, 0, 780, 120);
    QCOMPARE(label(&tile)->text(), name);
    QCOMPARE(tile.toolTip(), QString());
    QCOMPARE(label(&tile)->width(), 520);
    // Font: a sixth of the label's smaller side.
    QCOMPARE(label(&tile)->font().pointSize(), 120 / 6);

    // A tile of a few pixels keeps a font that exists.
    tile.setGeometry(0, 0, 9, 4);
    QCOMPARE(label(&tile)->font().pointSize(), 1);
}

void TestWallView::nameWholeWhereThereIsRoom_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("lines"); // on more than one line

    // The editor's tiles on a 2 x 3 grid, the main window maximised.
    const QSize small(188, 154);  // 1366 x 768
    const QSize large(278, 249);  // 1920 x 1080
    const QString longName = QStringLiteral("二号楼东侧多功能厅主拼接屏");
    QTest::newRow("six characters, 1366 x 768") << QStringLiteral("会议室拼接屏") << small << true << false;
    QTest::newRow("four characters, 1366 x 768") << QStringLiteral("值班坐席") << small << true << false;
    QTest::newRow("six characters, 1920 x 1080") << QStringLiteral("指挥中心大屏") << large << true << false;
    QTest::newRow("thirteen characters, 1366 x 768") << longName << small << true << true;
    QTest::newRow("thirteen characters, 1920 x 1080") << longName << large << true << false;
    QTest::newRow("thirteen characters, a low tile") << longName << QSize(150, 40) << false << false;
    QTest::newRow("a Latin name") << QStringLiteral("Lobby video wall west") << small << true << true;
}

// What the label shows fits in it, at a font still read at a glance, and
// is the whole name unless the tile has no room for it.
void TestWallView::nameWholeWhereThereIsRoom()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, whole);
    QFETCH(bool, lines);
    QWidget host;
    host.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    host.resize(800, 400);
    CWallView tile(name, &host);
    tile.setWallGrid(2, 2);
    tile.setGeometry(QRect(QPoint(), size));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QLabel* shown = label(&tile);
    const QFontMetrics metrics(shown->font());
    const int flags = int(shown->alignment()) | (shown->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect used = metrics.boundingRect(shown->contentsRect(), flags, shown->text());
    QVERIFY2(shown->contentsRect().contains(used), qPrintable(shown->text()));
    if (!whole) {
        QVERIFY2(shown->text().endsWith(QChar(0x2026)), qPrintable(shown->text()));
        QCOMPARE(tile.toolTip(), name);
        return;
    }
    QCOMPARE(shown->text(), name);
    QCOMPARE(tile.toolTip(), QString());
    QVERIFY(shown->font().pointSize() >= 9);
    QCOMPARE(shown->wordWrap(), lines);
    QCOMPARE(used.height() >= 2 * metrics.height(), lines);
}

void TestWallView::selectedColour()
{
    // As the page shows it: under the console's style sheet.
    QWidget host;
    host.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    host.resize(400, 200);
    CWallView tile(QStringLiteral("会议室"), &host);
    tile.setWallGrid(1, 1);
    tile.setGeometry(10, 10, 300, 90);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    auto labelColour = [&tile] {
        const QImage image = label(&tile)->grab().toImage();
        return image.pixelColor(2, 2); // a corner, away from the text
    };
    QVERIFY(!tile.isSelected());
    QVERIFY2(PixelProbe::near(labelColour(), QColor(Qt::darkGray)), qPrintable(labelColour().name()));
    tile.setSelected(true);
    QVERIFY(tile.isSelected());
    QVERIFY2(PixelProbe::near(labelColour(), QColor(Qt::darkBlue)), qPrintable(labelColour().name()));
    tile.setSelected(true);
    QVERIFY(PixelProbe::near(labelColour(), QColor(Qt::darkBlue)));
    tile.setSelected(false);
    QVERIFY(!tile.isSelected());
    QVERIFY(PixelProbe::near(labelColour(), QColor(Qt::darkGray)));
    // The name in white, the units' side white.
    QVERIFY(PixelProbe::count(label(&tile)->grab().toImage(), Qt::white, QRect(), 40) > 20);
    const QImage node = tile.node()->grab().toImage();
    QVERIFY(PixelProbe::near(node.pixelColor(node.width() / 2, node.height() / 2), Qt::white));
}

void TestWallView::unitLines_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");

    QTest::newRow("1 x 1") << 1 << 1;
    QTest::newRow("4 x 8") << 4 << 8;
    QTest::newRow("3 x 1") << 3 << 1;
}

void TestWallView::unitLines()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    CWallNode node;
    node.setRowCol(rows, cols);
    node.resize(161, 121);
    const QImage image = node.grab().toImage();

    // Dark runs met along a line through the middle of the first unit, the
    // outline's two included.
    auto runs = [&image](bool across) {
        int count = 0;
        bool inRun = false;
        const int length = across ? image.width() : image.height();
        for (int i = 0; i < length; ++i) {
            const QColor c = across ? image.pixelColor(i, 3) : image.pixelColor(3, i);
            const bool dark = c.alpha() > 100 && c.lightness() < 128;
            if (dark && !inRun)
                ++count;
            inRun = dark;
        }
        return count;
    };
    QCOMPARE(runs(false), rows + 1);
    QCOMPARE(runs(true), cols + 1);
}

VELMORANT_WIDGET_TEST_MAIN(TestWallView)
#include "tst_wallview.moc"
