#pragma once
// Levels turned into numbers.
// - "lvlInfoTable": per character level the experience, skill points and a
//   pet's experience, stored in slot `level` of lvlInfoByLevel (0 to 100;
//   rows are placed by level, not file order, a later row taking the slot;
//   a row of another level is skipped). The lookups answer for 1 to 99 only.
// - "MSLevelTable": the production mastery thresholds in file order, which
//   the lookups expect to rise.

#include "RecordContainers.h"

#include <cstdint>

struct LvlInfo {
    int32_t level { 0 };
    int32_t exp { 0 };
    int32_t sp { 0 };
    int32_t pet_exp { 0 };
    float monster_exp_config { 0.0f };   // kept; no lookup returns it
    int32_t pet_total_exp { 0 };
};

struct MSLevelInfo {
    int32_t level { 0 };   // kept; the lookups go by position
    int32_t ms { 0 };
};

extern GuidSlots<LvlInfo, 101> lvlInfoByLevel;
extern RecordList<MSLevelInfo> MSLevelList;

void LoadLvlInfoTable(const char* path);
void FreeLvlInfoTable();
void LoadMSLevelTable(const char* path);
void FreeMSLevelTable();

// For levels 1 to 99 the field of that level's row; 0 for any other level
// and for a level without a row.
int32_t GetLevelExp(int32_t level);
int32_t GetLevelSp(int32_t level);
int32_t GetPetLevelExp(int32_t level);
int32_t GetPetTotalExp(int32_t level);

// The position of the first threshold above value; 1 when none is (also for
// an empty table).
int32_t GetProductLevel(int32_t value);
// The first threshold above value, but the one before it when that is the
// last (the only one, in a one-record table); 0 when none is above value.
int32_t GetProductMaxMs(int32_t value);
