#include "KMemory.h"

#include <cstdlib>
#include <cstring>

void* KMalloc(size_t size, const char*, int)
{
    return std::malloc(size);
}

void* KRealloc(void* block, size_t size)
{
    return std::realloc(block, size);
}

void KFree(void* block)
{
    std::free(block);
}

// The C library's routines already fill and copy by whole words and finish
// with the odd bytes, which is all these need to do.
// A count of 0 touches nothing, so callers may pass the null block of an
// empty array with it (the C library's routines do not allow that).
void* KMemSet(void* start, int value, size_t count)
{
    if (count == 0)
        return start;
    return std::memset(start, value, count);
}

void* MemCopy(void* destination, const void* source, size_t count)
{
    if (count == 0)
        return destination;
    return std::memcpy(destination, source, count);
}

int KMemCmp(const void* first, const void* second, size_t count)
{
    if (count == 0)
        return 0;
    int result = std::memcmp(first, second, count);
    return (result > 0) - (result < 0);
}
