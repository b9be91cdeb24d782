/*
 * Answers how strongly one catapult type damages another and whether two types are enemies. Type
 * rows are filed twice: in CatapultTypeList, which holds the records, and in catapultTypeByType,
 * which only points at them. A rate query turns both types into rows of the list, then takes the
 * attacker's weapon and the defender's armor to the damage rows.
 */
#include "CatapultTables.h"
#include "TableLoader.h"

RecordList<CatapultDmgInfo> CatapultDmgList;
RecordList<CatapultTypeInfo> CatapultTypeList;
IntMap<CatapultTypeInfo*, RecordOwnership::Borrowed> catapultTypeByType;

namespace {
constexpr auto kDmgColumns = columns<CatapultDmgInfo>(
    col("weapon_type", &CatapultDmgInfo::weapon_type, enum_),
    col("armor_type", &CatapultDmgInfo::armor_type, enum_),
    col("rate", &CatapultDmgInfo::rate));

constexpr auto kTypeColumns = columns<CatapultTypeInfo>(
    col("type", &CatapultTypeInfo::type),
    col("weapon_type", &CatapultTypeInfo::weapon_type, enum_),
    col("armor_type", &CatapultTypeInfo::armor_type, enum_),
    col("group", &CatapultTypeInfo::group),
    col("force", &CatapultTypeInfo::force),
    col("skills", &CatapultTypeInfo::skills, list(ParseIntPairs)));

// Every row stays in the list; the map keeps the last row of a type. Only
// the map is emptied before loading.
struct TypeFiling {
    void Clear() { catapultTypeByType.clearAndFree(); }
    void Begin(int32_t rowCount) { CatapultTypeList.reserveMore(rowCount); }
    bool File(CatapultTypeInfo* info, int32_t)
    {
        // When a type comes twice, first as row A and then as row B, the map ends at B while a
        // findFirst on the list still answers A.
        catapultTypeByType.setLastWins(info->type, info);
        CatapultTypeList.append(info);
        return true;
    }
};
} // namespace

void LoadCatapultDmgTable(const char* path) { LoadCsv(path, kDmgColumns, append(CatapultDmgList)); }
void LoadCatapultTypeTable(const char* path) { LoadCsv(path, kTypeColumns, TypeFiling {}, { .clearFirst = true }); }
void FreeCatapultDmgTable() { CatapultDmgList.clearAndFree(); }

void FreeCatapultTypeTable()
{
    // The map goes first, because its borrowed pointers lead to the records the list frees.
    catapultTypeByType.clearAndFree();
    CatapultTypeList.clearAndFree();
}

// Scans in load order, so the first row of a weapon and armor pair wins. A pair without a row
// gives 0.
float GetCatapultDamageRate(int32_t weaponType, int32_t armorType)
{
    for (const CatapultDmgInfo* info : CatapultDmgList) {
        if (info->weapon_type == weaponType && info->armor_type == armorType)
            return info->rate;
    }
    return 0.0f;
}

const CatapultTypeInfo* GetCatapultTypeInfo(int32_t type)
{
    return CatapultTypeList.findFirst(&CatapultTypeInfo::type, type);
}

float GetCatapultRateByTypes(int32_t attackerType, int32_t defenderType)
{
    const CatapultTypeInfo* attacker = GetCatapultTypeInfo(attackerType);
    const CatapultTypeInfo* defender = GetCatapultTypeInfo(defenderType);
    if (!attacker || !defender)
        return 0.0f;
    // Direction matters: swapping attacker and defender asks for a different weapon and armor
    // pair.
    return GetCatapultDamageRate(attacker->weapon_type, defender->armor_type);
}

bool IsCatapultEnemy(int32_t typeA, int32_t typeB)
{
    const CatapultTypeInfo* a = catapultTypeByType.find(typeA);
    const CatapultTypeInfo* b = catapultTypeByType.find(typeB);
    // Only types of one group can be enemies: group 1 with forces 1 and 2 gives true, group 1 with
    // force 1 twice gives false. An unknown type has no enemies.
    return a && b && a->group == b->group && a->force != b->force;
}
