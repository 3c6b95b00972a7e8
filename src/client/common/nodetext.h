#pragma once

#include <QString>

// The text that names one video output of a device while it is dragged
// from the node list into a wall's grid: the device's IPv4 address, "-" and
// the output's channel counted from 1 ("10.0.0.7-2"). Drops may come from
// any program, so the reader takes nothing but that form.
class NodeText
{
public:
    // `channel` counted from 0, as a wall cell stores it.
    static QString make(const QString& ip, int channel);

    // A dotted IPv4 address of four decimal parts 0 to 255, "-" and a
    // channel of 1 to 255; nothing before, between or after. On success
    // `ip` is the address written plainly (no leading zeros) and `channel`
    // the channel counted from 0 (0 to 254). Anything else is refused and
    // leaves both untouched.
    static bool parse(const QString& text, QString* ip, int* channel);
};
