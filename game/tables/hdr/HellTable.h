#pragma once
// The hell tower table ("hellTable"): the tower's floors in file order. Each
// load replaces the whole list. No free operation: the floors stay loaded
// until the program ends.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct HellInfo {
    int32_t id { 0 };
    KString floor_name;
    int32_t floor_num { 0 };
    int32_t reserved { 0 };            // no column fills it; reported as it stands
    int32_t need_item { 0 };           // the item that lets the player in
    KArray<int32_t> reward_item;       // ';' items; an empty one is 0
};

extern RecordList<HellInfo> HellInfoList;

void LoadHellTable(const char* path);
// The first floor in file order with the id; null when none.
const HellInfo* GetHellInfo(int32_t id);
