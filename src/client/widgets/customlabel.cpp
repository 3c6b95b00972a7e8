#include "widgets/customlabel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

CustomLabel::CustomLabel(const QString& text, QWidget* parent) : QLabel(parent), m_text(text)
{
    setAttribute(Qt::WA_MouseTracking);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void CustomLabel::showEvent(QShowEvent* event)
{
    m_showWidth = width();
    m_showHeight = height();
    // Start at 9 % of the smaller side and step down until the text fits
    // the width; the size only falls, so the search ends by 1 point.
    const int edge = std::min(width(), height());
    QFont fitted = font();
    double factor = 0.09;
    double size = edge * factor;
    for (;;) {
        if (size <= 1) {
            m_fontSize = 1;
            break;
        }
        fitted.setPointSizeF(size);
        if (QFontMetrics(fitted).horizontalAdvance(m_text) <= width()) {
            m_fontSize = float(size);
            break;
        }
        factor -= 0.005;
        size = edge * factor;
    }
    setFont(fitted);
    setText(m_text);
    QLabel::showEvent(event);
}

void CustomLabel::resizeEvent(QResizeEvent* event)
{
    // Before the first show, or after a show at no size at all, there is
    // nothing to scale from.
    if (m_showWidth > 0 && m_showHeight > 0) {
        QFont font(QStringLiteral("微软雅黑"));
        const double scale = std::min(double(width()) / m_showWidth,
                                      double(height()) / m_showHeight);
        font.setPointSizeF(std::max(1.0, m_fontSize * scale));
        setFont(font);
    }
    QLabel::resizeEvent(event);
}

void CustomLabel::mouseMoveEvent(QMouseEvent* event)
{
    QToolTip::showText(event->globalPos(), m_text, this);
    QLabel::mouseMoveEvent(event);
}
