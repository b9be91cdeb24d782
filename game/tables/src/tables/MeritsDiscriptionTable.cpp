/*
 * Loads merits description rows from CSV into MeritsDiscriptionList, clearing it first, so a
 * reload replaces the rows instead of adding to them and earlier record pointers must be dropped.
 */
#include "QuestTables.h"
#include "TableLoader.h"

RecordList<MeritsDiscriptionInfo> MeritsDiscriptionList;

namespace {
constexpr auto kColumns = columns<MeritsDiscriptionInfo>(
    col("id", &MeritsDiscriptionInfo::id),
    col("quest_id", &MeritsDiscriptionInfo::quest_id),
    col("description", &MeritsDiscriptionInfo::description),
    col("counts", &MeritsDiscriptionInfo::counts),
    col("name", &MeritsDiscriptionInfo::name));
} // namespace

void LoadMeritsDiscriptionTable(const char* path)
{
    LoadCsv(path, kColumns, append(MeritsDiscriptionList), { .clearFirst = true });
}

void FreeMeritsDiscriptionTable() { MeritsDiscriptionList.clearAndFree(); }
