/*
 * Loads growth bands from a CSV file into a list and finds the band that holds a given value.
 */
#include "FaceAndGrowthTables.h"
#include "KTexture.h"
#include "TableLoader.h"

RecordList<PetGrowthInfo> PetGrowthList;

namespace {
// The icon is read last: it may open a package.
constexpr auto kColumns = columns<PetGrowthInfo>(
    col("growth_level", &PetGrowthInfo::growth_level),
    col("growth_min", &PetGrowthInfo::growth_min),
    col("growth_max", &PetGrowthInfo::growth_max),
    col("desc", &PetGrowthInfo::desc),
    col("growth_icon", &PetGrowthInfo::growth_icon, object<KTexture>));
} // namespace

void LoadPetGrowthTable(const char* path) { LoadCsv(path, kColumns, atRow(PetGrowthList)); }
void FreePetGrowthTable() { PetGrowthList.clearAndFree(); }

// Both bounds are inclusive and the first match in list order wins: with bands 0..50 and 50..100,
// the value 50 gives the first. A value outside the bands gives null.
const PetGrowthInfo* GetPetGrowthInfo(int32_t value)
{
    for (const PetGrowthInfo* info : PetGrowthList) {
        if (info && info->growth_min <= value && value <= info->growth_max)
            return info;
    }
    return nullptr;
}
