/*
 * Draws a horizontal row of m_maximum numbered step circles joined by bars, resized to fit the
 * widget at every paint. Each paint makes three passes. First it draws every step and bar in the
 * pending colour with its texts. Next it overdraws the first m_value steps with smaller discs and
 * thinner bars in the done colour, and adds the tip over the last done step. Last it draws a white
 * number or check mark on every circle. paintEvent stores the radii and spacing it derives in
 * members, and paintTexts and paintTip read that layout.
 */
#include "widgets/qtstateprogressbar.h"

#include "widgets/storechange.h"

#include <QPainter>

#include <algorithm>

QtStateProgressBar::QtStateProgressBar(QWidget* parent) : QWidget(parent)
{
    // Only the family outlasts painting: paintEvent replaces the size with a pixel size equal to
    // the step radius.
    setFont(QFont(QStringLiteral("SimSun"), 10));
}

// A value equal to the maximum means every step is done, and 0 means none. Values out of range are
// ignored, not clamped.
void QtStateProgressBar::setValue(int value)
{
    if (value < 0 || value > m_maximum || value == m_value)
        return;
    m_value = value;
    update();
}

void QtStateProgressBar::setMaximum(int max)
{
    // Counts of zero or below are ignored, which keeps the divisor m_maximum * 5 in paintEvent
    // above zero.
    if (max <= 0 || max == m_maximum)
        return;
    if (m_value >= max)
        m_value = max - 1;
    m_maximum = max;
    update();
}

void QtStateProgressBar::setTipText(const QString& text)
{
    // Each text and colour setter repaints only when storeChange returns true.
    if (storeChange(m_tipText, text))
        update();
}

void QtStateProgressBar::setTopTexts(const QStringList& texts)
{
    if (storeChange(m_topTexts, texts))
        update();
}

void QtStateProgressBar::setBottomTexts(const QStringList& texts)
{
    if (storeChange(m_bottomTexts, texts))
        update();
}

void QtStateProgressBar::setDoneColor(const QColor& color)
{
    if (storeChange(m_doneColor, color))
        update();
}

void QtStateProgressBar::setPendingColor(const QColor& color)
{
    if (storeChange(m_pendingColor, color))
        update();
}

void QtStateProgressBar::setDoneTopTextColor(const QColor& color)
{
    if (storeChange(m_doneTopTextColor, color))
        update();
}

void QtStateProgressBar::setDoneBottomTextColor(const QColor& color)
{
    if (storeChange(m_doneBottomTextColor, color))
        update();
}

void QtStateProgressBar::setTipTextColor(const QColor& color)
{
    if (storeChange(m_tipTextColor, color))
        update();
}

void QtStateProgressBar::setTipColor(const QColor& color)
{
    if (storeChange(m_tipColor, color))
        update();
}

void QtStateProgressBar::setShowCheckMarks(bool show)
{
    m_showCheckMarks = show;
}

QSize QtStateProgressBar::sizeHint() const
{
    return QSize(width(), width() / 5);
}

QSize QtStateProgressBar::minimumSizeHint() const
{
    // 125 by 25 pixels per step. For the default five steps that is 625 x 125, which gives
    // paintEvent a unit of min(625/25, 250/9) = 25 and a step radius of 12.
    return QSize(125 * m_maximum, 25 * m_maximum);
}

void QtStateProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    // The unit is the largest that fits five per step across and 4.5 down. For example, 500 x 90
    // with five steps gives min(500/25, 180/9) = 20, so R = 10, S = 100, r = 8, L = 2 and l = 1.
    const int unit = std::min(w / (m_maximum * 5), 2 * h / 9);
    const int R = unit / 2;
    const int S = 5 * unit;
    const int r = 4 * R / 5;
    const int L = unit / 10;
    const int l = 4 * L / 5;
    m_bigRadius = R;
    m_spacing = S;
    m_smallRadius = r;
    m_barHeight = L;
    m_innerBarHeight = l;

    p.setPen(Qt::NoPen);
    p.fillRect(rect(), palette().window().color());
    QFont f = p.font();
    // Below one pixel the row is too small to read anyway.
    f.setPixelSize(std::max(1, R));
    p.setFont(f);

    // Texts or a tip above the row need the upper half.
    const bool above = !m_topTexts.isEmpty() || !m_tipText.isEmpty();
    // Shifting by half a spacing puts the first circle 50 px in for the example above, and the
    // last at 450, inside the 500 px width.
    p.translate(S / 2, above ? h / 2 : h / 4);

    for (int i = 0; i < m_maximum; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_pendingColor);
        p.drawEllipse(QPoint(i * S, 0), R, R);
        // Bar i joins the circles of steps i-1 and i, so the first step has none.
        if (i > 0)
            p.drawRect(QRect((i - 1) * S, -L / 2, S, L));
        paintTexts(p, i, m_pendingColor, m_pendingColor);
    }

    if (m_value >= 1) {
        for (int i = 0; i < m_value; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_doneColor);
            p.drawEllipse(QPoint(i * S, 0), r, r);
            // A done step fills the bar to the next step. The last done step fills only half of
            // it, and none when all steps are done. For value 2 of 5 there is a full bar from step
            // 0 to 1 and a half bar from step 1.
            if (i + 1 != m_value)
                p.drawRect(QRect(i * S, -l / 2, S, l));
            else if (m_value != m_maximum)
                p.drawRect(QRect(i * S, -l / 2, S / 2, l));
            paintTexts(p, i, m_doneTopTextColor, m_doneBottomTextColor);
        }
        // Drawn after the done texts, so the bubble covers the current step's top text.
        paintTip(p, m_value - 1);
    }

    for (int i = 0; i < m_maximum; ++i) {
        QPen pen(Qt::white);
        // Marks and numbers come last so they sit on top of both discs. A mark is two white
        // strokes inside the done disc.
        if (m_showCheckMarks && i < m_value) {
            pen.setWidth(2);
            p.setPen(pen);
            p.drawLine(QPoint(i * S, r / 3), QPoint(i * S - r / 3, 0));
            p.drawLine(QPoint(i * S, r / 3), QPoint(i * S + r / 2, -r / 3));
        } else {
            p.setPen(pen);
            p.drawText(QRect(i * S - R, -R, 2 * R, 2 * R), Qt::AlignCenter, QString::number(i + 1));
        }
    }
}

// Each text is centred on its step in a box 1.5 times its advance wide. Top texts take the band
// from -4R to -2R above the row's centre line, and bottom texts the band starting 1.5R below it.
void QtStateProgressBar::paintTexts(QPainter& painter, int step, const QColor& top,
                                    const QColor& bottom)
{
    const int R = m_bigRadius;
    const int x = step * m_spacing;
    if (step < m_topTexts.size()) {
        const QString& text = m_topTexts.at(step);
        const int w = painter.fontMetrics().horizontalAdvance(text);
        painter.setPen(top);
        painter.drawText(QRectF(x - 0.75 * w, -4 * R, 1.5 * w, 2 * R), Qt::AlignCenter, text);
    }
    if (step < m_bottomTexts.size()) {
        const QString& text = m_bottomTexts.at(step);
        const int w = painter.fontMetrics().horizontalAdvance(text);
        painter.setPen(bottom);
        painter.drawText(QRectF(x - 0.75 * w, 3 * R / 2, 1.5 * w, 2 * R), Qt::AlignCenter, text);
    }
}

void QtStateProgressBar::paintTip(QPainter& painter, int step)
{
    const bool hasTop = step < m_topTexts.size();
    const QString text = hasTop ? m_topTexts.at(step) : m_tipText;
    // The step's own top text is shown when the list reaches that step, otherwise m_tipText. The
    // method returns early when m_tipText is empty and the step has no non-empty top text.
    if (m_tipText.isEmpty() && (!hasTop || text.isEmpty()))
        return;
    const int R = m_bigRadius;
    const int x = step * m_spacing;
    const int w = std::max(2 * R, painter.fontMetrics().horizontalAdvance(text));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tipColor);
    // The bubble is twice the text advance wide, at least 4R, centred on the step over the
    // top-text band. Its pointer reaches down to -1.5R, short of the circle at -R.
    const QRect bubble(x - w, -4 * R, 2 * w, 2 * R);
    painter.drawRoundedRect(bubble, R / 2, R / 2);
    const QPoint pointer[] = {{x, -3 * R / 2}, {x - R / 2, -2 * R}, {x + R / 2, -2 * R}};
    painter.drawPolygon(pointer, 3, Qt::OddEvenFill);
    painter.setPen(m_tipTextColor);
    QFont bold = painter.font();
    bold.setWeight(75);
    // save and restore keep the bold font from reaching the step numbers drawn after the tip.
    painter.save();
    painter.setFont(bold);
    painter.drawText(bubble, Qt::AlignCenter, text);
    painter.restore();
}
