/*
 * Declares the gauge widget: its drawing settings, the ProgressRange that holds value and range,
 * and the hover and drag state that the event handlers share with painting.
 */
#pragma once

#include "widgets/progressrange.h"

#include <QColor>
#include <QGradient>
#include <QWidget>

class QPropertyAnimation;

// A circular gauge: a coloured ring shows the value's share of the range,
// with an optional pointer and value text. Pressing and dragging with the
// left button sets the value; the ring thickens while the mouse is over it.
class QtGaugeProgress : public QWidget
{
    Q_OBJECT

public:
    enum PointerStyle : int {
        CirclePointer = 0,
        IndicatorPointer = 1,
        NeedlePointer = 2,
        TrianglePointer = 3,
    };
    Q_ENUM(PointerStyle)

    explicit QtGaugeProgress(QWidget* parent = nullptr);

    double minimum() const { return m_range.minimum(); }
    double maximum() const { return m_range.maximum(); }
    double value() const { return m_range.value(); }
    int startAngle() const { return m_startAngle; }
    int endAngle() const { return m_endAngle; }
    int ringRadius() const { return m_ringRadius; }
    int centerRadius() const { return m_centerRadius; }

    void setPrecision(int precision);
    void setStartAngle(int angle);
    void setEndAngle(int angle);
    void setBaseColor(const QColor& color);
    void setProgressColor(const QColor& color);
    void setTrackColor(const QColor& color);
    void setTextColor(const QColor& color);
    void setCenterStops(const QGradientStops& stops);
    void setShowPointer(bool show);
    void setShowValue(bool show);
    void setPointerStyle(int style);

signals:
    // Carries the requested value truncated to int, not the clamped one that is stored.
    void valueChanged(int value);

public slots:
    void setRange(double min, double max);
    void setMinimum(double min);
    void setMaximum(double max);
    void setValue(double value);
    void setValue(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // The argument is ignored; each call moves the radii at most one unit.
    void updateRadius(const QVariant& radius);

private:
    void setValueAt(const QPoint& point);
    void paintPointer(QPainter& painter);

    // Starts at 40 in the default range of 0 to 100.
    ProgressRange m_range{40};
    int m_precision = 0;
    // Degrees cut from the ring on each side of six o'clock, each 0 to 179; with both at 0 the
    // ring is closed.
    int m_startAngle = 0;
    int m_endAngle = 0;
    QColor m_baseColor{0x1E, 0x1E, 0x1E};
    QColor m_progressColor{0xD6, 0x4D, 0x54};
    QColor m_trackColor{0x32, 0x32, 0x32};
    QColor m_textColor = Qt::white;
    // One stop gives a plain centre disc; more stops shade it from top to bottom.
    QGradientStops m_centerStops{{0, QColor(0x40, 0x40, 0x40)}};
    bool m_showPointer = true;
    bool m_showValue = false;
    PointerStyle m_pointerStyle = CirclePointer;
    // Set by the enter and leave handlers, and read on each animation step for the direction.
    bool m_hover = false;
    // True from a left press until its release, while moves set the value.
    bool m_pressed = false;
    // Radius of the base-coloured disc that hollows the ring, kept between 78 and 85.
    int m_ringRadius = 85;
    // Radius of the centre disc; it moves in step with m_ringRadius and stays 4 units inside it.
    int m_centerRadius = 81;
    // Created with this widget as its parent, so it is freed together with the widget.
    QPropertyAnimation* m_animation;
};
