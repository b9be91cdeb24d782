#include "GameTables.h"

#include "AchievementTables.h"
#include "AutoTable.h"
#include "CertTable.h"
#include "CharacterCreationTables.h"
#include "ElementTables.h"
#include "FaceAndGrowthTables.h"
#include "GuildTechnicTable.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "MountCardTables.h"
#include "PetTables.h"
#include "QuestTables.h"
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
