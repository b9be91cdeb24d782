#pragma once
// Record containers of the data tables: typed wrappers over KArray and KMap
// that hold one table's records for the rest of the client.
//
// Records are made one by one with NewRecord and never move: other code keeps
// raw pointers to them for the whole run. A container owns the records put
// into it (it frees them when they are displaced, cleared or when the
// container itself goes at program exit); a container made with
// RecordOwnership::Borrowed is only an index over records owned elsewhere.
//
// Lookups never fail loudly: an index or key without a record gives null
// (or 0 for plain values). Callers write the argument's truncation out
// (`slots.at(Low16(guid))`: -1 looks for 65535). Every table's Free... is
// clearAndFree() on its containers, or emptySlots() where the slots stay.
//
// The containers here are filled by LoadCsv through the filings in
// TableLoader.h; the same words name the rule a table follows ("append",
// "setLastWins", "firstWins", "intoSlot").
//
// Main thread only; nothing is locked.

#include "KArray.h"
#include "KFatal.h"
#include "KMap.h"
#include "KMemory.h"
#include "KString.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// A record made through the engine's allocator, value-initialised.
// NOTE: give every field of a record an initialiser (`KColor color {};`):
// a record with any initialiser is not zeroed as a whole, and a field of a
// plain engine struct without one would start as garbage.
template <typename T>
T* NewRecord()
{
    void* block = KRealloc(nullptr, sizeof(T));
    if (!block)
        FatalError("Out of memory.");
    return new (block) T();
}

// Destroys and frees a record made by NewRecord; null is ignored.
template <typename T>
void DeleteRecord(T* record)
{
    if (!record)
        return;
    record->~T();
    KFree(record);
}

// The low 16 bits of a guid argument, as the slot lookups compare them.
inline int32_t Low16(int32_t value) { return int32_t(uint16_t(value)); }

// Appends to a list that doubles its block when full: a KArray grows by
// three elements at a time, and a list of thousands filled one by one would
// be copied over and over.
// The value must not lie in the list.
template <typename T>
void PushGrowing(KArray<T>& list, const std::type_identity_t<T>& value)
{
    if (list.Count() == list.Capacity())
        list.Reserve(list.Count() * 2 + 4);
    list.Push(value);
}
template <typename T>
void PushGrowing(KArray<T>& list, std::type_identity_t<T>&& value)
{
    if (list.Count() == list.Capacity())
        list.Reserve(list.Count() * 2 + 4);
    *list.InsertOne(list.Count()) = std::move(value);
}

// Whether a container frees the records it holds.
enum class RecordOwnership : bool { Borrowed, Owned };

// RecordList: records in a KArray of pointers, appended in file order or
// stored at their row index. Default: empty, owning.
template <typename T, RecordOwnership ownership = RecordOwnership::Owned>
class RecordList {
public:
    RecordList() = default;
    ~RecordList() { clearAndFree(); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    /// \name Reading
    int32_t Count() const { return m_records.Count(); }
    bool IsEmpty() const { return m_records.IsEmpty(); }
    // The record at index; null outside 0..Count()-1 and for an empty entry.
    T* at(int32_t index) const { return index >= 0 && index < Count() ? m_records[index] : nullptr; }
    T* operator[](int32_t index) const { return m_records[index]; }
    // The first record, in list order, whose field equals value; null when none.
    template <typename M, typename V>
    T* findFirst(M T::*field, const V& value) const;
    T* const* begin() const { return m_records.begin(); }
    T* const* end() const { return m_records.end(); }
    // The engine array itself, for readers that walk it as one.
    const KArray<T*>& Array() const { return m_records; }

    /// \name Filling
    void append(T* record) { PushGrowing(m_records, record); }
    // Room for n more records, so a large table's rows append without
    // reallocating the list once per few rows.
    void reserveMore(int32_t n) { m_records.EnsureCapacity(Count() + n); }
    // Sets the count to exactly n: null entries added at the end, surplus
    // entries (and their records) removed from the end.
    void resizeTo(int32_t n);
    // Stores the record at index (in range), freeing the one it displaces.
    void storeAt(int32_t index, T* record);
    // Frees every record and empties the list.
    void clearAndFree();
    // Orders the records by less(a, b) on the records; equal ones keep
    // their order.
    template <typename Less>
    void sortBy(Less less)
    {
        std::stable_sort(m_records.begin(), m_records.end(), [&](const T* a, const T* b) { return less(*a, *b); });
    }
    // As sortBy with less(keyOf(a), keyOf(b)), each record's key taken once:
    // records lie scattered in memory, and a large list compared record by
    // record misses the cache at nearly every look.
    template <typename KeyOf, typename Less>
    void sortByKey(KeyOf keyOf, Less less)
    {
        using Key = decltype(keyOf(std::declval<const T&>()));
        struct Keyed {
            Key key;
            T* record;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(size_t(Count()));
        for (T* record : m_records)
            keyed.push_back(Keyed { keyOf(*record), record });
        std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) { return less(a.key, b.key); });
        for (int32_t index = 0; index < Count(); ++index)
            m_records[index] = keyed[size_t(index)].record;
    }

private:
    KArray<T*> m_records;
};

// GuidSlots: exactly N record pointers indexed by key while loaded (65536
// for guids). Rows whose key lies outside 0..N-1 are skipped, never written
// past the end. A later record for a key takes the slot and frees the earlier.
template <typename T, int32_t N = 65536>
class GuidSlots {
public:
    static constexpr int32_t kSlotCount = N;

    GuidSlots() = default;
    ~GuidSlots() { clearAndFree(); }
    GuidSlots(const GuidSlots&) = delete;
    GuidSlots& operator=(const GuidSlots&) = delete;

    /// \name Reading
    int32_t Count() const { return m_slots.Count(); }
    // Null outside 0..N-1, before loading and for an empty slot.
    T* at(int32_t key) const { return m_slots.at(key); }
    const KArray<T*>& Array() const { return m_slots.Array(); }

    /// \name Filling
    // Makes the slots exactly N, keeping what they hold.
    void prepare() { m_slots.resizeTo(N); }
    // False (record freed) when the key has no slot.
    bool put(int32_t key, T* record);
    void clearAndFree() { m_slots.clearAndFree(); }
    // Frees every record and leaves N empty slots.
    void emptySlots()
    {
        m_slots.clearAndFree();
        prepare();
    }

private:
    RecordList<T> m_slots;
};

// KeyedMap: a KMap from an integer or KString key to a record pointer (owned
// unless Borrowed) or to a plain number. Default: empty, 8 buckets.
template <typename K, typename V, RecordOwnership ownership = RecordOwnership::Owned>
class KeyedMap {
public:
    static constexpr bool kHoldsRecords = std::is_pointer_v<V> && ownership == RecordOwnership::Owned;

    KeyedMap() = default;
    ~KeyedMap() { clearAndFree(); }
    KeyedMap(const KeyedMap&) = delete;
    KeyedMap& operator=(const KeyedMap&) = delete;

    /// \name Reading
    int32_t Count() const { return m_map.Count(); }
    // The value under key; null or 0 when absent. Never inserts.
    V find(const K& key) const { return m_map.FindValue(key); }
    bool contains(const K& key) const { return m_map.Find(key) != nullptr; }
    const KMap<K, V>& Map() const { return m_map; }

    /// \name Filling
    // Inserts or replaces; a displaced record is freed.
    void setLastWins(const K& key, V value);
    // Inserts only when the key is absent; otherwise the new record is freed.
    // True when it was inserted.
    bool addFirstWins(const K& key, V value);
    // Frees every record and returns the map to 8 empty buckets.
    void clearAndFree();
    // Removes the key, freeing its record; nothing when absent.
    void remove(const K& key)
    {
        if constexpr (kHoldsRecords)
            DeleteRecord(m_map.FindValue(key));
        m_map.Remove(key);
    }

private:
    KMap<K, V> m_map;
};

template <typename V, RecordOwnership ownership = RecordOwnership::Owned>
using IntMap = KeyedMap<int32_t, V, ownership>;
template <typename V, RecordOwnership ownership = RecordOwnership::Owned>
using StrMap = KeyedMap<KString, V, ownership>;

// TwoLevelMap: records by (first key, second key), as (type, level). A later
// record for the same pair takes its place and frees the earlier.
template <typename T>
class TwoLevelMap {
public:
    TwoLevelMap() = default;
    ~TwoLevelMap() { clearAndFree(); }
    TwoLevelMap(const TwoLevelMap&) = delete;
    TwoLevelMap& operator=(const TwoLevelMap&) = delete;

    // Null when either key is absent.
    T* find(int32_t first, int32_t second) const;
    void setLastWins(int32_t first, int32_t second, T* record);
    void clearAndFree();
    const KMap<int32_t, KMap<int32_t, T*>>& Map() const { return m_map; }

private:
    KMap<int32_t, KMap<int32_t, T*>> m_map;
};

// ListsByGuid: N lists of records, one per key (skills and formulas by
// guid: 65536; practice: 25). Records of keys outside 0..N-1 are skipped.
template <typename T, int32_t N = 65536>
class ListsByGuid {
public:
    ListsByGuid() = default;
    ~ListsByGuid() { clearAndFree(); }
    ListsByGuid(const ListsByGuid&) = delete;
    ListsByGuid& operator=(const ListsByGuid&) = delete;

    // The key's list; null outside 0..N-1 and before loading.
    const KArray<T*>* at(int32_t key) const { return key >= 0 && key < m_lists.Count() ? &m_lists[key] : nullptr; }
    // Makes the lists exactly N, keeping what they hold.
    void prepare();
    // False (record freed) when the key has no list.
    bool put(int32_t key, T* record);
    void clearAndFree();
    // Frees every record and leaves N empty lists.
    void emptyLists()
    {
        clearAndFree();
        prepare();
    }

private:
    KArray<KArray<T*>> m_lists;
};

// Grouping: records in one list per key, and the keys in the order they
// were first seen.
template <typename K, typename T>
class Grouping {
public:
    Grouping() = default;
    ~Grouping() { clearAndFree(); }
    Grouping(const Grouping&) = delete;
    Grouping& operator=(const Grouping&) = delete;

    // The key's records in filing order; null for a key never seen.
    const KArray<T*>* find(const K& key) const { return m_lists.Find(key); }
    // The first record of the key's list whose field equals value; null when none.
    template <typename M, typename V>
    T* findFirst(const K& key, M T::*field, const V& value) const
    {
        if (const KArray<T*>* list = find(key)) {
            for (T* record : *list) {
                if (record->*field == value)
                    return record;
            }
        }
        return nullptr;
    }
    const KArray<K>& Keys() const { return m_keys; }
    void add(const K& key, T* record);
    void clearAndFree();

private:
    KMap<K, KArray<T*>> m_lists;
    KArray<K> m_keys;
};

// FixedGrid: W x H record pointers by (x, y), all null until filled. Writes
// outside the grid are skipped (the record freed); a later record for a cell
// takes it and frees the earlier.
template <typename T, int32_t W, int32_t H>
class FixedGrid {
public:
    FixedGrid() { m_cells.resizeTo(W * H); }
    T* at(int32_t x, int32_t y) const { return Inside(x, y) ? m_cells[y * W + x] : nullptr; }
    bool put(int32_t x, int32_t y, T* record);
    // Frees every record; the grid keeps its size.
    void clearAndFree()
    {
        m_cells.clearAndFree();
        m_cells.resizeTo(W * H);
    }

private:
    static bool Inside(int32_t x, int32_t y) { return x >= 0 && x < W && y >= 0 && y < H; }
    RecordList<T> m_cells;
};

// ---------------------------------------------------------------------------

template <typename T, RecordOwnership ownership>
template <typename M, typename V>
T* RecordList<T, ownership>::findFirst(M T::*field, const V& value) const
{
    for (T* record : m_records) {
        if (record && record->*field == value)
            return record;
    }
    return nullptr;
}

template <typename T, RecordOwnership ownership>
void RecordList<T, ownership>::resizeTo(int32_t n)
{
    if constexpr (ownership == RecordOwnership::Owned) {
        for (int32_t index = n; index < Count(); ++index)
            DeleteRecord(m_records[index]);
    }
    m_records.Resize(n);
}

template <typename T, RecordOwnership ownership>
void RecordList<T, ownership>::storeAt(int32_t index, T* record)
{
    T*& slot = m_records[index];
    if (ownership == RecordOwnership::Owned && slot != record)
        DeleteRecord(slot);
    slot = record;
}

template <typename T, RecordOwnership ownership>
void RecordList<T, ownership>::clearAndFree()
{
    if constexpr (ownership == RecordOwnership::Owned) {
        for (T* record : m_records)
            DeleteRecord(record);
    }
    m_records.Empty();
}

template <typename T, int32_t N>
bool GuidSlots<T, N>::put(int32_t key, T* record)
{
    if (key < 0 || key >= N || key >= m_slots.Count()) {
        DeleteRecord(record);
        return false;
    }
    m_slots.storeAt(key, record);
    return true;
}

template <typename K, typename V, RecordOwnership ownership>
void KeyedMap<K, V, ownership>::setLastWins(const K& key, V value)
{
    // One look-up: a new key's node comes empty (null), and holds nothing to free.
    V& held = m_map.FindOrAdd(key);
    if constexpr (kHoldsRecords) {
        if (held && held != value)
            DeleteRecord(held);
    }
    held = value;
}

template <typename K, typename V, RecordOwnership ownership>
bool KeyedMap<K, V, ownership>::addFirstWins(const K& key, V value)
{
    int32_t before = m_map.Count();
    V& held = m_map.FindOrAdd(key);
    if (m_map.Count() == before) {
        if constexpr (kHoldsRecords)
            DeleteRecord(value);
        return false;
    }
    held = value;
    return true;
}

template <typename K, typename V, RecordOwnership ownership>
void KeyedMap<K, V, ownership>::clearAndFree()
{
    if constexpr (kHoldsRecords) {
        for (auto& node : m_map)
            DeleteRecord(node.value);
    }
    m_map.Clear();
}

template <typename T>
T* TwoLevelMap<T>::find(int32_t first, int32_t second) const
{
    const KMap<int32_t, T*>* inner = m_map.Find(first);
    return inner ? inner->FindValue(second) : nullptr;
}

template <typename T>
void TwoLevelMap<T>::setLastWins(int32_t first, int32_t second, T* record)
{
    T*& slot = m_map.FindOrAdd(first).FindOrAdd(second);
    if (slot != record)
        DeleteRecord(slot);
    slot = record;
}

template <typename T>
void TwoLevelMap<T>::clearAndFree()
{
    for (auto& outer : m_map) {
        for (auto& inner : outer.value)
            DeleteRecord(inner.value);
    }
    m_map.Clear();
}

template <typename T, int32_t N>
void ListsByGuid<T, N>::prepare()
{
    for (int32_t key = N; key < m_lists.Count(); ++key) {
        for (T* record : m_lists[key])
            DeleteRecord(record);
    }
    m_lists.Resize(N);
}

template <typename T, int32_t N>
bool ListsByGuid<T, N>::put(int32_t key, T* record)
{
    if (key < 0 || key >= m_lists.Count()) {
        DeleteRecord(record);
        return false;
    }
    PushGrowing(m_lists[key], record);
    return true;
}

template <typename T, int32_t N>
void ListsByGuid<T, N>::clearAndFree()
{
    for (KArray<T*>& list : m_lists) {
        for (T* record : list)
            DeleteRecord(record);
    }
    m_lists.Destroy();
}

template <typename K, typename T>
void Grouping<K, T>::add(const K& key, T* record)
{
    KArray<T*>* list = m_lists.Find(key);
    if (!list) {
        PushGrowing(m_keys, key);
        list = &m_lists.FindOrAdd(key);
    }
    PushGrowing(*list, record);
}

template <typename K, typename T>
void Grouping<K, T>::clearAndFree()
{
    for (auto& node : m_lists) {
        for (T* record : node.value)
            DeleteRecord(record);
    }
    m_lists.Clear();
    m_keys.Empty();
}

template <typename T, int32_t W, int32_t H>
bool FixedGrid<T, W, H>::put(int32_t x, int32_t y, T* record)
{
    if (!Inside(x, y)) {
        DeleteRecord(record);
        return false;
    }
    m_cells.storeAt(y * W + x, record);
    return true;
}
