// Active states 89 and 1119 with the blocked two-button run; riders 103,
// 746, 750 and 176; the player's mount display ids and collection 1392,
// 1235 and 1083; the states' countdown in the frame.

#include "HandlerCases.h"
#include "UnitViewTesting.h"

#include "StateTable.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace state_msg {

// The last field of a rider message names the seat by one of these two values: 788 is key 1 of the
// mount's seatUnits and 789 is key 2. Other values, such as 700 or 790, are no seat and the
// message is ignored.
constexpr uint32_t kSeat1Property = 788;
constexpr uint32_t kSeat2Property = 789;

using States = std::vector<std::pair<uint16_t, float>>;

// Gives the held states as pairs of id and duration, in list order with duplicates kept. It also
// checks that each state still has its full time, so it suits only states that no Tick has counted
// down.
States StatesOf(const InGameState& play)
{
    States states;
    for (const ActiveStateEntry& entry : play.activeStates) {
        EXPECT_EQ(entry.timeLeft, entry.duration);
        states.emplace_back(entry.stateId, entry.duration);
    }
    return states;
}

// States 5, 8 and 5 again, in that order.
void HoldStates(InGameState& play)
{
    play.activeStates.Push(ActiveStateEntry { 5, 10.0f, 10.0f });
    play.activeStates.Push(ActiveStateEntry { 8, 20.0f, 20.0f });
    play.activeStates.Push(ActiveStateEntry { 5, 30.0f, 30.0f });
}

// Stores the pair that a 1392 message is then compared with; the event depends on the old ids as
// well as on the sent ones.
void HoldDisplay(uint16_t first, uint16_t second, InGameState& play)
{
    play.mountDisplay[0] = first;
    play.mountDisplay[1] = second;
}

// Order and duplicates are kept, so the checks can tell a list that was replaced from one that was
// appended to.
std::vector<uint16_t> CollectionOf(const InGameState& play)
{
    return std::vector<uint16_t>(play.mountCollection.begin(), play.mountCollection.end());
}

// Messages 103, 746 and 750 share this body of three 32-bit fields: mount, rider, seat.
Bytes RiderBody(uint16_t id, uint32_t mountId, uint32_t riderId, uint32_t slot)
{
    return BodyWriter(id).u32(mountId).u32(riderId).u32(slot);
}

// A state record of class 6 for state 8.
struct StateClassTable {
    // The state table is global, so the record exists just as long as this object. The events of
    // 89 and 1119 carry the record's class, here 6 for state 8; a state without a record gives 0.
    StateClassTable()
    {
        StateInfoSlots.prepare();
        auto* state = NewRecord<StateInfo>();
        state->guid = 8;
        state->class_ = 6;
        StateInfoSlots.put(8, state);
    }
    // Frees the record made in the constructor. Left in place, it would give state 8 the class 6
    // in the table's cases, which expect 0.
    ~StateClassTable() { StateInfoSlots.clearAndFree(); }
};

} // namespace state_msg

} // namespace

// The rows have the same parts as those of the other message tests: name, message, expected
// events, then an optional check and an optional preparation. No state record is loaded for them,
// so the class at the end of events 87 and 88 is 0.
const std::vector<HandlerCase>& ActiveStateCases()
{
    using namespace state_msg;
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        rows.emplace_back("89 appends also a state already held", BodyWriter(89).u16(5).f32(4.5f),
                          std::vector<std::string> { "87 (int 5, float 4.5, int 0)" },
                          [](const InGameState& play) {
                              // State 5 is already held twice, yet the message neither refreshes
                              // nor replaces those entries: a third one goes to the end with its
                              // own 4.5.
                              EXPECT_EQ(StatesOf(play), (States { { 5, 10 }, { 8, 20 }, { 5, 30 }, { 5, 4.5f } }));
                              EXPECT_EQ(play.mouseMoveBlocked, 0);
                          },
                          HoldStates);
        rows.emplace_back("1119 removes only the first entry of the id", BodyWriter(1119).u16(5),
                          std::vector<std::string> { "88 (int 0, int 5, int 0)" },
                          [](const InGameState& play) {
                              // The entry with 10 at index 0 goes and the later one with 30 stays,
                              // so a state held twice needs two 1119 messages to end.
                              EXPECT_EQ(StatesOf(play), (States { { 8, 20 }, { 5, 30 } }));
                          },
                          HoldStates);
        rows.emplace_back("1119 reports the index the entry had", BodyWriter(1119).u16(8),
                          std::vector<std::string> { "88 (int 1, int 8, int 0)" },
                          [](const InGameState& play) {
                              // State 8 sat between the two entries of state 5, so the event gives
                              // index 1, its place before the removal.
                              EXPECT_EQ(StatesOf(play), (States { { 5, 10 }, { 5, 30 } }));
                          },
                          HoldStates);
        // Index 0 is also what the removal of a first entry reports, so the event alone does not
        // prove that anything was removed; here all three entries stay.
        rows.emplace_back("1119 for an unlisted state reports index 0", BodyWriter(1119).u16(77),
                          std::vector<std::string> { "88 (int 0, int 77, int 0)" },
                          [](const InGameState& play) { EXPECT_EQ(play.activeStates.Count(), 3); }, HoldStates);
        // No unit is spawned for this row and the three after it, so the ids in the messages match
        // nothing in view and no event may fire.
        rows.emplace_back("103 for a mount out of view", RiderBody(103, 40, 41, kSeat1Property),
                          std::vector<std::string> {});
        rows.emplace_back("746 for a mount out of view", RiderBody(746, 40, 41, kSeat2Property),
                          std::vector<std::string> {});
        rows.emplace_back("750 for a mount out of view", RiderBody(750, 40, 41, kSeat1Property),
                          std::vector<std::string> {});
        rows.emplace_back("176 for a unit out of view", BodyWriter(176).u32(1).u32(41), std::vector<std::string> {});
        // The five rows of 1392 show one rule: 948 fires when a sent 0 replaces a stored id that
        // was not 0, and 947 fires otherwise. Here both 5 and 7 are wiped, yet 948 comes only
        // once.
        rows.emplace_back("1392 (0, 0) after (5, 7) clears with the first rule", BodyWriter(1392).u16(0).u16(0),
                          std::vector<std::string> { "948 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.mountDisplay[0], 0);
                              EXPECT_EQ(play.mountDisplay[1], 0);
                          },
                          [](InGameState& play) { HoldDisplay(5, 7, play); });
        // Both ids are already 0, so nothing is cleared and the message counts as setting the
        // pair.
        rows.emplace_back("1392 (0, 0) with nothing stored sets both", BodyWriter(1392).u16(0).u16(0),
                          std::vector<std::string> { "947 ()" });
        // The first id is cleared, which decides the event, but the 9 sent with it must still be
        // stored.
        rows.emplace_back("1392 (0, 9) after (5, 7) keeps the second sent", BodyWriter(1392).u16(0).u16(9),
                          std::vector<std::string> { "948 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.mountDisplay[0], 0);
                              EXPECT_EQ(play.mountDisplay[1], 9);
                          },
                          [](InGameState& play) { HoldDisplay(5, 7, play); });
        // The first id goes from 0 to 6 and the second from 7 to 0. The cleared second one is
        // enough for 948.
        rows.emplace_back("1392 (6, 0) after (0, 7) clears the second", BodyWriter(1392).u16(6).u16(0),
                          std::vector<std::string> { "948 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.mountDisplay[0], 6);
                              EXPECT_EQ(play.mountDisplay[1], 0);
                          },
                          [](InGameState& play) { HoldDisplay(0, 7, play); });
        rows.emplace_back("1392 (3, 4) after (5, 7) sets both", BodyWriter(1392).u16(3).u16(4),
                          std::vector<std::string> { "947 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.mountDisplay[0], 3);
                              EXPECT_EQ(play.mountDisplay[1], 4);
                          },
                          [](InGameState& play) { HoldDisplay(5, 7, play); });
        // The body holds the two display ids, a count of 3 and then the collection. The repeated
        // 30 is kept as sent, and the 99 held before is gone.
        rows.emplace_back("1235 replaces the collection without an event",
                          BodyWriter(1235).u16(11).u16(12).u16(3).u16(30).u16(31).u16(30), std::vector<std::string> {},
                          [](const InGameState& play) {
                              EXPECT_EQ(play.mountDisplay[0], 11);
                              EXPECT_EQ(play.mountDisplay[1], 12);
                              EXPECT_EQ(CollectionOf(play), (std::vector<uint16_t> { 30, 31, 30 }));
                          },
                          [](InGameState& play) { play.mountCollection.Push(99); });
        // The highest 16-bit id must reach the event as 65535 and not as -1.
        rows.emplace_back("1083 appends a new mount", BodyWriter(1083).u16(65535),
                          std::vector<std::string> { "946 (int 65535)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(CollectionOf(play), (std::vector<uint16_t> { 99, 65535 }));
                          },
                          [](InGameState& play) { play.mountCollection.Push(99); });
        // Unlike 1235, which stores repeated ids as sent, 1083 looks the mount up first and leaves
        // both the list and the listeners alone when it is held.
        rows.emplace_back("1083 for a mount collected fires nothing", BodyWriter(1083).u16(99),
                          std::vector<std::string> {},
                          [](const InGameState& play) { EXPECT_EQ(CollectionOf(play), (std::vector<uint16_t> { 99 })); },
                          [](InGameState& play) { play.mountCollection.Push(99); });
        return rows;
    }();
    return cases;
}

namespace {

class ActiveStateMessages : public UnitViewFixture {
protected:
    // A mount unit riding with its rider link, and a rider, both in view.
    void SpawnMountAndRider()
    {
        mountUnit = Spawn(40);
        mountUnit->SetInt(IMountDispID, 0x20003);
        // This is the rider link that the seat messages ask for; a test sets it back to 0 to see a
        // rider refused.
        mountUnit->riding = 1;
        // A seated rider's carrier is this unit 39, not unit 40, which the messages name as the
        // mount.
        mountUnit->mount = Spawn(39);
        rider = Spawn(41);
    }

    void TearDown() override
    {
        // The mount is a unit of the map of its own; the map destroys each
        // unit once.
        if (mountUnit) {
            mountUnit->mount = nullptr;
            mountUnit->riding = 0;
        }
        // Riders seated by a test point at another unit of the same map, so these links are cut
        // before the base class takes the units down.
        for (auto& [id, unit] : services.units)
            unit->carrier = nullptr;
        UnitViewFixture::TearDown();
    }

    // Both stay null in tests that do not call SpawnMountAndRider, which is why TearDown checks
    // the mount first.
    KUnit* mountUnit { nullptr };
    KUnit* rider { nullptr };
};

} // namespace

TEST_F(ActiveStateMessages, EveryCase)
{
    for (const HandlerCase& row : ActiveStateCases())
        Run(row);
}

TEST_F(ActiveStateMessages, EventsCarryTheStateClass)
{
    // The table must outlive both messages, as the class is wanted when the state begins and again
    // when it ends.
    state_msg::StateClassTable table;
    EnterPlay();
    Dispatch(BodyWriter(89).u16(8).f32(2.0f));
    Dispatch(BodyWriter(1119).u16(8));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "87 (int 8, float 2, int 6)", "88 (int 0, int 8, int 6)" }));
}

TEST_F(ActiveStateMessages, TheBlockingStateBlocksTheRunWhileItLasts)
{
    InGameState& play = EnterPlay();
    // The services name the one state that blocks the run, here 12. State 13 therefore leaves the
    // flag at 0, while 12 raises it.
    services.mouseMoveBlockState = 12;
    Dispatch(BodyWriter(89).u16(13).f32(2.0f));
    EXPECT_EQ(play.mouseMoveBlocked, 0);
    Dispatch(BodyWriter(89).u16(12).f32(2.0f));
    EXPECT_EQ(play.mouseMoveBlocked, 1);
    // The end of another state must not lift the block; only the end of 12 does.
    Dispatch(BodyWriter(1119).u16(13));
    EXPECT_EQ(play.mouseMoveBlocked, 1);
    Dispatch(BodyWriter(1119).u16(12));
    EXPECT_EQ(play.mouseMoveBlocked, 0);
}

TEST_F(ActiveStateMessages, StatesCountDownToZeroAndNegativeOnesStay)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    ASSERT_NE(own, nullptr);
    InGameState& play = GetInGameState();
    // A frame of 0.5 seconds takes the first state from 1.0 to 0.5. The second is below zero and
    // does not count. The third would reach -0.25 and stops at 0. These fractions are exact in a
    // float, so plain equality works.
    play.activeStates.Push(ActiveStateEntry { 1, 1.0f, 1.0f });
    play.activeStates.Push(ActiveStateEntry { 2, -1.0f, -1.0f });
    play.activeStates.Push(ActiveStateEntry { 3, 0.25f, 0.25f });
    play.Tick(0.5f);
    EXPECT_EQ(play.activeStates[0].timeLeft, 0.5f);
    EXPECT_EQ(play.activeStates[1].timeLeft, -1.0f);
    EXPECT_EQ(play.activeStates[2].timeLeft, 0.0f);
    // A state that has run out keeps its entry and its full duration; the countdown does not
    // remove it.
    EXPECT_EQ(play.activeStates[2].duration, 0.25f);
}

TEST_F(ActiveStateMessages, ARiderTakesItsSeatOnlyWithTheRiderLink)
{
    using namespace state_msg;
    EnterPlay();
    SpawnMountAndRider();
    // The mount, the rider and the link are all in place, so the seat value 700 is the only reason
    // for the message to be ignored.
    Dispatch(RiderBody(103, 40, 41, 700));
    EXPECT_TRUE(services.trace.empty()) << "not a rider slot";
    Dispatch(RiderBody(103, 40, 41, kSeat2Property));
    // The seat stores the rider's id, whereas the rider's carrier points at the unit under the
    // mount.
    EXPECT_EQ(mountUnit->seatUnits.FindValue(2), 41);
    EXPECT_EQ(rider->carrier, mountUnit->mount);

    // Without the link, unit 42 gets neither seat 1 nor a carrier, although both units are in view
    // and the seat is free.
    mountUnit->riding = 0;
    KUnit* other = Spawn(42);
    Dispatch(RiderBody(746, 40, 42, kSeat1Property));
    // Find gives null when the key is missing, so this shows that no entry was made at all, not
    // even one holding 0.
    EXPECT_EQ(mountUnit->seatUnits.Find(1), nullptr);
    EXPECT_EQ(other->carrier, nullptr);
    Dispatch(RiderBody(746, 40, 43, kSeat1Property));
    // Unit 43 was never spawned. The two 746 messages together raise a single 943, after the 942
    // of the rider who sat down.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "942 ()", "943 ()" }));
}

TEST_F(ActiveStateMessages, ARiderGetsOffItsSeat)
{
    using namespace state_msg;
    EnterPlay();
    SpawnMountAndRider();
    Dispatch(RiderBody(103, 40, 41, kSeat1Property));
    // The rest of the test means nothing unless the rider is seated first, so a failure here stops
    // it.
    ASSERT_EQ(rider->carrier, mountUnit->mount);
    // Drops the event of sitting down, so the checks below see only what getting off raises.
    services.trace.clear();

    // The first message names 790, one past the second seat, and the next names a rider who is not
    // the one seated. Neither may free seat 1 or fire an event.
    Dispatch(RiderBody(750, 40, 41, kSeat2Property + 1));
    Dispatch(RiderBody(750, 40, 44, kSeat1Property));
    EXPECT_TRUE(services.trace.empty());
    EXPECT_EQ(mountUnit->seatUnits.FindValue(1), 41);

    // Seat and rider both match now, so the two sides of the link go together: the seat entry is
    // erased and the carrier becomes null.
    Dispatch(RiderBody(750, 40, 41, kSeat1Property));
    EXPECT_EQ(mountUnit->seatUnits.Find(1), nullptr);
    EXPECT_EQ(rider->carrier, nullptr);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "945 ()" }));

    // The trace was not cleared, so the 945 from above is still first and 944 is what this message
    // adds.
    Dispatch(BodyWriter(176).u32(0).u32(41));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "945 ()", "944 ()" }));
}
