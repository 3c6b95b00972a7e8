#include "widgets/messageboxes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace {
MessageBoxes* g_current = nullptr;
}

MessageBoxes* MessageBoxes::instance()
{
    static MessageBoxes real;
    return g_current ? g_current : &real;
}

void MessageBoxes::set(MessageBoxes* boxes)
{
    g_current = boxes;
}

int MessageBoxes::ask(const Box& box)
{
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
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        if (!(buttons & mask))
            continue;
        const auto standard = QMessageBox::StandardButton(mask);
        if (standard == defaultButton)
            box.defaultButton = box.buttons.size();
        box.buttons.append({QString(), QMessageBox::InvalidRole, standard});
    }
    const int chosen = ask(box);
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
    return instance()->execFileDialog(request);
}

QString MessageBoxes::chooseExistingFile(const FileRequest& request)
{
    for (;;) {
        const QString path = chooseFile(request);
        if (path.isEmpty() || QFileInfo::exists(path))
            return path;
        missingFile(request.parent, path);
    }
}

int MessageBoxes::execBox(const Box& box)
{
    QMessageBox dialog(box.icon, box.title, box.text, QMessageBox::NoButton, box.parent);
    QList<QAbstractButton*> made;
    for (const Button& b : box.buttons) {
        if (b.standard != QMessageBox::NoButton)
            made.append(dialog.addButton(b.standard));
        else
            made.append(dialog.addButton(b.text, b.role));
    }
    if (QAbstractButton* d = made.value(box.defaultButton))
        dialog.setDefaultButton(qobject_cast<QPushButton*>(d));
    if (QAbstractButton* e = made.value(box.escapeButton))
        dialog.setEscapeButton(e);
    dialog.exec();
    return made.indexOf(dialog.clickedButton());
}

QString MessageBoxes::execFileDialog(const FileRequest& request)
{
    QFileDialog dialog(request.parent, request.caption, request.directory);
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
    return dialog.selectedFiles().value(0);
}
