#pragma once

#include <QString>

// The style sheet of the users pages' coloured buttons: the colour, lighter
// while hovered; on a light colour the console's white text would not
// read, so it is dark there.
class ButtonSheet
{
public:
    ButtonSheet() = delete;

    enum class Text { Light, Dark };
    enum class Disabled { AsIs, Grey };

    // `rgb` is "r, g, b".
    static QString of(const char* rgb, Text text = Text::Light, Disabled disabled = Disabled::Grey);
};
