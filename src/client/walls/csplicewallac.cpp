/*
 * Draws a wall of rows × columns with each cell labelled "row-column" from 1, and a chosen
 * rectangle of cells filled blue under the grid lines. setRowCol and setSelectArea store their
 * values and repaint at once.
 */
#include "walls/csplicewallac.h"

#include <QPainter>

CSpliceWallAc::CSpliceWallAc(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void CSpliceWallAc::setRowCol(int rows, int cols)
{
    m_rows = rows;
    m_cols = cols;
    repaint();
}

void CSpliceWallAc::setSelectArea(int startRow, int startCol, int endRow, int endCol)
{
    m_startRow = startRow;
    m_startCol = startCol;
    m_endRow = endRow;
    m_endCol = endCol;
    repaint();
}

void CSpliceWallAc::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With either count 0 nothing of the wall is drawn, which also avoids dividing by zero.
    if (m_rows != 0 && m_cols != 0) {
        const int width = this->width();
        const int height = this->height();
        painter.fillRect(0, 0, width, height, QColor("lightgrey"));
        const float w = float(double(width) / m_cols);
        const float h = float(double(height) / m_rows);

        // Area coordinates count from 1; a start row or column of 0 means no area, and an end row
        // before the start row draws none.
        if (m_startRow != 0 && m_startCol != 0 && m_endRow >= m_startRow) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor("blue"));
            // The grid bounds the loops: an area past it ends at the widget's edge anyway.
            const int lastRow = qMin(m_endRow, m_rows);
            const int lastCol = qMin(m_endCol, m_cols);
            for (int r = m_startRow; r <= lastRow; ++r)
                for (int c = m_startCol; c <= lastCol; ++c)
                    painter.drawRect(int((c - 1) * w), int((r - 1) * h), int(w), int(h));
        }

        painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, width, height);
        for (int i = 1; i < m_rows; ++i)
            painter.drawLine(QPointF(0, i * h), QPointF(width, i * h));
        for (int i = 1; i < m_cols; ++i)
            painter.drawLine(QPointF(i * w, 0), QPointF(i * w, height));

        painter.setPen(Qt::white);
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_cols; ++c)
                painter.drawText(QPoint(int(c * w + 10), int(r * h + 20)), QStringLiteral("%1-%2").arg(r + 1).arg(c + 1));
    }
    QWidget::paintEvent(event);
}
