#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// The wheel scrolls, it does not edit: a combo box or spin box that sits in
// a table, a scrolled area, a dialog or a page's form that a button writes
// (marked with guardForm) takes the wheel only once the operator has chosen
// it, by a click, Tab or a shortcut, and while it keeps the focus; otherwise
// the wheel goes on to what holds it, which scrolls if it can. The focus a
// window hands out by itself (its first field when it opens, the field it
// gets back when it is activated again) does not count: a dialog whose
// first field is a box would otherwise take the first stray notch. And the
// wheel gives no combo box or spin box the focus, or the first notch would
// make it the focused box that the next changes.
//
// One filter for the whole application, installed once at start-up, so
// that every page and dialog gets it, the boxes they make later included.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on the application; once is enough, a second call
    // does nothing. Needs the application object.
    static void install();
    static bool isInstalled();
    // The boxes inside `form` are guarded as a dialog's are: a page whose
    // form goes to the data server on a button marks it so.
    static void guardForm(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent);
    void focusIn(QObject* watched, Qt::FocusReason reason);
    bool takesTheWheel(const QWidget* box) const;

    // The box the operator chose; it takes the wheel while it has the focus.
    QPointer<QWidget> m_chosen;
};
