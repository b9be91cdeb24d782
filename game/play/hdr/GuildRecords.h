#pragma once
// The records of the guild.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"

#include <cstdint>

constexpr int32_t kGuildTechnicCount = 12;
constexpr int32_t kGuildBuildingCount = 20;

// The player's guild, with its 50-slot storage.
struct GuildInfo {
    // The level of each guild building.
    uint8_t buildingLevels[kGuildBuildingCount] {};
    // The level of each guild technic.
    uint8_t technicLevels[kGuildTechnicCount] {};
};
K_RELOCATABLE(GuildInfo);

// One member of the guild.
struct GuildMemberInfo { };
K_RELOCATABLE(GuildMemberInfo);

// One applicant.
struct GuildApplicant { };
K_RELOCATABLE(GuildApplicant);

// One allied or enemy guild.
struct GuildRelationEntry { };
K_RELOCATABLE(GuildRelationEntry);

// One known guild.
struct GuildCacheEntry {
    KString guildName;
};
K_RELOCATABLE(GuildCacheEntry);

// One guild of the guild list.
struct GuildListEntry { };
K_RELOCATABLE(GuildListEntry);

// The page values of the guild list.
struct GuildListPage { };
K_RELOCATABLE(GuildListPage);

// The guild's quests.
struct GuildQuestRecord { };
K_RELOCATABLE(GuildQuestRecord);

// One good of the guild trader; valueA is its price factor.
struct TraderGoodsEntry {
    uint16_t itemId { 0 };
    float valueA { 0 };
    float valueB { 0 };
};
K_RELOCATABLE(TraderGoodsEntry);

// One member of the group battle.
struct GroupBattleMember {
    uint32_t memberId { 0 };
    KString name;
    uint8_t byte1 { 0 };
    uint8_t byte2 { 0 };
};
K_RELOCATABLE(GroupBattleMember);

// The group battle.
struct GroupBattleInfo {
    uint8_t active { 0 };
    KArray<GroupBattleMember> members;
    uint32_t battleId { 0 };
    KString battleName;
    KString leaderName;
};
K_RELOCATABLE(GroupBattleInfo);
