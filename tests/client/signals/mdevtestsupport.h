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

// Opens the cell's editor and types the text, leaving the editor open (and
// the table's cell as it was). Null when no editor opened.
inline QLineEdit* typeInCell(QWidget* dialog, int row, int column, const QString& text)
{
    QTableWidget* table = channelTable(dialog);
    const QModelIndex index = table->model()->index(row, column);
    table->setCurrentIndex(index);
    table->edit(index);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    if (editor)
        SignalTest::type(editor, text);
    return editor;
}

// Opens the cell's editor, types the text and moves on, which commits it.
inline bool editCell(QWidget* dialog, int row, int column, const QString& text)
{
    if (!typeInCell(dialog, row, column, text))
        return false;
    channelTable(dialog)->setCurrentIndex(QModelIndex());
    return true;
}

// A channel block as "name=number" per entry, read here byte by byte;
// "!" ends the list where the bytes do not hold a whole entry.
inline QStringList channels(const QByteArray& ext)
{
    QStringList out;
    int at = 0;
    auto word = [&ext](int pos) {
        const auto* p = reinterpret_cast<const unsigned char*>(ext.constData()) + pos;
        return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
    };
    while (at < ext.size()) {
        if (ext.size() - at < 4 || word(at) < 0 || ext.size() - at - 4 - word(at) < 4)
            return out << QStringLiteral("!");
        const int n = word(at);
        out << QStringLiteral("%1=%2").arg(QString::fromUtf8(ext.mid(at + 4, n))).arg(word(at + 4 + n));
        at += 8 + n;
    }
    return out;
}

// The block of "name=number" entries, written here byte by byte.
inline QByteArray block(const QStringList& entries)
{
    auto le32 = [](qint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char(quint32(v) >> (8 * i));
        return b;
    };
    QByteArray out;
    for (const QString& e : entries) {
        const int eq = e.lastIndexOf(QLatin1Char('='));
        const QByteArray name = e.left(eq).toUtf8();
        out += le32(name.size()) + name + le32(e.mid(eq + 1).toInt());
    }
    return out;
}

} // namespace MdevTest
