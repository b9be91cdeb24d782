/*
 * Holds the demon soul tables: base properties and exp by type and level, names and spirit levels
 * by type, and skills as a plain list. Each load empties its own container first, so a reload
 * replaces the rows and pointers handed out before it must not be kept. Rows that carry only
 * numbers are unpacked into maps of integers.
 */
#include "DemonSoulTables.h"

#include "TableLoader.h"

TwoLevelMap<DemonSoulBasePropInfo> DemonSoulBasePropMap;
KMap<int32_t, KMap<int32_t, int32_t>> DemonSoulExpMap;
IntMap<DemonSoulNameInfo*> DemonSoulNameMap;
IntMap<int32_t> DemonSoulSpiritLevelMap;
RecordList<DemonSoulSkillInfo> DemonSoulSkillList;

// Resets the record in place, its skill and embed slots included, so that one object can be filled
// again without leftovers from its last use.
void DemonSoulRecord::Clear()
{
    type = 0;
    value1 = 0;
    value2 = 0;
    value3 = 0;
    name = "";
    growth1 = 0.0f;
    growth2 = 0.0f;
    for (uint16_t& skill : skills)
        skill = 0;
    for (uint16_t& embed : embeds)
        embed = 0;
}

namespace {

constexpr auto kBasePropColumns = columns<DemonSoulBasePropInfo>(
    col("type", &DemonSoulBasePropInfo::type),
    col("level", &DemonSoulBasePropInfo::level),
    col("phyattack", &DemonSoulBasePropInfo::phyattack),
    col("magattack", &DemonSoulBasePropInfo::magattack),
    col("phydefend", &DemonSoulBasePropInfo::phydefend),
    col("magdefend", &DemonSoulBasePropInfo::magdefend),
    col("mpmax", &DemonSoulBasePropInfo::mpmax),
    col("hpmax", &DemonSoulBasePropInfo::hpmax),
    col("Spirit_power", &DemonSoulBasePropInfo::Spirit_power),
    col("Spirit_intelligence", &DemonSoulBasePropInfo::Spirit_intelligence),
    col("small_icon", &DemonSoulBasePropInfo::small_icon));

// A row of demonSoulExp or demonSoulLvl: only its numbers are kept.
struct DemonSoulLevelRow {
    int32_t level { 0 };
    int32_t exp { 0 };
    int32_t type { 0 };
};
constexpr auto kExpColumns = columns<DemonSoulLevelRow>(
    col("level", &DemonSoulLevelRow::level),
    col("exp", &DemonSoulLevelRow::exp),
    col("type", &DemonSoulLevelRow::type));
// Uses the same row type as the exp table; exp has no column here and stays 0.
constexpr auto kSpiritLevelColumns = columns<DemonSoulLevelRow>(
    col("type", &DemonSoulLevelRow::type),
    col("level", &DemonSoulLevelRow::level));

constexpr auto kNameColumns = columns<DemonSoulNameInfo>(
    col("type", &DemonSoulNameInfo::type),
    col("name", &DemonSoulNameInfo::name),
    col("icon", &DemonSoulNameInfo::icon));

constexpr auto kSkillColumns = columns<DemonSoulSkillInfo>(
    col("id", &DemonSoulSkillInfo::id),
    col("level", &DemonSoulSkillInfo::level),
    col("type", &DemonSoulSkillInfo::type),
    col("guid", &DemonSoulSkillInfo::guid));

struct BasePropFiling {
    void Clear() { DemonSoulBasePropMap.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(DemonSoulBasePropInfo* record, int32_t)
    {
        // Type and level together form the key, so only a row that repeats both replaces an
        // earlier one.
        DemonSoulBasePropMap.setLastWins(record->type, record->level, record);
        return true;
    }
};

// The exp under (type, level); the row itself is not kept.
struct ExpFiling {
    void Clear() { DemonSoulExpMap.Clear(); }
    void Begin(int32_t) { }
    bool File(DemonSoulLevelRow* row, int32_t)
    {
        // The numbers are copied out before DeleteRecord ends the row. A first row of a type
        // creates its level map, and a repeated level overwrites the earlier exp.
        DemonSoulExpMap.FindOrAdd(row->type).Set(row->level, row->exp);
        DeleteRecord(row);
        return true;
    }
};

} // namespace

void LoadDemonSoulBaseProp(const char* path)
{
    LoadCsv(path, kBasePropColumns, BasePropFiling {}, { .clearFirst = true });
}

void LoadDemonSoulExp(const char* path) { LoadCsv(path, kExpColumns, ExpFiling {}, { .clearFirst = true }); }

void LoadDemonSoulName(const char* path)
{
    LoadCsv(path, kNameColumns, setLastWins(DemonSoulNameMap, &DemonSoulNameInfo::type), { .clearFirst = true });
}

void LoadDemonSoulLvl(const char* path)
{
    // The second member pointer picks what is stored: the map keeps the level itself, not the row.
    LoadCsv(path, kSpiritLevelColumns,
            setLastWins(DemonSoulSpiritLevelMap, &DemonSoulLevelRow::type, &DemonSoulLevelRow::level),
            { .clearFirst = true });
}

void LoadDemonSoulSkillTable(const char* path)
{
    LoadCsv(path, kSkillColumns, append(DemonSoulSkillList), { .clearFirst = true });
}

void FreeDemonSoulBaseProp() { DemonSoulBasePropMap.clearAndFree(); }
void FreeDemonSoulExp() { DemonSoulExpMap.Clear(); }
void FreeDemonSoulName() { DemonSoulNameMap.clearAndFree(); }
void FreeDemonSoulLvl() { DemonSoulSpiritLevelMap.clearAndFree(); }

const DemonSoulBasePropInfo* GetDemonSoulBaseProp(int32_t type, int32_t level)
{
    return DemonSoulBasePropMap.find(type, level);
}

// An unknown type gives an empty optional rather than 0, so a caller can tell a missing row from a
// stored exp of 0.
std::optional<int32_t> GetDemonSoulExpMax(int32_t type, int32_t level)
{
    const KMap<int32_t, int32_t>* levels = DemonSoulExpMap.Find(type);
    if (!levels)
        return std::nullopt;
    return levels->FindValue(level);
}

// The key is cut to its low eight bits, so type 257 asks for the name of type 1.
const DemonSoulNameInfo* GetDemonSoulNameInfo(int32_t type) { return DemonSoulNameMap.find(uint8_t(type)); }

int32_t GetDemonSoulSpiritLevel(int32_t type) { return DemonSoulSpiritLevelMap.find(type); }

// The index is a position in load order, not the skill's id; positions start at 0 again with each
// load.
const DemonSoulSkillInfo* GetDemonSoulSkill(int32_t index) { return DemonSoulSkillList.at(index); }

// Adds a share of x that grows with the product of both growths, so either growth at 0 leaves x
// unchanged. With x 100 and both growths 1000 the factors are 0.5 and 0.4, their product is 0.2,
// and the result is about 120.
float DemonSoulShownValue(float x, float growth1, float growth2)
{
    return x + growth2 * 0.0005f * (growth1 * 0.0004f) * x;
}
