// The item and bag queries over the player's item slots.

#include "ItemTesting.h"

using namespace test_item;

namespace {

class ItemQueries : public ItemFixture {
protected:
    // Enters play with an own unit, which the slot queries need, and sets how many bank slots it
    // has beyond the basic ones.
    InGameState& EnterWithPlayer(int32_t bankCapacity = 0)
    {
        EnterWithOwnUnit(kOwnId)->SetInt(IBankCapacity, bankCapacity);
        return GetInGameState();
    }
    // The slots from first to last hold ore, each a full stack.
    void FillWithOre(int32_t first, int32_t last)
    {
        // Both ends are included. Full stacks leave the slots neither empty nor open to more of
        // the item.
        for (int32_t slot = first; slot <= last; ++slot)
            PlaceItem(GetInGameState(), slot, kOre, 20);
    }
};

} // namespace

TEST_F(ItemQueries, ABagOfTwelveOffersOnlyItsFirstTwelveSlots)
{
    InGameState& play = EnterWithPlayer();
    // Fills the whole base bag, so any room found below comes from the bag in slot 27, which owns
    // slots 70 to 89.
    FillWithOre(30, 49);
    PlaceItem(play, 27, kBag12);
    PlaceItem(play, 75, kPotion, 5);
    // Behind the usable part: neither counted nor free.
    PlaceItem(play, 85, kPotion, 1);

    // Slots 70 to 81 are usable and 75 is taken, which leaves 11. The five potions there have room
    // for 15 more, so the free room is 11 * 20 + 15 = 235.
    EXPECT_EQ(play.CountEmptyBagSlots(), 11);
    EXPECT_EQ(play.GetFreeRoomForItem(kPotion), 11 * 20 + 15);
    EXPECT_TRUE(play.IsSlotUsable(81));
    EXPECT_FALSE(play.IsSlotUsable(82));
    EXPECT_FALSE(play.IsBagEmpty(27));
    play.itemSlots[85].reset();
    EXPECT_FALSE(play.IsBagEmpty(27));
    play.itemSlots[75].reset();
    EXPECT_TRUE(play.IsBagEmpty(27));
    // Slot 89 lies behind the twelve usable slots, yet an item there keeps the bag from being
    // empty: that query looks at the full range of 20. Slots 25 and 30 hold no bag, so they give
    // false.
    play.itemSlots[89] = std::make_unique<ItemInstance>();
    EXPECT_FALSE(play.IsBagEmpty(27));
    EXPECT_FALSE(play.IsBagEmpty(30));
    EXPECT_FALSE(play.IsBagEmpty(25));
}

TEST_F(ItemQueries, FreeRoomCountsPartialStacksOnlyForItemsThatStack)
{
    InGameState& play = EnterWithPlayer();
    FillWithOre(30, 44);
    PlaceItem(play, 45, kPotion, 5);
    PlaceItem(play, 46, kPotion, 18);
    // Bag items without a bag record add no slots; a bag's items outside
    // the base bag count only while its bag item is there.
    PlaceItem(play, 28, kUnknown);
    PlaceItem(play, 60, kPotion, 1);

    // The partial stacks take 15 and 2 more, and slots 47 to 49 take 20 each. A sword does not
    // stack, so it gets just those three slots.
    EXPECT_EQ(play.GetFreeRoomForItem(kPotion), 15 + 2 + 60);
    EXPECT_EQ(play.GetFreeRoomForItem(kSword), 3);
    EXPECT_EQ(play.CountEmptyBagSlots(), 3);
    EXPECT_EQ(play.GetFreeRoomForItem(kUnknown), 0);

    // Opens slots 50 to 69. The potion in slot 60 now counts: 19 free slots of 20 plus 19 on its
    // stack, on top of the 77 from before.
    PlaceItem(play, 26, kBag20);
    EXPECT_EQ(play.CountEmptyBagSlots(), 3 + 19);
    EXPECT_EQ(play.GetFreeRoomForItem(kPotion), 15 + 2 + 60 + 19 * 20 + 19);
}

TEST_F(ItemQueries, CountsByTypeAddStacksAndCountsByClassCountSlots)
{
    InGameState& play = EnterWithPlayer();
    PlaceItem(play, 3, kPotion, 4);
    PlaceItem(play, 60, kPotion, 1);
    PlaceItem(play, 129, kPotion, 7);
    PlaceItem(play, 130, kPotion, 9);
    PlaceItem(play, 40, kCard, 2);
    PlaceItem(play, 41, kUnknown, 5);
    // 4 + 1 + 7 from slots 3, 60 and 129. Slot 60 counts although no bag is in place, unlike for
    // free room, and slot 130 is past the end of the range.
    EXPECT_EQ(play.CountBagItemsByType(589824), 12);
    // Three potion slots and the card, whatever their stack sizes.
    EXPECT_EQ(play.CountBagItemsByClass(9), 4);
    EXPECT_EQ(play.CountBagItemsByType(393216), 0);
    // An item without a known class must not be taken for class 0.
    EXPECT_EQ(play.CountBagItemsByClass(0), 0);
}

TEST_F(ItemQueries, SlotsAreUsableUpToTheBankCapacity)
{
    InGameState& play = GetInGameState();
    play.Enter();
    EXPECT_FALSE(play.IsSlotUsable(30)) << "without a player unit";

    EnterWithPlayer(0);
    PlaceItem(play, 29, kBag20);
    struct Row {
        int32_t slot;
        bool usable;
    };
    // Slots 110 to 129 are open through the bag in slot 29, while 50 to 69 lack one. The bank
    // starts at 130 and has 20 slots even at capacity 0.
    for (const Row& row : std::initializer_list<Row> { { -1, false }, { 0, true },   { 29, true },  { 49, true },
                                                        { 50, false }, { 69, false }, { 110, true }, { 129, true },
                                                        { 130, true }, { 140, true }, { 149, true }, { 150, false },
                                                        { 249, false }, { 250, false } })
        EXPECT_EQ(play.IsSlotUsable(row.slot), row.usable) << "slot " << row.slot;

    // 130 + 20 + 20 puts the first closed slot at 170. Capacity 120 would reach 270, but slots end
    // at 249.
    play.playerUnit->SetInt(IBankCapacity, 20);
    EXPECT_TRUE(play.IsSlotUsable(169));
    EXPECT_FALSE(play.IsSlotUsable(170));
    play.playerUnit->SetInt(IBankCapacity, 120);
    EXPECT_TRUE(play.IsSlotUsable(249));
    EXPECT_FALSE(play.IsSlotUsable(250));
}

TEST_F(ItemQueries, SlotsBelongToTheBagOfTheirRange)
{
    struct Row {
        int32_t slot;
        int32_t bag;
        bool inside;
    };
    // Bags sit in slots 26 to 29 and own 20 slots each from 50 on, so bag 27 starts at 50 + 20 =
    // 70. Other bag numbers own nothing.
    for (const Row& row : std::initializer_list<Row> { { 50, 26, true },   { 69, 26, true },  { 70, 26, false },
                                                        { 70, 27, true },   { 89, 27, true },  { 90, 28, true },
                                                        { 110, 29, true },  { 129, 29, true }, { 130, 29, false },
                                                        { 49, 26, false },  { 50, 25, false }, { 50, 30, false } })
        EXPECT_EQ(IsSlotInBag(row.slot, row.bag), row.inside) << row.slot << " in " << row.bag;
}

TEST_F(ItemQueries, EquipmentPositionsAndLocks)
{
    InGameState& play = EnterWithPlayer();
    PlaceItem(play, 40, kSword);
    PlaceItem(play, 41, kPotion);
    PlaceItem(play, 42, kRobe);
    PlaceItem(play, 43, kBag12);
    EXPECT_TRUE(play.CanEquipAt(40, 5));
    EXPECT_FALSE(play.CanEquipAt(40, 4));
    EXPECT_FALSE(play.CanEquipAt(41, 0));
    EXPECT_FALSE(play.CanEquipAt(44, 5));
    EXPECT_TRUE(play.IsBagWithCapacity(43));
    EXPECT_FALSE(play.IsBagWithCapacity(40));
    EXPECT_FALSE(play.IsBagWithCapacity(44));

    // Carried, the robe locks nothing; worn, it locks positions 2 and 3.
    EXPECT_FALSE(play.IsItemLocked(2));
    PlaceItem(play, 1, kRobe);
    // An unknown item among the worn ones must not disturb the search for locks.
    PlaceItem(play, 0, kUnknown);
    EXPECT_TRUE(play.IsItemLocked(2));
    EXPECT_TRUE(play.IsItemLocked(3));
    EXPECT_FALSE(play.IsItemLocked(4));

    // Wearing the robe needs one of the positions it locks free.
    EXPECT_TRUE(play.HasFreeLockedSlot(42));
    PlaceItem(play, 2, kSword);
    EXPECT_TRUE(play.HasFreeLockedSlot(42));
    PlaceItem(play, 3, kSword);
    EXPECT_FALSE(play.HasFreeLockedSlot(42));
    // The sword locks no position, so it passes even with 2 and 3 both taken.
    EXPECT_TRUE(play.HasFreeLockedSlot(40));
}
