/*
 * Loads RankInfo records from a CSV file into a list and finds them by id.
 */
#include "RankTable.h"

#include "KGeom.h"
#include "TableLoader.h"

RecordList<RankInfo> RankInfoList;

// Leaves the cell syntax to ParsePropEffects and copies the property and amount of each result, so
// a change to that parser also changes how rank cells are read. Results are added behind whatever
// out already holds.
void ParseRankEffects(const char* cell, KArray<RankEffect>& out)
{
    KArray<PropEffect> effects;
    ParsePropEffects(cell, effects);
    for (const PropEffect& effect : effects)
        out.Push(RankEffect { effect.property, effect.amount });
}

namespace {
constexpr auto kColumns = columns<RankInfo>(
    col("id", &RankInfo::id),
    col("name", &RankInfo::name),
    col("desc", &RankInfo::desc),
    col("type", &RankInfo::type),
    col("profID", &RankInfo::profID),
    col("type_enum", &RankInfo::type_enum, enum_),
    col("is_dynamic", &RankInfo::is_dynamic),
    col("effects", &RankInfo::effects, list(ParseRankEffects)),
    col("level", &RankInfo::level),
    col("color", &RankInfo::color, list(ParseRgbLastWins)),
    col("time", &RankInfo::time),
    col("effect_geom", &RankInfo::effect_geom, object<KGeom>));
} // namespace

void LoadRankTable(const char* path) { LoadCsv(path, kColumns, append(RankInfoList)); }

void FreeRankTable() { RankInfoList.clearAndFree(); }

// The record is handed out as mutable, so a caller's change shows in later lookups of the same id.
RankInfo* GetRankInfo(int32_t id) { return RankInfoList.findFirst(&RankInfo::id, id); }
