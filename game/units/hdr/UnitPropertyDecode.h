#pragma once
// Reading the unit property entries of the unit messages (the field update
// 920 and the end of each record of the units-appear message 935): an entry
// count (u16), then per entry a u16 wire index and the value in the width its
// synced definition gives. The width is known only from the schema, so an
// entry that cannot be read ends the reading of the whole list.
//
// The local player's movement speed is kept here as well: the reader hands
// each FSpeed_C it stores into the local player's unit to the pawn movement
// as whole thousandths.

#include "NetMessage.h"
#include "UnitPropertyDef.h"

#include <cstdint>
#include <functional>

class KUnit;

// How a synced value travels, by its flags word.
enum class UnitValueCoding : uint8_t {
    SignedByte,  // 1 byte, stored as an integer
    Signed16,    // 2 bytes, stored as an integer
    Tenths,      // 2 bytes, stored as the real value * 0.1
    Thousandths, // 2 bytes, stored as the real value * 0.001
    FourBytes,   // 4 bytes, stored bit for bit
};
UnitValueCoding CodingOfUnitProperty(uint32_t flags);

// One entry read. previous and value are raw slot bits (an integer or a
// float as the property's kind says).
struct UnitPropertyEntry {
    const UnitPropertyDef* definition { nullptr };
    UnitValueCoding coding { UnitValueCoding::FourBytes };
    uint32_t previous { 0 }; // the slot before the store; 0 without a unit
    uint32_t value { 0 };    // the slot as stored
};

// Reads one entry and stores its value into the unit's slot; a null unit
// reads the entry and stores nothing. False, storing nothing, when the wire
// index has no definition or the body ends inside the entry.
[[nodiscard]] bool ReadUnitPropertyEntry(NetMessageReader& reader, const KArray<UnitPropertyDef*>& synced,
                                         KUnit* unit, UnitPropertyEntry& entry);

// Stores an entry read without a unit into the unit's slot (SetFloat for
// the scaled codings, SetInt otherwise), setting entry.previous first.
void StoreUnitPropertyEntry(KUnit& unit, UnitPropertyEntry& entry);

// Called after each entry stored into a unit.
using UnitPropertyEntryHandler = std::function<void(KUnit& unit, const UnitPropertyEntry& entry)>;

// Reads the entry count and the entries. Each entry is stored into the unit
// and then passed to the handler (when there is one); with a null unit (an
// id without a unit) the entries are read and dropped. A four-byte FSpeed_C
// of the local player's unit also sets OwnMoveSpeed. False when an entry
// could not be read: the entries before it stay applied, the rest of the
// body is left unread.
[[nodiscard]] bool ReadUnitPropertyEntries(NetMessageReader& reader, const KArray<UnitPropertyDef*>& synced,
                                           KUnit* unit, const KUnit* localPlayer,
                                           const UnitPropertyEntryHandler& handler = {});

/// \name The local player's movement speed
// The speed in thousandths, as last handed over (0 before any); the pawn
// movement reads it through GetOwnMoveSpeed (KPawn.h).
int32_t OwnMoveSpeed();
// Keeps speed * 1000, truncated toward zero to 32 bits, and makes this store
// the pawn movement's source.
void SetOwnMoveSpeed(float speed);
