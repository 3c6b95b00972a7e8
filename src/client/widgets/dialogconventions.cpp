#include "widgets/dialogconventions.h"

#include "tessafoldmanage.h"

#include <QAbstractButton>
#include <QDialog>

void DialogConventions::apply(QDialog* dialog, QAbstractButton* ok, QAbstractButton* cancel)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    frame(dialog, ok);
    if (cancel)
        cancel->setShortcut(Qt::Key_Cancel);
    dialog->setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
}

void DialogConventions::frame(QDialog* dialog, QAbstractButton* ok, Qt::WindowFlags extra)
{
    dialog->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | extra);
    if (ok)
        ok->setShortcut(Qt::Key_Return);
}
