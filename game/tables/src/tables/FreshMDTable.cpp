/*
 * Files each row under its subId, where the group owns it, and under its event name, where the
 * index only borrows it. Rows that share an event name all stay in their groups, but the index
 * shows just the last one.
 */
#include "FreshMDTable.h"
#include "TableLoader.h"

Grouping<int32_t, FreshMDInfo> FreshMDGroups;
StrMap<FreshMDInfo*, RecordOwnership::Borrowed> FreshMDByEventName;

namespace {
// "descList" is in the file but nothing keeps it.
constexpr auto kColumns = columns<FreshMDInfo>(
    col("id", &FreshMDInfo::id),
    col("subId", &FreshMDInfo::subId),
    col("desc", &FreshMDInfo::desc),
    col("questId", &FreshMDInfo::questId),
    col("eventName", &FreshMDInfo::eventName),
    col("itemGuid", &FreshMDInfo::itemGuid),
    col("live_time", &FreshMDInfo::live_time),
    col("is_Continue", &FreshMDInfo::is_Continue),
    col("con_time", &FreshMDInfo::con_time),
    col("locX", &FreshMDInfo::locX),
    col("locY", &FreshMDInfo::locY),
    col("quest_State", &FreshMDInfo::quest_State),
    col("levelName", &FreshMDInfo::levelName));

// Into its subId's group, and under its event name, the later row winning.
struct FreshMDFiling {
    // Loading does not empty anything, so a further load adds its rows to the groups already
    // there; FreeFreshMDTable is what empties them.
    void Clear() { }
    void Begin(int32_t) { }
    bool File(FreshMDInfo* info, int32_t)
    {
        FreshMDGroups.add(info->subId, info);
        FreshMDByEventName.setLastWins(info->eventName, info);
        return true;
    }
};
} // namespace

void LoadFreshMDTable(const char* path) { LoadCsv(path, kColumns, FreshMDFiling {}); }

void FreeFreshMDTable()
{
    // The name index is emptied first, since its pointers lead to records the groups are about to
    // free.
    FreshMDByEventName.clearAndFree();
    FreshMDGroups.clearAndFree();
}
