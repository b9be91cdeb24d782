#pragma once
// The wings and sheli tables:
//   WingsLevelTable       WingsLevelMap: the left side's levels
//   WingsPropTable        WingsPropMap: per variable property guid its rows in
//                         file order (row n is level n); its Keys() are the
//                         distinct guids in the order of their first row
//   WingsCollectTable     WingsCollectMap: the collectable wing appearances
//   SheliLevelTable       SheliLevelMap: per sheli type its levels in file order
//   SheliColorLevelTable  SheliColorLevelMap: the top level of each colour
//   SheliItemInfoTable    SheliItemMap: per sheli type the items that stand
//                         for its colours, in file order
//   SheliWingTable        SheliWingMap: the sheli slots open from a wings level
// Each load empties its container first; in the single-record maps a later
// row of a key takes the place of the earlier one, which is freed. Byte keys
// compare at their width (a colour of 258 is 2). The tables have no free
// operation: they stay loaded until the program ends.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

struct WingsLevelInfo {
    int32_t level { 0 };
    int32_t left_exp { 0 };
    float success_rate { 0.0f };       // a fraction of 1
    KArray<PropEffect> effects;
};

struct WingsPropInfo {
    int32_t guid { 0 };
    int32_t level { 0 };
    KString name;
    KArray<PropEffect> effects;
};

struct WingsCollectInfo {
    int32_t guid { 0 };
    KString name;
    KString describe;
    uint8_t color { 0 };
    KString icon;
    bool flymount { false };
    int32_t displayid { 0 };
    int32_t itemid { 0 };              // the item shown on a unit wearing the wing
    KArray<PropEffect> effects;
};

struct SheliLevelInfo {
    uint8_t type { 0 };
    uint8_t level { 0 };
    KArray<PropEffect> effects;
    int32_t need_exp { 0 };
    int32_t total_exp { 0 };
};

struct SheliColorLevelInfo {
    uint8_t color { 0 };
    uint8_t level { 0 };               // the highest level of the colour
};

struct SheliWingInfo {
    uint8_t level { 0 };
    uint8_t slot_max { 0 };            // slots open from this wings level on
};

struct SheliItemInfo {
    uint8_t type { 0 };
    uint8_t color { 0 };
    uint16_t item_guid { 0 };
};

extern IntMap<WingsLevelInfo*> WingsLevelMap;
extern Grouping<int32_t, WingsPropInfo> WingsPropMap;
extern IntMap<WingsCollectInfo*> WingsCollectMap;
extern Grouping<uint8_t, SheliLevelInfo> SheliLevelMap;
extern KeyedMap<uint8_t, SheliColorLevelInfo*> SheliColorLevelMap;
extern Grouping<uint8_t, SheliItemInfo> SheliItemMap;
extern KeyedMap<uint8_t, SheliWingInfo*> SheliWingMap;

void LoadWingsLevelTable(const char* path);
void LoadWingsPropTable(const char* path);
void LoadWingsCollectTable(const char* path);
void LoadSheliLevelTable(const char* path);
void LoadSheliColorLevelTable(const char* path);
void LoadSheliItemInfoTable(const char* path);
void LoadSheliWingTable(const char* path);

// The left_exp of the level; -1 when it has no row.
int32_t GetWingsLevelLeftExp(int32_t level);
// The level's success rate as a whole percentage, truncated (0.7 in the file
// is a little below it: 69); -1.0 when the level has no row.
float GetWingsSuccessRate(int32_t level);
// The name, and the icon's full object name, of the item that stands for a
// sheli of the type and colour (the first such row); empty for type 0, for
// no row, and for an item without a record or without an icon.
KString GetSheliName(int32_t type, int32_t color);
KString GetSheliIconName(int32_t type, int32_t color);
