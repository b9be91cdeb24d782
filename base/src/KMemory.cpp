#include "KMemory.h"

#include "PlatFiles.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <utility>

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

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Up to this size the C library's heap keeps a freed block and hands it out
// again with its pages in place; above it the library maps fresh pages for
// every block.
constexpr size_t kMostFromHeap = size_t(32) << 20;

} // namespace

KPageBuffer::KPageBuffer(KPageBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_count(std::exchange(other.m_count, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
    , m_view(std::exchange(other.m_view, false))
{
}

KPageBuffer& KPageBuffer::operator=(KPageBuffer&& other) noexcept
{
    if (this != &other) {
        Destroy();
        m_data = std::exchange(other.m_data, nullptr);
        m_count = std::exchange(other.m_count, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
        m_view = std::exchange(other.m_view, false);
    }
    return *this;
}

bool KPageBuffer::Allocate(int32_t count)
{
    Destroy();
    if (count <= 0)
        return true;
    if (size_t(count) <= kMostFromHeap) {
        m_data = static_cast<uint8_t*>(K_MALLOC(size_t(count)));
    } else {
        size_t length = (size_t(count) + kHugePage - 1) & ~(kHugePage - 1);
        void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED) {
            // Advice only: without huge pages the block still works.
            madvise(pages, length, MADV_HUGEPAGE);
            m_data = static_cast<uint8_t*>(pages);
            m_mapped = length;
        }
    }
    if (!m_data)
        return false;
    m_count = count;
    return true;
}

void KPageBuffer::TakeFileView(void* view, int32_t count)
{
    Destroy();
    m_data = static_cast<uint8_t*>(view);
    m_count = count;
    m_view = true;
}

void KPageBuffer::Destroy()
{
    if (m_view)
        plat::ReleaseFileView(m_data, m_count);
    else if (m_mapped)
        munmap(m_data, m_mapped);
    else
        KFree(m_data);
    m_data = nullptr;
    m_count = 0;
    m_mapped = 0;
    m_view = false;
}
