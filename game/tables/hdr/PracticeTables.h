#pragma once
// The practice tables:
//   Pratice_base  PraticeBaseMap: per practice kind (guid) its rows in file
//                 order, one per level; PraticeLevelList holds each kind once,
//                 in the order of its first row, with the player's level of
//                 it (0 at the load; the play state writes it)
//   PraticeGut    PraticeGutLists: 25 lists, list g holding the rows of guid g
//                 in file order (a row of another guid is skipped), and
//                 PraticeCheatsIndex: per manual (cheats_guid) the guids of
//                 its rows, each once, in the order of their first row
// A base load empties the base map (its lists and records are freed) but
// keeps the level list, which only FreePraticeBase empties. The cheats index
// stays until the program ends.
//
// Main thread only.

#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

inline constexpr int32_t kPraticeGutLists = 25;

struct PraticeBaseInfo {
    int32_t guid { 0 };
    KString name;
    int32_t level { 0 };
    int32_t need_sub_num_for_levelup { 0 };
    int32_t need_sub_level_for_levelup { 0 };
    KArray<IntPair> learn_conds;       // two integers per ';' item
    KString icon;
    KString desc;
};

struct PraticeGutInfo {
    int32_t guid { 0 };
    int32_t cheats_guid { 0 };
    int32_t need_cheats_level { 0 };
    int32_t level { 0 };
    int32_t skill_guid { 0 };
    int32_t skill_level { 0 };
    KString name;
    int32_t need_exp { 0 };
    int32_t need_vitality { 0 };
    int32_t need_money { 0 };
    KString icon;
    KString Type_desc1;
    KString curdesc;
};

// A practice kind and the player's level of it.
struct PraticeLevel {
    int32_t guid { 0 };
    int32_t level { 0 };
};

extern Grouping<int32_t, PraticeBaseInfo> PraticeBaseMap;
extern KArray<PraticeLevel> PraticeLevelList;
extern ListsByGuid<PraticeGutInfo, kPraticeGutLists> PraticeGutLists;
extern KMap<int32_t, KArray<int32_t>> PraticeCheatsIndex;

void LoadPraticeBase(const char* path);
void LoadPraticeGut(const char* path);
// Frees the base map's lists and records and empties the level list.
void FreePraticeBase();
// Frees every gut record; no list is left until the next load.
void FreePraticeGut();

// The first base row of the guid at the level; null when none.
const PraticeBaseInfo* FindPraticeBaseInfo(int32_t guid, int32_t level);
// The first row of list [guid] with that guid and level; null for a guid
// outside the lists (negative ones included) and when none matches.
const PraticeGutInfo* GetPraticeGutInfo(int32_t guid, uint8_t level);
