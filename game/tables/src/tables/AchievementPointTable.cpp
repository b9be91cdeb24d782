/*
 * Loads achievement point rewards into a list sorted by ac_point, so the index given to the getter
 * is a rank by points and not a row number of the CSV.
 */
#include "AchievementTables.h"
#include "TableLoader.h"

RecordList<AchievementPointInfo> AchievementPointList;

namespace {
constexpr auto kColumns = columns<AchievementPointInfo>(
    col("is_open", &AchievementPointInfo::is_open),
    col("ac_point", &AchievementPointInfo::ac_point),
    col("item_id", &AchievementPointInfo::item_id),
    col("item_num", &AchievementPointInfo::item_num));
} // namespace

void LoadAchievementPointTable(const char* path)
{
    LoadCsv(path, kColumns, append(AchievementPointList));
    // Rows with is_open unset are sorted in too and take up an index.
    AchievementPointList.sortBy([](const AchievementPointInfo& a, const AchievementPointInfo& b) {
        return a.ac_point < b.ac_point;
    });
}

void FreeAchievementPointTable() { AchievementPointList.clearAndFree(); }

const AchievementPointInfo* GetAchievementPointInfo(int32_t index) { return AchievementPointList.at(index); }
