// The shared small widgets: the check-box header, the self-fitting label,
// the framed line edit, the eliding button and the centred combo box.

#include "widgets/centereditemdelegate.h"
#include "widgets/customlabel.h"
#include "widgets/mybutton.h"
#include "widgets/mycombobox.h"
#include "widgets/myheadview.h"
#include "widgets/mylineedit.h"
#include "widgettest.h"

#include <QHBoxLayout>
#include <QTableWidget>
#include <QToolTip>

#include <cmath>

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void headerToggles();
    void headerShownCheckedSaysNothing();
    void buttonTakesRoomForItsWholeText();
    void headerDrawsItsBox();

    void labelFittingEnds_data();
    void labelFittingEnds();
    void labelFitsItsText();
    void labelScalesWithItsSize();
    void labelShownWithoutSizeStaysSane();
    void labelShowsItsTextAsTip();

    void lineEditDrawsItsText();
    void lineEditFrameFollowsWarning();

    void buttonElidesToItsWidth();
    void buttonsNewTextDropsTheOldTip();
    void comboCentresItsText();

private:
    // A label at `geometry` in a window that is shown.
    struct ShownLabel
    {
        ShownLabel(const QString& text, const QRect& geometry)
            : label(new CustomLabel(text, &window))
        {
            label->setGeometry(geometry);
            window.show();
            exposed = QTest::qWaitForWindowExposed(&window);
        }
        QWidget window;
        CustomLabel* label;
        bool exposed = false;
    };
    // A shown table whose header has the check box in section 0.
    struct HeaderTable
    {
        HeaderTable()
        {
            table.setHorizontalHeader(header);
            table.resize(400, 200);
            table.show();
            exposed = QTest::qWaitForWindowExposed(&table);
        }
        QTableWidget table{3, 3};
        MyHeadview* header = new MyHeadview(0, Qt::Horizontal, &table);
        bool exposed = false;
    };
    static QPoint sectionCentre(QHeaderView* header, int section);
};

QPoint TestSmallWidgets::sectionCentre(QHeaderView* header, int section)
{
    return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                  header->height() / 2);
}

void TestSmallWidgets::headerToggles()
{
    HeaderTable t;
    QVERIFY(t.exposed);
    QSignalSpy spy(t.header, &MyHeadview::checkStausChange);

    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 0));
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 0));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);

    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 1));
    QCOMPARE(spy.count(), 2); // another section says nothing

    t.header->setUnchecked(); // already clear, still said
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toBool(), false);

    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 0));
    t.header->setUnchecked();
    QCOMPARE(spy.count(), 5);
    QCOMPARE(spy.at(3).at(0).toBool(), true);
    QCOMPARE(spy.at(4).at(0).toBool(), false);
}

// The owner shows the box as its rows stand: nothing is said, and the next
// click turns from what is shown.
void TestSmallWidgets::headerShownCheckedSaysNothing()
{
    HeaderTable t;
    QVERIFY(t.exposed);
    QSignalSpy spy(t.header, &MyHeadview::checkStausChange);
    t.header->setChecked(true);
    QVERIFY(t.header->isChecked());
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(!t.header->isChecked());
    t.header->setChecked(false);
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 0));
    QCOMPARE(spy.at(1).at(0).toBool(), true);
}

void TestSmallWidgets::headerDrawsItsBox()
{
    HeaderTable t;
    QVERIFY(t.exposed);

    // Inside the box picture: dark grey when clear, orange when checked.
    const QRect section(t.header->sectionViewportPosition(0), 0, t.header->sectionSize(0),
                        t.header->height());
    const QPoint inBox((section.left() + section.right()) / 2 - 4,
                       (section.top() + section.bottom()) / 2 - 4);
    QCOMPARE(t.header->viewport()->grab().toImage().pixelColor(inBox), QColor(60, 60, 60));
    QTest::mouseClick(t.header->viewport(), Qt::LeftButton, {}, sectionCentre(t.header, 0));
    QCOMPARE(t.header->viewport()->grab().toImage().pixelColor(inBox), QColor(253, 135, 50));
}

void TestSmallWidgets::labelFittingEnds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("a few pixels wide") << QSize(4, 300) << QStringLiteral("设备 192.168.1.10");
    QTest::newRow("a few pixels high") << QSize(300, 4) << QStringLiteral("设备 192.168.1.10");
    QTest::newRow("ten by ten") << QSize(10, 10) << QStringLiteral("设备");
    QTest::newRow("empty text, a few pixels") << QSize(3, 3) << QString();
    QTest::newRow("text that never fits") << QSize(20, 400) << QString(200, QChar(0x8BBE));
}

void TestSmallWidgets::labelFittingEnds()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);

    const QFont own = QWidget().font();
    ShownLabel shown(text, QRect(QPoint(0, 0), size));
    QVERIFY(shown.exposed);
    CustomLabel* label = shown.label;
    QCOMPARE(label->text(), text);
    // Too small to try any size: the label keeps its own font.
    if (qMin(size.width(), size.height()) * 0.09 <= 1)
        QCOMPARE(label->font().pointSizeF(), own.pointSizeF());
    QVERIFY(label->font().pointSizeF() >= 1);
}

void TestSmallWidgets::labelFitsItsText()
{
    const QString text = QStringLiteral("显示墙单元 12");
    ShownLabel shown(text, QRect(0, 0, 200, 40));
    QVERIFY(shown.exposed);
    CustomLabel* label = shown.label;

    // The largest size of the 0.5 % steps from 3.6 points whose text fits.
    const double size = label->font().pointSizeF();
    QVERIFY(size <= 40 * 0.09 + 1e-9);
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(text) <= 200);
    if (size < 3.6 - 1e-9) {
        QFont larger = label->font();
        larger.setPointSizeF(size + 40 * 0.005);
        QVERIFY(QFontMetrics(larger).horizontalAdvance(text) > 200);
    }

    auto* empty = new CustomLabel(QString(), &shown.window);
    empty->setGeometry(0, 50, 200, 40);
    empty->show();
    QCOMPARE(empty->font().pointSizeF(), 40 * 0.09); // nothing to fit: the first size serves
}

void TestSmallWidgets::labelScalesWithItsSize()
{
    ShownLabel window(QString(), QRect(0, 0, 200, 40));
    QVERIFY(window.exposed);
    CustomLabel* label = window.label;
    const double shown = label->font().pointSizeF();

    label->resize(400, 80);
    QVERIFY(qAbs(label->font().pointSizeF() - 2 * shown) < 1e-4);
    QCOMPARE(label->font().family(), QStringLiteral("微软雅黑"));
    label->resize(400, 40); // the smaller ratio counts
    QVERIFY(qAbs(label->font().pointSizeF() - shown) < 1e-4);
    label->resize(20, 4); // never below one point
    QCOMPARE(label->font().pointSizeF(), 1.0);
}

void TestSmallWidgets::labelShownWithoutSizeStaysSane()
{
    // Shown at no size at all (a collapsed layout cell), then given one.
    ShownLabel shown(QStringLiteral("单元"), QRect(0, 0, 0, 0));
    QVERIFY(shown.exposed);
    shown.label->resize(120, 30);
    QVERIFY(std::isfinite(shown.label->font().pointSizeF()));
    QVERIFY(shown.label->font().pointSizeF() < 100);
}

void TestSmallWidgets::labelShowsItsTextAsTip()
{
    ShownLabel shown(QStringLiteral("完整的名字"), QRect(0, 0, 100, 30));
    QVERIFY(shown.exposed);
    QTest::mouseMove(shown.label, QPoint(10, 10));
    QTest::mouseMove(shown.label, QPoint(20, 12));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("完整的名字"));
    QToolTip::hideText();
}

void TestSmallWidgets::lineEditDrawsItsText()
{
    MyLineEdit edit;
    edit.resize(200, 30);
    QPalette p = edit.palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    edit.setPalette(p);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));

    const QImage blank = edit.grab().toImage();
    edit.setText(QStringLiteral("WWWW 设备"));
    const QImage typed = edit.grab().toImage();
    // Dark text pixels appear inside the frame.
    int dark = 0;
    for (int y = 4; y < typed.height() - 4; ++y)
        for (int x = 4; x < typed.width() - 4; ++x)
            if (typed.pixelColor(x, y).lightness() < 100 && blank.pixelColor(x, y).lightness() > 200)
                ++dark;
    QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
}

void TestSmallWidgets::lineEditFrameFollowsWarning()
{
    MyLineEdit edit;
    edit.resize(200, 30);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QColor normal = edit.grab().toImage().pixelColor(0, 15);
    QVERIFY(normal.red() < 100 && normal.green() < 100);
    edit.setWarning(true);
    const QColor warning = edit.grab().toImage().pixelColor(0, 15);
    QVERIFY2(warning.red() > 2 * warning.green() && warning.red() > 2 * normal.red(),
             qPrintable(warning.name()));
}

void TestSmallWidgets::buttonElidesToItsWidth()
{
    const QString full = QStringLiteral("推送临时显示权限给所有用户");
    MyButton button;
    button.setText(full);
    QCOMPARE(button.text(), full); // unchanged until resized
    // What a plain button of the whole text asks for.
    QPushButton plain(full);
    const QSize whole = plain.sizeHint();
    QCOMPARE(button.sizeHint(), whole);
    button.resize(60, 30);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QVERIFY(button.text().endsWith(QChar(0x2026)));
    QVERIFY(button.text().size() < full.size());
    QCOMPARE(button.toolTip(), full);
    // Cut, it still asks for the whole text.
    QCOMPARE(button.sizeHint(), whole);
    QCOMPARE(button.minimumSizeHint(), whole);
    button.resize(whole.width(), 30);
    QCOMPARE(button.text(), full);
    QCOMPARE(button.toolTip(), QString());
    // One pixel less and the text no longer fits whole.
    button.resize(whole.width() - 1, 30);
    QVERIFY(button.text().endsWith(QChar(0x2026)));
    QCOMPARE(button.toolTip(), full);
}

// A cut button given a new text that fits: the tool tip of the old one goes
// with it, at once and after the next resize.
void TestSmallWidgets::buttonsNewTextDropsTheOldTip()
{
    const QString full = QStringLiteral("推送临时显示权限给所有用户");
    MyButton button;
    button.setText(full);
    button.resize(60, 30);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QCOMPARE(button.toolTip(), full);
    button.setText(QStringLiteral("推送"));
    QCOMPARE(button.text(), QStringLiteral("推送"));
    QCOMPARE(button.toolTip(), QString());
    button.resize(button.sizeHint().width(), 30);
    QCOMPARE(button.text(), QStringLiteral("推送"));
    QCOMPARE(button.toolTip(), QString());
}

// In a layout with a neighbour that can give way, the button keeps its
// whole text.
void TestSmallWidgets::buttonTakesRoomForItsWholeText()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* table = new QTableWidget(3, 3);
    layout->addWidget(table, 1);
    auto* button = new MyButton;
    button->setText(QStringLiteral("全权限推送"));
    layout->addWidget(button);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(button->text(), QStringLiteral("全权限推送"));
    QVERIFY(button->width() >= button->sizeHint().width());
    QCOMPARE(button->toolTip(), QString());
}

void TestSmallWidgets::comboCentresItsText()
{
    MyCombobox combo;
    QVERIFY(dynamic_cast<CenteredItemDelegate*>(combo.itemDelegate()) != nullptr);
    combo.addItem(QStringLiteral("IIII"));
    combo.resize(300, 30);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));

    // The text's dark pixels sit around the middle of the edit field,
    // not at its left.
    const QImage shot = combo.grab().toImage();
    int left = shot.width(), right = -1;
    for (int y = 8; y < shot.height() - 8; ++y)
        for (int x = 0; x < 250; ++x)
            if (shot.pixelColor(x, y).lightness() < 80) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    QVERIFY(right > left);
    QVERIFY2(left > 60, qPrintable(QStringLiteral("text from %1 to %2").arg(left).arg(right)));
}

VELMORANT_WIDGET_TEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
