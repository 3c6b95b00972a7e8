/*
 * Animates a filled circle whose radius moves by zoomStep on each paint, driven by a 100 ms timer
 * that calls update. paintEvent first advances the radius, then scales a 100 x 100 canvas to the
 * widget's shorter side. It then hands the painter to paintCircle, so radius 50 touches the nearer
 * edges.
 */
#include "widgets/qtzoomcirclewait.h"

#include "widgets/storechange.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

QtZoomCircleWait::QtZoomCircleWait(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_timer->start();
}

void QtZoomCircleWait::setColor(const QColor& color)
{
    if (storeChange(m_color, color))
        update();
}

void QtZoomCircleWait::setBounce(bool bounce)
{
    if (storeChange(m_bounce, bounce))
        update();
}

void QtZoomCircleWait::setZoomStep(int step)
{
    if (storeChange(m_zoomStep, step))
        update();
}

void QtZoomCircleWait::setMinRadius(int radius)
{
    // Only positive minimums are accepted.
    if (radius <= 0 || radius == m_minRadius)
        return;
    m_minRadius = radius;
    update();
}

void QtZoomCircleWait::setRadius(int radius)
{
    // The radius must exceed the minimum, and the next paint moves it by one step before drawing.
    if (radius <= m_minRadius || radius == m_radius)
        return;
    m_radius = radius;
    update();
}

void QtZoomCircleWait::paintEvent(QPaintEvent*)
{
    // Widened so that no step size can overflow the sum.
    const qint64 next = qint64(m_radius) + m_zoomStep;
    const qint64 step = std::llabs(m_zoomStep);
    // Example with minimum 0 and step 5: radii run 5, 10, ..., 50. The next step would give 55, so
    // without bounce the radius restarts at 0. With bounce it stays at 50 and the step becomes -5,
    // until falling below the minimum turns it back to +5.
    if (next < m_minRadius) {
        m_radius = m_minRadius;
        m_zoomStep = int(step);
    } else if (next > kMaxRadius) {
        m_radius = m_bounce ? kMaxRadius : m_minRadius;
        m_zoomStep = int(m_bounce ? -step : step);
    } else {
        m_radius = int(next);
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2, height() / 2);
    const double scale = std::min(width(), height()) / 100.0;
    p.scale(scale, scale);
    paintCircle(&p);
}

void QtZoomCircleWait::paintCircle(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawEllipse(QRectF(-m_radius, -m_radius, 2 * m_radius, 2 * m_radius));
}
