#pragma once
// The records of the guild.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "GuildTables.h"
#include "ItemInstance.h"
#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "WireFields.h"

#include <cstdint>
#include <memory>

constexpr int32_t kGuildTechnicCount = 12;
constexpr int32_t kGuildBuildingCount = 20;
constexpr int32_t kGuildStorageSlotCount = 50;
constexpr int32_t kGuildAttrCount = 10;
// Morale of both sides while no battle is on.
constexpr uint16_t kGuildIdleMorale = 1000;

// One line of the guild storage log.
struct GuildStorageLogEntry {
    KString name;
    uint8_t action { 0 };
    ItemInstance item;
    uint32_t time { 0 };
    static constexpr auto kWire = wire::fields(&GuildStorageLogEntry::name, &GuildStorageLogEntry::action,
                                               &GuildStorageLogEntry::item, &GuildStorageLogEntry::time);
};
K_RELOCATABLE(GuildStorageLogEntry);

// The player's guild, with its 50-slot storage. The values named by
// position are shown by the interface scripts as they come.
struct GuildInfo {
    // Back to how it was made: nothing in progress, the storage freed.
    void Reset() { *this = GuildInfo {}; }

    uint32_t vote[4] {};
    uint32_t guildId { 0 };
    uint32_t headValue1 { 0 };
    KString name;
    uint8_t headFlag { 0 };
    uint32_t headValue2 { 0 };
    uint16_t battleValue { 0 };
    KString bulletin;
    uint32_t resources[4] {};
    bool voteOpen { false };
    uint16_t infoValue1 { 0 };
    uint8_t commandId { 0 };
    uint16_t infoValue3 { 0 };
    uint16_t infoValue4 { 0 };
    float infoValue2 { 0 };
    // The level of each guild building.
    uint8_t buildingLevels[kGuildBuildingCount] {};
    // The level of each guild technic.
    uint8_t technicLevels[kGuildTechnicCount] {};
    uint8_t freezeState { 0 };
    uint8_t freezeValue { 0 };
    uint32_t infoValue5 { 0 };
    uint32_t infoValue6 { 0 };
    // kGuildBuildingCount: none.
    int32_t buildingInProgress { kGuildBuildingCount };
    float buildTimeLeft { 0 };
    // kGuildTechnicCount: none.
    int32_t technicInProgress { kGuildTechnicCount };
    float technicTimeLeft { 0 };
    // 0: none.
    uint16_t produceItem { 0 };
    float produceTimeLeft { 0 };
    uint8_t inBattle { 0 };
    KString enemyGuildName;
    uint16_t ownMorale { 0 };
    uint16_t enemyMorale { 0 };
    float battleTimeLeft { 0 };
    // [0] the most members; [7], [8], [9] the shares by which building,
    // research and production times are shortened.
    float guildAttrs[kGuildAttrCount] {};
    std::unique_ptr<ItemInstance> storage[kGuildStorageSlotCount];
    KArray<GuildStorageLogEntry> storageLog;
};
K_RELOCATABLE(GuildInfo);

// One member of the guild; found by name.
struct GuildMemberInfo {
    KString name;
    KString title;
    uint8_t level { 0 };
    uint8_t byteB { 0 };
    uint8_t byteC { 0 };
    uint32_t valueD { 0 };
    uint32_t valueA { 0 };
    KString textA;
    KString textB;
    uint32_t valueB { 0 };
    // 0 while online.
    uint32_t offlineSince { 0 };
    // 0: not voted.
    uint32_t vote { 0 };
    uint64_t value64 { 0 };
    // Takes part in the guild battle.
    uint8_t battleMember { 0 };
    static constexpr auto kWire =
        wire::fields(&GuildMemberInfo::name, &GuildMemberInfo::title, wire::dropped<uint32_t>(),
                     &GuildMemberInfo::level, &GuildMemberInfo::byteB, &GuildMemberInfo::byteC,
                     &GuildMemberInfo::valueD, &GuildMemberInfo::valueA, &GuildMemberInfo::textA,
                     &GuildMemberInfo::textB, &GuildMemberInfo::valueB, &GuildMemberInfo::offlineSince,
                     &GuildMemberInfo::vote, &GuildMemberInfo::value64, &GuildMemberInfo::battleMember);
};
K_RELOCATABLE(GuildMemberInfo);

// One applicant; found by name.
struct GuildApplicant {
    KString name;
    KString text;
    uint8_t byteA { 0 };
    uint8_t byteB { 0 };
    static constexpr auto kWire =
        wire::fields(&GuildApplicant::name, &GuildApplicant::text, &GuildApplicant::byteA, &GuildApplicant::byteB);
};
K_RELOCATABLE(GuildApplicant);

// One allied or enemy guild.
struct GuildRelationEntry {
    KString name;
    uint32_t value1 { 0 };
    uint32_t value2 { 0 };
    static constexpr auto kWire =
        wire::fields(&GuildRelationEntry::name, &GuildRelationEntry::value1, &GuildRelationEntry::value2);
};
K_RELOCATABLE(GuildRelationEntry);

// One known guild.
struct GuildCacheEntry {
    KString guildName;
    int32_t valueA { 0 };
    int32_t valueB { 0 };
};
K_RELOCATABLE(GuildCacheEntry);

// One guild of the guild list.
struct GuildListEntry {
    uint32_t guildId { 0 };
    KString name;
    uint32_t value1 { 0 };
    uint8_t byteValue { 0 };
    KString secondName;
    uint16_t value2 { 0 };
    uint32_t value3 { 0 };
    static constexpr auto kWire =
        wire::fields(&GuildListEntry::guildId, &GuildListEntry::name, &GuildListEntry::value1,
                     &GuildListEntry::byteValue, &GuildListEntry::secondName, &GuildListEntry::value2,
                     &GuildListEntry::value3);
};
K_RELOCATABLE(GuildListEntry);

// The page values of the guild list; value only from a search.
struct GuildListPage {
    uint16_t count { 0 };
    uint8_t firstByte { 0 };
    uint8_t secondByte { 0 };
    uint32_t value { 0 };
};
K_RELOCATABLE(GuildListPage);

// The guild's quests: the set's two values, a copy of its quests (each
// with the count it needs) and one progress counter per quest in the set's
// order.
struct GuildQuestRecord {
    int32_t setId { 0 };
    int32_t totalCounter { 0 };
    KArray<GuildQuestEntry> quests;
    KArray<uint32_t> progress;
};
K_RELOCATABLE(GuildQuestRecord);

// One good of the guild trader; valueA is its price factor.
struct TraderGoodsEntry {
    uint16_t itemId { 0 };
    float valueA { 0 };
    float valueB { 0 };
    static constexpr auto kWire =
        wire::fields(&TraderGoodsEntry::itemId, &TraderGoodsEntry::valueA, &TraderGoodsEntry::valueB);
};
K_RELOCATABLE(TraderGoodsEntry);

// One member of the group battle.
struct GroupBattleMember {
    uint32_t memberId { 0 };
    KString name;
    uint8_t byte1 { 0 };
    uint8_t byte2 { 0 };
    static constexpr auto kWire = wire::fields(&GroupBattleMember::memberId, &GroupBattleMember::name,
                                               &GroupBattleMember::byte1, &GroupBattleMember::byte2);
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
