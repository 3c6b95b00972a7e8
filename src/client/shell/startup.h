#pragma once

// What the program sets before its application object exists: scaling for
// high-DPI screens by the exact factor of the screen (150 % stays 1.5, not
// rounded to a whole number) and sharp pictures at that factor. The
// rounding policy is read while the application object is built, so it has
// no effect when set any later.
//
// Once it exists: Qt's own texts (file dialogs, standard buttons) in
// Chinese, as the rest of the console.
class Startup
{
public:
    Startup() = delete;

    static void prepare();
    // Installs Qt's Chinese translation (qtbase_zh_CN, from Qt's
    // translations folder); false, with a warning, when it is missing.
    static bool translate();
};
