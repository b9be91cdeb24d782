/*
 * Measures the process's memory in two ways that need not agree: bytes the heap has handed out,
 * and pages that are in RAM.
 */
#include "PlatMemory.h"

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The sanitizer replaces malloc, so the C library's own counters would miss its blocks.
#define TALVOR_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALVOR_HEAP_FROM_SANITIZER 1
#endif

#ifdef TALVOR_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace plat {

uint64_t HeapBytesInUse()
{
#ifdef TALVOR_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    // The arenas' blocks in use and the blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
#endif
}

// The second field of statm counts resident pages: 1000 pages of 4096 bytes give 4096000. Returns
// 0 when it cannot be read.
uint64_t ResidentBytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    return read ? resident * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace plat
