#pragma once
// The mount collection's tables, in file order, with no free operation:
// - "mountCardTable": the cards; MountCardItemMap maps each listed item guid
//   to its card's guid, a later card listing an item taking it over.
// - "mountCollectTable": collection entries with their material guids.
// - "mountRewardTable": collection rewards.
// Lookups take the argument's low 16 bits as an unsigned number, so -1 asks
// for 65535.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct MountCardInfo {
    int32_t guid { 0 };
    KArray<int32_t> items;       // ';' items; an empty item is 0
    KString name;
    KString describe;
    KTexture* icon { nullptr };  // not owned
    int32_t color { 0 };
    bool flymount { false };
    int32_t displayid { 0 };
};

struct MountCollectInfo {
    int32_t guid { 0 };
    KArray<int32_t> materials;
};

struct MountRewardInfo {
    int32_t guid { 0 };
    int32_t point { 0 };
    int32_t reward_item { 0 };
    int32_t item_num { 0 };
};

extern RecordList<MountCardInfo> MountCardList;
extern IntMap<int32_t> MountCardItemMap;
extern RecordList<MountCollectInfo> MountCollectList;
extern RecordList<MountRewardInfo> MountRewardList;

void LoadMountCardTable(const char* path);
void LoadMountCollectTable(const char* path);
void LoadMountRewardTable(const char* path);

// The first in file order with that guid; null when none.
const MountCardInfo* GetMountCardInfo(int32_t guid);
const MountCollectInfo* GetMountCollectInfo(int32_t guid);
// Null when the position is not below the list's count.
const MountCollectInfo* GetMountCollectInfoByIndex(int32_t index);
const MountRewardInfo* GetMountRewardInfoByIndex(int32_t index);
