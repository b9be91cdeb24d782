#include "KMap.h"

#include "KMemory.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace {

// One step of the hash is h = Fold(g) with g = h * 16 + c. Carried as g, the
// next g is (g << 4) ^ ((g >> 20) & 0xF00) + c: the shift drops the top
// nibble that Fold clears, and the nibble Fold puts into bits 4 to 7 moves
// up with it. A byte then waits on four operations instead of five.
inline uint32_t Fold(uint32_t g)
{
    return (g & 0x0FFFFFFFu) ^ ((g >> 24) & 0xF0u);
}

inline uint32_t Step(uint32_t g, char c)
{
    // Bytes from 0x80 up count as negative, so GBK text hashes unlike ELF.
    return ((g << 4) ^ ((g >> 20) & 0xF00u)) + uint32_t(int32_t(int8_t(c)));
}

} // namespace

uint32_t HashString(const char* text, size_t& length)
{
    if (!*text) {
        length = 0;
        return 0;
    }
    uint32_t g = uint32_t(int32_t(int8_t(*text)));
    const char* c = text + 1;
    for (; *c; ++c)
        g = Step(g, *c);
    length = size_t(c - text);
    return Fold(g);
}

uint32_t HashStringFrom(uint32_t prefixHash, const char* rest, size_t& length)
{
    if (length == 0 || !rest[0]) {
        length = 0;
        return prefixHash;
    }
    // The first step as written: prefixHash need not be a folded value.
    uint32_t g = (prefixHash << 4) + uint32_t(int32_t(int8_t(rest[0])));
    size_t i = 1;
    for (; i < length && rest[i]; ++i)
        g = Step(g, rest[i]);
    length = i;
    return Fold(g);
}

uint32_t HashString(const char* text)
{
    size_t length = 0;
    return HashString(text, length);
}

namespace {

constexpr size_t kFirstCapacity = 64;

} // namespace

// Open addressing with the full hash in each slot, so a probe reads the key
// text (elsewhere on the heap) only when the hashes already agree. A slot
// with a null key is free. Erasing moves later entries of the run back
// instead of leaving markers, so a package closed leaves no runs to probe.
struct KMapFastIndex::Table {
    using Slot = KMapFastIndex::Slot;
    // Slots that start free. A large table's come from the system already
    // zero (KAllocZeroed): a package of a million names spent longer
    // clearing its index's table than filling it.
    class Slots {
    public:
        explicit Slots(size_t count)
            : m_slots(static_cast<Slot*>(KAllocZeroed(count * sizeof(Slot))))
            , m_count(count)
        {
            if (!m_slots)
                throw std::bad_alloc();
        }
        ~Slots() { KFreeZeroed(m_slots, m_count * sizeof(Slot)); }
        Slots(const Slots&) = delete;
        Slots& operator=(const Slots&) = delete;
        void swap(Slots& other) noexcept
        {
            std::swap(m_slots, other.m_slots);
            std::swap(m_count, other.m_count);
        }

        Slot& operator[](size_t i) { return m_slots[i]; }
        const Slot& operator[](size_t i) const { return m_slots[i]; }
        Slot* data() { return m_slots; }
        size_t size() const { return m_count; }
        Slot* begin() { return m_slots; }
        Slot* end() { return m_slots + m_count; }

    private:
        Slot* m_slots;
        size_t m_count;
    };

    Slots slots { kFirstCapacity };
    size_t live { 0 };

    size_t Mask() const { return slots.size() - 1; }

    // The key's slot, else the free slot that ends its run: where Place
    // would put it.
    Slot& Probe(const char* key, uint64_t hash)
    {
        for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& slot = slots[i];
            if (!slot.key || (slot.hash == hash && std::strcmp(slot.key, key) == 0))
                return slot;
        }
    }

    Slot* Lookup(const char* key, uint64_t hash)
    {
        Slot& slot = Probe(key, hash);
        return slot.key ? &slot : nullptr;
    }

    void Place(const char* key, uint64_t hash, void* node)
    {
        size_t i = hash & Mask();
        while (slots[i].key)
            i = (i + 1) & Mask();
        slots[i] = { hash, key, node };
        ++live;
    }

    // Empties the slot; each later entry of its run that may sit earlier
    // (its home is not between the hole and itself) moves into the hole.
    void Free(Slot* slot)
    {
        size_t hole = size_t(slot - slots.data());
        for (size_t i = (hole + 1) & Mask(); slots[i].key; i = (i + 1) & Mask()) {
            size_t home = slots[i].hash & Mask();
            if (((i - home) & Mask()) >= ((i - hole) & Mask())) {
                slots[hole] = slots[i];
                hole = i;
            }
        }
        slots[hole] = Slot {};
        --live;
    }

    // Keeps at most half the slots taken after count more keys. Growing one key at a time leaves room to double; a reserve
    // for many leaves exactly enough.
    bool HasRoom(size_t count = 1) const { return (live + count) * 2 <= slots.size(); }

    void MakeRoom(size_t count = 1)
    {
        if (HasRoom(count))
            return;
        size_t capacity = slots.size();
        size_t wanted = count == 1 ? (live + 1) * 4 : (live + count) * 2;
        while (wanted > capacity)
            capacity *= 2;
        Slots old(capacity);
        old.swap(slots);
        live = 0;
        for (const Slot& slot : old) {
            if (slot.key)
                Place(slot.key, slot.hash, slot.node);
        }
    }
};

KMapFastIndex::KMapFastIndex()
    : m_table(new Table())
{
    Synced();
}

void KMapFastIndex::Synced()
{
    m_slots = m_table->slots.data();
    m_mask = m_table->Mask();
}

KMapFastIndex::~KMapFastIndex()
{
    delete m_table;
}

uint64_t KMapFastIndex::Hash(const char* key)
{
    return Hash(key, std::strlen(key));
}

void* KMapFastIndex::FindTaken(const char* key, uint64_t hash) const
{
    Table::Slot* slot = m_table->Lookup(key, hash);
    return slot ? slot->node : nullptr;
}

void* KMapFastIndex::Set(const char* key, uint64_t hash, void* node)
{
    // The stored key must be the text of the node now found: it must never
    // point into an older node that may go.
    Table::Slot& slot = m_table->Probe(key, hash);
    if (slot.key) {
        void* before = slot.node;
        slot.key = key;
        slot.node = node;
        return before;
    }
    if (m_table->HasRoom()) {
        slot = { hash, key, node };
        ++m_table->live;
        return nullptr;
    }
    m_table->MakeRoom();
    Synced();
    m_table->Place(key, hash, node);
    return nullptr;
}

void* KMapFastIndex::Take(const char* key, uint64_t hash)
{
    Table::Slot* slot = m_table->Lookup(key, hash);
    if (!slot)
        return nullptr;
    void* node = slot->node;
    m_table->Free(slot);
    return node;
}

void* KMapFastIndex::TakeIf(const char* key, uint64_t hash, bool (*wanted)(const void* node, const void* context),
                            const void* context)
{
    Table::Slot* slot = m_table->Lookup(key, hash);
    if (!slot || !wanted(slot->node, context))
        return nullptr;
    void* node = slot->node;
    m_table->Free(slot);
    return node;
}

bool KMapFastIndex::PlaceShared(const char* key, uint64_t hash, void* node)
{
    Table& table = *m_table;
    for (size_t i = hash & table.Mask();; i = (i + 1) & table.Mask()) {
        Table::Slot& slot = table.slots[i];
        std::atomic_ref<const char*> taken(slot.key);
        // A key placed by another thread is read only once its slot is
        // taken, and was written before.
        std::atomic_ref<uint64_t> heldHash(slot.hash);
        const char* held = taken.load(std::memory_order_acquire);
        if (!held && taken.compare_exchange_strong(held, key, std::memory_order_acq_rel)) {
            heldHash.store(hash, std::memory_order_relaxed);
            slot.node = node;
            return true;
        }
        // A free slot's hash is 0, and stays so until its taker writes it:
        // any other hash tells a different key without reading its text.
        uint64_t other = heldHash.load(std::memory_order_relaxed);
        if ((other == 0 || other == hash) && std::strcmp(held, key) == 0)
            return false;
    }
}

bool KMapFastIndex::PlaceAloneAfter(const char* key, uint64_t hash, void* node)
{
    Table& table = *m_table;
    for (size_t i = hash & table.Mask();; i = (i + 1) & table.Mask()) {
        Table::Slot& slot = table.slots[i];
        if (!slot.key) {
            slot = { hash, key, node };
            return true;
        }
        if (slot.hash == hash && std::strcmp(slot.key, key) == 0)
            return false;
    }
}

void KMapFastIndex::CountPlaced(int32_t count)
{
    m_table->live += size_t(count);
}

void KMapFastIndex::Reserve(int32_t count)
{
    if (count > 0) {
        m_table->MakeRoom(size_t(count));
        Synced();
    }
}

size_t KMapFastIndex::SlotCount() const
{
    return m_table->slots.size();
}

void KMapFastIndex::ClearKeepingRoom()
{
    ClearSlots(0, m_table->slots.size());
    Cleared();
}

void KMapFastIndex::ClearSlots(size_t from, size_t to)
{
    std::memset(static_cast<void*>(m_table->slots.data() + from), 0, (to - from) * sizeof(Table::Slot));
}

void KMapFastIndex::Cleared()
{
    m_table->live = 0;
}

void KMapFastIndex::Clear()
{
    Table::Slots empty(kFirstCapacity);
    m_table->slots.swap(empty);
    m_table->live = 0;
    Synced();
}

KMapNodePool::KMapNodePool(size_t nodeSize)
    : m_nodeSize((nodeSize + kNodeAlignment - 1) / kNodeAlignment * kNodeAlignment)
{
}

void KMapNodePool::AddBlock()
{
    auto* block = static_cast<char*>(K_MALLOC(kNodeAlignment + m_nodeSize * kNodesPerBlock));
    if (!block)
        std::abort();
    *reinterpret_cast<void**>(block) = m_blocks;
    m_blocks = block;
    ++m_blockCount;
    m_next = block + kNodeAlignment;
    m_end = m_next + m_nodeSize * kNodesPerBlock;
}

void KMapNodePool::Release()
{
    while (m_blocks) {
        void* previous = *static_cast<void**>(m_blocks);
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(m_blocks, kNodeAlignment + m_nodeSize * kNodesPerBlock);
#endif
        KFree(m_blocks);
        m_blocks = previous;
    }
    m_free = nullptr;
    m_next = m_end = nullptr;
    m_blockCount = 0;
}

void KMapNodePool::KeepOnly(std::vector<void*>& live)
{
    std::sort(live.begin(), live.end(), std::less<void*>());
    size_t blockBytes = kNodeAlignment + m_nodeSize * kNodesPerBlock;
    std::vector<char*> blocks;
    blocks.reserve(m_blockCount);
    for (void* block = m_blocks; block; block = *static_cast<void**>(block))
        blocks.push_back(static_cast<char*>(block));
    std::sort(blocks.begin(), blocks.end(), std::less<char*>());
    char* newest = static_cast<char*>(m_blocks);
    // Built from the highest address down, so the lowest is handed out first.
    m_free = nullptr;
    m_blocks = nullptr;
    m_blockCount = 0;
    std::vector<void*> kept;
    size_t at = live.size();
    for (size_t b = blocks.size(); b-- > 0;) {
        char* block = blocks[b];
        char* first = FirstNode(block);
        char* end = block == newest ? m_next : first + m_nodeSize * kNodesPerBlock;
        kept.clear();
        while (at > 0 && static_cast<char*>(live[at - 1]) >= block) {
            --at;
            kept.push_back(live[at]);
        }
        if (kept.empty()) {
            if (block == newest)
                m_next = m_end = nullptr;
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(block, blockBytes);
#endif
            KFree(block);
            continue;
        }
        // kept holds this block's nodes in use, highest first.
        size_t next = 0;
        for (char* node = end; node > first;) {
            node -= m_nodeSize;
            if (next < kept.size() && kept[next] == node) {
                ++next;
                continue;
            }
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(node, m_nodeSize);
#endif
            Free(node);
        }
        *reinterpret_cast<void**>(block) = m_blocks;
        m_blocks = block;
        ++m_blockCount;
    }
    // The newest block, when kept, must stay first: its unused rest follows m_next.
    if (m_next && m_blocks != newest) {
        void** link = &m_blocks;
        while (*link != newest)
            link = static_cast<void**>(*link);
        *link = *reinterpret_cast<void**>(newest);
        *reinterpret_cast<void**>(newest) = m_blocks;
        m_blocks = newest;
    }
    (void)blockBytes;
}
