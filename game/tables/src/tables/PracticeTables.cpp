/*
 * Loads two CSV tables: base rows, grouped by guid, and gut rows, kept in lists by guid. Filing
 * the rows also builds two side structures, a list that pairs a newly seen base guid with a level,
 * and an index from cheats_guid to the gut guids that name it. Both getters take the rows of a
 * guid first and then search them for a level.
 */
#include "PracticeTables.h"

#include "TableLoader.h"

Grouping<int32_t, PraticeBaseInfo> PraticeBaseMap;
KArray<PraticeLevel> PraticeLevelList;
ListsByGuid<PraticeGutInfo, kPraticeGutLists> PraticeGutLists;
KMap<int32_t, KArray<int32_t>> PraticeCheatsIndex;

namespace {

constexpr auto kBaseColumns = columns<PraticeBaseInfo>(
    col("guid", &PraticeBaseInfo::guid),
    col("name", &PraticeBaseInfo::name),
    col("level", &PraticeBaseInfo::level),
    col("icon", &PraticeBaseInfo::icon),
    col("need_sub_num_for_levelup", &PraticeBaseInfo::need_sub_num_for_levelup),
    col("need_sub_level_for_levelup", &PraticeBaseInfo::need_sub_level_for_levelup),
    col("learn_conds", &PraticeBaseInfo::learn_conds, list(ParseIntPairs)),
    col("desc", &PraticeBaseInfo::desc));

constexpr auto kGutColumns = columns<PraticeGutInfo>(
    col("guid", &PraticeGutInfo::guid),
    col("cheats_guid", &PraticeGutInfo::cheats_guid),
    col("need_cheats_level", &PraticeGutInfo::need_cheats_level),
    col("skill_guid", &PraticeGutInfo::skill_guid),
    col("skill_level", &PraticeGutInfo::skill_level),
    col("level", &PraticeGutInfo::level),
    col("name", &PraticeGutInfo::name),
    col("need_exp", &PraticeGutInfo::need_exp),
    col("need_vitality", &PraticeGutInfo::need_vitality),
    col("need_money", &PraticeGutInfo::need_money),
    col("icon", &PraticeGutInfo::icon),
    col("Type_desc1", &PraticeGutInfo::Type_desc1),
    col("curdesc", &PraticeGutInfo::curdesc));

// A kind seen for the first time also enters the level list, at level 0.
struct BaseFiling {
    void Clear() { PraticeBaseMap.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(PraticeBaseInfo* record, int32_t)
    {
        // The test has to come before add: once the row is in the map its guid would be found, and
        // it would not enter the level list.
        if (!PraticeBaseMap.find(record->guid))
            PraticeLevelList.Push(PraticeLevel { record->guid, 0 });
        PraticeBaseMap.add(record->guid, record);
        return true;
    }
};

// Into the guid's list; a filed row also enters its manual's index.
struct GutFiling {
    void Clear() { }
    void Begin(int32_t) { PraticeGutLists.prepare(); }
    bool File(PraticeGutInfo* record, int32_t)
    {
        // Both keys are copied out before put takes the record, so nothing below has to read the
        // record again.
        int32_t guid = record->guid;
        int32_t cheats = record->cheats_guid;
        // A row that put refuses leaves here and is not indexed.
        if (!PraticeGutLists.put(guid, record))
            return false;
        // Several rows can share a guid and differ only in level, so the guid is pushed only if
        // the search does not find it. Rows of guid 7 at levels 1 and 2, both with cheats_guid 3,
        // add a single 7 under 3.
        KArray<int32_t>& guids = PraticeCheatsIndex.FindOrAdd(cheats);
        for (int32_t held : guids) {
            if (held == guid)
                return true;
        }
        guids.Push(guid);
        return true;
    }
};

} // namespace

void LoadPraticeBase(const char* path) { LoadCsv(path, kBaseColumns, BaseFiling {}, { .clearFirst = true }); }

void LoadPraticeGut(const char* path) { LoadCsv(path, kGutColumns, GutFiling {}); }

void FreePraticeBase()
{
    PraticeBaseMap.clearAndFree();
    PraticeLevelList.Empty();
}

void FreePraticeGut() { PraticeGutLists.clearAndFree(); }

const PraticeBaseInfo* FindPraticeBaseInfo(int32_t guid, int32_t level)
{
    return PraticeBaseMap.findFirst(guid, &PraticeBaseInfo::level, level);
}

// The level is a uint8_t, so a wider argument is cut at the call: 257 searches for level 1. The
// guid is compared as well, so a row of another guid in the same list cannot be returned.
const PraticeGutInfo* GetPraticeGutInfo(int32_t guid, uint8_t level)
{
    const KArray<PraticeGutInfo*>* list = PraticeGutLists.at(guid);
    if (!list)
        return nullptr;
    for (const PraticeGutInfo* info : *list) {
        if (info->guid == guid && info->level == level)
            return info;
    }
    return nullptr;
}
