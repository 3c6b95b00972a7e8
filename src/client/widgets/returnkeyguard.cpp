#include "widgets/returnkeyguard.h"

#include "common/logging.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

namespace {

QPointer<ReturnKeyGuard> g_installed;

bool isReturn(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The widget sits in a cell of a table, tree or list: an editor the view
// opened, or a widget the page put there.
bool inCell(const QWidget* widget)
{
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent)
            return false;
        const auto* view = qobject_cast<const QAbstractItemView*>(parent->parentWidget());
        if (view && view->viewport() == parent)
            return true;
    }
    return false;
}

// Return pressed now would go to an open list or to a cell editor rather
// than to the window.
bool heldByOpenEditor()
{
    if (QApplication::activePopupWidget())
        return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && inCell(focus);
}

} // namespace

ReturnKeyGuard::ReturnKeyGuard(QObject* parent) : QObject(parent) {}

void ReturnKeyGuard::install()
{
    if (g_installed || !qApp)
        return;
    g_installed = new ReturnKeyGuard(qApp);
    qApp->installEventFilter(g_installed);
    qCDebug(lcWidgets) << "return key guard installed";
}

bool ReturnKeyGuard::isInstalled()
{
    return !g_installed.isNull();
}

bool ReturnKeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The check that comes before every key press. Seen here first at
        // the window (or the widget) it is sent to; its way on to the list
        // or editor and their parents passes through untouched.
        if (event == m_delivering)
            return false;
        m_takenKey = 0;
        m_takenPress = nullptr;
        if (!isReturn(event) || !heldByOpenEditor())
            return false;
        // Delivered as Qt would, so that an open combo list picks its item
        // (it does so on this check, not on the key), and then claimed: no
        // shortcut of the window is tried for it. A slot run meanwhile may
        // open a box with a loop of its own; a check delivered in there
        // leaves this one's passage as it was.
        const QEvent* outer = m_delivering;
        m_delivering = event;
        qApp->notify(watched, event);
        m_delivering = outer;
        event->accept();
        m_takenKey = static_cast<QKeyEvent*>(event)->key();
        return true;
    }
    case QEvent::KeyPress:
        if (!isReturn(event))
            break;
        if (m_takenKey == static_cast<QKeyEvent*>(event)->key()) {
            m_takenPress = event;
            m_takenKey = 0;
        }
        // The list has closed by now and left the key to the box, or an
        // editor that ends on Return left it to its parents: the dialog
        // does not take it for its default button as well.
        if (event == m_takenPress && qobject_cast<QDialog*>(watched)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyRelease:
        m_takenKey = 0;
        m_takenPress = nullptr;
        break;
    default:
        break;
    }
    return false;
}
