#pragma once
// The quest tables.
// - "questTable" (cells cut at '*', so texts keep their commas): one record
//   per quest in QuestInfoSlots, at the slot of its 16-bit guid; a later row
//   of a guid takes the slot. A missing file, like freeing the table, still
//   leaves 65536 empty slots.
// - "questSubLocTable": where a quest is handed in, by 16-bit guid; the first
//   row of a guid wins and its text is unquoted. No free operation.
// - "questDescTable": numbered description texts by (16-bit quest guid,
//   16-bit index); the first row of a pair wins.
// - "meritsDiscriptionTable": merit descriptions in file order.

#include "KArray.h"
#include "KKeyValue.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

// One reward: an item guid kept in 16 bits and its count.
struct QuestRewardItem {
    uint16_t item { 0 };
    int32_t count { 0 };
};

struct QuestInfo {
    uint16_t guid { 0 };
    KString name;
    int32_t level { 0 };
    int32_t need_second_level { 0 };
    int32_t need_troops { 0 };
    int32_t need_troopsrank { 0 };
    int32_t color { 0 };
    int32_t diffculty { 0 };
    int32_t zone_id { 0 };
    int32_t type { 0 };                      // a QT_ value; 0 (QT_Main) for an unknown name
    int32_t quest_area { 0 };
    KString giver_dlg;
    KString direct_desc;
    KString receiver_dlg;
    KString giver_loc;
    KArray<QuestRewardItem> rewardItems_and; // all given
    KArray<QuestRewardItem> rewardItems_or;  // one of them given
    KArray<int32_t> need_item;
    int32_t submit_pet { 0 };                // 1: a pet is handed in
    int32_t rewardSpirit { 0 };
    int32_t rewardMoney { 0 };
    float rewardExp { 0.0f };                // the cell's integer
    int32_t rewardRank { 0 };
    int32_t guildContribute { 0 };
    int32_t guildExp { 0 };
    int32_t guild_prosperity { 0 };
    int32_t guild_total_money { 0 };
    int32_t guild_material_ { 0 };
    int32_t guild_popularity { 0 };
    int32_t guild_reputations { 0 };
    int32_t rewardReputation { 0 };
    int32_t reputation_max { 0 };
    int32_t rewardProfContribute { 0 };
    int32_t guildLevel { 0 };
    int32_t rewardBindingPoint { 0 };
    int32_t rewardMeritoriousPoint { 0 };
    int32_t rewardSecondExp { 0 };
    int32_t rewardTroopsExp { 0 };
    int32_t rewardTroopsValue { 0 };
    int32_t rewardTroopsScore { 0 };
    // The filled (NPC entry, text) pairs of "dlg_npc_entryN"/"dlg_contentN",
    // N = 0..19 in order; a dialogue's index is its position here, not N.
    KArray<IdText> dialogues;
};

struct QuestSubLocInfo {
    uint16_t guid { 0 };
    KString submitloc;
};

struct QuestDescInfo {
    uint16_t quest_id { 0 };
    uint16_t index_id { 0 };
    KString describe;
};

struct MeritsDiscriptionInfo {
    int32_t id { 0 };
    KString description;
    int32_t quest_id { 0 };
    int32_t counts { 0 };
    KString name;
};

extern GuidSlots<QuestInfo> QuestInfoSlots;
extern IntMap<QuestSubLocInfo*> QuestSubLocMap;
extern TwoLevelMap<QuestDescInfo> QuestDescMap;
extern RecordList<MeritsDiscriptionInfo> MeritsDiscriptionList;

void LoadQuestTable(const char* path);
void LoadQuestSubLocTable(const char* path);
void LoadQuestDescTable(const char* path);
void LoadMeritsDiscriptionTable(const char* path);
void FreeQuestTable();
void FreeQuestDescIndex();
void FreeMeritsDiscriptionTable();

// The record in the slot of the guid's low 16 bits; null when empty.
const QuestInfo* GetQuestInfo(int32_t guid);
// The hand-in text of the guid's low 16 bits; null when the quest has none.
const KString* GetQuestSubLoc(int32_t guid);
// The description under both keys' low 16 bits; null when either is absent.
const KString* GetQuestDesc(int32_t questGuid, int32_t index);
