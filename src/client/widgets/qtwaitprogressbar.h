/*
 * Declares the nine-style busy spinner. The style is fixed at construction; colours, direction and
 * step can change at any time and show at the next paint.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A busy spinner in one of nine drawing styles; it turns by rotateStep
// degrees on every paint, and its timer asks for a paint every 100 ms.
class QtWaitProgressBar : public QWidget
{
    Q_OBJECT

public:
    // The constructor takes the style as a plain int and converts it to this enum, and no setter
    // changes it afterwards.
    enum WaitStyle : int {
        BarRingStyle = 0,
        PieSliceStyle = 1,
        PercentPieStyle = 2,
        DotRingStyle = 3,
        YinYangStyle = 4,
        PetalRingStyle = 5,
        SectorRingStyle = 6,
        GrowingDotsStyle = 7,
        CrossLinesStyle = 8,
    };
    Q_ENUM(WaitStyle)

    explicit QtWaitProgressBar(int style, QWidget* parent = nullptr);

    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    bool clockwise() const { return m_clockwise; }
    int rotateStep() const { return m_rotateStep; }
    int angle() const { return m_angle; }
    WaitStyle style() const { return m_style; }

    void setForeground(const QColor& color);
    void setBackground(const QColor& color);
    void setClockwise(bool clockwise);
    void setRotateStep(int step);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTurns(QPainter& painter, int count, void (*shape)(QPainter&, int));
    void paintSlice(QPainter& painter);
    void paintSectors(QPainter& painter);
    void paintPercent(QPainter& painter);
    void paintCrossLines(QPainter& painter);

    QColor m_foreground = Qt::black;
    QColor m_background = Qt::lightGray;
    bool m_clockwise = true;
    // Degrees added, or subtracted when anticlockwise, after each paint. At 36 this makes a full
    // turn every ten paints, one second at the timer's 100 ms.
    int m_rotateStep = 36;
    // The turn applied at the next paint, kept within (-360, 360).
    int m_angle = 0;
    WaitStyle m_style;
    // Created with the widget as parent, so it is deleted with the widget.
    QTimer* m_timer;
};
