#pragma once

#include "widgets/messageboxes.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <functional>

// Stands in for the real message boxes and file choosers while it lives:
// records what each would have shown and answers as scripted, so that no
// test waits in a modal dialog.
class MessageBoxRecorder : public MessageBoxes
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;

    // Answers for the next boxes, in order: the index of the button to
    // choose (-1: closed without one). Unscripted boxes take their default
    // button, or their first.
    void answer(int buttonIndex);
    // Answers for the next file choosers, in order; an empty text cancels.
    // Unscripted choosers are cancelled.
    void answerFile(const QString& path);

    // The button texts of a box; standard buttons by their enum name ("Ok").
    static QStringList buttonTexts(const Box& box);

    // Runs while each box is "open", before its answer is given: what a test
    // makes happen meanwhile (a show event, a device answering, ...).
    std::function<void(const Box&)> whileOpen;

    // When set, each box is also built as the console shows it, and shown
    // (not run: no loop of its own) while whileOpen runs, as `shown`. A
    // button chosen on it meanwhile (clicked, or by its key) is the answer,
    // before any scripted one.
    bool showRealBoxes = false;
    QMessageBox* shown = nullptr;
    // The real boxes' sizes as shown, in order.
    QList<QSize> shownSizes;

    QList<Box> boxes;
    QList<FileRequest> fileRequests;

protected:
    int execBox(const Box& box) override;
    QString execFileDialog(const FileRequest& request) override;

private:
    QList<int> m_answers;
    QStringList m_files;
};
