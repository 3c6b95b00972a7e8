#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <memory>

class QWidget;

// Every message box and file chooser of the console opens through here, so
// that a test can put a recorder in place of the real modal dialogs.
//
// The static helpers build a box as the console shows it and hand it to the
// current instance; `set()` swaps the instance (nullptr restores the real
// dialogs). The instance is not owned.
class MessageBoxes
{
public:
    struct Button
    {
        QString text;                                                // custom button
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        QMessageBox::StandardButton standard = QMessageBox::NoButton; // or a standard one
    };

    struct Box
    {
        QWidget* parent = nullptr;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QList<Button> buttons;
        int defaultButton = -1; // index into buttons, -1 for none
        int escapeButton = -1;  // index into buttons, -1 for none
    };

    struct FileRequest
    {
        enum Mode { Open, Save };
        QWidget* parent = nullptr;
        Mode mode = Open;
        QString caption;
        QString directory;
        QString nameFilter;
        QString defaultSuffix;
        QString selectFile; // proposed file name
    };

    virtual ~MessageBoxes() = default;

    static MessageBoxes* instance();
    static void set(MessageBoxes* boxes);

    // Runs a box; the result is the index of the chosen button, or -1 when
    // the box was closed without one.
    static int ask(const Box& box);

    // QMessageBox::warning(parent, title, text, button0, button1, ...) with
    // button texts: the index of the chosen button (the escape value when
    // closed without one).
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       const QString& button0, const QString& button1 = QString(),
                       int defaultButton = 0, int escapeButton = -1);
    // The standard-button forms of QMessageBox.
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // A warning offering "是(Y)" and "否(N)": true only for "是(Y)".
    static bool confirm(QWidget* parent, const QString& title, const QString& text);

    // Edits not yet saved are about to be dropped: "是(Y)" saves them and
    // goes on, "否(N)" drops them and goes on, "取消" (also Escape and the
    // close button) stays with them.
    enum class Unsaved { Save, Discard, Stay };
    static Unsaved askUnsaved(QWidget* parent, const QString& text);

    // The critical box "Error" for a file that does not exist.
    static void missingFile(QWidget* parent, const QString& path);

    // Runs a file chooser: the first chosen file, or an empty text when
    // the operator cancelled.
    static QString chooseFile(const FileRequest& request);
    // Runs the chooser until it gives a file that exists, showing the
    // missing-file box after each one that does not; empty when cancelled.
    static QString chooseExistingFile(const FileRequest& request);

protected:
    // What the real dialogs do; a recorder overrides both.
    virtual int execBox(const Box& box);
    // The real box that execBox runs, built but not run (the caller shows or
    // runs it): its buttons in the order of box.buttons; a button whose text
    // ends in a letter in brackets, as "是(Y)", answers to that letter's
    // key, as Qt's own question boxes do; and wide enough that a window
    // manager shows the whole title beside its own buttons.
    static std::unique_ptr<QMessageBox> build(const Box& box);
    // The index in box.buttons of the button that closed a built box, or -1.
    static int chosenButton(const QMessageBox& dialog);
    virtual QString execFileDialog(const FileRequest& request);

private:
    static QMessageBox::StandardButton standardBox(QWidget* parent, QMessageBox::Icon icon,
                                                   const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton);
};
