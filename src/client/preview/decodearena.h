#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio> // jpeglib.h needs size_t and FILE first

#include <jpeglib.h>

// The working memory of one decode at a time, kept from one decode to the
// next. Fresh memory costs the kernel a fault per page on its first touch
// (some 135 ms of the thread's time for 49 MiB on a loaded machine), which
// would count against a decode's time limit; memory kept resident costs
// nothing the next time, so a steady stream of large frames pays once.
//
// A decode takes all of libjpeg's allocations from the arena: install()
// replaces the memory manager of a decompressor by one that hands out
// pieces of the arena, up to a capacity, and frees them all at once when
// the decompressor is destroyed. What jpeg_create_decompress allocated stays
// with libjpeg's own manager, and so does what jpeg_read_header allocated
// before install(): both are destroyed with the decompressor.
//
// Memory that recent decodes no longer needed is given back (keep()), so
// that one large frame does not leave its arena large for good.
class DecodeArena
{
public:
    // Called when an allocation would take the arena past its capacity, with
    // the bytes the decode asked for in all; must not return.
    using Overflow = void (*)(j_common_ptr info, size_t wanted);

    DecodeArena() = default;
    ~DecodeArena();
    DecodeArena(const DecodeArena&) = delete;
    DecodeArena& operator=(const DecodeArena&) = delete;

    // Address space for `bytes` at least; nothing is resident that was not
    // before. False when the system gives none.
    bool reserve(size_t bytes);
    // The first `bytes` (at most the reservation) are made resident now,
    // before a decode's time starts. Returns the bytes touched for the
    // first time.
    size_t makeResident(size_t bytes);
    // Bytes resident in the arena; read from any thread.
    size_t resident() const { return m_resident.load(std::memory_order_relaxed); }
    // Writes a byte in each page of `bytes` at `data`, so that the kernel
    // maps them now.
    static void touchPages(void* data, size_t bytes);

    // Takes over the memory manager of `info`, its header read, for one
    // decode of at most `capacity` bytes.
    void install(j_decompress_ptr info, size_t capacity, Overflow overflow);

    // After a decode, at `nowMs` of a monotonic clock: keeps resident what
    // the decodes of the last `keepMs` or so needed, and gives back the rest.
    void keep(long long nowMs, long long keepMs);
    // Gives back everything resident.
    void release();

private:
    struct VirtualArray;
    // The manager that install() puts in place; its callbacks find the arena
    // through it.
    struct Manager
    {
        jpeg_memory_mgr pub; // first: libjpeg sees its address as info->mem
        jpeg_memory_mgr* original = nullptr;
        DecodeArena* arena = nullptr;
        VirtualArray* arrays = nullptr; // the whole-image arrays requested
    };

    // A piece of the arena, aligned for libjpeg's SIMD code; Overflow past
    // the capacity.
    void* take(j_common_ptr info, size_t bytes);
    static DecodeArena& of(j_common_ptr info);

    static void* allocSmall(j_common_ptr info, int pool, size_t bytes);
    static void* allocLarge(j_common_ptr info, int pool, size_t bytes);
    static JSAMPARRAY allocSarray(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows);
    static JBLOCKARRAY allocBarray(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows);
    static jvirt_sarray_ptr requestVirtSarray(j_common_ptr info, int pool, boolean preZero, JDIMENSION samplesPerRow,
                                              JDIMENSION rows, JDIMENSION maxAccess);
    static jvirt_barray_ptr requestVirtBarray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                              JDIMENSION rows, JDIMENSION maxAccess);
    static void realizeVirtArrays(j_common_ptr info);
    static JSAMPARRAY accessVirtSarray(j_common_ptr info, jvirt_sarray_ptr array, JDIMENSION firstRow,
                                       JDIMENSION rows, boolean writable);
    static JBLOCKARRAY accessVirtBarray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION firstRow,
                                        JDIMENSION rows, boolean writable);
    static void freePool(j_common_ptr info, int pool);
    static void selfDestruct(j_common_ptr info);

    char* m_base = nullptr;
    size_t m_reserved = 0;
    // From m_base on. Written by the decoding thread, and by release() from
    // another while the arena is idle; read by any.
    std::atomic<size_t> m_resident{0};
    size_t m_capacity = 0; // of the decode under way
    size_t m_used = 0;     // by the decode under way
    size_t m_madeFor = 0;  // made resident for the decode under way
    Overflow m_overflow = nullptr;
    Manager m_manager;
    // The most the decodes of the present and the previous stretch of
    // keepMs took, and when the present one began.
    size_t m_stretchPeak = 0;
    size_t m_previousPeak = 0;
    long long m_stretchStartMs = -1;
};
