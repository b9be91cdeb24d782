#pragma once
// The order of the friend and killer lists. The interface's sort choice
// installs its own order; until one is installed the lists keep a fixed
// one: highest value first, equal values in list order.
//
// Main thread only.

#include "KArray.h"
#include "KKeyValue.h"

using RelationSortFunction = void (*)(KArray<KStringIntPair>& list);

// Sorts the list in the installed order.
void SortRelationEntries(KArray<KStringIntPair>& list);
// Null restores the fixed order.
void InstallRelationSort(RelationSortFunction sort);
