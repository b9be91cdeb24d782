#pragma once
// The magic card tables:
//   magicCardTable     MagicCardList, and MagicCardGuids with each row's guid
//   magicComposeTable  MagicComposeMap by card guid (16 bits; a later row
//                      wins), and MagicComposeGuids with each row's guid
//   magicFurnaceTable  MagicFurnaceList: the furnace levels in file order
//   magicRewardTable   MagicRewardMap by reward guid (16 bits; a later row wins)
//   magicGroupTable    MagicGroupList, and MagicGroupIds with each row's group
// Loading adds to what the containers hold: nothing is emptied first, and
// every row, a repeated guid too, adds to the id lists. The group table has
// no free operation and stays loaded until the program ends.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct MagicCardInfo {
    int32_t guid { 0 };
    int32_t score { 0 };
    KString name;
    uint8_t grade { 0 };
    KString icon;
    KString dec_text;
};

struct MagicComposeInfo {
    KArray<uint16_t> materials;        // guids of the material cards
    int32_t timer { 0 };
    uint8_t need_furnace_level { 0 };
    int32_t gain_exp { 0 };
    uint16_t guid { 0 };               // its key
};

struct MagicFurnaceInfo {
    uint8_t level { 0 };
    int32_t exp { 0 };
    float rate { 0.0f };
};

struct MagicRewardInfo {
    KArray<uint16_t> materials;        // guids of the cards the reward asks for
    uint16_t item_guid { 0 };
    uint8_t item_num { 0 };
    uint16_t guid { 0 };               // its key
};

struct MagicGroupInfo {
    uint8_t group { 0 };
    KString title;
    uint8_t grade { 0 };
    KString dec_text;
    KTexture* icon { nullptr };
    KArray<uint16_t> materials;        // guids of the member cards
    uint16_t rewardid { 0 };
};

extern RecordList<MagicCardInfo> MagicCardList;
extern KArray<int32_t> MagicCardGuids;
extern KeyedMap<uint16_t, MagicComposeInfo*> MagicComposeMap;
extern KArray<uint16_t> MagicComposeGuids;
extern RecordList<MagicFurnaceInfo> MagicFurnaceList;
extern KeyedMap<uint16_t, MagicRewardInfo*> MagicRewardMap;
extern RecordList<MagicGroupInfo> MagicGroupList;
extern KArray<int32_t> MagicGroupIds;

void LoadMagicCardTable(const char* path);
void LoadMagicComposeTable(const char* path);
void LoadMagicFurnaceTable(const char* path);
void LoadMagicRewardTable(const char* path);
void LoadMagicGroupTable(const char* path);
// Each empties its containers, freeing the records.
void FreeMagicCardTable();
void FreeMagicComposeTable();
void FreeMagicFurnaceTable();
void FreeMagicRewardTable();

// The first card in file order with the guid; null when none.
const MagicCardInfo* FindMagicCardInfo(int32_t guid);
// The composition of the guid's low 16 bits; null when none.
const MagicComposeInfo* GetMagicComposeInfo(int32_t guid);
// The first furnace level in file order of that level; null when none.
const MagicFurnaceInfo* FindMagicFurnaceInfo(int32_t level);
// The first group in file order with the id; null when none.
const MagicGroupInfo* FindMagicGroupInfo(int32_t group);
