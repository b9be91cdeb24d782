/*
 * Loads one PetProEquipLvlInfo per profession from a CSV file and returns it by profession.
 */
#include "ProfessionTables.h"
#include "TableLoader.h"

IntMap<PetProEquipLvlInfo*> PetProEquipLvlMap;

namespace {
constexpr auto kColumns = columns<PetProEquipLvlInfo>(
    col("profession", &PetProEquipLvlInfo::profession),
    col("lvl", &PetProEquipLvlInfo::lvl));
} // namespace

void LoadPetProEquipLvlTable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(PetProEquipLvlMap, &PetProEquipLvlInfo::profession), { .clearFirst = true });
}

void FreePetProEquipLvlTable() { PetProEquipLvlMap.clearAndFree(); }

// The lookup key is Low16 of the argument, while the load files a row under its profession field
// as read.
const PetProEquipLvlInfo* FindPetProEquipLvlInfo(int32_t profession) { return PetProEquipLvlMap.find(Low16(profession)); }
