// WireIn and the field lists, against bodies written by the loopback
// server's own BodyWriter, each held in a block of exactly its size.

#include "LoopbackCodec.h"
#include "WireFields.h"
#include "WireIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// Copies the bytes into a block of its own without spare room, so a read past the end leaves the
// allocation, where a memory checker can see it. The reader points into the block and the WireIn
// is built on the reader, so the members must keep this order to be destroyed in reverse.
class Body {
public:
    // The length may cut the bytes short but must not exceed their number, since the copy runs
    // that far.
    explicit Body(const Bytes& bytes, size_t length)
        : m_block(std::make_unique<uint8_t[]>(length))
    {
        std::copy(bytes.begin(), bytes.begin() + ptrdiff_t(length), m_block.get());
        m_reader = std::make_unique<NetMessageReader>(m_block.get(), int32_t(length));
        m_in = std::make_unique<WireIn>(*m_reader);
    }
    explicit Body(const Bytes& bytes) : Body(bytes, bytes.size()) { }
    WireIn& in() { return *m_in; }

private:
    std::unique_ptr<uint8_t[]> m_block;
    std::unique_ptr<NetMessageReader> m_reader;
    std::unique_ptr<WireIn> m_in;
};

// Takes 6 bytes on the wire, 2 for the id and 4 for the power, whatever padding the struct has in
// memory.
struct Stone {
    uint16_t id { 0 };
    float power { 0 };
    static constexpr auto kWire = wire::fields(&Stone::id, &Stone::power);
};

// The wire order is the order in kWire, not that of the members. The dropped entry stands for 2
// bytes that no member receives, and amount travels as a whole number though it is held as a
// float.
struct Record {
    KString name;
    int32_t level { 0 };
    uint8_t code[3] {};
    Stone best;
    KArray<Stone> stones;
    float amount { 0 };
    // Not on the wire: kept by readOver.
    int32_t local { 0 };
    static constexpr auto kWire = wire::fields(&Record::name, &Record::level, &Record::code, &Record::best,
                                               wire::counted<uint8_t>(&Record::stones), wire::dropped<uint16_t>(),
                                               wire::asFloat<uint32_t>(&Record::amount));
};

// Has to follow Record::kWire entry by entry. It comes to 38 bytes: id 2, name 4, level 4, code 3,
// best 6, the list 1 + 12, the dropped field 2 and amount 4.
BodyWriter RecordBody()
{
    BodyWriter body(1171);
    body.str("\xC1\xD6").i32(-3).u8(1).u8(2).u8(3).u16(9).f32(0.5f).u8(2).u16(4).f32(1.5f).u16(5).f32(-2.0f);
    body.u16(0xFFFF).u32(7);
    return body;
}

} // namespace

TEST(WireIn, EachWidthReadsLittleEndian)
{
    Body body(BodyWriter(1).u8(0xFE).u16(0x1234).u32(0xA1B2C3D4).i32(-2).u64(0x0102030405060708ULL).f32(-1.25f)
                  .u32(0x3F800000).str("ab"));
    WireIn& in = body.in();
    EXPECT_EQ(in.u8(), 0xFE);
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.u32(), 0xA1B2C3D4u);
    EXPECT_EQ(in.i32(), -2);
    EXPECT_EQ(in.u64(), 0x0102030405060708ULL);
    EXPECT_EQ(in.f32(), -1.25f);
    // Gives the four bytes as they are; read with f32 they would be 1.0.
    EXPECT_EQ(in.bits32(), 0x3F800000u);
    EXPECT_STREQ(in.str().Text(), "ab");
    EXPECT_EQ(in.remaining(), 0);
    // The 2 id bytes at the front of the body are not counted.
    EXPECT_EQ(in.consumed(), 1 + 2 + 4 + 4 + 8 + 4 + 4 + 4);
    EXPECT_FALSE(in.failed());
}

TEST(WireIn, AReadThatDoesNotFitFailsForGoodAndYieldsZeros)
{
    // Three bytes follow the id, one too few for a u32. After that failure remaining() is 0 too,
    // so a loop that runs until nothing is left will end.
    Body body(BodyWriter(1).u16(0x0102).u8(9));
    WireIn& in = body.in();
    EXPECT_EQ(in.u32(), 0u);
    EXPECT_TRUE(in.failed());
    // The bytes that are there are not read after a failure.
    EXPECT_EQ(in.u8(), 0);
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_TRUE(in.str().IsEmpty());
}

TEST(WireIn, ATextLongerThanTheRestAllocatesNothing)
{
    // The count promises 60000 bytes but only 4 follow, so it must be checked before memory is
    // taken for the text.
    Body body(BodyWriter(1).u16(60000).raw({ 'a', 'b', 'c' }).u8(4));
    WireIn& in = body.in();
    KString text = in.str();
    EXPECT_FALSE(text.IsAllocated());
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.u8(), 0);

    // An empty text allocates nothing either, but it is not a failure.
    Body empty(BodyWriter(1).u16(0));
    EXPECT_FALSE(empty.in().str().IsAllocated());
    EXPECT_FALSE(empty.in().failed());
}

TEST(WireIn, SkipStaysInsideTheBody)
{
    Body body(BodyWriter(1).u8(1).u8(2).u8(3));
    WireIn& in = body.in();
    in.skip(2);
    EXPECT_EQ(in.u8(), 3);
    in.skip(1);
    EXPECT_TRUE(in.failed());
}

TEST(WireFields, ARecordReadsEveryKindOfFieldInOrder)
{
    Body body(RecordBody());
    Record record;
    wire::read(record, body.in());
    EXPECT_FALSE(body.in().failed());
    EXPECT_EQ(body.in().remaining(), 0);
    EXPECT_STREQ(record.name.Text(), "\xC1\xD6");
    EXPECT_EQ(record.level, -3);
    EXPECT_EQ(record.code[2], 3);
    EXPECT_EQ(record.best.id, 9);
    EXPECT_EQ(record.best.power, 0.5f);
    ASSERT_EQ(record.stones.Count(), 2);
    EXPECT_EQ(record.stones[1].id, 5);
    EXPECT_EQ(record.stones[1].power, -2.0f);
    EXPECT_EQ(record.amount, 7.0f);
}

TEST(WireFields, ReadStartsFreshAndReadOverKeepsWhatTheWireLacks)
{
    Record record;
    record.local = 5;
    // Three stones are there before and two come from the wire. A count of 2 afterwards rules out
    // both appending, which would give 5, and leaving the third in place.
    record.stones.Push({ 1, 1 });
    record.stones.Push({ 2, 2 });
    record.stones.Push({ 3, 3 });
    Body over(RecordBody());
    wire::readOver(record, over.in());
    EXPECT_EQ(record.local, 5);
    EXPECT_EQ(record.stones.Count(), 2) << "a counted list is replaced";
    Body fresh(RecordBody());
    wire::read(record, fresh.in());
    EXPECT_EQ(record.local, 0);
}

TEST(WireFields, WritingGivesTheBytesTheServerWrites)
{
    Body body(RecordBody());
    Record record;
    wire::read(record, body.in());
    NetMessage message(1171);
    wire::write(message, record);
    // The dropped field's value is not kept on reading, so 0xFFFF cannot come back. It lies before
    // the 4 bytes of amount, at 6 and 5 from the end.
    Bytes expected = RecordBody();
    // The dropped field goes out as 0.
    expected[expected.size() - 6] = 0;
    expected[expected.size() - 5] = 0;
    EXPECT_EQ(Bytes(message.Data(), message.Data() + message.TotalSize()), expected);
}

TEST(WireFields, AHostileCountFailsBeforeReservingAnything)
{
    using Worlds = wire::Counted<uint32_t, Stone>;
    // The count claims over four billion stones with the bytes of only one behind it. It has to be
    // weighed against what is left before space is reserved, which the capacity of 0 shows.
    Body body(BodyWriter(1).u32(0xFFFFFFFF).u16(1).f32(1));
    Worlds worlds;
    wire::read(worlds, body.in());
    EXPECT_TRUE(body.in().failed());
    EXPECT_EQ(worlds.items.Capacity(), 0);

    Body fits(BodyWriter(1).u32(1).u16(1).f32(1));
    wire::read(worlds, fits.in());
    EXPECT_FALSE(fits.in().failed());
    EXPECT_EQ(worlds.items.Count(), 1);
}

TEST(WireFields, EveryPrefixOfARecordFailsWithoutReadingBeyondIt)
{
    Bytes full = RecordBody();
    // Starts at 2 so that the id is always whole; from there each shorter body of the 38 bytes
    // must fail, wherever in a field the cut falls.
    for (size_t length = 2; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        Body body(full, length);
        Record record;
        wire::read(record, body.in());
        EXPECT_TRUE(body.in().failed());
    }
}
