#pragma once
// What the process's allocator holds: the bytes handed out and not freed,
// from the C library's own figures, or the address sanitizer's when it
// stands in for the C library's heap.

#include <cstdint>

namespace plat {

uint64_t HeapBytesInUse();

// The resident size of the process in bytes (0 when it cannot be read).
uint64_t ResidentBytes();

} // namespace plat
