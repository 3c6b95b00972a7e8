/*
 * Paints a horizontal progress bar whose filled part follows the share held by a ProgressRange,
 * drawn in a solid, gradient or striped kind. Most setters repaint only when the stored value
 * really changed; setRange always repaints. paintEvent first lays out the bar and the percentage
 * tip from the tip position. It then paints the background, the filled part, the stripes, the tip
 * background and the text in that order, each over the one before. Stripe settings are accepted
 * only while the kind is striped.
 */
#include "widgets/qtcolorprogressbar.h"

#include "widgets/storechange.h"

#include <QPainter>

#include <algorithm>

QtColorProgressBar::QtColorProgressBar(int kind, QWidget* parent) : QWidget(parent), m_kind(kind) {}

void QtColorProgressBar::setRange(double min, double max)
{
    m_range.setRange(min, max);
    update();
}

void QtColorProgressBar::setMinimum(double min)
{
    setRange(min, m_range.maximum());
}

void QtColorProgressBar::setMaximum(double max)
{
    setRange(m_range.minimum(), max);
}

void QtColorProgressBar::setValue(double value)
{
    if (m_range.setValue(value))
        update();
}

void QtColorProgressBar::setValue(int value)
{
    setValue(double(value));
}

void QtColorProgressBar::setTextColor(const QColor& color)
{
    if (storeChange(m_textColor, color))
        update();
}

void QtColorProgressBar::setTipColor(const QColor& color)
{
    if (storeChange(m_tipColor, color))
        update();
}

void QtColorProgressBar::setBarColor(const QColor& color)
{
    if (storeChange(m_barColor, color))
        update();
}

void QtColorProgressBar::setStripeColor(const QColor& color)
{
    if (storeChange(m_stripeColor, color))
        update();
}

void QtColorProgressBar::setBackgroundColor(const QColor& color)
{
    if (storeChange(m_backgroundColor, color))
        update();
}

void QtColorProgressBar::setGradientStops(const QGradientStops& stops)
{
    if (storeChange(m_gradientStops, stops))
        update();
}

void QtColorProgressBar::setStripes(int gap, int slant, int width)
{
    // All checks run before any member changes, so a rejected call leaves the gap, slant and width
    // exactly as they were.
    if (m_kind != StripedKind || gap < 0 || width < 0 || (gap == 0 && width == 0))
        return;
    m_stripeGap = gap;
    m_stripeSlant = slant;
    m_stripeWidth = width;
    // Wide stripes are drawn as bands, which square corners suit.
    if (width > 2)
        m_radius = 0;
    update();
}

void QtColorProgressBar::setDecimals(int decimals)
{
    if (storeChange(m_decimals, decimals))
        update();
}

void QtColorProgressBar::setRadius(int radius)
{
    if (storeChange(m_radius, radius))
        update();
}

void QtColorProgressBar::setTipPosition(int position)
{
    if (storeChange(m_tipPosition, position))
        update();
}

void QtColorProgressBar::setKind(int kind)
{
    if (storeChange(m_kind, kind))
        update();
}

void QtColorProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const double share = m_range.share();
    // The share is shown as a percentage with m_decimals places: share 0.4567 with one decimal
    // gives "45.7%".
    const QString text = QStringLiteral("%1%").arg(share * 100, 0, 'f', m_decimals);
    // The tip is the text's advance widened by a fifth, plus 5 pixels: an advance of 30 needs a
    // tip 41 wide.
    const double tw = 1.2 * p.fontMetrics().horizontalAdvance(text) + 5;

    QRectF bar;
    QRectF tip;
    bool tipBackground = false;
    switch (m_tipPosition) {
    case TipRight:
        // The tip gets its own cell right of the bar only when a tenth of the width is wider than
        // the tip. For w 500 and a tip under 50, the bar takes 450 and the tip starts at 455 with
        // width 45.
        if (0.1 * w > tw) {
            bar = QRectF(0, 0, 0.9 * w, h);
            tip = QRectF(0.9 * w + 5, 0, 0.1 * w - 5, h);
            tipBackground = true;
        } else {
            // No room beside the bar: the tip sits over its right end.
            bar = QRectF(0, 0, w, h);
            tip = QRectF(w - tw, 0, tw, h);
        }
        break;
    case TipInside:
        bar = QRectF(0, 0, w, h);
        // The tip's right edge follows the end of the filled part, so the text moves with the
        // value.
        tip = QRectF(share * w - tw, 0, tw, h);
        break;
    case TipAbove: {
        // The bar takes the bottom third and the tip bubble sits above it. With int division, h 60
        // gives a bar from y 40 that is 20 high, and a tip from y 5 that is 25 high.
        bar = QRectF(0, 2 * h / 3, w, h / 3);
        const double end = share * w;
        // Where the tip fits right of the filled end, it starts up to 15 pixels before that end
        // and never before x 0. Otherwise it is pinned to the widget's right edge.
        const double x = tw < w - end ? end - std::min(15.0, end) : w - tw;
        tip = QRectF(x, h / 12, tw, 5 * h / 12);
        // The bubble and its knob are drawn only once the value is above 0.
        tipBackground = m_range.value() > 0;
        break;
    }
    // Any other tip position leaves bar and tip as null rectangles.
    default:
        break;
    }

    p.setPen(Qt::NoPen);
    p.setBrush(m_backgroundColor);
    p.drawRoundedRect(bar, m_radius, m_radius);

    QRectF done = bar;
    // The filled part keeps the bar's left, top and height, and only its width shrinks to the
    // share: 0.3 of a bar 450 wide is 135.
    done.setWidth(bar.width() * share);
    if (m_kind == GradientKind) {
        QLinearGradient gradient(done.x(), done.y(), done.width(), done.height());
        gradient.setStops(m_gradientStops);
        p.setBrush(gradient);
        p.setPen(Qt::transparent);
    } else {
        p.setBrush(m_barColor);
    }
    p.drawRoundedRect(done, m_radius, m_radius);

    // Stripes are laid over the fill colour, so they must come after the filled part is drawn.
    if (m_kind == StripedKind)
        paintStripes(p, done);

    if (tipBackground) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_tipColor);
        if (m_tipPosition == TipAbove) {
            p.drawRoundedRect(tip, 3, 3);
            // The knob joining the bubble to the bar's end.
            const int m = std::min(w, h);
            // The knob is 10 across with radius 5. When the widget's smaller side is 9 or less it
            // shrinks to fit: a side of 8 gives d 8 and r 4.
            const int d = m <= 9 ? m : 10;
            const int r = m <= 9 ? m / 2 : 5;
            p.drawEllipse(QRectF(share * w - d - r, 5 * h / 6 - r, d, d));
        } else {
            p.drawRoundedRect(tip, m_radius, m_radius);
        }
    }

    p.setPen(m_textColor);
    // The text is drawn last so it stays on top of the tip background and the bar.
    p.drawText(tip, Qt::AlignCenter, text);
}

// Stripes start at x 0 and repeat every gap plus width until the filled part's right end, each
// leaning by slant from top to bottom. Widths below 3 are drawn as pen lines and wider ones as
// filled four-corner bands.
void QtColorProgressBar::paintStripes(QPainter& painter, const QRectF& done)
{
    const double top = done.top();
    const double height = done.height();
    const double right = done.x() + done.width();
    // The step is never 0 (setStripes sees to it); a double cannot overflow.
    const double step = double(m_stripeGap) + double(m_stripeWidth);
    // clampX keeps band corners between 0 and the filled end truncated to whole pixels, so the
    // last band is cut at the fill. For example, right 100.7 and a corner at 104 give 100.
    const auto clampX = [right](double x) { return std::max(0.0, std::min(x, double(int(right)))); };
    if (m_stripeWidth < 3) {
        painter.setPen(QPen(m_stripeColor, m_stripeWidth));
        // With gap 5 and width 2 the step is 7, so lines start at x 0, 7, 14 and so on while they
        // stay below the right end.
        for (double x = 0; x < right; x += step)
            painter.drawLine(QPointF(x, top), QPointF(x + m_stripeSlant, top + height));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_stripeColor);
    for (double x = 0; x < right; x += step) {
        const QPointF band[] = {{x, top},
                                {clampX(x + m_stripeWidth), top},
                                {clampX(x + m_stripeWidth + m_stripeSlant), top + height},
                                {clampX(x + m_stripeSlant), top + height}};
        painter.drawPolygon(band, 4, Qt::OddEvenFill);
    }
}
