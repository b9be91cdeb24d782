/*
 * Checks how unit property entries are read from a network message and stored in a unit's slots. A
 * test writes the bytes with Body, opens a reader on them and reads either one entry or a 16-bit
 * count followed by that many entries. The list filled by DefineUnitProperties turns a wire index
 * into a definition, whose flags decide the width and scaling of the value. The local player's
 * FSpeed_C also sets the own move speed, which lives outside the unit.
 */
#include "KPawn.h"
#include "KUnit.h"
#include "UnitPropertyDecode.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

namespace {

// A message body written byte by byte: the id, then little-endian fields.
struct Body {
    explicit Body(uint16_t id = 920) { U16(id); }
    Body& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Body& U16(uint16_t value) { return U8(uint8_t(value)).U8(uint8_t(value >> 8)); }
    Body& U32(uint32_t value) { return U16(uint16_t(value)).U16(uint16_t(value >> 16)); }

    // Finish the body before opening the reader: it gets the data pointer and size of this moment,
    // and a later append can move the vector's storage.
    NetMessageReader Reader() const { return NetMessageReader(bytes.data(), int32_t(bytes.size())); }

    std::vector<uint8_t> bytes;
};

class UnitPropertyDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefineUnitProperties(synced);
        // This speed is not part of the fixture and would carry over from the test before; the
        // missing-unit test relies on the 0.
        SetOwnMoveSpeed(0.0f);
    }

    KArray<UnitPropertyDef*> synced;
    KUnit unit;
};

// Wire indices used below.
constexpr uint16_t kWireIClass = 1, kWireILevel = 2, kWireIEvil = 4, kWireFPK = 14, kWireFHP = 33,
                   kWireFPhyHit_C = 45, kWireFSpeed_C = 91, kWireFSpeed_B = 92, kWireIArenaCoinWeekly = 261;

} // namespace

TEST_F(UnitPropertyDecode, EachCodingReadsItsWidthAndStoresItsValue)
{
    struct Case {
        uint16_t wire;
        std::vector<uint8_t> value;
        int32_t index;
        UnitValueCoding coding;
        uint32_t stored; // slot bits
    };
    // The edge values show the sign handling: FF FF is -1 as a signed 16-bit number, so -0.1 in
    // tenths, and 00 80 is -32768, so -32.768 in thousandths.
    const Case cases[] = {
        { kWireILevel, { 0xFF }, ILevel, UnitValueCoding::SignedByte, uint32_t(-1) },
        { kWireILevel, { 0x7F }, ILevel, UnitValueCoding::SignedByte, 127 },
        { kWireIEvil, { 0x00, 0x80 }, IEvil, UnitValueCoding::Signed16, uint32_t(-32768) },
        { kWireFPK, { 0xFF, 0xFF }, FPK, UnitValueCoding::Tenths, std::bit_cast<uint32_t>(-0.1f) },
        { kWireFPK, { 0xFF, 0x7F }, FPK, UnitValueCoding::Tenths, std::bit_cast<uint32_t>(3276.7f) },
        { kWireFPK, { 0x0F, 0x00 }, FPK, UnitValueCoding::Tenths, std::bit_cast<uint32_t>(1.5f) },
        { kWireFPhyHit_C, { 0x00, 0x80 }, FPhyHit_C, UnitValueCoding::Thousandths,
          std::bit_cast<uint32_t>(-32.768f) },
        { kWireFHP, { 0x00, 0x00, 0x80, 0x3F }, FHP, UnitValueCoding::FourBytes, std::bit_cast<uint32_t>(1.0f) },
        { kWireIArenaCoinWeekly, { 0x78, 0x56, 0x34, 0x12 }, IArenaCoinWeekly, UnitValueCoding::FourBytes,
          0x12345678 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        // No case stores this pattern, so it proves both that the slot was written and that the
        // old bits were saved first.
        unit.SetInt(c.index, 0x0BADF00D);
        Body body;
        body.U16(c.wire);
        for (uint8_t byte : c.value)
            body.U8(byte);
        body.U8(0xEE); // what follows the entry stays unread
        NetMessageReader reader = body.Reader();
        UnitPropertyEntry entry;
        ASSERT_TRUE(ReadUnitPropertyEntry(reader, synced, &unit, entry));
        // Only the 0xEE byte may remain, which pins the width: a SignedByte entry takes 2 + 1
        // bytes, a Signed16 entry 2 + 2 and a FourBytes entry 2 + 4.
        EXPECT_EQ(reader.Tell(), int32_t(body.bytes.size()) - 1);
        ASSERT_NE(entry.definition, nullptr);
        EXPECT_EQ(entry.definition->index, c.index);
        EXPECT_EQ(entry.coding, c.coding);
        EXPECT_EQ(entry.previous, 0x0BADF00Du);
        EXPECT_EQ(entry.value, c.stored);
        EXPECT_EQ(uint32_t(unit.GetInt(c.index)), c.stored);
    }
}

// Bits 31 down to 28 are looked at in turn, and lower ones no longer matter once one is set:
// 0x70000000 has bits 30, 29 and 28 and gives Signed16. With none of the four set, the value takes
// four bytes.
TEST_F(UnitPropertyDecode, TheFirstCodingBitFromTheTopDecides)
{
    EXPECT_EQ(CodingOfUnitProperty(0xF0000000), UnitValueCoding::SignedByte);
    EXPECT_EQ(CodingOfUnitProperty(0x70000000), UnitValueCoding::Signed16);
    EXPECT_EQ(CodingOfUnitProperty(0x30000000), UnitValueCoding::Tenths);
    EXPECT_EQ(CodingOfUnitProperty(0x10000000), UnitValueCoding::Thousandths);
    EXPECT_EQ(CodingOfUnitProperty(0x00FFFFFF), UnitValueCoding::FourBytes);
}

TEST_F(UnitPropertyDecode, EntriesAreStoredAndHandedOnInOrderWithTheirPreviousValues)
{
    unit.SetInt(IClass, 3);
    Body body;
    // IClass comes twice. Entries are not merged, so the third one reports the 5 stored by the
    // first as its previous value, not the 3 from before the message.
    body.U16(3).U16(kWireIClass).U32(5).U16(kWireILevel).U8(60).U16(kWireIClass).U32(6);
    NetMessageReader reader = body.Reader();
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    EXPECT_TRUE(ReadUnitPropertyEntries(reader, synced, &unit, nullptr, [&](KUnit& changed, const UnitPropertyEntry& entry) {
        EXPECT_EQ(&changed, &unit);
        // The slot already holds the new value when the handler runs.
        EXPECT_EQ(uint32_t(changed.GetInt(entry.definition->index)), entry.value);
        seen.emplace_back(entry.previous, entry.value);
    }));
    EXPECT_TRUE(reader.AtEnd());
    const std::vector<std::pair<uint32_t, uint32_t>> expected { { 3, 5 }, { 0, 60 }, { 5, 6 } };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(unit.GetInt(IClass), 6);
    EXPECT_EQ(unit.GetInt(ILevel), 60);
}

// An entry carries no length; its width follows from the definition, so behind an unknown index
// the start of the next entry can't be found. Wire indices run from 1 to 261, which makes 0 and
// 262 the nearest misses.
TEST_F(UnitPropertyDecode, AWireIndexWithoutDefinitionEndsTheReading)
{
    for (uint16_t unknown : { uint16_t(0), uint16_t(262), uint16_t(0xFFFF) }) {
        SCOPED_TRACE(unknown);
        KUnit target;
        Body body;
        body.U16(3).U16(kWireILevel).U8(9).U16(unknown).U8(1).U16(kWireILevel).U8(10);
        NetMessageReader reader = body.Reader();
        int32_t handled = 0;
        EXPECT_FALSE(ReadUnitPropertyEntries(reader, synced, &target, nullptr,
                                             [&](KUnit&, const UnitPropertyEntry&) { ++handled; }));
        EXPECT_EQ(handled, 1);
        // The first entry stays; nothing behind the unknown one is guessed at.
        EXPECT_EQ(target.GetInt(ILevel), 9);
    }
}

TEST_F(UnitPropertyDecode, ABodyEndingInsideAnEntryStoresNothingOfIt)
{
    Body body;
    body.U16(2).U16(kWireIClass).U32(7).U16(kWireFHP).U16(0x3F80); // two of four bytes
    NetMessageReader reader = body.Reader();
    // Must survive the cut-off entry: a value reaches the slot only when all its bytes were there,
    // while the complete IClass entry before it stays stored.
    unit.SetFloat(FHP, 50.0f);
    EXPECT_FALSE(ReadUnitPropertyEntries(reader, synced, &unit, nullptr));
    EXPECT_EQ(unit.GetInt(IClass), 7);
    EXPECT_EQ(unit.GetFloat(FHP), 50.0f);

    // Holds nothing but the id, so the reading already fails at the count.
    Body empty;
    NetMessageReader noCount = empty.Reader();
    EXPECT_FALSE(ReadUnitPropertyEntries(noCount, synced, &unit, nullptr));
}

// Without a unit the entries must still be consumed at their full widths, here 6, 4 and 3 bytes,
// or the message's next field would be read from the wrong place.
TEST_F(UnitPropertyDecode, EntriesOfAMissingUnitAreReadAndDropped)
{
    Body body;
    body.U16(3).U16(kWireFSpeed_C).U32(std::bit_cast<uint32_t>(7.0f)).U16(kWireFPK).U16(5).U16(kWireILevel).U8(1);
    body.U32(0xCAFEF00D); // the message's next field
    NetMessageReader reader = body.Reader();
    int32_t handled = 0;
    EXPECT_TRUE(ReadUnitPropertyEntries(reader, synced, nullptr, nullptr,
                                        [&](KUnit&, const UnitPropertyEntry&) { ++handled; }));
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(OwnMoveSpeed(), 0);
    uint32_t next = 0;
    ArchiveU32(reader, next);
    EXPECT_EQ(next, 0xCAFEF00Du);
}

// The last unit passed is the local player. Thousandths are cut toward zero: 0.0015 gives 1 and
// -1.2345 gives -1234. The product must be rounded to float before the cut, since 3.3f lies
// slightly below 3.3 and an exact product would end as 3299.
TEST_F(UnitPropertyDecode, TheLocalPlayersSpeedIsHandedOnInWholeThousandths)
{
    struct Case {
        float speed;
        int32_t thousandths;
    };
    const Case cases[] = { { 6.5f, 6500 }, { 0.0015f, 1 }, { -1.2345f, -1234 }, { 0.0f, 0 }, { 3.3f, 3300 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Body body;
        body.U16(1).U16(kWireFSpeed_C).U32(std::bit_cast<uint32_t>(c.speed));
        NetMessageReader reader = body.Reader();
        ASSERT_TRUE(ReadUnitPropertyEntries(reader, synced, &unit, &unit));
        EXPECT_EQ(unit.GetFloat(FSpeed_C), c.speed);
        EXPECT_EQ(OwnMoveSpeed(), c.thousandths);
        EXPECT_EQ(GetOwnMoveSpeed(), c.thousandths); // what the pawn moves by
    }
}

TEST_F(UnitPropertyDecode, OnlyTheLocalPlayersFSpeedCMovesThePawn)
{
    KUnit other;
    SetOwnMoveSpeed(2.0f);
    Body body;
    body.U16(1).U16(kWireFSpeed_C).U32(std::bit_cast<uint32_t>(9.0f));
    NetMessageReader reader = body.Reader();
    ASSERT_TRUE(ReadUnitPropertyEntries(reader, synced, &other, &unit));
    EXPECT_EQ(other.GetFloat(FSpeed_C), 9.0f);
    EXPECT_EQ(OwnMoveSpeed(), 2000);

    // The second way to miss the pawn: the right unit, but the _B part of the speed instead of _C.
    Body base;
    base.U16(1).U16(kWireFSpeed_B).U32(std::bit_cast<uint32_t>(9.0f));
    NetMessageReader baseReader = base.Reader();
    ASSERT_TRUE(ReadUnitPropertyEntries(baseReader, synced, &unit, &unit));
    EXPECT_EQ(OwnMoveSpeed(), 2000);
}

TEST_F(UnitPropertyDecode, SpeedsNoIntegerCanHoldStopThePawn)
{
    // 3.0e6 times 1000 is 3,000,000,000, above the int32_t maximum of 2,147,483,647. Setting 1.0
    // first makes the speed 1000, so a 0 afterwards can't be a leftover.
    for (float speed : { std::numeric_limits<float>::quiet_NaN(), 3.0e6f, -3.0e6f }) {
        SetOwnMoveSpeed(1.0f);
        SetOwnMoveSpeed(speed);
        EXPECT_EQ(OwnMoveSpeed(), 0) << speed;
    }
    SetOwnMoveSpeed(2000000.0f);
    EXPECT_EQ(OwnMoveSpeed(), 2000000000);
}
