/*
 * Maps an equipment skill level to its exp; the rows serve only to carry the two numbers into the
 * map, where a repeated level takes the later exp.
 */
#include "ElementTables.h"
#include "TableLoader.h"

IntMap<int32_t> EquipSkillExpMap;

namespace {
// One row on its way into the map.
struct EquipSkillRow {
    int32_t level { 0 };
    int32_t exp { 0 };
};

constexpr auto kColumns = columns<EquipSkillRow>(
    col("level", &EquipSkillRow::level),
    col("exp", &EquipSkillRow::exp));
} // namespace

void LoadEquipSkillTable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(EquipSkillExpMap, &EquipSkillRow::level, &EquipSkillRow::exp));
}

int32_t GetEquipSkillExp(int32_t level) { return EquipSkillExpMap.find(level); }
