/*
 * Loads mount reward rows from CSV in file order and hands them out by position, so moving a row
 * in the file changes what an index returns.
 */
#include "MountCardTables.h"
#include "TableLoader.h"

RecordList<MountRewardInfo> MountRewardList;

namespace {
constexpr auto kColumns = columns<MountRewardInfo>(
    col("guid", &MountRewardInfo::guid),
    col("point", &MountRewardInfo::point),
    col("reward_item", &MountRewardInfo::reward_item),
    col("item_num", &MountRewardInfo::item_num));
} // namespace

void LoadMountRewardTable(const char* path) { LoadCsv(path, kColumns, append(MountRewardList)); }

const MountRewardInfo* GetMountRewardInfoByIndex(int32_t index) { return MountRewardList.at(Low16(index)); }
