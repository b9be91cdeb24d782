/*
 * Loads month rows from CSV, replacing those of an earlier load, and finds one by the id column,
 * not by row position.
 */
#include "CharacterCreationTables.h"
#include "TableLoader.h"

RecordList<MonthInfo> MonthList;

namespace {
constexpr auto kColumns = columns<MonthInfo>(
    col("id", &MonthInfo::id),
    col("day", &MonthInfo::day));
} // namespace

void LoadMonthTable(const char* path) { LoadCsv(path, kColumns, append(MonthList), { .clearFirst = true }); }
void FreeMonthTable() { MonthList.clearAndFree(); }

const MonthInfo* GetMonthInfo(int32_t month) { return MonthList.findFirst(&MonthInfo::id, month); }
