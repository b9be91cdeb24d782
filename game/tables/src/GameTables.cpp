#include "GameTables.h"

#include "ActivityTables.h"
#include "CampTables.h"
#include "CardTables.h"
#include "CatapultTables.h"
#include "CharacterCreationTables.h"
#include "FreshMDTable.h"
#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "GuildTechnicTable.h"
#include "HelpTables.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "PerLevelTables.h"
#include "ReputationTables.h"
#include "RewardTables.h"

namespace {
// Loading order. vipFunInfoTable, vipStoreInfoTable and vipDescTable go first
// of all; vipTable, TurntableReward and WishTable come near the end, in that
// order.
constexpr GameTableEntry kEntries[] = {
    { "lvlInfoTable", LoadLvlInfoTable, FreeLvlInfoTable },
    { "MSLevelTable", LoadMSLevelTable, FreeMSLevelTable },
    { "guildTechnicTable", LoadGuildTechnicTable, FreeGuildTechnicTable },
    { "repLvlTable", LoadRepLvlTable, FreeRepLvlTable },
    { "repNameTable", LoadRepNameTable, FreeRepNameTable },
    { "createUETable", LoadCreateUETable, FreeCreateUETable },
    { "monthTable", LoadMonthTable, FreeMonthTable },
    { "lotteryTable", LoadLotteryTable, nullptr },
    { "recruitmentTable", LoadRecruitmentTable, nullptr },
    { "helpTable", LoadHelpTable, FreeHelpTable },
    { "gProduceTable", LoadGProduceTable, FreeGProduceTable },
    { "gBuildingTable", LoadGBuildingTable, FreeGBuildingTable },
    { "gCommandTable", LoadGCommandTable, FreeGCommandTable },
    { "gExpendTable", LoadGExpendTable, FreeGExpendTable },
    { "pointCouponsMaxtable", LoadPointCouponsMaxtable, FreePointCouponsMaxtable },
    { "miniHelpTable", LoadMiniHelpTable, FreeMiniHelpTable },
    { "activityTable", LoadActivityTable, nullptr },
    { "activeDegreeTable", LoadActiveDegreeTable, nullptr },
    { "activeRewardTable", LoadActiveRewardTable, nullptr },
    { "guildQuestXml", LoadGuildQuestXml, FreeGuildQuestXml },
    { "guildMemLvlXml", LoadGuildMemLvlXml, nullptr },
    { "campTable", LoadCampTable, FreeCampTable },
    { "troopsLvlTable", LoadTroopsLvlTable, FreeTroopsLvlTable },
    { "secondLvlInfoTable", LoadSecondLvlInfoTable, nullptr },
    { "onlineInfoTable", LoadOnlineInfoTable, FreeOnlineInfoTable },
    { "freshMDTable", LoadFreshMDTable, FreeFreshMDTable },
    { "cardTable", LoadCardTable, FreeCardTable },
    { "cardRewardTable", LoadCardRewardTable, FreeCardRewardTable },
    { "catapultDmgTable", LoadCatapultDmgTable, FreeCatapultDmgTable },
    { "catapultTypeTable", LoadCatapultTypeTable, FreeCatapultTypeTable },
    { "guidPassiveTable", LoadGuidPassiveTable, FreeGuidPassiveTable },
    { "vipTable", LoadVipTable, nullptr },
    { "TurntableReward", LoadTurntableReward, nullptr },
    { "WishTable", LoadWishTable, nullptr },
};
} // namespace

std::span<const GameTableEntry> GameTableEntries() { return kEntries; }

void LoadGameTables(const TablePathSource& pathOf)
{
    for (const GameTableEntry& entry : kEntries)
        entry.load(pathOf(entry.configKey).Text());
}

void ResetGameData()
{
    for (const GameTableEntry& entry : kEntries) {
        if (entry.free)
            entry.free();
    }
}
