#pragma once
// The activity calendar and the activity degree.
// - "activityTable": the timed activities, in three lists (all, daily with
//   isDay 1, weekly with WeekID above 0) kept in the activity order: current
//   activities first, then the higher Priority, then the earlier BeginTime.
//   ListCurrentActivities works out which run now and re-sorts the lists.
// - "activeDegreeTable": the actions that earn degree points; the shown list
//   holds the open and shown ones by index_id.
// - "activeRewardTable": what a number of points buys; the open list holds
//   the open ones in file order.
// The play state writes the server's progress into cur_time and
// is_received. No free operation: the records live until the program ends.
// All three entries do nothing for an empty path.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct ActivityInfo {
    int32_t id { 0 };
    KString Name;
    int32_t QuestGuid { 0 };
    int32_t BeginTime { 0 };     // hhmm
    int32_t EndTime { 0 };       // hhmm; a 0 cell is 2400
    KString Time_Des;
    KString Content;
    KString About;
    KString RewardType;
    int32_t Hard_Lvl { 0 };
    KString GType;
    int32_t Counts { 0 };
    int32_t Char_Lvl { 0 };
    int32_t WeekID { 0 };        // 1 Monday .. 7 Sunday; 0 or less: every day
    int32_t isDay { 0 };
    int32_t Priority { 0 };
    bool isCurrent { false };    // as of the last ListCurrentActivities
    int32_t Entry { 0 };
};

struct ActiveDegreeInfo {
    int32_t activity_id { 0 };
    KString activity_name;
    int32_t max_time { 0 };
    int32_t point { 0 };
    int32_t need_level { 0 };
    bool is_open { false };
    int32_t cur_time { 0 };      // set by the play state
    int32_t index_id { 0 };
    bool is_show { false };
    KArray<KString> desc;
};

struct ActiveRewardInfo {
    int32_t reward_id { 0 };
    int32_t need_point { 0 };
    int32_t reward_item_guid { 0 };
    int32_t reward_item_num { 0 };
    bool is_open { false };
    bool is_received { false };  // set by the play state
};

extern RecordList<ActivityInfo> ActivityList;
extern RecordList<ActivityInfo, RecordOwnership::Borrowed> ActivityDayList;
extern RecordList<ActivityInfo, RecordOwnership::Borrowed> ActivityWeekList;
extern KArray<int32_t> CurrentActivityIds;

extern RecordList<ActiveDegreeInfo> ActiveDegreeList;
extern RecordList<ActiveDegreeInfo, RecordOwnership::Borrowed> ActiveDegreeShownList;
extern RecordList<ActiveRewardInfo> ActiveRewardList;
extern RecordList<ActiveRewardInfo, RecordOwnership::Borrowed> ActiveRewardOpenList;

void LoadActivityTable(const char* path);
void LoadActiveDegreeTable(const char* path);
void LoadActiveRewardTable(const char* path);

// The first activity with that id in the list's current order; null when none.
const ActivityInfo* GetActivityInfo(int32_t id);
// Marks the activities running at time (hhmm) on today's week day (local
// clock, Sunday 7), lists their ids, re-sorts the three lists; returns the
// number of current activities.
int32_t ListCurrentActivities(int32_t time);
// In the shown list only; null when none.
ActiveDegreeInfo* GetActiveDegreeInfo(int32_t id);
// In the open list only; null when none.
ActiveRewardInfo* GetActiveRewardInfo(int32_t id);
