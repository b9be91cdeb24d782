#include "KMap.h"

#include <cstring>
#include <vector>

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

namespace {

// Keys are texts without their length. They are hashed eight bytes at a
// time: a byte at a time, the multiplications of a long name queue up
// behind each other.
uint64_t HashText(const char* text)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    size_t length = std::strlen(text);
    uint64_t hash = length * kMultiplier;
    for (; length >= 8; length -= 8, text += 8) {
        uint64_t word;
        std::memcpy(&word, text, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
    }
    if (length > 0) {
        uint64_t word = 0;
        std::memcpy(&word, text, length);
        hash = (hash ^ word) * kMultiplier;
    }
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 32);
}

// A slot's key: null while never used, kErased once its entry was erased.
const char* const kErased = reinterpret_cast<const char*>(1);
constexpr size_t kFirstCapacity = 64;

} // namespace

// Open addressing with the full hash in each slot, so a probe reads the key
// text (elsewhere on the heap) only when the hashes already agree.
struct KMapFastIndex::Table {
    struct Slot {
        uint64_t hash;
        const char* key;
        void* node;
    };

    std::vector<Slot> slots = std::vector<Slot>(kFirstCapacity);
    size_t live { 0 };
    size_t erased { 0 };

    size_t Mask() const { return slots.size() - 1; }

    Slot* Lookup(const char* key, uint64_t hash)
    {
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& slot = slots[i];
            if (!slot.key)
                return nullptr;
            if (slot.hash == hash && slot.key != kErased && std::strcmp(slot.key, key) == 0)
                return &slot;
        }
    }

    void Place(const char* key, uint64_t hash, void* node)
    {
        size_t i = hash & Mask();
        while (slots[i].key && slots[i].key != kErased)
            i = (i + 1) & Mask();
        if (slots[i].key == kErased)
            --erased;
        slots[i] = { hash, key, node };
        ++live;
    }

    // Keeps at most half the slots taken, erased ones included, after count
    // more keys. Growing one key at a time leaves room to double; a reserve
    // for many leaves exactly enough.
    void MakeRoom(size_t count = 1)
    {
        if ((live + erased + count) * 2 <= slots.size())
            return;
        size_t capacity = slots.size();
        size_t wanted = count == 1 ? (live + 1) * 4 : (live + count) * 2;
        while (wanted > capacity)
            capacity *= 2;
        std::vector<Slot> old(capacity);
        old.swap(slots);
        live = 0;
        erased = 0;
        for (const Slot& slot : old) {
            if (slot.key && slot.key != kErased)
                Place(slot.key, slot.hash, slot.node);
        }
    }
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
    Table::Slot* slot = m_table->Lookup(key, HashText(key));
    return slot ? slot->node : nullptr;
}

void KMapFastIndex::Set(const char* key, void* node)
{
    // The stored key must be the text of the node now found: it must never
    // point into an older node that may go.
    uint64_t hash = HashText(key);
    if (Table::Slot* slot = m_table->Lookup(key, hash)) {
        slot->key = key;
        slot->node = node;
        return;
    }
    m_table->MakeRoom();
    m_table->Place(key, hash, node);
}

void KMapFastIndex::Erase(const char* key)
{
    Table::Slot* slot = m_table->Lookup(key, HashText(key));
    if (!slot)
        return;
    slot->key = kErased;
    slot->node = nullptr;
    --m_table->live;
    ++m_table->erased;
}

void KMapFastIndex::Reserve(int32_t count)
{
    if (count > 0)
        m_table->MakeRoom(size_t(count));
}

void KMapFastIndex::Clear()
{
    m_table->slots.assign(kFirstCapacity, Table::Slot {});
    m_table->live = 0;
    m_table->erased = 0;
}
