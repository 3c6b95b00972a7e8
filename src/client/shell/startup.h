#pragma once

#include <QString>

// What the program sets before its application object exists: scaling for
// high-DPI screens by the exact factor of the screen (150 % stays 1.5, not
// rounded to a whole number) and sharp pictures at that factor. The
// rounding policy is read while the application object is built, so it has
// no effect when set any later.
//
// Once it exists: Qt's own texts (file dialogs, standard buttons) in
// Chinese, as the rest of the console, and a log line naming the platform.
class Startup
{
public:
    Startup() = delete;

    static void prepare();
    // Installs Qt's Chinese translation (qtbase_zh_CN, from Qt's
    // translations folder); false, with a warning, when it is missing.
    static bool translate();
    // The platform the program was built for and runs on, as Qt's platform
    // macro names it: "Q_OS_WIN", "Q_OS_LINUX", "Q_OS_MACOS".
    static QString platform();
    // Writes platform() as a line of the start-up log.
    static void logPlatform();
};
