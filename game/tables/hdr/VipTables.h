#pragma once
// What each VIP level (1 to 5) brings, in three tables that load first of all
// (each entry does nothing for an empty path):
// - "vipStoreInfoTable": per item guid how many the VIP store sells at each
//   level; a later row of an item replaces the earlier five numbers.
// - "vipDescTable": the description lines of each level in two groups,
//   normal (type 1) and high (type 2), in file order; rows of another type
//   and empty cells add nothing.
// - "vipFunInfoTable": a real per VIP function (EVVF_ names, 0 to 8) and
//   level, at flat position type * 5 + level of a 46-entry grid whose
//   position 0 is never used. A row whose type lies outside 0 to 8 is skipped.
// No loader empties its container first and there are no free operations.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <array>
#include <cstdint>

constexpr int32_t kVipLevelCount = 5;
constexpr int32_t kVipFunctionCount = 9;
constexpr int32_t kVipFunGridSize = kVipFunctionCount * kVipLevelCount + 1;

struct VipStoreInfo {
    int32_t item_guid { 0 };
    int32_t lvl[kVipLevelCount] {};     // VIP levels 1 to 5
};

// The two description groups, by their "type" value less 1.
enum VipDescGroup : int32_t { VDG_Normal = 0, VDG_High = 1, VDG_Count = 2 };

extern IntMap<VipStoreInfo*> VipStoreMap;
// Lines of each group and level: [group][level - 1].
extern KArray<KString> VipDescLines[VDG_Count][kVipLevelCount];
// All 0 until a row sets them.
extern std::array<float, kVipFunGridSize> VipFunGrid;

void LoadVipFunInfoTable(const char* path);
void LoadVipStoreInfoTable(const char* path);
void LoadVipDescTable(const char* path);

// How many of the item the store sells at a level; 0 for an unknown item or
// a level outside 1 to 5.
int32_t GetVipStoreMaxNum(int32_t itemGuid, int32_t level);
// The lines of a group at a level; null for a level outside 1 to 5.
const KArray<KString>* GetVipDescLines(VipDescGroup group, int32_t level);
// The value of a function at a level; 0 outside types 0 to 8 or levels 1 to 5.
float GetVipFunValue(int32_t type, int32_t level);
