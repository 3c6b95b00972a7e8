#pragma once

// libsodium, started once for the whole process before its first use.
class SodiumLib
{
public:
    SodiumLib() = delete;

    // False (logged once) when the library cannot start.
    static bool ready();
};
