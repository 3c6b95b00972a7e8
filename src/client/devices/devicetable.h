#pragma once

#include <QTableWidget>

// The device page's table. Discovery lists devices one at a time; a plain
// table lays itself out and repaints every visible row for each row added,
// so filling a long list cost more per row the longer it got. Here a row
// added at the end is laid out and painted on its own.
class DeviceTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit DeviceTable(QWidget* parent = nullptr);

    // Adds an empty row at the end and returns it. Fill its cells, then
    // call endAppend(); until then the rows above are not laid out again.
    int beginAppend();
    void endAppend();

    void doItemsLayout() override;

protected:
    void updateEditorGeometries() override;

private:
    int m_appending = -1; // the row being added, or -1
};
