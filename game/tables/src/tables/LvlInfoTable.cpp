/*
 * Loads rows of per-level figures into slots indexed by level and answers one field at a time
 * through FieldOfLevel, which the getters share.
 */
#include "LevelTables.h"
#include "TableLoader.h"

// 101 slots give indexes 0 to 100, so a level is its own index.
GuidSlots<LvlInfo, 101> lvlInfoByLevel;

namespace {
constexpr auto kColumns = columns<LvlInfo>(
    col("level", &LvlInfo::level),
    col("exp", &LvlInfo::exp),
    col("sp", &LvlInfo::sp),
    col("pet_exp", &LvlInfo::pet_exp),
    col("monster_exp_config", &LvlInfo::monster_exp_config),
    col("pet_total_exp", &LvlInfo::pet_total_exp));

// Slots 0 and 100 are loaded but never answered.
int32_t FieldOfLevel(int32_t level, int32_t LvlInfo::*field)
{
    if (level < 1 || level > 99)
        return 0;
    const LvlInfo* info = lvlInfoByLevel.at(level);
    // A level with no row gives 0, the same answer as one outside 1 to 99.
    return info ? info->*field : 0;
}
} // namespace

void LoadLvlInfoTable(const char* path) { LoadCsv(path, kColumns, intoSlot(lvlInfoByLevel, &LvlInfo::level)); }
void FreeLvlInfoTable() { lvlInfoByLevel.clearAndFree(); }

int32_t GetLevelExp(int32_t level) { return FieldOfLevel(level, &LvlInfo::exp); }
int32_t GetLevelSp(int32_t level) { return FieldOfLevel(level, &LvlInfo::sp); }
int32_t GetPetLevelExp(int32_t level) { return FieldOfLevel(level, &LvlInfo::pet_exp); }
int32_t GetPetTotalExp(int32_t level) { return FieldOfLevel(level, &LvlInfo::pet_total_exp); }
