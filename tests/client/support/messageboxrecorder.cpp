/*
 * Implements the recorder by making itself the active MessageBoxes for as long as it lives. Each
 * box or file-chooser request then reaches execBox or execFileDialog, which log the request and
 * answer it from the scripted queues.
 */
#include "messageboxrecorder.h"

#include <QMetaEnum>

MessageBoxRecorder::MessageBoxRecorder()
{
    MessageBoxes::set(this);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageBoxes::set(nullptr);
}

void MessageBoxRecorder::answer(int buttonIndex)
{
    m_answers.append(buttonIndex);
}

void MessageBoxRecorder::answerFile(const QString& path)
{
    m_files.append(path);
}

QStringList MessageBoxRecorder::buttonTexts(const Box& box)
{
    const QMetaEnum names = QMetaEnum::fromType<QMessageBox::StandardButtons>();
    QStringList texts;
    for (const Button& b : box.buttons)
        texts << (b.standard != QMessageBox::NoButton ? QString::fromLatin1(names.valueToKey(b.standard))
                                                      : b.text);
    return texts;
}

int MessageBoxRecorder::execBox(const Box& box)
{
    boxes.append(box);
    std::unique_ptr<QMessageBox> real;
    if (showRealBoxes) {
        real = build(box);
        real->show();
        shownSizes.append(real->size());
        shown = real.get();
    }
    if (whileOpen)
        whileOpen(box);
    // Cleared here because `real` is destroyed on return, and `shown` would otherwise point at a
    // deleted box.
    shown = nullptr;
    // Answers are tried in this order: a button chosen on the real box during whileOpen, the next
    // scripted index, the box's default button, then 0. A box with no buttons and nothing scripted
    // gives -1.
    if (real && real->clickedButton())
        return chosenButton(*real);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    if (box.defaultButton >= 0)
        return box.defaultButton;
    return box.buttons.isEmpty() ? -1 : 0;
}

QString MessageBoxRecorder::execFileDialog(const FileRequest& request)
{
    fileRequests.append(request);
    return m_files.isEmpty() ? QString() : m_files.takeFirst();
}
