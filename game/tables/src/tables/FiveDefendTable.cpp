/*
 * Keeps the defence rows per element and level, and finds one by scanning the list in load order.
 */
#include "ElementTables.h"
#include "TableLoader.h"

RecordList<FiveDefendInfo> FiveDefendList;

namespace {
constexpr auto kColumns = columns<FiveDefendInfo>(
    col("element", &FiveDefendInfo::element),
    col("level", &FiveDefendInfo::level),
    col("exp", &FiveDefendInfo::exp),
    col("effects", &FiveDefendInfo::effects, list(ParsePropEffects)));
} // namespace

void LoadFiveDefendTable(const char* path) { LoadCsv(path, kColumns, append(FiveDefendList)); }

const FiveDefendInfo* GetFiveDefendInfo(int32_t element, int32_t level)
{
    for (const FiveDefendInfo* info : FiveDefendList) {
        // Both arguments are cut to eight bits before the comparison, so level 258 matches a row
        // of level 2. The first matching row wins.
        if (info->element == uint8_t(element) && info->level == uint8_t(level))
            return info;
    }
    return nullptr;
}
