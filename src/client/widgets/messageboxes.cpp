/*
 * Builds message boxes and file choosers from plain descriptions and runs them through one
 * replaceable instance. The static helpers fill a Box or FileRequest, ask() or chooseFile() hand
 * it to instance(), and the virtual execBox or execFileDialog then runs the real dialog or, with a
 * recorder set, whatever that recorder does. build() tags each button with its index in
 * box.buttons, so chosenButton() maps the click back to that index whatever role Qt gave the
 * button.
 */
#include "widgets/messageboxes.h"

#include "widgets/boxclickguard.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>

namespace {
// Null until set() is called; while null, instance() gives the real one.
MessageBoxes* g_current = nullptr;

// Which of box.buttons a button of the built box is.
const char* const kButtonIndex = "velmorantButtonIndex";

// What a window manager puts in a title bar beside the title: the window's
// icon, minimise, maximise and close, their gaps and the bar's ends.
constexpr int kTitleBarControls = 150;

// "是(Y)" as Qt's own boxes write it, "是(&Y)": the letter is the key.
QString withKey(const QString& text)
{
    // Matches a single ASCII letter in brackets at the very end of the text.
    static const QRegularExpression letter(QStringLiteral("\\(([A-Za-z])\\)$"));
    QString shown = text;
    // Every ampersand is escaped first, so only the one inserted below marks a key: "A&B(C)"
    // becomes "A&&B(C)", then "A&&B(&C)".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QRegularExpressionMatch m = letter.match(shown);
    if (m.hasMatch())
        shown.insert(m.capturedStart(1), QLatin1Char('&'));
    return shown;
}

// The width a box keeps at least for its title: the title in the bold face
// title bars use, and the window manager's icon and buttons.
int titleBarWidth(const QString& title, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarControls;
}
} // namespace

MessageBoxes* MessageBoxes::instance()
{
    // Built on first use and kept for the program's life; a recorder given to set() takes its
    // place until set(nullptr).
    static MessageBoxes real;
    return g_current ? g_current : &real;
}

void MessageBoxes::set(MessageBoxes* boxes)
{
    g_current = boxes;
}

int MessageBoxes::ask(const Box& box)
{
    // Installed here, before the virtual call, so it also happens when a recorder stands in.
    BoxClickGuard::install();
    return instance()->execBox(box);
}

int MessageBoxes::warning(QWidget* parent, const QString& title, const QString& text,
                          const QString& button0, const QString& button1,
                          int defaultButton, int escapeButton)
{
    // As QMessageBox builds its boxes with button texts: action buttons,
    // the first one "OK" when no text is given.
    Box box;
    box.parent = parent;
    box.icon = QMessageBox::Warning;
    box.title = title;
    box.text = text;
    box.buttons.append({button0.isEmpty() ? QStringLiteral("OK") : button0});
    if (!button1.isEmpty())
        box.buttons.append({button1});
    box.defaultButton = defaultButton;
    box.escapeButton = escapeButton;
    const int chosen = ask(box);
    // With the default escapeButton of -1, a box closed without a button gives -1.
    return chosen < 0 ? escapeButton : chosen;
}

QMessageBox::StandardButton MessageBoxes::standardBox(QWidget* parent, QMessageBox::Icon icon,
                                                      const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
    Box box;
    box.parent = parent;
    box.icon = icon;
    box.title = title;
    box.text = text;
    // Walks the standard buttons in the order of their bits, so the buttons come in that order
    // whatever order the caller named them in.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        if (!(buttons & mask))
            continue;
        const auto standard = QMessageBox::StandardButton(mask);
        // Read before the append, so the size is the index the button is about to get: for Yes |
        // No with No as default, Yes goes to 0 and No to 1, giving defaultButton 1.
        if (standard == defaultButton)
            box.defaultButton = box.buttons.size();
        box.buttons.append({QString(), QMessageBox::InvalidRole, standard});
    }
    const int chosen = ask(box);
    // A recorder may return any number; anything outside the list counts as no button.
    if (chosen < 0 || chosen >= box.buttons.size())
        return QMessageBox::NoButton;
    return box.buttons.at(chosen).standard;
}

QMessageBox::StandardButton MessageBoxes::warning(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return standardBox(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBoxes::critical(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return standardBox(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBoxes::information(QWidget* parent, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
    return standardBox(parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBoxes::question(QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return standardBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

bool MessageBoxes::confirm(QWidget* parent, const QString& title, const QString& text)
{
    // Escape and the close button count as "否(N)".
    return warning(parent, title, text, QStringLiteral("是(Y)"), QStringLiteral("否(N)"), 0, 1) == 0;
}

MessageBoxes::Unsaved MessageBoxes::askUnsaved(QWidget* parent, const QString& text)
{
    Box box;
    box.parent = parent;
    box.icon = QMessageBox::Question;
    box.title = QStringLiteral("提示");
    box.text = text;
    box.buttons = {{QStringLiteral("是(Y)"), QMessageBox::YesRole},
                   {QStringLiteral("否(N)"), QMessageBox::NoRole},
                   {QStringLiteral("取消"), QMessageBox::RejectRole}};
    box.defaultButton = 0;
    box.escapeButton = 2;
    // Index 2 and -1 (closed without a button) both fall to the default case.
    switch (ask(box)) {
    case 0: return Unsaved::Save;
    case 1: return Unsaved::Discard;
    default: return Unsaved::Stay;
    }
}

void MessageBoxes::missingFile(QWidget* parent, const QString& path)
{
    critical(parent, QStringLiteral("Error"),
             path + QStringLiteral("不存在。\n请验证文件名是否正确。"), QMessageBox::Ok);
}

QString MessageBoxes::chooseFile(const FileRequest& request)
{
    BoxClickGuard::install();
    return instance()->execFileDialog(request);
}

QString MessageBoxes::chooseExistingFile(const FileRequest& request)
{
    // Loops until the chooser gives an empty path (cancelled) or one that exists; missingFile goes
    // through ask() as well, so a recorder sees every error box in the loop.
    for (;;) {
        const QString path = chooseFile(request);
        if (path.isEmpty() || QFileInfo::exists(path))
            return path;
        missingFile(request.parent, path);
    }
}

std::unique_ptr<QMessageBox> MessageBoxes::build(const Box& box)
{
    auto dialog = std::make_unique<QMessageBox>(box.icon, box.title, box.text, QMessageBox::NoButton, box.parent);
    QList<QAbstractButton*> made;
    for (const Button& b : box.buttons) {
        if (b.standard != QMessageBox::NoButton)
            made.append(dialog->addButton(b.standard));
        else
            made.append(dialog->addButton(withKey(b.text), b.role));
        // Each entry of box.buttons adds exactly one button, so the size less one is that entry's
        // index.
        made.last()->setProperty(kButtonIndex, made.size() - 1);
    }
    // value() gives null for -1 or any index past the end, so such a default or escape index sets
    // nothing.
    if (QAbstractButton* d = made.value(box.defaultButton))
        dialog->setDefaultButton(qobject_cast<QPushButton*>(d));
    if (QAbstractButton* e = made.value(box.escapeButton))
        dialog->setEscapeButton(e);

    // The box sizes itself to its text, and to its title only as measured
    // in its own font with little room beside it: a window manager then
    // cuts a short title ("错…示"). A row as wide as the title bar needs
    // holds it open; the box still grows for longer texts.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // For example, a title 100 pixels wide in bold gives 250; with margins of 11 on each side
        // the spacer asks for 228, unless that is more than half the screen's available width.
        int width = titleBarWidth(box.title, dialog->font());
        const QMargins margins = grid->contentsMargins();
        width -= margins.left() + margins.right();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            width = qMin(width, screen->availableGeometry().width() / 2);
        // In the buttons' row, across the whole box: no height is added.
        int row = grid->rowCount() - 1;
        if (const auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
            int column = 0, rowSpan = 0, columnSpan = 0;
            const int index = grid->indexOf(const_cast<QDialogButtonBox*>(buttons));
            if (index >= 0)
                grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        }
        // Zero height and Minimum policies: it asks for width only, across at least one column
        // even in an empty grid.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), row, 0, 1,
                      qMax(1, grid->columnCount()));
    }
    return dialog;
}

int MessageBoxes::chosenButton(const QMessageBox& dialog)
{
    const QAbstractButton* clicked = dialog.clickedButton();
    // No clicked button gives -1; otherwise the index that build() stored.
    return clicked ? clicked->property(kButtonIndex).toInt() : -1;
}

int MessageBoxes::execBox(const Box& box)
{
    // Owned here: the box is deleted when execBox returns, after its clicked button has been read.
    const std::unique_ptr<QMessageBox> dialog = build(box);
    // The result of exec() is not used; the clicked button decides.
    dialog->exec();
    return chosenButton(*dialog);
}

QString MessageBoxes::execFileDialog(const FileRequest& request)
{
    QFileDialog dialog(request.parent, request.caption, request.directory);
    // Any mode other than Save opens files.
    dialog.setAcceptMode(request.mode == FileRequest::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
    if (!request.nameFilter.isEmpty())
        dialog.setNameFilter(request.nameFilter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.selectFile.isEmpty())
        dialog.selectFile(request.selectFile);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty text if the accepted dialog selected nothing.
    return dialog.selectedFiles().value(0);
}
