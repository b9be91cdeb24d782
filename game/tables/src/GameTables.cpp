#include "GameTables.h"

#include "CharacterCreationTables.h"
#include "GuildTechnicTable.h"
#include "LevelTables.h"
#include "LotteryTables.h"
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
