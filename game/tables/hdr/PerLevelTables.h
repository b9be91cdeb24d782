#pragma once
// Values by character level.
// - "secondLvlInfoTable": the second levelling's experience, daily maximum
//   and effects per level; a later row of a level replaces the earlier.
//   No free operation: the map lives until the program ends.
// - "onlineInfoTable": the regions and game instances suggested at a level,
//   in file order; the first row of a level answers.
// - "pointCouponsMaxtable": the point-coupon mall's maximum per level, the
//   last row of a level winning.

#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

struct SecondLvlInfo {
    int32_t level { 0 };
    int32_t exp { 0 };
    int32_t daily_max { 0 };
    KArray<LevelPropEffect> effects;
};

struct OnlineInfo {
    int32_t level { 0 };
    KArray<KString> region;
    KArray<KString> gameInst;
};

extern IntMap<SecondLvlInfo*> SecondLvlInfoByLevel;
extern RecordList<OnlineInfo> OnlineInfoList;
extern IntMap<int32_t> PointCouponsMaxByLevel;

void LoadSecondLvlInfoTable(const char* path);
void LoadOnlineInfoTable(const char* path);
void LoadPointCouponsMaxtable(const char* path);
void FreeOnlineInfoTable();
void FreePointCouponsMaxtable();

// The level's exp; 0 when the level has no row. Adds nothing to the map.
int32_t GetSecondLevelExp(int32_t level);
// The first record of that level; null when none.
const OnlineInfo* GetOnlineInfo(int32_t level);
// The maximum stored for the level; 0 when none.
int32_t GetPointCouponsMax(int32_t level);
