#include "ActivityTables.h"
#include "GameTables.h"
#include "PlatClock.h"
#include "TableLoader.h"

RecordList<ActivityInfo> ActivityList;
RecordList<ActivityInfo, RecordOwnership::Borrowed> ActivityDayList;
RecordList<ActivityInfo, RecordOwnership::Borrowed> ActivityWeekList;
KArray<int32_t> CurrentActivityIds;

RecordList<ActiveDegreeInfo> ActiveDegreeList;
RecordList<ActiveDegreeInfo, RecordOwnership::Borrowed> ActiveDegreeShownList;
RecordList<ActiveRewardInfo> ActiveRewardList;
RecordList<ActiveRewardInfo, RecordOwnership::Borrowed> ActiveRewardOpenList;

namespace {
constexpr auto kActivityColumns = columns<ActivityInfo>(
    col("id", &ActivityInfo::id),
    col("Name", &ActivityInfo::Name),
    col("BeginTime", &ActivityInfo::BeginTime),
    col("EndTime", &ActivityInfo::EndTime),
    col("Time_Des", &ActivityInfo::Time_Des),
    col("Content", &ActivityInfo::Content, unquoted),
    col("About", &ActivityInfo::About, unquoted),
    col("QuestGuid", &ActivityInfo::QuestGuid),
    col("RewardType", &ActivityInfo::RewardType),
    col("Hard_Lvl", &ActivityInfo::Hard_Lvl),
    col("GType", &ActivityInfo::GType),
    col("Counts", &ActivityInfo::Counts),
    col("Char_Lvl", &ActivityInfo::Char_Lvl),
    col("WeekID", &ActivityInfo::WeekID),
    col("isDay", &ActivityInfo::isDay),
    col("Priority", &ActivityInfo::Priority),
    col("Entry", &ActivityInfo::Entry));

constexpr auto kDegreeColumns = columns<ActiveDegreeInfo>(
    col("activity_id", &ActiveDegreeInfo::activity_id),
    col("activity_name", &ActiveDegreeInfo::activity_name),
    col("max_time", &ActiveDegreeInfo::max_time),
    col("point", &ActiveDegreeInfo::point),
    col("need_level", &ActiveDegreeInfo::need_level),
    col("is_open", &ActiveDegreeInfo::is_open),
    col("index_id", &ActiveDegreeInfo::index_id),
    col("is_show", &ActiveDegreeInfo::is_show),
    col("desc", &ActiveDegreeInfo::desc, list(ParseTextItems)));

constexpr auto kRewardColumns = columns<ActiveRewardInfo>(
    col("reward_id", &ActiveRewardInfo::reward_id),
    col("need_point", &ActiveRewardInfo::need_point),
    col("reward_item_guid", &ActiveRewardInfo::reward_item_guid),
    col("reward_item_num", &ActiveRewardInfo::reward_item_num),
    col("is_open", &ActiveRewardInfo::is_open));

// A window that ends at 0 runs to the end of the day.
void EndOfDay(ActivityInfo& activity)
{
    if (activity.EndTime == 0)
        activity.EndTime = 2400;
}

struct ActivityFiling {
    void Clear() { }
    void Begin(int32_t rowCount) { ActivityList.reserveMore(rowCount); }
    bool File(ActivityInfo* activity, int32_t)
    {
        ActivityList.append(activity);
        if (activity->isDay == 1)
            ActivityDayList.append(activity);
        if (activity->WeekID > 0)
            ActivityWeekList.append(activity);
        return true;
    }
};

// Current first, then the higher Priority, then the earlier BeginTime.
// NOTE: the calendar's own rule ("higher Priority or earlier BeginTime") is
// no strict weak ordering and can make std::sort run off the array; this
// one is, and the sort is stable so equal activities keep their order.
struct ActivityOrder {
    bool isCurrent;
    int32_t Priority;
    int32_t BeginTime;
};
// Lambdas rather than functions, so that the sort's compares are inlined
// and not called through a pointer.
constexpr auto OrderOf = [](const ActivityInfo& activity) {
    return ActivityOrder { activity.isCurrent, activity.Priority, activity.BeginTime };
};
constexpr auto ActivityBefore = [](const ActivityOrder& a, const ActivityOrder& b) {
    if (a.isCurrent != b.isCurrent)
        return a.isCurrent;
    if (a.Priority != b.Priority)
        return a.Priority > b.Priority;
    return a.BeginTime < b.BeginTime;
};

// The three lists hold the same records, only read here, so a long table's
// sort each on a thread of its own: the largest alone sets the time.
void SortActivities()
{
    // Below this, waking helpers costs more than the sorts.
    constexpr int32_t kTeamFrom = 4096;
    KWorkTeam team(InTableBatchLoad() || ActivityList.Count() < kTeamFrom ? 1 : MachineThreads());
    team.Run(
        [](void*, int32_t, int32_t from, int32_t to) {
            for (int32_t list = from; list < to; ++list) {
                if (list == 0)
                    ActivityList.sortByKey(OrderOf, ActivityBefore);
                else if (list == 1)
                    ActivityWeekList.sortByKey(OrderOf, ActivityBefore);
                else
                    ActivityDayList.sortByKey(OrderOf, ActivityBefore);
            }
        },
        nullptr, 3, 1);
}

bool IsShown(const ActiveDegreeInfo& degree) { return degree.is_open && degree.is_show; }
bool IsOpen(const ActiveRewardInfo& reward) { return reward.is_open; }
} // namespace

void LoadActivityTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kActivityColumns, ActivityFiling {}, { .derive = EndOfDay });
    SortActivities();
}

void LoadActiveDegreeTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kDegreeColumns, appendAlso(ActiveDegreeList, ActiveDegreeShownList, IsShown));
    ActiveDegreeShownList.sortBy(
        [](const ActiveDegreeInfo& a, const ActiveDegreeInfo& b) { return a.index_id < b.index_id; });
}

void LoadActiveRewardTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kRewardColumns, appendAlso(ActiveRewardList, ActiveRewardOpenList, IsOpen));
}

const ActivityInfo* GetActivityInfo(int32_t id) { return ActivityList.findFirst(&ActivityInfo::id, id); }

int32_t ListCurrentActivities(int32_t time)
{
    int32_t today = plat::Clock().Now().dayOfWeek;
    if (today == 0)
        today = 7;
    CurrentActivityIds.Empty();
    for (ActivityInfo* activity : ActivityList) {
        activity->isCurrent = activity->BeginTime <= time && time <= activity->EndTime
                              && (activity->WeekID <= 0 || activity->WeekID == today);
        if (activity->isCurrent)
            CurrentActivityIds.Push(activity->id);
    }
    SortActivities();
    return CurrentActivityIds.Count();
}

ActiveDegreeInfo* GetActiveDegreeInfo(int32_t id)
{
    return ActiveDegreeShownList.findFirst(&ActiveDegreeInfo::activity_id, id);
}

ActiveRewardInfo* GetActiveRewardInfo(int32_t id)
{
    return ActiveRewardOpenList.findFirst(&ActiveRewardInfo::reward_id, id);
}
