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
void* KMemSet(void* start, int value, size_t count)
{
    return std::memset(start, value, count);
}

void* MemCopy(void* destination, const void* source, size_t count)
{
    return std::memcpy(destination, source, count);
}

int KMemCmp(const void* first, const void* second, size_t count)
{
    if (count == 0)
        return 0;
    int result = std::memcmp(first, second, count);
    return (result > 0) - (result < 0);
}
