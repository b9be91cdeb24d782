#include "GameTables.h"

#include "AchievementTables.h"
#include "ActivityTables.h"
#include "AutoTable.h"
#include "CampTables.h"
#include "CardTables.h"
#include "CatapultTables.h"
#include "CertTable.h"
#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "ElementTables.h"
#include "FaceAndGrowthTables.h"
#include "FreshMDTable.h"
#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "GuildTechnicTable.h"
#include "HelpTables.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "MountCardTables.h"
#include "OLRewardTable.h"
#include "PerLevelTables.h"
#include "PetTables.h"
#include "ProfessionTables.h"
#include "QuestTables.h"
#include "ReputationTables.h"
#include "RewardTables.h"
#include "VipTables.h"
#include "WestSkyTable.h"
#include "YinYangPanTable.h"

namespace {
// Loading order. vipFunInfoTable, vipStoreInfoTable and vipDescTable go first
// of all; vipTable, TurntableReward and WishTable come near the end, in that
// order.
constexpr GameTableEntry kEntries[] = {
    { "vipFunInfoTable", LoadVipFunInfoTable, nullptr },
    { "vipStoreInfoTable", LoadVipStoreInfoTable, nullptr },
    { "vipDescTable", LoadVipDescTable, nullptr },
    { "charInfoTable", [](const char* path) { LoadCharInfoTable(path); }, FreeCharInfoTable },
    { "proTable", LoadProTable, FreeProTable },
    { "westSkyTable", [](const char* path) { LoadWestSkyTable(path); }, nullptr },
    { "yin_yang_panTable", [](const char* path) { LoadYinYangPanTable(path); }, nullptr },
    { "OLRewardTable", LoadOLRewardTable, FreeOLRewardTable },
    { "lvlInfoTable", LoadLvlInfoTable, FreeLvlInfoTable },
    { "MSLevelTable", LoadMSLevelTable, FreeMSLevelTable },
    { "guildTechnicTable", LoadGuildTechnicTable, FreeGuildTechnicTable },
    { "repLvlTable", LoadRepLvlTable, FreeRepLvlTable },
    { "repNameTable", LoadRepNameTable, FreeRepNameTable },
    { "createUETable", LoadCreateUETable, FreeCreateUETable },
    { "monthTable", LoadMonthTable, FreeMonthTable },
    { "lotteryTable", LoadLotteryTable, nullptr },
    { "recruitmentTable", LoadRecruitmentTable, nullptr },
    { "CertTable", LoadCertTable, FreeCertTable },
    { "petGrowthTable", LoadPetGrowthTable, FreePetGrowthTable },
    { "questDescTable", LoadQuestDescTable, FreeQuestDescIndex },
    { "questSubLocTable", LoadQuestSubLocTable, nullptr },
    { "petChgEffTable", LoadPetChgEffTable, FreePetChgEffTable },
    { "petPossTable", LoadPetPossTable, FreePetPossTable },
    { "achievementcounterTable", LoadAchievementcounterTable, FreeAchievementcounterTable },
    { "achievementTable", LoadAchievementTable, FreeAchievementTable },
    { "achievementPointTable", LoadAchievementPointTable, FreeAchievementPointTable },
    { "autoTable", LoadAutoTable, FreeAutoTable },
    { "questTable", LoadQuestTable, FreeQuestTable },
    { "faceTable", LoadFaceTable, nullptr },
    { "hairTable", LoadHairTable, nullptr },
    { "petSpawn", LoadPetSpawn, FreePetSpawn },
    { "meritsDiscriptionTable", LoadMeritsDiscriptionTable, FreeMeritsDiscriptionTable },
    { "meritsLevelTable", LoadMeritsLevelTable, FreeMeritsLevelTable },
    { "petProfession_lvl", LoadPetProfessionLvl, FreePetProfessionLvl },
    { "GoldenInheritanceTable", LoadGoldenInheritanceTable, FreeGoldenInheritanceTable },
    { "mountCardTable", LoadMountCardTable, nullptr },
    { "mountRewardTable", LoadMountRewardTable, nullptr },
    { "mountCollectTable", LoadMountCollectTable, nullptr },
    { "EquipSkillTable", LoadEquipSkillTable, nullptr },
    { "fiveDefendTable", LoadFiveDefendTable, nullptr },
    { "petProEquipLvlTable", LoadPetProEquipLvlTable, FreePetProEquipLvlTable },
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
