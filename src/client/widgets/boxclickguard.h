#pragma once

#include <QObject>

// The click that closes a box ends with the box. Qt pairs two presses into
// a double click by their time alone: a button of a box clicked twice in a
// hurry closes the box with the first click, and the second one reaches,
// as a double click, whatever lay under the button (a row of a list, which
// it picks as a press would). The same goes for a release still to come
// when a chooser closed while the button was held.
//
// After each box or file chooser of the console has closed, the rest of
// the gesture begun on it (that double click, moves with the button held,
// the release) goes nowhere; the next fresh press is the operator's own.
class BoxClickGuard : public QObject
{
    Q_OBJECT

public:
    // A box or chooser is about to open, and has closed again.
    static void boxOpening();
    static void boxClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BoxClickGuard(QObject* parent);
    static BoxClickGuard* instance();

    enum class State {
        Idle,
        Armed, // a box closed on a click of its own: a double click now is its second click
        Eating // the rest of that gesture, up to its release
    };

    State m_state = State::Idle;
    int m_open = 0;              // boxes open now
    bool m_pressInBox = false;   // the last press went to a box
};
