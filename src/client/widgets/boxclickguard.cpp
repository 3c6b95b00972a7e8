#include "widgets/boxclickguard.h"

#include "common/logging.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>

namespace {

QPointer<BoxClickGuard> g_installed;

} // namespace

BoxClickGuard::BoxClickGuard(QObject* parent) : QObject(parent) {}

void BoxClickGuard::install()
{
    if (g_installed || !qApp)
        return;
    g_installed = new BoxClickGuard(qApp);
    qApp->installEventFilter(g_installed);
}

bool BoxClickGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide) {
        // Closed (or hidden) while a press or click on it is the latest.
        // Closed on a press (a chooser's double click): the rest of it, up
        // to its release. Closed on a release: a second click now would be
        // paired with it.
        if (m_pressed && watched == m_pressed.data()) {
            m_pressed = nullptr;
            m_state = QGuiApplication::mouseButtons() != Qt::NoButton ? State::Eating : State::Armed;
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    // What the widgets get; the windows pass it on to them.
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);

    // Wherever it lands: on what lay under the dialog, or on the next one
    // opened in its place.
    if (m_state == State::Armed && type == QEvent::MouseButtonDblClick) {
        qCDebug(lcWidgets) << "second click on a closed dialog's button kept from" << widget;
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
        m_pressed = qobject_cast<QDialog*>(widget->window());
    }
    return false;
}
