#pragma once
// The camps of the camp war and their troops.
// - "campTable": one file of three kinds of row told apart by "flag":
//   camps (1), offices (2) and battles (3); any other flag is skipped. Only
//   the offices of camps 28 and 29 are kept, each camp in its own list.
// - "troopsLvlTable": one row per troops level, in level order; every
//   record's max_level is the "level" cell of the table's last row.

#include "KArray.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

struct CampInfo {
    uint16_t camp_id { 0 };
    KString camp_name;
    KString camp_desc;
    KString camp_icon;
};

struct CampOfficeInfo {
    int16_t camp_id { 0 };
    uint16_t office_id { 0 };
    KString office_name;
    KString office_icon;
    int32_t office_needrank { 0 };
    int32_t office_money { 0 };
    KArray<uint16_t> office_items[7];   // "office_items1" .. "office_items7"
};

struct CampBattleInfo {
    KString battle;
    KString battle_name;
    KString battle_desc;
    int32_t battle_needlvl { 0 };
};

struct TroopsLvlInfo {
    int32_t exp { 0 };
    int32_t max_value { 0 };
    int32_t max_level { 0 };
    KArray<LevelPropEffect> effects;
};

extern RecordList<CampInfo> CampList;
extern RecordList<CampOfficeInfo> CampOfficeList28;
extern RecordList<CampOfficeInfo> CampOfficeList29;
extern RecordList<CampBattleInfo> CampBattleList;
extern RecordList<TroopsLvlInfo> TroopsLvlList;

void LoadCampTable(const char* path);
void LoadTroopsLvlTable(const char* path);
// Frees the camps, the offices and the battles.
void FreeCampTable();
void FreeTroopsLvlTable();

// The first camp whose id equals the low 16 bits of id; null when none.
const CampInfo* GetCampInfo(int32_t id);
// The office list of camp 28 or 29 (by the low 16 bits); null for others.
const RecordList<CampOfficeInfo>* GetCampOffices(int32_t camp);
// Null for another camp or an index outside the list.
const CampOfficeInfo* GetCampOfficeInfo(int32_t camp, int32_t index);
// The first office of the camp with that office_id; null when none.
const CampOfficeInfo* GetCampOfficeInfoByGuid(int32_t camp, int32_t guid);
const CampBattleInfo* GetCampBattleInfo(int32_t index);
const TroopsLvlInfo* GetTroopsLvlInfo(int32_t index);
