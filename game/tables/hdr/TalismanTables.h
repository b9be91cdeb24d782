#pragma once
// The talisman tables, and the record of one talisman a character owns:
//   fabao_name           FabaoNameMap: name, icon and profession by type
//   fabao_base_prop      FabaoBasePropMap: base values, icons and effect by
//                        (type, level)
//   fabao_growth         FabaoGrowthList: growth bands in file order
//   fabao_exp            FabaoExpMap: the maximum experience by level
//   fabao_hecheng_level  FabaoHechengLevelMap: compound figures by compound
//                        level (the key kept in one byte: 258 is 2)
//   fabao_skill          FabaoSkillList: skill rows in file order
// Each load empties its container first. In the maps a later row with the
// same key takes the place of the earlier one, which is freed. Every effect
// geometry the base values name takes one foreground reference, never given
// back. The talisman property tables are TalismanPropTables.h.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KGeom;

struct FabaoNameInfo {
    KString name;
    int32_t type { 0 };
    int32_t profession { 0 };
    KString icon;                      // the icon's name, as written
    bool is_open { false };
};

struct FabaoBasePropInfo {
    int32_t type { 0 };
    int32_t level { 0 };
    // Read as integers ('12.9' is 12).
    float str { 0.0f };
    float dex { 0.0f };
    float con { 0.0f };
    float intel { 0.0f };              // the "int" column
    float spi { 0.0f };
    KString big_icon;
    KString small_icon;
    KString particle;                  // the effect's object name, as written
    KGeom* particleGeom { nullptr };   // the same cell's geometry; holds one reference
};

struct FabaoGrowthInfo {
    int32_t growth_level { 0 };
    int32_t growth_min { 0 };
    int32_t growth_max { 0 };
    KString desc;
};

struct FabaoHechengLevelInfo {
    uint8_t level { 0 };
    uint8_t main_level { 0 };
    uint8_t sub_level { 0 };
    int32_t main_growth { 0 };
    int32_t sub_growth { 0 };
    int32_t sub_compound { 0 };
};

struct FabaoSkillInfo {
    int32_t level { 0 };
    int32_t type { 0 };
    int32_t guid { 0 };
};

/// \name A talisman of a character
struct TalismanSkill {
    uint16_t skill { 0 };
    uint8_t level { 0 };
};

struct TalismanAppendProp {
    uint8_t prop { 0 };                // place in FabaoPropsNameList
    uint8_t level { 0 };               // key of FabaoPropsTableMap
};

// One talisman as the server reports it; the play state holds one per slot
// and one for an inspected player. Starts empty (Reset).
struct TalismanRecord {
    TalismanRecord() { Reset(); }

    // True when the slot holds no talisman (type 0).
    bool IsEmpty() const { return type == 0; }
    // An empty talisman: type 0, level 1, everything else 0 or empty; the
    // lists keep their storage.
    void Reset();

    KString name;
    uint8_t level { 1 };
    uint8_t compoundLevel { 0 };
    float growth { 0.0f };
    uint32_t exp { 0 };
    uint8_t type { 0 };
    uint8_t extraA { 0 };
    uint8_t extraB { 0 };
    uint8_t extraC { 0 };
    KArray<TalismanSkill> skills;
    KArray<TalismanAppendProp> appendProps;
    uint8_t openSlots { 0 };
    uint16_t stones[6] {};
};

extern IntMap<FabaoNameInfo*> FabaoNameMap;
extern TwoLevelMap<FabaoBasePropInfo> FabaoBasePropMap;
extern RecordList<FabaoGrowthInfo> FabaoGrowthList;
extern IntMap<int32_t> FabaoExpMap;
extern IntMap<FabaoHechengLevelInfo*> FabaoHechengLevelMap;
extern RecordList<FabaoSkillInfo> FabaoSkillList;

void LoadFabaoName(const char* path);
void LoadFabaoBaseProp(const char* path);
void LoadFabaoGrowth(const char* path);
void LoadFabaoExp(const char* path);
void LoadFabaoHechengLevel(const char* path);
void LoadFabaoSkill(const char* path);
void FreeFabaoName();
void FreeFabaoBaseProp();
void FreeFabaoGrowth();
void FreeFabaoExp();
void FreeFabaoHechengLevel();
void FreeFabaoSkill();

// Null when the type or the level has no row.
const FabaoBasePropInfo* GetTalismanBaseProp(int32_t type, int32_t level);
// The first band in file order of that number; null when none.
const FabaoGrowthInfo* FindFabaoGrowthByLevel(int32_t growthLevel);
// The first band in file order with growth_min <= growth <= growth_max; null
// when none holds it.
const FabaoGrowthInfo* FindFabaoGrowthBand(float growth);
