#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

// A row of numbered steps joined by bars: completed steps in one colour,
// the rest in another, with optional texts above and below each step and a
// speech-bubble tip over the current one.
class QtStateProgressBar : public QWidget
{
    Q_OBJECT

public:
    explicit QtStateProgressBar(QWidget* parent = nullptr);

    int maximum() const { return m_maximum; }
    int value() const { return m_value; }

    void setTipText(const QString& text);
    void setTopTexts(const QStringList& texts);
    void setBottomTexts(const QStringList& texts);
    void setDoneColor(const QColor& color);
    void setPendingColor(const QColor& color);
    void setDoneTopTextColor(const QColor& color);
    void setDoneBottomTextColor(const QColor& color);
    void setTipTextColor(const QColor& color);
    void setTipColor(const QColor& color);
    // Takes effect at the next paint.
    void setShowCheckMarks(bool show);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void setValue(int value);
    void setMaximum(int max);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTexts(QPainter& painter, int step, const QColor& top, const QColor& bottom);
    void paintTip(QPainter& painter, int step);

    int m_maximum = 5;
    int m_value = 0;
    QString m_tipText;
    QStringList m_topTexts;
    QStringList m_bottomTexts;
    QColor m_doneColor{0xFF, 0x68, 0x7C};
    QColor m_pendingColor{0x64, 0x64, 0x64};
    QColor m_doneTopTextColor{0x64, 0xB1, 0xF3};
    QColor m_doneBottomTextColor{0xFF, 0x68, 0x7C};
    QColor m_tipTextColor = Qt::white;
    QColor m_tipColor{0x18, 0xBD, 0x9B};
    bool m_showCheckMarks = false;
    // The layout of the last paint.
    int m_bigRadius = 0;
    int m_smallRadius = 0;
    int m_spacing = 0;
    int m_barHeight = 0;
    int m_innerBarHeight = 0;
};
