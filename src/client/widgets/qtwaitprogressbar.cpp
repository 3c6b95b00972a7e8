/*
 * Draws a busy indicator in one of nine styles on a 100 x 100 canvas, centred in the widget and
 * scaled to its shorter side. The constructor's timer calls update every 100 ms. Each paintEvent
 * draws the chosen style turned by m_angle, then advances m_angle by rotateStep, so the spin speed
 * is rotateStep degrees per paint. The helpers draw in that turned canvas; paintPercent also reads
 * m_angle for its label, and paintCrossLines reads it for its line length.
 */
#include "widgets/qtwaitprogressbar.h"

#include "widgets/storechange.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The half diagonal of the 50 x 50 square the cross lines turn in.
constexpr double kCrossHalfDiagonal = 35.35533905932737;

QColor withAlpha(QColor color, double alpha)
{
    // The colour is taken by value, so setting alpha on the copy leaves the member colours
    // untouched.
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QtWaitProgressBar::QtWaitProgressBar(int style, QWidget* parent)
    : QWidget(parent), m_style(WaitStyle(style)), m_timer(new QTimer(this))
{
    // update on a hidden widget delivers no paint, so the angle does not advance while the widget
    // is hidden.
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_timer->start();
}

void QtWaitProgressBar::setForeground(const QColor& color)
{
    if (storeChange(m_foreground, color))
        update();
}

void QtWaitProgressBar::setBackground(const QColor& color)
{
    if (storeChange(m_background, color))
        update();
}

void QtWaitProgressBar::setClockwise(bool clockwise)
{
    if (storeChange(m_clockwise, clockwise))
        update();
}

void QtWaitProgressBar::setRotateStep(int step)
{
    if (storeChange(m_rotateStep, step))
        update();
}

void QtWaitProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2, height() / 2);
    // One canvas unit is a hundredth of the shorter side. A 300 x 200 widget gives scale 2, so
    // radius-50 shapes touch the top and bottom edges.
    const double scale = std::min(width(), height()) / 100.0;
    p.scale(scale, scale);
    p.rotate(m_angle);
    p.setPen(Qt::NoPen);

    const QRectF disc(-50, -50, 100, 100);
    switch (m_style) {
    case BarRingStyle:
        paintTurns(p, 11, [](QPainter& q, int) { q.drawRoundedRect(QRectF(20, -3, 30, 6), 2, 2); });
        break;
    case PieSliceStyle:
        paintSlice(p);
        break;
    case PercentPieStyle:
        paintPercent(p);
        break;
    case DotRingStyle:
        paintTurns(p, 11, [](QPainter& q, int) { q.drawEllipse(QRectF(30, -10, 20, 20)); });
        break;
    case YinYangStyle:
        p.setBrush(m_foreground);
        // Qt pie angles are in sixteenths of a degree, counter-clockwise from three o'clock. That
        // makes 90 to 270 the left half in foreground and 270 to 90 the right half in background.
        // The two half-size circles then curve the dividing line, and each small dot sits in the
        // circle of the other colour.
        p.drawPie(disc, 90 * 16, 180 * 16);
        p.setBrush(m_background);
        p.drawPie(disc, 270 * 16, 180 * 16);
        p.drawEllipse(QRectF(-25, -50, 50, 50));
        p.setBrush(m_foreground);
        p.drawEllipse(QRectF(-25, 0, 50, 50));
        p.drawEllipse(QRectF(-6, -31, 12, 12));
        p.setBrush(m_background);
        p.drawEllipse(QRectF(-6, 18, 12, 12));
        break;
    case PetalRingStyle:
        paintTurns(p, 11, [](QPainter& q, int) { q.drawEllipse(QRectF(20, -6, 30, 12)); });
        break;
    case SectorRingStyle:
        paintSectors(p);
        break;
    case GrowingDotsStyle:
        paintTurns(p, 11, [](QPainter& q, int i) { q.drawEllipse(QRectF(50 - 2 * i, -i, 2 * i, 2 * i)); });
        break;
    case CrossLinesStyle:
        paintCrossLines(p);
        break;
    }

    // The remainder keeps the sign of the sum, so the angle stays in
    // (-360, 360) whichever way it turns.
    const qint64 step = m_clockwise ? m_rotateStep : -qint64(m_rotateStep);
    // For step 36 turning anticlockwise from 0, the angle runs -36, -72, ..., -324, then 0.
    m_angle = int((m_angle + step) % 360);
}

void QtWaitProgressBar::paintTurns(QPainter& painter, int count, void (*shape)(QPainter&, int))
{
    // With count 11, the eleventh shape lands at 360 degrees on top of the first. The opaque i =
    // 10 therefore covers the transparent i = 0, leaving ten positions that fade from alpha 0.1 to
    // 1.
    for (int i = 0; i < count; ++i) {
        painter.setBrush(withAlpha(m_foreground, i / 10.0));
        shape(painter, i);
        painter.rotate(36);
    }
}

void QtWaitProgressBar::paintSectors(QPainter& painter)
{
    const QColor window = palette().window().color();
    // Thirteen sectors 30 degrees apart, the last lying over the first. Each is a 28-degree pie
    // from 4 to 32 degrees, so 2-degree gaps remain. The radius-50 foreground pie is cut to a ring
    // by a window-coloured pie of radius 40, with a background pie of radius 37 inside, both with
    // alpha rising in twelfths.
    for (int i = 0; i <= 12; ++i) {
        painter.setBrush(withAlpha(m_foreground, i / 12.0));
        painter.drawPie(QRectF(-50, -50, 100, 100), 4 * 16, 28 * 16);
        painter.setBrush(window);
        painter.drawPie(QRectF(-40, -40, 80, 80), 4 * 16, 28 * 16);
        painter.setBrush(withAlpha(m_background, i / 12.0));
        painter.drawPie(QRectF(-37, -37, 74, 74), 4 * 16, 28 * 16);
        painter.rotate(30);
    }
    painter.setBrush(window);
    // A window-coloured disc of radius 20 hollows out the middle.
    painter.drawEllipse(QRectF(-20, -20, 40, 40));
}

void QtWaitProgressBar::paintSlice(QPainter& painter)
{
    const QRectF disc(-50, -50, 100, 100);
    painter.setBrush(m_background);
    // A background disc with a 60-degree foreground wedge from three o'clock; the rotation in
    // paintEvent makes the wedge sweep.
    painter.drawEllipse(disc);
    painter.setBrush(m_foreground);
    painter.drawPie(disc, 0, 60 * 16);
}

void QtWaitProgressBar::paintPercent(QPainter& painter)
{
    paintSlice(painter);
    const QRectF middle(-30, -30, 60, 60);
    painter.setBrush(palette().window().color());
    // A window-coloured disc of radius 30 clears the middle for the label.
    painter.drawEllipse(middle);
    // The number stays upright while the pie turns.
    painter.rotate(-m_angle);
    painter.setPen(m_foreground);
    QFont bold = painter.font();
    bold.setWeight(75);
    painter.setFont(bold);
    // Shows m_angle as a whole-number percentage of a full turn. abs keeps it positive when
    // turning anticlockwise. With step 36 it reads 0, 10, ..., 90%.
    painter.drawText(middle, Qt::AlignCenter,
                     QStringLiteral("%1%").arg(std::abs(m_angle / 360.0 * 100), 0, 'f', 0));
}

void QtWaitProgressBar::paintCrossLines(QPainter& painter)
{
    // save and restore undo the extra 45-degree turn and the pens set here.
    painter.save();
    painter.rotate(45);
    // Only the turn within the current 45 degrees counts, and the lines stretch by 1/cos of it. At
    // m_angle 0, c is kCrossHalfDiagonal; at 36 it is about 43.7 (cos 36° ≈ 0.809).
    const double theta = (m_angle % 45) * M_PI / 180;
    const double cosine = std::cos(theta);
    const double c = cosine == 0 ? kCrossHalfDiagonal : kCrossHalfDiagonal / cosine;
    painter.setBrush(Qt::NoBrush);

    QLinearGradient down(0, -c / 2, 0, c / 2);
    down.setColorAt(0, m_foreground);
    down.setColorAt(1, m_background);
    painter.setPen(QPen(QBrush(down), 5));
    painter.drawLine(QPointF(0, -c / 2), QPointF(0, c / 2));

    QLinearGradient across(-c / 2, 0, c / 2, 0);
    across.setColorAt(0, m_background);
    across.setColorAt(1, m_foreground);
    painter.setPen(QPen(QBrush(across), 5));
    painter.drawLine(QPointF(-c / 2, 0), QPointF(c / 2, 0));

    painter.setPen(QPen(m_foreground, 5));
    painter.setBrush(m_foreground);
    // Three-quarter pies of diameter c on opposite corners of the centre, one in foreground and
    // one in background, each outlined 5 units wide in its own colour.
    painter.drawPie(QRectF(0, -c, c, c), 270 * 16, 270 * 16);
    painter.setPen(QPen(m_background, 5));
    painter.setBrush(m_background);
    painter.drawPie(QRectF(-c, 0, c, c), 90 * 16, 270 * 16);
    painter.restore();
}
