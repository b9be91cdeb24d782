#pragma once
// The state table ("stateTable"): every lasting condition the server can put
// on a unit (buffs, debuffs and the like), by its 16-bit guid. The records
// sit in 65536 slots indexed by guid; a later row with the same guid takes
// the slot (the earlier record is freed), and a row whose guid has no slot
// is skipped. Each effect geometry a row names takes one foreground
// reference, never given back. The icon and the effects belong to the
// object manager; the records only point to them.
//
// Main thread only.

#include "KName.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KGeom;
class KTexture;

struct StateInfo {
    int32_t guid { 0 };
    KString cl_name;
    int32_t immune { 0 };              // an enumeration value, 0 when unnamed
    int32_t state_type { 0 };
    KString cl_desc;
    bool buff { false };
    bool can_remove { false };         // the player may cancel the state
    int32_t class_ { 0 };              // the "class" column: the state's class number
    KTexture* icon { nullptr };
    KName stateAnim;                   // played while a unit carries the state
    KGeom* cl_eff0 { nullptr };        // holds one reference
    KName cl_eff_bone0;
    KGeom* cl_eff1 { nullptr };        // holds one reference
    KName cl_eff_bone1;
    bool cl_eff_loop { false };        // also shown on a unit that comes into view with the state
};

// Empty before the load, then exactly 65536 slots.
extern GuidSlots<StateInfo> StateInfoSlots;

void LoadStateTable(const char* path);
// Frees every record; the 65536 slots stay, empty.
void FreeStateTable();
// The record of the guid; null for a guid of 65536 or more (any negative
// number passed in), an empty slot, or before the load.
const StateInfo* GetStateInfo(uint32_t guid);
