/*
 * Fits a top-level window onto the available area of its screen. fit() reads the window's frame
 * and inner geometry, takes the frame border from their difference and passes both, with the least
 * content size, to fitted(). fitted() only computes the new inner rectangle and touches no widget,
 * and fit() applies that rectangle when it differs from the current one.
 */
#include "widgets/screenfit.h"

#include <QScreen>
#include <QWidget>

QRect ScreenFit::fitted(const QRect& frame, const QMargins& border, const QSize& minimum, const QRect& available)
{
    const int borderWidth = border.left() + border.right();
    const int borderHeight = border.top() + border.bottom();
    const QSize room(available.width() - borderWidth, available.height() - borderHeight);
    QSize size(frame.width() - borderWidth, frame.height() - borderHeight);
    // The size is capped first and raised last, so the minimum wins over the screen. For example,
    // 1366 available with 8-pixel borders leaves 1350 of room, so a 1600-wide frame (1584 inside)
    // becomes 1350, but a minimum of 1400 makes it 1400.
    size = size.boundedTo(room).expandedTo(minimum);
    const QSize outer(size.width() + borderWidth, size.height() + borderHeight);
    // Onto the screen: the right and bottom edges first, then the top left
    // corner, which holds the title and menus, wins where both cannot.
    const int x = qMax(available.left(), qMin(frame.left(), available.left() + available.width() - outer.width()));
    const int y = qMax(available.top(), qMin(frame.top(), available.top() + available.height() - outer.height()));
    // The outer corner is turned back into the inner one by adding the left and top border.
    return QRect(QPoint(x + border.left(), y + border.top()), size);
}

bool ScreenFit::fit(QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible()
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return false;
    const QScreen* screen = window->screen();
    if (!screen)
        return false;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // right() and bottom() count alike in both rectangles, so each difference is that side's frame
    // width.
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                          frame.bottom() - inner.bottom());
    const QRect target = fitted(frame, border, window->minimumSizeHint().expandedTo(window->minimumSize()),
                                screen->availableGeometry());
    if (target == inner)
        return false;
    window->setGeometry(target);
    return true;
}
