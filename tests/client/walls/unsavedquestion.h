#pragma once

// The question both wall pages ask before edits not yet sent to the server
// would be put away: its box as the recorder saw it.

#include "messageboxrecorder.h"

#include <QtTest>

inline void checkUnsavedQuestion(const MessageBoxes::Box& box, const QString& text)
{
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), (QStringList{"是(Y)", "否(N)", "取消"}));
    QCOMPARE(box.defaultButton, 0);
    QCOMPARE(box.escapeButton, 2);
}
