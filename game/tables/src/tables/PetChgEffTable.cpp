/*
 * Reads PetChgEffInfo rows from a CSV file into one global list and looks them up by level_id. The
 * load asks for the list to be cleared first, so a pointer from the getter must not be kept across
 * a reload.
 */
#include "PetTables.h"
#include "TableLoader.h"

RecordList<PetChgEffInfo> PetChgEffList;

namespace {
constexpr auto kColumns = columns<PetChgEffInfo>(
    col("level_id", &PetChgEffInfo::level_id),
    col("need_pet_level", &PetChgEffInfo::need_pet_level),
    col("fushen", &PetChgEffInfo::fushen),
    col("item_level", &PetChgEffInfo::item_level),
    col("describe", &PetChgEffInfo::describe));
} // namespace

void LoadPetChgEffTable(const char* path) { LoadCsv(path, kColumns, append(PetChgEffList), { .clearFirst = true }); }
void FreePetChgEffTable() { PetChgEffList.clearAndFree(); }

const PetChgEffInfo* GetPetChgEffInfo(int32_t levelId)
{
    return PetChgEffList.findFirst(&PetChgEffInfo::level_id, levelId);
}
