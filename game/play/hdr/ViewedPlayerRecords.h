#pragma once
// The wire readers of the talisman, spirit (demon soul) and robe records.
// The same forms travel in the inspection reply and in the talisman, spirit
// and robe messages of the player's own records.
//
// Each reader reads over the record: it assigns the fields on the wire,
// empties and refills the record's lists, and leaves the rest (a
// talisman's name) as it was. A count that the rest of the body cannot
// hold fails the reader before anything is reserved; a body that ends
// early leaves the reader failed and the message is dropped whole.

#include "DemonSoulTables.h"
#include "PetRecords.h"
#include "TalismanTables.h"
#include "WireIn.h"

// Type, level, two 32-bit values (the growth, kept as a float, then the
// experience), the compound level and three further bytes, the appended
// properties (byte count, then property and level bytes), the skills (byte
// count, then u16 skill and byte level), the opened slots and six stones.
void ReadTalismanInfo(WireIn& in, TalismanRecord& talisman);
// Type, level, a 32-bit value, the two growth factors (4 bytes each, a
// float's bits), a byte, the name, three skills and four stones (u16 each).
void ReadSpiritInfo(WireIn& in, DemonSoulRecord& soul);
// Robe id, level, name, six stones, the timed embeds (byte count, then
// kind, u32 value and flag each) and a closing u16.
void ReadRobeInfo(WireIn& in, RobeInfo& robe);

/// \name The same for field lists (WireFields.h)
void WireRead(WireIn& in, TalismanRecord& talisman);
void WireRead(WireIn& in, DemonSoulRecord& soul);
void WireRead(WireIn& in, RobeInfo& robe);
