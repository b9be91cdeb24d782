/*
 * Loads one submitloc text per guid from a CSV file and returns it by guid.
 */
#include "QuestTables.h"
#include "TableLoader.h"

IntMap<QuestSubLocInfo*> QuestSubLocMap;

namespace {
constexpr auto kColumns = columns<QuestSubLocInfo>(
    col("guid", &QuestSubLocInfo::guid),
    col("submitloc", &QuestSubLocInfo::submitloc, unquoted));
} // namespace

// A dropped duplicate is freed at once.
void LoadQuestSubLocTable(const char* path)
{
    LoadCsv(path, kColumns, firstWins(QuestSubLocMap, &QuestSubLocInfo::guid), { .clearFirst = true });
}

// Returns a pointer into the stored record, or null for an unknown guid; a reload clears the map
// first, which ends its use.
const KString* GetQuestSubLoc(int32_t guid)
{
    const QuestSubLocInfo* info = QuestSubLocMap.find(Low16(guid));
    return info ? &info->submitloc : nullptr;
}
