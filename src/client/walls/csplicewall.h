#pragma once

#include "clientlib.h"

#include <QMap>
#include <QVector>
#include <QWidget>

class CustomLabel;
class QMenu;

// A display wall drawn as a grid of rows × columns. Every cell is a label
// holding one wall cell record: the device output dropped on it and the
// master mark. Outputs arrive as dropped node texts; the cell menu names the
// master cell and clears cells.
class CSpliceWall : public QWidget
{
    Q_OBJECT

public:
    explicit CSpliceWall(QWidget* parent = nullptr);
    ~CSpliceWall() override;

    // Rows or columns from the page's fields; a text that is no number is 0.
    // Either empties the grid.
    void setRowCount(const QString& text);
    void setColumnCount(const QString& text);

    // Empty cells for the current size: (rows + 1) × (columns + 1) records,
    // row by row, of which the last row and column are never drawn. None
    // while either count is 0.
    void resetNodes();
    // One cell per record, in this order.
    void setNodes(QVector<ClientLib::NODE> nodes);
    // The grid's own records, valid until its cells are next destroyed.
    // Their order is not the cell order.
    QVector<ClientLib::NODE*> getNodes();

    // The menu of a cell (for tests, which cannot click in a running menu).
    QMenu* cellMenu() const { return m_menu; }

public Q_SLOTS:
    void destroyAllLabel();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    void setMasterControl();
    void setClear();
    void setClearAll();

private:
    // The cell under a point: false when there is none (edges, no cells).
    bool cellAt(const QPoint& pos, int* row, int* col) const;
    void placeCell(CustomLabel* label, int row, int col);
    void addCell(const ClientLib::NODE& node);
    void relabel(CustomLabel* label, const ClientLib::NODE& node);
    static QString cellText(const ClientLib::NODE& node);

    int m_cols = 1;
    int m_rows = 1;
    QMenu* m_menu = nullptr;
    int m_pressedRow = -1;
    int m_pressedCol = -1;
    QMap<CustomLabel*, ClientLib::NODE*> m_cells;
};
