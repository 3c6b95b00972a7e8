/*
 * Builds and strictly parses the drag text for a device output. make adds 1 to the channel; parse
 * splits on "-" and ".", checks every part as 1 to 3 digits within range, and writes out only on
 * full success.
 */
#include "common/nodetext.h"

#include <QStringList>

namespace {

// A run of 1 to 3 decimal digits worth at most `top`, or -1.
int smallNumber(const QString& part, int top)
{
    if (part.isEmpty() || part.size() > 3)
        return -1;
    int value = 0;
    for (const QChar c : part) {
        // Signs, blanks and non-ASCII digits all fail here, so "+1" and " 7" are refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= top ? value : -1;
}

} // namespace

QString NodeText::make(const QString& ip, int channel)
{
    return QStringLiteral("%1-%2").arg(ip).arg(channel + 1);
}

bool NodeText::parse(const QString& text, QString* ip, int* channel)
{
    // The longest valid text is 15 address characters, "-" and 3 digits.
    if (text.size() > 19)
        return false;
    // More than one "-" gives more than two halves and is refused.
    const QStringList halves = text.split(QLatin1Char('-'));
    if (halves.size() != 2)
        return false;
    const QStringList parts = halves.at(0).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    QStringList plain;
    for (const QString& part : parts) {
        const int value = smallNumber(part, 255);
        if (value < 0)
            return false;
        plain << QString::number(value);
    }
    const int number = smallNumber(halves.at(1), 255);
    // Rejects both a bad channel (-1) and channel "0", since channels here start at 1.
    if (number < 1)
        return false;
    *ip = plain.join(QLatin1Char('.'));
    *channel = number - 1;
    return true;
}
