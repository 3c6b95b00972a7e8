/*
 * Draws a round progress indicator as a ring, a pie or an arc, showing the value's share of the
 * range as a sweep from the start angle, with an optional label inside. Each paint renders into an
 * off-screen image in a fixed order: backdrop, ring, value sweep, inner disc, label. The image is
 * then drawn onto the widget. The value colours become a conical gradient stored as the palette's
 * Highlight brush, rebuilt only when m_brushDirty is set or the pixel ratio changed. The label
 * format is scanned for %v, %p and %m whenever it or the decimal count changes.
 */
#include "widgets/qtroundprogressbar.h"

#include "widgets/storechange.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QtRoundProgressBar::QtRoundProgressBar(QWidget* parent) : QWidget(parent) {}

void QtRoundProgressBar::setRange(double min, double max)
{
    m_range.setRange(min, max);
    if (!m_valueColors.isEmpty())
        m_brushDirty = true;
    update();
}

void QtRoundProgressBar::setMinimum(double min)
{
    setRange(min, m_range.maximum());
}

void QtRoundProgressBar::setMaximum(double max)
{
    setRange(m_range.minimum(), max);
}

void QtRoundProgressBar::setValue(double value)
{
    // Repaints only when m_range.setValue reports a change.
    if (m_range.setValue(value))
        update();
}

void QtRoundProgressBar::setValue(int value)
{
    setValue(double(value));
}

void QtRoundProgressBar::setStartAngle(double angle)
{
    if (qFuzzyCompare(angle, m_startAngle))
        return;
    m_startAngle = angle;
    if (!m_valueColors.isEmpty())
        m_brushDirty = true;
    update();
}

void QtRoundProgressBar::setBarStyle(RoundBarStyle style)
{
    if (storeChange(m_barStyle, style))
        update();
}

void QtRoundProgressBar::setOutlineWidth(double width)
{
    if (qFuzzyCompare(width, m_outlineWidth))
        return;
    m_outlineWidth = width;
    update();
}

void QtRoundProgressBar::setValueWidth(double width)
{
    if (qFuzzyCompare(width, m_valueWidth))
        return;
    m_valueWidth = width;
    update();
}

void QtRoundProgressBar::setValueColors(const QGradientStops& stops)
{
    if (stops == m_valueColors)
        return;
    m_valueColors = stops;
    m_brushDirty = true;
    update();
}

void QtRoundProgressBar::setLabelFormat(const QString& format)
{
    if (format == m_labelFormat)
        return;
    m_labelFormat = format;
    onLabelFormatChanged();
}

void QtRoundProgressBar::resetLabelFormat()
{
    setLabelFormat(QString());
}

void QtRoundProgressBar::setDecimals(int count)
{
    // Negative counts are ignored and keep the previous count.
    if (count < 0 || count == m_decimals)
        return;
    m_decimals = count;
    onLabelFormatChanged();
}

QSize QtRoundProgressBar::minimumSizeHint() const
{
    return QSize(32, 32);
}

bool QtRoundProgressBar::hasHeightForWidth() const
{
    return true;
}

int QtRoundProgressBar::heightForWidth(int width) const
{
    // Height equals width, keeping the widget square in layouts that honour height-for-width.
    return width;
}

void QtRoundProgressBar::onLabelFormatChanged()
{
    m_labelFields = 0;
    if (m_labelFormat.contains(QLatin1String("%v")))
        m_labelFields |= ValueField;
    if (m_labelFormat.contains(QLatin1String("%p")))
        m_labelFields |= PercentField;
    if (m_labelFormat.contains(QLatin1String("%m")))
        m_labelFields |= RangeField;
    update();
}

QString QtRoundProgressBar::labelFor(double value)
{
    QString label = m_labelFormat;
    const double width = m_range.maximum() - m_range.minimum();
    if (m_labelFields & ValueField)
        label.replace(QLatin1String("%v"), QString::number(value, 'f', m_decimals));
    if (m_labelFields & PercentField)
        label.replace(QLatin1String("%p"), QString::number(m_range.shareOf(value) * 100, 'f', m_decimals));
    // %m prints the range width plus one, so a range of 0 to 99 with 0 decimals gives 100; %p
    // prints shareOf times 100, so a share of 0.25 gives 25.
    if (m_labelFields & RangeField)
        label.replace(QLatin1String("%m"), QString::number(width + 1, 'f', m_decimals));
    return label;
}

void QtRoundProgressBar::rebuildValueBrush(qreal ratio)
{
    // Stretched to the off-screen picture, whose pixels are ratio times
    // its logical size: the centre stays in the middle at every scale.
    QConicalGradient gradient(0.5 / ratio, 0.5 / ratio, m_startAngle);
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    for (const QGradientStop& stop : qAsConst(m_valueColors))
        gradient.setColorAt(1 - stop.first, stop.second);
    QPalette pal = palette();
    // Stored for all colour groups on the widget's palette, where paintValueArc reads it through
    // highlight().
    pal.setBrush(QPalette::All, QPalette::Highlight, QBrush(gradient));
    setPalette(pal);
    m_brushDirty = false;
    // Remembered so paintEvent rebuilds the brush when the widget reaches a screen with another
    // pixel ratio.
    m_brushRatio = ratio;
}

void QtRoundProgressBar::paintEvent(QPaintEvent*)
{
    // For example, a 100 by 80 widget gives side 80 and baseRect (1, 1, 78, 78), drawn from the
    // top-left corner.
    const int side = std::min(width(), height());
    const QRectF baseRect(1, 1, side - 2, side - 2);

    // One off-screen picture per paint, copied to the widget in one draw;
    // it carries the screen's pixel ratio so that it stays sharp when scaled.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: side 80 at ratio 2 gives a 160 by 160 image, still painted in 80 by
    // 80 logical coordinates.
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Rebuilt before any drawing, because paintValueArc takes the Highlight brush from the
    // palette.
    if (m_brushDirty || (!m_valueColors.isEmpty() && ratio != m_brushRatio))
        rebuildValueBrush(ratio);

    paintBackdrop(p, QRectF(0, 0, side, side));
    paintRing(p, baseRect);
    // The sweep in degrees: a share of 0.5 gives 180.
    const double arc = 360 * m_range.share();
    paintValueArc(p, baseRect, m_range.value(), arc);
    QRectF innerRect;
    double innerRadius = 0;
    innerRectFor(baseRect, side, innerRect, innerRadius);
    paintInnerDisc(p, innerRect);
    paintLabel(p, innerRect, innerRadius, m_range.value());
    p.end();

    QPainter onWidget(this);
    onWidget.fillRect(baseRect, palette().window());
    onWidget.drawImage(QPointF(0, 0), image);
}

void QtRoundProgressBar::paintBackdrop(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, palette().window());
}

void QtRoundProgressBar::paintRing(QPainter& painter, const QRectF& baseRect)
{
    const QPalette& pal = palette();
    // Ring is a base-coloured disc outlined in the shadow colour; pie is the same disc with a
    // base-coloured outline; arc is only a base-coloured track with no fill.
    switch (m_barStyle) {
    case RingStyle:
        painter.setPen(QPen(pal.shadow().color(), m_outlineWidth));
        painter.setBrush(pal.base());
        painter.drawEllipse(baseRect);
        break;
    case PieStyle:
        painter.setPen(QPen(pal.base().color(), m_outlineWidth));
        painter.setBrush(pal.base());
        painter.drawEllipse(baseRect);
        break;
    case ArcStyle: {
        // Inset by half the pen width, so the stroke stays inside baseRect.
        const double half = m_outlineWidth / 2;
        painter.setPen(QPen(pal.base().color(), m_outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(baseRect.adjusted(half, half, -half, -half));
        break;
    }
    }
}

void QtRoundProgressBar::paintValueArc(QPainter& painter, const QRectF& baseRect, double value,
                                       double arc)
{
    if (qFuzzyCompare(value, m_range.minimum()))
        return;
    const QPalette& pal = palette();
    if (m_barStyle == ArcStyle) {
        const double half = m_outlineWidth / 2;
        painter.setPen(QPen(pal.highlight().color(), m_valueWidth));
        painter.setBrush(Qt::NoBrush);
        // drawArc takes sixteenths of a degree and runs clockwise for a negative span: start 90
        // and arc 180 give 1440 and -2880.
        painter.drawArc(baseRect.adjusted(half, half, -half, -half), int(m_startAngle * 16),
                        int(-arc * 16));
        return;
    }
    // A wedge from the centre along the arc and back, filled with the Highlight brush; arcTo takes
    // plain degrees.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(baseRect.center());
    path.arcTo(baseRect, m_startAngle, -arc);
    path.lineTo(baseRect.center());
    painter.setBrush(pal.highlight());
    painter.setPen(QPen(pal.shadow().color(), m_valueWidth));
    painter.drawPath(path);
}

void QtRoundProgressBar::innerRectFor(const QRectF&, double outerRadius, QRectF& innerRect,
                                      double& innerRadius)
{
    // Side 80 in ring style gives 60, offset 10 and the rect (10, 10, 60, 60); arc style with
    // outline 10 gives 70 and offset 5.
    innerRadius = m_barStyle == ArcStyle ? outerRadius - m_outlineWidth : outerRadius * 0.75;
    const double d = (outerRadius - innerRadius) / 2;
    innerRect = QRectF(d, d, innerRadius, innerRadius);
}

void QtRoundProgressBar::paintInnerDisc(QPainter& painter, const QRectF& innerRect)
{
    if (m_barStyle != RingStyle)
        return;
    // Outlined with whatever pen the value arc left.
    painter.setBrush(palette().alternateBase());
    painter.drawEllipse(innerRect);
}

void QtRoundProgressBar::paintLabel(QPainter& painter, const QRectF& innerRect,
                                    double innerRadius, double value)
{
    // An empty format, as resetLabelFormat sets, draws no label.
    if (m_labelFormat.isEmpty())
        return;
    QFont f = font();
    // The font shrinks as decimals grow. innerRadius 60 with 1 decimal gives 0.27 times 60, which
    // is 16 pixels. From 4 decimals the factor stays at 0.05, and the size never falls below 1.
    f.setPixelSize(std::max(1, int(innerRadius * std::max(0.05, 0.35 - 0.08 * m_decimals))));
    painter.setFont(f);
    painter.setPen(palette().text().color());
    painter.drawText(innerRect, Qt::AlignCenter, labelFor(value));
}
