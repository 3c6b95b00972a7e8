#include "widgets/wheelguard.h"

#include "common/logging.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace {

QPointer<WheelGuard> g_installed;

constexpr char kGuardedForm[] = "velmorantWheelGuardedForm";

bool isBox(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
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

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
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
            if (!box->hasFocus() && isGuarded(box)) {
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
