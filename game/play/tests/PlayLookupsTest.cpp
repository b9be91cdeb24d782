// The lookups in the play state's lists, the orderings of units and booths
// by distance, the targeting pick filter, the loot mark refresh and the
// console words test_action and add_node.

#include "UnitViewTesting.h"

#include "PlayLookups.h"

namespace {

// Fills the play state's lists by hand and checks what the lookups return for present, missing,
// repeated and out-of-range keys, then how units and booths are ordered by distance. Later tests
// spawn units on the fixture's level to exercise the pick filter and the loot mark, and the last
// one ends with the two console values. Tests that need distances to the player or a pick filter
// first enter play with an own unit.
class PlayLookups : public UnitViewFixture { };

PetInfo Pet(uint8_t slotId, uint8_t cState = 0)
{
    PetInfo pet;
    pet.slotId = slotId;
    pet.cState = cState;
    return pet;
}

BoothInfo Booth(uint32_t ownerId)
{
    BoothInfo booth;
    booth.ownerId = ownerId;
    return booth;
}

std::vector<uint32_t> Owners(const KArray<BoothInfo>& booths)
{
    std::vector<uint32_t> owners;
    for (const BoothInfo& booth : booths)
        owners.push_back(booth.ownerId);
    return owners;
}

} // namespace

TEST_F(PlayLookups, PetsAreFoundByIndexAndSlot)
{
    InGameState& play = GetInGameState();
    play.Enter();
    EXPECT_FALSE(play.HasSummonedPet());
    play.pets.Push(Pet(4));
    play.pets.Push(Pet(9, 1));
    // With two pets held, -1 and 2 lie just outside the valid indexes and must answer slot -1.
    const struct {
        int32_t index;
        int32_t slotId;
        bool valid;
    } rows[] = { { -1, -1, false }, { 0, 4, true }, { 1, 9, true }, { 2, -1, false } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(play.GetPetSlotId(row.index), row.slotId);
        EXPECT_EQ(play.IsValidPetIndex(row.index), row.valid);
    }
    EXPECT_TRUE(play.HasSummonedPet());
    EXPECT_TRUE(play.HasPetInSlot(9));
    EXPECT_FALSE(play.HasPetInSlot(5));
    // A cState of 1 counts as summoned; 0 and 2 do not, so the test is for that value and not for
    // nonzero.
    play.pets[1].cState = 2;
    EXPECT_FALSE(play.HasSummonedPet());
}

TEST_F(PlayLookups, ListLookupsAnswerTheFirstMatch)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // Key 3 is stored at 0 and 2, and the lookup must answer 0.
    for (uint8_t key : { 3, 7, 3 })
        play.soulStates.Push(SoulStateEntry { key });
    EXPECT_EQ(play.FindSoulState(3), 0);
    EXPECT_EQ(play.FindSoulState(7), 1);
    EXPECT_EQ(play.FindSoulState(8), -1);

    play.stallItems.Push(StallItemInfo { 5 });
    play.stallPets.Push(StallPetInfo { 2 });
    play.stallPets.Push(StallPetInfo { 300 });
    play.myBoothItems.Push(BoothSlotEntry { 11 });
    play.myBoothPets.Push(BoothSlotEntry { 1 });
    play.myBoothPets.Push(BoothSlotEntry { 2 });
    EXPECT_EQ(play.FindStallItem(5), 0);
    EXPECT_EQ(play.FindStallItem(6), -1);
    EXPECT_EQ(play.FindStallPet(300), 1);
    // 300 cut to one byte is 44, so a match here would mean the slot id had been narrowed.
    EXPECT_EQ(play.FindStallPet(44), -1);
    EXPECT_EQ(play.FindBoothItemSlot(11), 0);
    // 1 is held in the pet list only; the item lookup must not find it.
    EXPECT_EQ(play.FindBoothItemSlot(1), -1);
    EXPECT_EQ(play.FindBoothPetSlot(2), 1);

    play.booths.Push(Booth(70));
    play.booths.Push(Booth(71));
    EXPECT_EQ(play.FindBooth(71), &play.booths[1]);
    EXPECT_EQ(play.FindBooth(72), nullptr);

    play.achievements.Push(AchievementInfo { 500 });
    play.achievements.Push(AchievementInfo { 501 });
    play.achievementCounters.Push(AchievementInfo { 501 });
    EXPECT_EQ(play.FindAchievement(501), &play.achievements[1]);
    EXPECT_EQ(play.FindAchievement(502), nullptr);
    EXPECT_EQ(play.FindAchievementCounter(501), &play.achievementCounters[0]);
    EXPECT_EQ(play.FindAchievementCounter(500), nullptr);
    EXPECT_EQ(play.GetAchievementId(1), 501);
    // An index outside the list answers 0, so callers cannot tell it from a stored id of 0.
    EXPECT_EQ(play.GetAchievementId(2), 0);
    EXPECT_EQ(play.GetAchievementId(-1), 0);
}

TEST_F(PlayLookups, AUnitsIconEntryIsRemovedOnceAndAMissingOneChangesNothing)
{
    InGameState& play = GetInGameState();
    play.Enter();
    for (uint32_t unitId : { 40u, 41u, 40u }) {
        UnitVipIconEntry entry;
        entry.unitId = unitId;
        entry.icons.Push(UnitVipIcon { 1, 2, 0 });
        play.unitVipIcons.Push(entry);
    }
    EXPECT_EQ(play.FindUnitEntry(41), &play.unitVipIcons[1]);
    play.RemoveUnitEntry(99);
    EXPECT_EQ(play.unitVipIcons.Count(), 3);
    // Of the entries 40, 41, 40 only the first goes. The others move down in order, which puts the
    // second 40 at index 1.
    play.RemoveUnitEntry(40);
    ASSERT_EQ(play.unitVipIcons.Count(), 2);
    EXPECT_EQ(play.unitVipIcons[0].unitId, 41u);
    EXPECT_EQ(play.FindUnitEntry(40), &play.unitVipIcons[1]);
}

TEST_F(PlayLookups, UnitsSortNearestFirstFromTheReferencePoint)
{
    KArray<KUnit*> units;
    for (uint32_t unitId : { 50u, 51u, 52u }) {
        units.Push(Spawn(unitId));
    }
    // The distances from the origin are 9, 3 and 5, each along a different axis, so the spawn
    // order is not the sorted order.
    units[0]->location = { 0, 0, 9 };
    units[1]->location = { 0, 3, 0 };
    units[2]->location = { 5, 0, 0 };
    UnitSortReferencePoint() = { 0, 0, 0 };
    SortUnitsByDistance(units);
    EXPECT_EQ(units[0]->unitId, 51u);
    EXPECT_EQ(units[1]->unitId, 52u);
    EXPECT_EQ(units[2]->unitId, 50u);
    // After sorting, units[0] is the nearer one, and nearer first answers 1, the reverse of the
    // usual comparison sign. Equal distances answer -1.
    EXPECT_EQ(CompareUnitsByPointDistance(units[0], units[1]), 1);
    EXPECT_EQ(CompareUnitsByPointDistance(units[1], units[0]), -1);
    EXPECT_EQ(CompareUnitsByPointDistance(units[1], units[1]), -1);
}

TEST_F(PlayLookups, BoothsGoNearestOwnerFirstAndUnseenOwnersLast)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    own->location = { 0, 0, 0 };
    Spawn(70)->location = { 30, 0, 0 };
    Spawn(71)->location = { 10, 0, 0 };
    // 72 rides 73: its distance is the mount's.
    KUnit* rider = Spawn(72);
    // By its own position the rider would come first at distance 1; through the mount it is at 20,
    // between 71 at 10 and 70 at 30.
    rider->location = { 1, 0, 0 };
    KUnit* mount = Spawn(73);
    mount->location = { 20, 0, 0 };
    rider->mount = mount;

    // The sign is opposite to CompareUnitsByPointDistance: a farther first booth answers 1, and so
    // does a tie. An owner without a unit in view counts as farther than one in view.
    EXPECT_EQ(CompareUnitsByPlayerDistance(Booth(70), Booth(71)), 1);
    EXPECT_EQ(CompareUnitsByPlayerDistance(Booth(71), Booth(70)), -1);
    EXPECT_EQ(CompareUnitsByPlayerDistance(Booth(71), Booth(71)), 1);
    EXPECT_EQ(CompareUnitsByPlayerDistance(Booth(99), Booth(70)), 1);
    EXPECT_EQ(CompareUnitsByPlayerDistance(Booth(70), Booth(99)), -1);

    for (uint32_t ownerId : { 99u, 70u, 72u, 98u, 71u })
        play.booths.Push(Booth(ownerId));
    play.boothSortTimer = 0.5f;
    // 0.4 of the 0.5 seconds pass, so the order must not change yet. The next 0.2 runs the timer
    // out, which sorts and sets it to a full 5 seconds without deducting the overrun.
    play.TickBoothOrder(0.4f);
    EXPECT_EQ(Owners(play.booths), (std::vector<uint32_t> { 99, 70, 72, 98, 71 }));
    play.TickBoothOrder(0.2f);
    EXPECT_FLOAT_EQ(play.boothSortTimer, 5.0f);
    const std::vector<uint32_t> sorted = Owners(play.booths);
    // Only the three owners in view are compared; 98 and 99 are both unseen, and their order
    // between themselves is left open.
    EXPECT_EQ(std::vector<uint32_t>(sorted.begin(), sorted.begin() + 3), (std::vector<uint32_t> { 71, 72, 70 }));

    // Outside play every pair answers 1.
    ResetClientStateMachine();
    EXPECT_EQ(CompareUnitsByPlayerDistance(Booth(71), Booth(70)), 1);
    // Unlinks the mount before the fixture takes the units down.
    rider->mount = nullptr;
}

TEST_F(PlayLookups, ThePickFilterSeesOnlyOtherUnitsWithAnId)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    KUnit* other = Spawn(60);
    KUnit* unnamed = Spawn(61);
    // An id of 0 makes even a real unit one to skip.
    unnamed->unitId = 0;
    KActor* scenery = level->SpawnActor(&KActor::StaticClass(), nullptr, { 10, 10, 10 }, {}, true, true);
    ASSERT_NE(scenery, nullptr);
    TargetPickFilter filter(own);
    EXPECT_TRUE(filter.Skip(own));
    EXPECT_TRUE(filter.Skip(unnamed));
    EXPECT_TRUE(filter.Skip(scenery));
    EXPECT_FALSE(filter.Skip(other));
    // The actor was spawned directly on the level and not through Spawn, so the test removes it
    // itself.
    level->DestroyActor(scenery, false);
}

TEST_F(PlayLookups, TheLootMarkAndTheConsoleValues)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    // A unit out of view is no error.
    play.UpdateUnitLootEffect(60, nullptr);
    KUnit* npc = Spawn(60, 5);
    GetUnitEnvironment().lootEffect = Particles("loot");
    LootEntry loot;
    loot.itemCount = 2;
    play.UpdateUnitLootEffect(60, &loot);
    EXPECT_NE(npc->lootEffectActor, nullptr);
    // A list that is present but has no items must take the mark away again.
    loot.itemCount = 0;
    play.UpdateUnitLootEffect(60, &loot);
    EXPECT_EQ(npc->lootEffectActor, nullptr);

    // Units entering view show the mark only for a list with items.
    play.npcLoot.Set(61, LootEntry { 3 });
    // The two entries are stored before the units appear, so the mark has to come from the
    // appearance itself. 61 has 3 items and gets it; 62 has 0 and does not.
    play.npcLoot.Set(62, LootEntry { 0 });
    Dispatch(AppearHead(61).u16(0));
    Dispatch(AppearHead(62).u16(0));
    EXPECT_NE(services.units[61]->lootEffectActor, nullptr);
    EXPECT_EQ(services.units[62]->lootEffectActor, nullptr);

    play.SetTestActionPath(12345);
    // No path is current after the call, yet the start is already marked as pending.
    EXPECT_EQ(play.currentActionPath, nullptr);
    EXPECT_EQ(play.actionPathStartPending, 1);

    play.SetAddNodeValue(0x1234);
    // Only the low byte is kept: 0x1234 becomes 0x34. One tick then sets it back to 0.
    EXPECT_EQ(play.addNodeValue, 0x34);
    play.Tick(0.1f);
    EXPECT_EQ(play.addNodeValue, 0);
}
