#pragma once
// GuildModel: the play state's model of the player's guild and the guilds it
// meets (a base of InGameState).

#include "GuildRecords.h"
#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "PlayModelReset.h"

#include <cstdint>

struct GuildModel {
    // Back to how the play state was made: guildQuestsAllDone is 1, all
    // else empty or 0.
    void Reset();

    GuildInfo myGuild;
    KArray<GuildMemberInfo> guildMembers;
    // Applicants.
    KArray<GuildApplicant> guildPrepMembers;
    // Read and set only by the guild script functions.
    uint8_t newGuildApplicantFlag { 0 };
    // Allies and enemies of the player's guild and of a looked-up guild.
    KArray<GuildRelationEntry> guildAllies;
    KArray<GuildRelationEntry> guildEnemies;
    KArray<GuildRelationEntry> lookedGuildAllies;
    KArray<GuildRelationEntry> lookedGuildEnemies;
    KString lookedGuildName;
    // Known guilds by guild id.
    KMap<uint32_t, GuildCacheEntry> guildInfoCache;
    KArray<GuildListEntry> guildList;
    GuildListPage guildListPage;
    GuildQuestRecord guildQuests;
    uint8_t guildQuestsAllDone { 1 };
    // Full durations of the guild's works in progress.
    float guildBuildTotalTime { 0 };
    float guildTechnicTotalTime { 0 };
    float guildProduceTotalTime { 0 };
    // Ring-quest counters.
    KMap<uint32_t, uint16_t> paoHuanCounters;
    KArray<TraderGoodsEntry> traderGoods;
    GroupBattleInfo groupBattle;
};

inline void GuildModel::Reset()
{
    ResetMembers(myGuild, guildMembers, guildPrepMembers, newGuildApplicantFlag, guildAllies, guildEnemies,
                 lookedGuildAllies, lookedGuildEnemies, lookedGuildName, guildInfoCache, guildList, guildListPage,
                 guildQuests, guildBuildTotalTime, guildTechnicTotalTime, guildProduceTotalTime, paoHuanCounters,
                 traderGoods, groupBattle);
    guildQuestsAllDone = 1;
}
