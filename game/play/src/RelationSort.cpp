/*
 * Sorts a relation list in place by falling value, equal values keeping their order, unless
 * another sort has been installed; InstallRelationSort replaces the one in use, and null brings
 * the falling order back.
 */
#include "RelationSort.h"

#include <algorithm>
#include <vector>

namespace {

void SortByValueFalling(KArray<KStringIntPair>& list)
{
    std::vector<KStringIntPair> entries(list.begin(), list.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const KStringIntPair& a, const KStringIntPair& b) { return a.value > b.value; });
    for (int32_t i = 0; i < list.Count(); ++i)
        list[i] = entries[size_t(i)];
}

RelationSortFunction gRelationSort = nullptr;

} // namespace

void SortRelationEntries(KArray<KStringIntPair>& list)
{
    (gRelationSort ? gRelationSort : SortByValueFalling)(list);
}

void InstallRelationSort(RelationSortFunction sort)
{
    gRelationSort = sort;
}
