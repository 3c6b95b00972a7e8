#pragma once

#include <QString>
#include <Qt>

// A name an operator types for what the data server keeps: a signal, a
// group, a wall, a device, a user. The blanks around it are no part of it:
// a list does not show them, and two names that differ only by them read
// the same there. Blanks are the characters QChar::isSpace() takes: spaces
// and tabs, the full-width space U+3000 and the no-break space U+00A0 among
// them.
class TypedName
{
public:
    TypedName() = delete;

    // The name as it is stored: the text without the blanks around it.
    // Empty when the text holds nothing else, so that the dialog refuses it
    // as it refuses an empty name.
    static QString stored(const QString& typed);

    // Whether two names read the same in a list. Both sides lose their
    // blanks first: a name stored with blanks before they were cut still
    // counts as the name it shows.
    static bool same(const QString& a, const QString& b, Qt::CaseSensitivity cs = Qt::CaseSensitive);
};
