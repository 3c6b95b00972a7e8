#pragma once

#include <QLabel>

// A one-line label that draws what does not fit the width it is given cut
// short with "…", the whole text as its tool tip; text() keeps the whole
// text. It asks for its whole text's width as a label does: the layout it
// sits in decides whether it gets it.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Hides QLabel::setText: the tool tip follows the text.
    void setText(const QString& text);
    // Hides QLabel::clear: the tool tip goes with the text.
    void clear();
    // What is drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
