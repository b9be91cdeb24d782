#pragma once
// Reputation texts.
// - "repLvlTable": the reputation levels in file order, expected in rising
//   order of `Reputation` (the highest value a level covers); a value shows
//   the first level that reaches it.
// - "repNameTable": the name of each reputation group by id.
// Both entries do nothing for an empty path.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct RepLvlInfo {
    int32_t Level { 0 };
    int32_t Reputation { 0 };
    KString Name;
};

struct RepNameInfo {
    int32_t ReputationID { 0 };
    KString Name;
};

extern RecordList<RepLvlInfo> RepLvlList;
extern RecordList<RepNameInfo> RepNameList;

void LoadRepLvlTable(const char* path);
void LoadRepNameTable(const char* path);
void FreeRepLvlTable();
void FreeRepNameTable();

// The first level whose Reputation is at least value, else the last level;
// null for an empty table.
const RepLvlInfo* GetRepLevelInfo(int32_t value);
// Null outside 0..count-1.
const RepLvlInfo* GetRepLevelInfoByIndex(int32_t index);
// The name of the first group with that id; the empty text when none.
KString GetRepZoneName(int32_t id);
