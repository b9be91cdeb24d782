/*
 * Loads VIP store rows keyed by item guid and answers the number a row holds for a VIP level.
 */
#include "VipTables.h"
#include "GameTables.h"
#include "TableLoader.h"

IntMap<VipStoreInfo*> VipStoreMap;

namespace {
constexpr auto kColumns = columns<VipStoreInfo>(
    col("item_guid", &VipStoreInfo::item_guid),
    numbered("lvl%d", 1, &VipStoreInfo::lvl));
} // namespace

void LoadVipStoreInfoTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kColumns, setLastWins(VipStoreMap, &VipStoreInfo::item_guid));
}

int32_t GetVipStoreMaxNum(int32_t itemGuid, int32_t level)
{
    const VipStoreInfo* info = VipStoreMap.find(itemGuid);
    // Level 1 reads lvl[0]; an unknown item or a level out of range gives 0.
    return info && level >= 1 && level <= kVipLevelCount ? info->lvl[level - 1] : 0;
}
