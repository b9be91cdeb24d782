#pragma once
// The data tables as one list: every table's configuration key with its
// entry (the loader the game calls with the key's path) and its free
// operation. LoadGameTables walks the list once per run in its fixed order;
// ResetGameData frees every table that has a free operation.
//
// Entries come in three forms: the loader itself; an alias (a second name
// calling the same loader); and the empty-path guard, which does nothing for
// "" (IsEmptyPath as the loader's first line). Entries return nothing the
// caller uses.
//
// Adding a table: its header declares Load.../Free... and its lookups, its
// source holds the column list and the one-line loader, and one line in
// GameTables.cpp puts it in the list at its place in the order.
//
// Main thread only.

#include "KString.h"

#include <cstdint>
#include <functional>
#include <span>

using TableLoadFn = void (*)(const char* path);
using TableFreeFn = void (*)();

struct GameTableEntry {
    const char* configKey;
    TableLoadFn load;
    TableFreeFn free;      // null: the records live until the program ends
};

// The list, in loading order.
std::span<const GameTableEntry> GameTableEntries();

// Gives a table's path for its configuration key ("" when unset).
using TablePathSource = std::function<KString(const char* configKey)>;

// Calls every entry once, in list order, with its path.
void LoadGameTables(const TablePathSource& pathOf);
// Calls every free operation.
void ResetGameData();

// The guard of the third entry form: true for a null or empty path.
inline bool IsEmptyPath(const char* path) { return !path || !*path; }
