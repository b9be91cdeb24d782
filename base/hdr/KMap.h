#pragma once
// KMap: the engine's hash map, keyed by KString or by an 8-, 16- or 32-bit
// integer, holding one value of type V under each key.
//
// Buckets are a KArray of chain heads whose count B is a power of two; a key's
// bucket is its hash AND (B - 1). Nodes are singly linked, allocated one per
// key, and a new node becomes the head of its chain, so a chain lists its
// nodes newest first and a lookup finds the newest of equal keys.
//
// Sizing: a map starts with 8 buckets. Inserting through FindOrAdd, Set or
// AddGrow doubles B when count > 2*B + 8; Remove and RemoveAllShrink halve it
// while B > 2*count + 8, never below 8. Clear returns to 8 buckets. Lookups
// never resize. The object map is built with 16384 buckets and uses only Add,
// RemoveAll and ClearNodes, which never resize.
//
// Other key types (names, for one) join by declaring KMapHash for themselves
// beside their operator==.
//
// A map with fast look-ups gives each node two more links: the link that
// points at it (bucket entry or previous node's next) and the next node of
// its key in chain order. Removing the found node, or every node of a key,
// then needs no chain walk. Such nodes also keep their key's two hashes.
// Maps without fast look-ups keep plain nodes.
//
// A name looked up again and again (the object map, then a package's index,
// then the object map again) can be hashed once: a KMapKey carries both
// hashes from one call to the next, and KeyOf gives the key of a node found
// with the hashes the node kept.
//
// Iteration runs over the buckets in ascending index and each chain from its
// head. Any insertion or removal invalidates iterators.
//
// The map owns its nodes and each node its key and value: destroying a node
// runs their destructors, but a pointer value is simply dropped. A map with
// fast look-ups may also hold nodes whose key borrows a string kept
// elsewhere (AddBorrowing, FillNodeBorrowing): such a key is lent the
// lender's text (KString::Lend), which must stay as it is while the node
// lives, and it is not freed with the node. A map is
// never copied; it may be moved as raw bytes inside a KArray.

#include "KArray.h"
#include "KMemory.h"
#include "KRelocatable.h"
#include "KString.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// The hash of the maps and of the name table: h = h*16 + c with each byte c
// taken as a signed 8-bit number, the top nibble folded into bits 4 to 7 after
// every byte. Always below 0x10000000.
uint32_t HashString(const char* text);
// The same, also giving the text's length, read on the way.
uint32_t HashString(const char* text, size_t& length);
// HashString of a text that begins with a prefix whose HashString is
// prefixHash: the hash taken on over the rest, of at most length bytes up
// to its first zero; length becomes the count of bytes hashed.
uint32_t HashStringFrom(uint32_t prefixHash, const char* rest, size_t& length);

// The hash of each key type.
inline uint32_t KMapHash(const KString& key) { return HashString(key.Text()); }
inline uint32_t KMapHash(const char* key) { return HashString(key); }
// Integer keys of up to 32 bits: the key's own bits widened without sign.
template <std::integral K>
    requires(sizeof(K) <= 4)
inline uint32_t KMapHash(K key)
{
    return uint32_t(std::make_unsigned_t<K>(key));
}

// A string key with its two hashes (the bucket's and the fast index's), each
// worked out once, when first asked for: one key serves several look-ups
// and the insertion after them. The text is not copied and must stay as it
// is while the key is used.
class KMapKey {
public:
    explicit KMapKey(const char* text)
        : m_text(text)
    {
    }

    // A text of the given length whose HashString is known already.
    KMapKey(const char* text, size_t length, uint32_t bucketHash)
        : m_text(text)
        , m_length(length)
        , m_bucketHash(bucketHash)
        , m_bucketKnown(true)
        , m_lengthKnown(true)
    {
    }

    const char* Text() const { return m_text; }
    // HashString of the text. Worked out first, it spares IndexHash a walk
    // to find the text's end.
    uint32_t BucketHash() const
    {
        if (!m_bucketKnown) {
            m_bucketHash = HashString(m_text, m_length);
            m_bucketKnown = true;
            m_lengthKnown = true;
        }
        return m_bucketHash;
    }
    // KMapFastIndex::Hash of the text.
    uint64_t IndexHash() const;

private:
    template <typename K, typename V>
    friend class KMap;
    // A key whose hashes a map node kept.
    KMapKey(const char* text, uint32_t bucketHash, uint64_t indexHash)
        : m_text(text)
        , m_indexHash(indexHash)
        , m_bucketHash(bucketHash)
        , m_bucketKnown(true)
        , m_indexKnown(true)
    {
    }

    const char* m_text;
    mutable uint64_t m_indexHash { 0 };
    mutable size_t m_length { 0 };
    mutable uint32_t m_bucketHash { 0 };
    mutable bool m_bucketKnown { false };
    mutable bool m_indexKnown { false };
    mutable bool m_lengthKnown { false };
};

inline uint32_t KMapHash(const KMapKey& key) { return key.BucketHash(); }

// Finds a string-keyed node by its key text in constant time, for maps whose
// chains grow long (the object map never resizes). It only answers look-ups:
// the chains, and so iteration, stay exactly as they are. Holds the first
// node of each key in chain order; its keys point into the nodes' own keys.
class KMapFastIndex {
public:
    KMapFastIndex();
    ~KMapFastIndex();
    KMapFastIndex(const KMapFastIndex&) = delete;
    KMapFastIndex& operator=(const KMapFastIndex&) = delete;

    // The hash the index files a key text under.
    static uint64_t Hash(const char* key);
    // The same for the text's first length bytes, which hold no zero.
    // Keys are full object names ("package.Name_123"): hashing them eight
    // bytes a step costs a fraction of a byte loop. The bytes of a short end
    // may be read twice; the length tells such texts apart. Inline: the
    // loaders hash every name and reference, each through two calls before.
    static uint64_t Hash(const char* key, size_t length)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(key);
        uint64_t hash = 0x243F6A8885A308D3ull ^ length;
        for (; length >= 8; length -= 8, bytes += 8)
            hash = Mix(hash ^ Load64(bytes));
        uint64_t last = 0;
        if (length >= 4)
            last = Load32(bytes) | Load32(bytes + length - 4) << 32;
        else if (length > 0)
            last = uint64_t(bytes[0]) | uint64_t(bytes[length / 2]) << 8 | uint64_t(bytes[length - 1]) << 16;
        return Mix(Mix(hash ^ last));
    }

    // Each operation also takes the key's Hash, when known.
    void* Find(const char* key) const { return Find(key, Hash(key)); }
    void* Find(const char* key, uint64_t hash) const
    {
        // Most names looked up are new: their home slot is free.
        if (!m_slots[hash & m_mask].key)
            return nullptr;
        return FindTaken(key, hash);
    }
    // The slot a probe for the hash starts at, for NextWithHash.
    size_t HomeOf(uint64_t hash) const { return hash & m_mask; }
    // The node in the first slot from at on, in probe order, whose hash is
    // this one, with at moved past it; null at the first free slot. For a
    // caller that compares the keys itself, knowing more of them than their
    // texts.
    void* NextWithHash(uint64_t hash, size_t& at) const
    {
        for (size_t i = at;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (!slot.key)
                return nullptr;
            if (slot.hash == hash) {
                at = (i + 1) & m_mask;
                return slot.node;
            }
        }
    }
    // The node becomes the one found for its key text; returns the one
    // found before, null when none.
    void* Set(const char* key, void* node) { return Set(key, Hash(key), node); }
    void* Set(const char* key, uint64_t hash, void* node);
    // Forgets the key; returns the node that was found, null when none.
    void* Take(const char* key) { return Take(key, Hash(key)); }
    void* Take(const char* key, uint64_t hash);
    // As Take when wanted(node, context) holds for the node found; else
    // null, with nothing changed.
    void* TakeIf(const char* key, uint64_t hash, bool (*wanted)(const void* node, const void* context),
                 const void* context);
    void Clear();
    // As Clear, keeping the room the table has: for keys about to be filed
    // again.
    void ClearKeepingRoom();
    // The same in parts that threads may sweep at once: ClearSlots of
    // ranges that together cover every slot, then Cleared.
    void ClearSlots(size_t from, size_t to);
    void Cleared();
    // The slots the table has, taken or free.
    size_t SlotCount() const;
    // Makes room for count more keys at once, instead of growing step by
    // step while they arrive.
    void Reserve(int32_t count);
    // Starts fetching the key's home slot; deep, with the slot already
    // fetched: the node and key text it holds. Changes nothing.
    void Prefetch(const char* key, bool deep) const { Prefetch(Hash(key), deep); }
    // Inline, as are the steps below that mostly end at the home slot: the
    // loaders take them for every name, and as calls each waited on its
    // own loads of the table before it could start.
    void Prefetch(uint64_t hash, bool deep) const
    {
        const Slot& slot = m_slots[hash & m_mask];
        if (!deep) {
            KPrefetch(&slot);
            return;
        }
        // The home slot usually holds the key; a wrong guess costs only time.
        if (slot.key) {
            KPrefetch(slot.key);
            KPrefetch(slot.node);
        }
    }

    // The node in the key's home slot when the slot's hash is the key's,
    // else null; the key text is not compared. For prefetches only.
    void* Guess(uint64_t hash) const
    {
        const Slot& slot = m_slots[hash & m_mask];
        return slot.key && slot.hash == hash ? slot.node : nullptr;
    }
    // Starts fetching the key's home slot, to be written.
    void PrefetchSlotForWrite(uint64_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask], 1); }

    // Files a new key; false, filing nothing, when the key is there already.
    // Threads may place keys at once, after a Reserve for all of them, while
    // nothing else uses the index; CountPlaced then counts them in.
    [[nodiscard]] bool PlaceShared(const char* key, uint64_t hash, void* node);
    // As PlaceShared, when no other thread places keys meanwhile.
    [[nodiscard]] bool PlaceAlone(const char* key, uint64_t hash, void* node)
    {
        Slot& slot = m_slots[hash & m_mask];
        if (!slot.key) {
            slot = { hash, key, node };
            return true;
        }
        return PlaceAloneAfter(key, hash, node);
    }
    void CountPlaced(int32_t count);

private:
    static uint64_t Load64(const unsigned char* bytes)
    {
        uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    static uint64_t Load32(const unsigned char* bytes)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes, 4);
        return word;
    }
    // Spreads every bit over the high half, then folds that onto the low
    // bits that pick a slot.
    static uint64_t Mix(uint64_t value)
    {
        value *= 0x9FB21C651E98DF25ull;
        return value ^ (value >> 32);
    }
    struct Slot {
        uint64_t hash;
        const char* key;
        void* node;
    };
    struct Table;
    // Find and PlaceAlone, when the home slot is taken.
    void* FindTaken(const char* key, uint64_t hash) const;
    bool PlaceAloneAfter(const char* key, uint64_t hash, void* node);
    // Takes the table's slots and mask into the members below, after
    // anything that may have replaced them.
    void Synced();

    Table* m_table;
    Slot* m_slots { nullptr };
    size_t m_mask { 0 };
};

inline uint64_t KMapKey::IndexHash() const
{
    if (!m_indexKnown) {
        m_indexHash = m_lengthKnown ? KMapFastIndex::Hash(m_text, m_length) : KMapFastIndex::Hash(m_text);
        m_indexKnown = true;
    }
    return m_indexHash;
}

// The nodes of one map with fast look-ups, all of one size, cut from blocks
// of many: such maps make and drop a node per key by the hundred thousand,
// and the C library's heap costs several times more per node. Freed nodes
// serve the same map again; the blocks go back when it is emptied.
class KMapNodePool {
public:
    explicit KMapNodePool(size_t nodeSize);
    ~KMapNodePool() { Release(); }
    KMapNodePool(const KMapNodePool&) = delete;
    KMapNodePool& operator=(const KMapNodePool&) = delete;

    // Room for one node, uninitialized.
    void* Allocate()
    {
        if (m_free) {
            void* node = m_free;
            Unpoison(node);
            m_free = *static_cast<void**>(node);
            return node;
        }
        if (m_next == m_end)
            AddBlock();
        void* node = m_next;
        m_next += m_nodeSize;
        return node;
    }
    // Takes back a node already destroyed.
    void Free(void* node)
    {
        static_cast<void**>(node)[0] = m_free;
        static_cast<uintptr_t*>(node)[1] = kFreeMark;
        m_free = node;
        Poison(node);
    }
    // Returns every block; no node may be in use.
    void Release();

    // Nodes the blocks hold, in use or free.
    size_t Capacity() const { return m_blockCount * kNodesPerBlock; }
    // Runs live(node) for every node in use, in address order: the order
    // memory is read fastest, and that of nodes made one after another from
    // a free list rebuilt by KeepOnly or from new blocks.
    // A node in use never holds the free mark in its second word (a string
    // key's end, which is null or an address).
    template <typename F>
    void ForEachInUse(F&& live) const;
    // The same in parts, for callers that share the pass out: the blocks in
    // address order, then ForEachInUseOf each, in any order, on any threads.
    void SortedBlocks(std::vector<void*>& blocks) const;
    template <typename F>
    void ForEachInUseOf(void* block, F&& live) const;
    // Every node not listed becomes free; the caller has destroyed them.
    // Blocks left without a listed node go back, and the free list is
    // rebuilt to hand out the rest in address order. The list is sorted.
    void KeepOnly(std::vector<void*>& live);

private:
    // Nodes a block holds; a block stays well below the size the C library
    // would map from the system on its own. Blocks begin with the previous
    // block's address; nodes follow, aligned as the heap aligns.
    static constexpr size_t kNodesPerBlock = 256;
    static constexpr size_t kNodeAlignment = alignof(std::max_align_t);
    // In a free node's second word, after its link to the next free one.
    static constexpr uintptr_t kFreeMark = 1;

    void AddBlock();
    char* FirstNode(void* block) const { return static_cast<char*>(block) + kNodeAlignment; }
    // Under the address sanitizer a freed node may not be read or written
    // (but for its link to the next free one and its mark).
    void Poison(void* node) const
    {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(node) + 2 * sizeof(void*), m_nodeSize - 2 * sizeof(void*));
#else
        (void)node;
#endif
    }
    void Unpoison(void* node) const
    {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(node, m_nodeSize);
#else
        (void)node;
#endif
    }

    size_t m_nodeSize;
    void* m_free { nullptr };  // each free node begins with the next one
    char* m_next { nullptr };  // the unused rest of the newest block
    char* m_end { nullptr };
    void* m_blocks { nullptr };  // each block begins with the previous one
    size_t m_blockCount { 0 };
};

inline void KMapNodePool::SortedBlocks(std::vector<void*>& blocks) const
{
    blocks.clear();
    blocks.reserve(m_blockCount);
    for (void* block = m_blocks; block; block = *static_cast<void**>(block))
        blocks.push_back(block);
    std::sort(blocks.begin(), blocks.end(), std::less<void*>());
}

template <typename F>
void KMapNodePool::ForEachInUseOf(void* block, F&& live) const
{
    char* node = FirstNode(block);
    // The newest block is in use up to m_next.
    char* end = block == m_blocks ? m_next : node + m_nodeSize * kNodesPerBlock;
    for (; node < end; node += m_nodeSize) {
        if (reinterpret_cast<const uintptr_t*>(node)[1] != kFreeMark)
            live(static_cast<void*>(node));
    }
}

template <typename F>
void KMapNodePool::ForEachInUse(F&& live) const
{
    std::vector<void*> blocks;
    SortedBlocks(blocks);
    for (void* block : blocks)
        ForEachInUseOf(block, live);
}

// Selects the object map's constructor.
struct KObjectMapForm {};
inline constexpr KObjectMapForm kObjectMapForm {};

template <typename K, typename V>
class KMap {
public:
    struct Node {
        K key;
        V value;
        Node* next;
    };
    class Iterator;

    static constexpr int32_t kMinBuckets = 8;
    static constexpr int32_t kObjectMapBuckets = 16384;

    // Creation
    KMap() { m_buckets.InsertNExact(0, nullptr, kMinBuckets); }
    // The object map: 16384 buckets that nothing ever resizes, with fast
    // look-ups.
    explicit KMap(KObjectMapForm)
    {
        m_buckets.InsertNExact(0, nullptr, kObjectMapBuckets);
        UseFastLookup();
    }
    ~KMap();
    KMap(const KMap&) = delete;
    KMap& operator=(const KMap&) = delete;

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_buckets.Count(); }
    // Nodes the map holds room for, in use or free: fast look-up maps keep
    // freed nodes for new ones. Other maps hold only their count.
    int32_t NodeCapacity() const { return m_pool ? int32_t(m_pool->Capacity()) : m_count; }
    // From now on, look-ups by key (KString keys) no longer walk the chains.
    // Only on a map without nodes: its nodes are then made larger.
    bool HasFastLookup() const { return m_fast != nullptr; }
    void UseFastLookup() requires std::same_as<K, KString>;
    // With fast look-ups: room for count more keys. Iteration is not
    // affected.
    void ReserveFastLookup(int32_t count) requires std::same_as<K, KString>
    {
        if (m_fast)
            m_fast->Reserve(count);
    }
    // With fast look-ups: starts fetching what a look-up or removal of the
    // key will read, in two steps some keys apart (slot, then node), so that
    // the misses of several keys overlap. Changes nothing.
    void Prefetch(const char* key, bool deep) const requires std::same_as<K, KString>
    {
        if (m_fast)
            m_fast->Prefetch(key, deep);
    }
    void Prefetch(const KMapKey& key, bool deep) const requires std::same_as<K, KString>
    {
        if (m_fast)
            m_fast->Prefetch(key.IndexHash(), deep);
    }
    // With fast look-ups: starts fetching what RemoveAll(key) writes, in
    // steps some keys apart, each finding its address in what the step
    // before fetched: 0 the key's slot, 1 its node, 2 the node's neighbours
    // in its chain and its key's text. Changes nothing; a wrong guess costs
    // only time.
    void PrefetchRemoval(const KMapKey& key, int32_t step) const requires std::same_as<K, KString>;
    // Starts fetching what a Set of the key reads first: its chain's head
    // and, with fast look-ups, its slot. Changes nothing.
    void PrefetchSet(const KMapKey& key) const requires std::same_as<K, KString>
    {
        __builtin_prefetch(Bucket(key.BucketHash()));
        if (m_fast)
            m_fast->Prefetch(key.IndexHash(), false);
    }

    // Lookup. Keys compare as their type does: strings byte for byte and
    // case-sensitively, an unallocated string being the empty text. KString
    // maps also take a C text, which spares building a key.
    // The value of the newest node with the key, null when absent.
    V* Find(const K& key) { return FindIn(key); }
    const V* Find(const K& key) const { return FindIn(key); }
    V* Find(const char* key) requires std::same_as<K, KString> { return FindIn(key); }
    const V* Find(const char* key) const requires std::same_as<K, KString> { return FindIn(key); }
    // KString maps also take a KMapKey, whose hashes are then reused.
    V* Find(const KMapKey& key) requires std::same_as<K, KString> { return FindIn(key); }
    const V* Find(const KMapKey& key) const requires std::same_as<K, KString> { return FindIn(key); }
    // For number and pointer values: the value, 0 (null) when absent.
    V FindValue(const K& key) const requires std::is_scalar_v<V> { return ValueOrDefault(FindIn(key)); }
    V FindValue(const char* key) const requires(std::same_as<K, KString> && std::is_scalar_v<V>)
    {
        return ValueOrDefault(FindIn(key));
    }
    V FindValue(const KMapKey& key) const requires(std::same_as<K, KString> && std::is_scalar_v<V>)
    {
        return ValueOrDefault(FindIn(key));
    }
    // With fast look-ups: the value of the key that is the first length
    // bytes at text, which hold no zero and need none after them;
    // indexHash is KMapFastIndex::Hash of those bytes. Null when absent.
    const V* FindPart(const char* text, int32_t length, uint64_t indexHash) const requires std::same_as<K, KString>
    {
        // The keys' lengths are known, so their texts are compared in place
        // rather than by strncmp; a key with a zero inside matches on its
        // text up to that zero, as a C text does (a key's text has a zero
        // at its length).
        size_t at = m_fast->HomeOf(indexHash);
        while (auto* node = static_cast<const Node*>(m_fast->NextWithHash(indexHash, at))) {
            const K& key = node->key;
            if (key.Length() >= length && KSameBytes(key.Text(), text, size_t(length)) && !key.Text()[length])
                return &node->value;
        }
        return nullptr;
    }
    // With fast look-ups: starts fetching what a look-up of the key with
    // this KMapFastIndex::Hash reads, as Prefetch does. Changes nothing.
    void PrefetchHashed(uint64_t indexHash, bool deep) const requires std::same_as<K, KString>
    {
        m_fast->Prefetch(indexHash, deep);
    }
    // The key of the node that holds value, which must be a value of this
    // map, with the hashes the node kept (fast look-ups keep them).
    KMapKey KeyOf(const V& value) const requires std::same_as<K, KString>;
    // The key itself of the node that holds value, which must be a value of
    // this map.
    const K& StoredKeyOf(const V& value) const { return NodeOf(value)->key; }
    // A copy of the value, an empty one when absent.
    V FindCopy(const K& key) const { return ValueOrDefault(FindIn(key)); }
    V FindCopy(const char* key) const requires std::same_as<K, KString> { return ValueOrDefault(FindIn(key)); }

    // Insertion
    // The found value, or a new node with a default value (0, empty); may grow.
    V& FindOrAdd(const K& key) { return FindOrAddAt(key); }
    V& FindOrAdd(const char* key) requires std::same_as<K, KString> { return FindOrAddAt(key); }
    // Assigns to the found value, or adds a node with a copy; may grow.
    void Set(const K& key, const V& value) { SetAt(key, value); }
    void Set(const char* key, const V& value) requires std::same_as<K, KString> { SetAt(key, value); }
    // As Set; a new node takes the key's storage.
    void Set(K&& key, const V& value);
    // As Set(K&&), with the key's hashes already worked out (on any thread):
    // hashed is a key of key's own text.
    void Set(K&& key, const KMapKey& hashed, const V& value) requires std::same_as<K, KString>;
    // Always a new node with the value 0, even when the key is present; never
    // resizes (object map).
    V& Add(const K& key) { return Link(NewNode(key))->value; }
    V& Add(const KMapKey& key) requires std::same_as<K, KString> { return Link(NewNode(key), key)->value; }
    // As Add; the new node takes the key's storage, whose text hashed is.
    V& Add(K&& key, const KMapKey& hashed) requires std::same_as<K, KString>
    {
        return Link(NewNode(std::move(key)), hashed)->value;
    }
    // As Add, for a map with fast look-ups; the new node's key borrows
    // lender's text (see above), whose hashes hashed gives. The object map
    // keys each object by the object's own name.
    V& AddBorrowing(const K& lender, const KMapKey& hashed) requires std::same_as<K, KString>
    {
        auto* node = new (m_pool->Allocate()) LinkedNode { { K(), V(), nullptr }, nullptr, nullptr, 0, 0 };
        Borrow(node->key, lender);
        return Link(node, hashed)->value;
    }

    // Many keys entered at once while nothing else uses the map: the nodes
    // are made and filed for look-ups on any threads, then linked in order
    // on one. Fast look-up maps only. ReserveNodes gives the nodes' places;
    // FillNode and IndexNodes take each node once, on any thread, in that
    // order; IndexNodes is false when a key is there already (in the map or
    // among the nodes).
    void ReserveNodes(int32_t count, Node** nodes) requires std::same_as<K, KString>;
    void FillNode(Node* node, K&& key, const KMapKey& hashed, const V& value) requires std::same_as<K, KString>
    {
        FillNode(node, std::move(key), hashed.BucketHash(), hashed.IndexHash(), value);
    }
    // As FillNode, with the hashes a KMapKey of the key's text gives.
    void FillNode(Node* node, K&& key, uint32_t bucketHash, uint64_t indexHash, const V& value)
        requires std::same_as<K, KString>
    {
        new (node) LinkedNode { { std::move(key), value, nullptr }, nullptr, nullptr, indexHash, bucketHash };
    }
    // As FillNode, the node's key borrowing lender's text (see above).
    void FillNodeBorrowing(Node* node, const K& lender, uint32_t bucketHash, uint64_t indexHash, const V& value)
        requires std::same_as<K, KString>
    {
        FillNodeBorrowing(node, lender.Text(), lender.Length(), bucketHash, indexHash, value);
    }
    // The same, the key borrowing length bytes of text that a zero follows.
    void FillNodeBorrowing(Node* node, const char* text, int32_t length, uint32_t bucketHash, uint64_t indexHash,
                           const V& value) requires std::same_as<K, KString>
    {
        // Each field written once: a braced node was cleared whole first
        // (a twentieth of the index read).
        auto* linked = new (node) LinkedNode;
        linked->key.Lend(text, length);
        linked->value = value;
        linked->next = nullptr;
        linked->link = nullptr;
        linked->older = nullptr;
        linked->indexHash = indexHash;
        linked->hash = bucketHash;
    }
    [[nodiscard]] bool IndexNodes(Node* const* nodes, int32_t from, int32_t to) requires std::same_as<K, KString>
    {
        return PlaceNodes<&KMapFastIndex::PlaceShared>(nodes, from, to);
    }
    // As IndexNodes, when no other thread indexes nodes meanwhile.
    [[nodiscard]] bool IndexNodesAlone(Node* const* nodes, int32_t from, int32_t to) requires std::same_as<K, KString>
    {
        return PlaceNodes<&KMapFastIndex::PlaceAlone>(nodes, from, to);
    }
    // Links the nodes, all indexed, as Adds one after another in their order
    // would.
    void LinkNodes(Node* const* nodes, int32_t count) requires std::same_as<K, KString>;
    // LinkNodes with the work shared among threads, for a caller that knows
    // which of the nodes go into each bucket (BucketIndex of their keys'
    // bucket hashes) in their order. LinkBetween takes a filled node with
    // the node linked into its bucket just before it and the one just after
    // (null for none); once that is done for every node, LinkEnds takes each
    // bucket that gets nodes with the first and the last of them. A
    // LinkBetween writes its own node only, a LinkEnds its own bucket and
    // what lies at its ends, so any threads may share either step;
    // CountLinked then counts the nodes in, once they are also indexed.
    int32_t BucketIndex(uint32_t bucketHash) const requires std::same_as<K, KString>
    {
        return int32_t(bucketHash & uint32_t(BucketCount() - 1));
    }
    void LinkBetween(Node* node, Node* before, Node* after) requires std::same_as<K, KString>
    {
        node->next = before;
        Linked(node)->link = after ? &after->next : nullptr;
    }
    // Starts fetching what LinkEnds of the bucket writes. Changes nothing.
    void PrefetchEnds(int32_t bucket, Node* first, Node* last) const requires std::same_as<K, KString>
    {
        __builtin_prefetch(&m_buckets[bucket], 1);
        __builtin_prefetch(first, 1);
        __builtin_prefetch(Linked(last), 1);
    }
    void LinkEnds(int32_t bucket, Node* first, Node* last) requires std::same_as<K, KString>
    {
        Node** head = &m_buckets[bucket];
        first->next = *head;
        if (*head)
            Linked(*head)->link = &first->next;
        *head = last;
        Linked(last)->link = head;
    }
    void CountLinked(int32_t count) requires std::same_as<K, KString>
    {
        m_count += count;
        m_fast->CountPlaced(count);
    }
    // For a map left empty by Clear: links the nodes, all indexed, as Sets
    // one after another in their order would, growing as they would.
    void LinkGrown(Node* const* nodes, int32_t count) requires std::same_as<K, KString>;
    // What LinkGrown does, for a caller that shares the linking among
    // threads: the bucket count the Sets grow the map to, with the nodes
    // after whose Sets it doubles (in doublings, ascending). Node i then goes
    // to the front of its chain (newest first) when an even number of
    // doublings come at or after it, else to the back (oldest first). Rehash
    // to that count, LinkBetween and LinkEnds each chain, then CountLinked.
    int32_t GrownBuckets(int32_t count, std::vector<int32_t>& doublings) const requires std::same_as<K, KString>;
    // For a map left empty by Clear: destroys the nodes, filled or not, and
    // forgets what was indexed.
    void DropNodes(Node* const* nodes, int32_t count, int32_t filled) requires std::same_as<K, KString>;
    // As Add, then may grow.
    V& AddGrow(const K& key);

    // Removal
    // Destroys the newest node with the key, then may shrink. An absent key
    // changes nothing.
    void Remove(const K& key) { RemoveAt(key); }
    void Remove(const char* key) requires std::same_as<K, KString> { RemoveAt(key); }
    // Destroys every node with the key; never resizes (object map).
    void RemoveAll(const K& key) { RemoveEvery(key); }
    // As RemoveAll, with the key's hashes already worked out.
    void RemoveAll(const KMapKey& key) requires std::same_as<K, KString>;
    // As RemoveAll when the newest node of the key holds value; false, with
    // nothing changed, when it holds another or there is none. With fast
    // look-ups the key is looked up once.
    bool RemoveAllIfNewest(const KMapKey& key, V value) requires(std::same_as<K, KString> && std::is_scalar_v<V>);
    // As RemoveAll of each of count keys in turn. With fast look-ups, when the
    // keys' nodes make up much of the map, the chains they lie in are each
    // walked once instead of every node's neighbours being written apart:
    // the nodes that stay keep their order. The keys' texts must not lie in
    // this map's nodes.
    void RemoveAllOfEach(const KMapKey* keys, int32_t count) requires std::same_as<K, KString>;
    // As RemoveAllOfEach of the keys nameOf(values[i]) (a const K&), for a
    // map of pointers with fast look-ups; null values are skipped. When
    // those nodes make up most of the map and no key has more than one node,
    // they are found by their values in one pass over the nodes in address
    // order, and what stays is linked and filed for look-ups again, as a
    // rehash would: no key is looked up at its random place in the table,
    // no chain without a node that stays is walked. Otherwise (the values
    // too few or too scattered, a key with two nodes, a value not under its
    // own name or not in the map) returns false with nothing changed.
    template <typename F>
    [[nodiscard]] bool RemoveAllOfValues(const V* values, int32_t count, F&& nameOf) requires(
        std::same_as<K, KString> && std::is_pointer_v<V>)
    {
        return RemoveAllOfValues(values, count, nameOf, [](int32_t items, auto&& work) { work(0, items); });
    }
    // As RemoveAllOfValues, with the pass over the nodes, the checks of
    // their names and the sweep of the look-up table shared out: spread(items, work) runs
    // work(from, to) over ranges covering [0, items) once each, on any
    // threads at once, and returns when all are done.
    template <typename F, typename S>
    [[nodiscard]] bool RemoveAllOfValues(const V* values, int32_t count, F&& nameOf, S&& spread) requires(
        std::same_as<K, KString> && std::is_pointer_v<V>);
    // As RemoveAll, then may shrink, even when no node had the key.
    void RemoveAllShrink(const K& key);
    // Destroys every node and returns to 8 empty buckets. An empty map is
    // left exactly as it is.
    void Clear();
    // Destroys every node and keeps the bucket count (object map).
    void ClearNodes();
    // As ClearNodes, for a caller that holds the list of every node (in any
    // order): runs before(i) ahead of destroying nodes[i], in the list's
    // order, and reads no chain. A list of another length than the map's
    // count is not trusted: before runs for each, then ClearNodes.
    template <typename F>
    void ClearListedNodes(Node* const* nodes, int32_t count, F&& before);

    // Relinks every node for n buckets (a power of two); nodes stay where
    // they are.
    void Rehash(int32_t n);
    // The first non-empty bucket at or after start; -1 when none.
    int32_t NextUsedBucket(int32_t start) const;

    // Range-for over the nodes in iteration order: for (auto& node : map).
    template <typename NodeType, typename MapType>
    class NodeCursor;
    NodeCursor<Node, KMap> begin() { return { this, NextUsedBucket(0) }; }
    NodeCursor<Node, KMap> end() { return { this, -1 }; }
    NodeCursor<const Node, const KMap> begin() const { return { this, NextUsedBucket(0) }; }
    NodeCursor<const Node, const KMap> end() const { return { this, -1 }; }

private:
    template <bool (KMapFastIndex::*Place)(const char*, uint64_t, void*)>
    bool PlaceNodes(Node* const* nodes, int32_t from, int32_t to) requires std::same_as<K, KString>
    {
        // Slots lie anywhere in the table: fetch them a few nodes ahead.
        constexpr int32_t kAhead = 8;
        for (int32_t i = from; i < to; ++i) {
            if (i + kAhead < to)
                m_fast->Prefetch(Linked(nodes[i + kAhead])->indexHash, false);
            if (!(m_fast->*Place)(nodes[i]->key.Text(), Linked(nodes[i])->indexHash, nodes[i]))
                return false;
        }
        return true;
    }
    template <typename Q>
    Node** FindLink(const Q& key) const;
    // The newest node with the key, null when absent.
    template <typename Q>
    Node* FindNode(const Q& key) const
    {
        if constexpr (std::same_as<K, KString>) {
            if (m_fast) {
                const KMapKey& hashed = Hashed(key);
                return static_cast<Node*>(m_fast->Find(hashed.Text(), hashed.IndexHash()));
            }
        }
        return *FindLink(key);
    }
    template <typename Q>
    V* FindIn(const Q& key) const
    {
        Node* node = FindNode(key);
        return node ? &node->value : nullptr;
    }
    // A string key as a KMapKey, so its hashes are worked out once.
    static KMapKey Hashed(const KString& key) { return KMapKey(key.Text()); }
    static KMapKey Hashed(const char* key) { return KMapKey(key); }
    static const KMapKey& Hashed(const KMapKey& key) { return key; }
    // What a node's key is compared with.
    template <typename Q>
    static const Q& Compared(const Q& key)
    {
        return key;
    }
    static const char* Compared(const KMapKey& key) { return key.Text(); }
    // The node of a map with fast look-ups.
    struct LinkedNode : Node {
        Node** link;  // the bucket entry or node's next that points here
        Node* older;  // the next node of the same key in chain order
        // The key's hashes, so that relinking and re-indexing read no key text.
        uint64_t indexHash;
        uint32_t hash;
    };
    // A key, unallocated before, that reads lender's text.
    static void Borrow(K& key, const K& lender) { key.Lend(lender.Text(), lender.Length()); }
    static LinkedNode* Linked(Node* node) { return static_cast<LinkedNode*>(node); }
    // The node that holds value, a value of this map: it lies at a fixed
    // place in its node.
    static const Node* NodeOf(const V& value)
    {
        static_assert(std::is_standard_layout_v<Node>);
        return reinterpret_cast<const Node*>(reinterpret_cast<const char*>(&value) - offsetof(Node, value));
    }
    static const LinkedNode* Linked(const Node* node) { return static_cast<const LinkedNode*>(node); }
    // The hash of the node's key; fast look-up nodes keep theirs.
    uint32_t NodeHash(Node* node) const { return m_fast ? Linked(node)->hash : KMapHash(node->key); }
    // A node with a default value (0, empty), built in place.
    template <typename Q>
    Node* NewNode(Q&& key)
    {
        if (m_fast)
            return new (m_pool->Allocate())
                LinkedNode { { NewKey(std::forward<Q>(key)), V(), nullptr }, nullptr, nullptr, 0, 0 };
        return new Node { NewKey(std::forward<Q>(key)), V(), nullptr };
    }
    template <typename Q>
    Node* NewNode(Q&& key, const V& value)
    {
        if (m_fast)
            return new (m_pool->Allocate())
                LinkedNode { { NewKey(std::forward<Q>(key)), value, nullptr }, nullptr, nullptr, 0, 0 };
        return new Node { NewKey(std::forward<Q>(key)), value, nullptr };
    }
    template <typename Q>
    static K NewKey(Q&& key)
    {
        return K(std::forward<Q>(key));
    }
    static K NewKey(const KMapKey& key) { return K(key.Text()); }
    void DeleteNode(Node* node)
    {
        if (m_fast) {
            Linked(node)->~LinkedNode();
            m_pool->Free(node);
        } else {
            delete node;
        }
    }
    // An empty map with fast look-ups gives its node blocks back.
    void ReleaseIfEmpty()
    {
        if (m_pool && m_count == 0)
            m_pool->Release();
    }
    // Fast look-ups: takes the node out of its chain.
    void Unlink(Node* node);
    // Fast look-ups, after the chains were rebuilt: when keys repeat, the
    // order of each key's nodes follows the new chains.
    void OrderShadowedKeys();
    static V ValueOrDefault(const V* value) { return value ? *value : V(); }
    template <typename Q>
    V& FindOrAddAt(const Q& key);
    template <typename Q>
    void SetAt(const Q& key, const V& value);
    template <typename Q>
    void RemoveAt(const Q& key);
    void RemoveEvery(const K& key);
    // Fast look-ups: destroys the node taken from the index and the older
    // ones of its key.
    void RemoveTaken(Node* node);
    // Puts a new node at the head of its chain.
    Node* Link(Node* node);
    // As Link, with the hashes of the node's key.
    Node* Link(Node* node, const KMapKey& key) requires std::same_as<K, KString>;
    Node* LinkAt(Node* node, uint32_t hash);
    void Grow();
    void Shrink();
    void DeleteNodes();
    Node** Bucket(uint32_t hash) const
    {
        return const_cast<Node**>(&m_buckets[int32_t(hash & uint32_t(BucketCount() - 1))]);
    }

    KArray<Node*> m_buckets;
    int32_t m_count { 0 };
    // Fast look-ups: nodes that are not the first of their key.
    int32_t m_shadowed { 0 };
    KMapFastIndex* m_fast { nullptr };
    // Fast look-ups: where the nodes come from.
    KMapNodePool* m_pool { nullptr };
};

// A map holds no pointer into its own record: the nodes and the bucket
// storage live on the heap.
template <typename K, typename V>
struct KRelocatable<KMap<K, V>> : std::true_type {};

// KMap::Iterator: stands on a link, the bucket entry or previous node's next
// that holds the current node. Invalid at the end; Value() is then null.
//
//     for (KMap<KString, int>::Iterator it(map); it.IsValid(); it.Next())
//         Use(it.Key(), *it.Value());
template <typename K, typename V>
class KMap<K, V>::Iterator {
public:
    Iterator() = default;
    explicit Iterator(KMap& map) { Begin(map); }

    // Stands on the head of the first non-empty bucket, or at the end.
    void Begin(KMap& map)
    {
        m_map = &map;
        StandOnBucket(map.NextUsedBucket(0));
    }
    bool IsValid() const { return m_link && *m_link; }
    // The successor in the chain, else the head of the next non-empty bucket.
    void Next()
    {
        Node* node = *m_link;
        if (node->next)
            m_link = &node->next;
        else
            StandOnBucket(m_map->NextUsedBucket(m_bucket + 1));
    }
    // Only while valid.
    const K& Key() const { return (*m_link)->key; }
    V* Value() const { return IsValid() ? &(*m_link)->value : nullptr; }

private:
    void StandOnBucket(int32_t bucket)
    {
        m_bucket = bucket;
        m_link = bucket < 0 ? nullptr : &m_map->m_buckets[bucket];
    }

    KMap* m_map { nullptr };
    int32_t m_bucket { -1 };
    Node** m_link { nullptr };
};

template <typename K, typename V>
template <typename NodeType, typename MapType>
class KMap<K, V>::NodeCursor {
public:
    NodeCursor(MapType* map, int32_t bucket)
        : m_map(map)
        , m_bucket(bucket)
        , m_node(bucket < 0 ? nullptr : map->m_buckets[bucket])
    {
    }
    NodeType& operator*() const { return *m_node; }
    NodeType* operator->() const { return m_node; }
    bool operator==(const NodeCursor& other) const { return m_node == other.m_node; }
    NodeCursor& operator++()
    {
        m_node = m_node->next;
        if (!m_node) {
            m_bucket = m_map->NextUsedBucket(m_bucket + 1);
            m_node = m_bucket < 0 ? nullptr : m_map->m_buckets[m_bucket];
        }
        return *this;
    }

private:
    MapType* m_map;
    int32_t m_bucket;
    NodeType* m_node;
};

// ---------------------------------------------------------------------------

template <typename K, typename V>
KMap<K, V>::~KMap()
{
    DeleteNodes();
    m_buckets.Destroy();
    delete m_fast;
    delete m_pool;
}

template <typename K, typename V>
void KMap<K, V>::UseFastLookup() requires std::same_as<K, KString>
{
    if (m_fast)
        return;
    // Existing nodes would lack the extra links.
    if (m_count != 0)
        std::abort();
    m_fast = new KMapFastIndex();
    m_pool = new KMapNodePool(sizeof(LinkedNode));
}

template <typename K, typename V>
void KMap<K, V>::Unlink(Node* node)
{
    LinkedNode* linked = Linked(node);
    *linked->link = node->next;
    if (node->next)
        Linked(node->next)->link = linked->link;
}

template <typename K, typename V>
void KMap<K, V>::OrderShadowedKeys()
{
    if constexpr (std::same_as<K, KString>) {
        if (m_shadowed == 0)
            return;
        // The first of each key in the new chain order is the one found.
        m_fast->Clear();
        for (Node* head : m_buckets) {
            for (Node* node = head; node; node = node->next) {
                Linked(node)->older = nullptr;
                uint64_t hash = Linked(node)->indexHash;
                Node* first = static_cast<Node*>(m_fast->Find(node->key.Text(), hash));
                if (!first) {
                    m_fast->Set(node->key.Text(), hash, node);
                    continue;
                }
                while (Linked(first)->older)
                    first = Linked(first)->older;
                Linked(first)->older = node;
            }
        }
    }
}

template <typename K, typename V>
template <typename Q>
typename KMap<K, V>::Node** KMap<K, V>::FindLink(const Q& key) const
{
    Node** link = Bucket(KMapHash(key));
    while (*link && !((*link)->key == Compared(key)))
        link = &(*link)->next;
    return link;
}

template <typename K, typename V>
template <typename Q>
V& KMap<K, V>::FindOrAddAt(const Q& key)
{
    if constexpr (std::same_as<K, KString>) {
        const KMapKey& hashed = Hashed(key);
        if (Node* node = FindNode(hashed))
            return node->value;
        V& value = Link(NewNode(key), hashed)->value;
        Grow();
        return value;
    } else {
        if (Node* node = FindNode(key))
            return node->value;
        V& value = Link(NewNode(key))->value;
        Grow();
        return value;
    }
}

template <typename K, typename V>
template <typename Q>
void KMap<K, V>::SetAt(const Q& key, const V& value)
{
    if constexpr (std::same_as<K, KString>) {
        const KMapKey& hashed = Hashed(key);
        if (Node* node = FindNode(hashed)) {
            node->value = value;
            return;
        }
        Link(NewNode(key, value), hashed);
    } else {
        if (Node* node = FindNode(key)) {
            node->value = value;
            return;
        }
        Link(NewNode(key, value));
    }
    Grow();
}

template <typename K, typename V>
void KMap<K, V>::Set(K&& key, const V& value)
{
    if constexpr (std::same_as<K, KString>) {
        // The text moves with the key's buffer into the node. A new key
        // needs both hashes: the bucket's first, whose walk gives the
        // length.
        KMapKey hashed(key.Text());
        hashed.BucketHash();
        Set(std::move(key), hashed, value);
    } else {
        if (Node* node = FindNode(key)) {
            node->value = value;
            return;
        }
        Link(NewNode(std::move(key), value));
        Grow();
    }
}

template <typename K, typename V>
void KMap<K, V>::Set(K&& key, const KMapKey& hashed, const V& value) requires std::same_as<K, KString>
{
    if (Node* node = FindNode(hashed)) {
        node->value = value;
        return;
    }
    Link(NewNode(std::move(key), value), hashed);
    Grow();
}

template <typename K, typename V>
V& KMap<K, V>::AddGrow(const K& key)
{
    V& value = Add(key);
    Grow();
    return value;
}

template <typename K, typename V>
template <typename Q>
void KMap<K, V>::RemoveAt(const Q& key)
{
    if constexpr (std::same_as<K, KString>) {
        if (m_fast) {
            auto* node = FindNode(key);
            if (!node)
                return;
            Unlink(node);
            // The next of the key becomes the one found; the slot must not
            // keep pointing at the key text of the node that goes.
            if (Node* older = Linked(node)->older) {
                m_fast->Set(older->key.Text(), Linked(older)->indexHash, older);
                --m_shadowed;
            } else {
                m_fast->Take(node->key.Text(), Linked(node)->indexHash);
            }
            DeleteNode(node);
            --m_count;
            ReleaseIfEmpty();
            Shrink();
            return;
        }
    }
    Node** link = FindLink(key);
    Node* node = *link;
    if (!node)
        return;
    *link = node->next;
    delete node;
    --m_count;
    Shrink();
}

template <typename K, typename V>
void KMap<K, V>::RemoveEvery(const K& key)
{
    if constexpr (std::same_as<K, KString>) {
        if (m_fast) {
            // The key is read only here, before any node goes: it may live in
            // one of them.
            RemoveTaken(static_cast<Node*>(m_fast->Take(key.Text())));
            return;
        }
    }
    Node** link = Bucket(KMapHash(key));
    for (Node* node = *link; node; node = node->next) {
        if (&node->key == &key) {
            // The key lives in a node about to go: search with a copy.
            K copy(key);
            RemoveEvery(copy);
            return;
        }
    }
    while (Node* node = *link) {
        if (node->key == key) {
            *link = node->next;
            delete node;
            --m_count;
        } else {
            link = &node->next;
        }
    }
}

template <typename K, typename V>
void KMap<K, V>::RemoveTaken(Node* node)
{
    while (node) {
        Node* older = Linked(node)->older;
        Unlink(node);
        DeleteNode(node);
        --m_count;
        if (older)
            --m_shadowed;
        node = older;
    }
    ReleaseIfEmpty();
}

template <typename K, typename V>
void KMap<K, V>::RemoveAll(const KMapKey& key) requires std::same_as<K, KString>
{
    // As in RemoveEvery, the key is read before any node goes.
    if (m_fast)
        RemoveTaken(static_cast<Node*>(m_fast->Take(key.Text(), key.IndexHash())));
    else
        RemoveEvery(KString(key.Text()));
}

template <typename K, typename V>
bool KMap<K, V>::RemoveAllIfNewest(const KMapKey& key, V value) requires(std::same_as<K, KString> && std::is_scalar_v<V>)
{
    if (!m_fast) {
        if (FindValue(key) != value || !FindIn(key))
            return false;
        RemoveAll(key);
        return true;
    }
    auto holds = [](const void* node, const void* wanted) {
        return static_cast<const Node*>(node)->value == *static_cast<const V*>(wanted);
    };
    auto* node = static_cast<Node*>(m_fast->TakeIf(key.Text(), key.IndexHash(), holds, &value));
    if (!node)
        return false;
    RemoveTaken(node);
    return true;
}

template <typename K, typename V>
void KMap<K, V>::RemoveAllOfEach(const KMapKey* keys, int32_t count) requires std::same_as<K, KString>
{
    if (!m_fast) {
        for (int32_t i = 0; i < count; ++i)
            RemoveAll(keys[i]);
        return;
    }
    // Walking a chain reads every node in it, the staying ones too; taking
    // nodes out one by one writes both neighbours of each. Chains hold
    // count / buckets nodes on average.
    int32_t buckets = BucketCount();
    std::vector<uint64_t> touched(size_t(buckets + 63) / 64, 0);
    int32_t touchedCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t bucket = keys[i].BucketHash() & uint32_t(buckets - 1);
        uint64_t bit = uint64_t(1) << (bucket & 63);
        if (!(touched[bucket >> 6] & bit)) {
            touched[bucket >> 6] |= bit;
            ++touchedCount;
        }
    }
    bool sweep = double(touchedCount) * double(m_count) / double(buckets) <= 2.0 * double(count);
    // The slots lie all over the table: asked for some keys ahead, their
    // key texts and nodes a few steps later. A node that goes is marked by
    // a null link; the walk below relinks every node that stays.
    constexpr int32_t kSlotAhead = 16;
    constexpr int32_t kNodeAhead = 8;
    int32_t takenShadowed = 0;
    bool anyTaken = false;
    for (int32_t i = 0; i < count; ++i) {
        if (i + kSlotAhead < count)
            m_fast->PrefetchSlotForWrite(keys[i + kSlotAhead].IndexHash());
        if (i + kNodeAhead < count)
            m_fast->Prefetch(keys[i + kNodeAhead].IndexHash(), true);
        auto* taken = static_cast<Node*>(m_fast->Take(keys[i].Text(), keys[i].IndexHash()));
        if (!taken)
            continue;
        if (!sweep) {
            RemoveTaken(taken);
            continue;
        }
        anyTaken = true;
        for (Node* node = taken; node; node = Linked(node)->older) {
            Linked(node)->link = nullptr;
            if (node != taken)
                ++takenShadowed;
        }
    }
    if (!anyTaken)
        return;
    m_shadowed -= takenShadowed;
    // Chains are walked several at a time, so that the misses of their
    // nodes overlap.
    constexpr int32_t kWalks = 24;
    struct Walk {
        Node* node;
        Node** tail;
    };
    Walk walks[kWalks];
    int32_t active = 0;
    // The touched buckets in ascending order, a word of them at a time.
    size_t word = 0;
    uint64_t bits = touched.empty() ? 0 : touched[0];
    auto start = [&](Walk& walk) {
        while (!bits) {
            if (++word >= touched.size())
                return false;
            bits = touched[word];
        }
        int32_t bucket = int32_t(word * 64) + __builtin_ctzll(bits);
        bits &= bits - 1;
        walk.tail = &m_buckets[bucket];
        walk.node = m_buckets[bucket];
        return true;
    };
    for (; active < kWalks && start(walks[active]); ++active) {
    }
    while (active > 0) {
        for (int32_t w = 0; w < active;) {
            Walk& walk = walks[w];
            Node* node = walk.node;
            if (!node) {
                *walk.tail = nullptr;
                if (!start(walk)) {
                    walk = walks[--active];
                    continue;
                }
                ++w;
                continue;
            }
            Node* following = node->next;
            if (following)
                __builtin_prefetch(following, 1);
            if (!Linked(node)->link) {
                DeleteNode(node);
                --m_count;
            } else {
                *walk.tail = node;
                Linked(node)->link = walk.tail;
                walk.tail = &node->next;
            }
            walk.node = following;
            ++w;
        }
    }
    ReleaseIfEmpty();
}

template <typename K, typename V>
template <typename F, typename S>
bool KMap<K, V>::RemoveAllOfValues(const V* values, int32_t count, F&& nameOf, S&& spread) requires(
    std::same_as<K, KString> && std::is_pointer_v<V>)
{
    // Found by their values, the nodes are those of the keys only when
    // each key has one node. The pass reads every node the pool holds, at
    // a fraction of the cost of a look-up each; it gives back the blocks
    // left unused.
    if (!m_fast || m_shadowed != 0 || int64_t(count) * 4 < int64_t(m_count) * 3 ||
        m_pool->Capacity() > 8 * size_t(count))
        return false;
    // The values as bits, one for each pointer-aligned address from the
    // lowest to the highest of each stretch of address space they lie in:
    // an allocator may keep blocks of each size far from the others, so
    // values of a few sizes lie in a few stretches gigabytes apart.
    constexpr uintptr_t kGrain = alignof(void*);
    constexpr int32_t kStretchShift = 30;
    constexpr int32_t kMostStretches = 16;
    struct Stretch {
        uintptr_t number;
        uintptr_t low;
        uintptr_t high;
        size_t firstBit;
    };
    Stretch stretches[kMostStretches];
    int32_t stretchCount = 0;
    // Values come in runs from one stretch: the last found (by each
    // thread that looks) is tried first.
    int32_t lastStretch = 0;
    auto stretchFrom = [&](uintptr_t at, int32_t& last) -> Stretch* {
        uintptr_t number = at >> kStretchShift;
        if (stretchCount > 0 && stretches[last].number == number)
            return &stretches[last];
        for (int32_t s = 0; s < stretchCount; ++s) {
            if (stretches[s].number == number) {
                last = s;
                return &stretches[s];
            }
        }
        return nullptr;
    };
    auto stretchOf = [&](uintptr_t at) { return stretchFrom(at, lastStretch); };
    for (int32_t i = 0; i < count; ++i) {
        auto at = reinterpret_cast<uintptr_t>(values[i]);
        if (!at)
            continue;
        if (at % kGrain)
            return false;
        Stretch* stretch = stretchOf(at);
        if (!stretch) {
            if (stretchCount == kMostStretches)
                return false;
            lastStretch = stretchCount;
            stretch = &stretches[stretchCount++];
            *stretch = { at >> kStretchShift, at, at, 0 };
        }
        stretch->low = at < stretch->low ? at : stretch->low;
        stretch->high = at > stretch->high ? at : stretch->high;
    }
    if (stretchCount == 0)
        return true;
    size_t bits = 0;
    for (int32_t s = 0; s < stretchCount; ++s) {
        stretches[s].firstBit = bits;
        bits += size_t((stretches[s].high - stretches[s].low) / kGrain) + 1;
    }
    // Up to a line of bits a value: after a large package has gone, the
    // allocator hands the blocks of a small one out from wherever its look
    // stands and again from the start, a few values to a kilobyte or so.
    if (bits > 512 * size_t(count) + 4096)
        return false;
    std::vector<uint64_t> marks((bits + 63) / 64, 0);
    // The value's bit, or bits when it lies outside every stretch.
    auto bitFrom = [&](uintptr_t at, int32_t& last) -> size_t {
        Stretch* stretch = at % kGrain ? nullptr : stretchFrom(at, last);
        if (!stretch || at < stretch->low || at > stretch->high)
            return bits;
        return stretch->firstBit + size_t((at - stretch->low) / kGrain);
    };
    auto bitOf = [&](uintptr_t at) { return bitFrom(at, lastStretch); };
    size_t distinct = 0;
    for (int32_t i = 0; i < count; ++i) {
        auto at = reinterpret_cast<uintptr_t>(values[i]);
        if (!at)
            continue;
        size_t bit = bitOf(at);
        uint64_t mask = uint64_t(1) << (bit & 63);
        if (!(marks[bit >> 6] & mask)) {
            marks[bit >> 6] |= mask;
            ++distinct;
        }
    }
    auto goingFrom = [&](const Node* node, int32_t& last) {
        size_t bit = bitFrom(reinterpret_cast<uintptr_t>(node->value), last);
        return bit < bits && (marks[bit >> 6] >> (bit & 63) & 1) != 0;
    };
    auto going = [&](const Node* node) { return goingFrom(node, lastStretch); };
    // Nothing changes until every node is known to be one of a key. The
    // pool's blocks are read in parts, by runs of blocks, each part's lists
    // then joined in address order. Of the nodes going, those whose keys own
    // their text are noted: only they need writing.
    constexpr size_t kBlocksPerPart = 4;
    struct Part {
        std::vector<Node*> gone;
        std::vector<void*> kept;
        std::vector<Node*> owning;
        // The buckets of the nodes going, one bit each.
        std::vector<uint64_t> goneBuckets;
    };
    int32_t buckets = BucketCount();
    size_t bucketWords = size_t(buckets + 63) / 64;
    std::vector<void*> blocks;
    m_pool->SortedBlocks(blocks);
    std::vector<Part> parts((blocks.size() + kBlocksPerPart - 1) / kBlocksPerPart);
    spread(int32_t(parts.size()), [&](int32_t from, int32_t to) {
        for (int32_t p = from; p < to; ++p) {
            Part& part = parts[size_t(p)];
            int32_t hint = 0;
            size_t first = size_t(p) * kBlocksPerPart;
            size_t last = std::min(first + kBlocksPerPart, blocks.size());
            part.gone.reserve(distinct * (last - first) / std::max<size_t>(blocks.size(), 1) + 64);
            for (size_t b = first; b < last; ++b) {
                m_pool->ForEachInUseOf(blocks[b], [&](void* raw) {
                    Node* node = static_cast<Node*>(raw);
                    if (!goingFrom(node, hint)) {
                        part.kept.push_back(raw);
                        return;
                    }
                    part.gone.push_back(node);
                    if (part.goneBuckets.empty())
                        part.goneBuckets.resize(bucketWords, 0);
                    uint32_t bucket = Linked(node)->hash & uint32_t(buckets - 1);
                    part.goneBuckets[bucket >> 6] |= uint64_t(1) << (bucket & 63);
                    if (!node->key.IsLent())
                        part.owning.push_back(node);
                });
            }
        }
    });
    size_t goneCount = 0;
    size_t keptCount = 0;
    for (const Part& part : parts) {
        goneCount += part.gone.size();
        keptCount += part.kept.size();
    }
    std::vector<Node*> gone;
    std::vector<void*> kept;
    gone.reserve(goneCount);
    kept.reserve(keptCount);
    for (const Part& part : parts) {
        gone.insert(gone.end(), part.gone.begin(), part.gone.end());
        kept.insert(kept.end(), part.kept.begin(), part.kept.end());
    }
    std::vector<uint64_t> keptBuckets(bucketWords, 0);
    for (void* raw : kept) {
        uint32_t bucket = Linked(static_cast<Node*>(raw))->hash & uint32_t(buckets - 1);
        keptBuckets[bucket >> 6] |= uint64_t(1) << (bucket & 63);
    }
    // Only the buckets that hold a node change: the others are empty, as
    // every node is either going or staying.
    std::vector<uint64_t> usedBuckets = keptBuckets;
    for (const Part& part : parts) {
        for (size_t w = 0; w < part.goneBuckets.size(); ++w)
            usedBuckets[w] |= part.goneBuckets[w];
    }
    if (gone.size() != distinct || gone.size() + kept.size() != size_t(m_count))
        return false;
    // Each value's node must be under the value's own name. The values lie
    // elsewhere than their nodes: asked for some nodes ahead, their names'
    // texts a few steps later.
    constexpr size_t kValueAhead = 16;
    constexpr size_t kTextAhead = 8;
    std::atomic<bool> misnamed { false };
    spread(int32_t(gone.size()), [&](int32_t from, int32_t to) {
        size_t end = size_t(to);
        for (size_t i = size_t(from); i < end; ++i) {
            if (i + kValueAhead < end)
                __builtin_prefetch(gone[i + kValueAhead]->value);
            if (i + kTextAhead < end) {
                __builtin_prefetch(gone[i + kTextAhead]->key.Text());
                __builtin_prefetch(nameOf(gone[i + kTextAhead]->value).Text());
            }
            Node* node = gone[i];
            const K& name = nameOf(node->value);
            if (node->key.Length() != name.Length() || !(node->key == name)) {
                misnamed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (misnamed.load(std::memory_order_relaxed))
        return false;
    for (size_t word = 0; word < bucketWords; ++word) {
        for (uint64_t used = usedBuckets[word]; used; used &= used - 1) {
            int32_t bucket = int32_t(word * 64) + __builtin_ctzll(used);
            if (!(keptBuckets[word] >> (bucket & 63) & 1)) {
                m_buckets[bucket] = nullptr;
                continue;
            }
            Node** tail = &m_buckets[bucket];
            for (Node* node = *tail; node; node = node->next) {
                if (going(node))
                    continue;
                *tail = node;
                Linked(node)->link = tail;
                tail = &node->next;
            }
            *tail = nullptr;
        }
    }
    // Each node that stays is the only one of its key: filed again in the
    // table emptied in one sweep, or, when the table is far larger than the
    // map was (left so by an earlier, larger count), in a new small one.
    if (size_t slots = m_fast->SlotCount(); slots <= 16 * size_t(m_count)) {
        constexpr size_t kSweptSlots = size_t(1) << 15;
        spread(int32_t((slots + kSweptSlots - 1) / kSweptSlots), [&](int32_t from, int32_t to) {
            m_fast->ClearSlots(size_t(from) * kSweptSlots, std::min(size_t(to) * kSweptSlots, slots));
        });
        m_fast->Cleared();
    } else {
        m_fast->Clear();
    }
    for (void* raw : kept) {
        Node* node = static_cast<Node*>(raw);
        m_fast->Set(node->key.Text(), Linked(node)->indexHash, node);
    }
    // A borrowed key frees nothing: its node is left unwritten (the threads
    // that made the nodes may hold their lines), and the pool frees it.
    static_assert(std::is_trivially_destructible_v<V>);
    for (const Part& part : parts) {
        for (Node* node : part.owning)
            Linked(node)->~LinkedNode();
    }
    m_count -= int32_t(gone.size());
    m_pool->KeepOnly(kept);
    ReleaseIfEmpty();
    return true;
}

template <typename K, typename V>
void KMap<K, V>::PrefetchRemoval(const KMapKey& key, int32_t step) const requires std::same_as<K, KString>
{
    if (!m_fast)
        return;
    if (step == 0) {
        m_fast->PrefetchSlotForWrite(key.IndexHash());
        return;
    }
    auto* node = static_cast<const LinkedNode*>(m_fast->Guess(key.IndexHash()));
    if (!node)
        return;
    if (step == 1) {
        __builtin_prefetch(node, 1);
        return;
    }
    // The look-up compares the key; Unlink writes both neighbours.
    __builtin_prefetch(node->key.Text());
    __builtin_prefetch(node->link, 1);
    if (node->next)
        __builtin_prefetch(node->next, 1);
}

template <typename K, typename V>
void KMap<K, V>::RemoveAllShrink(const K& key)
{
    RemoveEvery(key);
    Shrink();
}

template <typename K, typename V>
void KMap<K, V>::Clear()
{
    if (m_count == 0)
        return;
    DeleteNodes();
    int32_t buckets = BucketCount();
    if (buckets > kMinBuckets)
        m_buckets.RemoveN(kMinBuckets, buckets - kMinBuckets);
    else if (buckets < kMinBuckets)
        m_buckets.InsertNExact(buckets, nullptr, kMinBuckets - buckets);
    for (Node*& head : m_buckets)
        head = nullptr;
}

template <typename K, typename V>
void KMap<K, V>::ClearNodes()
{
    if (m_count == 0)
        return;
    DeleteNodes();
    for (Node*& head : m_buckets)
        head = nullptr;
}

template <typename K, typename V>
template <typename F>
void KMap<K, V>::ClearListedNodes(Node* const* nodes, int32_t count, F&& before)
{
    if (count != m_count) {
        for (int32_t i = 0; i < count; ++i)
            before(i);
        ClearNodes();
        return;
    }
    constexpr int32_t kAhead = 16;
    if constexpr (std::same_as<K, KString>) {
        if (m_fast) {
            m_fast->Clear();
            // The pool goes back whole: a node is only read, to free what its
            // key owns. Its lines may lie in the caches of the threads that
            // made it, and writing each (a free list's link) would take every
            // line from them.
            for (int32_t i = 0; i < count; ++i) {
                if (i + kAhead < count)
                    __builtin_prefetch(nodes[i + kAhead]);
                before(i);
                Node* node = nodes[i];
                if (!std::is_trivially_destructible_v<V>)
                    node->value.~V();
                if (node->key.IsAllocated() && !node->key.IsLent())
                    node->key.~K();
            }
            for (Node*& head : m_buckets)
                head = nullptr;
            m_count = 0;
            m_shadowed = 0;
            m_pool->Release();
            return;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(nodes[i + kAhead], 1);
        before(i);
        DeleteNode(nodes[i]);
    }
    for (Node*& head : m_buckets)
        head = nullptr;
    m_count = 0;
    m_shadowed = 0;
    ReleaseIfEmpty();
}

template <typename K, typename V>
void KMap<K, V>::Rehash(int32_t n)
{
    int32_t old = BucketCount();
    if (n == old)
        return;
    KArray<Node*> rebuilt(n);
    for (int32_t bucket = 0; bucket < old; ++bucket) {
        Node* node = m_buckets[bucket];
        while (node) {
            Node* next = node->next;
            Node*& head = rebuilt[int32_t(NodeHash(node) & uint32_t(n - 1))];
            node->next = head;
            if (m_fast) {
                // The links point into the rebuilt buckets, which become
                // the map's own below.
                if (head)
                    Linked(head)->link = &node->next;
                Linked(node)->link = &head;
            }
            head = node;
            node = next;
        }
    }
    m_buckets = std::move(rebuilt);
    if (m_fast)
        OrderShadowedKeys();
}

template <typename K, typename V>
int32_t KMap<K, V>::NextUsedBucket(int32_t start) const
{
    for (int32_t bucket = start < 0 ? 0 : start; bucket < BucketCount(); ++bucket) {
        if (m_buckets[bucket])
            return bucket;
    }
    return -1;
}

template <typename K, typename V>
typename KMap<K, V>::Node* KMap<K, V>::Link(Node* node)
{
    if constexpr (std::same_as<K, KString>)
        return Link(node, KMapKey(node->key.Text()));
    else
        return LinkAt(node, KMapHash(node->key));
}

template <typename K, typename V>
typename KMap<K, V>::Node* KMap<K, V>::Link(Node* node, const KMapKey& key) requires std::same_as<K, KString>
{
    if (!m_fast)
        return LinkAt(node, key.BucketHash());
    LinkedNode* linked = Linked(node);
    linked->hash = key.BucketHash();
    linked->indexHash = key.IndexHash();
    return LinkAt(node, linked->hash);
}

template <typename K, typename V>
typename KMap<K, V>::Node* KMap<K, V>::LinkAt(Node* node, uint32_t hash)
{
    Node** head = Bucket(hash);
    node->next = *head;
    *head = node;
    ++m_count;
    if constexpr (std::same_as<K, KString>) {
        if (m_fast) {
            // First in its chain, so first of its key.
            LinkedNode* linked = Linked(node);
            linked->link = head;
            if (node->next)
                Linked(node->next)->link = &node->next;
            linked->older = static_cast<Node*>(m_fast->Set(node->key.Text(), linked->indexHash, node));
            if (linked->older)
                ++m_shadowed;
        }
    }
    return node;
}

template <typename K, typename V>
void KMap<K, V>::ReserveNodes(int32_t count, Node** nodes) requires std::same_as<K, KString>
{
    m_fast->Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        nodes[i] = static_cast<Node*>(m_pool->Allocate());
}

template <typename K, typename V>
void KMap<K, V>::LinkNodes(Node* const* nodes, int32_t count) requires std::same_as<K, KString>
{
    for (int32_t i = 0; i < count; ++i) {
        // As LinkAt: first in its chain.
        Node* node = nodes[i];
        Node** head = Bucket(Linked(node)->hash);
        node->next = *head;
        *head = node;
        Linked(node)->link = head;
        if (node->next)
            Linked(node->next)->link = &node->next;
    }
    CountLinked(count);
}

template <typename K, typename V>
void KMap<K, V>::LinkGrown(Node* const* nodes, int32_t count) requires std::same_as<K, KString>
{
    // The Sets double the buckets whenever the count passes 2n + 8, and a
    // doubling relinks each chain in reverse. So a chain ends up with the
    // keys an even number of doublings before the last first, newest first,
    // then the others, oldest first.
    std::vector<int32_t> doublings;
    int32_t buckets = GrownBuckets(count, doublings);
    m_buckets.Empty();
    m_buckets.InsertNExact(0, nullptr, buckets);
    std::vector<Node**> tails(static_cast<size_t>(buckets));
    for (int32_t bucket = 0; bucket < buckets; ++bucket)
        tails[size_t(bucket)] = &m_buckets[bucket];
    size_t before = 0;
    for (int32_t i = 0; i < count; ++i) {
        Node* node = nodes[i];
        int32_t bucket = int32_t(Linked(node)->hash & uint32_t(buckets - 1));
        Node** head = &m_buckets[bucket];
        while (before < doublings.size() && doublings[before] < i)
            ++before;
        if ((doublings.size() - before) % 2 == 0) {
            node->next = *head;
            *head = node;
            Linked(node)->link = head;
            if (node->next)
                Linked(node->next)->link = &node->next;
            else
                tails[size_t(bucket)] = &node->next;
        } else {
            node->next = nullptr;
            *tails[size_t(bucket)] = node;
            Linked(node)->link = tails[size_t(bucket)];
            tails[size_t(bucket)] = &node->next;
        }
    }
    m_count = count;
    m_fast->CountPlaced(count);
}

template <typename K, typename V>
int32_t KMap<K, V>::GrownBuckets(int32_t count, std::vector<int32_t>& doublings) const
    requires std::same_as<K, KString>
{
    // A Set doubles once the count passes 2n + 8: the Set of node 2n + 8.
    doublings.clear();
    int32_t buckets = BucketCount();
    for (int64_t at = 2 * int64_t(buckets) + 8; at < count; at = 2 * int64_t(buckets) + 8) {
        doublings.push_back(int32_t(at));
        buckets *= 2;
    }
    return buckets;
}

template <typename K, typename V>
void KMap<K, V>::DropNodes(Node* const* nodes, int32_t count, int32_t filled) requires std::same_as<K, KString>
{
    m_fast->Clear();
    for (int32_t i = 0; i < count; ++i) {
        if (i < filled)
            Linked(nodes[i])->~LinkedNode();
        m_pool->Free(nodes[i]);
    }
    ReleaseIfEmpty();
}

template <typename K, typename V>
KMapKey KMap<K, V>::KeyOf(const V& value) const requires std::same_as<K, KString>
{
    const Node* node = NodeOf(value);
    if (!m_fast)
        return KMapKey(node->key.Text());
    return KMapKey(node->key.Text(), Linked(node)->hash, Linked(node)->indexHash);
}

template <typename K, typename V>
void KMap<K, V>::Grow()
{
    int32_t buckets = BucketCount();
    if (m_count > 2 * buckets + 8)
        Rehash(2 * buckets);
}

template <typename K, typename V>
void KMap<K, V>::Shrink()
{
    int32_t n = BucketCount();
    while (n > 2 * m_count + 8)
        n /= 2;
    Rehash(n);
}

template <typename K, typename V>
void KMap<K, V>::DeleteNodes()
{
    if constexpr (std::same_as<K, KString>) {
        if (m_fast)
            m_fast->Clear();
    }
    for (Node* node : m_buckets) {
        while (node) {
            Node* next = node->next;
            DeleteNode(node);
            node = next;
        }
    }
    m_count = 0;
    m_shadowed = 0;
    ReleaseIfEmpty();
}
