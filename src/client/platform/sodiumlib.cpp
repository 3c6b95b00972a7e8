#include "platform/sodiumlib.h"

#include "common/logging.h"

#include <QDebug>

#include <sodium.h>

bool SodiumLib::ready()
{
    // sodium_init() is safe to call from several threads at once.
    static const bool ok = [] {
        const bool started = sodium_init() >= 0;
        if (!started)
            qCWarning(lcPlatform) << "libsodium cannot start";
        return started;
    }();
    return ok;
}
