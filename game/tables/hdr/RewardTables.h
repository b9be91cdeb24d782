#pragma once
// The reward features' small tables, read directly by the script interface:
// - TurntableRewardList: the turntable's prizes in file order
//   ("TurntableReward"); TurnTable.getGuid reads one by list index.
// - WishInfoList: the wishing well's items in file order ("WishTable");
//   WishWell.GetItemNum answers from the first record of a guid.
// - VipExpByLevel: experience of each VIP level ("vipTable"); a later row
//   of a level replaces the earlier value.
// None has a free operation: the records live until the program ends.

#include "RecordContainers.h"

#include <cstdint>

struct TurntableRewardInfo {
    int32_t item_guid { 0 };
    uint8_t num { 0 };           // the low 8 bits of the cell
};

struct WishInfo {
    int32_t item_guid { 0 };
    uint8_t item_num { 0 };      // the low 8 bits of the cell
};

extern RecordList<TurntableRewardInfo> TurntableRewardList;
extern RecordList<WishInfo> WishInfoList;
extern IntMap<int32_t> VipExpByLevel;

void LoadTurntableReward(const char* path);
void LoadWishTable(const char* path);
void LoadVipTable(const char* path);
