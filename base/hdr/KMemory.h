#pragma once
// The engine's memory routines. Every engine allocation goes through KMalloc,
// KRealloc and KFree so that the allocator can be swapped in one place; they
// add no header and no tracking of their own. A failed allocation returns null.

#include <cstddef>

[[nodiscard]] void* KMalloc(size_t size, const char* sourceFile, int sourceLine);
[[nodiscard]] void* KRealloc(void* block, size_t size);
void KFree(void* block);

// Sets count bytes to value; returns start.
void* KMemSet(void* start, int value, size_t count);
// Copies count bytes forwards; the ranges must not overlap. Returns destination.
void* MemCopy(void* destination, const void* source, size_t count);
// 0 when equal, otherwise -1 or 1 by the first differing byte, compared unsigned.
int KMemCmp(const void* first, const void* second, size_t count);

#define K_MALLOC(size) KMalloc((size), __FILE__, __LINE__)
