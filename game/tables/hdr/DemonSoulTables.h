#pragma once
// The demon soul tables, and the record of one soul a character holds:
//   demonSoulBaseProp    base values and small icon by (type, level); both
//                        keys keep the cell's low 8 bits (259 is 3)
//   demonSoulExp         the experience a soul needs, by (type, level)
//   demonSoulName        name and icon by type (its low 8 bits)
//   demonSoulLvl         the spirit level by type, which requests on a soul
//                        of that type are checked against
//   demonSoulSkillTable  the skills souls can learn, in file order (no free)
// Each load empties its container first; a later row with the same key takes
// the place of the earlier one, which is freed.
//
// Main thread only.

#include "KMap.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>
#include <optional>

struct DemonSoulBasePropInfo {
    uint8_t type { 0 };
    uint8_t level { 0 };
    float phyattack { 0.0f };
    float magattack { 0.0f };
    float phydefend { 0.0f };
    float magdefend { 0.0f };
    float hpmax { 0.0f };
    float mpmax { 0.0f };
    float Spirit_power { 0.0f };
    float Spirit_intelligence { 0.0f };
    KString small_icon;
};

struct DemonSoulNameInfo {
    uint8_t type { 0 };
    KString name;
    KString icon;
};

struct DemonSoulSkillInfo {
    int32_t id { 0 };
    int32_t level { 0 };
    int32_t type { 0 };
    int32_t guid { 0 };
};

// One demon soul of a character, filled by the play state from the server's
// messages; the play state holds the player's three and an inspected one.
struct DemonSoulRecord {
    DemonSoulRecord() { Clear(); }
    // Type 0 (no soul), every number 0 and the name empty.
    void Clear();

    uint8_t type { 0 };
    // Passed on unchanged to the interface.
    uint8_t value1 { 0 };
    int32_t value2 { 0 };
    uint8_t value3 { 0 };
    KString name;
    float growth1 { 0.0f };
    float growth2 { 0.0f };
    uint16_t skills[3] {};
    uint16_t embeds[4] {};
};

extern TwoLevelMap<DemonSoulBasePropInfo> DemonSoulBasePropMap;
extern KMap<int32_t, KMap<int32_t, int32_t>> DemonSoulExpMap;
extern IntMap<DemonSoulNameInfo*> DemonSoulNameMap;
extern IntMap<int32_t> DemonSoulSpiritLevelMap;
extern RecordList<DemonSoulSkillInfo> DemonSoulSkillList;

void LoadDemonSoulBaseProp(const char* path);
void LoadDemonSoulExp(const char* path);
void LoadDemonSoulName(const char* path);
void LoadDemonSoulLvl(const char* path);
void LoadDemonSoulSkillTable(const char* path);
void FreeDemonSoulBaseProp();
void FreeDemonSoulExp();
void FreeDemonSoulName();
void FreeDemonSoulLvl();

// Null when the type or the level has no row; adds nothing.
const DemonSoulBasePropInfo* GetDemonSoulBaseProp(int32_t type, int32_t level);
// The experience of (type, level): none when the type has no row, 0 when
// only the level has none.
std::optional<int32_t> GetDemonSoulExpMax(int32_t type, int32_t level);
// Null when the type's low 8 bits have no row.
const DemonSoulNameInfo* GetDemonSoulNameInfo(int32_t type);
// 0 for a type without a row.
int32_t GetDemonSoulSpiritLevel(int32_t type);
// Null outside 0..count-1.
const DemonSoulSkillInfo* GetDemonSoulSkill(int32_t index);
// A base value as a soul with the growth factors shows it:
// x + growth2 * 0.0005 * (growth1 * 0.0004) * x.
float DemonSoulShownValue(float x, float growth1, float growth2);
