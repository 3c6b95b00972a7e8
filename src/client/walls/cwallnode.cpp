/*
 * Draws a wall's units: setRowCol stores the counts and schedules a repaint, and paintEvent
 * outlines the widget and has GridLines draw the inner lines, only when both counts are positive.
 */
#include "walls/cwallnode.h"

#include "walls/gridlines.h"

#include <QPainter>

CWallNode::CWallNode(QWidget* parent) : QWidget(parent) {}

void CWallNode::setRowCol(int rows, int cols)
{
    m_rows = rows;
    m_cols = cols;
    update();
}

void CWallNode::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (m_cols > 0 && m_rows > 0) {
        // One less than width and height keeps the outline's right and bottom edges inside the
        // widget.
        painter.drawRect(QRectF(0, 0, width() - 1, height() - 1));
        GridLines::draw(painter, size(), m_rows, m_cols);
    }
    QWidget::paintEvent(event);
}
