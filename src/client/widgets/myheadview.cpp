/*
 * Draws a header with a check box in one section and flips it on presses there; m_checked is the
 * only state, shared by painting, the setters and the press handler, and each change repaints just
 * that section.
 */
#include "widgets/myheadview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

MyHeadview::MyHeadview(int checkSection, Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), m_checkSection(checkSection), m_checked(false)
{
}

void MyHeadview::setUnchecked()
{
    m_checked = false;
    updateSection(m_checkSection);
    emit checkStausChange(false);
}

void MyHeadview::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    updateSection(m_checkSection);
}

void MyHeadview::mousePressEvent(QMouseEvent* event)
{
    if (visualIndexAt(qRound(event->localPos().x())) == m_checkSection) {
        m_checked = !m_checked;
        updateSection(m_checkSection);
        emit checkStausChange(m_checked);
    }
    // Passed on either way, so the header's own press handling still runs after the toggle.
    QHeaderView::mousePressEvent(event);
}

void MyHeadview::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    // Saved and restored around the base so its pen and brush changes do not reach the box drawn
    // below.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkSection)
        return;

    // The section's centre: for left 0 and right 99, cx is 49.
    const int cx = (rect.left() + rect.right()) / 2;
    const int cy = (rect.top() + rect.bottom()) / 2;
    painter->save();
    QPixmap box;
    if (box.load(m_checked ? QStringLiteral(":/icons/checkbox_checked.png")
                           : QStringLiteral(":/icons/checkbox_unchecked.png"))) {
        painter->setRenderHint(QPainter::Antialiasing);
        // 16 x 16 on screen: a high-resolution picture keeps its pixels.
        const qreal ratio = box.devicePixelRatio();
        // Scaled by the picture's own ratio: at ratio 2 it becomes 32 x 32 pixels, drawn as 16 x
        // 16.
        QPixmap scaled = box.scaled(QSize(16, 16) * ratio, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        painter->drawPixmap(cx - 7, cy - 7, scaled);
    }
    if (m_checked) {
        painter->setPen(QColor(0, 122, 204, 150));
        painter->drawRect(QRect(QPoint(cx - 6, cy - 6), QPoint(cx + 7, cy + 7)));
    }
    painter->restore();
}
