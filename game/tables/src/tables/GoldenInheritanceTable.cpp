/*
 * Keeps one golden inheritance recipe per required equipment guid, the later row winning, and
 * counts the items a recipe needs.
 */
#include "ElementTables.h"
#include "TableLoader.h"

IntMap<GoldenInheritanceInfo*> GoldenInheritanceMap;

namespace {
constexpr auto kColumns = columns<GoldenInheritanceInfo>(
    col("need_equip_guid", &GoldenInheritanceInfo::need_equip_guid),
    col("gen_item", &GoldenInheritanceInfo::gen_item),
    numbered("need_item_%d", 1, &GoldenInheritanceInfo::need_item),
    numbered("need_item_%d_num", 1, &GoldenInheritanceInfo::need_item_num));
} // namespace

void LoadGoldenInheritanceTable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(GoldenInheritanceMap, &GoldenInheritanceInfo::need_equip_guid));
}

void FreeGoldenInheritanceTable() { GoldenInheritanceMap.clearAndFree(); }

const GoldenInheritanceInfo* GetGoldenInheritanceInfo(int32_t equipGuid) { return GoldenInheritanceMap.find(equipGuid); }

int32_t CountGoldenNeededItems(const GoldenInheritanceInfo& recipe)
{
    int32_t count = 0;
    // An item of 0 marks an unused slot, and the comparison adds 1 for the others: items 101 and
    // 205 among zeros count as 2. The amounts in need_item_num play no part.
    for (int32_t item : recipe.need_item)
        count += item != 0;
    return count;
}
