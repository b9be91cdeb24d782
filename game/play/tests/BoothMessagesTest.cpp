// The booth messages: the own booth's acknowledgements and sales, the
// viewed booth's contents, entries and changes (with the re-query 975),
// and booth titles; one viewed booth over the connection.

#include "HandlerCases.h"
#include "ItemWireTesting.h"
#include "PartyTesting.h"
#include "PetWireTesting.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// Unsigned because it is written to the wire as a u32. InGameState's boothOwnerId is signed, with
// -1 for no viewed booth, hence the casts where the two meet.
constexpr uint32_t kViewedOwner = 50;

// Own entries: items of bag slots 31 and 32, the pet of slot 2.
void OwnBoothEntries(InGameState& play)
{
    // Two items and one pet: taking one item entry away leaves the other to identify, while taking
    // the pet empties its list.
    play.myBoothItems.Push(BoothSlotEntry { 31, 0, 1, 100 });
    play.myBoothItems.Push(BoothSlotEntry { 32, 0, 1, 200 });
    play.myBoothPets.Push(BoothSlotEntry { 2, 9, 0, 300 });
}

// The viewed booth of owner 50: items in booth slots 1 and 3, pets in 0
// and 4.
void ViewedBooth(InGameState& play)
{
    play.boothOwnerId = int32_t(kViewedOwner);
    play.boothTitle = "Shop";
    play.boothDesc = "Cheap";
    for (int32_t slot : { 1, 3 }) {
        StallItemInfo entry;
        entry.boothSlot = slot;
        // The ids follow from the slots, 11 and 13 here, and 21-style offsets for pets below: slot
        // 0 gives 20 and slot 4 gives 24. The updates in the rows use 90 and 33, so an entry that
        // was not overwritten is easy to spot.
        entry.item.itemId = uint16_t(10 + slot);
        play.stallItems.Push(entry);
    }
    for (int32_t slot : { 0, 4 }) {
        StallPetInfo entry;
        entry.boothSlot = slot;
        entry.pet.slotId = uint8_t(20 + slot);
        play.stallPets.Push(entry);
    }
}

// Booth slots in list order, not sorted, so a comparison checks both which entries exist and where
// they stand.
std::vector<int32_t> StallItemSlots(const InGameState& play)
{
    std::vector<int32_t> slots;
    for (const StallItemInfo& entry : play.stallItems)
        slots.push_back(entry.boothSlot);
    return slots;
}

// The pet counterpart; here the order matters most, because a changed pet moves to the end of the
// list.
std::vector<int32_t> StallPetSlots(const InGameState& play)
{
    std::vector<int32_t> slots;
    for (const StallPetInfo& entry : play.stallPets)
        slots.push_back(entry.boothSlot);
    return slots;
}

// Wire order of one stall item: booth slot, the item itself, price kind, price. Both the full
// booth contents and the single update use it, so the two messages share this layout.
void WriteStallItem(BodyWriter& body, uint8_t boothSlot, uint16_t itemId, uint8_t priceKind, uint32_t price)
{
    body.u8(boothSlot);
    WriteItem(body, PlainWireItem(40, itemId, 1));
    body.u8(priceKind).u32(price);
}

// Differs from an item by one byte after the pet's own data: the pet's slot id. The pet is written
// with default values, so the checks identify it by pet.slotId.
void WriteStallPet(BodyWriter& body, uint8_t boothSlot, uint8_t petSlotId, uint8_t priceKind, uint32_t price)
{
    body.u8(boothSlot);
    WritePet(body, WirePet {});
    body.u8(petSlotId).u8(priceKind).u32(price);
}

// The full contents: owner, item count and items, pet count and pets, title, description. Item
// slots go out as 5 and then 2, so a handler that sorted them would be noticed. The counts 2 and 1
// must match the number of entries written after them, or the reader would take the following
// bytes for something else.
Bytes BoothQueryBody()
{
    BodyWriter body(1394);
    body.u32(kViewedOwner).u8(2);
    WriteStallItem(body, 5, 77, 1, 1000);
    WriteStallItem(body, 2, 78, 0, 20);
    body.u8(1);
    WriteStallPet(body, 3, 6, 1, 9000);
    body.str("Shop").str("Cheap");
    return body;
}

// Message 425 carries the owner and a kind byte, then one entry without a count. Kind 0 is an
// item, 1 a pet and 2 the description text.
Bytes BoothItemUpdateBody(uint8_t boothSlot, uint16_t itemId)
{
    BodyWriter body(425);
    body.u32(kViewedOwner).u8(0);
    WriteStallItem(body, boothSlot, itemId, 1, 500);
    return body;
}

Bytes BoothPetUpdateBody(uint8_t boothSlot, uint8_t petSlotId)
{
    BodyWriter body(425);
    body.u32(kViewedOwner).u8(1);
    WriteStallPet(body, boothSlot, petSlotId, 0, 700);
    return body;
}

// What a dropped booth leaves behind. The owner goes back to -1 rather than 0, and texts and both
// lists are emptied together.
void ExpectNoViewedBooth(const InGameState& play)
{
    EXPECT_EQ(play.boothOwnerId, -1);
    EXPECT_EQ(play.boothTitle, "");
    EXPECT_EQ(play.boothDesc, "");
    EXPECT_TRUE(play.stallItems.IsEmpty());
    EXPECT_TRUE(play.stallPets.IsEmpty());
}

// In the acknowledgements 235, 669, 1177, 1003 and 231 the first byte is a result, and 0 means
// accepted. On a refusal the body ends there, so the handler must not read on. The first four
// still fire their event with the code, such as "706 (int 4)", whereas 231 fires nothing when its
// result is nonzero. Messages 45, 141, 615 and 828 do not follow this pattern of acceptance and
// payload.
std::vector<HandlerCase> OwnBoothCases()
{
    return {
        /// 235, 669, 1177
        { "235 opens with the title", BodyWriter(235).u8(0).str("Shop"), { "704 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.boothTitle, "Shop"); } },
        { "235 a refusal carries no title", BodyWriter(235).u8(3), { "704 (int 3)" },
          [](const InGameState& play) { EXPECT_EQ(play.boothTitle, "Old"); },
          [](InGameState& play) { play.boothTitle = "Old"; } },
        { "669 changes the title", BodyWriter(669).u8(0).str("New"), { "708 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.boothTitle, "New"); } },
        { "669 a refusal", BodyWriter(669).u8(1), { "708 (int 1)" } },
        { "1177 changes the description", BodyWriter(1177).u8(0).str("Cheap"), { "709 (int 0)" },
          [](const InGameState& play) {
              // The title is checked too, since a description written into the wrong text would
              // otherwise go unnoticed.
              EXPECT_EQ(play.boothDesc, "Cheap");
              EXPECT_EQ(play.boothTitle, "");
          } },
        { "1177 a refusal", BodyWriter(1177).u8(2), { "709 (int 2)" } },
        /// 744
        { "744 empties the own entries", BodyWriter(744), { "705 ()" },
          [](const InGameState& play) {
              EXPECT_TRUE(play.myBoothItems.IsEmpty());
              EXPECT_TRUE(play.myBoothPets.IsEmpty());
          },
          OwnBoothEntries },
        /// 1003
        { "1003 adds an item entry", BodyWriter(1003).u8(0).u8(0).u8(40).u8(1).u32(900), { "706 (int 0)" },
          [](const InGameState& play) {
              // After result 0 and kind 0 come slot 40, price kind 1 and price 900. The new entry
              // goes to the end, index 2 behind slots 31 and 32. The count is an ASSERT because
              // the next lines index into the list.
              ASSERT_EQ(play.myBoothItems.Count(), 3);
              EXPECT_EQ(play.myBoothItems[2].slot, 40);
              EXPECT_EQ(play.myBoothItems[2].priceKind, 1);
              EXPECT_EQ(play.myBoothItems[2].price, 900u);
          },
          OwnBoothEntries },
        { "1003 a second acknowledgement for the slot updates its entry",
          BodyWriter(1003).u8(0).u8(0).u8(31).u8(0).u32(150), { "706 (int 0)" },
          [](const InGameState& play) {
              // Slot 31 already has an entry priced 100, so the acknowledgement overwrites it in
              // place with 150. The count staying at 2 shows that a slot has one entry at most
              // here.
              ASSERT_EQ(play.myBoothItems.Count(), 2);
              EXPECT_EQ(play.myBoothItems[0].slot, 31);
              EXPECT_EQ(play.myBoothItems[0].priceKind, 0);
              EXPECT_EQ(play.myBoothItems[0].price, 150u);
          },
          OwnBoothEntries },
        { "1003 adds a pet entry with its value", BodyWriter(1003).u8(0).u8(1).u8(3).u8(7).u8(1).u32(4000),
          { "706 (int 0)" },
          [](const InGameState& play) {
              // A pet's body has one byte more than an item's, the 7 between slot and price kind,
              // kept as petValue. Reading it with the item layout would shift the price.
              ASSERT_EQ(play.myBoothPets.Count(), 2);
              EXPECT_EQ(play.myBoothPets[1].slot, 3);
              EXPECT_EQ(play.myBoothPets[1].petValue, 7);
              EXPECT_EQ(play.myBoothPets[1].price, 4000u);
          },
          OwnBoothEntries },
        { "1003 another kind reads no price", BodyWriter(1003).u8(0).u8(2).u8(3), { "706 (int 0)" },
          [](const InGameState& play) {
              // The body stops after the slot byte, so an unknown kind must not lead to a price
              // read. The event still fires with the result, and both lists keep their sizes.
              EXPECT_EQ(play.myBoothItems.Count(), 2);
              EXPECT_EQ(play.myBoothPets.Count(), 1);
          },
          OwnBoothEntries },
        { "1003 a refusal", BodyWriter(1003).u8(4), { "706 (int 4)" } },
        /// 231
        { "231 takes back an item entry", BodyWriter(231).u8(0).u8(0).u8(31), { "707 (int 0, int 0)" },
          [](const InGameState& play) {
              // The list closes up after the removal, so slot 32 is now at index 0.
              ASSERT_EQ(play.myBoothItems.Count(), 1);
              EXPECT_EQ(play.myBoothItems[0].slot, 32);
          },
          OwnBoothEntries },
        { "231 takes back a pet entry", BodyWriter(231).u8(0).u8(1).u8(2), { "707 (int 0, int 1)" },
          [](const InGameState& play) { EXPECT_TRUE(play.myBoothPets.IsEmpty()); }, OwnBoothEntries },
        { "231 for a slot without an entry", BodyWriter(231).u8(0).u8(0).u8(99), { "707 (int 0, int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.myBoothItems.Count(), 2); }, OwnBoothEntries },
        { "231 with a nonzero result changes nothing", BodyWriter(231).u8(1), {},
          [](const InGameState& play) { EXPECT_EQ(play.myBoothItems.Count(), 2); }, OwnBoothEntries },
        /// 45
        { "45 a sold-out item takes its entry", BodyWriter(45).u8(0).str("Lin").u32(7).u8(1).u32(500).u16(3).u8(31),
          { "717 (string \"Lin\", int 7, int 500, int 1, int 3)" },
          [](const InGameState& play) {
              // Bag slot 31, the last byte of the body, holds no item in this setup, so the entry
              // counts as sold out and goes. The event does not follow the wire order: the body
              // has 1 before 500, the trace has 500 before 1, and the bag slot is not passed on.
              ASSERT_EQ(play.myBoothItems.Count(), 1);
              EXPECT_EQ(play.myBoothItems[0].slot, 32);
          },
          OwnBoothEntries },
        { "45 part of a stack sold keeps the entry",
          BodyWriter(45).u8(0).str("Lin").u32(7).u8(1).u32(500).u16(3).u8(31),
          { "717 (string \"Lin\", int 7, int 500, int 1, int 3)" },
          [](const InGameState& play) { EXPECT_EQ(play.myBoothItems.Count(), 2); },
          [](InGameState& play) {
              // Same body as the row before; the one difference is an item still lying in bag slot
              // 31. That remaining item is what makes the handler keep the entry, so the decision
              // rests on the bag and not on the message.
              OwnBoothEntries(play);
              play.itemSlots[31] = std::make_unique<ItemInstance>();
          } },
        { "45 a sold pet takes its entry", BodyWriter(45).u8(1).str("Lin").u8(0).u32(800).str("Pup").u8(2),
          { "718 (string \"Lin\", int 800, int 0, string \"Pup\")" },
          [](const InGameState& play) { EXPECT_TRUE(play.myBoothPets.IsEmpty()); }, OwnBoothEntries },
        { "45 another kind fires nothing", BodyWriter(45).u8(2), {} },
        /// 141, 615, 828
        { "141 passes the result", BodyWriter(141).u8(1), { "716 (int 1)" } },
        { "615 passes the code and the text", BodyWriter(615).u8(2).str("hi"), { "719 (int 2, string \"hi\")" } },
        { "828 passes the code", BodyWriter(828).u8(2), { "719 (int 2)" } },
    };
}

// Rows for the booth being looked at. Notice 336 holds owner, kind, and for items and pets a
// change byte. Change 0 adds the slot and is answered with a 975 query naming owner, kind and
// slot; change 1 removes that slot's entry, with an event just when there was one. Kind 2, a
// changed text, queries without a slot, and kind 3 drops the booth. The last field of a row lists
// the messages expected to be sent back.
std::vector<HandlerCase> ViewedBoothCases()
{
    return {
        /// 1394
        { "1394 replaces the viewed booth", BoothQueryBody(), { "710 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.boothOwnerId, int32_t(kViewedOwner));
              // Slots 1 and 3 of the earlier booth are gone. Had the contents been merged, the
              // list would read 1, 3, 5, 2.
              EXPECT_EQ(StallItemSlots(play), (std::vector<int32_t> { 5, 2 }));
              EXPECT_EQ(play.stallItems[0].item.itemId, 77);
              EXPECT_EQ(play.stallItems[0].priceKind, 1);
              EXPECT_EQ(play.stallItems[0].price, 1000u);
              EXPECT_EQ(StallPetSlots(play), (std::vector<int32_t> { 3 }));
              EXPECT_EQ(play.stallPets[0].pet.slotId, 6);
              EXPECT_EQ(play.stallPets[0].price, 9000u);
              EXPECT_EQ(play.boothTitle, "Shop");
              EXPECT_EQ(play.boothDesc, "Cheap");
          },
          [](InGameState& play) {
              // Begins with a different booth already open, owner 4 and title "Other", so that
              // each of these has to be overwritten.
              ViewedBooth(play);
              play.boothOwnerId = 4;
              play.boothTitle = "Other";
          } },
        /// 425
        { "425 adds an item", BoothItemUpdateBody(2, 90), { "713 ()" },
          [](const InGameState& play) { EXPECT_EQ(StallItemSlots(play), (std::vector<int32_t> { 1, 3, 2 })); },
          ViewedBooth },
        { "425 updates an item in place", BoothItemUpdateBody(1, 90), { "713 ()" },
          [](const InGameState& play) {
              // Slot 1 keeps its place at the front while its content changes from item 11 to item
              // 90.
              EXPECT_EQ(StallItemSlots(play), (std::vector<int32_t> { 1, 3 }));
              EXPECT_EQ(play.stallItems[0].item.itemId, 90);
              EXPECT_EQ(play.stallItems[0].price, 500u);
          },
          ViewedBooth },
        { "425 puts a changed pet last", BoothPetUpdateBody(0, 33), { "715 ()" },
          [](const InGameState& play) {
              // Unlike an item, a changed pet is taken out and put in again at the end: slots 0, 4
              // become 4, 0, and the new pet is at index 1. Code that remembers positions in
              // stallPets cannot rely on them after this message.
              EXPECT_EQ(StallPetSlots(play), (std::vector<int32_t> { 4, 0 }));
              EXPECT_EQ(play.stallPets[1].pet.slotId, 33);
          },
          ViewedBooth },
        { "425 changes the description", BodyWriter(425).u32(kViewedOwner).u8(2).str("New"), { "712 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.boothDesc, "New"); }, ViewedBooth },
        { "425 another kind still takes the owner", BodyWriter(425).u32(61).u8(7), {},
          [](const InGameState& play) {
              // The owner is stored before the kind is looked at, so even kind 7, which changes no
              // entries and fires no event, moves it from 50 to 61.
              EXPECT_EQ(play.boothOwnerId, 61);
              EXPECT_EQ(play.stallItems.Count(), 2);
          },
          ViewedBooth },
        /// 336
        { "336 for another owner is ignored whole", BodyWriter(336).u32(99).u8(3), {},
          [](const InGameState& play) {
              // Kind 3 would close the booth if the owner matched. With 99 against 50 the notice
              // is dropped instead; 336 compares the owner, where 425 simply takes it over.
              EXPECT_EQ(play.boothOwnerId, int32_t(kViewedOwner));
              EXPECT_EQ(play.stallItems.Count(), 2);
          },
          ViewedBooth },
        { "336 a changed item is asked for again", BodyWriter(336).u32(kViewedOwner).u8(0).u8(0).u8(3), {}, {},
          ViewedBooth, { BodyWriter(975).u32(kViewedOwner).u8(0).u8(3) } },
        { "336 a changed pet is asked for again", BodyWriter(336).u32(kViewedOwner).u8(1).u8(0).u8(4), {}, {},
          ViewedBooth, { BodyWriter(975).u32(kViewedOwner).u8(1).u8(4) } },
        { "336 a gone item goes", BodyWriter(336).u32(kViewedOwner).u8(0).u8(1).u8(3), { "713 ()" },
          [](const InGameState& play) { EXPECT_EQ(StallItemSlots(play), (std::vector<int32_t> { 1 })); },
          ViewedBooth },
        { "336 a gone pet goes", BodyWriter(336).u32(kViewedOwner).u8(1).u8(1).u8(0), { "715 ()" },
          [](const InGameState& play) { EXPECT_EQ(StallPetSlots(play), (std::vector<int32_t> { 4 })); },
          ViewedBooth },
        { "336 a gone entry the booth lacks", BodyWriter(336).u32(kViewedOwner).u8(0).u8(1).u8(2), {},
          [](const InGameState& play) { EXPECT_EQ(play.stallItems.Count(), 2); }, ViewedBooth },
        { "336 another change reads no slot", BodyWriter(336).u32(kViewedOwner).u8(0).u8(2), {}, {}, ViewedBooth },
        { "336 a changed text is asked for again", BodyWriter(336).u32(kViewedOwner).u8(2), {}, {}, ViewedBooth,
          { BodyWriter(975).u32(kViewedOwner).u8(2) } },
        { "336 a closed booth is dropped", BodyWriter(336).u32(kViewedOwner).u8(3), { "714 (int 50)" },
          ExpectNoViewedBooth, ViewedBooth },
        { "336 another kind does nothing", BodyWriter(336).u32(kViewedOwner).u8(4), {},
          [](const InGameState& play) { EXPECT_EQ(play.boothTitle, "Shop"); }, ViewedBooth },
        /// 892
        { "892 a booth seen for the first time is filed quietly", BodyWriter(892).u32(61).str("Tea"), {},
          [](const InGameState& play) {
              // Owner 61 is not in the list yet, so it is added behind 60 with value 0 and no
              // event is fired.
              ASSERT_EQ(play.booths.Count(), 2);
              EXPECT_EQ(play.booths[1].ownerId, 61u);
              EXPECT_EQ(play.booths[1].title, "Tea");
              EXPECT_EQ(play.booths[1].value, 0);
          },
          [](InGameState& play) { play.booths.Push(BoothInfo { 60, "Rice", 3 }); } },
        { "892 a known booth's new title", BodyWriter(892).u32(60).str("Tea"), { "711 (int 60)" },
          [](const InGameState& play) {
              // Owner 60 is known: the title is replaced in its existing entry, the value 3
              // survives, and this time 711 is fired with the owner's id.
              ASSERT_EQ(play.booths.Count(), 1);
              EXPECT_EQ(play.booths[0].title, "Tea");
              EXPECT_EQ(play.booths[0].value, 3);
          },
          [](InGameState& play) { play.booths.Push(BoothInfo { 60, "Rice", 3 }); } },
    };
}

// Adds nothing to PartyFixture beyond the suite name.
class BoothMessages : public PartyFixture { };

} // namespace

// One table, built on the first call: the own booth's rows first, the viewed booth's after them.
const std::vector<HandlerCase>& BoothCases()
{
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows = OwnBoothCases();
        // Kept in a variable because insert needs begin and end of the same vector; two separate
        // calls would give iterators into two different ones.
        std::vector<HandlerCase> viewed = ViewedBoothCases();
        rows.insert(rows.end(), viewed.begin(), viewed.end());
        return rows;
    }();
    return cases;
}

TEST_F(BoothMessages, EveryCase)
{
    for (const HandlerCase& row : BoothCases())
        Run(row);
}

// Title message 892 when the sender is the player, whose id appears as 7 in the trace. The setups
// go through Own, which the shared table's rows do not use. The last row is the counterexample: a
// title from owner 8 leaves boothTitle alone and, being a first sighting, fires nothing.
TEST_F(BoothMessages, TheOwnBoothsTitle)
{
    const std::vector<HandlerCase> rows = {
        { "with its entry among the booths seen", BodyWriter(892).u32(kOwnId).str("Mine"),
          { "711 (int 7)", "711 (int 7)" },
          [](const InGameState& play) {
              // Two things happen, which is why 711 is expected twice: the shown title changes,
              // and so does the known entry in the list of booths.
              EXPECT_EQ(play.boothTitle, "Mine");
              ASSERT_EQ(play.booths.Count(), 1);
              EXPECT_EQ(play.booths[0].title, "Mine");
          },
          Own([](InGameState& play) { play.booths.Push(BoothInfo { kOwnId, "Old", 0 }); }) },
        { "without one", BodyWriter(892).u32(kOwnId).str("Mine"), { "711 (int 7)" },
          [](const InGameState& play) {
              // Without an entry there is a single 711, for the shown title; the booth itself is
              // filed quietly, as with a stranger's first title.
              EXPECT_EQ(play.boothTitle, "Mine");
              ASSERT_EQ(play.booths.Count(), 1);
              EXPECT_EQ(play.booths[0].ownerId, kOwnId);
          },
          Own() },
        { "another's title leaves the shown one", BodyWriter(892).u32(8).str("Tea"), {},
          [](const InGameState& play) { EXPECT_EQ(play.boothTitle, "Mine"); },
          Own([](InGameState& play) { play.boothTitle = "Mine"; }) },
    };
    for (const HandlerCase& row : rows)
        Run(row);
}

// Plays the whole exchange against the harness's server: contents arrive, an entry is reported as
// changed, the client asks for it, and the answer updates the list.
TEST(BoothMessagesOnTheWire, AViewedBoothAsksForAChangedEntry)
{
    PlayHarness harness(141);
    // The event list compared below is exact, so the trace starts empty here.
    harness.services().trace.clear();
    harness.send(BoothQueryBody());
    // Reports the item in booth slot 2 as changed, without saying how; the new data has to be
    // asked for.
    harness.send(BodyWriter(336).u32(kViewedOwner).u8(0).u8(0).u8(2));
    harness.tick();
    // The query repeats owner, kind and slot but leaves out the notice's change byte.
    harness.server().expect(975).u32(kViewedOwner).u8(0).u8(2);
    harness.send(BoothItemUpdateBody(2, 91));
    // One event for the contents and one for the update. The notice in between adds none, as its
    // only effect is the query.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "710 ()", "713 ()" }));
    const InGameState& play = harness.play();
    // Slot 2 stays second behind slot 5. Its item goes from 78 to 91 and its price from 20 to 500.
    EXPECT_EQ(StallItemSlots(play), (std::vector<int32_t> { 5, 2 }));
    EXPECT_EQ(play.stallItems[1].item.itemId, 91);
    EXPECT_EQ(play.stallItems[1].price, 500u);
}
