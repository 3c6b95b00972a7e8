/*
 * Paints a checkable push button entirely by itself: background, text, icon, an edge line and a
 * triangle marker, each picked by one of three states. Checked outranks hover and hover outranks
 * normal, and the enter and leave handlers keep m_hover up to date. Most setters go through a
 * local helper that repaints only when the stored value changed. setPadding and the pixmap setters
 * assign directly and always repaint. Negative lengths, spaces and widths are refused.
 */
#include "widgets/qtnavbutton.h"

#include "widgets/storechange.h"

#include <QPainter>

namespace {

// T is deduced from both the member and the value, so they must have the same type; this is why
// the position setters cast to EdgePosition first.
template<typename T>
void store(QtNavButton* button, T& member, const T& value)
{
    if (storeChange(member, value))
        button->update();
}

} // namespace

QtNavButton::QtNavButton(QWidget* parent) : QPushButton(parent)
{
    // Being checkable lets clicks toggle isChecked, which state() reads to select the checked
    // look.
    setCheckable(true);
}

void QtNavButton::setPaddingLeft(int padding) { store(this, m_paddingLeft, padding); }
void QtNavButton::setPaddingRight(int padding) { store(this, m_paddingRight, padding); }
void QtNavButton::setPaddingTop(int padding) { store(this, m_paddingTop, padding); }
void QtNavButton::setPaddingBottom(int padding) { store(this, m_paddingBottom, padding); }

void QtNavButton::setPadding(int padding)
{
    setPadding(padding, padding, padding, padding);
}

void QtNavButton::setPadding(int left, int top, int right, int bottom)
{
    m_paddingLeft = left;
    m_paddingTop = top;
    m_paddingRight = right;
    m_paddingBottom = bottom;
    update();
}

void QtNavButton::setTextAlign(int align) { store(this, m_textAlign, align); }

void QtNavButton::setShowTriangle(bool show) { store(this, m_showTriangle, show); }

void QtNavButton::setTriangleLength(int length)
{
    if (length >= 0)
        store(this, m_triangleLength, length);
}

void QtNavButton::setTrianglePosition(int position)
{
    store(this, m_trianglePosition, EdgePosition(position));
}

void QtNavButton::setTriangleColor(const QColor& color) { store(this, m_triangleColor, color); }

void QtNavButton::setShowIcon(bool show) { store(this, m_showIcon, show); }

void QtNavButton::setIconSpace(int space)
{
    if (space >= 0)
        store(this, m_iconSpace, space);
}

void QtNavButton::setIconSize(const QSize& size) { store(this, m_iconSize, size); }

// Pixmaps do not compare, so setting one always repaints.
void QtNavButton::setNormalIcon(const QPixmap& icon)
{
    m_normalIcon = icon;
    update();
}

void QtNavButton::setHoverIcon(const QPixmap& icon)
{
    m_hoverIcon = icon;
    update();
}

void QtNavButton::setCheckedIcon(const QPixmap& icon)
{
    m_checkedIcon = icon;
    update();
}

void QtNavButton::setShowLine(bool show) { store(this, m_showLine, show); }

void QtNavButton::setLineSpace(int space)
{
    if (space >= 0)
        store(this, m_lineSpace, space);
}

void QtNavButton::setLineWidth(int width)
{
    if (width >= 0)
        store(this, m_lineWidth, width);
}

void QtNavButton::setLinePosition(int position)
{
    store(this, m_linePosition, EdgePosition(position));
}

void QtNavButton::setLineColor(const QColor& color) { store(this, m_lineColor, color); }

void QtNavButton::setNormalBackColor(const QColor& color) { store(this, m_normalBackColor, color); }
void QtNavButton::setHoverBackColor(const QColor& color) { store(this, m_hoverBackColor, color); }
void QtNavButton::setCheckedBackColor(const QColor& color) { store(this, m_checkedBackColor, color); }
void QtNavButton::setNormalTextColor(const QColor& color) { store(this, m_normalTextColor, color); }
void QtNavButton::setHoverTextColor(const QColor& color) { store(this, m_hoverTextColor, color); }
void QtNavButton::setCheckedTextColor(const QColor& color) { store(this, m_checkedTextColor, color); }
void QtNavButton::setNormalBackBrush(const QBrush& brush) { store(this, m_normalBackBrush, brush); }
void QtNavButton::setHoverBackBrush(const QBrush& brush) { store(this, m_hoverBackBrush, brush); }
void QtNavButton::setCheckedBackBrush(const QBrush& brush) { store(this, m_checkedBackBrush, brush); }

void QtNavButton::enterEvent(QEvent* event)
{
    m_hover = true;
    update();
    // The event is passed on so QPushButton's own enter handling still runs.
    QPushButton::enterEvent(event);
}

void QtNavButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

QtNavButton::State QtNavButton::state() const
{
    // Checked is tested first, so a checked button keeps its checked look under the mouse.
    if (isChecked())
        return Checked;
    return m_hover ? Hover : Normal;
}

void QtNavButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const int w = width();
    const int h = height();
    const State current = state();

    // Background, leaving a strip of lineSpace free along the line's edge.
    QRect back;
    switch (m_linePosition) {
    // With the line on the left, lineSpace 3 and a 100 x 40 button, the background runs from (3,
    // 0) to (99, 39). Any other position leaves back an empty rectangle.
    case EdgeLeft: back = QRect(QPoint(m_lineSpace, 0), QPoint(w - 1, h - 1)); break;
    case EdgeRight: back = QRect(QPoint(0, 0), QPoint(w - 1 - m_lineSpace, h - 1)); break;
    case EdgeTop: back = QRect(QPoint(0, m_lineSpace), QPoint(w - 1, h - 1)); break;
    case EdgeBottom: back = QRect(QPoint(0, 0), QPoint(w - 1, h - 1 - m_lineSpace)); break;
    }
    const QBrush& brush = current == Checked ? m_checkedBackBrush
                        : current == Hover   ? m_hoverBackBrush
                                             : m_normalBackBrush;
    const QColor& backColor = current == Checked ? m_checkedBackColor
                            : current == Hover   ? m_hoverBackColor
                                                 : m_normalBackColor;
    p.setPen(Qt::NoPen);
    // A brush equal to a default QBrush counts as unset, and the state's plain colour is used
    // instead.
    p.setBrush(brush == QBrush() ? QBrush(backColor) : brush);
    p.drawRect(back);

    // Text.
    p.setBrush(Qt::NoBrush);
    p.setPen(current == Checked ? m_checkedTextColor
             : current == Hover ? m_hoverTextColor
                                : m_normalTextColor);
    // Padding shrinks the text box from each side; m_textAlign supplies the horizontal alignment
    // and vertical centring is always added.
    p.drawText(QRect(QPoint(m_paddingLeft, m_paddingTop),
                     QPoint(w - 1 - m_paddingRight, h - 1 - m_paddingBottom)),
               m_textAlign | Qt::AlignVCenter, text());

    // Icon of the state, when it has one.
    if (m_showIcon) {
        const QPixmap& icon = current == Checked ? m_checkedIcon
                            : current == Hover   ? m_hoverIcon
                                                 : m_normalIcon;
        // A state without a pixmap draws no icon. The icon is scaled to fit m_iconSize keeping its
        // aspect and centred vertically: a 20 high icon in a 40 high button sits at y 10.
        if (!icon.isNull())
            p.drawPixmap(m_iconSpace, (h - m_iconSize.height()) / 2,
                         icon.scaled(m_iconSize, Qt::KeepAspectRatio, Qt::FastTransformation));
    }

    // The line along its edge, centred on the edge itself.
    if (m_showLine) {
        QPen pen;
        pen.setWidth(m_lineWidth);
        pen.setColor(m_lineColor);
        p.setPen(pen);
        switch (m_linePosition) {
        // Lines at x 0 or at w and h lie on the widget's border, so about half the pen falls
        // outside and is clipped: a width of 4 shows about 2 pixels.
        case EdgeLeft: p.drawLine(0, 0, 0, h); break;
        case EdgeRight: p.drawLine(w, 0, w, h); break;
        case EdgeTop: p.drawLine(0, 0, w, 0); break;
        case EdgeBottom: p.drawLine(0, h, w, h); break;
        default: p.drawLine(0, 0, 0, 0); break;
        }
    }

    // The triangle marks the button under the mouse and the checked one.
    if (m_showTriangle && current != Normal) {
        const int n = m_triangleLength;
        const int hw = w / 2;
        const int hh = h / 2;
        QPolygon triangle;
        switch (m_trianglePosition) {
        // The point lies n inside the edge and the base spans 2n along it, centred. For n 8 on the
        // left of a 40 high button the corners are (8, 20), (0, 12) and (0, 28).
        case EdgeLeft: triangle << QPoint(n, hh) << QPoint(0, hh - n) << QPoint(0, hh + n); break;
        case EdgeRight: triangle << QPoint(w - n, hh) << QPoint(w, hh - n) << QPoint(w, hh + n); break;
        case EdgeTop: triangle << QPoint(hw, n) << QPoint(hw - n, 0) << QPoint(hw + n, 0); break;
        case EdgeBottom: triangle << QPoint(hw, h - n) << QPoint(hw - n, h) << QPoint(hw + n, h); break;
        }
        // A position outside the four edges leaves the polygon empty, and nothing is drawn.
        if (!triangle.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_triangleColor);
            p.drawPolygon(triangle, Qt::OddEvenFill);
        }
    }
}
