#pragma once
// The character creation screen's tables.
// - "createUETable": per unit display id the equipment a shown unit wears;
//   a later row of a dispId replaces the earlier. The creation preview and
//   the actor viewer dress their units from FindCreateUEInfo.
// - "monthTable": the days of each month for the birthday, in file order.
// Both are emptied before loading.

#include "RecordContainers.h"

#include <cstdint>

struct CreateUEInfo {
    int32_t dispId { 0 };
    int32_t hand { 0 };
    int32_t foot { 0 };
    int32_t body { 0 };
    int32_t leftItem { 0 };
    int32_t rightItem { 0 };
    int32_t back { 0 };
};

struct MonthInfo {
    uint8_t id { 0 };     // the month, low 8 bits of the cell
    uint8_t day { 0 };    // days in it, low 8 bits of the cell
};

extern IntMap<CreateUEInfo*> CreateUEMap;
extern RecordList<MonthInfo> MonthList;

void LoadCreateUETable(const char* path);
void FreeCreateUETable();
void LoadMonthTable(const char* path);
void FreeMonthTable();

// The record of a display id; null when none. Never adds an entry.
const CreateUEInfo* FindCreateUEInfo(int32_t dispId);
// The first record whose id equals month compared whole (258 is not 2);
// null when none.
const MonthInfo* GetMonthInfo(int32_t month);
