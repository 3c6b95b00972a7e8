#pragma once

class QPainter;
class QSize;

// The inner lines of a grid of rows × columns equal cells over an area:
// the wall layout editor's cells and a tile's units are drawn alike.
class GridLines
{
public:
    GridLines() = delete;

    // With the painter's pen; nothing while either count is below 1.
    static void draw(QPainter& painter, const QSize& area, int rows, int cols);
};
