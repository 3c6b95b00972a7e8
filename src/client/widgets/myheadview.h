#pragma once

#include <QHeaderView>

// A table header with a check box drawn in one section; clicking that
// section toggles it, as a switch that selects or clears all rows.
class MyHeadview : public QHeaderView
{
    Q_OBJECT

public:
    MyHeadview(int checkSection, Qt::Orientation orientation, QWidget* parent = nullptr);

    // Clears the box and says so, even when it was already clear.
    void setUnchecked();
    // Shows the box checked or clear without saying so: the owner keeps it
    // in step with the rows it stands for.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

Q_SIGNALS:
    void checkStausChange(bool);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int m_checkSection;
    bool m_checked;
};
