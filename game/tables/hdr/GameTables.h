#pragma once
// The data tables as one list, in loading order: every table's configuration
// key with its loader (called with the key's path) and its free operation,
// and between the loads the points where the caller reports progress or
// runs a step of its own. LoadGameTables walks the list once per run;
// ResetGameData frees every table that has a free operation.
//
// Loader entries come in three forms: the loader itself; an alias (a second
// name calling the same loader); and the empty-path guard, which does nothing
// for "" (IsEmptyPath as the loader's first line). Entries return nothing the
// caller uses. One loader takes two paths (fabao_props_table, then
// fabao_props_name). A table whose loader does not exist yet keeps its place
// with a null loader: the walk still hands it to the caller's observer.
//
// Adding a table: its header declares Load.../Free... and its lookups, its
// source holds the column list and the one-line loader, and its line in
// GameTables.cpp gets the loader.
//
// Main thread only.

#include "KString.h"

#include <cstdint>
#include <functional>
#include <span>

using TableLoadFn = void (*)(const char* path);
using TablePairLoadFn = void (*)(const char* firstPath, const char* secondPath);
using TableFreeFn = void (*)();

// What an entry of the list stands for. Default: a load.
enum GameTableStep : uint8_t {
    GTS_Load,
    // Report the entry's progress (0 to 1) and show it.
    GTS_Progress,
    // Take a reference on every geometry the game engine's properties name.
    GTS_ReferenceGeoms,
    // Set up the digits of the floating combat numbers.
    GTS_InitCombatDigits,
};

struct GameTableEntry {
    GameTableStep step { GTS_Load };
    const char* configKey { nullptr };
    TableLoadFn load { nullptr };      // null: no loader yet
    TableFreeFn free { nullptr };      // null: the records live until the program ends
    float progress { 0.0f };
    // The one loader with two paths: configKey's first, then secondKey's.
    const char* secondKey { nullptr };
    TablePairLoadFn loadPair { nullptr };
    // The loader reads and fills only its own records (no names, objects or
    // other tables): a run of such entries loads together on the work team.
    bool independent { false };

    bool IsLoad() const { return step == GTS_Load; }
    bool HasLoader() const { return load || loadPair; }
};

// The list, in loading order, steps included.
std::span<const GameTableEntry> GameTableEntries();
// The load entry of a configuration key (either key of the pair); null when
// no table has it.
const GameTableEntry* FindGameTable(const char* configKey);

// Gives a table's path for its configuration key ("" when unset).
using TablePathSource = std::function<KString(const char* configKey)>;
// Sees every entry just before the walk reaches it, loads included.
using GameTableObserver = std::function<void(const GameTableEntry& entry)>;

// Walks the list once: the observer sees each entry, then a load entry's
// loader runs with its path (or paths). Loaders are not checked: a missing
// file leaves its table empty. A run of independent entries is loaded on the
// work team (TableLoadBatch.h) while the walk goes on through it: the
// observer still sees each entry before its load is over, and a fatal error
// still comes at its entry.
void LoadGameTables(const TablePathSource& pathOf, const GameTableObserver& observe = {});
// Calls every free operation.
void ResetGameData();
// During the walk, the path of another table's key, for a loader that opens
// a second table itself (the item loader's suit table); "" outside the walk.
KString GameTablePath(const char* configKey);

// The guard of the third entry form: true for a null or empty path.
inline bool IsEmptyPath(const char* path) { return !path || !*path; }
