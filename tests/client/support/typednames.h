#pragma once

// The names an operator types in a hurry, for the tests of every dialog in
// which something is named: texts of blanks alone, refused as an empty name
// is, and names with blanks around them, stored without them. Blanks are
// spaces, tabs, full-width spaces (U+3000) and no-break spaces (U+00A0).

#include <QList>
#include <QString>

namespace TypedNames {

struct Case
{
    const char* tag;
    QString typed;
    QString stored; // empty: refused as an empty name
};

inline QList<Case> blanks()
{
    return {{"spaces", QStringLiteral("   "), QString()},
            {"a tab", QStringLiteral("\t"), QString()},
            {"a full-width space", QStringLiteral("\u3000"), QString()},
            {"a no-break space", QStringLiteral("\u00a0"), QString()},
            {"every kind of blank", QStringLiteral(" \t\u3000\u00a0 "), QString()}};
}

// `name` with blanks around it; a blank inside stays.
inline QList<Case> padded(const QString& name)
{
    const QString inside = name.left(1) + QLatin1Char(' ') + name.mid(1);
    return {{"spaces around", QStringLiteral(" ") + name + QStringLiteral("  "), name},
            {"a tab and a full-width space around", QStringLiteral("\t") + name + QStringLiteral("\u3000"), name},
            {"no-break spaces around, a blank inside", QStringLiteral("\u00a0") + inside + QStringLiteral("\u00a0"),
             inside}};
}

inline QList<Case> all(const QString& name)
{
    return blanks() + padded(name);
}

} // namespace TypedNames
