#pragma once

#include "widgets/progressrange.h"

#include <QColor>
#include <QGradient>
#include <QWidget>

// A horizontal progress bar in one of three kinds (solid, gradient,
// stripes that may slant) with its percentage in a tip beside, inside or
// above the bar.
class QtColorProgressBar : public QWidget
{
    Q_OBJECT

public:
    enum Kind : int { SolidKind = 0, GradientKind = 1, StripedKind = 2 };
    enum TipPosition : int { TipInside = 0, TipAbove = 1, TipRight = 2 };

    explicit QtColorProgressBar(int kind, QWidget* parent = nullptr);

    double minimum() const { return m_range.minimum(); }
    double maximum() const { return m_range.maximum(); }
    double value() const { return m_range.value(); }
    int kind() const { return m_kind; }
    int radius() const { return m_radius; }
    int tipPosition() const { return m_tipPosition; }
    int stripeGap() const { return m_stripeGap; }
    int stripeSlant() const { return m_stripeSlant; }
    int stripeWidth() const { return m_stripeWidth; }

    void setTextColor(const QColor& color);
    void setTipColor(const QColor& color);
    void setBarColor(const QColor& color);
    void setStripeColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setGradientStops(const QGradientStops& stops);
    // Striped bars only; a gap and a width of 0 together would lay no
    // stripe apart from the last and are ignored.
    void setStripes(int gap, int slant, int width);
    void setDecimals(int decimals);
    void setRadius(int radius);
    void setTipPosition(int position);
    void setKind(int kind);

public slots:
    void setRange(double min, double max);
    void setMinimum(double min);
    void setMaximum(double max);
    void setValue(double value);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintStripes(QPainter& painter, const QRectF& done);

    ProgressRange m_range{0};
    QColor m_barColor{0xFF, 0x6B, 0x6B};
    QColor m_stripeColor{0xFF, 0x6B, 0x0A};
    QColor m_backgroundColor = Qt::white;
    QGradientStops m_gradientStops;
    QColor m_textColor = Qt::black;
    QColor m_tipColor = Qt::white;
    int m_decimals = 0;
    int m_radius = 10;
    int m_tipPosition = TipRight;
    int m_kind;
    int m_stripeWidth = 2;
    int m_stripeSlant = 0;
    int m_stripeGap = 5;
};
