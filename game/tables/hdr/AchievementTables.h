#pragma once
// The achievement tables.
// - "achievementTable": shown achievements (rows whose "is_show" is not
//   "true" are dropped) by 16-bit guid in AchievementTableMap, a later row of
//   a guid taking the entry. Each shown row also files its guid under its
//   category (type_1) in AchievementTypeMap and numbers its sub-category
//   (type_2) and category: a name met for the first time takes the next
//   number, the sub-category before the category, and enters
//   AchievementCategoryList, whose position equals the number;
//   AchievementCategoryMap lists every row's entry under the name.
// - "achievementcounterTable": progress counters by 16-bit id, last row wins.
// - "achievementPointTable": point rewards, sorted by ac_point after the load.
// None of the loaders empties its containers first.

#include "KArray.h"
#include "KMap.h"
#include "KRelocatable.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct AchievementTableInfo {
    uint16_t guid { 0 };
    KString name;
    KString desc;
    KString type_1;                 // category
    KString type_2;                 // sub-category
    KString icon;                   // the icon's name, as written
    int32_t point { 0 };
    uint16_t reward_item { 0 };
    int32_t item_num { 0 };
    int32_t reward_money { 0 };
    int32_t reward_exp { 0 };
    int32_t reward_rank { 0 };
    bool counters_show { false };   // kept by the interface
    bool is_reward { false };       // kept by the interface
    bool is_show { false };         // true in every stored record
    uint8_t level { 0 };
    int32_t height { 0 };           // 76 at load; a display height the interface keeps
    KArray<uint16_t> counter;       // counter ids, ';' items
};

struct AchievementCounterInfo {
    uint16_t counter_id { 0 };
    uint8_t counter_type { 0 };
    KString counter_mini_desc;
    bool need_counter_desc { false };
    KString counter_desc;
    bool is_show { false };
    int32_t counter_num_mix { 0 };
    int32_t counter_num_max { 0 };
};

struct AchievementPointInfo {
    int32_t ac_point { 0 };
    uint16_t item_id { 0 };
    int32_t item_num { 0 };
    bool is_open { false };
};

struct AchievementCategory {
    KString parent;                 // the category of a sub-category; empty for a category
    KString name;
    int32_t index { 0 };            // its number: its position in AchievementCategoryList
    uint16_t guid { 0 };            // the achievement whose row made this entry
};
K_RELOCATABLE(AchievementCategory);

constexpr int32_t kAchievementHeight = 76;

extern IntMap<AchievementTableInfo*> AchievementTableMap;
extern KMap<KString, KArray<uint16_t>> AchievementTypeMap;
extern KArray<AchievementCategory> AchievementCategoryList;
extern KMap<KString, KArray<AchievementCategory>> AchievementCategoryMap;
extern IntMap<AchievementCounterInfo*> AchievementCounterMap;
extern RecordList<AchievementPointInfo> AchievementPointList;

void LoadAchievementTable(const char* path);
void LoadAchievementcounterTable(const char* path);
void LoadAchievementPointTable(const char* path);
void FreeAchievementTable();
void FreeAchievementcounterTable();
void FreeAchievementPointTable();

// By the low 16 bits of the argument; null when absent.
AchievementTableInfo* GetAchievementInfo(int32_t guid);
const AchievementCounterInfo* GetAchievementCounterInfo(int32_t counterId);
// Null outside 0..count-1.
const AchievementCategory* GetAchievementCategory(int32_t index);
const AchievementPointInfo* GetAchievementPointInfo(int32_t index);
