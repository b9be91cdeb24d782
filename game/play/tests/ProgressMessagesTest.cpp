// Progress and small features: 776, 1027, 1356, 372, 192, 1296, 834, 493,
// 717; activity 361, 59, 1144, 836, 396, 565, 761, 250; west sky and
// yin-yang 554, 79, 815, 852, 556, 473; ring quests and card rewards 68,
// 1328, 616, 624, 285.

#include "HandlerCases.h"
#include "UnitViewTesting.h"

#include "ActivityTables.h"
#include "ItemTable.h"
#include "KProjectile.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace progress_msg {

// Tasks 1 (counter 4) and 2 (counter 6) shown and task 3 (counter 8) not;
// rewards 10 (taken) and 11 open and 12 (taken) not open.
void HoldActivity(InGameState&)
{
    // All rows run inside one test and TearDown comes only after the last of them, so the lists
    // still hold the records of the previous row. Emptying the four of them here makes each use
    // start from exactly the records below.
    ActiveDegreeShownList.clearAndFree();
    ActiveDegreeList.clearAndFree();
    ActiveRewardOpenList.clearAndFree();
    ActiveRewardList.clearAndFree();
    // Only the first entry names std::tuple. The element type is deduced from it as tuple<int,
    // int, bool>, and the bare braces after it convert to that type, so the first entry must keep
    // its explicit type.
    for (const auto& [id, counter, shown] : { std::tuple { 1, 4, true }, { 2, 6, true }, { 3, 8, false } }) {
        auto* task = NewRecord<ActiveDegreeInfo>();
        task->activity_id = id;
        task->cur_time = counter;
        ActiveDegreeList.append(task);
        // The same record goes into both lists, not a copy, so a counter changed through the shown
        // list is also seen by Counters(), which walks the full one.
        if (shown)
            ActiveDegreeShownList.append(task);
    }
    // Taken and open vary independently: 12 is taken without being open, which lets a row tell a
    // handler that clears every reward from one that touches only the open ones.
    for (const auto& [id, taken, open] : { std::tuple { 10, true, true }, { 11, false, true }, { 12, true, false } }) {
        auto* reward = NewRecord<ActiveRewardInfo>();
        reward->reward_id = id;
        reward->is_received = taken;
        ActiveRewardList.append(reward);
        if (open)
            ActiveRewardOpenList.append(reward);
    }
}

// Reads the full list, in the order HoldActivity filled it, so an untouched state gives { 4, 6, 8
// } and the task that is not shown is checked too.
std::vector<int32_t> Counters()
{
    std::vector<int32_t> counters;
    for (const ActiveDegreeInfo* task : ActiveDegreeList)
        counters.push_back(task->cur_time);
    return counters;
}

// Walks the full list like Counters(); HoldActivity leaves { true, false, true } for rewards 10,
// 11 and 12.
std::vector<bool> Taken()
{
    std::vector<bool> taken;
    for (const ActiveRewardInfo* reward : ActiveRewardList)
        taken.push_back(reward->is_received);
    return taken;
}

// A nonzero start for the point rows: 761 computes its delta against this 100, and 396 has
// something to reset.
void HoldPoints(InGameState& play)
{
    play.activityPoints = 100;
}

// One entry in each map: key 7 with value 3 for the ring quest rows and card 20 for the card rows.
// Rows then tell an overwrite from an added key by the count.
void HoldCounters(InGameState& play)
{
    play.paoHuanCounters.Set(7, 3);
    play.cardRewards.Set(20, 1);
}

} // namespace progress_msg

} // namespace

// The arguments of a row are its name, the body to dispatch, the expected trace lines, then
// optionally a check run afterwards and a preparation run before. The trace strings must match
// TraceLine's format to the letter, and an empty vector means that no event may fire.
const std::vector<HandlerCase>& ProgressCases()
{
    using namespace progress_msg;
    // The lambda is called on the spot, so the rows are built once, on the first call, and later
    // calls return the same vector.
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        rows.emplace_back("776", BodyWriter(776), std::vector<std::string> { "47 ()" });
        rows.emplace_back("1027", BodyWriter(1027), std::vector<std::string> { "48 ()" });
        rows.emplace_back("1356", BodyWriter(1356), std::vector<std::string> { "52 ()" });
        rows.emplace_back("372", BodyWriter(372), std::vector<std::string> { "53 ()" });
        // The unsigned 0xFFFFFFFE is reported as -2: the event carries the same 32 bits as a
        // signed int.
        rows.emplace_back("192", BodyWriter(192).u8(3).u32(0xFFFFFFFE),
                          std::vector<std::string> { "192 (int 3, int -2)" });
        rows.emplace_back("1296", BodyWriter(1296).str("Watcher"),
                          std::vector<std::string> { "669 (string \"Watcher\")" });
        // No unit is spawned for this row, so neither 5 nor 6 can be found and the message must
        // pass without an event. The tests at the end of the file send the same message with units
        // present.
        rows.emplace_back("834 without the attacker in view", BodyWriter(834).u32(5).u32(6),
                          std::vector<std::string> {});
        // 40000 is above 32767, so the row fails if the u16 is read as signed, which would give
        // -25536.
        rows.emplace_back("493", BodyWriter(493).u16(40000), std::vector<std::string> { "661 (int 40000)" },
                          [](const InGameState& play) { EXPECT_EQ(play.cardCollection, 40000); });
        // The string and the time do not appear in the event; the time is found only in
        // flowerTimer. 45.5 has an exact float value, so comparing with EXPECT_EQ is sound.
        rows.emplace_back("717 starts the flower timer", BodyWriter(717).u8(2).str("from").f32(45.5f),
                          std::vector<std::string> { "684 (int 2, int 0)" },
                          [](const InGameState& play) { EXPECT_EQ(play.flowerTimer, 45.5f); });
        // The body is a count of 2 and the pairs (2, 9) and (44, 1). Task 2 ends at 9, tasks 1 and
        // 3 fall to 0 although they are not listed, and 44 has no record and is skipped.
        rows.emplace_back("361 clears every counter and flag, then sets the listed tasks",
                          BodyWriter(361).u16(2).u16(2).u16(9).u16(44).u16(1), std::vector<std::string> { "826 ()" },
                          [](const InGameState&) {
                              EXPECT_EQ(Counters(), (std::vector<int32_t> { 0, 9, 0 }));
                              EXPECT_EQ(Taken(), (std::vector<bool> { false, false, false }));
                          },
                          HoldActivity);
        // 65535 must arrive as an unsigned 16-bit value, not as -1. Unlike 361, the message leaves
        // the other counters at 6 and 8.
        rows.emplace_back("59 sets the task's counter", BodyWriter(59).u16(1).u16(65535),
                          std::vector<std::string> { "826 ()" },
                          [](const InGameState&) { EXPECT_EQ(Counters(), (std::vector<int32_t> { 65535, 6, 8 })); },
                          HoldActivity);
        // Task 3 does have a record, but it is not in the shown list. Its counter staying at 8
        // shows that 59 finds its task among the shown ones only.
        rows.emplace_back("59 for an unknown task still fires", BodyWriter(59).u16(3).u16(1),
                          std::vector<std::string> { "826 ()" },
                          [](const InGameState&) { EXPECT_EQ(Counters(), (std::vector<int32_t> { 4, 6, 8 })); },
                          HoldActivity);
        // The body lists 11 and 12. All flags are cleared first, which takes 10 and 12 to false;
        // then 11 is set, while 12 stays false because it is not in the open list.
        rows.emplace_back("1144 clears only the reward flags", BodyWriter(1144).u8(2).u16(11).u16(12),
                          std::vector<std::string> { "826 ()" },
                          [](const InGameState&) {
                              EXPECT_EQ(Taken(), (std::vector<bool> { false, true, false }));
                              EXPECT_EQ(Counters(), (std::vector<int32_t> { 4, 6, 8 }));
                          },
                          HoldActivity);
        // Only reward 11 changes; 10 and 12 were already taken and are not cleared as they would
        // be by 1144.
        rows.emplace_back("836 marks the reward taken", BodyWriter(836).u16(11), std::vector<std::string> { "826 ()" },
                          [](const InGameState&) { EXPECT_EQ(Taken(), (std::vector<bool> { true, true, true })); },
                          HoldActivity);
        rows.emplace_back("836 for an unknown reward still fires", BodyWriter(836).u16(99),
                          std::vector<std::string> { "826 ()" },
                          [](const InGameState&) { EXPECT_EQ(Taken(), (std::vector<bool> { true, false, true })); },
                          HoldActivity);
        // A row has room for one preparation, so this one calls both helpers to give the message
        // counters, flags and points to clear.
        rows.emplace_back("396 clears everything and the points", BodyWriter(396), std::vector<std::string> { "826 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.activityPoints, 0u);
                              EXPECT_EQ(Counters(), (std::vector<int32_t> { 0, 0, 0 }));
                              EXPECT_EQ(Taken(), (std::vector<bool> { false, false, false }));
                          },
                          [](InGameState& play) {
                              HoldActivity(play);
                              HoldPoints(play);
                          });
        // 565 sets the points without counting them as a gain: the delta stays 0 although the
        // total is now 100. 761 is the message that computes a delta.
        rows.emplace_back("565", BodyWriter(565).u32(100), std::vector<std::string> { "826 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.activityPoints, 100u);
                              EXPECT_EQ(play.activityPointsDelta, 0);
                          });
        rows.emplace_back("761 after 100 with 130 gives 30", BodyWriter(761).u32(130),
                          std::vector<std::string> { "828 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.activityPoints, 130u);
                              EXPECT_EQ(play.activityPointsDelta, 30);
                          },
                          HoldPoints);
        // 60 - 100 = -40. The points are compared as unsigned values, so the difference has to end
        // up in a signed field to come out negative.
        rows.emplace_back("761 lower gives a negative delta", BodyWriter(761).u32(60),
                          std::vector<std::string> { "828 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.activityPointsDelta, -40); }, HoldPoints);
        // The event carries only the byte; the leading u16 of 9 is not passed on.
        rows.emplace_back("250", BodyWriter(250).u16(9).u8(2), std::vector<std::string> { "827 (int 2)" });
        // The event has no arguments, so the two values can be seen only in westState. 0x80000000
        // checks that the top bit survives.
        rows.emplace_back("554", BodyWriter(554).u32(5).u32(0x80000000), std::vector<std::string> { "967 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.westState[0], 5u);
                              EXPECT_EQ(play.westState[1], 0x80000000u);
                          });
        rows.emplace_back("79", BodyWriter(79).u8(1), std::vector<std::string> { "969 (int 1)" });
        rows.emplace_back("815", BodyWriter(815).u8(2), std::vector<std::string> { "968 (int 2)" });
        rows.emplace_back("852", BodyWriter(852).u32(1).u32(2).u32(3),
                          std::vector<std::string> { "970 (int 1, int 2, int 3)" });
        rows.emplace_back("556", BodyWriter(556).u32(77), std::vector<std::string> { "983 (int 77)" });
        rows.emplace_back("473", BodyWriter(473).u32(4).u32(5).u32(6),
                          std::vector<std::string> { "984 (int 4, int 5, int 6)" });
        // Here the pairs are a u32 key and a u16 value: (8, 1) adds a key and (7, 9) overwrites
        // the 3 held before, which leaves two entries.
        rows.emplace_back("68 sets counters without emptying", BodyWriter(68).u16(2).u32(8).u16(1).u32(7).u16(9),
                          std::vector<std::string> { "54 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.paoHuanCounters.Count(), 2);
                              EXPECT_EQ(play.paoHuanCounters.FindValue(8), 1);
                              EXPECT_EQ(play.paoHuanCounters.FindValue(7), 9);
                          },
                          HoldCounters);
        // The largest u32 is an ordinary key and must not be taken for a marker of an empty place.
        // Key 7 keeps its 3.
        rows.emplace_back("1328 adds a key", BodyWriter(1328).u32(0xFFFFFFFF).u16(2), std::vector<std::string> { "55 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.paoHuanCounters.FindValue(0xFFFFFFFF), 2);
                              EXPECT_EQ(play.paoHuanCounters.FindValue(7), 3);
                          },
                          HoldCounters);
        rows.emplace_back("616 removes the key", BodyWriter(616).u32(7), std::vector<std::string> { "56 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.paoHuanCounters.Count(), 0); }, HoldCounters);
        // Removing a key that is not held leaves key 7 alone, and the event fires all the same.
        rows.emplace_back("616 for an absent key", BodyWriter(616).u32(8), std::vector<std::string> { "56 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.paoHuanCounters.Count(), 1); }, HoldCounters);
        // Card 20 is already held, so listing it again adds nothing: 21 and 20 make two entries,
        // not three.
        rows.emplace_back("624 marks cards without emptying", BodyWriter(624).u8(2).u16(21).u16(20),
                          std::vector<std::string> { "659 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.cardRewards.Count(), 2);
                              EXPECT_EQ(play.cardRewards.FindValue(21), 1);
                          },
                          HoldCounters);
        // A result byte of 0 marks card 22. The next row sends 4 instead, and then the event still
        // reports the code but no entry for 22 may appear.
        rows.emplace_back("285 taken", BodyWriter(285).u16(22).u8(0), std::vector<std::string> { "660 (int 0)" },
                          [](const InGameState& play) { EXPECT_EQ(play.cardRewards.FindValue(22), 1); }, HoldCounters);
        rows.emplace_back("285 refused leaves the rewards", BodyWriter(285).u16(22).u8(4),
                          std::vector<std::string> { "660 (int 4)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.cardRewards.Find(22), nullptr);
                              EXPECT_EQ(play.cardRewards.Count(), 1);
                          },
                          HoldCounters);
        return rows;
    }();
    return cases;
}

namespace {

// The activity lists and the item table are globals and outlive the fixture, so they are emptied
// here or their records would show up in the next test.
class ProgressMessages : public UnitViewFixture {
protected:
    void TearDown() override
    {
        ActiveDegreeShownList.clearAndFree();
        ActiveDegreeList.clearAndFree();
        ActiveRewardOpenList.clearAndFree();
        ActiveRewardList.clearAndFree();
        ItemInfoSlots.clearAndFree();
        UnitViewFixture::TearDown();
    }
    // Counts the projectiles within 50 of the point. The cast leaves out units and other actors,
    // but nothing tells whose projectile it is, so callers compare with a count taken before the
    // shot.
    int32_t ArrowsNear(const KVector& at)
    {
        KArray<KActor*> found;
        level->GetActorsInSphere(at, 50, nullptr, nullptr, &found);
        int32_t count = 0;
        for (KActor* actor : found)
            count += Cast<KProjectile>(actor) != nullptr;
        return count;
    }
};

} // namespace

TEST_F(ProgressMessages, EveryCase)
{
    for (const HandlerCase& row : ProgressCases())
        Run(row);
}

TEST_F(ProgressMessages, AnAttackerWithoutABowOnlyDrawsAndPlaysTheAttack)
{
    EnterPlay();
    KUnit* attacker = Spawn(5);
    KUnit* target = Spawn(6);
    // Both units must be in view, or the message could end early for lack of a target instead of
    // for lack of a bow.
    ASSERT_NE(target, nullptr);
    Dispatch(BodyWriter(834).u32(5).u32(6));
    EXPECT_EQ(attacker->drawForAttack, 1);
    EXPECT_EQ(attacker->toolsDrawn, 1);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(ProgressMessages, AnAttackerWithABowShootsItsAmmunitionAtATargetInView)
{
    constexpr int32_t kBowSubclass = 65546;
    constexpr int32_t kBowItem = 4201;
    constexpr int32_t kArrowItem = 4202;
    // The table has to be prepared before the first put.
    ItemInfoSlots.prepare();
    ItemInfo& bow = *NewRecord<ItemInfo>();
    bow.guid = kBowItem;
    bow.subclass = kBowSubclass;
    ItemInfoSlots.put(kBowItem, &bow);
    ItemInfo& arrow = *NewRecord<ItemInfo>();
    arrow.guid = kArrowItem;
    arrow.cl_geom = Particles("arrow");
    ItemInfoSlots.put(kArrowItem, &arrow);

    EnterPlay();
    KUnit* attacker = Spawn(5);
    Spawn(6);
    // The bow is given as a record, the ammunition only as an item id, so the arrow must be in
    // ItemInfoSlots for its geometry to be found.
    attacker->rightToolItem = &bow;
    attacker->SetInt(IAmmoUsed, kArrowItem);
    const int32_t before = ArrowsNear(attacker->location);
    // Unit 7 was never spawned, so the bow and ammunition alone must not produce a projectile.
    Dispatch(BodyWriter(834).u32(5).u32(7));
    EXPECT_EQ(ArrowsNear(attacker->location), before) << "the target is out of view";
    Dispatch(BodyWriter(834).u32(5).u32(6));
    // Exactly one projectile more than before, looked for right after the dispatch, while it is
    // still close to the shooting unit.
    EXPECT_EQ(ArrowsNear(attacker->location), before + 1);
    // The unit must not keep a pointer to the bow's record, because TearDown empties ItemInfoSlots
    // before the base fixture's own TearDown runs.
    attacker->rightToolItem = nullptr;
}
