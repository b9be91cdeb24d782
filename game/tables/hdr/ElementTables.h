#pragma once
// Element and equipment upgrade tables.
// - "fiveDefendTable": each element's levels in file order, element and
//   level kept in 8 bits. No free operation.
// - "EquipSkillTable": experience by equipment skill level, the later row of
//   a level winning. No free operation.
// - "GoldenInheritanceTable": recipes by the guid of the equipment given,
//   the later row of a guid winning (the earlier recipe is freed at once).

#include "KArray.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

// The property's enumeration value (0 for an unknown name) and its amount.
using FiveDefendEffect = PropEffect;

struct FiveDefendInfo {
    uint8_t element { 0 };
    uint8_t level { 0 };
    int32_t exp { 0 };
    KArray<FiveDefendEffect> effects;
};

constexpr int32_t kGoldenNeededItems = 4;

struct GoldenInheritanceInfo {
    int32_t need_equip_guid { 0 };
    int32_t gen_item { 0 };
    int32_t need_item[kGoldenNeededItems] {};       // "need_item_1".."need_item_4"; 0: none
    int32_t need_item_num[kGoldenNeededItems] {};   // "need_item_1_num".."need_item_4_num"
};

extern RecordList<FiveDefendInfo> FiveDefendList;
extern IntMap<int32_t> EquipSkillExpMap;
extern IntMap<GoldenInheritanceInfo*> GoldenInheritanceMap;

void LoadFiveDefendTable(const char* path);
void LoadEquipSkillTable(const char* path);
void LoadGoldenInheritanceTable(const char* path);
void FreeGoldenInheritanceTable();

// The first record whose element and level equal the arguments' low 8 bits.
const FiveDefendInfo* GetFiveDefendInfo(int32_t element, int32_t level);
// The experience of a level; 0 when absent (which the interface treats alike).
int32_t GetEquipSkillExp(int32_t level);
const GoldenInheritanceInfo* GetGoldenInheritanceInfo(int32_t equipGuid);
// How many of the four needed items are set (not their last position).
int32_t CountGoldenNeededItems(const GoldenInheritanceInfo& recipe);
