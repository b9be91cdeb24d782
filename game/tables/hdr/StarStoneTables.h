#pragma once
// The star stone tables:
//   QStarLevelTable     QStarLevels: a fixed grid of 6 colours by 11 levels
//   QStarMapTable       QStarMaps: a fixed list of levels 0 to 200
//   QStarHoleRateTable  QStarHoleRateMap: the money that opens each hole
//   QStarStoneTable     QStarStoneMap: the stones by guid (16 bits)
// Nothing is emptied before a load: a row overwrites the entry it names and
// the others stay (a later row of a key wins). Rows naming no entry of the
// fixed grids are skipped. Only the hole map has a free operation; the rest
// stays loaded until the program ends.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

inline constexpr int32_t kQStarColors = 6;
inline constexpr int32_t kQStarLevels = 11;
inline constexpr int32_t kQStarMapLevels = 201;

struct QStarLevelEntry {
    int32_t need_exp { 0 };
    float rate { 0.0f };
};

struct QStarMapEntry {
    int32_t need_exp { 0 };
    float rate { 0.0f };
    uint16_t need_item_num { 0 };
};

struct QStarStoneInfo {
    KString name;
    KString icon;
    uint16_t star_guid { 0 };
    uint8_t star_type { 0 };
    int32_t gain_exp { 0 };
    uint8_t color { 0 };
    int32_t sell_price { 0 };
    KArray<LevelPropEffect> effects;
};

// Entry [color * 11 + level]; all 0 until a row sets them.
extern QStarLevelEntry QStarLevels[kQStarColors * kQStarLevels];
extern QStarMapEntry QStarMaps[kQStarMapLevels];
extern IntMap<int32_t> QStarHoleRateMap;
extern KeyedMap<uint16_t, QStarStoneInfo*> QStarStoneMap;

void LoadQStarHoleRateTable(const char* path);
void LoadQStarLevelTable(const char* path);
void LoadQStarMapTable(const char* path);
void LoadQStarStoneTable(const char* path);
void FreeQStarHoleRateTable();

// Null for a colour outside 0..5 or a level outside 0..10.
const QStarLevelEntry* GetQStarLevelInfo(int32_t color, int32_t level);
// Null for a level outside 0..200.
const QStarMapEntry* GetQStarMapInfo(int32_t level);
// 0 for a hole without a row.
int32_t GetQStarHoleMoney(int32_t hole);
// The stone of the guid's low 16 bits; null when none.
const QStarStoneInfo* GetQStarStoneInfo(int32_t guid);
