#pragma once
// The professions of the player characters and the pets' equipment limits.
// - "proTable" (XML): the professions in document order; a record's index is
//   its profession number, which the character screens index by. Each names
//   up to four preview objects by path: `action` and `bGeom` for sex value 1,
//   `action1` and `gGeom` for the other.
// - "petProEquipLvlTable": per profession number the highest equipment level
//   a pet of that profession may wear (0: no limit); a later row of a
//   profession replaces the earlier.
//
// A profession with an empty or missing name, a negative id or start level, a
// parent below -1 or an object path that finds nothing ends the reading of
// the file; the professions before it stay.

#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KObject;

struct ProInfo {
    KString name;
    int32_t id { 0 };
    int32_t start_lvl { 0 };
    int32_t parent { -1 };          // -1: none
    KString desc1;
    KString desc2;
    KString desc3;
    KString icon;                   // an icon name, not resolved
    // Owned by the object manager; null when the attribute is absent.
    KObject* action { nullptr };
    KObject* action1 { nullptr };
    KObject* bGeom { nullptr };
    KObject* gGeom { nullptr };
};

struct PetProEquipLvlInfo {
    uint16_t profession { 0 };      // the low 16 bits of the cell
    uint8_t lvl { 0 };              // the low 8 bits of the cell
};

extern RecordList<ProInfo> ProList;
extern IntMap<PetProEquipLvlInfo*> PetProEquipLvlMap;

// path: the XML file's whole name. Appends to the list.
void LoadProTable(const char* path);
void FreeProTable();
// Empties the map, then reads the table.
void LoadPetProEquipLvlTable(const char* path);
void FreePetProEquipLvlTable();

// `parent` of the first profession with that id; -1 when none.
int32_t GetProParentId(int32_t id);
// The first profession with that id; null when none.
const ProInfo* GetProInfo(int32_t id);
// The limit of a profession number (its low 16 bits); null when the table has none.
const PetProEquipLvlInfo* FindPetProEquipLvlInfo(int32_t profession);
