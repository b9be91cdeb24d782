#pragma once
// The title table ("rankTable"): every title a character can hold, in file
// order. Ids need not be unique: the lookup takes the first record of an id.
// `name` is the one field others change after the load (the play state
// names dynamic titles at run time). The effect geometry belongs to the
// object manager; no reference is taken on it.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "KVector.h"
#include "RecordContainers.h"

#include <cstdint>

class KGeom;

// One unit property a title raises.
struct RankEffect {
    int32_t prop { 0 };                // the property name's enumeration value, 0 when unnamed
    float value { 0.0f };
};

struct RankInfo {
    int32_t id { 0 };
    KString name;
    KString desc;
    KString type;                      // free text the interface groups titles by
    int32_t profID { 0 };              // 0: every profession
    int32_t type_enum { 0 };
    bool is_dynamic { false };
    KArray<RankEffect> effects;
    int32_t level { 0 };
    // The last ';' item of the "color" cell, alpha 1; a missing number reads
    // 0, and a row without colour shows white.
    KColor color { kOpaqueWhite };
    float time { 0.0f };
    KGeom* effect_geom { nullptr };
};

extern RecordList<RankInfo> RankInfoList;

// Appends one record per row.
void LoadRankTable(const char* path);
void FreeRankTable();
// The first record in file order with the id; null when none.
RankInfo* GetRankInfo(int32_t id);

// "Name amount" per ';' item, as the unit property effects of other tables
// read: every item, the empty one too, gives one effect.
void ParseRankEffects(const char* cell, KArray<RankEffect>& out);
