#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A busy indicator: a filled circle that grows from minRadius to 50 and then
// starts again, or shrinks back with bounce. Its timer asks for a paint every
// 100 ms; the radius moves on every paint.
class QtZoomCircleWait : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxRadius = 50;

    explicit QtZoomCircleWait(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    bool bounce() const { return m_bounce; }
    int zoomStep() const { return m_zoomStep; }
    int radius() const { return m_radius; }
    int minRadius() const { return m_minRadius; }

    void setColor(const QColor& color);
    void setBounce(bool bounce);
    void setZoomStep(int step);
    void setMinRadius(int radius);
    void setRadius(int radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void paintCircle(QPainter* painter);

private:
    QColor m_color = Qt::black;
    bool m_bounce = false;
    int m_zoomStep = 5;
    int m_radius = 0;
    int m_minRadius = 0;
    QTimer* m_timer;
};
