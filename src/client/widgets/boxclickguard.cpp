#include "widgets/boxclickguard.h"

#include "common/logging.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>

namespace {

QPointer<BoxClickGuard> g_guard;

bool inBox(const QWidget* widget)
{
    const QWidget* window = widget->window();
    return qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window);
}

} // namespace

BoxClickGuard::BoxClickGuard(QObject* parent) : QObject(parent) {}

BoxClickGuard* BoxClickGuard::instance()
{
    if (!g_guard && qApp) {
        g_guard = new BoxClickGuard(qApp);
        qApp->installEventFilter(g_guard);
    }
    return g_guard;
}

void BoxClickGuard::boxOpening()
{
    if (BoxClickGuard* guard = instance())
        ++guard->m_open;
}

void BoxClickGuard::boxClosed()
{
    BoxClickGuard* guard = instance();
    if (!guard)
        return;
    guard->m_open = qMax(0, guard->m_open - 1);
    if (!guard->m_pressInBox) {
        guard->m_state = State::Idle;
        return;
    }
    // Closed on a press (a chooser's double click): the rest of it, up to
    // its release. Closed on a release: a second click now would be paired
    // with it.
    guard->m_state = QGuiApplication::mouseButtons() != Qt::NoButton ? State::Eating : State::Armed;
}

bool BoxClickGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    // What the widgets get; the windows pass it on to them.
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);

    // Wherever it lands: on what lay under the box, or on the next box
    // opened in its place.
    if (m_state == State::Armed && type == QEvent::MouseButtonDblClick) {
        qCDebug(lcWidgets) << "second click on a closed box's button kept from" << widget;
        m_state = State::Eating;
        return true;
    }
    if (m_state == State::Eating && type != QEvent::MouseButtonPress) {
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            m_state = State::Idle;
        else if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
            // The release went elsewhere: the gesture is over.
            m_state = State::Idle;
            return false;
        }
        return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // A fresh press begins the operator's next gesture.
        m_state = State::Idle;
        m_pressInBox = m_open > 0 && inBox(widget);
    }
    return false;
}
