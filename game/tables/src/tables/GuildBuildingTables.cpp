/*
 * Holds the guild's buildings, products, commands and expenses, each table with its own load, free
 * and lookup. Buildings are grouped by guid with one row per level, and products are reachable
 * both by guid and by the building they need. Commands and expenses are short lists searched by
 * level. Each load empties its table first, so pointers returned earlier do not survive a reload.
 */
#include "GuildBuildingTables.h"
#include "TableLoader.h"

Grouping<uint16_t, GBuildingInfo> GBuildingMap;
// Borrows the records that GProduceByBuildingMap owns, so it must not outlive them: whatever
// empties the groups has to empty this map too.
IntMap<GProduceInfo*, RecordOwnership::Borrowed> GProduceMap;
Grouping<int32_t, GProduceInfo> GProduceByBuildingMap;
RecordList<GCommandInfo> GCommandList;
RecordList<GExpendInfo> GExpendList;

namespace {
constexpr auto kBuildingColumns = columns<GBuildingInfo>(
    col("guid", &GBuildingInfo::guid, enum_),
    col("level", &GBuildingInfo::level),
    col("description", &GBuildingInfo::description),
    col("need_buildings", &GBuildingInfo::needBuildings, list(ParseEnumBytePairs)),
    col("gmoney", &GBuildingInfo::gmoney),
    col("prosperity", &GBuildingInfo::prosperity),
    col("material", &GBuildingInfo::material),
    col("popularity", &GBuildingInfo::popularity),
    col("building_time", &GBuildingInfo::building_time, realTrunc),
    col("member_max", &GBuildingInfo::member_max),
    col("gmoney_max", &GBuildingInfo::gmoney_max),
    col("gmaterial_max", &GBuildingInfo::gmaterial_max),
    col("exp_time", &GBuildingInfo::exp_time),
    col("profit", &GBuildingInfo::profit),
    col("gmoney_inc", &GBuildingInfo::gmoney_inc),
    col("gmaterial_inc", &GBuildingInfo::gmaterial_inc),
    col("building_spd", &GBuildingInfo::building_spd),
    col("research_spd", &GBuildingInfo::research_spd),
    col("produce_spd", &GBuildingInfo::produce_spd));

// The last item of a "need_building" cell counts; an empty cell gives (0, 0).
GBuildingNeed LastNeed(const TableCell& cell)
{
    GBuildingNeed need;
    ParseLastEnumBytePair(cell.Text(), need);
    return need;
}
// This reader and the next parse the same cell and take one half each of its last pair, so both
// agree on which item counts.
void ReadNeedBuilding(const TableCell& cell, int32_t& out) { out = LastNeed(cell).value; }
void ReadNeedLevel(const TableCell& cell, uint8_t& out) { out = LastNeed(cell).amount; }

// The need_building column is listed twice on purpose, because one cell fills both needBuilding
// and needLevel.
constexpr auto kProduceColumns = columns<GProduceInfo>(
    col("guid", &GProduceInfo::guid),
    col("need_building", &GProduceInfo::needBuilding, customPure(ReadNeedBuilding)),
    col("need_building", &GProduceInfo::needLevel, customPure(ReadNeedLevel)),
    col("gmoney", &GProduceInfo::gmoney),
    col("prosperity", &GProduceInfo::prosperity),
    col("material", &GProduceInfo::material),
    col("popularity", &GProduceInfo::popularity),
    col("building_time", &GProduceInfo::building_time));

// NOTE: the building lists own the products. A row whose guid comes again
// is displaced from GProduceMap but stays listed, so freeing through the
// map would lose it; freeing through the lists frees each record once.
struct ProduceFiling {
    void Clear()
    {
        // The borrowing map lets go of its pointers before the lists free the records.
        GProduceMap.clearAndFree();
        GProduceByBuildingMap.clearAndFree();
    }
    void Begin(int32_t) { }
    bool File(GProduceInfo* product, int32_t)
    {
        GProduceMap.setLastWins(product->guid, product);
        // Files by the building of the last pair in the cell. A product with an empty
        // need_building cell lands in the group of building 0.
        GProduceByBuildingMap.add(product->needBuilding, product);
        return true;
    }
};

constexpr auto kCommandColumns = columns<GCommandInfo>(
    col("level", &GCommandInfo::level),
    col("token_name", &GCommandInfo::token_name),
    col("token_descripti", &GCommandInfo::token_descripti),
    col("gmoney", &GCommandInfo::gmoney),
    col("prosperity", &GCommandInfo::prosperity),
    col("material", &GCommandInfo::material),
    col("popularity", &GCommandInfo::popularity),
    col("state", &GCommandInfo::state),
    col("remain_time", &GCommandInfo::remain_time));

constexpr auto kExpendColumns = columns<GExpendInfo>(
    col("level", &GExpendInfo::level),
    col("expend_money", &GExpendInfo::expend_money),
    col("expend_prosperity", &GExpendInfo::expend_prosperity));
} // namespace

void LoadGBuildingTable(const char* path)
{
    // Rows of one building are collected under its guid; a repeated level is kept as well, and
    // GetGBuildingInfo then answers with the first.
    LoadCsv(path, kBuildingColumns, appendToList(GBuildingMap, &GBuildingInfo::guid), { .clearFirst = true });
}

void LoadGProduceTable(const char* path) { LoadCsv(path, kProduceColumns, ProduceFiling {}, { .clearFirst = true }); }

void LoadGCommandTable(const char* path)
{
    LoadCsv(path, kCommandColumns, append(GCommandList), { .clearFirst = true });
}

void LoadGExpendTable(const char* path) { LoadCsv(path, kExpendColumns, append(GExpendList), { .clearFirst = true }); }

void FreeGBuildingTable() { GBuildingMap.clearAndFree(); }
// Runs the same steps as the clearing before a load, so the order of map and lists is written down
// once.
void FreeGProduceTable() { ProduceFiling {}.Clear(); }
void FreeGCommandTable() { GCommandList.clearAndFree(); }
void FreeGExpendTable() { GExpendList.clearAndFree(); }

const GBuildingInfo* GetGBuildingInfo(int32_t building, int32_t level)
{
    // The key is cut to 16 bits to fit the map, so building 65537 would be looked up as building
    // 1.
    const KArray<GBuildingInfo*>* rows = GBuildingMap.find(uint16_t(building));
    if (!rows)
        return nullptr;
    // Levels need not be sorted or complete in the file, so the row is searched for and not
    // indexed.
    for (const GBuildingInfo* row : *rows) {
        if (row->level == level)
            return row;
    }
    return nullptr;
}

// Looks at each row, since file order says nothing about the highest level: levels 1, 3, 2 move
// top from 0 to 1 and 3, where it stays. A building without rows gives 0.
int32_t GetGBuildingMaxLevel(int32_t building)
{
    const KArray<GBuildingInfo*>* rows = GBuildingMap.find(uint16_t(building));
    int32_t top = 0;
    if (rows) {
        for (const GBuildingInfo* row : *rows)
            top = row->level > top ? row->level : top;
    }
    return top;
}

// The guid passes through Low16 only here; the filing uses the record's own guid as the key.
const GProduceInfo* GetGProduceInfo(int32_t guid) { return GProduceMap.find(Low16(guid)); }
// With several rows of one level, the first one loaded answers; the same holds for the expenses
// below.
const GCommandInfo* GetGCommandInfoByLvl(int32_t level) { return GCommandList.findFirst(&GCommandInfo::level, level); }
const GExpendInfo* GetGExpendInfo(int32_t level) { return GExpendList.findFirst(&GExpendInfo::level, level); }
