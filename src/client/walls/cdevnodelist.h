#pragma once

#include <QTableWidget>

class QMimeData;

// The list of device outputs that a person drags into a wall's grid. A drag
// carries the current row's node text; rows without the drag flag (outputs
// of another wall) stay where they are.
class CDevNodeList : public QTableWidget
{
    Q_OBJECT

public:
    explicit CDevNodeList(QWidget* parent = nullptr);

    // What a drag of the current row carries; null when it may not be dragged.
    QMimeData* dragData() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
