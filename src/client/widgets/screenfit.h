#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// A window that is not maximised lies wholly on the screen it is on, as far
// as its least size lets it: on a 1366 × 768 screen a window restored to a
// size of its own, or to where it was on a larger screen, would otherwise
// leave its right or bottom edge (a filter's "重置", the status line) where
// nobody can reach it.
class ScreenFit
{
public:
    ScreenFit() = delete;

    // The window's new geometry (without its frame): `frame` is where it
    // lies with the window system's frame, `border` that frame's width on
    // each side, `minimum` the least size of its contents and `available`
    // the screen less its panels. The size shrinks to what the screen holds
    // (never below `minimum`), then the window moves onto the screen, its
    // top left corner first.
    static QRect fitted(const QRect& frame, const QMargins& border, const QSize& minimum, const QRect& available);

    // Moves and shrinks a top-level window that is neither maximised nor
    // full screen onto the screen it is on; true when it had to.
    static bool fit(QWidget* window);
};
