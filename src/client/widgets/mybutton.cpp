#include "widgets/mybutton.h"

#include <QFontMetricsF>

MyButton::MyButton(QWidget* parent) : QPushButton(parent) {}

void MyButton::setText(const QString& text)
{
    m_text = text;
    QPushButton::setText(text);
}

void MyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::setText(QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width()));
    QPushButton::resizeEvent(event);
}
