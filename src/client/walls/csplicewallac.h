#pragma once

#include <QWidget>

// One display wall drawn as a grid of labelled cells, with the area a user's
// right covers filled in blue. It only shows: the rights editor sets the
// grid and the area.
class CSpliceWallAc : public QWidget
{
    Q_OBJECT

public:
    explicit CSpliceWallAc(QWidget* parent = nullptr);

    void setRowCol(int rows, int cols);
    // 1-based, inclusive; a start row or column of 0 shows no area.
    void setSelectArea(int startRow, int startCol, int endRow, int endCol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rows = 0;
    int m_cols = 0;
    int m_startRow = 0;
    int m_startCol = 0;
    int m_endRow = 0;
    int m_endCol = 0;
};
