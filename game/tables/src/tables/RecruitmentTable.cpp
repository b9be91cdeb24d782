/*
 * Reads pairs of dest_id and dest_name from a CSV file and appends them to one global list.
 */
#include "LotteryTables.h"
#include "TableLoader.h"

RecordList<RecruitmentInfo> RecruitmentList;

namespace {
constexpr auto kColumns = columns<RecruitmentInfo>(
    col("dest_id", &RecruitmentInfo::dest_id),
    col("dest_name", &RecruitmentInfo::dest_name));
} // namespace

void LoadRecruitmentTable(const char* path) { LoadCsv(path, kColumns, append(RecruitmentList)); }
