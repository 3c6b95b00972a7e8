#pragma once

#include "shell/fontaliases.h"
#include "widgets/tooltipwrap.h"
#include "widgets/wheelguard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

// The named child of a form; a test that asks for one the form lacks stops.
template <typename T>
T* field(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no field %s", name);
    return w;
}

// main() of a widget test: the console's font aliases are in place before
// the application object, as in the program, so texts lay out alike; the
// wheel over boxes in scrolled areas is guarded, and long tool tips wrap,
// as in the program.
#define VELMORANT_WIDGET_TEST_MAIN(TestObject)                                                    \
    int main(int argc, char** argv)                                                               \
    {                                                                                             \
        FontAliases::install();                                                                   \
        QApplication app(argc, argv);                                                             \
        WheelGuard::install();                                                                    \
        ToolTipWrap::install();                                                                   \
        TestObject tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }

namespace WidgetTest {

// The ways an operator closes a dialog without confirming it.
enum class CloseBy { CancelButton, CancelKey, Escape, TitleBar };

inline void close(QDialog* dialog, QAbstractButton* cancel, CloseBy how)
{
    switch (how) {
    case CloseBy::CancelButton:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case CloseBy::CancelKey:
        // The Cancel key has no character, so it goes in as a raw key event.
        QTest::sendKeyEvent(QTest::Click, dialog, Qt::Key_Cancel, QString(), Qt::NoModifier);
        break;
    case CloseBy::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case CloseBy::TitleBar:
        dialog->close();
        break;
    }
}

// A data table with one row per way of closing, column "how".
inline void closeWays()
{
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("cancel button") << CloseBy::CancelButton;
    QTest::newRow("cancel key") << CloseBy::CancelKey;
    QTest::newRow("escape") << CloseBy::Escape;
    QTest::newRow("title bar") << CloseBy::TitleBar;
}

// A turn of the mouse wheel by `notches` (negative: towards the operator,
// which scrolls down) at a point of `over`, as the window system delivers
// it: to the widget under the point, which the wheel may give the focus,
// then on to its parents until one takes it.
inline void wheel(QWidget* over, const QPoint& at, int notches = -1)
{
    QWidget* window = over->window();
    const QPoint inWindow = over->mapTo(window, at);
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, inWindow);
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent as the system's own: only those travel on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// A press (`down`) or a release of the left button at a point of the
// screen, as the window system delivers it to `window`, stamped with
// `timestamp` (milliseconds). Qt pairs two presses close in time into a
// double click, whichever windows they went to.
inline void windowButton(QWindow* window, const QPoint& at, bool down, ulong timestamp)
{
    qt_handleMouseEvent(window, window->mapFromGlobal(at), at, down ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
                        down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, Qt::NoModifier,
                        int(timestamp));
}

// Moves the window of `part` so that the middle of `part` lies at `at` on
// the screen; true once it does.
inline bool placeOver(QWidget* part, const QPoint& at)
{
    QWidget* window = part->window();
    window->move(window->pos() + at - part->mapToGlobal(part->rect().center()));
    return QTest::qWaitFor([part, at] { return part->mapToGlobal(part->rect().center()) == at; });
}

} // namespace WidgetTest

Q_DECLARE_METATYPE(WidgetTest::CloseBy)
