#pragma once
// LoadCsv: the one row loop of the CSV tables. A table is its column list
// (TableColumns.h), a filing that says where each record goes, and a few
// options; its loader is one line:
//
//     RecordList<WishInfo> wishTable;
//     void LoadWishTable(const char* path) { LoadCsv(path, kWishColumns, append(wishTable)); }
//
// For each row in file order LoadCsv makes a record (NewRecord: zeroed, texts
// and lists empty), reads the columns in list order, drops it when the row
// filter refuses it, fills the derived fields and hands it to the filing. A
// row always yields a record unless a filter or the filing refuses it: bad or
// missing cells read as the getters' empty values. A missing file, or one that
// fails to load, gives no rows and reports nothing.
//
// Filings, each one visible word of the table's rule:
//   append(list)                  appended in file order
//   appendAlso(list, index, keep) appended in file order, and also to the
//                                 borrowed index when keep(record)
//   atRow(list)                   list sized to the row count, row r at index r
//   intoSlot(slots, &T::key)      slots made full size, record at its key; a
//                                 key outside the slots skips the row
//   setLastWins(map, &T::key)     a later row with the key replaces the record
//   firstWins(map, &T::key)       a later row with the key is dropped
//   setLastWins(map, &T::key, &T::value)   a plain map of one field's value
//   intoList(lists, &T::key)      appended to its key's list (ListsByGuid)
//   appendToList(grouping, &T::key)  appended to its key's list (Grouping)
//   intoGrid(grid, &T::x, &T::y)  stored in its grid cell (FixedGrid)
// Options (CsvOptions): separator (',' ; '*' for the quest table), recordUsed
// (the item table: also writes its reduced copy after the last row),
// clearFirst (the filing's container is emptied before the rows, as the
// table says), rowFilter (keep a row only when it answers true), derive
// (computed fields) and beforeRow (progress before each row).
//
// Quirks of one table stay in that table's file as named code; a new filing
// is a struct with Clear(), Begin(rowCount) and File(record, row).
//
// Main thread only, or a helper doing a batch load of a table that reads
// and fills only its own records (TableLoadBatch.h). A large table whose
// columns all read in any order (TableColumns.h) has its records made and
// read on the work team when it is free; the filter, derive and filing
// still see them one by one in file order here.

#include "KTableFile.h"
#include "KWorkTeam.h"
#include "RecordContainers.h"
#include "TableColumns.h"
#include "TableLoadBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

// What a table states besides its columns and filing.
template <typename T>
struct CsvOptions {
    char separator { ',' };
    bool recordUsed { false };
    bool clearFirst { false };
    bool (*rowFilter)(const T& record) { nullptr };
    void (*derive)(T& record) { nullptr };
    // Called before each row is read (row, row count), for a loading screen.
    void (*beforeRow)(int32_t row, int32_t rowCount) { nullptr };
};

// Loads the table at path (without extension) into the filing; returns the
// number of records filed.
template <typename T, typename... Columns, typename Filing>
int32_t LoadCsv(const char* path, const TableColumns<T, Columns...>& columns, Filing filing,
                const std::type_identity_t<CsvOptions<T>>& options = {});

/// \name Filings
// A record's key field as the container's key type: the field itself when
// it has that type, so a text key is not copied for every row's look-up.
template <typename Key, typename M>
decltype(auto) KeyOf(const M& field)
{
    if constexpr (std::is_same_v<Key, M>)
        return (field);
    else
        return Key(field);
}

template <typename T, RecordOwnership ownership>
struct AppendFiling {
    RecordList<T, ownership>& list;
    void Clear() { list.clearAndFree(); }
    void Begin(int32_t rowCount) { list.reserveMore(rowCount); }
    bool File(T* record, int32_t) { list.append(record); return true; }
};
template <typename T, RecordOwnership ownership>
AppendFiling<T, ownership> append(RecordList<T, ownership>& list) { return { list }; }

template <typename T>
struct AppendAlsoFiling {
    RecordList<T>& list;
    RecordList<T, RecordOwnership::Borrowed>& index;
    bool (*keep)(const T& record);
    void Clear()
    {
        index.clearAndFree();
        list.clearAndFree();
    }
    void Begin(int32_t rowCount) { list.reserveMore(rowCount); }
    bool File(T* record, int32_t)
    {
        if (keep(*record))
            index.append(record);
        list.append(record);
        return true;
    }
};
template <typename T>
AppendAlsoFiling<T> appendAlso(RecordList<T>& list, RecordList<T, RecordOwnership::Borrowed>& index,
                               bool (*keep)(const T& record))
{
    return { list, index, keep };
}

template <typename T, RecordOwnership ownership>
struct AtRowFiling {
    RecordList<T, ownership>& list;
    void Clear() { list.clearAndFree(); }
    void Begin(int32_t rowCount) { list.resizeTo(rowCount); }
    bool File(T* record, int32_t row) { list.storeAt(row, record); return true; }
};
template <typename T, RecordOwnership ownership>
AtRowFiling<T, ownership> atRow(RecordList<T, ownership>& list) { return { list }; }

template <typename T, int32_t N, typename K>
struct SlotFiling {
    GuidSlots<T, N>& slots;
    K T::*key;
    void Clear() { slots.clearAndFree(); }
    void Begin(int32_t) { slots.prepare(); }
    bool File(T* record, int32_t) { return slots.put(int32_t(record->*key), record); }
};
template <typename T, int32_t N, typename K>
SlotFiling<T, N, K> intoSlot(GuidSlots<T, N>& slots, K T::*key) { return { slots, key }; }

template <typename Key, typename T, RecordOwnership ownership, typename K>
struct KeyedFiling {
    KeyedMap<Key, T*, ownership>& map;
    K T::*key;
    bool lastWins;
    void Clear() { map.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(T* record, int32_t)
    {
        if (lastWins) {
            map.setLastWins(KeyOf<Key>(record->*key), record);
            return true;
        }
        return map.addFirstWins(KeyOf<Key>(record->*key), record);
    }
};
template <typename Key, typename T, RecordOwnership ownership, typename K>
KeyedFiling<Key, T, ownership, K> setLastWins(KeyedMap<Key, T*, ownership>& map, K T::*key)
{
    return { map, key, true };
}
template <typename Key, typename T, RecordOwnership ownership, typename K>
KeyedFiling<Key, T, ownership, K> firstWins(KeyedMap<Key, T*, ownership>& map, K T::*key)
{
    return { map, key, false };
}

// A map of plain values: the record only carries the row's key and value.
template <typename Key, typename V, typename T, typename K>
struct ValueFiling {
    KeyedMap<Key, V>& map;
    K T::*key;
    V T::*value;
    void Clear() { map.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(T* record, int32_t)
    {
        map.setLastWins(KeyOf<Key>(record->*key), record->*value);
        DeleteRecord(record);
        return true;
    }
};
template <typename Key, typename V, typename T, typename K>
    requires(!std::is_pointer_v<V>)
ValueFiling<Key, V, T, K> setLastWins(KeyedMap<Key, V>& map, K T::*key, V T::*value)
{
    return { map, key, value };
}

template <typename T, int32_t N, typename K>
struct ListsFiling {
    ListsByGuid<T, N>& lists;
    K T::*key;
    void Clear() { lists.clearAndFree(); }
    void Begin(int32_t) { lists.prepare(); }
    bool File(T* record, int32_t) { return lists.put(int32_t(record->*key), record); }
};
template <typename T, int32_t N, typename K>
ListsFiling<T, N, K> intoList(ListsByGuid<T, N>& lists, K T::*key) { return { lists, key }; }

template <typename Key, typename T, typename K>
struct GroupingFiling {
    Grouping<Key, T>& grouping;
    K T::*key;
    void Clear() { grouping.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(T* record, int32_t) { grouping.add(KeyOf<Key>(record->*key), record); return true; }
};
template <typename Key, typename T, typename K>
GroupingFiling<Key, T, K> appendToList(Grouping<Key, T>& grouping, K T::*key) { return { grouping, key }; }

template <typename T, int32_t W, int32_t H, typename X, typename Y>
struct GridFiling {
    FixedGrid<T, W, H>& grid;
    X T::*x;
    Y T::*y;
    void Clear() { grid.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(T* record, int32_t) { return grid.put(int32_t(record->*x), int32_t(record->*y), record); }
};
template <typename T, int32_t W, int32_t H, typename X, typename Y>
GridFiling<T, W, H, X, Y> intoGrid(FixedGrid<T, W, H>& grid, X T::*x, Y T::*y) { return { grid, x, y }; }

// ---------------------------------------------------------------------------

// Tables from this many cells (rows times columns read) read them on the
// work team, where they may: a hundred rows or so. Below it, waking the
// helpers costs more than they bring.
inline constexpr int64_t kCellsOnTeamFrom = 4096;

// Makes and reads the records of a large table's rows on the work team,
// ahead of the filing: the rows go in runs, each run read once, by a helper
// or by the filing thread when it gets there first. The filing starts at
// once instead of after the whole table, and a helper the machine leaves
// waiting holds up one run at most.
template <typename T, typename... Columns>
class RowsAhead {
public:
    using Numbers = typename TableColumns<T, Columns...>::Numbers;

    RowsAhead(KTableFile& table, const TableColumns<T, Columns...>& columns, const Numbers& numbers)
        : m_table(table), m_columns(columns), m_numbers(numbers), m_runs((table.RowCount() + kRun - 1) / kRun),
          m_records(new T*[size_t(table.RowCount())]), m_states(new std::atomic<uint8_t>[size_t(m_runs)])
    {
        for (int32_t run = 0; run < m_runs; ++run)
            m_states[run].store(kFree, std::memory_order_relaxed);
        if (m_runs >= kRunsForHelpers)
            table.StartOnTeam(&RowsAhead::Help, this, m_runs);
    }
    // The helpers' runs end before the arrays go.
    ~RowsAhead() { m_table.FinishTeam(); }

    // The record of row; rows are taken in order.
    T* Take(int32_t row)
    {
        if (row % kRun == 0)
            Ready(row / kRun);
        return m_records[row];
    }

private:
    static constexpr int32_t kRun = 32;
    // Below this many runs the filing thread reads them all: waking helpers
    // costs more than the rows take.
    static constexpr int32_t kRunsForHelpers = 32;
    enum : uint8_t { kFree, kTaken, kDone };

    bool Claim(int32_t run)
    {
        uint8_t free = kFree;
        return m_states[run].compare_exchange_strong(free, kTaken, std::memory_order_relaxed);
    }
    void ReadRun(int32_t run)
    {
        int32_t end = std::min((run + 1) * kRun, m_table.RowCount());
        for (int32_t row = run * kRun; row < end; ++row) {
            T* record = NewRecord<T>();
            m_columns.ReadRow(m_table, row, m_numbers, *record);
            m_records[row] = record;
        }
        m_states[run].store(kDone, std::memory_order_release);
    }
    // While a helper reads the run the filing needs, this thread reads the
    // last runs no one took, from the end back: helpers go on from the
    // front, just ahead of the filing, where the records are still in the
    // caches when filed.
    void Ready(int32_t run)
    {
        if (Claim(run)) {
            ReadRun(run);
            return;
        }
        auto spinUntil = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kSpinNanoseconds);
        while (m_states[run].load(std::memory_order_acquire) != kDone) {
            if (m_tail - 1 > run) {
                if (Claim(--m_tail))
                    ReadRun(m_tail);
                continue;
            }
            if (std::chrono::steady_clock::now() < spinUntil)
                SpinPause();
            else
                std::this_thread::yield();
        }
    }
    static void Help(void* context, int32_t, int32_t from, int32_t to)
    {
        auto& self = *static_cast<RowsAhead*>(context);
        for (int32_t run = from; run < to; ++run) {
            if (self.Claim(run))
                self.ReadRun(run);
        }
    }

    KTableFile& m_table;
    const TableColumns<T, Columns...>& m_columns;
    const Numbers& m_numbers;
    int32_t m_runs;
    int32_t m_tail { m_runs };   // this thread's runs from the end: those from here on
    std::unique_ptr<T*[]> m_records;
    std::unique_ptr<std::atomic<uint8_t>[]> m_states;
};

template <typename T, typename... Columns, typename Filing>
int32_t LoadCsv(const char* path, const TableColumns<T, Columns...>& columns, Filing filing,
                const std::type_identity_t<CsvOptions<T>>& options)
{
    // One job for the table's parts and its rows: the rows start while a
    // helper the machine holds up still finishes a part done again here.
    KWorkTeam team(InTableBatchLoad() ? 1 : MachineThreads());
    KTableFile table(path, options.separator, options.recordUsed, team);
    if (options.clearFirst)
        filing.Clear();
    int32_t rowCount = table.RowCount();
    filing.Begin(rowCount);
    // Looked up only when there are rows, so a table without rows records
    // no column, as per-cell getters would not.
    typename TableColumns<T, Columns...>::Numbers numbers {};
    if (rowCount > 0)
        columns.Resolve(table, numbers);
    // A large table whose columns read in any order has its rows read on
    // the work team ahead of the filing; filtering, deriving and filing stay
    // in file order on this thread.
    std::optional<RowsAhead<T, Columns...>> ahead;
    if constexpr (TableColumns<T, Columns...>::kAnyOrder) {
        if (int64_t(rowCount) * TableColumns<T, Columns...>::kWidth >= kCellsOnTeamFrom && !options.beforeRow)
            ahead.emplace(table, columns, numbers);
    }
    int32_t filed = 0;
    for (int32_t row = 0; row < rowCount; ++row) {
        if (options.beforeRow)
            options.beforeRow(row, rowCount);
        T* record;
        if (!ahead) {
            record = NewRecord<T>();
            columns.ReadRow(table, row, numbers, *record);
        } else {
            record = ahead->Take(row);
        }
        if (options.rowFilter && !options.rowFilter(*record)) {
            DeleteRecord(record);
            continue;
        }
        if (options.derive)
            options.derive(*record);
        if (filing.File(record, row))
            ++filed;
    }
    // The helpers go back to the process.
    ahead.reset();
    table.FinishTeam();
    // Nothing read, nothing to keep: an empty ".tbl" would hide the CSV
    // on every later run.
    if (options.recordUsed && table.loaded)
        (void)table.SaveUsedColumns(path);
    return filed;
}
