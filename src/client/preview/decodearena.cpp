#include "decodearena.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORANT_ARENA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMORANT_ARENA_ASAN 1
#endif
#ifdef VELMORANT_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {
// libjpeg-turbo's SIMD code wants 32-byte alignment, and reads and writes
// sample rows in whole vectors: rows are padded as its own manager pads them.
constexpr size_t Align = 64;
constexpr JDIMENSION RowSamplesStep = 64;
// Under the address checker a gap is left before each piece and the arena
// outside the pieces handed out is poisoned, as the heap's redzones would
// be: our own code reading or writing past a piece is reported.
#ifdef VELMORANT_ARENA_ASAN
constexpr size_t Redzone = Align;
#else
constexpr size_t Redzone = 0;
#endif

size_t roundedUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

size_t pageSize()
{
    static const size_t size = size_t(std::max(4096L, ::sysconf(_SC_PAGESIZE)));
    return size;
}
} // namespace

// A whole-image array that libjpeg asks for before the decode and reaches
// row band by row band. All of it is held in the arena.
struct DecodeArena::VirtualArray
{
    VirtualArray* next;
    bool blocks; // rows of JBLOCKs rather than samples
    bool preZero;
    JDIMENSION perRow;
    JDIMENSION rows;
    JDIMENSION maxAccess;
    JDIMENSION firstUndefinedRow;
    size_t bytesPerRow;
    void** rowPointers; // null until realized
};

DecodeArena::~DecodeArena()
{
    if (m_base) {
        ASAN_UNPOISON_MEMORY_REGION(m_base, m_reserved);
        ::munmap(m_base, m_reserved);
    }
}

bool DecodeArena::reserve(size_t bytes)
{
    bytes = roundedUp(std::max<size_t>(bytes, 1), pageSize());
    if (bytes <= m_reserved)
        return true;
    if (m_base) {
        ASAN_UNPOISON_MEMORY_REGION(m_base, m_reserved);
        ::munmap(m_base, m_reserved);
    }
    m_base = nullptr;
    m_reserved = 0;
    m_resident.store(0, std::memory_order_relaxed);
    m_stretchPeak = m_previousPeak = 0;
    // Address space only: pages become resident as they are touched.
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return false;
    m_base = static_cast<char*>(base);
    m_reserved = bytes;
    return true;
}

void DecodeArena::touchPages(void* data, size_t bytes)
{
    volatile char* page = static_cast<char*>(data);
    for (size_t at = 0; at < bytes; at += pageSize())
        page[at] = 0;
}

size_t DecodeArena::makeResident(size_t bytes)
{
    bytes = std::min(roundedUp(bytes, pageSize()), m_reserved);
    m_madeFor = std::max(m_madeFor, bytes);
    const size_t resident = m_resident.load(std::memory_order_relaxed);
    if (bytes <= resident)
        return 0;
    touchPages(m_base + resident, bytes - resident);
    m_resident.store(bytes, std::memory_order_relaxed);
    return bytes - resident;
}

void DecodeArena::keep(long long nowMs, long long keepMs)
{
    // The pieces are all back.
    ASAN_UNPOISON_MEMORY_REGION(m_base, m_reserved);
    // Pages the decode touched past what was made resident for it.
    size_t resident = std::max(m_resident.load(std::memory_order_relaxed),
                               std::min(roundedUp(m_used, pageSize()), m_reserved));
    if (m_stretchStartMs < 0 || nowMs - m_stretchStartMs >= keepMs) {
        m_previousPeak = m_stretchStartMs >= 0 && nowMs - m_stretchStartMs < 2 * keepMs ? m_stretchPeak : 0;
        m_stretchPeak = 0;
        m_stretchStartMs = nowMs;
    }
    // What the decode was given counts as what it needed: the next one of
    // the same frame asks for as much again.
    m_stretchPeak = std::max({m_stretchPeak, m_used, m_madeFor});
    // Counted once: a decode that ends before it takes any memory (a frame
    // refused at its header) must not count this one's again.
    m_madeFor = 0;
    m_used = 0;
    const size_t kept = roundedUp(std::max(m_stretchPeak, m_previousPeak), pageSize());
    if (resident > kept) {
        ::madvise(m_base + kept, resident - kept, MADV_DONTNEED);
        resident = kept;
    }
    m_resident.store(resident, std::memory_order_relaxed);
}

void DecodeArena::release()
{
    ASAN_UNPOISON_MEMORY_REGION(m_base, m_reserved);
    const size_t resident = m_resident.load(std::memory_order_relaxed);
    if (resident > 0)
        ::madvise(m_base, resident, MADV_DONTNEED);
    m_resident.store(0, std::memory_order_relaxed);
    m_madeFor = 0;
    m_used = 0;
    m_stretchPeak = m_previousPeak = 0;
    m_stretchStartMs = -1;
}

void DecodeArena::install(j_decompress_ptr info, size_t capacity, Overflow overflow)
{
    m_capacity = std::min(capacity, m_reserved);
    m_used = 0;
    m_overflow = overflow;
    m_manager = Manager();
    jpeg_memory_mgr& pub = m_manager.pub;
    pub.alloc_small = allocSmall;
    pub.alloc_large = allocLarge;
    pub.alloc_sarray = allocSarray;
    pub.alloc_barray = allocBarray;
    pub.request_virt_sarray = requestVirtSarray;
    pub.request_virt_barray = requestVirtBarray;
    pub.realize_virt_arrays = realizeVirtArrays;
    pub.access_virt_sarray = accessVirtSarray;
    pub.access_virt_barray = accessVirtBarray;
    pub.free_pool = freePool;
    pub.self_destruct = selfDestruct;
    pub.max_memory_to_use = long(std::min<size_t>(m_capacity, size_t(LONG_MAX)));
    pub.max_alloc_chunk = long(std::min<size_t>(m_capacity, size_t(LONG_MAX)));
    m_manager.original = info->mem;
    m_manager.arena = this;
    info->mem = &m_manager.pub;
    ASAN_POISON_MEMORY_REGION(m_base, m_reserved);
}

DecodeArena& DecodeArena::of(j_common_ptr info)
{
    return *reinterpret_cast<Manager*>(info->mem)->arena;
}

void* DecodeArena::take(j_common_ptr info, size_t bytes)
{
    const size_t start = roundedUp(m_used + Redzone, Align);
    if (bytes > m_capacity || start > m_capacity - bytes) {
        const size_t wanted = bytes > m_capacity ? bytes : start + bytes;
        m_overflow(info, wanted); // does not return
    }
    m_used = start + bytes;
    ASAN_UNPOISON_MEMORY_REGION(m_base + start, bytes);
    return m_base + start;
}

void* DecodeArena::allocSmall(j_common_ptr info, int pool, size_t bytes)
{
    if (pool < 0 || pool >= JPOOL_NUMPOOLS)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    return of(info).take(info, bytes);
}

void* DecodeArena::allocLarge(j_common_ptr info, int pool, size_t bytes)
{
    return allocSmall(info, pool, bytes);
}

JSAMPARRAY DecodeArena::allocSarray(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows)
{
    const size_t perRow = roundedUp(size_t(samplesPerRow), RowSamplesStep) * sizeof(JSAMPLE);
    auto* pointers = static_cast<JSAMPARRAY>(allocSmall(info, pool, size_t(rows) * sizeof(JSAMPROW)));
    auto* row = static_cast<JSAMPROW>(allocSmall(info, pool, perRow * rows));
    for (JDIMENSION i = 0; i < rows; ++i, row += perRow)
        pointers[i] = row;
    return pointers;
}

JBLOCKARRAY DecodeArena::allocBarray(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows)
{
    auto* pointers = static_cast<JBLOCKARRAY>(allocSmall(info, pool, size_t(rows) * sizeof(JBLOCKROW)));
    auto* row = static_cast<JBLOCKROW>(allocSmall(info, pool, size_t(blocksPerRow) * rows * sizeof(JBLOCK)));
    for (JDIMENSION i = 0; i < rows; ++i, row += blocksPerRow)
        pointers[i] = row;
    return pointers;
}

namespace {
template <typename Array>
Array* requestVirtual(j_common_ptr info, int pool, boolean preZero, bool blocks, JDIMENSION perRow, JDIMENSION rows,
                      JDIMENSION maxAccess, Array*& list)
{
    // As libjpeg's own manager: whole-image arrays belong to the image.
    if (pool != JPOOL_IMAGE)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    auto* array = static_cast<Array*>((*info->mem->alloc_small)(info, pool, sizeof(Array)));
    *array = Array{list, blocks, preZero != FALSE, perRow, rows, maxAccess, 0, 0, nullptr};
    list = array;
    return array;
}
} // namespace

jvirt_sarray_ptr DecodeArena::requestVirtSarray(j_common_ptr info, int pool, boolean preZero,
                                                JDIMENSION samplesPerRow, JDIMENSION rows, JDIMENSION maxAccess)
{
    Manager& m = *reinterpret_cast<Manager*>(info->mem);
    return reinterpret_cast<jvirt_sarray_ptr>(
        requestVirtual(info, pool, preZero, false, samplesPerRow, rows, maxAccess, m.arrays));
}

jvirt_barray_ptr DecodeArena::requestVirtBarray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                                JDIMENSION rows, JDIMENSION maxAccess)
{
    Manager& m = *reinterpret_cast<Manager*>(info->mem);
    return reinterpret_cast<jvirt_barray_ptr>(
        requestVirtual(info, pool, preZero, true, blocksPerRow, rows, maxAccess, m.arrays));
}

void DecodeArena::realizeVirtArrays(j_common_ptr info)
{
    // Always in memory, within the capacity: there is no backing store.
    Manager& m = *reinterpret_cast<Manager*>(info->mem);
    for (VirtualArray* array = m.arrays; array; array = array->next) {
        if (array->rowPointers)
            continue;
        if (array->blocks) {
            array->rowPointers = reinterpret_cast<void**>(allocBarray(info, JPOOL_IMAGE, array->perRow, array->rows));
            array->bytesPerRow = size_t(array->perRow) * sizeof(JBLOCK);
        } else {
            array->rowPointers = reinterpret_cast<void**>(allocSarray(info, JPOOL_IMAGE, array->perRow, array->rows));
            array->bytesPerRow = size_t(array->perRow) * sizeof(JSAMPLE);
        }
    }
}

namespace {
// As libjpeg's own manager: rows are defined in order as they are written;
// those of a pre-zeroed array are zeroed as they are first reached, since
// the arena holds what earlier decodes left; reading undefined rows of any
// other array is a fault.
template <typename Array>
void** accessVirtual(j_common_ptr info, Array* array, JDIMENSION firstRow, JDIMENSION rows, boolean writable)
{
    const JDIMENSION endRow = firstRow + rows;
    if (endRow > array->rows || endRow < firstRow || rows > array->maxAccess || !array->rowPointers)
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    if (array->firstUndefinedRow < endRow) {
        JDIMENSION undefinedRow = array->firstUndefinedRow;
        if (undefinedRow < firstRow) {
            if (writable) // a writer skipped rows
                ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
            undefinedRow = firstRow; // a reader may read ahead
        }
        if (writable)
            array->firstUndefinedRow = endRow;
        if (array->preZero) {
            for (JDIMENSION row = undefinedRow; row < endRow; ++row)
                std::memset(array->rowPointers[row], 0, array->bytesPerRow);
        } else if (!writable) {
            ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
        }
    }
    return array->rowPointers + firstRow;
}
} // namespace

JSAMPARRAY DecodeArena::accessVirtSarray(j_common_ptr info, jvirt_sarray_ptr array, JDIMENSION firstRow,
                                         JDIMENSION rows, boolean writable)
{
    return reinterpret_cast<JSAMPARRAY>(
        accessVirtual(info, reinterpret_cast<VirtualArray*>(array), firstRow, rows, writable));
}

JBLOCKARRAY DecodeArena::accessVirtBarray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION firstRow,
                                          JDIMENSION rows, boolean writable)
{
    return reinterpret_cast<JBLOCKARRAY>(
        accessVirtual(info, reinterpret_cast<VirtualArray*>(array), firstRow, rows, writable));
}

void DecodeArena::freePool(j_common_ptr info, int pool)
{
    if (pool < 0 || pool >= JPOOL_NUMPOOLS)
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    // The pieces come back when the decompressor is destroyed; the image's
    // arrays are forgotten now, as libjpeg's own manager forgets them.
    if (pool == JPOOL_IMAGE)
        reinterpret_cast<Manager*>(info->mem)->arrays = nullptr;
}

void DecodeArena::selfDestruct(j_common_ptr info)
{
    Manager& m = *reinterpret_cast<Manager*>(info->mem);
    m.arrays = nullptr;
    // What jpeg_create_decompress allocated goes with libjpeg's own manager.
    info->mem = m.original;
    (*info->mem->self_destruct)(info);
}
