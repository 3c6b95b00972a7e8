#pragma once

// What the program sets before its application object exists: scaling for
// high-DPI screens by the exact factor of the screen (150 % stays 1.5, not
// rounded to a whole number) and sharp pictures at that factor. The
// rounding policy is read while the application object is built, so it has
// no effect when set any later.
class Startup
{
public:
    Startup() = delete;

    static void prepare();
};
