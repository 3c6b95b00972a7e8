#pragma once

#include <QDialog>
#include <Qt>

#include <utility>

class QAbstractButton;
class QAbstractItemView;

// What every dialog of the console does in its constructor: application
// modal, a title bar with only a close button, the shared style sheet, and
// the Return key on its confirming button (the Cancel key on its cancelling
// one). Either button may be null. Return that an open list or a cell
// editor takes presses neither that button nor the default one
// (ReturnKeyGuard), and a button clicked twice in a hurry clicks nothing
// behind the closed dialog (BoxClickGuard).
class DialogConventions
{
public:
    DialogConventions() = delete;

    static void apply(QDialog* dialog, QAbstractButton* ok, QAbstractButton* cancel = nullptr);
    // Only the frame: the title bar with a close button (plus `extra`
    // flags) and Return on the confirming button; for the windows that are
    // not modal and take the style sheet elsewhere (the login dialogs).
    static void frame(QDialog* dialog, QAbstractButton* ok, Qt::WindowFlags extra = {});

    // Ends the cell editor open in `view`'s current cell, if any, as leaving
    // the cell would: what it holds goes to the model. A dialog calls it
    // before it reads its table, as the confirming button may be pressed
    // (by a click that moves no focus) with the editor still open. Not for
    // views that hold index widgets.
    static void commitOpenEditor(QAbstractItemView* view);

    // A dialog made for one use: it deletes itself once it has finished.
    template <typename Dialog, typename... Args>
    static Dialog* newDialog(Args&&... args)
    {
        auto* dialog = new Dialog(std::forward<Args>(args)...);
        QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        return dialog;
    }
};
