/*
 * Loads reputation levels from a CSV file into a list and finds one by reputation value or by list
 * index.
 */
#include "ReputationTables.h"
#include "TableLoader.h"
#include "GameTables.h"

RecordList<RepLvlInfo> RepLvlList;

namespace {
constexpr auto kColumns = columns<RepLvlInfo>(
    col("Level", &RepLvlInfo::Level),
    col("Name", &RepLvlInfo::Name),
    col("Reputation", &RepLvlInfo::Reputation));
} // namespace

void LoadRepLvlTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kColumns, append(RepLvlList));
}

void FreeRepLvlTable() { RepLvlList.clearAndFree(); }

// Reputation acts as the inclusive upper bound of a level, so the rows must stand in ascending
// order. With bounds 100 and 500, a value of 100 gives the first row, 101 the second, and 900
// falls through to the last row.
const RepLvlInfo* GetRepLevelInfo(int32_t value)
{
    for (const RepLvlInfo* info : RepLvlList) {
        if (info->Reputation >= value)
            return info;
    }
    return RepLvlList.at(RepLvlList.Count() - 1);
}

const RepLvlInfo* GetRepLevelInfoByIndex(int32_t index) { return RepLvlList.at(index); }
