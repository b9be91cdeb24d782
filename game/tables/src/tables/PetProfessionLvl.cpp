/*
 * Loads rows that are told apart by profession and level from a CSV file, and finds a single row
 * by that pair. Rows are gathered into one list per profession as they are read, and the getter
 * searches only the list of the profession it is given. The load does not set clearFirst, so
 * emptying the table is left to FreePetProfessionLvl.
 */
#include "PetTables.h"
#include "TableLoader.h"

Grouping<int32_t, PetProfessionLvlInfo> PetProfessionLvlMap;

namespace {
// The column is called "int", but its field is int_ because int is a keyword in C++.
constexpr auto kColumns = columns<PetProfessionLvlInfo>(
    col("Profession", &PetProfessionLvlInfo::Profession),
    col("level", &PetProfessionLvlInfo::level),
    col("str", &PetProfessionLvlInfo::str),
    col("dex", &PetProfessionLvlInfo::dex),
    col("con", &PetProfessionLvlInfo::con),
    col("int", &PetProfessionLvlInfo::int_),
    col("spi", &PetProfessionLvlInfo::spi),
    col("prop_point", &PetProfessionLvlInfo::prop_point),
    col("total_prop", &PetProfessionLvlInfo::total_prop),
    col("str_talent_max", &PetProfessionLvlInfo::str_talent_max),
    col("str_talent_min", &PetProfessionLvlInfo::str_talent_min),
    col("con_talent_max", &PetProfessionLvlInfo::con_talent_max),
    col("con_talent_min", &PetProfessionLvlInfo::con_talent_min),
    col("dex_talent_max", &PetProfessionLvlInfo::dex_talent_max),
    col("dex_talent_min", &PetProfessionLvlInfo::dex_talent_min),
    col("int_talent_max", &PetProfessionLvlInfo::int_talent_max),
    col("int_talent_min", &PetProfessionLvlInfo::int_talent_min),
    col("spi_talent_max", &PetProfessionLvlInfo::spi_talent_max),
    col("spi_talent_min", &PetProfessionLvlInfo::spi_talent_min));
} // namespace

void LoadPetProfessionLvl(const char* path)
{
    LoadCsv(path, kColumns, appendToList(PetProfessionLvlMap, &PetProfessionLvlInfo::Profession));
}

void FreePetProfessionLvl() { PetProfessionLvlMap.clearAndFree(); }

// For profession 3 and level 10, the list of 3 is taken first and then searched for a row whose
// level is 10.
const PetProfessionLvlInfo* GetPetProfessionLvlInfo(int32_t profession, int32_t level)
{
    return PetProfessionLvlMap.findFirst(profession, &PetProfessionLvlInfo::level, level);
}
