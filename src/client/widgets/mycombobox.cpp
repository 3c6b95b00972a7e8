/*
 * Draws a combo box whose current text and icon sit centred in its edit field, and gives its list
 * a delegate that centres the items.
 */
#include "widgets/mycombobox.h"

#include "widgets/centereditemdelegate.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

MyCombobox::MyCombobox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new CenteredItemDelegate(this));
}

void MyCombobox::paintEvent(QPaintEvent* event)
{
    // The base draws first; what follows paints over it in the same widget.
    QComboBox::paintEvent(event);

    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox box;
    initStyleOption(&box);
    // Frame and arrow again, over the base's left-aligned label...
    style()->drawComplexControl(QStyle::CC_ComboBox, &box, &painter, this);

    // ...and the current text centred in the edit field.
    QStyleOptionButton label;
    label.initFrom(this);
    label.rect = style()->subControlRect(QStyle::CC_ComboBox, &box,
                                         QStyle::SC_ComboBoxEditField, this);
    label.text = box.currentText;
    label.icon = box.currentIcon;
    label.iconSize = box.iconSize;
    // The push-button label element draws the text and icon centred in the rect it is given.
    style()->drawControl(QStyle::CE_PushButtonLabel, &label, &painter, this);
}
