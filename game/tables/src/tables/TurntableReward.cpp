/*
 * Loads turntable rewards from CSV, an item guid and a number per row, and appends them to one
 * list.
 */
#include "RewardTables.h"
#include "TableLoader.h"

RecordList<TurntableRewardInfo> TurntableRewardList;

namespace {
constexpr auto kColumns = columns<TurntableRewardInfo>(
    col("item_guid", &TurntableRewardInfo::item_guid),
    col("num", &TurntableRewardInfo::num));
} // namespace

void LoadTurntableReward(const char* path) { LoadCsv(path, kColumns, append(TurntableRewardList)); }
