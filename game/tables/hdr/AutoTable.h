#pragma once
// The NPCs offered as destinations of automatic path following
// ("autoTable"), grouped by zone: per zone one list of all its entries and
// one per class 1 to 4, each in file order. The lookups read the current
// zone (-1 after loading) and the current class (0 after loading, so the
// indexed lookup finds nothing until a class is set).

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct AutoTableEntry {
    KString name;
    KString spell_name;
    int32_t clientMap_id { 0 };
    float location_x { 0.0f };
    float location_y { 0.0f };
    int32_t class_id { 0 };        // 1 to 4 also put the entry on that class's list
    KString subclass_id;
};

constexpr int32_t kAutoTableClasses = 4;

// Owns its entries through lists[0].
struct AutoTableZone {
    ~AutoTableZone();
    // [0]: every entry; [1]..[4]: the entries of that class. The interface
    // may reorder a class list.
    KArray<AutoTableEntry*> lists[1 + kAutoTableClasses];
};

extern IntMap<AutoTableZone*> AutoTableZones;
extern int32_t AutoTableZoneId;
extern uint8_t AutoTableClass;

void LoadAutoTable(const char* path);
void FreeAutoTable();
void SetAutoTableZone(int32_t zone);
// Only 1 to 4 change the class; false (class unchanged) for any other.
bool SetAutoTableClass(int32_t classId);
// The entry at index of the current class's list in the current zone; null
// when the zone has no entries, the class is not 1 to 4 or index is outside.
const AutoTableEntry* GetAutoTableEntry(int32_t index);
// The first entry of the current zone named exactly name (case counts).
const AutoTableEntry* FindAutoTableNpc(KString name);
