#pragma once
// The formula table ("formulaTable"): the crafting formulas, one record per
// (formula guid, level) row. FormulaLists holds 65536 lists once loaded, list
// g holding the rows of guid g in file order; a row whose guid has no list
// is skipped.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

inline constexpr int32_t kFormulaMaterials = 6;

struct FormulaInfo {
    int32_t guid { 0 };
    KString name;
    int32_t type { 0 };                // an enumeration value, 0 when unnamed
    int32_t level { 0 };
    int32_t need_ms { 0 };
    // "material_0".."material_5": guids of the materials, 0 for an empty place.
    int32_t material[kFormulaMaterials] {};
    // "num_0".."num_5": how many of each.
    int32_t num[kFormulaMaterials] {};
    int32_t output { 0 };
    int32_t out_num { 0 };
    int32_t need_technology_guid { 0 };
    int32_t need_technology_level { 0 };
};

extern ListsByGuid<FormulaInfo> FormulaLists;

void LoadFormulaTable(const char* path);
// Frees every record; the 65536 lists stay, empty.
void FreeFormulaTable();
// The first record of the guid whose level equals the level's low 8 bits;
// null when none, and for a guid outside 0..65535.
const FormulaInfo* GetFormulaInfo(int32_t guid, uint32_t level);
