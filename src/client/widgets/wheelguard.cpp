#include "widgets/wheelguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {

QPointer<WheelGuard> g_installed;

bool isBox(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

// In a table, a tree or a scrolled area of its window.
bool isHeld(const QWidget* box)
{
    for (const QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
        if (w->isWindow())
            break;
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
}

bool WheelGuard::isInstalled()
{
    return !g_installed.isNull();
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
            if (!box->hasFocus() && isHeld(box)) {
                // Left unaccepted, the wheel travels on to the parents, up
                // to the view or scrolled area that holds the box.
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
