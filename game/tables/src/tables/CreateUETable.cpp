/*
 * Keeps one record of hand, foot, body, item and back values per display id for character
 * creation; a later row with the same dispId replaces the earlier one, and each load starts from
 * an empty map.
 */
#include "CharacterCreationTables.h"
#include "TableLoader.h"

IntMap<CreateUEInfo*> CreateUEMap;

namespace {
constexpr auto kColumns = columns<CreateUEInfo>(
    col("dispId", &CreateUEInfo::dispId),
    col("hand", &CreateUEInfo::hand),
    col("foot", &CreateUEInfo::foot),
    col("body", &CreateUEInfo::body),
    col("leftItem", &CreateUEInfo::leftItem),
    col("rightItem", &CreateUEInfo::rightItem),
    col("back", &CreateUEInfo::back));
} // namespace

void LoadCreateUETable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(CreateUEMap, &CreateUEInfo::dispId), { .clearFirst = true });
}

void FreeCreateUETable() { CreateUEMap.clearAndFree(); }

const CreateUEInfo* FindCreateUEInfo(int32_t dispId) { return CreateUEMap.find(dispId); }
