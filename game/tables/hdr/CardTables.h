#pragma once
// The game's cards.
// - "cardTable": one row per card and level, all rows in CardInfoList in
//   file order; the level 1 rows also in CardFirstLevelList, which the
//   script interface counts and indexes as "the cards".
// - "cardRewardTable": what a number of card points buys, in file order;
//   rows that are not open stay in the list like the others.
// Both entries do nothing for an empty path and append to their lists.

#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

// One "need_items" item: an item id and how many, the count kept as a real.
struct CardNeedItem {
    int32_t item { 0 };
    float count { 0.0f };
};

struct CardInfo {
    int32_t guid { 0 };
    KString name;
    KString Describe2;
    KString Describe1;
    KString type;
    int32_t star_level { 0 };
    int32_t level { 0 };
    int32_t displayer_id { 0 };
    int32_t skill_guid { 0 };
    int32_t need_exp { 0 };
    int32_t clock_time { 0 };
    KArray<CardNeedItem> need_items;
    KArray<PropEffect> static_effects;   // (effect enum, value)
};

struct CardRewardInfo {
    int32_t card_point { 0 };
    int32_t item_id { 0 };
    int32_t item_num { 0 };
    bool is_open { false };
};

extern RecordList<CardInfo> CardInfoList;
extern RecordList<CardInfo, RecordOwnership::Borrowed> CardFirstLevelList;
extern RecordList<CardRewardInfo> CardRewardList;

void LoadCardTable(const char* path);
void LoadCardRewardTable(const char* path);
// Frees every card and empties both card lists.
void FreeCardTable();
void FreeCardRewardTable();

// The first card of that guid and level, in file order; null when none.
const CardInfo* GetCardInfo(uint16_t guid, uint16_t level);
// The first card of that guid, whatever its level; null when none.
const CardInfo* GetCardInfoByGuid(uint16_t guid);
// A card of the first-level list; null outside 0..count-1.
const CardInfo* GetCardInfoByIndex(int32_t index);
int32_t GetCardRewardCount();
// Null outside 0..count-1.
const CardRewardInfo* GetCardRewardInfo(int32_t index);
