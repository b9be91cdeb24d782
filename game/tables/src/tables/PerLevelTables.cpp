/*
 * Serves three tables that are looked up by level, each read from its own CSV file into its own
 * global container. A load function pairs a constexpr column list with a filing rule, and the
 * getters only read the container, so a table has to be loaded before its getter can find a row.
 * Two containers are maps keyed by level, while OnlineInfo stays a list that is searched on its
 * level field.
 */
#include "PerLevelTables.h"
#include "TableLoader.h"

IntMap<SecondLvlInfo*> SecondLvlInfoByLevel;
RecordList<OnlineInfo> OnlineInfoList;
IntMap<int32_t> PointCouponsMaxByLevel;

namespace {
constexpr auto kSecondColumns = columns<SecondLvlInfo>(
    col("level", &SecondLvlInfo::level),
    col("exp", &SecondLvlInfo::exp),
    col("daily_max", &SecondLvlInfo::daily_max),
    col("effects", &SecondLvlInfo::effects, list(ParseLevelPropEffects)));

constexpr auto kOnlineColumns = columns<OnlineInfo>(
    col("level", &OnlineInfo::level),
    col("region", &OnlineInfo::region, list(ParseTextItems)),
    col("gameInst", &OnlineInfo::gameInst, list(ParseTextItems)));

// Only carries a parsed row to the map, which keeps the plain max under the level and not a whole
// record.
struct CouponRow {
    int32_t level { 0 };
    int32_t max { 0 };
};

constexpr auto kCouponColumns = columns<CouponRow>(
    col("level", &CouponRow::level),
    col("max", &CouponRow::max));
} // namespace

void LoadSecondLvlInfoTable(const char* path)
{
    LoadCsv(path, kSecondColumns, setLastWins(SecondLvlInfoByLevel, &SecondLvlInfo::level), { .clearFirst = true });
}

void LoadOnlineInfoTable(const char* path) { LoadCsv(path, kOnlineColumns, append(OnlineInfoList)); }

void LoadPointCouponsMaxtable(const char* path)
{
    LoadCsv(path, kCouponColumns, setLastWins(PointCouponsMaxByLevel, &CouponRow::level, &CouponRow::max),
            { .clearFirst = true });
}

void FreeOnlineInfoTable() { OnlineInfoList.clearAndFree(); }
void FreePointCouponsMaxtable() { PointCouponsMaxByLevel.clearAndFree(); }

// A level without a row gives 0, the same result as a row whose exp is 0.
int32_t GetSecondLevelExp(int32_t level)
{
    const SecondLvlInfo* info = SecondLvlInfoByLevel.find(level);
    return info ? info->exp : 0;
}

const OnlineInfo* GetOnlineInfo(int32_t level) { return OnlineInfoList.findFirst(&OnlineInfo::level, level); }
int32_t GetPointCouponsMax(int32_t level) { return PointCouponsMaxByLevel.find(level); }
