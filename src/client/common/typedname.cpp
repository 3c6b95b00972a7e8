/*
 * Stored names are trimmed text, and two names compare equal after both are trimmed.
 */
#include "common/typedname.h"

QString TypedName::stored(const QString& typed)
{
    return typed.trimmed();
}

bool TypedName::same(const QString& a, const QString& b, Qt::CaseSensitivity cs)
{
    return stored(a).compare(stored(b), cs) == 0;
}
