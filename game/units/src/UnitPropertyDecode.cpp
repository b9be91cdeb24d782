/*
 * Decodes unit property updates from a network message: a 16-bit count, then for each entry a
 * 16-bit one-based index into the synced list and a value whose width follows from the
 * definition's flags. A value travels as 32 raw bits, integer or float, and is stored into the
 * unit as soon as it is read, so entries before a failed one stay applied. The local player's
 * speed is also kept here, as an integer for the pawn to fetch.
 */
#include "UnitPropertyDecode.h"

#include "KPawn.h"
#include "KUnit.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

int32_t gOwnMoveSpeed = 0;

// The value of one coding as slot bits; false when the body ended.
bool ReadValue(NetMessageReader& reader, UnitValueCoding coding, uint32_t& bits)
{
    switch (coding) {
    case UnitValueCoding::SignedByte: {
        int8_t value = 0;
        ArchiveU8(reader, value);
        // Going through int32_t extends the sign: a byte of -2 becomes 0xFFFFFFFE, which the store
        // turns back into -2.
        bits = uint32_t(int32_t(value));
        break;
    }
    case UnitValueCoding::Signed16: {
        int16_t value = 0;
        ArchiveU16(reader, value);
        bits = uint32_t(int32_t(value));
        break;
    }
    case UnitValueCoding::Tenths:
    case UnitValueCoding::Thousandths: {
        int16_t value = 0;
        ArchiveU16(reader, value);
        // Single-precision factor and product.
        const float scale = coding == UnitValueCoding::Tenths ? 0.1f : 0.001f;
        // A raw 125 becomes 12.5 as tenths and 0.125 as thousandths.
        const float real = float(value) * scale;
        bits = std::bit_cast<uint32_t>(real);
        break;
    }
    case UnitValueCoding::FourBytes:
        ArchiveU32(reader, bits);
        break;
    }
    return !reader.HasOverrun();
}

} // namespace

UnitValueCoding CodingOfUnitProperty(uint32_t flags)
{
    // The order matters when several flags are set, as the first match wins.
    if (flags & kUnitPropertySignedByte)
        return UnitValueCoding::SignedByte;
    if (flags & kUnitPropertySigned16)
        return UnitValueCoding::Signed16;
    if (flags & kUnitPropertyTenths)
        return UnitValueCoding::Tenths;
    if (flags & kUnitPropertyThousandths)
        return UnitValueCoding::Thousandths;
    return UnitValueCoding::FourBytes;
}

bool ReadUnitPropertyEntry(NetMessageReader& reader, const KArray<UnitPropertyDef*>& synced, KUnit* unit,
                           UnitPropertyEntry& entry)
{
    entry = {};
    uint16_t wireIndex = 0;
    ArchiveU16(reader, wireIndex);
    if (reader.HasOverrun())
        return false;
    entry.definition = FindSyncedProperty(synced, wireIndex);
    // Without a definition the width of the value is unknown, so the reader cannot step over it
    // and the read has to fail.
    if (!entry.definition)
        return false;
    entry.coding = CodingOfUnitProperty(entry.definition->flags);
    if (!ReadValue(reader, entry.coding, entry.value))
        return false;
    if (unit)
        StoreUnitPropertyEntry(*unit, entry);
    return true;
}

void StoreUnitPropertyEntry(KUnit& unit, UnitPropertyEntry& entry)
{
    const int32_t index = entry.definition->index;
    // Must come before the write below, which replaces the old value.
    entry.previous = uint32_t(unit.GetInt(index));
    // Integers for the two integer codings and four bytes, reals for the scaled ones.
    if (entry.coding == UnitValueCoding::Tenths || entry.coding == UnitValueCoding::Thousandths)
        unit.SetFloat(index, std::bit_cast<float>(entry.value));
    else
        unit.SetInt(index, int32_t(entry.value));
}

bool ReadUnitPropertyEntries(NetMessageReader& reader, const KArray<UnitPropertyDef*>& synced, KUnit* unit,
                             const KUnit* localPlayer, const UnitPropertyEntryHandler& handler)
{
    uint16_t count = 0;
    ArchiveU16(reader, count);
    if (reader.HasOverrun())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        UnitPropertyEntry entry;
        if (!ReadUnitPropertyEntry(reader, synced, unit, entry))
            return false;
        // With no unit the entries are still decoded, keeping the reader in step with the message,
        // but nothing is stored or reported.
        if (!unit)
            continue;
        if (unit == localPlayer && entry.definition->index == FSpeed_C && entry.coding == UnitValueCoding::FourBytes)
            SetOwnMoveSpeed(std::bit_cast<float>(entry.value));
        if (handler)
            handler(*unit, entry);
    }
    return true;
}

int32_t OwnMoveSpeed()
{
    return gOwnMoveSpeed;
}

void SetOwnMoveSpeed(float speed)
{
    // Truncation toward zero; what a 32-bit integer cannot hold (NaN, huge
    // values) stops the pawn rather than being undefined.
    // The pawn asks for the speed through this store from now on.
    SetOwnMoveSpeedSource(&OwnMoveSpeed);
    // A speed of 4.5 is kept as 4500.
    const float thousandths = speed * 1000.0f;
    if (std::isnan(thousandths) || std::fabs(thousandths) >= 2147483648.0f)
        gOwnMoveSpeed = 0;
    else
        gOwnMoveSpeed = int32_t(thousandths);
}
