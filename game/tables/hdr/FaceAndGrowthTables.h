#pragma once
// Small lookups of the appearance screens, item merits and pets.
// - "faceTable", "hairTable": the type-1 rows in file order (rows of any
//   other type are dropped); emptied before loading; no free operation.
// - "meritsLevelTable": merit values by item guid, the later row winning.
// - "petGrowthTable": growth grades by row, each covering growth_min to
//   growth_max (bounds kept in 16 bits).

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

struct FaceInfo {
    int32_t type { 0 };
    int32_t face_id { 0 };
    int32_t credit { 0 };
    KString name;
};

struct HairInfo {
    int32_t type { 0 };
    int32_t hair_id { 0 };
    int32_t credit { 0 };
    KString name;
};

struct MeritsLevelInfo {
    int32_t item_guid { 0 };
    int32_t meritorious { 0 };
    int32_t total_meritorious { 0 };
};

struct PetGrowthInfo {
    int32_t growth_level { 0 };
    uint16_t growth_min { 0 };
    uint16_t growth_max { 0 };
    KString desc;
    KTexture* growth_icon { nullptr };   // not owned
};

extern RecordList<FaceInfo> FaceList;
extern RecordList<HairInfo> HairList;
extern IntMap<MeritsLevelInfo*> MeritsLevelMap;
extern RecordList<PetGrowthInfo> PetGrowthList;

void LoadFaceTable(const char* path);
void LoadHairTable(const char* path);
void LoadMeritsLevelTable(const char* path);
void LoadPetGrowthTable(const char* path);
void FreeMeritsLevelTable();
void FreePetGrowthTable();

// The credit of the first listed face (hair style) with that id; 0 when none.
int32_t GetFaceCredit(int32_t faceId);
int32_t GetHairCredit(int32_t hairId);
const MeritsLevelInfo* GetMeritsLevelInfo(int32_t itemGuid);
// The first grade in row order with growth_min <= value <= growth_max.
const PetGrowthInfo* GetPetGrowthInfo(int32_t value);
