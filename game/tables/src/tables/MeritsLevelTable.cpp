/*
 * Loads merit rows from CSV into a map by item guid, where a later row for the same guid replaces
 * the earlier one and a reload starts from an empty map.
 */
#include "FaceAndGrowthTables.h"
#include "TableLoader.h"

IntMap<MeritsLevelInfo*> MeritsLevelMap;

namespace {
constexpr auto kColumns = columns<MeritsLevelInfo>(
    col("item_guid", &MeritsLevelInfo::item_guid),
    col("meritorious", &MeritsLevelInfo::meritorious),
    col("total_meritorious", &MeritsLevelInfo::total_meritorious));
} // namespace

void LoadMeritsLevelTable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(MeritsLevelMap, &MeritsLevelInfo::item_guid), { .clearFirst = true });
}

void FreeMeritsLevelTable() { MeritsLevelMap.clearAndFree(); }

const MeritsLevelInfo* GetMeritsLevelInfo(int32_t itemGuid) { return MeritsLevelMap.find(itemGuid); }
