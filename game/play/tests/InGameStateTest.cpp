/*
 * Checks how the play state takes its place in the client state table, what its model holds when
 * made or reset, and how requests to change state and the movement switch behave. FillModel
 * dirties members throughout the model and ExpectAsMade compares them with the values of a new
 * object, so a member added to one belongs in the other too. Most tests work on the one shared
 * object from GetInGameState, while two make a second one, which takes over the table entry. The
 * fixture therefore restores the entry, the state machine and the model after each test.
 */
#include "InGameState.h"
#include "PlayTesting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PlayStateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that made a second play state has replaced this entry with an object that is gone
        // by now, so the shared one is stored again.
        StoreClientState(CS_InGame, &GetInGameState());
        ResetClientStateMachine();
        GetInGameState().ResetModel();
    }
};

// Fills members of every sub-record.
void FillModel(InGameState& play)
{
    // A made-up address that is merely stored and compared with null. Nothing may dereference it,
    // so no frame can be run on a filled model.
    static KUnit* const kSomeUnit = reinterpret_cast<KUnit*>(0x1000);
    play.playerUnit = kSomeUnit;
    // Several members get -1 here, the value Enter gives them, because the made value is 0. The
    // reset must not be mistaken for entering.
    play.myPetUnitId = -1;
    play.autoSelectInfo[3] = 2.0f;
    play.moveInputBlocked = 1;
    play.itemSlots[0] = std::make_unique<ItemInstance>();
    play.itemSlots[249] = std::make_unique<ItemInstance>();
    play.armoireSlots[199] = std::make_unique<ItemInstance>();
    play.petEquipSlots[49] = std::make_unique<ItemInstance>();
    play.viewedPetEquipSlots[4] = std::make_unique<ItemInstance>();
    play.shortCuts[47] = std::make_unique<ShortCutEntry>();
    // The record sits inside an element of a fixed array, so the reset has to reach into the
    // elements and not just empty the outer containers.
    play.tradePeerItems[5].embedRecords.Push({ 1, 2, 3 });
    play.lootGroupItem.signer = "loot";
    play.itemRevokeInfo = std::make_unique<ItemInstance>();
    play.money = -1;
    play.desireBoxResult = 255;
    play.gafBits[7] = 1u << 31;
    play.achievementPoints.FindOrAdd(12) = 1;
    play.learnedFormulas.Push(4);
    play.group = std::make_unique<GroupInfo>();
    play.team = std::make_unique<TeamInfo>();
    play.imChatNames.Push("Lin");
    play.relationTitleMap.FindOrAdd("Lin");
    play.masterName = "Mo";
    play.marriageIndex = -1;
    // Filled with 0 because this member is made as 1; writing 1 would leave nothing for the reset
    // to undo.
    play.guildQuestsAllDone = 0;
    play.paoHuanCounters.FindOrAdd(3) = 2;
    play.lookedGuildName = "g";
    play.npcLoot.FindOrAdd(77);
    play.mallBillboard = "sale";
    play.bountyMine = std::make_unique<XuanShangEntry>();
    play.requestCooldowns[2] = 1.0f;
    play.viewedPet = std::make_unique<SeePetInfo>();
    play.viewedPlayerItems.Push(ItemInstance {});
    play.boothOwnerId = -1;
    play.robes = std::make_unique<RobeInfo>();
    play.troopsTops[1].FindOrAdd(5);
    play.instLevelGroupItems.FindOrAdd("box").count = 2;
    play.accountBriefs.codeAccount = std::make_unique<CodeAccountRecord>();
    play.rollboxState = -1;
    play.turnTableReceived = { 1, 2 };
    play.duelFlag = kSomeUnit;
    play.titleColorScratch[1] = { 1, 1, 1, 1 };
}

// Checks that the model is as a play state is made.
void ExpectAsMade(const InGameState& play)
{
    EXPECT_EQ(play.playerUnit, nullptr);
    // FillModel does not touch this member or the marker below, so for them the check shows that
    // the reset leaves null as null.
    EXPECT_EQ(play.targetUnit, nullptr);
    EXPECT_EQ(play.targetMarker, nullptr);
    // 0 and not -1: the -1 comes with Enter, which neither construction nor ResetModel runs.
    EXPECT_EQ(play.myPetUnitId, 0);
    EXPECT_EQ(play.autoSelectInfo[3], 0.0f);
    EXPECT_EQ(play.moveInputBlocked, 0);
    EXPECT_EQ(CountFilled(play.itemSlots), 0);
    EXPECT_EQ(CountFilled(play.armoireSlots), 0);
    EXPECT_EQ(CountFilled(play.petEquipSlots), 0);
    EXPECT_EQ(CountFilled(play.viewedPetEquipSlots), 0);
    EXPECT_EQ(CountFilled(play.shortCuts), 0);
    EXPECT_TRUE(play.tradePeerItems[5].embedRecords.IsEmpty());
    EXPECT_TRUE(play.lootGroupItem.signer.IsEmpty());
    EXPECT_EQ(play.itemRevokeInfo, nullptr);
    EXPECT_EQ(play.money, 0);
    EXPECT_EQ(play.desireBoxResult, 0);
    EXPECT_EQ(play.gafBits[7], 0u);
    EXPECT_EQ(play.achievementPoints.Count(), 0);
    EXPECT_TRUE(play.learnedFormulas.IsEmpty());
    EXPECT_EQ(play.group, nullptr);
    EXPECT_EQ(play.team, nullptr);
    EXPECT_TRUE(play.imChatNames.IsEmpty());
    EXPECT_EQ(play.relationTitleMap.Count(), 0);
    EXPECT_TRUE(play.masterName.IsEmpty());
    EXPECT_EQ(play.marriageIndex, 0);
    EXPECT_EQ(play.guildQuestsAllDone, 1);
    EXPECT_EQ(play.paoHuanCounters.Count(), 0);
    EXPECT_TRUE(play.lookedGuildName.IsEmpty());
    EXPECT_EQ(play.npcLoot.Count(), 0);
    EXPECT_TRUE(play.mallBillboard.IsEmpty());
    EXPECT_EQ(play.bountyMine, nullptr);
    EXPECT_EQ(play.requestCooldowns[2], 0.0f);
    EXPECT_EQ(play.viewedPet, nullptr);
    EXPECT_TRUE(play.viewedPlayerItems.IsEmpty());
    EXPECT_EQ(play.boothOwnerId, 0);
    EXPECT_EQ(play.robes, nullptr);
    EXPECT_EQ(play.troopsTops[1].Count(), 0);
    EXPECT_EQ(play.instLevelGroupItems.Count(), 0);
    EXPECT_EQ(play.accountBriefs.codeAccount, nullptr);
    EXPECT_EQ(play.rollboxState, 0);
    EXPECT_EQ(play.turnTableReceived.received, 0);
    EXPECT_EQ(play.turnTableReceived.value, 0u);
    EXPECT_EQ(play.duelFlag, nullptr);
    EXPECT_EQ(play.titleColorScratch[1].a, 0.0f);
}

} // namespace

TEST_F(PlayStateTest, ThePlayStateIsEntryFourAndIsReachedWhileCurrent)
{
    // The entry is filled before the state is current; being in the table and being current are
    // separate things.
    EXPECT_EQ(GetClientStateAt(CS_InGame), &GetInGameState());
    EXPECT_FALSE(IsClientState(CS_InGame));
    // The change has taken effect by the time the call returns, with no frame in between.
    ASSERT_TRUE(SetClientState(CS_InGame, true));
    EXPECT_TRUE(IsClientState(CS_InGame));
    EXPECT_EQ(GetCurrentClientState(), &GetInGameState());
}

TEST_F(PlayStateTest, ANewPlayStateStoresItselfAndStartsEmpty)
{
    // The constructor writes the new object into the table in place of the shared one. TearDown
    // puts the shared one back.
    auto made = std::make_unique<InGameState>();
    EXPECT_EQ(GetClientStateAt(CS_InGame), made.get());
    ExpectAsMade(*made);
    EXPECT_EQ(made->camera.dragging, 0);
}

TEST_F(PlayStateTest, ResettingTheModelPutsEverySubRecordBackAsMade)
{
    InGameState& play = GetInGameState();
    FillModel(play);
    play.ResetModel();
    ExpectAsMade(play);
}

TEST_F(PlayStateTest, TheCanMoveSwitchStoresItsNegationOnlyWhilePlaying)
{
    InGameState& play = GetInGameState();
    // The play state is not current yet, so the call is dropped. It is not remembered for later
    // either: the value is still 0 here and a fresh call is made after the switch.
    SetPlayerCanMove(false);
    EXPECT_EQ(play.moveInputBlocked, 0);

    ASSERT_TRUE(SetClientState(CS_InGame, true));
    SetPlayerCanMove(false);
    EXPECT_EQ(play.moveInputBlocked, 1);
    // Repeating the call keeps 1, so the negation of the argument is stored and the old value is
    // not toggled.
    SetPlayerCanMove(false);
    EXPECT_EQ(play.moveInputBlocked, 1);
    SetPlayerCanMove(true);
    EXPECT_EQ(play.moveInputBlocked, 0);
}

TEST_F(PlayStateTest, AStateThatIsNotMadeCannotBeRequested)
{
    // Without the game engine's library the front-end states are not made.
    ASSERT_EQ(GetClientStateAt(CS_ServerList), nullptr);
    // The refusal comes back as false and leaves the current state null, so callers have to check
    // the result.
    EXPECT_FALSE(SetClientState(CS_ServerList, true));
    EXPECT_EQ(GetCurrentClientState(), nullptr);
}

TEST_F(PlayStateTest, ANewPlayStateHasNoHandlersAndNoReactions)
{
    // Enter is what stores the unit field reactions; construction leaves both tables filled with
    // null, so an entry must be tested before it is called.
    auto made = std::make_unique<InGameState>();
    for (MessageHandler handler : made->messageHandlers.entries)
        EXPECT_EQ(handler, nullptr);
    for (UnitFieldHandler reaction : made->unitFieldHandlers.entries)
        EXPECT_EQ(reaction, nullptr);
}
