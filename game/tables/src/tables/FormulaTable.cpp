/*
 * Keeps crafting formulas in one list per guid, where the rows of a guid differ by level. A lookup
 * takes the list of the guid first and then scans it for the level.
 */
#include "FormulaTable.h"

#include "TableLoader.h"

ListsByGuid<FormulaInfo> FormulaLists;

namespace {
constexpr auto kColumns = columns<FormulaInfo>(
    col("guid", &FormulaInfo::guid),
    col("name", &FormulaInfo::name),
    col("type", &FormulaInfo::type, enum_),
    col("need_ms", &FormulaInfo::need_ms),
    col("level", &FormulaInfo::level),
    numbered("material_%d", 0, &FormulaInfo::material),
    numbered("num_%d", 0, &FormulaInfo::num),
    col("output", &FormulaInfo::output),
    col("out_num", &FormulaInfo::out_num),
    col("need_technology_guid", &FormulaInfo::need_technology_guid),
    col("need_technology_level", &FormulaInfo::need_technology_level));
} // namespace

void LoadFormulaTable(const char* path) { LoadCsv(path, kColumns, intoList(FormulaLists, &FormulaInfo::guid)); }

void FreeFormulaTable() { FormulaLists.emptyLists(); }

// Gives null both for a guid without a list and for a level that the list lacks. If a level is
// there twice, the row nearer the front wins.
const FormulaInfo* GetFormulaInfo(int32_t guid, uint32_t level)
{
    const KArray<FormulaInfo*>* formulas = FormulaLists.at(guid);
    if (!formulas)
        return nullptr;
    // Only the low eight bits of level count: 261 is looked up as level 5.
    const int32_t wanted = int32_t(level & 0xFF);
    for (const FormulaInfo* formula : *formulas) {
        if (formula->level == wanted)
            return formula;
    }
    return nullptr;
}
