// The self-painted range widgets: the circular bar, the colour bar and the
// gauge share their range rules; each is then checked by what it paints.
// The state bar rides along, as the colour bar's sibling.

#include "pixelprobe.h"
#include "widgets/qtcolorprogressbar.h"
#include "widgets/qtgaugeprogress.h"
#include "widgets/qtroundprogressbar.h"
#include "widgets/qtstateprogressbar.h"
#include "widgettest.h"

#include <QPainter>
#include <QPropertyAnimation>

#include <climits>
#include <functional>
#include <memory>

using PixelProbe::inkBox;
using PixelProbe::near;

namespace {

// A circular bar whose label and label size can be read.
class ProbeBar : public QtRoundProgressBar
{
public:
    using QtRoundProgressBar::labelFor;
    // Stays -1 until a paint reaches paintLabel, so a test that reads -1 after grabbing means no
    // label was drawn.
    int labelPixelSize = -1;

protected:
    // Wraps the base painter rather than replacing it, so the pixels stay the real ones and only
    // the font size is recorded.
    void paintLabel(QPainter& painter, const QRectF& innerRect, double innerRadius,
                    double value) override
    {
        QtRoundProgressBar::paintLabel(painter, innerRect, innerRadius, value);
        // Read after the base call, so this is the font the base left on the painter after drawing
        // the label.
        labelPixelSize = painter.font().pixelSize();
    }
};

// The three range widgets behind one face, so that their rules are one table.
struct RangeWidget
{
    // Owns the widget. The lambdas below hold the raw pointer, so they are valid only while this
    // member holds it; they live and die in the same struct.
    std::unique_ptr<QWidget> widget;
    std::function<void(double, double)> setRange;
    std::function<void(double)> setValue;
    // Each accessor returns double, so the same QCOMPARE rows fit all three widget types.
    std::function<double()> minimum, maximum, value;
};

// Fits any widget with double setRange, setValue, minimum, maximum and value.
template<typename W>
RangeWidget rangeFace(W* w)
{
    RangeWidget r;
    // Ownership is taken first. The object sits on the heap, so moving the RangeWidget on return
    // leaves the captured pointer valid.
    r.widget.reset(w);
    r.setRange = [w](double a, double b) { w->setRange(a, b); };
    r.setValue = [w](double v) { w->setValue(v); };
    r.minimum = [w] { return w->minimum(); };
    r.maximum = [w] { return w->maximum(); };
    r.value = [w] { return w->value(); };
    return r;
}

// Anything other than "round" or "colour" yields a gauge, including unknown kinds.
RangeWidget makeRangeWidget(const QString& kind)
{
    if (kind == QLatin1String("round"))
        return rangeFace(new QtRoundProgressBar);
    if (kind == QLatin1String("colour"))
        return rangeFace(new QtColorProgressBar(QtColorProgressBar::SolidKind));
    return rangeFace(new QtGaugeProgress);
}

// Fixed colours for the circular bar, whatever the platform's palette.
QPalette barPalette()
{
    // Only the roles the circular bar tests read are pinned: Highlight for the arc, Base for the
    // unfilled ring, Text for the label.
    QPalette p;
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(200, 200, 200));
    p.setColor(QPalette::Highlight, QColor(200, 0, 0));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Text, QColor(0, 0, 200));
    return p;
}

// Colours the colour bar tests look for: kTextColour for the label text, kTipColour for the tip
// background they set, and kBarColour for the filled value part.
const QColor kTextColour(0, 0, 0);
const QColor kTipColour(0, 0, 255);
const QColor kBarColour(0xFF, 0x6B, 0x6B);

// grab() renders through paintEvent offscreen, so paint overrides such as ProbeBar::paintLabel run
// even when the image is thrown away.
QImage grabbed(QWidget& w)
{
    return w.grab().toImage();
}

} // namespace

class TestProgressWidgets : public QObject
{
    Q_OBJECT

private slots:
    void rangeRules_data();
    void rangeRules();

    void roundLabels_data();
    void roundLabels();
    void roundLabelSize_data();
    void roundLabelSize();
    void roundEmptyFormatDrawsNoLabel();
    void roundArcFollowsValue();
    void roundEmptyRangeFillsNothing();

    void gaugeValueFromMouse_data();
    void gaugeValueFromMouse();
    void gaugeDragFollowsUntilRelease();
    void gaugeEmitsRequestedValue_data();
    void gaugeEmitsRequestedValue();
    void gaugeHoverRadii();
    void gaugeTextSizeWithoutPointer();
    void gaugeEmptyRangePointsAtStart();

    void colourTipLayout_data();
    void colourTipLayout();
    void colourTipAboveAtZero();
    void colourStripesPerKind_data();
    void colourStripesPerKind();
    void colourZeroStripesIgnored();
    void colourEmptyRangeReadsZero();

    void stateMaximumClampsValue();
    void stateRowHeight_data();
    void stateRowHeight();
    void stateValueZeroDrawsNoTip();
};

// ---- the shared range rules ----------------------------------------------

void TestProgressWidgets::rangeRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("circular bar") << QStringLiteral("round");
    QTest::newRow("colour bar") << QStringLiteral("colour");
    QTest::newRow("gauge") << QStringLiteral("gauge");
}

void TestProgressWidgets::rangeRules()
{
    QFETCH(QString, kind);
    // A fresh widget per row, so one kind's state never leaks into another's.
    RangeWidget r = makeRangeWidget(kind);
    // Gives the widget a real size, so the final grab paints something.
    r.widget->resize(200, 200);

    // Swapped ends, the value kept inside.
    r.setValue(30);
    r.setRange(100, 0);
    QCOMPARE(r.minimum(), 0.0);
    QCOMPARE(r.maximum(), 100.0);
    QCOMPARE(r.value(), 30.0);
    // Narrowing the range to 40..60 must pull the old 30 up to the new minimum.
    r.setRange(40, 60);
    QCOMPARE(r.value(), 40.0);
    // An out-of-range request is clamped to the maximum rather than refused.
    r.setValue(1000);
    QCOMPARE(r.value(), 60.0);

    // A value that differs by less than a part in 10^12 is no change.
    r.setRange(0, 100);
    r.setValue(25);
    r.setValue(25 + 1e-12);
    QCOMPARE(r.value(), 25.0);
    r.setValue(25 + 1e-9);
    // A strict comparison, because a change of 1e-9 must really be stored.
    QVERIFY(r.value() > 25);

    // An empty range is accepted and paints as 0 %.
    r.setRange(5, 5);
    // The value is pulled onto the single point of the range.
    QCOMPARE(r.value(), 5.0);
    // With minimum equal to maximum the fraction has a zero denominator, so this grab runs the
    // paint path on that case; only a non-null image is required here.
    const QImage shot = grabbed(*r.widget);
    QVERIFY(!shot.isNull());
}

// ---- circular bar ----------------------------------------------------------

void TestProgressWidgets::roundLabels_data()
{
    // Each row sets range, value, format and decimals, then compares the exact text labelFor
    // builds.
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("label");

    QTest::newRow("defaults") << 0.0 << 100.0 << 25.0 << QStringLiteral("%p%") << 1 << QStringLiteral("25.0%");
    // (75 - 50) / (100 - 50) = 50 %, so %p is taken relative to the range, not to the raw value.
    QTest::newRow("range 50-100 at 75") << 50.0 << 100.0 << 75.0 << QStringLiteral("%p%") << 1 << QStringLiteral("50.0%");
    QTest::newRow("value") << 0.0 << 100.0 << 25.0 << QStringLiteral("%v") << 1 << QStringLiteral("25.0");
    // %m yields maximum - minimum + 1: 100 - 0 + 1 = 101, and in the next row 20 - 10 + 1 = 11.
    QTest::newRow("range") << 0.0 << 100.0 << 25.0 << QStringLiteral("%m") << 1 << QStringLiteral("101.0");
    QTest::newRow("all three") << 10.0 << 20.0 << 15.0 << QStringLiteral("%v/%m (%p%)") << 0
                               << QStringLiteral("15/11 (50%)");
    // Every occurrence of a placeholder is replaced, not just the first.
    QTest::newRow("twice") << 0.0 << 100.0 << 25.0 << QStringLiteral("%p|%p") << 0 << QStringLiteral("25|25");
    // An empty format in the table means resetLabelFormat is called, and the label is expected to
    // be empty.
    QTest::newRow("empty format") << 0.0 << 100.0 << 25.0 << QString() << 1 << QString();
    QTest::newRow("verbatim") << 0.0 << 100.0 << 25.0 << QStringLiteral("完成") << 1 << QStringLiteral("完成");
    // Only lower-case placeholders are recognised; upper-case ones pass through verbatim.
    QTest::newRow("case-sensitive") << 0.0 << 100.0 << 25.0 << QStringLiteral("%P %V") << 1 << QStringLiteral("%P %V");
    // A negative decimals count is expected to leave the previous count (1) in force, giving the
    // same text as the defaults row.
    QTest::newRow("negative decimals kept") << 0.0 << 100.0 << 25.0 << QStringLiteral("%p%") << -1
                                            << QStringLiteral("25.0%");
    // An empty range reads as 0 %, not as a division result.
    QTest::newRow("empty range") << 5.0 << 5.0 << 5.0 << QStringLiteral("%p%") << 1 << QStringLiteral("0.0%");
}

void TestProgressWidgets::roundLabels()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(int, decimals);
    QFETCH(QString, label);

    ProbeBar bar;
    bar.setRange(minimum, maximum);
    bar.setValue(value);
    bar.setDecimals(decimals);
    // The empty row goes through resetLabelFormat rather than an empty setLabelFormat, so the test
    // shows that resetting leaves no label.
    if (format.isEmpty())
        bar.resetLabelFormat();
    else
        bar.setLabelFormat(format);
    // labelFor is called directly with the stored value, so the format is checked without
    // painting.
    QCOMPARE(bar.labelFor(bar.value()), label);
}

void TestProgressWidgets::roundLabelSize_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("pixelSize");
    // A 200 x 200 ring has an inner circle of 150 across.
    QTest::newRow("1 decimal") << 1 << int(150 * 0.27);
    QTest::newRow("3 decimals") << 3 << 16; // 0.11 x 150, truncated
    // Four and nine decimals share 150 x 0.05 = 7.5 -> 7, so the size is expected to stop
    // shrinking from four decimals on.
    QTest::newRow("4 decimals") << 4 << int(150 * 0.05);
    QTest::newRow("9 decimals") << 9 << int(150 * 0.05);
}

void TestProgressWidgets::roundLabelSize()
{
    QFETCH(int, decimals);
    QFETCH(int, pixelSize);
    ProbeBar bar;
    bar.resize(200, 200);
    bar.setDecimals(decimals);
    // The image is discarded; the grab is there only to run paintLabel, which records the pixel
    // size.
    grabbed(bar);
    // A -1 here would mean no label was painted at this size.
    QCOMPARE(bar.labelPixelSize, pixelSize);
}

void TestProgressWidgets::roundEmptyFormatDrawsNoLabel()
{
    ProbeBar bar;
    bar.setPalette(barPalette());
    bar.resize(200, 200);
    const QColor text = barPalette().color(QPalette::Text);
    // A 100 x 100 square centred in the 200 x 200 widget, inside the ring, where the label is
    // drawn.
    const QRect middle(50, 50, 100, 100);
    // The default format draws Text-coloured ink there; after the reset the same area must hold
    // none.
    QVERIFY(!inkBox(grabbed(bar), text, middle).isEmpty());
    bar.resetLabelFormat();
    QVERIFY(inkBox(grabbed(bar), text, middle).isEmpty());
}

void TestProgressWidgets::roundArcFollowsValue()
{
    QtRoundProgressBar bar;
    bar.setPalette(barPalette());
    bar.resize(300, 200); // wider than high: the circle fills the height at the left
    // With 50..100, the value 75 below is exactly half the range.
    bar.setRange(50, 100);
    const QColor highlight = barPalette().color(QPalette::Highlight);
    const QColor base = barPalette().color(QPalette::Base);

    // Half way: the right half of the ring (clockwise from twelve o'clock)
    // is filled, the left half is not.
    bar.setValue(75);
    QImage shot = grabbed(bar);
    // The circle spans x 0..200 centred at (100, 100); x 187 and x 13 mirror each other 87 px
    // either side of the centre on the ring, right and left.
    QVERIFY(near(shot.pixelColor(187, 100), highlight));
    QVERIFY(near(shot.pixelColor(13, 100), base));
    // Nothing of the circle right of its square.
    QVERIFY(!near(shot.pixelColor(250, 100), highlight));

    // At the minimum no arc at all.
    bar.setValue(50);
    shot = grabbed(bar);
    QVERIFY(near(shot.pixelColor(187, 100), base));
    // No Highlight pixel anywhere in the image, not only at the probe point.
    QVERIFY(inkBox(shot, highlight).isEmpty());

    QVERIFY(bar.hasHeightForWidth());
    // The widget asks for a square: a width of 120 gives a height of 120.
    QCOMPARE(bar.heightForWidth(120), 120);
}

void TestProgressWidgets::roundEmptyRangeFillsNothing()
{
    ProbeBar bar;
    bar.setPalette(barPalette());
    bar.resize(200, 200);
    // The default value is pulled to 5, the only value in the range.
    bar.setRange(5, 5);
    const QImage shot = grabbed(bar);
    QVERIFY(inkBox(shot, barPalette().color(QPalette::Highlight)).isEmpty());
    // Beside the pixels, the label text for an empty range is checked to read as 0 %.
    QCOMPARE(bar.labelFor(bar.value()), QStringLiteral("0.0%"));
}

// ---- gauge -----------------------------------------------------------------

void TestProgressWidgets::gaugeValueFromMouse_data()
{
    // angles is set as both the start and the end angle, cutting that many degrees from each side
    // of the bottom of the dial.
    QTest::addColumn<int>("angles");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("emitted");

    // At angles 0 the whole circle is used, starting at the bottom and going clockwise: left is a
    // quarter, top is half, right is three quarters.
    QTest::newRow("centre, angles 0: half") << 0 << QPoint(100, 100) << 50.0 << true;
    QTest::newRow("top, angles 0: half") << 0 << QPoint(100, 20) << 50.0 << true;
    QTest::newRow("right, angles 0: three quarters") << 0 << QPoint(190, 100) << 75.0 << true;
    QTest::newRow("left, angles 0: a quarter") << 0 << QPoint(10, 100) << 25.0 << true;
    // With 45 cut at each end the span is 270 degrees; the right side sits at 270 - 45 = 225 of
    // them, so the value is 225 / 270 of the range, about 83.3.
    QTest::newRow("right, angles 45") << 45 << QPoint(190, 100) << (1 - 45.0 / 270) * 100 << true;
    // The left side sits 90 - 45 = 45 degrees into the span: 45 / 270 of 100, about 16.7.
    QTest::newRow("left, angles 45") << 45 << QPoint(10, 100) << 45.0 / 270 * 100 << true;
    // Presses inside the dead zone around the bottom leave the default 40 and emit nothing.
    QTest::newRow("bottom gap, angles 45") << 45 << QPoint(100, 190) << 40.0 << false;
    // (110, 190) is about 6 degrees off the bottom, still inside the 45-degree gap.
    QTest::newRow("bottom gap right, angles 45") << 45 << QPoint(110, 190) << 40.0 << false;
    QTest::newRow("bottom gap left, angles 45") << 45 << QPoint(90, 190) << 40.0 << false;
}

void TestProgressWidgets::gaugeValueFromMouse()
{
    QFETCH(int, angles);
    QFETCH(QPoint, point);
    QFETCH(double, value);
    QFETCH(bool, emitted);

    QtGaugeProgress gauge;
    // 200 x 200 puts the centre at (100, 100), which the table's points assume.
    gauge.resize(200, 200);
    gauge.setStartAngle(angles);
    gauge.setEndAngle(angles);
    QSignalSpy spy(&gauge, &QtGaugeProgress::valueChanged);
    QTest::mousePress(&gauge, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(&gauge, Qt::LeftButton, Qt::NoModifier, point);
    // A tolerance instead of QCOMPARE, because the 45-degree rows give fractions such as 16.666...
    QVERIFY(qAbs(gauge.value() - value) < 1e-9);
    // A press and release at one point must emit exactly once, or not at all inside the gap.
    QCOMPARE(spy.count(), emitted ? 1 : 0);
}

void TestProgressWidgets::gaugeDragFollowsUntilRelease()
{
    QtGaugeProgress gauge;
    gauge.resize(200, 200);
    // A move without a press does nothing.
    QTest::mouseMove(&gauge, QPoint(10, 100));
    // 40 is the gauge's value when nothing has set it, so an untouched gauge reads 40.
    QCOMPARE(gauge.value(), 40.0);
    QTest::mousePress(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(10, 100));
    QCOMPARE(gauge.value(), 25.0);
    // Built by hand so the move carries LeftButton as a held button, the state a drag needs.
    QMouseEvent drag(QEvent::MouseMove, QPointF(190, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&gauge, &drag);
    QCOMPARE(gauge.value(), 75.0);
    QTest::mouseRelease(&gauge, Qt::LeftButton, Qt::NoModifier, QPoint(190, 100));
    // After the release, a move with no button held must not change the value.
    QMouseEvent after(QEvent::MouseMove, QPointF(100, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&gauge, &after);
    QCOMPARE(gauge.value(), 75.0);
    // The right button does not set it.
    QTest::mousePress(&gauge, Qt::RightButton, Qt::NoModifier, QPoint(10, 100));
    QCOMPARE(gauge.value(), 75.0);
}

void TestProgressWidgets::gaugeEmitsRequestedValue_data()
{
    // requested is passed to setValue, stored is what value() must then read, and emitted is the
    // list of ints valueChanged must carry.
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QList<int>>("emitted");

    // The stored value is clamped to the default 0..100, while the signal carries the request
    // itself, 150.
    QTest::newRow("above the range") << 150.0 << 100.0 << QList<int>{150};
    // Asking for the current value emits nothing.
    QTest::newRow("the value it has") << 40.0 << 40.0 << QList<int>{};
    // The emitted int is truncated toward zero: -7.9 gives -7, while the stored value is clamped
    // to 0.
    QTest::newRow("a fraction") << -7.9 << 0.0 << QList<int>{-7};
    // A request beyond the int range is emitted saturated to INT_MAX or INT_MIN, with no
    // wrap-around.
    QTest::newRow("beyond int") << 1e12 << 100.0 << QList<int>{INT_MAX};
    QTest::newRow("below int") << -1e12 << 0.0 << QList<int>{INT_MIN};
}

void TestProgressWidgets::gaugeEmitsRequestedValue()
{
    QFETCH(double, requested);
    QFETCH(double, stored);
    QFETCH(QList<int>, emitted);

    QtGaugeProgress gauge;
    QSignalSpy spy(&gauge, &QtGaugeProgress::valueChanged);
    gauge.setValue(requested);
    QCOMPARE(gauge.value(), stored);
    QList<int> got;
    // Each spy entry holds one emission's arguments; the first is the value.
    for (const QList<QVariant>& args : qAsConst(spy))
        got.append(args.at(0).toInt());
    QCOMPARE(got, emitted);
}

void TestProgressWidgets::gaugeHoverRadii()
{
    QtGaugeProgress gauge;
    gauge.resize(200, 200);
    // The gauge's own animation child, which drives the hover radii.
    auto* animation = gauge.findChild<QPropertyAnimation*>();
    QVERIFY(animation);
    QCOMPARE(animation->duration(), 200);

    // Each pass of the mouse steps the radii; however often it comes in,
    // the ring stops at 78, and leaving grows it back to 85 and no further.
    const auto pass = [&](QEvent::Type type, int until) {
        int extra = 0;
        // Up to 20 events. The loop stops once the radius has landed on the target twice, so a
        // repeat event is seen to hold it there.
        for (int round = 0; round < 20 && extra < 2; ++round) {
            QEvent event(type);
            QApplication::sendEvent(&gauge, &event);
            // Each step is measured only after its animation finishes; a stall of 5 s fails the
            // pass.
            if (!QTest::qWaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }, 5000))
                return false;
            // At every step the ring must stay within 78..85 and the centre disc exactly 4 px
            // inside it.
            if (gauge.ringRadius() < 78 || gauge.ringRadius() > 85
                || gauge.centerRadius() != gauge.ringRadius() - 4)
                return false;
            if (gauge.ringRadius() == until)
                ++extra;
        }
        return gauge.ringRadius() == until;
    };
    QVERIFY(pass(QEvent::Enter, 78));
    QVERIFY(pass(QEvent::Leave, 85));
    // At rest the centre disc is 85 - 4 = 81.
    QCOMPARE(gauge.centerRadius(), 81);
}

void TestProgressWidgets::gaugeTextSizeWithoutPointer()
{
    // The text is the only white inside the centre disc; its digits stand
    // 85/50 times taller without the pointer than with it.
    auto inkHeight = [](bool pointer) {
        // A fresh gauge for each case, so the only difference between the two images is the
        // pointer.
        QtGaugeProgress gauge;
        gauge.resize(400, 400);
        gauge.setValue(88);
        gauge.setShowValue(true);
        gauge.setShowPointer(pointer);
        // Scans the central 200 x 200 of a 400 x 400 gauge for white within a tolerance of 60, and
        // takes the text's height.
        return inkBox(grabbed(gauge), Qt::white, QRect(100, 100, 200, 200), 60).height();
    };
    const int with = inkHeight(true);
    const int without = inkHeight(false);
    // Makes sure the text was found at all before a ratio is formed from it.
    QVERIFY2(with > 20, qPrintable(QString::number(with)));
    const double ratio = double(without) / with;
    // 85 / 50 = 1.7, with room either side for rounding in the font rendering.
    QVERIFY2(ratio > 1.55 && ratio < 1.85, qPrintable(QString::number(ratio)));
}

void TestProgressWidgets::gaugeEmptyRangePointsAtStart()
{
    QtGaugeProgress gauge;
    gauge.resize(200, 200);
    // Minimum equal to maximum, so the value is 5 and the fraction has a zero denominator.
    gauge.setRange(5, 5);
    const QImage shot = grabbed(gauge);
    // The gauge's progress colour, as the test expects it painted.
    const QColor progress(0xD6, 0x4D, 0x54);
    // The circular pointer sits straight below the centre (the start), and
    // no part of the ring is filled.
    QVERIFY(near(shot.pixelColor(100, 100 + 81 - 30), progress));
    // The mirror point above the centre must not show the pointer, so the pointer sits at the
    // start and not at the end of the dial.
    QVERIFY(!near(shot.pixelColor(100, 100 - 81 + 30), progress));
    // The top rows, where the ring would be filled at mid-range, hold no progress colour.
    QVERIFY(inkBox(shot, progress, QRect(0, 0, 200, 12), 6).isEmpty());
}

// ---- colour bar ------------------------------------------------------------

void TestProgressWidgets::colourTipLayout_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("tipBackground");
    // textArea must contain the whole bounding box of the black text.
    QTest::addColumn<QRect>("textArea"); // where the text's ink must lie
    QTest::addColumn<QPoint>("barPoint"); // a point of the bar's background

    // A wide bar at the right gets a tip background; a 200-wide one in the next row draws the text
    // without it.
    QTest::newRow("right, wide") << int(QtColorProgressBar::TipRight) << 600 << 30.0 << true
                                 << QRect(545, 0, 55, 40) << QPoint(530, 20);
    QTest::newRow("right, narrow") << int(QtColorProgressBar::TipRight) << 200 << 30.0 << false
                                   << QRect(140, 0, 60, 40) << QPoint(190, 3);
    // Inside, the text sits over the middle of the bar, with no tip background.
    QTest::newRow("inside") << int(QtColorProgressBar::TipInside) << 600 << 50.0 << false
                            << QRect(240, 0, 61, 40) << QPoint(500, 20);
    // Above, the text occupies the top rows and the bar moves down, so barPoint is taken at y 33.
    QTest::newRow("above") << int(QtColorProgressBar::TipAbove) << 600 << 50.0 << true
                           << QRect(280, 0, 80, 22) << QPoint(500, 33);
}

void TestProgressWidgets::colourTipLayout()
{
    QFETCH(int, position);
    QFETCH(int, width);
    QFETCH(double, value);
    QFETCH(bool, tipBackground);
    QFETCH(QRect, textArea);
    QFETCH(QPoint, barPoint);

    // The solid kind, so the only colours are background, bar, tip and text.
    QtColorProgressBar bar(QtColorProgressBar::SolidKind);
    bar.resize(width, 40);
    bar.setTipPosition(position);
    bar.setTipColor(kTipColour);
    bar.setValue(value);
    const QImage shot = grabbed(bar);

    // Tolerance 6, so anti-aliased edges of the tip still count while other colours do not.
    QCOMPARE(!inkBox(shot, kTipColour, QRect(), 6).isEmpty(), tipBackground);
    const QRect ink = inkBox(shot, kTextColour);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(textArea.contains(ink), qPrintable(QStringLiteral("text at %1,%2 %3x%4")
                                                     .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    // A point past the value part must show the white bar background.
    QVERIFY(near(shot.pixelColor(barPoint), Qt::white));
    // The value part starts at the left.
    QVERIFY(near(shot.pixelColor(12, position == QtColorProgressBar::TipAbove ? 33 : 20), kBarColour));
}

void TestProgressWidgets::colourTipAboveAtZero()
{
    QtColorProgressBar bar(QtColorProgressBar::SolidKind);
    bar.resize(600, 40);
    bar.setTipPosition(QtColorProgressBar::TipAbove);
    bar.setTipColor(kTipColour);
    const QImage shot = grabbed(bar);
    // At the default value 0 no tip background is drawn, though the text still is.
    QVERIFY(inkBox(shot, kTipColour, QRect(), 6).isEmpty());
    const QRect ink = inkBox(shot, kTextColour);
    QVERIFY(!ink.isEmpty());
    QVERIFY(ink.bottom() < 26); // above the bar, which fills the lower third
}

void TestProgressWidgets::colourStripesPerKind_data()
{
    QTest::addColumn<int>("kind");
    // taken says whether setStripes is expected to change anything for this kind.
    QTest::addColumn<bool>("taken");
    QTest::newRow("solid") << int(QtColorProgressBar::SolidKind) << false;
    QTest::newRow("gradient") << int(QtColorProgressBar::GradientKind) << false;
    QTest::newRow("striped") << int(QtColorProgressBar::StripedKind) << true;
}

void TestProgressWidgets::colourStripesPerKind()
{
    QFETCH(int, kind);
    QFETCH(bool, taken);
    QtColorProgressBar bar(kind);
    bar.resize(600, 40);
    bar.setValue(100);
    const QColor stripe(0, 160, 0);
    bar.setStripeColor(stripe);
    // Arguments in the order of the getters checked below: gap, slant, width.
    bar.setStripes(10, 6, 4);
    // Non-striped kinds keep the defaults 5, 0, 2.
    QCOMPARE(bar.stripeGap(), taken ? 10 : 5);
    QCOMPARE(bar.stripeSlant(), taken ? 6 : 0);
    QCOMPARE(bar.stripeWidth(), taken ? 4 : 2);
    // The striped kind reports a radius of 0; the others keep 10.
    QCOMPARE(bar.radius(), taken ? 0 : 10);
    // Stripes are painted by the striped kind alone.
    QCOMPARE(PixelProbe::count(grabbed(bar), stripe) > 100, taken);

    // Narrow stripes keep the corners; negative sizes are refused.
    bar.setStripes(7, 0, 2);
    QCOMPARE(bar.stripeGap(), taken ? 7 : 5);
    // Each call has one negative size and must leave every stripe setting as it was.
    bar.setStripes(-1, 0, 2);
    bar.setStripes(3, 0, -1);
    QCOMPARE(bar.stripeGap(), taken ? 7 : 5);
}

void TestProgressWidgets::colourZeroStripesIgnored()
{
    QtColorProgressBar bar(QtColorProgressBar::StripedKind);
    bar.resize(300, 30);
    bar.setValue(60);
    // A gap and a width of 0 together would step the stripes by nothing.
    bar.setStripes(0, 4, 0);
    QCOMPARE(bar.stripeGap(), 5);
    QCOMPARE(bar.stripeSlant(), 0);
    QCOMPARE(bar.stripeWidth(), 2);
    // A grab after the refused call still paints.
    QVERIFY(!grabbed(bar).isNull());
    // Either alone is fine.
    bar.setStripes(0, 0, 3);
    // A zero gap with a non-zero width is accepted.
    QCOMPARE(bar.stripeWidth(), 3);
    QVERIFY(!grabbed(bar).isNull());
    bar.setStripes(4, 0, 0);
    // A zero width with a non-zero gap is accepted.
    QCOMPARE(bar.stripeGap(), 4);
    QVERIFY(!grabbed(bar).isNull());
}

void TestProgressWidgets::colourEmptyRangeReadsZero()
{
    // An empty range paints like a bar at its start: nothing filled and the
    // same "0%".
    auto shot = [](bool empty) {
        QtColorProgressBar bar(QtColorProgressBar::SolidKind);
        bar.resize(600, 40);
        if (empty)
            bar.setRange(5, 5);
        return grabbed(bar);
    };
    const QImage atZero = shot(false);
    const QImage empty = shot(true);
    // Tolerance 6 for anti-aliasing; no bar colour anywhere in the empty-range image.
    QVERIFY(inkBox(empty, kBarColour, QRect(), 6).isEmpty());
    // The text must land on exactly the same box as at value 0 in the default range.
    QCOMPARE(inkBox(empty, kTextColour), inkBox(atZero, kTextColour));
}

// ---- state bar -------------------------------------------------------------

void TestProgressWidgets::stateMaximumClampsValue()
{
    QtStateProgressBar bar;
    bar.setValue(4);
    // The default maximum accepts 4.
    QCOMPARE(bar.value(), 4);
    bar.setMaximum(3);
    QCOMPARE(bar.maximum(), 3);
    // After the maximum shrinks to 3 the value is expected to read 2, even though setValue(3) is
    // later accepted.
    QCOMPARE(bar.value(), 2);
    // A zero or negative maximum is refused and 3 is kept.
    bar.setMaximum(0);
    bar.setMaximum(-2);
    QCOMPARE(bar.maximum(), 3);
    // 4, above the maximum, and -1 are both refused; the value stays at 2.
    bar.setValue(4);
    bar.setValue(-1);
    QCOMPARE(bar.value(), 2);
    bar.setValue(3);
    QCOMPARE(bar.value(), 3);
    // The size hint is expected at 375 x 75 with a maximum of 3.
    QCOMPARE(bar.minimumSizeHint(), QSize(375, 75));
}

void TestProgressWidgets::stateRowHeight_data()
{
    // Per row, the texts set and the y where the connecting bar must be drawn in a 200-high
    // widget.
    QTest::addColumn<QStringList>("topTexts");
    QTest::addColumn<QString>("tipText");
    QTest::addColumn<int>("rowY");
    // With neither text the row sits at a quarter of 200; either text moves it to half.
    QTest::newRow("no texts: a quarter") << QStringList() << QString() << 50;
    QTest::newRow("top texts: half") << QStringList{QStringLiteral("提交")} << QString() << 100;
    QTest::newRow("tip text: half") << QStringList() << QStringLiteral("进行中") << 100;
}

void TestProgressWidgets::stateRowHeight()
{
    QFETCH(QStringList, topTexts);
    QFETCH(QString, tipText);
    QFETCH(int, rowY);

    QtStateProgressBar bar;
    bar.resize(500, 200);
    bar.setTopTexts(topTexts);
    bar.setTipText(tipText);
    const QColor pending(0x64, 0x64, 0x64);
    // Default value 0, so the connecting bar shows the pending colour.
    const QImage shot = grabbed(bar);
    // Five steps of 100: the bar between steps 2 and 3 at x = 200.
    QVERIFY(near(shot.pixelColor(200, rowY), pending));
    // The other candidate row must not hold the bar, so the test tells the two layouts apart.
    const int otherY = rowY == 50 ? 100 : 50;
    QVERIFY(!near(shot.pixelColor(200, otherY), pending));
}

void TestProgressWidgets::stateValueZeroDrawsNoTip()
{
    QtStateProgressBar bar;
    bar.resize(500, 200);
    bar.setTipText(QStringLiteral("进行中"));
    // tip is the bubble's colour and done the colour of completed steps; at value 0 neither may
    // appear.
    const QColor tip(0x18, 0xBD, 0x9B);
    const QColor done(0xFF, 0x68, 0x7C);
    QImage shot = grabbed(bar);
    // Tolerance 6, so anti-aliased pixels near these colours also count.
    QVERIFY(inkBox(shot, tip, QRect(), 6).isEmpty());
    QVERIFY(inkBox(shot, done, QRect(), 6).isEmpty());
    // From the first completed step on, the bubble stands over it.
    bar.setValue(2);
    shot = grabbed(bar);
    const QRect bubble = inkBox(shot, tip, QRect(), 6);
    QVERIFY(!bubble.isEmpty());
    // The bubble must cover (150, 60) and end above y 100, standing over the steps rather than on
    // them.
    QVERIFY(bubble.contains(QPoint(150, 60)));
    QVERIFY(bubble.bottom() < 100);
}

VELMORANT_WIDGET_TEST_MAIN(TestProgressWidgets)
#include "tst_progresswidgets.moc"
