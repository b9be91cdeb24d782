#include "KMap.h"

#include <string_view>
#include <unordered_map>

uint32_t HashString(const char* text)
{
    uint32_t hash = 0;
    for (const char* c = text; *c; ++c) {
        // Bytes from 0x80 up count as negative, so GBK text hashes unlike ELF.
        hash = (hash << 4) + uint32_t(int32_t(int8_t(*c)));
        uint32_t top = hash & 0xF0000000u;
        if (top)
            hash ^= top ^ (top >> 24);
    }
    return hash;
}

struct KMapFastIndex::Table {
    std::unordered_map<std::string_view, void*> nodes;
};

KMapFastIndex::KMapFastIndex()
    : m_table(new Table())
{
}

KMapFastIndex::~KMapFastIndex()
{
    delete m_table;
}

void* KMapFastIndex::Find(const char* key) const
{
    auto found = m_table->nodes.find(std::string_view(key));
    return found == m_table->nodes.end() ? nullptr : found->second;
}

void KMapFastIndex::Set(const char* key, void* node)
{
    // The stored key must be the text of the node now found: erase first, so
    // that it never points into an older node that may go.
    m_table->nodes.erase(std::string_view(key));
    m_table->nodes.emplace(std::string_view(key), node);
}

void KMapFastIndex::Erase(const char* key)
{
    m_table->nodes.erase(std::string_view(key));
}

void KMapFastIndex::Clear()
{
    m_table->nodes.clear();
}
