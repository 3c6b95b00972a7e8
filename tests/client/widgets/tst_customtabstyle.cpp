// The tab style: every tab exactly the owner's size whatever its caption,
// vertical bars included, and the outline and fill of each state.

#include "widgets/customtabstyle.h"
#include "widgettest.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QTabBar>

class TestCustomTabStyle : public QObject
{
    Q_OBJECT

private slots:
    void tabSizes_data();
    void tabSizes();
    void otherSizesAreTheBaseStyles();
    void states_data();
    void states();
    void onlyTheLabelIsDrawn();
    void iconSitsAtTheLeft();
};

void TestCustomTabStyle::tabSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("vertical");
    // Horizontal rows compare tab widths against their height of 25 or 30; the last row stacks
    // tabs down a west-facing bar.
    QTest::newRow("operation screen") << 100 << 25 << false;
    QTest::newRow("operation screen, narrow") << 80 << 25 << false;
    QTest::newRow("main window top") << 150 << 30 << false;
    QTest::newRow("inner tab widgets") << 140 << 25 << false;
    QTest::newRow("system management, vertical") << 120 << 50 << true;
}

// Tabs are added with a short caption, a very long one and an icon. ElideNone keeps the bar from
// shortening the long caption, so any tab that fits its fixed size does so because of the style.
void TestCustomTabStyle::tabSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, vertical);

    QTabBar bar;
    bar.setShape(vertical ? QTabBar::RoundedWest : QTabBar::RoundedNorth);
    bar.setElideMode(Qt::ElideNone);
    // The style is parented to the bar so it is deleted with it, since QWidget::setStyle does not
    // take ownership.
    auto* style = new CustomTabStyle(width, height, vertical);
    style->setParent(&bar);
    bar.setStyle(style);
    bar.addTab(QStringLiteral("设备"));
    bar.addTab(QStringLiteral("一个非常非常非常非常非常长的标题"));
    bar.addTab(QIcon(QStringLiteral(":/icons/explorer.png")), QStringLiteral("系统管理"));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    for (int i = 0; i < bar.count(); ++i)
        QCOMPARE(bar.tabRect(i).size(), QSize(width, height));
    // Stacked one after the other along the bar.
    QCOMPARE(vertical ? bar.tabRect(1).top() : bar.tabRect(1).left(), vertical ? height : width);
}

// A contents type other than a tab must give exactly what the base style gives, here for a push
// button.
void TestCustomTabStyle::otherSizesAreTheBaseStyles()
{
    CustomTabStyle style(100, 25, false);
    QStyleOptionButton option;
    option.text = QStringLiteral("确认");
    QCOMPARE(style.sizeFromContents(QStyle::CT_PushButton, &option, QSize(40, 20), nullptr),
             style.baseStyle()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(40, 20), nullptr));
}

namespace {
// Only CE_TabBarTabLabel is drawn, onto a black 100 x 25 image, so any pixel the style leaves
// alone reads black. State_Enabled is always added to the requested state.
QImage drawLabel(QStyle::State state, const QIcon& icon = QIcon())
{
    CustomTabStyle style(100, 25, false);
    QStyleOptionTab tab;
    tab.rect = QRect(0, 0, 100, 25);
    tab.state = state | QStyle::State_Enabled;
    tab.icon = icon;
    QImage image(100, 25, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_TabBarTabLabel, &tab, &painter, nullptr);
    return image;
}
}

void TestCustomTabStyle::states_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<QColor>("fill");
    // The outline is blue in every state except mouse-over without selection, which is orange.
    // When both flags are set, selection decides both outline and fill.
    const QColor blue(30, 144, 255), orange(253, 135, 50);
    QTest::newRow("normal") << int(QStyle::State_None) << blue << QColor(Qt::black);
    QTest::newRow("selected") << int(QStyle::State_Selected) << blue << QColor(70, 139, 209);
    QTest::newRow("under the mouse") << int(QStyle::State_MouseOver) << orange << QColor(70, 139, 150);
    QTest::newRow("selected under the mouse")
        << int(QStyle::State_Selected | QStyle::State_MouseOver) << blue << QColor(70, 139, 209);
}

void TestCustomTabStyle::states()
{
    QFETCH(int, state);
    QFETCH(QColor, outline);
    QFETCH(QColor, fill);
    const QImage image = drawLabel(QStyle::State(state));
    // Column 0 and row 23 carry the outline, while column 99 and row 24 stay black.
    QCOMPARE(image.pixelColor(0, 12), outline);
    // The inner rectangle is 2 short of the tab: its outline ends one pixel
    // before the tab's last column and row.
    QCOMPARE(image.pixelColor(98, 12), outline);
    QCOMPARE(image.pixelColor(50, 23), outline);
    QCOMPARE(image.pixelColor(99, 12), QColor(Qt::black));
    QCOMPARE(image.pixelColor(50, 24), QColor(Qt::black));
    // (4, 4) lies inside the outline and reads the fill. In the normal state it is the black
    // background, so no fill is painted there.
    QCOMPARE(image.pixelColor(4, 4), fill);
}

// Drawing the tab shape must leave the image identical to a fresh black one. The painter is ended
// first so the comparison reads the finished image.
void TestCustomTabStyle::onlyTheLabelIsDrawn()
{
    CustomTabStyle style(100, 25, false);
    QStyleOptionTab tab;
    tab.rect = QRect(0, 0, 100, 25);
    tab.state = QStyle::State_Selected | QStyle::State_Enabled;
    QImage image(100, 25, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    style.drawControl(QStyle::CE_TabBarTabShape, &tab, &painter, nullptr);
    painter.end();
    QImage untouched(100, 25, QImage::Format_ARGB32);
    untouched.fill(Qt::black);
    QCOMPARE(image, untouched);
}

void TestCustomTabStyle::iconSitsAtTheLeft()
{
    // A 20 x 20 red icon: (23 - 20) / 2 = 1, so it should cover rows 1 to 20 and columns 5 to 24.
    QPixmap red(20, 20);
    red.fill(Qt::red);
    const QImage image = drawLabel(QStyle::State_None, QIcon(red));
    // 5 pixels from the left edge, centred in the 23-pixel inner height.
    QCOMPARE(image.pixelColor(5, 1), QColor(Qt::red));
    QCOMPARE(image.pixelColor(24, 20), QColor(Qt::red));
    // The black pixels at columns 4 and 25 bound the icon's left and right edges exactly.
    QCOMPARE(image.pixelColor(4, 10), QColor(Qt::black));
    QCOMPARE(image.pixelColor(25, 10), QColor(Qt::black));
}

VELMORANT_WIDGET_TEST_MAIN(TestCustomTabStyle)
#include "tst_customtabstyle.moc"
