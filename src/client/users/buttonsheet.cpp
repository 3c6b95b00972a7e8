/*
 * Builds one Qt style sheet from an "r, g, b" text. The base colour comes first, then the same
 * colour at 0.65 alpha on hover, then the optional grey-disabled and dark-text rules.
 */
#include "users/buttonsheet.h"

QString ButtonSheet::of(const char* rgb, Text text, Disabled disabled)
{
    QString sheet = QStringLiteral("QPushButton{background-color: rgb(%1);}"
                                   "QPushButton:hover{background-color: rgba(%1,0.65);}")
                        .arg(QLatin1String(rgb));
    if (disabled == Disabled::Grey)
        sheet += QStringLiteral("QPushButton:disabled{background-color: rgb(163,163,163);}");
    if (text == Text::Dark)
        sheet += QStringLiteral("QPushButton:enabled{color: rgb(30, 30, 30);}");
    return sheet;
}
