/*
 * Sets quiet offscreen defaults in the environment and gates network benchmarks on the namespace
 * marker variable.
 */
#include "benchenv.h"

#include <QByteArray>

#include <cstdio>

namespace BenchEnv {

void quietOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool insidePrivateNetwork(const char* bench, const char* what)
{
    // Only the exact value "1" counts; an unset or other value refuses.
    if (qgetenv("VELMORANT_NETNS") == "1")
        return true;
    std::fprintf(stderr, "%s %s: run it inside the private network namespace\n", bench, what);
    return false;
}

} // namespace BenchEnv
