#pragma once

#include <QPushButton>

// A push button that shows its full text elided at the right to its width.
class MyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyButton(QWidget* parent = nullptr);

    // Hides QPushButton::setText: keeps the full text, shown unchanged until
    // the next resize.
    void setText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
};
