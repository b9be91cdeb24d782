/*
 * Reads achievement counter rows from a CSV into a map keyed by counter_id and hands them out by
 * id. Loading fills the map, lookups borrow records from it, and freeing empties it, so a pointer
 * from the getter must not be kept past the free.
 */
#include "AchievementTables.h"
#include "TableLoader.h"

IntMap<AchievementCounterInfo*> AchievementCounterMap;

namespace {
constexpr auto kColumns = columns<AchievementCounterInfo>(
    col("counter_id", &AchievementCounterInfo::counter_id),
    col("counter_type", &AchievementCounterInfo::counter_type),
    col("counter_mini_desc", &AchievementCounterInfo::counter_mini_desc),
    col("need_counter_desc", &AchievementCounterInfo::need_counter_desc),
    col("counter_desc", &AchievementCounterInfo::counter_desc),
    col("is_show", &AchievementCounterInfo::is_show),
    col("counter_num_mix", &AchievementCounterInfo::counter_num_mix),
    col("counter_num_max", &AchievementCounterInfo::counter_num_max));
} // namespace

void LoadAchievementcounterTable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(AchievementCounterMap, &AchievementCounterInfo::counter_id));
}

void FreeAchievementcounterTable() { AchievementCounterMap.clearAndFree(); }

const AchievementCounterInfo* GetAchievementCounterInfo(int32_t counterId)
{
    // The id goes through Low16 first, so callers may pass a wider value.
    return AchievementCounterMap.find(Low16(counterId));
}
