#include "widgets/mylineedit.h"

#include <QPainter>

MyLineEdit::MyLineEdit(QWidget* parent) : QLineEdit(parent), m_warning(false) {}

void MyLineEdit::setWarning(bool on)
{
    m_warning = on;
    update();
}

void MyLineEdit::paintEvent(QPaintEvent* event)
{
    // The line edit paints its text and cursor first; the frame goes on top.
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_warning ? Qt::red : Qt::black, 1, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    painter.drawRect(rect());
}
