#pragma once

#include <QObject>
#include <QPointer>

class QDialog;

// The click that closes a dialog ends with the dialog. Qt pairs two presses
// into a double click by their time alone: a button of a dialog or box
// clicked twice in a hurry closes it with the first click, and the second
// one reaches, as a double click, whatever lay under the button (a row of a
// list, which it picks as a press would). The same goes for a release still
// to come when a dialog closed while the button was held (a chooser's
// double click on an item).
//
// After each dialog, box or file chooser of the console has closed on a
// press or click of the operator's, the rest of that gesture (the double
// click, moves with the button held, the release) goes nowhere; the next
// fresh press is the operator's own.
//
// One filter for the whole application: installed once, by the first dialog
// that takes the console's conventions or the first box, so every dialog
// gets it.
class BoxClickGuard : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on the application; a second call does nothing.
    // Needs the application object.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BoxClickGuard(QObject* parent);

    enum class State {
        Idle,
        Armed, // a dialog closed on a click of its own: a double click now is its second click
        Eating // the rest of that gesture, up to its release
    };

    State m_state = State::Idle;
    // The dialog the last press went to, while it is open.
    QPointer<QDialog> m_pressed;
};
