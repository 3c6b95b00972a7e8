#pragma once

#include <QLabel>

// A label whose font is fitted to its size when shown and scaled with it
// afterwards; its full text follows the mouse as a tool tip.
class CustomLabel : public QLabel
{
public:
    explicit CustomLabel(const QString& text, QWidget* parent = nullptr);

    // The full text: what the font is fitted to and the tool tip shows. A
    // caller that changes the label's text sets this too.
    QString m_text;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int m_showWidth = 0;
    int m_showHeight = 0;
    float m_fontSize = 0;
};
