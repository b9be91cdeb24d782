#pragma once
// Bytes laid at the very end of a readable page, with an unreadable page
// behind them: a reader that steps past the bytes faults at once, even one
// the sanitizers do not see into (a system library).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

class GuardedBytes {
public:
    explicit GuardedBytes(std::string_view bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_readable = (bytes.size() + page - 1) / page * page;
        if (m_readable == 0)
            m_readable = page;
        void* base = mmap(nullptr, m_readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED || mprotect(static_cast<char*>(base) + m_readable, page, PROT_NONE) != 0)
            std::abort();
        m_base = static_cast<char*>(base);
        m_data = m_base + m_readable - bytes.size();
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(m_base, m_readable + size_t(sysconf(_SC_PAGESIZE))); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const char* Data() const { return m_data; }

private:
    char* m_base { nullptr };
    char* m_data { nullptr };
    size_t m_readable { 0 };
};
