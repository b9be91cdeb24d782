// The results of the item services: plain result rows, the repair, sign
// and synthesis codes, the revoke preview, the desire box and the shop
// lists.

#include "HandlerCases.h"
#include "ItemWireTesting.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// One entry as sent, nine bytes. On arrival its three fields become the three u32 values of a
// DesireBoxEntry, with the kind byte widened.
struct WireDesireBoxEntry {
    uint8_t kind;
    uint32_t a;
    uint32_t b;
};

// Writes the main list, the auxiliary list and the result byte, each list led by a one-byte count.
// Two empty lists still give two zero counts. A list may hold at most 255 entries, since a size of
// 256 would be written as 0.
Bytes DesireBoxQueryBody(const std::vector<WireDesireBoxEntry>& main, const std::vector<WireDesireBoxEntry>& auxiliary,
                         uint8_t result)
{
    BodyWriter body(888);
    for (const auto* list : { &main, &auxiliary }) {
        body.u8(uint8_t(list->size()));
        for (const WireDesireBoxEntry& entry : *list)
            body.u8(entry.kind).u32(entry.a).u32(entry.b);
    }
    body.u8(result);
    return body;
}

// Returns a vector so that one EXPECT_EQ compares all three values and prints them on a mismatch.
std::vector<uint32_t> DesireValues(const DesireBoxEntry& entry)
{
    return { entry.values[0], entry.values[1], entry.values[2] };
}

// The desire box as 888 leaves it: main entries 1..3, auxiliary 7 and 8,
// the last result 1.
void FillTestDesireBox(InGameState& play)
{
    // Emptied first, so the box holds exactly these entries whatever it held before.
    play.desireBoxMainItems.Empty();
    play.desireBoxAuxItems.Empty();
    // Each entry is built from its number, so its origin can be read off after a move: entry 2 is
    // { 2, 20, 200 } and entry 8 is { 8, 80, 800 }.
    for (uint32_t i = 1; i <= 3; ++i)
        play.desireBoxMainItems.Push(DesireBoxEntry { { i, i * 10, i * 100 } });
    for (uint32_t i = 7; i <= 8; ++i)
        play.desireBoxAuxItems.Push(DesireBoxEntry { { i, i * 10, i * 100 } });
    // The last result doubles as an index into the main list, so the next 1264 targets the second
    // entry, { 2, 20, 200 }.
    play.desireBoxResult = 1;
}

// Both times are 0, which a read stores unchanged, so the row does not depend on the clock. The
// other fields keep WireItem's defaults, which is where the expected signer and the count of 12
// come from.
WireItem RevokedWireItem(uint16_t itemId)
{
    WireItem item;
    item.slot = 0;
    item.itemId = itemId;
    item.expiry = 0;
    item.protection = 0;
    return item;
}

// Item id 0 stands for an empty item and selects event 157; a non-zero id gives 156.
Bytes RevokeUpdateBody(uint16_t itemId)
{
    BodyWriter body(910);
    WriteItem(body, RevokedWireItem(itemId));
    return body;
}

// One single-byte result row per id: the code passes as the event's int.
std::vector<HandlerCase> ItemByteResultCases()
{
    // The id picks the message and the event is the number expected in the trace; the argument
    // text is added below.
    struct ByteResult {
        const char* name;
        uint16_t id;
        const char* event;
    };
    const ByteResult results[] = {
        { "1008 special repair failed", 1008, "145" }, { "1183 enchant", 1183, "163" },
        { "795 decompose", 795, "164" },               { "1056 open socket", 1056, "153" },
        { "1087 trader goods", 1087, "119" },          { "331 disassemble", 331, "640" },
        { "1355 identify", 1355, "160" },              { "1079 unbind", 1079, "161" },
        { "156 lottery", 156, "652" },                 { "642 roll box", 642, "524" },
        { "1385 pet equipment level", 1385, "875" },
    };
    // The code 200 lies above 127 on purpose: read as a signed byte it would reach the event as
    // -56.
    std::vector<HandlerCase> cases;
    for (const ByteResult& result : results)
        cases.push_back({ result.name, BodyWriter(result.id).u8(200), { std::string(result.event) + " (int 200)" } });
    return cases;
}

} // namespace

// Each row holds a name, the message body and the exact events in order, then optionally a check
// of the state afterwards and a step that prepares the state beforehand. The preparation stands
// last in the row but has to run before the message is handled.
const std::vector<HandlerCase>& ItemOperationCases()
{
    // Built once, on the first call; later calls return the same table, so the reference stays
    // valid for the rest of the run.
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows = ItemByteResultCases();
        // Event arguments are signed ints: a u32 of 0xFFFFFFFF arrives as -1, while the u16 0xBEEF
        // widens to 48879. Rows with an empty event list assert that nothing fires.
        const std::vector<HandlerCase> more = {
            /// Plain rows with more fields or none
            { "1252 passes four bytes", BodyWriter(1252).u8(1).u8(2).u8(3).u8(4),
              { "146 (int 1, int 2, int 3, int 4)" } },
            { "922 a code and a u16", BodyWriter(922).u8(2).u16(0xBEEF), { "646 (int 2, int 48879)" } },
            { "916 three u32 as ints", BodyWriter(916).u32(1).u32(0xFFFFFFFF).u32(3),
              { "651 (int 1, int -1, int 3)" } },
            { "1431 a u32", BodyWriter(1431).u32(7), { "525 (int 7)" } },
            { "13 two u32", BodyWriter(13).u32(1).u32(2), { "526 (int 1, int 2)" } },
            { "542 without fields", BodyWriter(542), { "653 ()" } },
            { "1432 without fields", BodyWriter(1432), { "877 ()" } },
            { "63 without fields", BodyWriter(63), { "900 ()" } },
            { "740 without fields", BodyWriter(740), { "867 ()" } },
            { "303 without fields", BodyWriter(303), { "871 ()" } },
            { "69 reads its byte and passes nothing", BodyWriter(69).u8(9), { "872 ()" } },
            /// 602, 1043, 510
            { "602 code 0 fails without arguments", BodyWriter(602).u8(0), { "144 ()" } },
            { "602 code 1 repaired", BodyWriter(602).u8(1), { "143 ()" } },
            { "602 code 2 fails with 2", BodyWriter(602).u8(2), { "144 (int 2)" } },
            { "602 code 3 fires nothing", BodyWriter(602).u8(3), {} },
            { "1043 code 1 signed", BodyWriter(1043).u8(1), { "152 ()" } },
            { "1043 code 0 fires nothing", BodyWriter(1043).u8(0), {} },
            { "510 code 0 carries two ids", BodyWriter(510).u8(0).u16(5).u16(6), { "154 (int 0, int 5, int 6)" } },
            { "510 a non-zero code reads one byte", BodyWriter(510).u8(2), { "154 (int 2, int 0, int 0)" } },
            /// 910
            { "910 creates the revoke record", RevokeUpdateBody(4321), { "156 ()" },
              [](const InGameState& play) {
                  // Stops the check here if the record is missing, since the next lines
                  // dereference it. The row has no preparation step, so the message itself has to
                  // create the record.
                  ASSERT_NE(play.itemRevokeInfo, nullptr);
                  EXPECT_EQ(play.itemRevokeInfo->itemId, 4321);
                  EXPECT_EQ(play.itemRevokeInfo->signer, "\xC1\xD6\xC7\xE0");
              } },
            { "910 with an empty item keeps the record and its mark", RevokeUpdateBody(0), { "157 ()" },
              [](const InGameState& play) {
                  ASSERT_NE(play.itemRevokeInfo, nullptr);
                  EXPECT_EQ(play.itemRevokeInfo->itemId, 0);
                  // The message carries no mark, so the 1 shows that the existing record was read
                  // into and not replaced by a new one. Id 0 and count 12 do come from the message
                  // and overwrite the old values.
                  EXPECT_EQ(play.itemRevokeInfo->marked, 1);
                  EXPECT_EQ(play.itemRevokeInfo->count, 12);
              },
              [](InGameState& play) {
                  // An older record with another id and a mark, to tell overwritten fields from
                  // kept ones.
                  play.itemRevokeInfo = std::make_unique<ItemInstance>();
                  play.itemRevokeInfo->itemId = 99;
                  play.itemRevokeInfo->marked = 1;
              } },
            /// 888, 1264, 635
            { "888 replaces both lists in wire order",
              DesireBoxQueryBody({ { 1, 10, 100 }, { 2, 0xFFFFFFFF, 200 } }, { { 9, 90, 900 } }, 1),
              { "647 (int 1)" },
              [](const InGameState& play) {
                  // The box held three main and two auxiliary entries before, so counts of 2 and 1
                  // rule out appending.
                  ASSERT_EQ(play.desireBoxMainItems.Count(), 2);
                  EXPECT_EQ(DesireValues(play.desireBoxMainItems[0]), (std::vector<uint32_t> { 1, 10, 100 }));
                  // Stored values stay unsigned, unlike event arguments, where the same bits show
                  // as -1.
                  EXPECT_EQ(DesireValues(play.desireBoxMainItems[1]), (std::vector<uint32_t> { 2, 0xFFFFFFFF, 200 }));
                  ASSERT_EQ(play.desireBoxAuxItems.Count(), 1);
                  EXPECT_EQ(DesireValues(play.desireBoxAuxItems[0]), (std::vector<uint32_t> { 9, 90, 900 }));
                  EXPECT_EQ(play.desireBoxResult, 1);
              },
              FillTestDesireBox },
            { "888 with empty lists", DesireBoxQueryBody({}, {}, 0), { "647 (int 0)" },
              [](const InGameState& play) {
                  EXPECT_TRUE(play.desireBoxMainItems.IsEmpty());
                  EXPECT_TRUE(play.desireBoxAuxItems.IsEmpty());
              },
              FillTestDesireBox },
            { "1264 moves the last auxiliary entry onto the last result", BodyWriter(1264).u8(2),
              { "649 ()", "648 (int 2)" },
              [](const InGameState& play) {
                  // Still three entries: the move overwrites a main entry and does not insert one.
                  ASSERT_EQ(play.desireBoxMainItems.Count(), 3);
                  EXPECT_EQ(DesireValues(play.desireBoxMainItems[0]), (std::vector<uint32_t> { 1, 10, 100 }));
                  // The stored result 1 chooses the target, not the 2 in this message. The last
                  // auxiliary entry, 8, replaces { 2, 20, 200 } and leaves its own list, so 7
                  // remains.
                  EXPECT_EQ(DesireValues(play.desireBoxMainItems[1]), (std::vector<uint32_t> { 8, 80, 800 }));
                  ASSERT_EQ(play.desireBoxAuxItems.Count(), 1);
                  EXPECT_EQ(DesireValues(play.desireBoxAuxItems[0]), (std::vector<uint32_t> { 7, 70, 700 }));
                  // The new result is stored only after the old one has served as the index, ready
                  // for the next 1264. Storing it first would send entry 8 to index 2.
                  EXPECT_EQ(play.desireBoxResult, 2);
              },
              FillTestDesireBox },
            { "1264 without a result moves nothing", BodyWriter(1264).u8(0), { "649 ()", "648 (int 0)" },
              [](const InGameState& play) {
                  // Nothing is prepared, so the main list is empty and has no entry to overwrite.
                  // Both events still fire and the result is still stored.
                  EXPECT_TRUE(play.desireBoxMainItems.IsEmpty());
                  EXPECT_EQ(play.desireBoxResult, 0);
              } },
            { "1264 with a result beyond the main list moves nothing", BodyWriter(1264).u8(1),
              { "649 ()", "648 (int 1)" },
              [](const InGameState& play) {
                  // The auxiliary list keeps both entries: one must not be removed when there is
                  // no place to put it.
                  EXPECT_EQ(play.desireBoxAuxItems.Count(), 2);
                  EXPECT_EQ(DesireValues(play.desireBoxMainItems[2]), (std::vector<uint32_t> { 3, 30, 300 }));
              },
              [](InGameState& play) {
                  FillTestDesireBox(play);
                  // The first index outside the list: three entries have indexes 0 to 2.
                  play.desireBoxResult = 3;
              } },
            { "1264 without auxiliary entries moves nothing", BodyWriter(1264).u8(1), { "649 ()", "648 (int 1)" },
              [](const InGameState& play) {
                  // The index 1 is valid here, but with no auxiliary entry to take, the main entry
                  // keeps its value.
                  EXPECT_EQ(DesireValues(play.desireBoxMainItems[1]), (std::vector<uint32_t> { 2, 20, 200 }));
              },
              [](InGameState& play) {
                  FillTestDesireBox(play);
                  play.desireBoxAuxItems.Empty();
              } },
            { "635 empties the box", BodyWriter(635), { "650 ()" },
              [](const InGameState& play) {
                  EXPECT_TRUE(play.desireBoxMainItems.IsEmpty());
                  EXPECT_TRUE(play.desireBoxAuxItems.IsEmpty());
                  // 255 serves as no result. A list counted by one byte ends at index 254 at the
                  // latest, so a 1264 that follows finds no entry to overwrite.
                  EXPECT_EQ(play.desireBoxResult, 255);
              },
              FillTestDesireBox },
            /// 121
            { "121 stores the shop list under its NPC, replacing the older one",
              BodyWriter(121).u32(44).u8(3).u16(2).u16(100).u16(200), {},
              [](const InGameState& play) {
                  // The body is the NPC id as u32, a kind byte, a u16 count and then the item ids.
                  const ShopList* shop = play.shops.Find(44);
                  ASSERT_NE(shop, nullptr);
                  EXPECT_EQ(shop->npcId, 44u);
                  EXPECT_EQ(shop->kind, 3);
                  EXPECT_EQ(std::vector<uint16_t>(shop->itemIds.begin(), shop->itemIds.end()),
                            (std::vector<uint16_t> { 100, 200 }));
                  // Still two lists: 44 was replaced under its key and 45 was left alone.
                  EXPECT_EQ(play.shops.Count(), 2);
              },
              [](InGameState& play) {
                  ShopList older;
                  older.npcId = 44;
                  // Item 7 is missing from the new list, so it would show up if the ids were
                  // merged.
                  older.itemIds.Push(7);
                  play.shops.Set(44, older);
                  play.shops.Set(45, ShopList {});
              } },
        };
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    }();
    return cases;
}

namespace {

class ItemOperationResults : public PlayStateFixture { };

} // namespace

TEST_F(ItemOperationResults, EveryCase)
{
    // One test walks the whole table, so covering another message takes a new row and no new test.
    for (const HandlerCase& row : ItemOperationCases())
        Run(row);
}

TEST(ItemOperationResultsOnTheWire, DesireBoxQueryThenResultOverTheConnection)
{
    PlayHarness harness(31);
    harness.play().Enter();
    // Drops what Enter traced, so the comparison below sees just the events of the two messages.
    harness.services().trace.clear();
    // The 888 stores result 2, and the 1264 behind it uses that as its index. The last auxiliary
    // entry, { 8, 80, 800 }, thus replaces main entry 2, { 3, 30, 300 }, and the stored result
    // becomes 0.
    harness.sendFrames({ DesireBoxQueryBody({ { 1, 10, 100 }, { 2, 20, 200 }, { 3, 30, 300 } },
                                            { { 7, 70, 700 }, { 8, 80, 800 } }, 2),
                         BodyWriter(1264).u8(0) });
    // Compares the whole sequence, so the order across both messages counts too, with 649 ahead of
    // 648.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "647 (int 2)", "649 ()", "648 (int 0)" }));
    const InGameState& play = harness.play();
    ASSERT_EQ(play.desireBoxMainItems.Count(), 3);
    EXPECT_EQ(DesireValues(play.desireBoxMainItems[2]), (std::vector<uint32_t> { 8, 80, 800 }));
    EXPECT_EQ(play.desireBoxAuxItems.Count(), 1);
    EXPECT_EQ(play.desireBoxResult, 0);
}
