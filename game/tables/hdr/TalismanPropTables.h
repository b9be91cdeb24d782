#pragma once
// The talisman property tables, loaded together by LoadFabaoProps:
//   fabao_props_name   FabaoPropsNameList: the unit properties a talisman can
//                      carry; an entry's place in the list is its number in a
//                      talisman's appendProps. Each entry copies the texts and
//                      limits of its unit property's descriptor.
//   fabao_props_table  FabaoPropsTableMap: per property level, one value per
//                      name entry (element i belongs to entry i), read from
//                      the column named by the entry's `prop`: as an integer
//                      for an integer property, else as a real. A later row
//                      of a level replaces its list.
// The name list must be loaded first; the descriptors' texts come from the
// unit property table, loaded earlier.
//
// Main thread only.

#include "KArray.h"
#include "KMap.h"
#include "KRelocatable.h"
#include "KString.h"

#include <cstdint>

struct FabaoPropsNameInfo {
    KString prop;                      // the unit property's name; also its value column
    int32_t prop_type { 0 };
    int32_t index { 0 };               // the name's value in EnumNameTable, 0 when unregistered
    // Copied from descriptor `index`; "name err" and nothing else for an
    // index outside the descriptors.
    KString cl_name;
    int32_t kind { 0 };
    bool per { false };
    bool positive { false };
    bool is_int { false };
    float min { 0.0f };
    float max { 0.0f };
    KString desc;
};
K_RELOCATABLE(FabaoPropsNameInfo);

struct FabaoPropValue {
    uint16_t index { 0 };              // the name entry's index, low 16 bits
    float value { 0.0f };
};

extern KArray<FabaoPropsNameInfo> FabaoPropsNameList;
extern KMap<int32_t, KArray<FabaoPropValue>> FabaoPropsTableMap;

// The name list from namePath, then the value table from tablePath.
void LoadFabaoProps(const char* tablePath, const char* namePath);
void LoadFabaoPropsName(const char* path);
// A name entry whose index, in its low 16 bits, names no unit property is a
// broken table: the fatal error "loading appendPropTable failed id is err ".
void LoadFabaoPropsTable(const char* path);
void FreeFabaoProps();

// The value of name entry i at the level; null when the level has no row or
// i no element.
const FabaoPropValue* GetFabaoPropValue(int32_t i, int32_t level);
// A value as a talisman of that growth and compound level carries it:
// v + compound * 0.05 * (growth * 0.0004) * v.
float TalismanAppendPropValue(float v, float growth, int32_t compound);
