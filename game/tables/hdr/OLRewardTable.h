#pragma once
// The online reward list ("OLRewardTable", XML): rewards in document order,
// each with its times and the items it gives. The file's top level holds
// reward groups from the first "Rewards" element on; the list is emptied for
// each group, so only the last group's rewards remain.
//
// A negative number, or a missing or empty name, ends the reading: the
// failing reward is dropped, the rewards before it stay and no later group
// is read. The entry does nothing for an empty path.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct OLRewardItem {
    int32_t guid { 0 };
    int32_t num { 0 };
};

struct OLRewardInfo {
    int32_t id { 0 };
    KString name;
    int32_t lasttime { 0 };
    int32_t time { 0 };
    RecordList<OLRewardItem> items;
};

extern RecordList<OLRewardInfo> OLRewardList;

void LoadOLRewardTable(const char* path);
void FreeOLRewardTable();

// The first reward with that id; null when none.
const OLRewardInfo* GetOLRewardInfo(int32_t id);
