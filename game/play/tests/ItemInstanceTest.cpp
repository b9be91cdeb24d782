/*
 * Checks how one item is decoded from a message. A WireItem holds the values to send, ItemBody
 * writes them with a marker behind, and ReadItemInstance fills an ItemInstance from the resulting
 * bytes. The fixture sets the server clock first, because expiry and protection arrive as absolute
 * times and are stored as seconds left. The tests then cover full, empty, repeated, truncated and
 * overstated input, copying of a read item, and items nested in a counted list.
 */
#include "ItemInstance.h"

#include "ItemWireTesting.h"
#include "PlayTesting.h"
#include "WireFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using loopback::BodyWriter;
using loopback::Bytes;

// Must be the same base that WireItem's default times are built on: the default expiry is expected
// back as kServerTime + 3600 raw and 3600 seconds left.
constexpr int32_t kServerTime = kWireItemServerTime;

// A message carrying one item and then a trailing u16 marker.
Bytes ItemBody(const WireItem& item, uint16_t marker = 0xBEEF)
{
    // The body opens with the two-byte message id, so the length sums further down start at 2.
    BodyWriter body(1394);
    WriteItem(body, item);
    body.u16(marker);
    return body;
}

// Gives each test a stub service with a fixed clock, so the seconds-left results do not depend on
// when the test runs.
class ItemInstanceRead : public ::testing::Test {
protected:
    void SetUp() override { services.serverTime = kServerTime; }

    StubPlayServices services;
};

// A page of items, as the kit reads records that hold items.
struct Page {
    // Declaration order does not set the wire order; kWire does: the page byte, a one-byte item
    // count, then that many items.
    uint8_t page { 0 };
    KArray<ItemInstance> items;
    static constexpr auto kWire = wire::fields(&Page::page, wire::counted<uint8_t>(&Page::items));
};

// Reads the item and the marker behind it.
uint16_t ReadItemThenMarker(NetMessageReader& reader, ItemInstance& item)
{
    // Starts at 0 so that a failed read cannot pass for the expected marker. If the item read
    // takes one byte too few or too many, the marker comes out wrong, which pins the item's exact
    // length.
    uint16_t marker = 0;
    ArchiveU16(ReadItemInstance(reader, item), marker);
    return marker;
}

} // namespace

TEST_F(ItemInstanceRead, AHandMadeBodyFillsEveryField)
{
    ReceivedBody body(ItemBody(WireItem {}));
    ItemInstance item;
    EXPECT_EQ(ReadItemThenMarker(body.reader, item), 0xBEEF);
    EXPECT_FALSE(body.reader.HasOverrun());
    EXPECT_TRUE(body.reader.AtEnd());

    EXPECT_EQ(item.slot, 31);
    EXPECT_EQ(item.instId, 0x01020304u);
    EXPECT_EQ(item.itemId, 4321);
    EXPECT_EQ(item.count, 12);
    EXPECT_EQ(item.bound, 1);
    // Exact float comparison is fine here: 37.5, 80, 9.75, 1.5 and -2.25 all have exact binary
    // forms.
    EXPECT_EQ(item.durability, 37.5f);
    EXPECT_EQ(item.maxDurability, 80.0f);
    EXPECT_EQ(item.timeValue, 9.75f);
    EXPECT_EQ(item.expireTime, 3600);
    EXPECT_EQ(item.expireTimeRaw, kServerTime + 3600);
    EXPECT_EQ(item.level, 7);
    EXPECT_STREQ(item.signer.Text(), "\xC1\xD6\xC7\xE0");
    // Compares all six stones at once, so the zeros in the gaps are checked to stay in place and
    // not be packed together.
    EXPECT_EQ(std::vector<uint16_t>(std::begin(item.socketStones), std::end(item.socketStones)),
              (std::vector<uint16_t> { 101, 0, 103, 0, 0, 106 }));
    // The announced count is stored apart from the list, so both are checked.
    EXPECT_EQ(item.embedRecordCount, 2);
    ASSERT_EQ(item.embedRecords.Count(), 2);
    EXPECT_EQ(item.embedRecords[0].kind, 1);
    EXPECT_EQ(item.embedRecords[0].value, 500u);
    EXPECT_EQ(item.embedRecords[0].flag, 0);
    EXPECT_EQ(item.embedRecords[1].kind, 2);
    EXPECT_EQ(item.embedRecords[1].value, 70000u);
    EXPECT_EQ(item.embedRecords[1].flag, 1);
    EXPECT_EQ(item.socketCount, 4);
    EXPECT_EQ(item.randEffId, 77);
    EXPECT_EQ(item.randEffCount, 2);
    ASSERT_EQ(item.randEffects.Count(), 2);
    EXPECT_EQ(item.randEffects[0].effectId, 11);
    EXPECT_EQ(item.randEffects[0].value, 1.5f);
    EXPECT_EQ(item.randEffects[1].effectId, 12);
    EXPECT_EQ(item.randEffects[1].value, -2.25f);
    EXPECT_EQ(item.magic, 300);
    EXPECT_EQ(item.tMagicId, 5);
    EXPECT_EQ(item.tMagicValue, 0xCAFEF00Du);
    EXPECT_EQ(item.protectTime, 60);
    EXPECT_EQ(item.displayId, 808);
    // The mark is not part of the message; a fresh item keeps its 0.
    EXPECT_EQ(item.marked, 0);
}

// Positive times have the server time subtracted, while zero and negative values are stored
// unchanged. An expiry 90 seconds back therefore gives -90, and a sent -7 stays -7.
TEST_F(ItemInstanceRead, AbsoluteTimesBecomeSecondsLeftFromTheServerTime)
{
    struct Case {
        const char* name;
        int32_t expiry;
        int32_t protection;
        int32_t expireTime;
        int32_t protectTime;
    };
    const Case cases[] = {
        { "no limits", 0, 0, 0, 0 },
        { "already past", kServerTime - 90, kServerTime - 5, -90, -5 },
        { "exactly now", kServerTime, kServerTime, 0, 0 },
        { "negatives kept as sent", -7, -1, -7, -1 },
        { "ahead", kServerTime + 86400, kServerTime + 1, 86400, 1 },
    };
    for (const Case& c : cases) {
        WireItem wire;
        wire.expiry = c.expiry;
        wire.protection = c.protection;
        ReceivedBody body(ItemBody(wire));
        ItemInstance item;
        ReadItemInstance(body.reader, item);
        EXPECT_EQ(item.expireTime, c.expireTime) << c.name;
        EXPECT_EQ(item.protectTime, c.protectTime) << c.name;
        // The raw value must survive because seconds left are ambiguous: 0 means either no limit
        // or expiring right now, and only the raw time tells them apart.
        EXPECT_EQ(item.expireTimeRaw, c.expiry) << c.name;
    }
}

TEST_F(ItemInstanceRead, EmptyListsStillConsumeBothCountBytes)
{
    WireItem wire;
    // The count byte is written as given, not taken from the list, so both have to be cleared
    // together.
    wire.embedCount = 0;
    wire.embeds.clear();
    wire.randEffCount = 0;
    wire.effects.clear();
    // The two bytes of each value differ, so a skipped or doubled count byte would shift the read
    // and change the result.
    wire.magic = 0x1234;
    wire.displayId = 0x5678;
    ReceivedBody body(ItemBody(wire, 0x4321));
    ItemInstance item;
    EXPECT_EQ(ReadItemThenMarker(body.reader, item), 0x4321);
    EXPECT_FALSE(body.reader.HasOverrun());
    EXPECT_TRUE(item.embedRecords.IsEmpty());
    EXPECT_TRUE(item.randEffects.IsEmpty());
    EXPECT_EQ(item.socketCount, 4);
    EXPECT_EQ(item.randEffId, 77);
    EXPECT_EQ(item.magic, 0x1234);
    EXPECT_EQ(item.displayId, 0x5678);
}

TEST_F(ItemInstanceRead, ASecondReadReplacesTheListsAndTextButKeepsTheMark)
{
    WireItem first;
    first.embedCount = 3;
    first.embeds = { { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 } };
    ReceivedBody firstBody(ItemBody(first));
    ItemInstance item;
    ReadItemInstance(firstBody.reader, item);
    // Set by hand since no message carries it. It must outlive the next read into the same item.
    item.marked = 9;

    WireItem second;
    second.signer = "";
    second.embedCount = 1;
    second.embeds = { { 8, 88, 0 } };
    second.randEffCount = 0;
    second.effects.clear();
    ReceivedBody secondBody(ItemBody(second));
    ReadItemInstance(secondBody.reader, item);

    EXPECT_TRUE(item.signer.IsEmpty());
    // Appending would leave 3 + 1 = 4 records; one record shows that the old list was dropped.
    ASSERT_EQ(item.embedRecords.Count(), 1);
    EXPECT_EQ(item.embedRecords[0].kind, 8);
    EXPECT_EQ(item.embedRecords[0].value, 88u);
    EXPECT_TRUE(item.randEffects.IsEmpty());
    EXPECT_EQ(item.marked, 9);
}

TEST_F(ItemInstanceRead, AssignAndCopyTakeEveryFieldTheMarkIncluded)
{
    ReceivedBody body(ItemBody(WireItem {}));
    ItemInstance source;
    ReadItemInstance(body.reader, source);
    source.marked = 3;

    ItemInstance assigned;
    // Gives the target an old entry, so an Assign that appended would end with 3 records, not 2.
    assigned.embedRecords.Push({ 9, 9, 9 });
    assigned.Assign(source);
    ItemInstance copied(source);
    // Both ways of copying run through the same checks, so a field added to one but forgotten in
    // the other shows up.
    for (const ItemInstance* item : { &assigned, &copied }) {
        EXPECT_EQ(item->marked, 3);
        EXPECT_EQ(item->instId, source.instId);
        EXPECT_EQ(item->expireTime, source.expireTime);
        EXPECT_EQ(item->expireTimeRaw, source.expireTimeRaw);
        EXPECT_EQ(item->protectTime, source.protectTime);
        EXPECT_EQ(item->displayId, source.displayId);
        EXPECT_EQ(item->socketStones[5], 106);
        EXPECT_STREQ(item->signer.Text(), source.signer.Text());
        ASSERT_EQ(item->embedRecords.Count(), 2);
        EXPECT_EQ(item->embedRecords[1].value, 70000u);
        ASSERT_EQ(item->randEffects.Count(), 2);
        EXPECT_EQ(item->randEffects[1].value, -2.25f);
    }
    // Deep copies: the source's lists and text stay its own.
    assigned.embedRecords[0].value = 1;
    assigned.signer = "x";
    EXPECT_EQ(source.embedRecords[0].value, 500u);
    EXPECT_STREQ(source.signer.Text(), "\xC1\xD6\xC7\xE0");
}

TEST_F(ItemInstanceRead, AssigningARecordToItselfChangesNothing)
{
    ReceivedBody body(ItemBody(WireItem {}));
    ItemInstance item;
    ReadItemInstance(body.reader, item);
    item.marked = 1;
    ItemInstance& same = item;
    // Source and target are one object here. A copy that emptied its own lists first would have
    // nothing left to copy, and the two records and the signer would be lost.
    item.Assign(same);
    item = same;
    EXPECT_EQ(item.marked, 1);
    EXPECT_STREQ(item.signer.Text(), "\xC1\xD6\xC7\xE0");
    ASSERT_EQ(item.embedRecords.Count(), 2);
    EXPECT_EQ(item.embedRecords[1].value, 70000u);
    ASSERT_EQ(item.randEffects.Count(), 2);
}

TEST_F(ItemInstanceRead, EveryShorterBodyStopsAtItsEnd)
{
    Bytes full = ItemBody(WireItem {});
    // The item alone, without the marker behind it.
    size_t itemEnd = full.size() - 2;
    // Tries each cut from the bare message id up to one byte short of the item. An item has no
    // optional tail, so each of these must report an overrun, and the lists must not exceed the
    // two entries sent.
    for (size_t length = 2; length < itemEnd; ++length) {
        ReceivedBody body(full, length);
        ItemInstance item;
        ReadItemInstance(body.reader, item);
        EXPECT_TRUE(body.reader.HasOverrun()) << length;
        EXPECT_LE(item.embedRecords.Count(), 2) << length;
        EXPECT_LE(item.randEffects.Count(), 2) << length;
    }
    // The boundary case: consuming the very last byte is not an overrun.
    ReceivedBody exact(full, itemEnd);
    ItemInstance item;
    ReadItemInstance(exact.reader, item);
    EXPECT_FALSE(exact.reader.HasOverrun());
}

TEST_F(ItemInstanceRead, HostileCountsReserveOnlyWhatTheBodyCanHold)
{
    // 255 entries announced, one sent, and the body ends there.
    WireItem wire;
    wire.embedCount = 255;
    wire.embeds = { { 1, 2, 3 } };
    BodyWriter writer(1394);
    WriteItem(writer, wire);
    Bytes bytes = writer;
    // The offset just behind the one entry sent: id 2, slot 1, instId 4, itemId 2, count 1, bound
    // 1, three floats 12, expiry 4, level 1, signer length 2 plus text, six stones 12, embed count
    // 1, entry 6. With the four-byte default signer that makes 53.
    size_t embedsEnd = 2 + 1 + 4 + 2 + 1 + 1 + 4 * 3 + 4 + 1 + (2 + wire.signer.size()) + 12 + 1 + 6;
    ReceivedBody body(bytes, embedsEnd);
    ItemInstance item;
    ReadItemInstance(body.reader, item);
    EXPECT_TRUE(body.reader.HasOverrun());
    ASSERT_EQ(item.embedRecords.Count(), 1);
    EXPECT_EQ(item.embedRecords[0].value, 2u);
    // Room for the one entry that arrived plus the array's usual slack, not for the 255 announced.
    EXPECT_LE(item.embedRecords.Capacity(), 1 + KArray<EmbedTimesEntry>::kGrowthSlack);

    // A signer whose count runs past the body is not sized to that count.
    BodyWriter signerWriter(1394);
    // The fields in front of the signer, then a text length of 60000 with a single byte behind it.
    // The text must be left unallocated.
    signerWriter.u8(1).u32(2).u16(3).u8(4).u8(5).f32(0).f32(0).f32(0).i32(0).u8(6).u16(60000).u8('a');
    ReceivedBody signerBody(signerWriter);
    ItemInstance signed_;
    ReadItemInstance(signerBody.reader, signed_);
    EXPECT_TRUE(signerBody.reader.HasOverrun());
    EXPECT_FALSE(signed_.signer.IsAllocated());
}

TEST_F(ItemInstanceRead, ItemsReadInsideFieldListsAndCountedLists)
{
    WireItem second;
    second.slot = 40;
    BodyWriter writer(1394);
    writer.u8(3).u8(2);
    WriteItem(writer, WireItem {});
    WriteItem(writer, second);
    Bytes bytes = writer;
    ReceivedBody body(bytes);
    WireIn in(body.reader);
    Page page;
    wire::read(page, in);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.remaining(), 0);
    EXPECT_EQ(page.page, 3);
    ASSERT_EQ(page.items.Count(), 2);
    EXPECT_EQ(page.items[1].slot, 40);
    // The time conversion also applies to items read through a counted list.
    EXPECT_EQ(page.items[1].expireTime, 3600);

    // Cut inside the second item: the read fails.
    ReceivedBody cut(bytes, bytes.size() - 3);
    WireIn cutIn(cut.reader);
    // Reads into the page already filled above, so only the failure is checked and not what the
    // page holds afterwards.
    wire::read(page, cutIn);
    EXPECT_TRUE(cutIn.failed());
}
