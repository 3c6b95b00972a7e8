/*
 * Joins a dialog title and the name of the record it shows with a full-width colon. Names are cut
 * to MaxNameChars, and several names are capped at MaxNames followed by a total.
 */
#include "common/recordtitle.h"

namespace {
QString shortened(const QString& name)
{
    if (name.size() <= RecordTitle::MaxNameChars)
        return name;
    // A 45-character name becomes its first 39 characters plus "…", 40 in all.
    return name.left(RecordTitle::MaxNameChars - 1) + QChar(0x2026);
}
} // namespace

QString RecordTitle::of(const QString& title, const QString& name)
{
    return title + QStringLiteral("：") + shortened(name);
}

QString RecordTitle::ofSeveral(const QString& title, const QStringList& names, const QString& countWord)
{
    if (names.isEmpty())
        return title;
    QStringList shown;
    for (const QString& name : names.mid(0, MaxNames))
        shown << shortened(name);
    QString text = shown.join(QStringLiteral("、"));
    // Five names with countWord "台" show three names, then "等5台".
    if (names.size() > MaxNames)
        text += QStringLiteral("等%1%2").arg(names.size()).arg(countWord);
    return title + QStringLiteral("：") + text;
}
