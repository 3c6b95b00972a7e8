#pragma once

#include <QPushButton>

// A push button that asks its layout for the width of its whole text, and
// when it is given less shows the text elided at the right, with the whole
// text as its tool tip.
class MyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyButton(QWidget* parent = nullptr);

    // Hides QPushButton::setText: keeps the whole text, shown unchanged
    // until the next resize.
    void setText(const QString& text);

    // For the whole text, whatever is shown at the moment (and so is the
    // minimum size hint, which QPushButton takes from it): asked by what it
    // shows, a cut button would stay cut. A least width set on the button
    // itself still comes first in a layout.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showText();

    QString m_text;
};
