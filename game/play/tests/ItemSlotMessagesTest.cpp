// The item slot messages: full lists, gained, updated and lost items, stack
// counts, durability, swaps, wardrobe moves, equipment protection and the
// pet equipment.

#include "ItemTesting.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;
using namespace test_item;

namespace {

class ItemSlotMessages : public ItemFixture { };

// The slot in the food list, as the server's full list would leave it.
ItemInstance& PlaceIndexed(InGameState& play, int32_t slot, uint16_t itemId, uint8_t count = 1)
{
    // The record has to be in place first, because indexing reads the item in the slot to choose
    // its list and skips an empty slot.
    ItemInstance& item = PlaceItem(play, slot, itemId, count);
    // 1 adds the slot to its list, 0 takes it out. Indexing may raise a category event, and the
    // cases do not expect it in their traces, since it belongs to the setup.
    play.IndexItemSlot(slot, 1);
    return item;
}

void PlaceInWardrobe(InGameState& play, int32_t slot, uint16_t itemId, uint8_t count = 1)
{
    // Writes straight into the wardrobe array. Wardrobe slots are numbered apart from the item
    // slots and do not appear in the category lists.
    PlaceRecord(play.armoireSlots, slot, itemId, count);
}

void PlaceOnPet(InGameState& play, int32_t slot, uint16_t itemId)
{
    PlaceRecord(play.petEquipSlots, slot, itemId, 1);
}

// Copies the list into a standard vector, so that one EXPECT_EQ compares length, order and content
// and prints both sides on failure.
std::vector<uint8_t> Slots(const KArray<uint8_t>& list)
{
    return std::vector<uint8_t>(list.begin(), list.end());
}

// Builds a list message: the id, an optional leading byte, the number of records and then the
// records. 1194 has the leading byte, while 155 and 660 begin with the count.
Bytes ItemListBody(uint16_t id, const std::vector<WireItem>& items, std::optional<uint8_t> head = {})
{
    BodyWriter body(id);
    if (head)
        body.u8(*head);
    // The count is a single byte, so a list of more than 255 records would announce too few.
    body.u8(uint8_t(items.size()));
    for (const WireItem& item : items)
        WriteItem(body, item);
    return body;
}

} // namespace

// The table is built once and shared by the test that runs each case and the one that sweeps
// prefixes. It stands outside the unnamed namespace, so its name has external linkage.
const std::vector<HandlerCase>& ItemSlotCases()
{
    // Each case gives a name, the body, the events expected in order, a check of the state
    // afterwards and a setup that runs before the message. Trailing parts may be left out.
    static const std::vector<HandlerCase> cases = {
        /// 155
        { "155 with count 0 only empties the six lists", BodyWriter(155).u8(0), {},
          [](const InGameState& play) {
              for (const KArray<uint8_t>* list : { &play.foodItemSlots, &play.equipItemSlots, &play.materialItemSlots,
                                                   &play.questItemSlots, &play.cardItemSlots,
                                                   &play.equipSkillItemSlots })
                  EXPECT_TRUE(list->IsEmpty());
              // The message empties the lists but not the slots, so the potion is still there
              // while no list names it.
              ASSERT_NE(play.itemSlots[35], nullptr);
              EXPECT_EQ(play.itemSlots[35]->itemId, kPotion);
          },
          [](InGameState& play) {
              // One item for each of the six lists, so that every list has an entry to lose.
              PlaceIndexed(play, 35, kPotion);
              PlaceIndexed(play, 36, kOre);
              PlaceIndexed(play, 37, kCard);
              PlaceIndexed(play, 38, kQuestItem);
              PlaceIndexed(play, 39, kSkillBook);
              PlaceIndexed(play, 40, kSword);
          } },
        { "155 stores, indexes and raises per record; a slot of 250 or more is dropped",
          ItemListBody(155, { PlainWireItem(31, kPotion, 4), PlainWireItem(0, kSword, 1),
                              PlainWireItem(251, kOre, 2) }),
          { "91 (int 31)", "89 (int 31)", "90 (int 31)", "89 (int 0)", "90 (int 0)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.itemSlots[31]->itemId, kPotion);
              EXPECT_EQ(play.itemSlots[31]->count, 4);
              EXPECT_EQ(play.itemSlots[0]->itemId, kSword);
              // Slots the list does not name keep their items.
              ASSERT_NE(play.itemSlots[40], nullptr);
              // The ore was in the material list before. The message empties the lists and indexes
              // just the records it carries, so slot 40 keeps its item but is listed nowhere.
              EXPECT_EQ(play.itemSlots[40]->itemId, kOre);
              EXPECT_EQ(Slots(play.foodItemSlots), std::vector<uint8_t> { 31 });
              EXPECT_TRUE(play.materialItemSlots.IsEmpty());
              // Slots 31, 0 and 40. The record for slot 251 was dropped without spoiling the
              // records before it.
              EXPECT_EQ(CountFilled(play.itemSlots), 3);
          },
          [](InGameState& play) {
              PlaceIndexed(play, 40, kOre);
              // An item already in the slot, which the record for 31 has to replace.
              PlaceItem(play, 31, kSword);
          } },
        /// 1152
        { "1152 gains an item: category, gain, then the slot events",
          OneItemBody(1152, PlainWireItem(45, kPotion, 7)),
          { "91 (int 45)", "97 (int 45, int 7)", "89 (int 45)", "90 (int 45)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.itemSlots[45]->count, 7);
              // Slot 45 lies in the bags and is listed, with 91 raised ahead of the gain. The next
              // case fills slot 2, outside the bags, and has no category event.
              EXPECT_EQ(Slots(play.foodItemSlots), std::vector<uint8_t> { 45 });
          } },
        { "1152 replaces the record in the slot", OneItemBody(1152, PlainWireItem(2, kSword, 1)),
          { "97 (int 2, int 1)", "89 (int 2)", "90 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.itemSlots[2]->itemId, kSword); },
          [](InGameState& play) { PlaceItem(play, 2, kRobe); } },
        { "1152 for slot 252 is dropped", OneItemBody(1152, PlainWireItem(252, kPotion, 7)), {},
          [](const InGameState& play) { EXPECT_EQ(CountFilled(play.itemSlots), 0); } },
        /// 605
        { "605 re-reads the item, keeps its mark and moves it between the lists",
          OneItemBody(605, PlainWireItem(33, kOre, 4)),
          { "91 (int 33)", "93 (int 33)", "89 (int 33)", "90 (int 33)" },
          [](const InGameState& play) {
              const ItemInstance& item = *play.itemSlots[33];
              EXPECT_EQ(item.itemId, kOre);
              EXPECT_EQ(item.count, 4);
              // The mark was set on the old record and has to be carried over when the slot is
              // read afresh.
              EXPECT_EQ(item.marked, 1);
              // The potion became ore, so the slot must leave the food list, which raises 91, and
              // join the material list, which raises 93. Without the first step the food list
              // would still name slot 33.
              EXPECT_TRUE(play.foodItemSlots.IsEmpty());
              EXPECT_EQ(Slots(play.materialItemSlots), std::vector<uint8_t> { 33 });
          },
          [](InGameState& play) { PlaceIndexed(play, 33, kPotion, 9).marked = 1; } },
        { "605 for an empty slot is dropped", OneItemBody(605, PlainWireItem(33, kOre, 4)), {},
          [](const InGameState& play) { EXPECT_EQ(play.itemSlots[33], nullptr); } },
        /// 739
        { "739 reports the count before the item goes", BodyWriter(739).u32(77).u8(34),
          { "98 (int 34, int 9)", "91 (int 34)", "89 (int 34)", "90 (int 34)" },
          [](const InGameState& play) {
              // Event 98 carries the count of 9, so it has to be raised while the item still
              // exists. 89 and 90 follow once the slot is empty.
              EXPECT_EQ(play.itemSlots[34], nullptr);
              EXPECT_TRUE(play.foodItemSlots.IsEmpty());
          },
          [](InGameState& play) { PlaceIndexed(play, 34, kPotion, 9); } },
        { "739 for an empty slot is dropped", BodyWriter(739).u32(77).u8(34), {} },
        { "739 for slot 250 is dropped", BodyWriter(739).u32(77).u8(250), {} },
        /// 83
        { "83 with an unchanged count decreases by 0", BodyWriter(83).u8(36).u8(5),
          { "89 (int 36)", "90 (int 36)", "142 (int 36, int 0)" }, {},
          [](InGameState& play) { PlaceItem(play, 36, kPotion, 5); } },
        { "83 raising the count", BodyWriter(83).u8(36).u8(8),
          { "89 (int 36)", "90 (int 36)", "141 (int 36, int 3)" },
          [](const InGameState& play) { EXPECT_EQ(play.itemSlots[36]->count, 8); },
          [](InGameState& play) { PlaceItem(play, 36, kPotion, 5); } },
        { "83 lowering the count", BodyWriter(83).u8(36).u8(2),
          { "89 (int 36)", "90 (int 36)", "142 (int 36, int 3)" },
          [](const InGameState& play) { EXPECT_EQ(play.itemSlots[36]->count, 2); },
          [](InGameState& play) { PlaceItem(play, 36, kPotion, 5); } },
        { "83 for an empty slot is dropped", BodyWriter(83).u8(36).u8(2), {} },
        /// 1447
        { "1447 replaces both durabilities", BodyWriter(1447).u8(5).f32(12.5f).f32(90.0f),
          { "89 (int 5)", "90 (int 5)" },
          [](const InGameState& play) {
              // The durability comes first in the body and the highest durability second.
              // Different values make a mix-up visible.
              EXPECT_EQ(play.itemSlots[5]->durability, 12.5f);
              EXPECT_EQ(play.itemSlots[5]->maxDurability, 90.0f);
          },
          [](InGameState& play) { PlaceItem(play, 5, kSword); } },
        { "1447 for an empty slot is dropped", BodyWriter(1447).u8(5).f32(1).f32(2), {} },
        /// 29
        { "29 with a result raises only the failure", BodyWriter(29).u8(3).u8(31).u8(0),
          { "100 (int 31, int 3)" },
          [](const InGameState& play) {
              // A non-zero result means the move was refused. Both items stay where they were, and
              // 100 passes the first slot and the result.
              EXPECT_EQ(play.itemSlots[31]->itemId, kPotion);
              EXPECT_EQ(play.itemSlots[0]->itemId, kSword);
          },
          [](InGameState& play) {
              PlaceIndexed(play, 31, kPotion);
              PlaceItem(play, 0, kSword);
          } },
        { "29 swaps two items, renumbers and re-indexes them", BodyWriter(29).u8(0).u8(31).u8(0),
          { "91 (int 31)", "92 (int 31)", "90 (int 31)", "90 (int 0)", "89 (int 31)", "89 (int 0)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.itemSlots[31]->itemId, kSword);
              // Each record holds its own slot number, so moving the pointers is not enough; both
              // numbers must be rewritten.
              EXPECT_EQ(play.itemSlots[31]->slot, 31);
              EXPECT_EQ(play.itemSlots[0]->itemId, kPotion);
              EXPECT_EQ(play.itemSlots[0]->slot, 0);
              EXPECT_TRUE(play.foodItemSlots.IsEmpty());
              // The sword arrives in a bag slot and is listed. The potion goes to slot 0, outside
              // the bags, and drops out of the food list without joining another.
              EXPECT_EQ(Slots(play.equipItemSlots), std::vector<uint8_t> { 31 });
          },
          [](InGameState& play) {
              PlaceIndexed(play, 31, kPotion);
              PlaceItem(play, 0, kSword);
          } },
        { "29 carries an empty slot across", BodyWriter(29).u8(0).u8(31).u8(32),
          { "91 (int 31)", "91 (int 32)", "90 (int 31)", "90 (int 32)", "89 (int 31)", "89 (int 32)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.itemSlots[31], nullptr);
              EXPECT_EQ(play.itemSlots[32]->slot, 32);
              // The food list changes twice, once as 31 leaves and once as 32 joins, which is why
              // 91 appears for both slots.
              EXPECT_EQ(Slots(play.foodItemSlots), std::vector<uint8_t> { 32 });
          },
          [](InGameState& play) { PlaceIndexed(play, 31, kPotion); } },
        { "29 naming slot 250 is dropped", BodyWriter(29).u8(0).u8(31).u8(250), {},
          [](const InGameState& play) { EXPECT_NE(play.itemSlots[31], nullptr); },
          [](InGameState& play) { PlaceItem(play, 31, kPotion); } },
        /// 319
        { "319 between two item slots changes nothing", BodyWriter(319).u8(0).u8(0).u8(31).u8(0).u8(32), {},
          [](const InGameState& play) { EXPECT_NE(play.itemSlots[31], nullptr); },
          [](InGameState& play) { PlaceItem(play, 31, kPotion); } },
        { "319 with a result changes nothing", BodyWriter(319).u8(2).u8(0).u8(31).u8(1).u8(6), {},
          [](const InGameState& play) { EXPECT_NE(play.itemSlots[31], nullptr); },
          [](InGameState& play) { PlaceItem(play, 31, kPotion); } },
        { "319 into the wardrobe names the item slot going in", BodyWriter(319).u8(0).u8(0).u8(41).u8(1).u8(6),
          { "99 (int 41, int 3)", "90 (int 41)", "96 (int 6)" },
          [](const InGameState& play) {
              // After the result the body names the two ends, each as a kind and a slot, with 0
              // for the item slots and 1 for the wardrobe. Event 99 passes the slot and the count
              // of 3 of the item going in.
              EXPECT_EQ(play.itemSlots[41], nullptr);
              EXPECT_EQ(play.armoireSlots[6]->itemId, kRobe);
              EXPECT_EQ(play.armoireSlots[6]->slot, 6);
          },
          [](InGameState& play) { PlaceItem(play, 41, kRobe, 3); } },
        { "319 from an empty item slot brings the wardrobe item out silently",
          BodyWriter(319).u8(0).u8(0).u8(40).u8(1).u8(5), { "90 (int 40)", "96 (int 5)" },
          [](const InGameState& play) {
              // The message is written as a move from item slot 40 into the wardrobe, but the two
              // ends are exchanged. As 40 is empty, the robe comes out, and no 99 is raised
              // because nothing goes in.
              EXPECT_EQ(play.itemSlots[40]->itemId, kRobe);
              EXPECT_EQ(play.itemSlots[40]->slot, 40);
              EXPECT_EQ(play.armoireSlots[5], nullptr);
          },
          [](InGameState& play) { PlaceInWardrobe(play, 5, kRobe); } },
        { "319 out of the wardrobe names the item slot whose item goes in",
          BodyWriter(319).u8(0).u8(1).u8(7).u8(0).u8(42), { "99 (int 42, int 2)", "96 (int 7)", "90 (int 42)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.itemSlots[42]->itemId, kRobe);
              EXPECT_EQ(play.itemSlots[42]->slot, 42);
              // Both ends were filled, so the sword takes the robe's place. 99 names slot 42 with
              // its count of 2, although the message gives the wardrobe as the starting end.
              EXPECT_EQ(play.armoireSlots[7]->itemId, kSword);
              EXPECT_EQ(play.armoireSlots[7]->slot, 7);
          },
          [](InGameState& play) {
              PlaceInWardrobe(play, 7, kRobe);
              PlaceItem(play, 42, kSword, 2);
          } },
        { "319 within the wardrobe", BodyWriter(319).u8(0).u8(1).u8(8).u8(1).u8(9), { "96 (int 8)", "96 (int 9)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.armoireSlots[8], nullptr);
              EXPECT_EQ(play.armoireSlots[9]->slot, 9);
          },
          [](InGameState& play) { PlaceInWardrobe(play, 8, kRobe); } },
        { "319 to wardrobe slot 200 is ignored", BodyWriter(319).u8(0).u8(0).u8(41).u8(1).u8(200), {},
          [](const InGameState& play) { EXPECT_NE(play.itemSlots[41], nullptr); },
          [](InGameState& play) { PlaceItem(play, 41, kRobe, 3); } },
        /// 1194, 660
        { "1194 stores the wardrobe records below 200",
          ItemListBody(1194, { PlainWireItem(3, kRobe, 1), PlainWireItem(210, kSword, 1) }, 9), { "96 (int 3)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.armoireSlots[3]->itemId, kRobe);
              // The robe replaced the sword in slot 3, and the record for 210 was dropped because
              // the wardrobe slots end below 200.
              EXPECT_EQ(CountFilled(play.armoireSlots), 1);
          },
          [](InGameState& play) { PlaceInWardrobe(play, 3, kSword); } },
        { "660 stores the pet equipment below 50 and raises once",
          ItemListBody(660, { PlainWireItem(1, kSword, 1), PlainWireItem(60, kRobe, 1), PlainWireItem(4, kRobe, 1) }),
          { "874 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.petEquipSlots[1]->itemId, kSword);
              EXPECT_EQ(play.petEquipSlots[4]->itemId, kRobe);
              // Slot 60 is skipped and the record after it is still stored. 874 comes once for the
              // whole list, not once per item.
              EXPECT_EQ(CountFilled(play.petEquipSlots), 2);
          } },
        { "660 with count 0 still raises", BodyWriter(660).u8(0), { "874 ()" } },
        /// 1273, 900, 238
        { "1273 of an item slot", BodyWriter(1273).u8(1).u8(0).u8(5), { "868 (int 1, int 0, int 5)", "90 (int 5)" } },
        { "1273 of the wardrobe", BodyWriter(1273).u8(2).u8(1).u8(5), { "868 (int 2, int 1, int 5)", "96 (int 5)" } },
        { "900 passes the seconds left", BodyWriter(900).u8(1).u8(3).u8(6).u32(30),
          { "868 (int 1, int 3, int 6, int 30)", "96 (int 6)" } },
        { "238 of an item slot", BodyWriter(238).u8(0).u8(4), { "870 (int 0, int 4)", "90 (int 4)" } },
        /// 415
        { "415 with 14 reports 5 and moves nothing", BodyWriter(415).u8(14).u8(44).u8(2), { "873 (int 5, string \"\")" },
          [](const InGameState& play) {
              // Result 14 is reported as 5, while another result such as 9 is passed on unchanged.
              // Neither touches the slots.
              EXPECT_EQ(play.itemSlots[44]->itemId, kSword);
              EXPECT_EQ(play.petEquipSlots[2]->itemId, kRobe);
          },
          [](InGameState& play) {
              PlaceItem(play, 44, kSword);
              PlaceOnPet(play, 2, kRobe);
          } },
        { "415 with another result only reports it", BodyWriter(415).u8(9).u8(44).u8(2), { "873 (int 9, string \"\")" } },
        { "415 with 0 and an empty item slot takes the pet item off", BodyWriter(415).u8(0).u8(44).u8(2),
          { "874 ()", "90 (int 44)", "873 (int 7, string \"\")" },
          [](const InGameState& play) {
              // With result 0 the two slots are exchanged. An empty item slot means the pet's item
              // came off, reported as 7; a filled one means an item was put on, reported as 6.
              EXPECT_EQ(play.itemSlots[44]->itemId, kRobe);
              EXPECT_EQ(play.itemSlots[44]->slot, 44);
              EXPECT_EQ(play.petEquipSlots[2], nullptr);
          },
          [](InGameState& play) { PlaceOnPet(play, 2, kRobe); } },
        { "415 with 0 puts the item on the pet, binding it when equipping binds",
          BodyWriter(415).u8(0).u8(45).u8(3), { "874 ()", "90 (int 45)", "873 (int 6, string \"\")" },
          [](const InGameState& play) {
              EXPECT_EQ(play.itemSlots[45], nullptr);
              EXPECT_EQ(play.petEquipSlots[3]->slot, 3);
              // The sword was placed unbound and is bound by being put on the pet. The next case
              // does the same with the robe, which stays at 0.
              EXPECT_EQ(play.petEquipSlots[3]->bound, 1);
          },
          [](InGameState& play) { PlaceItem(play, 45, kSword); } },
        { "415 with 0 keeps the binding of items not bound by equipping", BodyWriter(415).u8(0).u8(45).u8(3),
          { "874 ()", "90 (int 45)", "873 (int 6, string \"\")" },
          [](const InGameState& play) { EXPECT_EQ(play.petEquipSlots[3]->bound, 0); },
          [](InGameState& play) { PlaceItem(play, 45, kRobe); } },
        { "415 with 0 naming pet slot 50 does nothing", BodyWriter(415).u8(0).u8(45).u8(50), {},
          [](const InGameState& play) { EXPECT_NE(play.itemSlots[45], nullptr); },
          [](InGameState& play) { PlaceItem(play, 45, kSword); } },
    };
    return cases;
}

TEST_F(ItemSlotMessages, EveryCaseOfTheItemSlotMessages)
{
    for (const HandlerCase& row : ItemSlotCases())
        Run(row);
}

TEST_F(ItemSlotMessages, EveryPrefixChangesNothingWithTheItemTableLoaded)
{
    // Reuses the same bodies cut short. The item table is loaded here, so an incomplete record
    // cannot be turned away merely because its item is unknown.
    SweepPrefixes(ItemSlotCases());
}

TEST_F(ItemSlotMessages, ProtectionEndingNowPassesZero)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The message carries the moment the protection ends, and the event passes that moment less
    // the server time. A fixed time makes the difference exact.
    services.serverTime = 1'700'000'000;
    Dispatch(BodyWriter(900).u8(1).u8(0).u8(6).u32(1'700'000'000));
    // Ten seconds in the past gives -10: the difference is passed on as it is, without being held
    // at zero.
    Dispatch(BodyWriter(900).u8(1).u8(0).u8(6).u32(1'699'999'990));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "868 (int 1, int 0, int 6, int 0)", "90 (int 6)",
                                                          "868 (int 1, int 0, int 6, int -10)", "90 (int 6)" }));
}

TEST_F(ItemSlotMessages, ListedItemsKeepTheirTimesAndLists)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The times in the record are taken relative to the server time, so the expected 3600 and 60
    // hold only with this value.
    services.serverTime = kWireItemServerTime;
    // Used with its default contents apart from the slot, so the variable parts, such as the embed
    // records, the effects and the signer, are read as well.
    WireItem full;
    full.slot = 50;
    Dispatch(ItemListBody(155, { full }));
    const ItemInstance& item = *play.itemSlots[50];
    EXPECT_EQ(item.expireTime, 3600);
    EXPECT_EQ(item.protectTime, 60);
    EXPECT_EQ(item.embedRecords.Count(), 2);
    EXPECT_EQ(item.randEffects.Count(), 2);
    EXPECT_STREQ(item.signer.Text(), "\xC1\xD6\xC7\xE0");
}

// The card list takes only cards that carry one; the skill book's list
// changes without an event; slots outside the bags are not listed.
TEST_F(ItemSlotMessages, TheCategoryListsFollowTheirRules)
{
    InGameState& play = GetInGameState();
    play.Enter();
    PlaceItem(play, 60, kCard);
    PlaceItem(play, 61, kBlankCard);
    PlaceItem(play, 62, kSkillBook);
    // 26 and 129 are the first and last slots that are listed. The potions in 25 and 130 lie just
    // outside, which is why the food list stays empty.
    PlaceItem(play, 26, kQuestItem);
    PlaceItem(play, 129, kOre);
    PlaceItem(play, 130, kPotion);
    PlaceItem(play, 25, kPotion);
    PlaceItem(play, 63, kUnknown);
    for (int32_t slot : { 60, 61, 62, 26, 129, 130, 25, 63 })
        play.IndexItemSlot(slot, 1);
    // Adding a slot twice leaves one entry and raises nothing further. The mode 2 and the empty
    // slot 64 below change nothing either.
    play.IndexItemSlot(60, 1);
    play.IndexItemSlot(60, 2);
    play.IndexItemSlot(64, 1);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "95 (int 60)", "94 (int 26)", "93 (int 129)" }));
    EXPECT_EQ(Slots(play.cardItemSlots), std::vector<uint8_t> { 60 });
    EXPECT_EQ(Slots(play.equipSkillItemSlots), std::vector<uint8_t> { 62 });
    EXPECT_TRUE(play.foodItemSlots.IsEmpty());

    services.trace.clear();
    // Leaves the skill book's list without an event, just as it joined it.
    play.IndexItemSlot(62, 0);
    play.IndexItemSlot(60, 0);
    // The slot is already gone from the card list, so there is no second 95. The blank card in 61
    // was not listed in the first place and is silent too.
    play.IndexItemSlot(60, 0);
    play.IndexItemSlot(61, 0);
    EXPECT_EQ(services.trace, std::vector<std::string> { "95 (int 60)" });
    EXPECT_TRUE(play.equipSkillItemSlots.IsEmpty());
    EXPECT_TRUE(play.cardItemSlots.IsEmpty());
}

TEST(ItemSlotMessagesOverTheConnection, AListSplitInsideAnItemFillsTheSlotsOnceWhole)
{
    PlayHarness harness(133);
    PutTestItemTable();
    const Bytes body = ItemListBody(155, { PlainWireItem(31, kPotion, 4), PlainWireItem(90, kOre, 20) });
    // The cut after 20 bytes falls inside a record. The callback runs between the two parts and
    // checks that nothing is handled until the frame is complete.
    harness.sendSplit(body, { 20 }, [&] {
        EXPECT_TRUE(harness.events().empty()) << "ran before the frame was whole";
        EXPECT_EQ(CountFilled(harness.play().itemSlots), 0);
    });
    // Each record is finished before the next begins: category event, then 89 and 90. A handler
    // started too early and run again would show its events twice.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "91 (int 31)", "89 (int 31)", "90 (int 31)", "93 (int 90)",
                                                            "89 (int 90)", "90 (int 90)" }));
    EXPECT_EQ(harness.play().itemSlots[90]->count, 20);
    harness.send(BodyWriter(739).u32(0).u8(31));
    EXPECT_EQ(harness.play().itemSlots[31], nullptr);
    EXPECT_EQ(harness.events().back(), "90 (int 31)");
    // This is a plain TEST without ItemFixture, so no fixture clears up after it and the item
    // table has to be freed by hand.
    ItemInfoSlots.clearAndFree();
}
