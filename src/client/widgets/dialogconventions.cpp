#include "widgets/dialogconventions.h"

#include "common/logging.h"
#include "tessafoldmanage.h"
#include "widgets/boxclickguard.h"
#include "widgets/returnkeyguard.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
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
    // Return picks in an open list or ends a cell edit without pressing OK;
    // a click that closes the dialog ends with it.
    ReturnKeyGuard::install();
    BoxClickGuard::install();
    if (ok)
        ok->setShortcut(Qt::Key_Return);
}

void DialogConventions::commitOpenEditor(QAbstractItemView* view)
{
    // The editor open on the current cell, if any.
    QWidget* editor = view->indexWidget(view->currentIndex());
    if (!editor)
        return;
    // The view's own slots, as its delegate calls them when focus leaves.
    const bool ended = QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor))
        && QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                     Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    if (!ended)
        qCWarning(lcWidgets) << "cell editor of" << view->objectName() << "not ended";
}
