#include "walls/cwallnode.h"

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
        painter.drawRect(QRectF(0, 0, width() - 1, height() - 1));
        const float h = float(double(height()) / m_rows);
        const float w = float(double(width()) / m_cols);
        for (int i = 1; i < m_rows; ++i)
            painter.drawLine(QPointF(0, i * h), QPointF(width(), i * h));
        for (int i = 1; i < m_cols; ++i)
            painter.drawLine(QPointF(i * w, 0), QPointF(i * w, height()));
    }
    QWidget::paintEvent(event);
}
