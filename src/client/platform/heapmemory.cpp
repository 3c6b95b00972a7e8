/*
 * Two glibc heap controls, compiled to empty bodies elsewhere.
 */
#include "heapmemory.h"

#include "common/logging.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapMemory::limitArenas()
{
#if defined(__GLIBC__)
    // mallopt returns 1 on success.
    if (mallopt(M_ARENA_MAX, kArenas) != 1)
        qCWarning(lcPlatform) << "the C library refused a limit of" << kArenas << "heap arenas";
#endif
}

void HeapMemory::releaseFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
