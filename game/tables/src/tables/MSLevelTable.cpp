#include "LevelTables.h"
#include "TableLoader.h"

RecordList<MSLevelInfo> MSLevelList;

namespace {
constexpr auto kColumns = columns<MSLevelInfo>(
    col("level", &MSLevelInfo::level),
    col("ms", &MSLevelInfo::ms));

// The position of the first threshold above value, -1 when none.
int32_t FirstAbove(int32_t value)
{
    for (int32_t position = 0; position < MSLevelList.Count(); ++position) {
        if (MSLevelList[position]->ms > value)
            return position;
    }
    return -1;
}
} // namespace

void LoadMSLevelTable(const char* path) { LoadCsv(path, kColumns, append(MSLevelList)); }
void FreeMSLevelTable() { MSLevelList.clearAndFree(); }

int32_t GetProductLevel(int32_t value)
{
    int32_t position = FirstAbove(value);
    return position < 0 ? 1 : position;
}

int32_t GetProductMaxMs(int32_t value)
{
    int32_t position = FirstAbove(value);
    if (position < 0)
        return 0;
    // The last threshold answers with the one before it; a lone one has none
    // before it and answers itself.
    if (position == MSLevelList.Count() - 1 && position > 0)
        --position;
    return MSLevelList[position]->ms;
}
