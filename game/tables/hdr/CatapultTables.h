#pragma once
// Siege engines.
// - "catapultDmgTable": the damage rate of a weapon type against an armor
//   type, in file order; the first row of a pair answers.
// - "catapultTypeTable": each catapult type's group, force, weapon and
//   armor types and skills. Lookups by type take the first row of a type;
//   catapultTypeByType (which IsCatapultEnemy reads) holds the last.
// Two catapults are enemies when their types share a group but not a force.

#include "KArray.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

struct CatapultDmgInfo {
    int32_t weapon_type { 0 };
    int32_t armor_type { 0 };
    float rate { 0.0f };
};

struct CatapultTypeInfo {
    int32_t type { 0 };
    int32_t group { 0 };
    int32_t force { 0 };
    int32_t weapon_type { 0 };
    int32_t armor_type { 0 };
    KArray<IntPair> skills;
};

extern RecordList<CatapultDmgInfo> CatapultDmgList;
extern RecordList<CatapultTypeInfo> CatapultTypeList;
extern IntMap<CatapultTypeInfo*, RecordOwnership::Borrowed> catapultTypeByType;

void LoadCatapultDmgTable(const char* path);
void LoadCatapultTypeTable(const char* path);
void FreeCatapultDmgTable();
void FreeCatapultTypeTable();

// The rate of the first row of that weapon and armor type; 0 when none.
float GetCatapultDamageRate(int32_t weaponType, int32_t armorType);
// The first row of that type; null when none.
const CatapultTypeInfo* GetCatapultTypeInfo(int32_t type);
// The attacker's weapon type against the defender's armor type; 0 when a
// type or the pair has no row.
float GetCatapultRateByTypes(int32_t attackerType, int32_t defenderType);
// Same group, different force; false when either type is unknown.
bool IsCatapultEnemy(int32_t typeA, int32_t typeB);
