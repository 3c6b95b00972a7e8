#pragma once

class QAbstractButton;
class QDialog;

// What every dialog of the console does in its constructor: application
// modal, a title bar with only a close button, the shared style sheet, and
// the Return key on its confirming button (the Cancel key on its cancelling
// one). Either button may be null.
class DialogConventions
{
public:
    DialogConventions() = delete;

    static void apply(QDialog* dialog, QAbstractButton* ok, QAbstractButton* cancel = nullptr);
};
