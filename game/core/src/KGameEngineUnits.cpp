/*
 * Keeps the engine's units in a map by id and tears down the game's data. SpawnUnit creates the
 * level actor and enters it in the map; RemoveUnit and DestroyAllUnits undo both halves, so actor
 * and map entry must come and go together. ResetGameData builds on that: it ends the units, the
 * interface and the script state, and only then frees the tables.
 */
#include "KGameEngine.h"

#include "GameSeams.h"
#include "KUnit.h"
#include "UnitPropertyDef.h"

namespace {

// The data tables by configuration key, in the order they are freed. Two
// entries are not keys: the quest-to-description index, and the talisman
// properties whose free also takes fabao_props_name.
constexpr const char* kTableFreeOrder[] = {
    "entryTable", "emoteTable", "stateTable", "charInfoTable", "petChgEffTable", "petPossTable",
    "Pratice_base", "PraticeGut", "skillTable", "guildTechnicTable", "questDescTable", "OLRewardTable",
    "formulaTable", "transTable", "rankTable", "MSLevelTable", "itemTable", "autoTable", "actionPathTable",
    "localItemTable", "lvlInfoTable", "randEffTable", "gProduceTable", "gBuildingTable", "gCommandTable",
    "gExpendTable", "questTable", "questDescIndex", "createUETable", "CertTable", "freshMDTable",
    "helpTable", "fabao_skill", "fabao_exp", "fabao_base_prop", "fabao_growth", "fabao_props_table",
    "fabao_hecheng_level", "fabao_name", "pointCouponsMaxtable", "demonSoulBaseProp", "demonSoulExp",
    "demonSoulName", "demonSoulLvl", "unitDispIdTable", "filterWordFile", "chatEmoteTable", "repNameTable",
    "repLvlTable", "cardTable", "cardRewardTable", "petGrowthTable", "monthTable", "miniHelpTable",
    "guildQuestXml", "achievementTable", "achievementcounterTable", "achievementPointTable",
    "onlineInfoTable", "campTable", "troopsLvlTable", "petSpawn", "catapultDmgTable", "catapultTypeTable",
    "guidPassiveTable", "petProEquipLvlTable", "meritsDiscriptionTable", "meritsLevelTable",
    "petProfession_lvl", "GoldenInheritanceTable", "magicCardTable", "magicComposeTable",
    "magicFurnaceTable", "magicRewardTable", "QStarHoleRateTable",
};

// Wraps an angle into 0 to 65535: 65636 becomes 100, and -1 becomes 65535.
constexpr int32_t kAngleMask = 0xFFFF;

} // namespace

void KGameEngine::ResetGameData()
{
    // This fires an event for each unit, so it comes while the interface and the script state
    // still stand.
    DestroyAllUnits();
    ShutdownUi();
    CloseScriptState();
    for (const char* key : kTableFreeOrder)
        FreeGameTable(key);
    // LoadGameTables sets this flag before it loads; clearing it marks the tables as due for
    // loading again.
    tablesLoaded = false;
    syncedUnitProperties.Empty();
}

UnitPropertyDef* KGameEngine::GetSyncedProperty(uint16_t wireIndex) const
{
    return FindSyncedProperty(syncedUnitProperties, wireIndex);
}

KUnit* KGameEngine::FindUnit(uint32_t id) const
{
    return unitMap.FindValue(id);
}

KUnit* KGameEngine::SpawnUnit(uint32_t id, float x, float y, float z, int32_t pitch, int32_t yaw)
{
    KVector location { x, y, z };
    KRotator rotation { pitch & kAngleMask, yaw & kAngleMask, 0 };
    KUnit* unit = Cast<KUnit>(CurrentLevelActors().SpawnActor(&KUnit::StaticClass(), location, rotation));
    // A failed spawn returns before the map is touched, so no id ever leads to a null unit from
    // here.
    if (!unit)
        return nullptr;
    // The id must be on the unit itself too: RemoveUnit and DestroyAllUnits read it from there.
    unit->unitId = id;
    unit->location = location;
    unit->rotation = rotation;
    unitMap.AddGrow(id) = unit;
    return unit;
}

void KGameEngine::RemoveUnit(KUnit* unit)
{
    if (!unit)
        return;
    // The map entry goes first, because its key is read from the unit that the next call destroys.
    unitMap.RemoveAllShrink(unit->unitId);
    CurrentLevelActors().DestroyActor(unit);
}

void KGameEngine::DestroyAllUnits()
{
    // Riders are destroyed after every unit they might sit on or carry.
    KArray<KUnit*> carriers;
    // RemoveUnit would shrink the map under this walk, so the actors are destroyed directly and
    // the map is cleared once at the end.
    for (auto& node : unitMap) {
        KUnit* unit = node.value;
        EventArg id = EventArg::FromInt(int32_t(unit->unitId));
        FireGameEvent(CLGE_UnitDestroy, &id, 1);
        // A value in either mount field puts the unit off to the second pass. With IMount1 set on
        // unit 5 and neither field on unit 9, unit 9 goes first, whatever their order in the map.
        if (unit->GetInt(IMount1) != 0 || unit->GetInt(IMount2) != 0)
            carriers.Push(unit);
        else
            CurrentLevelActors().DestroyActor(unit);
    }
    for (KUnit* unit : carriers)
        CurrentLevelActors().DestroyActor(unit);
    unitMap.Clear();
}
