// Entering and leaving play.

#include "HandlerCases.h"
#include "KClient.h"
#include "KEngine.h"
#include "InstanceRanking.h"
#include "UnitNames.h"

#include <cstring>
#include <memory>

namespace {

// Builds on a fixture that has already entered the play state: the first test reads the entered
// values without calling Enter itself, and later calls to Enter are second entries.
class InGameStateStay : public PlayStateFixture {
protected:
    void Queue(const char* battle, const char* owner)
    {
        // Entries are keyed by the battle name, so queuing the same name twice rewrites one entry
        // instead of adding a second. Callers that count entries need distinct names.
        BattlePrepareEntry& entry = QueuedBattles.FindOrAdd(battle);
        entry.battleName = battle;
        entry.ownerName = owner;
        // A battle with -1 is idle. It is the value at which a countdown comes to rest, so a
        // queued entry starts without one.
        entry.prepareTime = -1;
    }
};

} // namespace

// A reset model holds 0 in myPetUnitId, money, rollboxState, boothOwnerId and marriageIndex, so
// finding -1 in them shows that Enter wrote them after the reset.
TEST_F(InGameStateStay, EnterSetsTheStartingValues)
{
    InGameState& play = GetInGameState();
    EXPECT_EQ(play.myPetUnitId, -1);
    EXPECT_EQ(play.money, -1);
    EXPECT_EQ(play.rollboxState, -1);
    EXPECT_EQ(play.boothOwnerId, -1);
    EXPECT_EQ(play.marriageIndex, -1);
    EXPECT_EQ(play.recruitmentIndex, -1);
    EXPECT_EQ(play.desireBoxResult, 255);
    EXPECT_EQ(play.equippedTalismanSlot, 5);
    EXPECT_EQ(play.activeSpiritIndex, 3) << "no spirit is set until message 516";
    EXPECT_EQ(play.autoSelectInfo[0], -10000.0f);
    EXPECT_EQ(play.autoSelectInfo[1], -10000.0f);
    EXPECT_EQ(play.autoSelectInfo[2], -10000.0f);
    EXPECT_EQ(play.autoSelectInfo[3], 0.0f);
    // For the three market timers -1 means that no wait is running. A 0 here would not be the idle
    // value to which Tick returns them.
    EXPECT_EQ(play.marketIssueTimer, -1.0f);
    EXPECT_EQ(play.marketBuyoutTimer, -1.0f);
    EXPECT_EQ(play.marketCancelTimer, -1.0f);
    // The reset leaves these colours at zero, alpha included, so Enter has to set them to opaque
    // white itself.
    for (const KColor& color : play.titleColorScratch) {
        EXPECT_EQ(color.r, 1.0f);
        EXPECT_EQ(color.a, 1.0f);
    }
    EXPECT_EQ(play.autoPath.previewTimer, 5.0f);
    EXPECT_EQ(play.autoPath.stepTimer, 0.4f);
    EXPECT_EQ(play.camera.owner, &play);
    EXPECT_EQ(play.guildQuestsAllDone, 1);
    EXPECT_TRUE(services.trace.empty()) << "entering raises no event";
}

// Enter has to empty the whole table before storing its reactions. Index 190 serves as the probe
// because it lies next to a used index, 189, and has no reaction of its own.
TEST_F(InGameStateStay, EnterEmptiesTheUnitFieldTableAndStoresTheFortyReactions)
{
    InGameState& play = GetInGameState();
    // Something stored where no reaction belongs: any bits but null.
    std::memset(static_cast<void*>(&play.unitFieldHandlers.entries[190]), 0x5A, sizeof(UnitFieldHandler));
    // Without this guard the check after Enter could pass on an entry that had been null all
    // along. The stored bits are no real function and must not be called.
    ASSERT_NE(play.unitFieldHandlers.entries[190], nullptr);
    // A second Enter with no Leave before it, so the clearing must be Enter's own work.
    play.Enter();
    EXPECT_EQ(play.unitFieldHandlers.entries[190], nullptr);
    // Indices are gathered in rising order and compared as a whole, so a missing reaction fails
    // the test as surely as an extra one. A new reaction in Enter needs its index added at the
    // right place in this list.
    std::vector<int32_t> stored;
    for (int32_t index = 0; index < kUnitFieldHandlerCount; ++index) {
        if (play.unitFieldHandlers.entries[index])
            stored.push_back(index);
    }
    EXPECT_EQ(stored, (std::vector<int32_t> { 2,   3,   189, 542, 615, 616, 617, 626, 627, 628, 630, 631, 632, 633,
                                              634, 635, 636, 646, 647, 648, 649, 650, 651, 652, 657, 663, 670, 708,
                                              709, 712, 747, 748, 750, 751, 752, 756, 760, 787, 788, 789 }));
}

// The interface scripts make their bindings again in each stay; the self
// key is theirs to keep.
TEST_F(InGameStateStay, EnterClearsTheKeyBindingsAndKeyStates)
{
    InGameState& play = GetInGameState();
    play.hotkeys.CreateBinding(KString("jump"), KString("Jump"), 1, 2);
    // One key left down is enough to make IsAnyKeyDown answer true if Enter kept the array.
    play.hotkeys.keyDown[65] = 1;
    play.hotkeys.selfKey = 112;
    play.Enter();
    EXPECT_EQ(play.hotkeys.GetBindingCount(), 0);
    EXPECT_FALSE(play.hotkeys.IsAnyKeyDown());
    EXPECT_EQ(play.hotkeys.selfKey, 112);
}

// The name cache and the speed ranking are globals outside the play state's model, so resetting
// the model alone would not reach them. The cache is checked on both ways, the ranking on
// entering.
TEST_F(InGameStateStay, EnteringAndLeavingForgetTheCachedPlayerNamesAndTheSpeedRanking)
{
    InGameState& play = GetInGameState();
    UnitNameCache.FindOrAdd(7001).name = "Lin";
    instSpeedRanking.Push(InstSpeedInfo {});
    play.Enter();
    EXPECT_EQ(UnitNameCache.Find(7001), nullptr);
    EXPECT_TRUE(instSpeedRanking.IsEmpty()) << "the instance speed ranking goes with the stay";
    UnitNameCache.FindOrAdd(7002).name = "Mei";
    play.Leave();
    EXPECT_EQ(UnitNameCache.Find(7002), nullptr);
    // Puts back the entered state in which the test began.
    play.Enter();
}

// Dirties slots, lists, owned records and plain values, then goes through Leave and Enter. Some
// values are also read between the two calls, to show that Leave itself puts them back and does
// not rely on the next Enter.
TEST_F(InGameStateStay, NothingOfOneStayRemainsInTheNext)
{
    InGameState& play = GetInGameState();
    play.itemSlots[3] = std::make_unique<ItemInstance>();
    play.armoireSlots[199] = std::make_unique<ItemInstance>();
    play.petEquipSlots[0] = std::make_unique<ItemInstance>();
    play.viewedPetEquipSlots[4] = std::make_unique<ItemInstance>();
    play.shortCuts[47] = std::make_unique<ShortCutEntry>();
    play.tradeMyItemSlots[5] = 30;
    play.pets.Push(PetInfo {});
    play.viewedPet = std::make_unique<SeePetInfo>();
    play.friendList.Push({ "Lin", 1 });
    play.guildMembers.Push(GuildMemberInfo {});
    play.marketItems.Push(MarketItem {});
    play.myPetUnitId = 88;
    play.desireBoxResult = 3;
    play.money = 500;
    play.group = std::make_unique<GroupInfo>();
    play.robes = std::make_unique<RobeInfo>();
    play.accountBriefs.goldAccountBrief = std::make_unique<GoldAccountBrief>();
    play.serverDisconnected = 1;
    play.activeSpiritIndex = 1;

    play.Leave();
    EXPECT_EQ(play.activeSpiritIndex, 3);
    // Changed again after Leave, so that the last check proves Enter sets 3 as well and does not
    // merely find the value Leave stored.
    play.activeSpiritIndex = 0;
    // The whole trace is compared: leaving destroys the units and records nothing else.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "destroy all units" }));
    EXPECT_EQ(play.myPetUnitId, -1);
    EXPECT_EQ(play.desireBoxResult, 255);
    EXPECT_EQ(play.rollboxState, -1);
    EXPECT_EQ(play.boothOwnerId, -1);
    EXPECT_EQ(play.recruitmentIndex, -1);
    EXPECT_EQ(play.marketIssueTimer, -1.0f);
    play.Enter();

    EXPECT_EQ(CountFilled(play.itemSlots), 0);
    EXPECT_EQ(CountFilled(play.armoireSlots), 0);
    EXPECT_EQ(CountFilled(play.petEquipSlots), 0);
    EXPECT_EQ(CountFilled(play.viewedPetEquipSlots), 0);
    EXPECT_EQ(CountFilled(play.shortCuts), 0);
    EXPECT_EQ(play.tradeMyItemSlots[5], 0);
    EXPECT_TRUE(play.pets.IsEmpty());
    EXPECT_EQ(play.viewedPet, nullptr);
    EXPECT_TRUE(play.friendList.IsEmpty());
    EXPECT_TRUE(play.guildMembers.IsEmpty());
    EXPECT_TRUE(play.marketItems.IsEmpty());
    EXPECT_EQ(play.group, nullptr);
    EXPECT_EQ(play.robes, nullptr);
    EXPECT_EQ(play.accountBriefs.goldAccountBrief, nullptr);
    EXPECT_EQ(play.serverDisconnected, 0);
    EXPECT_EQ(play.myPetUnitId, -1);
    EXPECT_EQ(play.desireBoxResult, 255);
    EXPECT_EQ(play.money, -1);
    EXPECT_EQ(play.activeSpiritIndex, 3);
}

// The queue is kept or dropped as a whole. One entry of another owner empties it, the character's
// own entries included: in the second row two of three are the character's, yet 0 remain.
TEST_F(InGameStateStay, LeaveKeepsQueuedBattlesOnlyWhenAllAreTheLeavingCharacters)
{
    struct Row {
        const char* name;
        std::vector<const char*> owners;
        int32_t kept;
    } rows[] = {
        { "all mine", { "\xC1\xD6", "\xC1\xD6" }, 2 },
        { "one foreign", { "\xC1\xD6", "Other", "\xC1\xD6" }, 0 },
        { "case differs", { "\xC1\xD6", "\xC1\xD6 " }, 0 },
        { "none", {}, 0 },
    };
    // The owners are compared with this name. The third row's second owner has one trailing space
    // more, which is enough to count as foreign, so the match must be exact.
    services.myUnitName = "\xC1\xD6";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The queue outlives Leave, so the two battles kept by the first row would otherwise be
        // counted in the second.
        QueuedBattles.Clear();
        // Numbering gives each owner its own key: the first row makes battle0 and battle1, hence a
        // count of 2 although both owners are equal.
        int32_t number = 0;
        for (const char* owner : row.owners)
            Queue(("battle" + std::to_string(number++)).c_str(), owner);
        GetInGameState().Leave();
        EXPECT_EQ(QueuedBattles.Count(), row.kept);
        GetInGameState().Enter();
        EXPECT_EQ(QueuedBattles.Count(), row.kept) << "entering keeps the battles";
    }
}

TEST_F(InGameStateStay, EnterHalvesTheClientsCameraDistanceAndLeaveEndsTheDeadView)
{
    KEngine engine;
    KClient client;
    KEngine* previous = TheEngine;
    // The global now points at a local object and has to be put back before the test returns.
    TheEngine = &engine;
    engine.client = &client;
    client.curCamDist = 30;
    client.rendSetting.imgSetting.blackAndWhite = true;

    InGameState& play = GetInGameState();
    play.Enter();
    // Half of the client's 30. The checks from here on are EXPECT, not ASSERT, since an early
    // return would skip the restoring lines at the end and leave TheEngine pointing at a dead
    // object.
    EXPECT_EQ(play.camera.distance, 15.0f);
    EXPECT_EQ(play.camera.targetDistance, 15.0f);
    EXPECT_TRUE(client.rendSetting.imgSetting.blackAndWhite) << "entering keeps the dead view";
    play.Leave();
    EXPECT_FALSE(client.rendSetting.imgSetting.blackAndWhite);

    // The client is declared after the engine and so is destroyed first; detaching it keeps the
    // engine from holding a dangling pointer during its own destruction.
    engine.client = nullptr;
    TheEngine = previous;
}
