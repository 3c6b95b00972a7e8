/*
 * Declares a QPushButton whose whole look lives in plain member fields, each with a default and a
 * setter. The fields fall into groups: padding and text alignment, the edge triangle, the three
 * state icons, the edge line, and the state colours and brushes. The three overridden event
 * handlers are where painting and hover handling happen. The private State with state() names
 * which of the normal, hover and checked sets applies. Getters exist only for the four paddings
 * and the two edge positions.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QPixmap>
#include <QPushButton>

// A checkable button for navigation bars: a flat background per state
// (normal, under the mouse, checked), a padded text, an icon per state, a
// coloured line along one edge and a small triangle on one edge that shows
// under the mouse or while checked.
class QtNavButton : public QPushButton
{
    Q_OBJECT

public:
    // The explicit values 0 to 3 fix the int each position is known by, which matters because the
    // position setters take an int.
    enum EdgePosition : int { EdgeLeft = 0, EdgeRight = 1, EdgeTop = 2, EdgeBottom = 3 };
    // Registers the value names with the meta-object system, so they can be looked up as text
    // through QMetaEnum.
    Q_ENUM(EdgePosition)

    explicit QtNavButton(QWidget* parent = nullptr);

    int paddingLeft() const { return m_paddingLeft; }
    int paddingRight() const { return m_paddingRight; }
    int paddingTop() const { return m_paddingTop; }
    int paddingBottom() const { return m_paddingBottom; }
    EdgePosition linePosition() const { return m_linePosition; }
    EdgePosition trianglePosition() const { return m_trianglePosition; }

    void setPaddingLeft(int padding);
    void setPaddingRight(int padding);
    void setPaddingTop(int padding);
    void setPaddingBottom(int padding);
    void setPadding(int padding);
    void setPadding(int left, int top, int right, int bottom);
    // Takes Qt alignment flags as an int; the field starts at Qt::AlignLeft.
    void setTextAlign(int align);

    void setShowTriangle(bool show);
    void setTriangleLength(int length);
    void setTrianglePosition(int position);
    void setTriangleColor(const QColor& color);

    void setShowIcon(bool show);
    void setIconSpace(int space);
    void setIconSize(const QSize& size);
    void setNormalIcon(const QPixmap& icon);
    void setHoverIcon(const QPixmap& icon);
    void setCheckedIcon(const QPixmap& icon);

    void setShowLine(bool show);
    void setLineSpace(int space);
    void setLineWidth(int width);
    void setLinePosition(int position);
    void setLineColor(const QColor& color);

    void setNormalBackColor(const QColor& color);
    void setHoverBackColor(const QColor& color);
    void setCheckedBackColor(const QColor& color);
    void setNormalTextColor(const QColor& color);
    void setHoverTextColor(const QColor& color);
    void setCheckedTextColor(const QColor& color);
    void setNormalBackBrush(const QBrush& brush);
    void setHoverBackBrush(const QBrush& brush);
    void setCheckedBackBrush(const QBrush& brush);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum State { Normal, Hover, Checked };
    State state() const;

    int m_paddingLeft = 20;
    int m_paddingRight = 5;
    int m_paddingTop = 5;
    int m_paddingBottom = 5;
    int m_textAlign = Qt::AlignLeft;

    // The triangle starts hidden, while the icon and the line start shown.
    bool m_showTriangle = false;
    int m_triangleLength = 5;
    QColor m_triangleColor = Qt::white;
    EdgePosition m_trianglePosition = EdgeRight;

    bool m_showIcon = true;
    int m_iconSpace = 10;
    QSize m_iconSize{16, 16};
    QPixmap m_normalIcon;
    QPixmap m_hoverIcon;
    QPixmap m_checkedIcon;

    bool m_showLine = true;
    int m_lineSpace = 0;
    int m_lineWidth = 5;
    QColor m_lineColor{0x00, 0xBB, 0x9E};
    // A new button carries its line on the left, the usual side of a
    // vertical navigation bar.
    EdgePosition m_linePosition = EdgeLeft;

    QColor m_normalBackColor{0xE6, 0xE6, 0xE6};
    QColor m_hoverBackColor{0x82, 0x82, 0x82};
    QColor m_checkedBackColor{0x50, 0x50, 0x50};
    QColor m_normalTextColor{0x64, 0x64, 0x64};
    QColor m_hoverTextColor = Qt::white;
    QColor m_checkedTextColor = Qt::white;
    // A default-constructed QBrush has style Qt::NoBrush, so these start empty, unlike the colour
    // fields above.
    QBrush m_normalBackBrush;
    QBrush m_hoverBackBrush;
    QBrush m_checkedBackBrush;

    bool m_hover = false;
};
