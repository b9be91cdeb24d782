#pragma once
// The display names of units. An NPC or monster shows its entry's name
// (EntryTable.h); a player character's name, and the name and title of an
// NPC whose INPCFlags1 has bit 15 set, come from the server. A unit whose
// name is not known yet is asked for once with the unit name query
// (message 639) and shows an empty name until the answer fills its record:
// UnitNameCache for players, the play state's NpcNameMap for the flagged
// NPCs, which are asked for only while the play state is current. Removing
// the record makes the next display ask again.
//
// The texts handed out stay valid while their records exist.
//
// Main thread only.

#include "EntryTable.h"
#include "KMap.h"
#include "KString.h"

#include <cstdint>

// The unit name query's message id.
inline constexpr uint16_t MSG_UnitNameQuery = 639;
// The bit of INPCFlags1 that marks an NPC whose name the server gives.
inline constexpr int32_t kServerNamedNpc = 0x8000;

// A unit as its name is looked up: its unit id, its IEntry (0 for a player
// character) and its INPCFlags1.
struct UnitNameKey {
    uint32_t unitId { 0 };
    int32_t entry { 0 };
    int32_t npcFlags1 { 0 };
};

// Players' names by unit id; only `name` is used.
extern KMap<uint32_t, EntryInfo> UnitNameCache;

const KString& GetUnitDisplayName(const UnitNameKey& unit);
const KString& GetUnitTitle(const UnitNameKey& unit);
// Answers of the server: stored only where a record was made by asking.
// The name's first "%u" becomes the player character's name.
void SetUnitNameCache(uint32_t unitId, const char* name);
void SetNpcNameTexts(uint32_t unitId, const char* name, const char* title);
void RemoveUnitNameCache(uint32_t unitId);
