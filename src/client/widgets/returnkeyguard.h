#pragma once

#include <QObject>

// Return (and the keypad's Enter) belongs to what is open: a list that has
// dropped down (a combo box's, a completer's, a menu) or a cell editor of a
// table or tree. There it picks the item or ends the edit, and nothing else:
// neither a button's Return shortcut nor a dialog's default button acts on
// the same key.
//
// Qt alone does not keep this. An open combo list picks its item on the
// shortcut check that comes before a window-system key, and closes there,
// leaving the check unclaimed: the window's shortcuts are tried with the
// list already gone, and the OK button that carries Return is pressed. Were
// that shortcut absent, the key itself would go on to the closed combo box,
// which leaves Return to the dialog and its default button. In a cell
// editor, Return matches the window's shortcut before the editor has seen
// it, and what was typed is lost.
//
// One filter for the whole application: installed once, by the first dialog
// that takes the console's conventions, so every dialog gets it.
class ReturnKeyGuard : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on the application; a second call does nothing.
    // Needs the application object.
    static void install();
    static bool isInstalled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReturnKeyGuard(QObject* parent);

    // The shortcut check being handed on to the list or editor.
    const QEvent* m_delivering = nullptr;
    // The key whose check was claimed, until its press arrives; then that
    // press, until its release (compared, never followed).
    int m_takenKey = 0;
    const QEvent* m_takenPress = nullptr;
};
