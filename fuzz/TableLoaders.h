#pragma once
// The loaders the table loader target picks from, in the list's order: every
// load entry of the tables' list that has a loader, or whose loader the game
// engine supplies (the units' tables). The seeds number them the same way.

#include "GameTables.h"
#include "KGameEngine.h"

#include <vector>

inline const std::vector<const GameTableEntry*>& FuzzedTableLoaders()
{
    static const std::vector<const GameTableEntry*> loaders = [] {
        std::vector<const GameTableEntry*> found;
        for (const GameTableEntry& entry : GameTableEntries()) {
            if (!entry.IsLoad())
                continue;
            const GameTableEntry* loader = entry.HasLoader() ? &entry : FindEngineTable(entry.configKey);
            if (loader && loader->HasLoader())
                found.push_back(loader);
        }
        return found;
    }();
    return loaders;
}
