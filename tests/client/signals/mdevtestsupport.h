#pragma once

// What the tests of the multi-function device dialog and the output signal
// page share: the dialog's channel table read and edited as the operator
// sees and edits it.

#include "signaltestsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTableWidget>

namespace MdevTest {

inline QTableWidget* channelTable(QWidget* dialog)
{
    return dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
}

// Each row as "number|name|channel"; an absent cell shows as "-".
inline QStringList rows(QWidget* dialog)
{
    const QTableWidget* table = channelTable(dialog);
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 3; ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            cells << (item ? item->text() : QStringLiteral("-"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Opens the cell's editor, types the text and moves on, which commits it.
inline bool editCell(QWidget* dialog, int row, int column, const QString& text)
{
    QTableWidget* table = channelTable(dialog);
    const QModelIndex index = table->model()->index(row, column);
    table->setCurrentIndex(index);
    table->edit(index);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    if (!editor)
        return false;
    SignalTest::type(editor, text);
    table->setCurrentIndex(QModelIndex());
    return true;
}

} // namespace MdevTest
