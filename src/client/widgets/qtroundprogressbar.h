#pragma once

#include "widgets/progressrange.h"

#include <QGradient>
#include <QWidget>

// A circular progress bar: a ring, a pie or a thin arc fills clockwise with
// the value, with a formatted label in the middle. Every painting step is a
// virtual hook so that a subclass can restyle one step.
class QtRoundProgressBar : public QWidget
{
    Q_OBJECT

public:
    enum RoundBarStyle : int { RingStyle = 0, PieStyle = 1, ArcStyle = 2 };
    Q_ENUM(RoundBarStyle)

    explicit QtRoundProgressBar(QWidget* parent = nullptr);

    double minimum() const { return m_range.minimum(); }
    double maximum() const { return m_range.maximum(); }
    double value() const { return m_range.value(); }
    double startAngle() const { return m_startAngle; }
    RoundBarStyle barStyle() const { return m_barStyle; }
    double outlineWidth() const { return m_outlineWidth; }
    double valueWidth() const { return m_valueWidth; }
    QString labelFormat() const { return m_labelFormat; }
    int decimals() const { return m_decimals; }

    void setStartAngle(double angle);
    void setBarStyle(RoundBarStyle style);
    void setOutlineWidth(double width);
    void setValueWidth(double width);
    void setValueColors(const QGradientStops& stops);
    void setLabelFormat(const QString& format);
    void resetLabelFormat();
    void setDecimals(int count);

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

public slots:
    void setRange(double min, double max);
    void setMinimum(double min);
    void setMaximum(double max);
    void setValue(double value);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

    // The painting steps, in the order the paint event calls them.
    virtual void paintBackdrop(QPainter& painter, const QRectF& rect);
    virtual void paintRing(QPainter& painter, const QRectF& baseRect);
    virtual void paintValueArc(QPainter& painter, const QRectF& baseRect, double value, double arc);
    virtual void innerRectFor(const QRectF& baseRect, double outerRadius, QRectF& innerRect,
                              double& innerRadius);
    virtual void paintInnerDisc(QPainter& painter, const QRectF& innerRect);
    virtual void paintLabel(QPainter& painter, const QRectF& innerRect, double innerRadius,
                            double value);
    virtual QString labelFor(double value);
    virtual void onLabelFormatChanged();

private:
    enum LabelField { ValueField = 1, PercentField = 2, RangeField = 4 };

    // The value fill follows valueColors around the circle from startAngle.
    void rebuildValueBrush(qreal ratio);

    ProgressRange m_range{25};
    double m_startAngle = 90;
    RoundBarStyle m_barStyle = RingStyle;
    double m_outlineWidth = 1;
    double m_valueWidth = 1;
    QGradientStops m_valueColors;
    bool m_brushDirty = false;
    qreal m_brushRatio = 1;
    QString m_labelFormat = QStringLiteral("%p%");
    int m_decimals = 1;
    int m_labelFields = PercentField;
};
