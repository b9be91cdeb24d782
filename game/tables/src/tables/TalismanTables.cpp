/*
 * Loads six talisman tables from CSV, each into its own container, and resets a talisman record to
 * its starting state. Tables with a unique key go into maps, the base properties under a pair of
 * type and level, while growth and skill rows stay in lists in row order. Each loader clears its
 * container first, so a reload replaces the old rows. A pointer obtained from a getter must not be
 * kept across a reload or free of its table.
 */
#include "TalismanTables.h"

#include "KGeom.h"
#include "TableLoader.h"

IntMap<FabaoNameInfo*> FabaoNameMap;
TwoLevelMap<FabaoBasePropInfo> FabaoBasePropMap;
RecordList<FabaoGrowthInfo> FabaoGrowthList;
IntMap<int32_t> FabaoExpMap;
IntMap<FabaoHechengLevelInfo*> FabaoHechengLevelMap;
RecordList<FabaoSkillInfo> FabaoSkillList;

// Makes the record ready for reuse: both lists are emptied, the stones are zeroed in place, and
// level goes to 1 while the other numbers go to 0.
void TalismanRecord::Reset()
{
    name = "";
    type = 0;
    level = 1;
    exp = 0;
    growth = 0.0f;
    compoundLevel = 0;
    extraA = 0;
    extraB = 0;
    extraC = 0;
    appendProps.Empty();
    skills.Empty();
    openSlots = 0;
    for (uint16_t& stone : stones)
        stone = 0;
}

namespace {

constexpr auto kNameColumns = columns<FabaoNameInfo>(
    col("type", &FabaoNameInfo::type),
    col("name", &FabaoNameInfo::name),
    col("profession", &FabaoNameInfo::profession),
    col("icon", &FabaoNameInfo::icon),
    col("is_open", &FabaoNameInfo::is_open));

// The int column fills intel, since int is a reserved word. The particle column is read twice,
// once directly and once through ReadGeomReference for particleGeom.
constexpr auto kBasePropColumns = columns<FabaoBasePropInfo>(
    col("type", &FabaoBasePropInfo::type),
    col("level", &FabaoBasePropInfo::level),
    col("str", &FabaoBasePropInfo::str, intAsReal),
    col("dex", &FabaoBasePropInfo::dex, intAsReal),
    col("con", &FabaoBasePropInfo::con, intAsReal),
    col("int", &FabaoBasePropInfo::intel, intAsReal),
    col("spi", &FabaoBasePropInfo::spi, intAsReal),
    col("big_icon", &FabaoBasePropInfo::big_icon),
    col("small_icon", &FabaoBasePropInfo::small_icon),
    col("particle", &FabaoBasePropInfo::particle),
    col("particle", &FabaoBasePropInfo::particleGeom, custom(ReadGeomReference)));

constexpr auto kGrowthColumns = columns<FabaoGrowthInfo>(
    col("growth_level", &FabaoGrowthInfo::growth_level),
    col("growth_min", &FabaoGrowthInfo::growth_min),
    col("growth_max", &FabaoGrowthInfo::growth_max),
    col("desc", &FabaoGrowthInfo::desc));

// A row of fabao_exp: only its value is kept, under its level.
struct FabaoExpRow {
    int32_t level { 0 };
    int32_t exp { 0 };
};
constexpr auto kExpColumns = columns<FabaoExpRow>(
    col("level", &FabaoExpRow::level),
    col("exp", &FabaoExpRow::exp));

constexpr auto kHechengColumns = columns<FabaoHechengLevelInfo>(
    col("level", &FabaoHechengLevelInfo::level),
    col("main_level", &FabaoHechengLevelInfo::main_level),
    col("sub_level", &FabaoHechengLevelInfo::sub_level),
    col("main_growth", &FabaoHechengLevelInfo::main_growth),
    col("sub_growth", &FabaoHechengLevelInfo::sub_growth),
    col("sub_compound", &FabaoHechengLevelInfo::sub_compound));

constexpr auto kSkillColumns = columns<FabaoSkillInfo>(
    col("level", &FabaoSkillInfo::level),
    col("type", &FabaoSkillInfo::type),
    col("guid", &FabaoSkillInfo::guid));

// Files a record under (type, level); a later row of the pair wins.
struct BasePropFiling {
    void Clear() { FabaoBasePropMap.clearAndFree(); }
    void Begin(int32_t) { }
    // The map keeps the record itself, so it is not deleted here, unlike rows that are merely
    // copied from.
    bool File(FabaoBasePropInfo* record, int32_t)
    {
        FabaoBasePropMap.setLastWins(record->type, record->level, record);
        return true;
    }
};

} // namespace

void LoadFabaoName(const char* path)
{
    LoadCsv(path, kNameColumns, setLastWins(FabaoNameMap, &FabaoNameInfo::type), { .clearFirst = true });
}

void LoadFabaoBaseProp(const char* path) { LoadCsv(path, kBasePropColumns, BasePropFiling {}, { .clearFirst = true }); }

// Row order matters in this list: both growth searches return the first row that matches.
void LoadFabaoGrowth(const char* path) { LoadCsv(path, kGrowthColumns, append(FabaoGrowthList), { .clearFirst = true }); }

void LoadFabaoExp(const char* path)
{
    LoadCsv(path, kExpColumns, setLastWins(FabaoExpMap, &FabaoExpRow::level, &FabaoExpRow::exp), { .clearFirst = true });
}

void LoadFabaoHechengLevel(const char* path)
{
    LoadCsv(path, kHechengColumns, setLastWins(FabaoHechengLevelMap, &FabaoHechengLevelInfo::level),
            { .clearFirst = true });
}

// Rows are appended without a key, so several with the same level and type all stay.
void LoadFabaoSkill(const char* path) { LoadCsv(path, kSkillColumns, append(FabaoSkillList), { .clearFirst = true }); }

void FreeFabaoName() { FabaoNameMap.clearAndFree(); }
void FreeFabaoBaseProp() { FabaoBasePropMap.clearAndFree(); }
void FreeFabaoGrowth() { FabaoGrowthList.clearAndFree(); }
void FreeFabaoExp() { FabaoExpMap.clearAndFree(); }
void FreeFabaoHechengLevel() { FabaoHechengLevelMap.clearAndFree(); }
void FreeFabaoSkill() { FabaoSkillList.clearAndFree(); }

const FabaoBasePropInfo* GetTalismanBaseProp(int32_t type, int32_t level) { return FabaoBasePropMap.find(type, level); }

const FabaoGrowthInfo* FindFabaoGrowthByLevel(int32_t growthLevel)
{
    return FabaoGrowthList.findFirst(&FabaoGrowthInfo::growth_level, growthLevel);
}

// Finds the first band that holds growth, with both ends included. With bands 0 to 10 and 10 to 20
// in that order, a growth of 10 gets the first. A growth in a gap between bands or beyond them
// gives null, and so does NaN, because its comparisons are false.
const FabaoGrowthInfo* FindFabaoGrowthBand(float growth)
{
    for (const FabaoGrowthInfo* band : FabaoGrowthList) {
        if (double(band->growth_min) <= growth && growth <= double(band->growth_max))
            return band;
    }
    return nullptr;
}
