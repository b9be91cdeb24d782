#pragma once
// Small tables beside the item table, read by the script interface's item,
// mall and roll box functions:
//   itemEnchatTable      enchantments by guid (name, description, slots, effects)
//   itemDecomposTable    the (subclass, level, grade) of decomposable items
//   supplyTable          supply item guids with their types, in row order
//   localItemTable       per item guid a text file and a background texture
//   RollBoxRewardTable   XML: roll boxes, each with its rewards
// Only the local item table has a free operation; the others live until the
// program ends (the decomposition and supply lists and the roll boxes are
// replaced by each load).
//
// Main thread only.

#include "ItemTable.h"
#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct ItemEnchatInfo {
    int32_t guid { 0 };
    KString name {};
    KString describe {};
    // One enumeration name per word.
    KArray<int32_t> slot {};
    KArray<PropEffect> effects {};
};

struct ItemDecomposInfo {
    int32_t subclass { 0 };
    int32_t level { 0 };
    int32_t color { 0 };
};

struct SupplyInfo {
    int32_t guid { 0 };
    int32_t type { 0 };
};

struct LocalItemInfo {
    KString textFile {};
    KTexture* bgTex { nullptr };
};

struct RollBoxItem {
    int32_t guid { 0 };
    int32_t num { 0 };
};

struct RollBoxInfo {
    int32_t id { 0 };
    RecordList<RollBoxItem> items;
};

extern GuidSlots<ItemEnchatInfo> ItemEnchatSlots;
extern RecordList<ItemDecomposInfo> ItemDecomposList;
extern RecordList<SupplyInfo> SupplyList;
// In document order.
extern RecordList<RollBoxInfo> RollBoxList;

void LoadItemEnchatTable(const char* path);
void LoadItemDecomposTable(const char* path);
void LoadSupplyTable(const char* path);
void LoadLocalItemTable(const char* path);
void FreeLocalItemTable();
// The file's first top-level "ROLLBOX_ITEM" element and the ones after it,
// each starting the list afresh; its "box" elements, each with its "item"
// elements. An absent attribute reads 0; a negative one ends the load, the
// boxes before the failing one staying. Does nothing for an empty path.
void LoadRollBoxRewardTable(const char* path);

// Null for a guid outside 0..65535 and for an empty slot.
ItemEnchatInfo* GetItemEnchatInfo(int32_t guid);
// True when some row matches the item's subclass, level and grade all three.
bool IsItemDecomposable(const ItemInfo& item);
// The first row of the type; null when none.
SupplyInfo* FindSupplyByType(int32_t type);
// The type of the first row with the guid; 0 when none.
int32_t GetSupplyTypeByGuid(int32_t guid);
// Null for an item without a row.
const LocalItemInfo* GetLocalItemInfo(int32_t itemGuid);
// The first box with the id; null when none.
const RollBoxInfo* GetRollBoxItemInfo(int32_t id);
