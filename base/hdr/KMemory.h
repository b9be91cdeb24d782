#pragma once
// The engine's memory routines. Every engine allocation goes through KMalloc,
// KRealloc and KFree so that the allocator can be swapped in one place; they
// add no header and no tracking of their own. A failed allocation returns null.

#include <cstddef>
#include <cstdint>
#include <cstring>

[[nodiscard]] void* KMalloc(size_t size, const char* sourceFile, int sourceLine);
[[nodiscard]] void* KRealloc(void* block, size_t size);
void KFree(void* block);

// Sets count bytes to value; returns start.
void* KMemSet(void* start, int value, size_t count);
// Copies count bytes forwards; the ranges must not overlap. Returns destination.
void* MemCopy(void* destination, const void* source, size_t count);
// 0 when equal, otherwise -1 or 1 by the first differing byte, compared unsigned.
int KMemCmp(const void* first, const void* second, size_t count);

// Whether the first length bytes of a and b are the same; both hold at
// least that many. The ranges are mostly some tens of bytes: compared in a
// few loads that overlap rather than by a call.
inline bool KSameBytes(const void* first, const void* second, size_t length)
{
    const auto* a = static_cast<const unsigned char*>(first);
    const auto* b = static_cast<const unsigned char*>(second);
    auto load8 = [](const unsigned char* at) {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    };
    if (length < 8) {
        for (size_t i = 0; i < length; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }
    for (size_t i = 0; i + 8 < length; i += 8) {
        if (load8(a + i) != load8(b + i))
            return false;
    }
    return load8(a + length - 8) == load8(b + length - 8);
}

// Starts fetching the line at address to be read. A prefetch the compiler
// keeps: g++ takes a function that does nothing but __builtin_prefetch for
// pure, and drops a call of it whose result goes unused, prefetches and all.
inline void KPrefetch(const void* address)
{
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
    asm volatile("" : : "r"(address));
#endif
}

// Starts fetching the line at address to be written. A plain prefetch
// brings a line another core holds modified in shared, and the write then
// asks that core again; this asks for the line to own at once. Processors
// without the instruction take it as a no-op; the compiler emits it only
// when told the processor has it, which the build does not.
inline void KPrefetchForWrite(const void* address)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}

#define K_MALLOC(size) KMalloc((size), __FILE__, __LINE__)

// count bytes of zeros, for a large table; freed with KFreeZeroed and the
// same count. Blocks the C library would map afresh (above 32 MB) come
// straight from the system, zero already, in pages it may back with huge
// pages: clearing that much fresh memory page by page cost a million-key
// table more than filling it. Smaller ones come from KMalloc and are cleared.
[[nodiscard]] void* KAllocZeroed(size_t count);
void KFreeZeroed(void* block, size_t count);

// A block for a whole file's bytes. Blocks the C library would map afresh
// each time (above 32 MB) come straight from the system in pages it may back
// with huge pages: filling that much fresh memory page by page costs more
// than reading the file into it. Smaller ones come from KMalloc, whose heap
// hands a freed block out again with its pages in place. Move-only; empty
// until Allocate.
class KPageBuffer {
public:
    KPageBuffer() = default;
    ~KPageBuffer() { Destroy(); }
    KPageBuffer(KPageBuffer&& other) noexcept;
    KPageBuffer& operator=(KPageBuffer&& other) noexcept;
    KPageBuffer(const KPageBuffer&) = delete;
    KPageBuffer& operator=(const KPageBuffer&) = delete;

    // Replaces the content with count bytes left as they are; false, with
    // the buffer empty, when there is no memory for them.
    [[nodiscard]] bool Allocate(int32_t count);
    // Replaces the content with a file view of count bytes (see
    // KFileReader::ViewWholeFile), released with the buffer.
    void TakeFileView(void* view, int32_t count);
    void Destroy();

    uint8_t* Data() const { return m_data; }
    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

private:
    uint8_t* m_data { nullptr };
    int32_t m_count { 0 };
    size_t m_mapped { 0 };  // bytes taken from the system; 0 when from KMalloc
    bool m_view { false };  // the bytes are a file view
};
