/*
 * Paints a round gauge in a 200-unit square scaled to the widget's smaller side, and lets the left
 * mouse button set the value from the angle of the pointer around the centre. The value lives in a
 * ProgressRange, and valueChanged is emitted only when the stored value changed. Entering or
 * leaving the widget starts one animation, and each of its steps calls updateRadius to move the
 * inner radii by one unit. The ring therefore thickens on hover and thins again afterwards. The
 * start and end angles cut the ring's gap on either side of six o'clock, and both painting and
 * setValueAt read them.
 */
#include "widgets/qtgaugeprogress.h"

#include "widgets/storechange.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The requested value as the int that valueChanged carries: truncated
// toward zero and held at the limits of int, which a double can pass.
int saturatedInt(double x)
{
    // NaN compares false with both limits, so it needs its own test before them.
    if (std::isnan(x))
        return 0;
    if (x >= double(INT_MAX))
        return INT_MAX;
    if (x <= double(INT_MIN))
        return INT_MIN;
    return int(x);
}


} // namespace

QtGaugeProgress::QtGaugeProgress(QWidget* parent)
    : QWidget(parent), m_animation(new QPropertyAnimation(this, QByteArray(), this))
{
    // The animation only paces the steps of updateRadius; it animates no
    // property.
    m_animation->setStartValue(0);
    // Runs from 0 to 7 over 200 ms. updateRadius ignores the value it receives and acts on each
    // emission.
    m_animation->setEndValue(7);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, &QtGaugeProgress::updateRadius);
}

void QtGaugeProgress::setRange(double min, double max)
{
    m_range.setRange(min, max);
    update();
}

void QtGaugeProgress::setMinimum(double min)
{
    setRange(min, m_range.maximum());
}

void QtGaugeProgress::setMaximum(double max)
{
    setRange(m_range.minimum(), max);
}

void QtGaugeProgress::setValue(double value)
{
    // When the range reports no change, nothing is repainted or emitted.
    if (!m_range.setValue(value))
        return;
    update();
    // Callers are told what they asked for, also when it was clamped.
    emit valueChanged(saturatedInt(value));
}

void QtGaugeProgress::setValue(int value)
{
    setValue(double(value));
}

void QtGaugeProgress::setPrecision(int precision)
{
    if (storeChange(m_precision, precision))
        update();
}

void QtGaugeProgress::setStartAngle(int angle)
{
    // Angles outside 0 to 179 are dropped, which keeps the span 360 - start - end at 2 degrees or
    // more.
    if (angle >= 0 && angle <= 179 && storeChange(m_startAngle, angle))
        update();
}

void QtGaugeProgress::setEndAngle(int angle)
{
    if (angle >= 0 && angle <= 179 && storeChange(m_endAngle, angle))
        update();
}

void QtGaugeProgress::setBaseColor(const QColor& color)
{
    if (storeChange(m_baseColor, color))
        update();
}

void QtGaugeProgress::setProgressColor(const QColor& color)
{
    if (storeChange(m_progressColor, color))
        update();
}

void QtGaugeProgress::setTrackColor(const QColor& color)
{
    if (storeChange(m_trackColor, color))
        update();
}

void QtGaugeProgress::setTextColor(const QColor& color)
{
    if (storeChange(m_textColor, color))
        update();
}

void QtGaugeProgress::setCenterStops(const QGradientStops& stops)
{
    if (storeChange(m_centerStops, stops))
        update();
}

void QtGaugeProgress::setShowPointer(bool show)
{
    if (storeChange(m_showPointer, show))
        update();
}

void QtGaugeProgress::setShowValue(bool show)
{
    if (storeChange(m_showValue, show))
        update();
}

void QtGaugeProgress::setPointerStyle(int style)
{
    if (storeChange(m_pointerStyle, PointerStyle(style)))
        update();
}

void QtGaugeProgress::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // m_pressed lets mouseMoveEvent keep setting the value until the left button is released.
    m_pressed = true;
    setValueAt(event->localPos().toPoint());
}

void QtGaugeProgress::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed)
        setValueAt(event->localPos().toPoint());
}

void QtGaugeProgress::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
}

void QtGaugeProgress::setValueAt(const QPoint& point)
{
    // This is the vector from the widget centre to the point, with y flipped so that up is
    // positive, which gives counter-clockwise angles from atan2.
    const int dx = point.x() - width() / 2;
    const int dy = height() / 2 - point.y();
    const double span = 360 - m_startAngle - m_endAngle;
    const double range = m_range.maximum() - m_range.minimum();
    double a = 0;
    // Directly above or below the centre atan2 is skipped and the angle is set to 90 or 270; both
    // then go through the left-half branch. Straight up with no gaps gives (270 - 90) / 360, which
    // is half the range.
    if (dx == 0) {
        a = dy < 0 ? 270 : 90;
    } else {
        // The angle is turned into degrees from -180 to 180, where 0 points right.
        a = std::atan2(dy, dx) * 57.29577951308232;
        if (a > -90 && a < 90) {
            // Right half: measured back from where the ring ends.
            const double h = m_endAngle - 90;
            // Points in the gap below the ring's end are ignored.
            if (a < h)
                return;
            setValue(m_range.minimum() + (1 - (a - h) / span) * range);
            return;
        }
    }
    // Left half and straight up or down: measured from where the ring starts.
    if (a <= 0)
        a += 360;
    const double h = 270 - m_startAngle;
    // Points beyond the ring's start, in the gap, are ignored.
    if (a > h)
        return;
    setValue(m_range.minimum() + (h - a) / span * range);
}

void QtGaugeProgress::enterEvent(QEvent*)
{
    m_hover = true;
    // The direction is not fixed at start: each step reads m_hover, so flipping it redirects the
    // steps still to come.
    m_animation->start();
}

void QtGaugeProgress::leaveEvent(QEvent*)
{
    m_hover = false;
    m_animation->start();
}

void QtGaugeProgress::updateRadius(const QVariant&)
{
    // One pixel per animation step, held between 78 and 85.
    if (m_hover) {
        // Hovering shrinks both inner discs, so the visible ring grows from 10 units (95 - 85) to
        // 17 (95 - 78).
        if (m_ringRadius < 79)
            return;
        --m_ringRadius;
        --m_centerRadius;
    } else {
        if (m_ringRadius > 84)
            return;
        ++m_ringRadius;
        ++m_centerRadius;
    }
    update();
}

void QtGaugeProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.translate(width() / 2, height() / 2);
    // Drawing happens in a 200 by 200 space centred on the widget. A 300 x 400 widget gives scale
    // 1.5.
    const double scale = std::min(width(), height()) / 200.0;
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);

    p.setBrush(m_baseColor);
    p.drawEllipse(QRectF(-99, -99, 198, 198));

    // The ring: filled from startAngle clockwise off six o'clock, the rest
    // in the track colour.
    const int span = 360 - m_startAngle - m_endAngle;
    // The filled arc is truncated to whole degrees: share 0.5 of a 300 degree span fills 150.
    const int done = int(m_range.share() * span);
    const QRectF ring(-95, -95, 190, 190);
    p.setBrush(m_progressColor);
    // Qt pie angles are sixteenths of a degree counted counter-clockwise from three o'clock, where
    // 270 is six o'clock. The progress pie ends at 270 - startAngle, and the track pie covers the
    // rest of the span beyond it.
    p.drawPie(ring, (270 - m_startAngle - done) * 16, done * 16);
    p.setBrush(m_trackColor);
    p.drawPie(ring, (270 - m_startAngle - span) * 16, (span - done) * 16);

    p.setBrush(m_baseColor);
    // This disc in the base colour covers the middle of both pies, so only the band from
    // ringRadius out to 95 shows as the ring.
    p.drawEllipse(QPointF(0, 0), m_ringRadius, m_ringRadius);

    QLinearGradient centre(0, -m_centerRadius, 0, m_centerRadius);
    centre.setStops(m_centerStops);
    p.setBrush(centre);
    p.drawEllipse(QPointF(0, 0), m_centerRadius, m_centerRadius);

    if (m_showPointer)
        paintPointer(p);

    if (m_showValue) {
        p.setPen(m_textColor);
        QFont font;
        font.setPixelSize(m_showPointer ? 50 : 85);
        font.setWeight(75);
        p.setFont(font);
        p.drawText(QRectF(-100, -100, 200, 200), Qt::AlignCenter,
                   QString::number(m_range.value(), 'f', m_precision));
    }
}

void QtGaugeProgress::paintPointer(QPainter& painter)
{
    painter.save();
    // Unrotated, every pointer points to six o'clock.
    painter.rotate(m_startAngle);
    // A positive rotation turns clockwise on screen, so the pointer leaves six o'clock by
    // startAngle and then sweeps through the share of the span, matching the filled arc.
    painter.rotate(m_range.share() * (360 - m_startAngle - m_endAngle));
    // a is the pointer's length, 15 short of the centre disc's edge, so it changes with the hover
    // animation.
    const int a = m_centerRadius - 15;
    const QPolygon indicator({QPoint(-8, 0), QPoint(8, 0), QPoint(0, a)});
    switch (m_pointerStyle) {
    case CirclePointer:
        painter.setBrush(m_progressColor);
        painter.drawEllipse(QRectF(-15, m_centerRadius - 45, 30, 30));
        break;
    case IndicatorPointer:
        painter.setBrush(m_progressColor);
        painter.drawConvexPolygon(indicator);
        painter.drawEllipse(QPoint(0, 0), a / 4, a / 4);
        break;
    case NeedlePointer: {
        QPen pen(m_progressColor, 1);
        painter.setPen(pen);
        painter.setBrush(m_progressColor);
        painter.drawConvexPolygon(indicator);
        pen.setCapStyle(Qt::RoundCap);
        pen.setWidth(4);
        painter.setPen(pen);
        painter.drawLine(0, 0, 0, a);
        painter.drawEllipse(QPoint(0, 0), a / 4, a / 4);
        break;
    }
    case TrianglePointer:
        painter.setBrush(m_progressColor);
        painter.drawConvexPolygon(QPolygon({QPoint(-10, m_centerRadius - 25),
                                            QPoint(10, m_centerRadius - 25),
                                            QPoint(0, m_centerRadius - 5)}));
        break;
    }
    painter.restore();
}
