#pragma once

// Bounds what the C library's heap keeps. glibc gives threads arenas of
// their own, up to eight per core; every picture client is a thread, they are
// released and made anew on each return to the operation page, and the
// chunks live in each arena pin its pages, so resident memory climbs with
// every new arena. Elsewhere these calls do nothing.
class HeapMemory
{
public:
    HeapMemory() = delete;

    // Threads share a few arenas. Call it first thing in main, before any
    // thread allocates.
    static void limitArenas();
    // Hands the free pages of every arena back to the system. Costs a walk
    // of the heaps: call it after a burst of frees, not per allocation.
    static void releaseFreed();

    // The arenas allowed (the main one included).
    static constexpr int kArenas = 2;
};
