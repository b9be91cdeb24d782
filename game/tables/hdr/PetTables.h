#pragma once
// The pet tables.
// - "petChgEffTable": the change levels in file order.
// - "petSpawn": the display id of each pet type. A type keeps a display only
//   when no later row of the type follows the row that gave it a non-zero
//   one: a type listed twice with non-zero displays has none.
// - "petPossTable" and "petProfession_lvl": each profession's rows in file
//   order. The second is not emptied before loading.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct PetChgEffInfo {
    int32_t level_id { 0 };
    int32_t need_pet_level { 0 };
    int32_t fushen { 0 };
    int32_t item_level { 0 };
    KString describe;
};

struct PetPossInfo {
    int32_t profession { 0 };
    int32_t change_level { 0 };
    int32_t state_guid { 0 };
    int32_t life_span { 0 };
    int32_t cooldown { 0 };
    int32_t need_loyal { 0 };
};

struct PetProfessionLvlInfo {
    int32_t Profession { 0 };
    int32_t level { 0 };
    float str { 0.0f };
    float dex { 0.0f };
    float con { 0.0f };
    float int_ { 0.0f };   // column "int"
    float spi { 0.0f };
    float prop_point { 0.0f };
    float total_prop { 0.0f };
    float str_talent_max { 0.0f };
    float str_talent_min { 0.0f };
    float con_talent_max { 0.0f };
    float con_talent_min { 0.0f };
    float dex_talent_max { 0.0f };
    float dex_talent_min { 0.0f };
    float int_talent_max { 0.0f };
    float int_talent_min { 0.0f };
    float spi_talent_max { 0.0f };
    float spi_talent_min { 0.0f };
};

extern RecordList<PetChgEffInfo> PetChgEffList;
extern IntMap<int32_t> PetSpawnDisplayMap;
extern Grouping<int32_t, PetPossInfo> PetPossMap;
extern Grouping<int32_t, PetProfessionLvlInfo> PetProfessionLvlMap;

void LoadPetChgEffTable(const char* path);
void LoadPetSpawn(const char* path);
void LoadPetPossTable(const char* path);
void LoadPetProfessionLvl(const char* path);
void FreePetChgEffTable();
void FreePetSpawn();
void FreePetPossTable();
void FreePetProfessionLvl();

// The first record in file order that matches; null when none.
const PetChgEffInfo* GetPetChgEffInfo(int32_t levelId);
const PetPossInfo* GetPetPossInfo(int32_t profession, int32_t changeLevel);
const PetProfessionLvlInfo* GetPetProfessionLvlInfo(int32_t profession, int32_t level);
// The display id of a pet type; 0 when it has none.
int32_t GetPetSpawnDisplay(int32_t type);
