#pragma once

// Maps the forms' font families "微软雅黑" and "微软雅黑 Light" to the
// Chinese font installed on this system, through fontconfig aliases that
// ship inside the program (resources/fonts/velmorant-fonts.conf).
class FontAliases
{
public:
    FontAliases() = delete;

    // Call before the first font lookup, best before the application
    // object exists. False, with a log line, when fontconfig refused them.
    static bool install();
};
