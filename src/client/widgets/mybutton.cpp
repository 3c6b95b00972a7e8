#include "widgets/mybutton.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>

MyButton::MyButton(QWidget* parent) : QPushButton(parent) {}

void MyButton::setText(const QString& text)
{
    m_text = text;
    setToolTip(QString());
    QPushButton::setText(text);
}

QSize MyButton::sizeHint() const
{
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_text;
    // As QPushButton measures its own text.
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, m_text.isEmpty() ? QStringLiteral("XXXX") : m_text);
    option.rect.setSize(text);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this).expandedTo(QApplication::globalStrut());
}

void MyButton::showText()
{
    // The room the label has: the width less what the button puts around
    // its text.
    const int textWidth = fontMetrics().size(Qt::TextShowMnemonic, m_text).width();
    const int room = width() - (sizeHint().width() - textWidth);
    const QString shown = textWidth <= room ? m_text : fontMetrics().elidedText(m_text, Qt::ElideRight, room);
    QPushButton::setText(shown);
    setToolTip(shown == m_text ? QString() : m_text);
}

void MyButton::resizeEvent(QResizeEvent* event)
{
    showText();
    QPushButton::resizeEvent(event);
}

void MyButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // A style sheet or font of its own, or from the page it is placed on,
    // changes the room its text needs.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        showText();
}
