/*
 * Loads names by ReputationID from a CSV file and returns the name for an id.
 */
#include "ReputationTables.h"
#include "TableLoader.h"
#include "GameTables.h"

RecordList<RepNameInfo> RepNameList;

namespace {
constexpr auto kColumns = columns<RepNameInfo>(
    col("ReputationID", &RepNameInfo::ReputationID),
    col("Name", &RepNameInfo::Name));
} // namespace

void LoadRepNameTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kColumns, append(RepNameList));
}

void FreeRepNameTable() { RepNameList.clearAndFree(); }

// An unknown id gives a default KString and not an error, so callers cannot tell it from a row
// whose Name is empty.
KString GetRepZoneName(int32_t id)
{
    const RepNameInfo* info = RepNameList.findFirst(&RepNameInfo::ReputationID, id);
    return info ? info->Name : KString();
}
