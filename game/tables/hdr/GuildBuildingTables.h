#pragma once
// A guild's buildings and economy.
// - "gBuildingTable": one row per building and level; GBuildingMap holds
//   each building's rows in file order under its id (its EGB_ enumeration
//   name's value, low 16 bits).
// - "gProduceTable": one row per product. GProduceMap finds a product by
//   guid (low 16 bits; a later row of a guid wins there); GProduceByBuildingMap
//   lists every row under the building that produces it (the last item of
//   "need_building"), and owns the records.
// - "gCommandTable", "gExpendTable": file order, searched by level.
// Each loader empties its containers first.

#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

// A building that a level needs: value is the building (EGB_), amount its
// level's low byte.
using GBuildingNeed = EnumBytePair;

struct GBuildingInfo {
    KArray<GBuildingNeed> needBuildings;
    uint16_t guid { 0 };
    uint8_t level { 0 };
    KString description;
    int32_t prosperity { 0 };
    int32_t gmoney { 0 };
    int32_t material { 0 };
    int32_t popularity { 0 };
    int32_t building_time { 0 };
    // The ten rates, in this order: the script interface reads them by number.
    float member_max { 0.0f };
    float gmoney_max { 0.0f };
    float gmaterial_max { 0.0f };
    float exp_time { 0.0f };
    float profit { 0.0f };
    float gmoney_inc { 0.0f };
    float gmaterial_inc { 0.0f };
    float building_spd { 0.0f };
    float research_spd { 0.0f };
    float produce_spd { 0.0f };
};

struct GProduceInfo {
    uint16_t guid { 0 };
    int32_t needBuilding { 0 };
    uint8_t needLevel { 0 };
    int32_t prosperity { 0 };
    int32_t gmoney { 0 };
    int32_t material { 0 };
    int32_t popularity { 0 };
    int32_t building_time { 0 };
};

struct GCommandInfo {
    int32_t level { 0 };
    KString token_name;
    KString token_descripti;
    int32_t prosperity { 0 };
    int32_t gmoney { 0 };
    int32_t material { 0 };
    int32_t popularity { 0 };
    int32_t state { 0 };
    int32_t remain_time { 0 };
};

struct GExpendInfo {
    int32_t level { 0 };
    int32_t expend_prosperity { 0 };
    int32_t expend_money { 0 };
};

extern Grouping<uint16_t, GBuildingInfo> GBuildingMap;
extern IntMap<GProduceInfo*, RecordOwnership::Borrowed> GProduceMap;
extern Grouping<int32_t, GProduceInfo> GProduceByBuildingMap;
extern RecordList<GCommandInfo> GCommandList;
extern RecordList<GExpendInfo> GExpendList;

void LoadGBuildingTable(const char* path);
void LoadGProduceTable(const char* path);
void LoadGCommandTable(const char* path);
void LoadGExpendTable(const char* path);
void FreeGBuildingTable();
// Frees each product once, through the building lists.
void FreeGProduceTable();
void FreeGCommandTable();
void FreeGExpendTable();

// The first row of the building with that level; null when none.
const GBuildingInfo* GetGBuildingInfo(int32_t building, int32_t level);
// The highest level among the building's rows; 0 when it has none.
int32_t GetGBuildingMaxLevel(int32_t building);
// By the guid's low 16 bits; null when none.
const GProduceInfo* GetGProduceInfo(int32_t guid);
// The first row of that level; null when none.
const GCommandInfo* GetGCommandInfoByLvl(int32_t level);
const GExpendInfo* GetGExpendInfo(int32_t level);
