/*
 * Splits the area into equal steps and draws only the lines between cells; the outer edges are
 * left to the caller.
 */
#include "walls/gridlines.h"

#include <QPainter>
#include <QSize>

void GridLines::draw(QPainter& painter, const QSize& area, int rows, int cols)
{
    if (rows < 1 || cols < 1)
        return;
    // Divided in double, so a 100-pixel height over 3 rows puts lines near 33.3 and 66.7, not 33
    // and 66.
    const float h = float(double(area.height()) / rows);
    const float w = float(double(area.width()) / cols);
    for (int i = 1; i < rows; ++i)
        painter.drawLine(QPointF(0, i * h), QPointF(area.width(), i * h));
    for (int i = 1; i < cols; ++i)
        painter.drawLine(QPointF(i * w, 0), QPointF(i * w, area.height()));
}
