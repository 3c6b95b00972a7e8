#include "widgets/dialogconventions.h"

#include "tessafoldmanage.h"

#include <QAbstractButton>
#include <QDialog>

void DialogConventions::apply(QDialog* dialog, QAbstractButton* ok, QAbstractButton* cancel)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    if (ok)
        ok->setShortcut(Qt::Key_Return);
    if (cancel)
        cancel->setShortcut(Qt::Key_Cancel);
    dialog->setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
}
