#pragma once

#include <QString>
#include <QWidget>

class CWallNode;

namespace Ui {
class CWallView;
}

// The tile of one display wall in the wall layout editor: the wall's grid
// of units on the left third, its name on the rest (dark grey, dark blue
// while selected). The name is shown whole wherever the tile has room for
// it (smaller, or on more lines, than the tile's own size would make it),
// and otherwise cut and whole in the tooltip. Presses pass through to the
// editor, which keeps the tiles' wall records and their selection.
class CWallView : public QWidget
{
    Q_OBJECT

public:
    CWallView(const QString& name, QWidget* parent = nullptr);
    ~CWallView() override;

    // The wall's rows and columns of units.
    void setWallGrid(int rows, int cols);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    QString name() const { return m_name; }
    CWallNode* node() const { return m_node; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintLabel(Qt::GlobalColor background);
    void fitName();
    void showName(const QFont& font, bool wrap, const QString& text, const QString& tip);

    Ui::CWallView* ui;
    CWallNode* m_node = nullptr;
    QString m_name;
    bool m_selected = false;
};
