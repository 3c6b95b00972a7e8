#include "widgets/wheelguard.h"

#include "common/logging.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>

namespace {

QPointer<WheelGuard> g_installed;

constexpr char kGuardedForm[] = "velmorantWheelGuardedForm";

bool isBox(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

// The box a focus event is about: the box itself, or the line edit inside
// an editable one.
QWidget* boxOf(QWidget* widget)
{
    if (isBox(widget))
        return widget;
    QWidget* parent = widget->parentWidget();
    return parent && isBox(parent) ? parent : nullptr;
}

// The focus the operator gave: a click, Tab or Backtab, or a shortcut (a
// label's key). Not the focus a window gives its first field when it opens
// or is activated again, nor one the program sets.
bool chosenByTheOperator(Qt::FocusReason reason)
{
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

// The focus comes back to where it was, or goes where it comes back from:
// a window activated again, a popup (a box's own list, a menu) opened or
// closed, the menu bar left.
bool focusComesBack(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason;
}

// In a table, a tree or a scrolled area of its window, in a dialog or in a
// page's written form: a dialog's values go to a device or the data server
// on its OK, a form's on its button, and a notch meant for nothing must not
// change one there.
bool isGuarded(const QWidget* box)
{
    for (const QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w) || w->property(kGuardedForm).toBool())
            return true;
        if (w->isWindow())
            return qobject_cast<const QDialog*>(w) != nullptr;
    }
    return false;
}

} // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {}

void WheelGuard::install()
{
    if (g_installed || !qApp)
        return;
    g_installed = new WheelGuard(qApp);
    qApp->installEventFilter(g_installed);
    // A line of the start-up log: the running console has the guard.
    qCDebug(lcWidgets) << "wheel guard installed";
}

bool WheelGuard::isInstalled()
{
    return !g_installed.isNull();
}

void WheelGuard::guardForm(QWidget* form)
{
    form->setProperty(kGuardedForm, true);
}

void WheelGuard::focusIn(QObject* watched, Qt::FocusReason reason)
{
    if (!watched->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(watched);
    // A dialog being shown tells its focus widget "Tab" before the window
    // has the focus at all: only a focus the widget really has counts.
    if (!widget->hasFocus())
        return;
    if (QWidget* box = boxOf(widget)) {
        if (chosenByTheOperator(reason))
            m_chosen = box;
        else if (!focusComesBack(reason) && box == m_chosen)
            m_chosen = nullptr; // the program's own, after the box had lost it
        return;
    }
    // The focus went on to another field of a window. A box's own list
    // opening, another window coming in front for a while, or the focus
    // coming back to a window leave the box chosen.
    if (!focusComesBack(reason) && widget->window()->windowType() != Qt::Popup)
        m_chosen = nullptr;
}

bool WheelGuard::takesTheWheel(const QWidget* box) const
{
    return box == m_chosen && box->hasFocus();
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        focusIn(watched, static_cast<QFocusEvent*>(event)->reason());
        break;
    case QEvent::Polish:
        // The application gives the focus for a wheel before any filter
        // sees the wheel itself: the policy has to say no beforehand. A
        // box that takes no focus, or only by click, keeps its policy.
        if (isBox(watched)) {
            auto* box = static_cast<QWidget*>(watched);
            if (box->focusPolicy() == Qt::WheelFocus)
                box->setFocusPolicy(Qt::StrongFocus);
        }
        break;
    case QEvent::Wheel:
        if (isBox(watched)) {
            auto* box = static_cast<QWidget*>(watched);
            if (!takesTheWheel(box) && isGuarded(box)) {
                // Left unaccepted, the wheel travels on to the parents, up
                // to the view or scrolled area that holds the box, if any.
                event->ignore();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}
