#pragma once

#include <QColor>
#include <QListView>
#include <QStringList>

class QtNavListDelegate;
class QtNavListModel;

// A two-level navigation list: groups whose items collapse on a
// double-click, painted by its own delegate. Its content comes from an XML
// file or from "label|parent|collapse|info" strings; it shows nothing until
// the first load.
class QtNavListView : public QListView
{
    Q_OBJECT

public:
    enum IconStyle : int { CrossIcon = 0, TriangleIcon = 1 };
    Q_ENUM(IconStyle)

    explicit QtNavListView(QWidget* parent = nullptr);

    QtNavListModel* navModel() const { return m_model; }

    bool infoVisible() const { return m_infoVisible; }
    bool lineVisible() const { return m_lineVisible; }
    bool iconBgcVisible() const { return m_iconBgcVisible; }
    IconStyle iconStyle() const { return m_iconStyle; }
    QColor lineColor() const { return m_lineColor; }
    QColor normalBackColor() const { return m_normalBackColor; }
    QColor selectedBackColor() const { return m_selectedBackColor; }
    QColor hoverBackColor() const { return m_hoverBackColor; }
    QColor normalTextColor() const { return m_normalTextColor; }
    QColor selectedTextColor() const { return m_selectedTextColor; }
    QColor hoverTextColor() const { return m_hoverTextColor; }

public slots:
    // Load the content, then show it; false when the model refused it and
    // kept what it had.
    bool readData(const QString& xmlFileName);
    bool setData(const QStringList& listItem);

    // These take effect at the next paint.
    void setInfoVisible(bool visible);
    void setLineVisible(bool visible);
    void setIconBgcVisible(bool visible);
    void setIconStyle(IconStyle style);
    void setLineColor(const QColor& color);
    void setBackColor(const QColor& normalColor, const QColor& selectedColor,
                      const QColor& hoverColor);
    void setTextColor(const QColor& normalColor, const QColor& selectedColor,
                      const QColor& hoverColor);

private:
    void install();

    bool m_infoVisible = true;
    bool m_lineVisible = true;
    bool m_iconBgcVisible = true;
    IconStyle m_iconStyle = CrossIcon;
    QColor m_lineColor{0xD6, 0xD8, 0xE0};
    QColor m_normalBackColor{0xEF, 0xF1, 0xFA};
    QColor m_selectedBackColor{0x85, 0x99, 0xD8};
    QColor m_hoverBackColor{0xD1, 0xD8, 0xF0};
    QColor m_normalTextColor{0x3A, 0x3A, 0x3A};
    QColor m_selectedTextColor = Qt::white;
    QColor m_hoverTextColor{0x3B, 0x3B, 0x3B};
    QtNavListModel* m_model;
    QtNavListDelegate* m_delegate;
};
