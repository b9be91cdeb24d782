#pragma once
// The freshman guide ("freshMDTable"): guide events grouped by subId, which
// the script interface counts as directions, and found by event name.
// - FreshMDGroups: one list per subId in file order, and the subIds in the
//   order of their first row (Keys(): the subId list);
// - FreshMDByEventName: the event name's record, the last row of a name
//   winning (the groups keep every row).

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct FreshMDInfo {
    int32_t id { 0 };
    int32_t subId { 0 };
    KString eventName;
    KString levelName;
    KString desc;
    int32_t questId { 0 };
    float live_time { 0.0f };
    int32_t itemGuid { 0 };
    int32_t is_Continue { 0 };
    float con_time { 0.0f };
    float locX { 0.0f };
    float locY { 0.0f };
    int32_t quest_State { 0 };
};

extern Grouping<int32_t, FreshMDInfo> FreshMDGroups;
extern StrMap<FreshMDInfo*, RecordOwnership::Borrowed> FreshMDByEventName;

void LoadFreshMDTable(const char* path);
// Empties the event-name map first, so nothing points at a freed record,
// then frees the groups and their records.
void FreeFreshMDTable();
