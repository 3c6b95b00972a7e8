#pragma once

#include <QWidget>

// A display wall's own grid of units, drawn small inside its tile.
class CWallNode : public QWidget
{
    Q_OBJECT

public:
    explicit CWallNode(QWidget* parent = nullptr);

    void setRowCol(int rows, int cols);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_cols = 1;
    int m_rows = 1;
};
