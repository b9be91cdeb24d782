/*
 * Walks one constant list of entries from top to bottom to load the game's tables, and walks the
 * same list again to free them. An entry names a table with its loader, a progress value or an
 * engine step; the walk acts only on the loaders and leaves the rest to the observer, which is
 * told of each entry. Neighbouring entries marked independent are gathered into a batch, the
 * others load one by one on the calling thread. The caller supplies the source that turns a key
 * into a path, and loaders can reach it through GameTablePath while the walk lasts.
 */
#include "GameTables.h"

#include "AchievementTables.h"
#include "ActionPathTable.h"
#include "ActivityTables.h"
#include "AutoTable.h"
#include "CampTables.h"
#include "CardTables.h"
#include "CatapultTables.h"
#include "CertTable.h"
#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "DemonSoulTables.h"
#include "ChatEmoteTable.h"
#include "ElementTables.h"
#include "EntryTable.h"
#include "FaceAndGrowthTables.h"
#include "ForbiddenWords.h"
#include "FormulaTable.h"
#include "FreshMDTable.h"
#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "GuildTechnicTable.h"
#include "HellTable.h"
#include "HelpTables.h"
#include "ItemSideTables.h"
#include "ItemTable.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "MagicCardTables.h"
#include "MountCardTables.h"
#include "MountTable.h"
#include "OLRewardTable.h"
#include "PerLevelTables.h"
#include "PetTables.h"
#include "PracticeTables.h"
#include "ProfessionTables.h"
#include "QuestTables.h"
#include "RandEffTable.h"
#include "RankTable.h"
#include "ReputationTables.h"
#include "RewardTables.h"
#include "SkillTable.h"
#include "StarStoneTables.h"
#include "StateTable.h"
#include "TableLoadBatch.h"
#include "TalismanPropTables.h"
#include "TalismanTables.h"
#include "UnitPropTable.h"
#include "VipTables.h"
#include "WestSkyTable.h"
#include "WingsTables.h"
#include "WorldMapTables.h"
#include "YinYangPanTable.h"

#include <cstring>
#include <iterator>

namespace {

// For loaders that depend on their place in the order. Such an entry also ends a run of
// independent ones, so the tables before it are finished when its loader starts.
constexpr GameTableEntry Table(const char* key, TableLoadFn load, TableFreeFn free = nullptr)
{
    return GameTableEntry { .configKey = key, .load = load, .free = free };
}
// A table whose loader is still to come: the walk reports it and moves on.
constexpr GameTableEntry ToBeBuilt(const char* key)
{
    // With neither loader set, the walk passes both of its load branches. The key is still found
    // by FindGameTable, so a caller must check the entry's loaders before calling one.
    return GameTableEntry { .configKey = key };
}
// A table the units own: its loader lives above this module, so the game
// engine supplies it when the walk reaches this place.
constexpr GameTableEntry OwnedByUnits(const char* key)
{
    // The same value as ToBeBuilt makes; only the list's reader sees the difference. The
    // observer's call for this entry is the moment at which the engine can load the table, and
    // later entries wait until that call returns.
    return GameTableEntry { .configKey = key };
}
// A table whose loader reads and fills only its own records.
constexpr GameTableEntry Independent(const char* key, TableLoadFn load, TableFreeFn free = nullptr)
{
    // The flag lets the loader run at the same time as its neighbours in the list, in no fixed
    // order among them. A loader that looks into another table must use Table instead, even if
    // that other table stands earlier in the same run.
    return GameTableEntry { .configKey = key, .load = load, .free = free, .independent = true };
}
// One loader that needs two files at once. Only loadPair is set, not load, so the walk resolves
// both keys and makes a single call, and the entry can't become part of a batch.
constexpr GameTableEntry TablePair(const char* key, const char* secondKey, TablePairLoadFn load, TableFreeFn free)
{
    return GameTableEntry { .configKey = key, .free = free, .secondKey = secondKey, .loadPair = load };
}
// The values in the list rise from 0 to 1. They mark places in the order, not measured time, so a
// new entry needs no change to them.
constexpr GameTableEntry Progress(float value)
{
    return GameTableEntry { .step = GTS_Progress, .progress = value };
}
// Work the engine does between two tables, started by the observer. Its place matters:
// GTS_InitCombatDigits stands directly behind unitPropTable, which is loaded by then.
constexpr GameTableEntry Step(GameTableStep step)
{
    return GameTableEntry { .step = step };
}

// Loading order: 122 loader calls over 123 keys, eight progress reports.
// Order facts others rely on: the three VIP tables come first of all;
// unitPropTable comes before the combat digits and fabao_props_name;
// vipTable, TurntableReward and WishTable load in that order.
// Independent entries next to each other load together on the work team;
// the observer still sees every entry in this order.
constexpr GameTableEntry kEntries[] = {
    Progress(0.0f),
    Table("vipFunInfoTable", LoadVipFunInfoTable),
    Table("vipStoreInfoTable", LoadVipStoreInfoTable),
    Table("vipDescTable", LoadVipDescTable),
    Step(GTS_ReferenceGeoms),
    Progress(0.05f),
    OwnedByUnits("evilTable"),
    Table("Pratice_base", LoadPraticeBase, FreePraticeBase),
    Table("PraticeGut", LoadPraticeGut, FreePraticeGut),
    Table("QStarHoleRateTable", LoadQStarHoleRateTable, FreeQStarHoleRateTable),
    Table("QStarLevelTable", LoadQStarLevelTable),
    Table("QStarMapTable", LoadQStarMapTable),
    Table("QStarStoneTable", LoadQStarStoneTable),
    Table("WingsLevelTable", LoadWingsLevelTable),
    Table("WingsPropTable", LoadWingsPropTable),
    Table("WingsCollectTable", LoadWingsCollectTable),
    Table("SheliLevelTable", LoadSheliLevelTable),
    Table("SheliColorLevelTable", LoadSheliColorLevelTable),
    Table("SheliItemInfoTable", LoadSheliItemInfoTable),
    Table("SheliWingTable", LoadSheliWingTable),
    Table("unitPropTable", LoadUnitPropTable),
    Step(GTS_InitCombatDigits),
    Independent("helpTable", LoadHelpTable, FreeHelpTable),
    Table("CertTable", LoadCertTable, FreeCertTable),
    Table("entryTable", LoadEntryTable, FreeEntryTable),
    Table("magicCardTable", LoadMagicCardTable, FreeMagicCardTable),
    Table("magicComposeTable", LoadMagicComposeTable, FreeMagicComposeTable),
    Table("magicFurnaceTable", LoadMagicFurnaceTable, FreeMagicFurnaceTable),
    Table("magicRewardTable", LoadMagicRewardTable, FreeMagicRewardTable),
    Table("magicGroupTable", LoadMagicGroupTable),
    Table("hellTable", LoadHellTable),
    OwnedByUnits("unitClsTable"),
    OwnedByUnits("emoteTable"),
    Table("petGrowthTable", LoadPetGrowthTable, FreePetGrowthTable),
    Progress(0.1f),
    Table("stateTable", LoadStateTable, FreeStateTable),
    Table("charInfoTable", [](const char* path) { LoadCharInfoTable(path); }, FreeCharInfoTable),
    Table("questDescTable", LoadQuestDescTable, FreeQuestDescIndex),
    Table("questSubLocTable", LoadQuestSubLocTable),
    Table("mapMarkTable", LoadMapMarkTable),
    Table("mapIconTable", LoadMapIconTable),
    Progress(0.15f),
    Table("skillTable", LoadSkillTable, FreeSkillTable),
    Independent("guildTechnicTable", LoadGuildTechnicTable, FreeGuildTechnicTable),
    Table("proTable", LoadProTable, FreeProTable),
    Table("westSkyTable", [](const char* path) { LoadWestSkyTable(path); }),
    Table("yin_yang_panTable", [](const char* path) { LoadYinYangPanTable(path); }),
    Table("OLRewardTable", LoadOLRewardTable, FreeOLRewardTable),
    Table("RollBoxRewardTable", LoadRollBoxRewardTable),
    Independent("petChgEffTable", LoadPetChgEffTable, FreePetChgEffTable),
    Independent("petPossTable", LoadPetPossTable, FreePetPossTable),
    Independent("gProduceTable", LoadGProduceTable, FreeGProduceTable),
    Independent("gBuildingTable", LoadGBuildingTable, FreeGBuildingTable),
    Independent("gCommandTable", LoadGCommandTable, FreeGCommandTable),
    Independent("gExpendTable", LoadGExpendTable, FreeGExpendTable),
    Progress(0.2f),
    Table("formulaTable", LoadFormulaTable, FreeFormulaTable),
    Table("transTable", LoadTransTable, FreeTransTable),
    Table("rankTable", LoadRankTable, FreeRankTable),
    Table("MSLevelTable", LoadMSLevelTable, FreeMSLevelTable),
    Table("fabao_skill", LoadFabaoSkill, FreeFabaoSkill),
    Table("fabao_exp", LoadFabaoExp, FreeFabaoExp),
    Table("fabao_base_prop", LoadFabaoBaseProp, FreeFabaoBaseProp),
    Table("fabao_growth", LoadFabaoGrowth, FreeFabaoGrowth),
    TablePair("fabao_props_table", "fabao_props_name", LoadFabaoProps, FreeFabaoProps),
    Table("fabao_hecheng_level", LoadFabaoHechengLevel, FreeFabaoHechengLevel),
    Table("fabao_name", LoadFabaoName, FreeFabaoName),
    Table("demonSoulBaseProp", LoadDemonSoulBaseProp, FreeDemonSoulBaseProp),
    Table("demonSoulExp", LoadDemonSoulExp, FreeDemonSoulExp),
    Table("demonSoulName", LoadDemonSoulName, FreeDemonSoulName),
    Table("demonSoulLvl", LoadDemonSoulLvl, FreeDemonSoulLvl),
    Table("pointCouponsMaxtable", LoadPointCouponsMaxtable, FreePointCouponsMaxtable),
    Table("demonSoulSkillTable", LoadDemonSoulSkillTable),
    Progress(0.25f),
    Table("itemTable", LoadItemTable, FreeItemTable),
    Table("itemEnchatTable", LoadItemEnchatTable),
    Table("itemDecomposTable", LoadItemDecomposTable),
    Independent("achievementcounterTable", LoadAchievementcounterTable, FreeAchievementcounterTable),
    Independent("achievementTable", LoadAchievementTable, FreeAchievementTable),
    Independent("achievementPointTable", LoadAchievementPointTable, FreeAchievementPointTable),
    Independent("autoTable", LoadAutoTable, FreeAutoTable),
    Independent("actionPathTable", LoadActionPathTable, FreeActionPathTable),
    Table("supplyTable", LoadSupplyTable),
    Table("mountTable", LoadMountTable),
    Table("localItemTable", LoadLocalItemTable, FreeLocalItemTable),
    Independent("lvlInfoTable", LoadLvlInfoTable, FreeLvlInfoTable),
    Independent("randEffTable", LoadRandEffTable, FreeRandEffTable),
    Independent("monthTable", LoadMonthTable, FreeMonthTable),
    Independent("miniHelpTable", LoadMiniHelpTable, FreeMiniHelpTable),
    Independent("activityTable", LoadActivityTable),
    Independent("activeDegreeTable", LoadActiveDegreeTable),
    Independent("activeRewardTable", LoadActiveRewardTable),
    Table("guildQuestXml", LoadGuildQuestXml, FreeGuildQuestXml),
    Table("guildMemLvlXml", LoadGuildMemLvlXml),
    Independent("campTable", LoadCampTable, FreeCampTable),
    Independent("troopsLvlTable", LoadTroopsLvlTable, FreeTroopsLvlTable),
    Independent("secondLvlInfoTable", LoadSecondLvlInfoTable),
    Independent("onlineInfoTable", LoadOnlineInfoTable, FreeOnlineInfoTable),
    Independent("recruitmentTable", LoadRecruitmentTable),
    Table("lotteryTable", LoadLotteryTable),
    Progress(0.3f),
    Independent("questTable", LoadQuestTable, FreeQuestTable),
    Independent("createUETable", LoadCreateUETable, FreeCreateUETable),
    Independent("freshMDTable", LoadFreshMDTable, FreeFreshMDTable),
    OwnedByUnits("unitDispIdTable"),
    Independent("faceTable", LoadFaceTable),
    Independent("hairTable", LoadHairTable),
    Table("filterWordFile", LoadFilterWords, FreeFilterWords),
    Table("chatEmoteTable", LoadChatEmoteTable, FreeChatEmoteTable),
    Independent("repNameTable", LoadRepNameTable, FreeRepNameTable),
    Independent("repLvlTable", LoadRepLvlTable, FreeRepLvlTable),
    Independent("cardTable", LoadCardTable, FreeCardTable),
    Independent("cardRewardTable", LoadCardRewardTable, FreeCardRewardTable),
    Independent("petSpawn", LoadPetSpawn, FreePetSpawn),
    Independent("catapultDmgTable", LoadCatapultDmgTable, FreeCatapultDmgTable),
    Independent("catapultTypeTable", LoadCatapultTypeTable, FreeCatapultTypeTable),
    Table("guidPassiveTable", LoadGuidPassiveTable, FreeGuidPassiveTable),
    Table("petProEquipLvlTable", LoadPetProEquipLvlTable, FreePetProEquipLvlTable),
    Table("meritsDiscriptionTable", LoadMeritsDiscriptionTable, FreeMeritsDiscriptionTable),
    Table("meritsLevelTable", LoadMeritsLevelTable, FreeMeritsLevelTable),
    Table("petProfession_lvl", LoadPetProfessionLvl, FreePetProfessionLvl),
    Table("GoldenInheritanceTable", LoadGoldenInheritanceTable, FreeGoldenInheritanceTable),
    Table("mountCardTable", LoadMountCardTable),
    Table("mountRewardTable", LoadMountRewardTable),
    Table("mountCollectTable", LoadMountCollectTable),
    Table("EquipSkillTable", LoadEquipSkillTable),
    Table("fiveDefendTable", LoadFiveDefendTable),
    Table("vipTable", LoadVipTable),
    Table("TurntableReward", LoadTurntableReward),
    Table("WishTable", LoadWishTable),
    ToBeBuilt("ArenaScoreLevelTable"),
    Progress(1.0f),
};

} // namespace

// A view of the constant list itself, in loading order, so it stays valid for the whole run of the
// program.
std::span<const GameTableEntry> GameTableEntries() { return kEntries; }

// Searches the list from the front and compares keys byte for byte, case included. The result
// points into the constant list and must not be freed; it is null for a null or unknown key.
const GameTableEntry* FindGameTable(const char* configKey)
{
    if (!configKey)
        return nullptr;
    for (const GameTableEntry& entry : kEntries) {
        // Progress and step entries are built without a key, so they must be passed over before
        // strcmp reads one.
        if (!entry.IsLoad())
            continue;
        // Either key of a pair leads to the same entry: "fabao_props_name" returns the one listed
        // under "fabao_props_table". The null test comes first because most entries have no second
        // key.
        if (strcmp(entry.configKey, configKey) == 0 || (entry.secondKey && strcmp(entry.secondKey, configKey) == 0))
            return &entry;
    }
    return nullptr;
}

namespace {
// Borrowed from the caller of LoadGameTables, not a copy; null whenever no walk is running.
const TablePathSource* walkPaths = nullptr;
// Set for the length of one walk, also when a loader raises.
struct WalkPathsScope {
    explicit WalkPathsScope(const TablePathSource& paths) { walkPaths = &paths; }
    // Sets null rather than the value from before, so walks must not be nested: the inner one's
    // end would take the paths from the outer one.
    ~WalkPathsScope() { walkPaths = nullptr; }
};
} // namespace

// Lets a loader ask for the path of a further file by key during the walk. Outside a walk the
// result is an empty text. The key goes to the source unchecked, so what an unknown key gives is
// up to the source.
KString GameTablePath(const char* configKey) { return walkPaths ? (*walkPaths)(configKey) : KString(); }

namespace {

// Tells whether an entry may join a batch. The loader is tested as well because a batch job calls
// load directly and has no branch for pairs or for entries without a loader.
bool LoadsAlone(const GameTableEntry& entry) { return entry.independent && entry.load; }

// Entries [first, end), all independent, on the work team; the observer sees
// each in turn while they load.
void LoadTogether(const GameTableEntry* first, const GameTableEntry* end, const TablePathSource& pathOf,
                  const GameTableObserver& observe)
{
    TableLoadBatch batch;
    for (const GameTableEntry* entry = first; entry < end; ++entry) {
        // Paths are resolved here on the calling thread, before any job starts.
        KString path = pathOf(entry->configKey);
        int64_t weight = TableFileWeight(path.Text());
        // The job holds its own copy of the path, since the local one ends with this pass of the
        // loop while the job may run later. The loader is copied out too, so the job doesn't
        // depend on the loop's entry pointer.
        batch.Add([load = entry->load, path] { load(path.Text()); }, weight);
    }
    batch.Start();
    for (const GameTableEntry* entry = first; entry < end; ++entry) {
        // The observer may be empty. When it is told of an entry here, that table and later ones
        // of the run may already be loading or loaded, unlike in the one by one path, where the
        // call comes before the load.
        if (observe)
            observe(*entry);
        // Jobs are numbered in the order they were added, so the distance from first is the job's
        // number: in the run that starts at petChgEffTable, gProduceTable is job 2. Both loops
        // must therefore go over the same entries in the same order.
        batch.Finish(int32_t(entry - first));
    }
    batch.FinishAll();
}

} // namespace

// Runs the whole list once on the calling thread and returns when its last entry is done. The
// loaders' results are not looked at, so a table that fails to load doesn't stop the ones behind
// it.
void LoadGameTables(const TablePathSource& pathOf, const GameTableObserver& observe)
{
    // Must stand before the first loader call, as loaders may ask GameTablePath for further files.
    // pathOf has to outlive the walk, because only its address is kept.
    WalkPathsScope scope(pathOf);
    const GameTableEntry* end = std::end(kEntries);
    for (const GameTableEntry* entry = std::begin(kEntries); entry < end;) {
        if (LoadsAlone(*entry)) {
            // Extends the run to the first entry that can't join. From petChgEffTable it takes six
            // tables up to gExpendTable and stops at Progress(0.2f).
            const GameTableEntry* runEnd = entry + 1;
            while (runEnd < end && LoadsAlone(*runEnd))
                ++runEnd;
            // A run of one gains nothing from a batch and falls through to the plain path:
            // helpTable, between a step and CertTable, loads there.
            if (runEnd - entry > 1) {
                LoadTogether(entry, runEnd, pathOf, observe);
                // The whole run has been observed and loaded, so the walk goes on behind it.
                // runEnd may be the list's end, which the loop's condition catches.
                entry = runEnd;
                continue;
            }
        }
        // Told before the load, so the observer can name the table that is about to load. For
        // entries without a loader this call is all that happens.
        if (observe)
            observe(*entry);
        if (entry->IsLoad()) {
            // The path's text is only good for the length of the call, so a loader that needs it
            // later must copy it.
            if (entry->load)
                entry->load(pathOf(entry->configKey).Text());
            else if (entry->loadPair)
                entry->loadPair(pathOf(entry->configKey).Text(), pathOf(entry->secondKey).Text());
        }
        ++entry;
    }
}

// Calls the free operations in loading order, not in reverse, and without asking whether a table
// was ever loaded, so each must cope with an empty table and with a second call. Tables listed
// without one keep their records: after a reset the map marks are still there, while the teleport
// points are gone. A later load then meets those old records, and it is up to that table's loader
// whether they are emptied first.
void ResetGameData()
{
    for (const GameTableEntry& entry : kEntries) {
        if (entry.free)
            entry.free();
    }
}
