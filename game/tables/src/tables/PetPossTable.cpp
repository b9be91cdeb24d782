/*
 * Groups PetPossInfo rows from a CSV file by profession and finds one by profession and
 * change_level. A load sets clearFirst, so it replaces the earlier rows.
 */
#include "PetTables.h"
#include "TableLoader.h"

Grouping<int32_t, PetPossInfo> PetPossMap;

namespace {
constexpr auto kColumns = columns<PetPossInfo>(
    col("profession", &PetPossInfo::profession),
    col("change_level", &PetPossInfo::change_level),
    col("state_guid", &PetPossInfo::state_guid),
    col("life_span", &PetPossInfo::life_span),
    col("cooldown", &PetPossInfo::cooldown),
    col("need_loyal", &PetPossInfo::need_loyal));
} // namespace

void LoadPetPossTable(const char* path)
{
    LoadCsv(path, kColumns, appendToList(PetPossMap, &PetPossInfo::profession), { .clearFirst = true });
}

void FreePetPossTable() { PetPossMap.clearAndFree(); }

// The profession picks the group first, so a change_level needs to be distinct only within its own
// profession.
const PetPossInfo* GetPetPossInfo(int32_t profession, int32_t changeLevel)
{
    return PetPossMap.findFirst(profession, &PetPossInfo::change_level, changeLevel);
}
