#pragma once

// The screenshot program velmorant-shots: each area of the console adds its
// shots in a file of its own (shots_<area>.cpp) with VELMORANT_SHOTS, and
// scripts/screenshots runs them all. Not a test: the pictures are for
// checking by eye.
//
//   velmorant-shots <output folder>           each window at its own size
//   velmorant-shots --screen <output folder>  the whole screen, as an operator
//                                             sees it under a window manager
//
// Shots that need the main window log in once to the simulated demo
// installation (only inside the private network namespace).

#include <QDir>
#include <QString>

#include <functional>

class CLoginDlg;
class CVelmorant;
class QPoint;
class QWidget;

namespace Shots {

// Lets events run for ms milliseconds.
void settle(int ms);

// A left click at a point of the widget, as the operator makes it (press
// and release sent to it directly).
void click(QWidget* target, const QPoint& at);

// Shows the window, lets it settle and writes <name>.png: the window alone,
// or in screen mode the whole screen with the window on it. Hides it after
// unless keepShown.
void shoot(QWidget* window, const QString& name, bool keepShown = false);

// Shoots the message box that the next step opens, then closes it: the
// box runs its own event loop, in which the check comes. Gives up when no
// box has opened within waitMs, so that it never takes a later one.
void shootNextBox(const QString& name, int waitMs = 5000);

// Runs `step`, answering each message box it opens meanwhile with the
// button of that text (boxes opened after it returns are not touched).
void answeringBoxes(const QString& button, const std::function<void()>& step);

// Writes <name>.png of what is on the screen now, without showing or
// raising anything (a menu that is open stays open): the whole screen in
// screen mode, `widget` alone otherwise.
void shootAsItIs(QWidget* widget, const QString& name);

// True when the whole screen is shot (--screen).
bool screenMode();

// The output folder.
QDir outputFolder();

// The main window after a login to the simulated demo installation, shown
// maximised; made on first use. Null outside the private network namespace
// or when the login fails (the reason is printed).
CVelmorant* mainWindow();

// The login dialog pointing at the simulated demo installation (started
// on first use).
CLoginDlg* loginDialog();

// Brings a page of the main window to the front: the top tab ("系统管理" 0,
// "操作界面" 1) and, under "系统管理", the area tab and the page tab by
// their indexes (-1 leaves one as it is).
void showPage(int top, int area = -1, int page = -1);

// The logged-in session is over (device-only shots log out): later sets
// that need the main window log in again.
void forgetMainWindow();

enum Modes { WindowShots = 1, ScreenShots = 2, BothModes = 3 };

struct Registration
{
    // Sets run in ascending order; equal orders in the order of linking.
    Registration(const char* name, int order, int modes, void (*run)());
};

} // namespace Shots

#define VELMORANT_SHOTS_CONCAT2(a, b) a##b
#define VELMORANT_SHOTS_CONCAT(a, b) VELMORANT_SHOTS_CONCAT2(a, b)
// VELMORANT_SHOTS(name, order, modes) { ...body... }
#define VELMORANT_SHOTS(name, order, modes)                                                         \
    static void VELMORANT_SHOTS_CONCAT(shots_, name)();                                             \
    static const Shots::Registration VELMORANT_SHOTS_CONCAT(shotsReg_, name)(#name, order, modes,   \
                                                                      &VELMORANT_SHOTS_CONCAT(shots_, name)); \
    static void VELMORANT_SHOTS_CONCAT(shots_, name)()
