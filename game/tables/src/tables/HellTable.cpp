/*
 * Loads hell floor rows from CSV and finds them by id; a load clears the list first, so pointers
 * from GetHellInfo must not be kept across one.
 */
#include "HellTable.h"

#include "TableLoader.h"

RecordList<HellInfo> HellInfoList;

namespace {
constexpr auto kColumns = columns<HellInfo>(
    col("id", &HellInfo::id),
    col("floor_name", &HellInfo::floor_name),
    col("floor_num", &HellInfo::floor_num),
    col("need_item", &HellInfo::need_item),
    col("reward_item", &HellInfo::reward_item, list(ParseIntItems)));
} // namespace

void LoadHellTable(const char* path) { LoadCsv(path, kColumns, append(HellInfoList), { .clearFirst = true }); }

const HellInfo* GetHellInfo(int32_t id) { return HellInfoList.findFirst(&HellInfo::id, id); }
