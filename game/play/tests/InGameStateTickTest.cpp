// The play state's frame: play-time notices, the one-second steps, the
// countdowns and waits of the model and the events they raise.

#include "UnitViewTesting.h"

#include <functional>

namespace {

// Index into the server's integer settings. Play time is counted only while this entry is set.
constexpr int32_t kIndulgeFlag = 165;
// Index into the server's float settings. At 1.0 a credit of 240 is reported as 240 seconds, which
// keeps the account time figures below easy to read.
constexpr int32_t kFeePerSecondSetting = 199;

// Each test starts in play with an own unit at (10, 20, 5), the point from which the dialogue
// reach and the ripple positions below are measured.
class PlayTickTest : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        own = EnterWithOwnUnit(kOwnId);
        own->location = { 10, 20, 5 };
        // Plenty of account time, so that no frame tells of it.
        services.serverFloats[kFeePerSecondSetting] = 1.0f;
        // About a billion seconds at the rate above, far over the 1,800 from which no notice is
        // given. The account time test lowers it itself.
        own->SetInt(IRemainCredit, 1 << 30);
    }
    InGameState& play() { return GetInGameState(); }
    // Passes only dt. The engine's running time stays where it is, so tests of things that follow
    // that clock set services.runningTime themselves.
    void Frames(int32_t count, float dt)
    {
        for (int32_t i = 0; i < count; ++i)
            play().Tick(dt);
    }
    // The events with this id, in order.
    std::vector<std::string> Events(int32_t id) const
    {
        std::vector<std::string> lines;
        // The space and bracket belong to the prefix so that a short id cannot match a longer one:
        // "12 (" does not begin a line of event 124.
        const std::string head = std::to_string(id) + " (";
        for (const std::string& line : services.trace) {
            if (line.rfind(head, 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    KUnit* own { nullptr };
};

} // namespace

TEST_F(PlayTickTest, AFrameWithoutOwnUnitChangesNothing)
{
    // Without the own unit the frame stops before any of its steps. Everything armed below would
    // otherwise change within three seconds, such as the two waits of 0.5 s.
    play().playerUnit = nullptr;
    services.serverInts[kIndulgeFlag] = 1;
    play().indulgeMode = 1;
    play().marketIssueTimer = 0.5f;
    play().flowerTimer = 0.5f;
    play().gambleTime = 3.0f;
    play().onlineRewardNumChanged = 1;
    // No unit has this id, so a frame with an own unit would end the dialogue.
    play().dialogNpcId = 99;
    Frames(3, 1.0f);
    EXPECT_EQ(play().indulgeTimer, 0.0f);
    EXPECT_EQ(play().secondTimer, 0.0f);
    EXPECT_EQ(play().marketIssueTimer, 0.5f);
    EXPECT_EQ(play().flowerTimer, 0.5f);
    EXPECT_EQ(play().gambleTime, 3.0f);
    EXPECT_EQ(play().dialogNpcId, 99u);
    EXPECT_TRUE(services.trace.empty());
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(PlayTickTest, PlayTimeNoticesFollowTheirModes)
{
    // Half-hour steps: only odd steps tell, so 3,700 s tells once.
    services.serverInts[kIndulgeFlag] = 1;
    play().indulgeMode = 1;
    // 3,700 s pass the steps at 1,800 and 3,600. The first is odd and tells 1800; the second is
    // even and silent, but it still raises the step count to 2 and the seconds to 3600.
    Frames(37, 100.0f);
    EXPECT_EQ(Events(CLGE_IndulgeNotice), (std::vector<std::string> { "678 (int 1, int 1800)" }));
    EXPECT_EQ(play().indulgeSeconds, 3600u);
    EXPECT_EQ(play().indulgeSteps, 2);

    // Quarter-hour steps: every step but each fourth.
    services.trace.clear();
    play().indulgeMode = 2;
    // Set back by hand so that the steps of the second mode are numbered from 1.
    play().indulgeSteps = 0;
    play().indulgeSeconds = 0;
    play().indulgeTimer = 0;
    // Each frame is exactly one step long, and reaching the length is enough: 13 frames make 13
    // steps.
    Frames(13, 900.0f);
    std::vector<std::string> told;
    // Steps 4, 8 and 12 are missing because they are silent. The seconds still include them, so
    // step 5 tells 4500 and step 13 tells 11700.
    for (int32_t step : { 1, 2, 3, 5, 6, 7, 9, 10, 11, 13 })
        told.push_back("678 (int 2, int " + std::to_string(step * 900) + ")");
    EXPECT_EQ(Events(CLGE_IndulgeNotice), told);

    // Without the server's flag play time is not even counted.
    services.serverInts.clear();
    play().indulgeTimer = 0;
    Frames(3, 1000.0f);
    EXPECT_EQ(play().indulgeTimer, 0.0f);
}

TEST_F(PlayTickTest, ItemLifetimesLoseOneEachSecond)
{
    play().itemSlots[3] = std::make_unique<ItemInstance>();
    play().itemSlots[3]->expireTime = 10;
    play().itemSlots[3]->timeValue = 0.5f;
    play().armoireSlots[199] = std::make_unique<ItemInstance>();
    play().armoireSlots[199]->expireTime = 4;
    // In trade and booth slots an item id of 0 marks the slot as empty, and its lifetime is then
    // left alone. The bags mark empty slots by a null pointer instead.
    play().tradePeerItems[0].itemId = 0;
    play().tradePeerItems[0].expireTime = 4;
    play().tradePeerItems[1].itemId = 12;
    play().tradePeerItems[1].expireTime = 4;
    StallItemInfo emptyStall;
    emptyStall.item.expireTime = 4;
    StallItemInfo stall;
    stall.item.itemId = 13;
    stall.item.expireTime = 4;
    play().stallItems.Push(emptyStall);
    play().stallItems.Push(stall);

    // Half-second frames: one step every other frame.
    Frames(4, 0.6f);
    EXPECT_EQ(play().itemSlots[3]->expireTime, 8);
    EXPECT_EQ(play().itemSlots[3]->timeValue, -0.5f);
    // Each frame is longer than a second and makes a step, 20 in all. Only 8 were left, so the
    // later steps must stop at 0 and not go on to -12.
    Frames(20, 1.01f);
    EXPECT_EQ(play().itemSlots[3]->expireTime, 0);
    EXPECT_EQ(play().itemSlots[3]->timeValue, -0.5f) << "no longer above 0: left alone";
    EXPECT_EQ(play().armoireSlots[199]->expireTime, 0);
    EXPECT_EQ(play().tradePeerItems[0].expireTime, 4) << "an empty trade slot";
    EXPECT_EQ(play().tradePeerItems[1].expireTime, 0);
    EXPECT_EQ(play().stallItems[0].item.expireTime, 4) << "an empty booth slot";
    EXPECT_EQ(play().stallItems[1].item.expireTime, 0);
}

TEST_F(PlayTickTest, PetSkillCoolDownsEndOnceAndQuestLootAndPossessionTimesStopAtZero)
{
    PetInfo first;
    // 1.0 falls to 0.4 and then -0.2, so this slot ends in the second frame. The special slot goes
    // from 0.5 to -0.1 in the first frame, which is why its event comes first.
    first.skills[0].cooldown = 1.0f;
    first.specialSkills[5].cooldown = 0.5f;
    PetInfo second;
    // Still 0.2 after 1.8 s, so this one raises no event.
    second.skills[2].cooldown = 2.0f;
    play().pets.Push(first);
    play().pets.Push(second);
    play().pets[1].possessionValue = 0.7f;
    AcceptedQuest quest;
    quest.timer = 1.0f;
    play().acceptedQuests.Push(quest);
    play().npcLoot.FindOrAdd(40).rollTimeLeft = 0.9f;

    // The 1.8 s exceed the 0.7, 1.0 and 0.9 set above, yet those three read exactly 0: they are
    // clamped, unlike the cool-downs.
    Frames(3, 0.6f);
    // Each slot ends in the frame it crosses 0, special slots numbered 0 to
    // 5 as the normal ones; the times are not clamped.
    EXPECT_EQ(Events(CLGE_petSkillCooldownEnd),
              (std::vector<std::string> { "468 (int 0, int 5)", "468 (int 0, int 0)" }));
    EXPECT_NEAR(play().pets[0].skills[0].cooldown, -0.2f, 1e-5f);
    EXPECT_NEAR(play().pets[1].skills[2].cooldown, 0.2f, 1e-5f);
    EXPECT_EQ(play().pets[1].possessionValue, 0.0f);
    EXPECT_EQ(play().acceptedQuests[0].timer, 0.0f);
    EXPECT_EQ(play().npcLoot.Find(40)->rollTimeLeft, 0.0f);
}

// The rest is worked out anew in each frame as start plus duration minus server time, here 1000 +
// 50 - 1020 = 30. The frame's own 0.1 s plays no part.
TEST_F(PlayTickTest, TheWishWellWaitStopsAtZeroOnceItsEndHasPassed)
{
    play().wishWellStart = 1000;
    play().wishWellDuration = 50;
    play().wishWellTime = 50;
    services.serverTime = 1020;
    Frames(1, 0.1f);
    EXPECT_EQ(play().wishWellTime, 30.0f);
    // One second past the end at 1050. The difference would be -1, and 0 is stored instead.
    services.serverTime = 1051;
    Frames(1, 0.1f);
    EXPECT_EQ(play().wishWellTime, 0.0f);
    services.serverTime = 2000;
    Frames(1, 0.1f);
    EXPECT_EQ(play().wishWellTime, 0.0f);
}

TEST_F(PlayTickTest, WaitsRunOutWithTheirEvents)
{
    // One wait of the model: how to start it, which value to watch, where that value rests and
    // which events it leaves in the trace.
    struct Case {
        const char* name;
        std::function<void(InGameState&)> start;
        std::function<float(InGameState&)> value;
        float after;                     // the value once the wait ran out
        std::vector<std::string> events; // raised by that, once
    };
    // The market waits rest at -1, most others at 0. The mail row adds the timer and the pending
    // flag, so that a leftover in either shows in one number. The password wait has no clamp: 0.75
    // becomes 0.25, then -0.25, and stays there because it is no longer above 0.
    const std::vector<Case> cases = {
        { "market sale", [](InGameState& p) { p.marketIssueTimer = 0.75f; },
          [](InGameState& p) { return p.marketIssueTimer; }, -1.0f, { "434 ()" } },
        { "market buyout", [](InGameState& p) { p.marketBuyoutTimer = 0.75f; },
          [](InGameState& p) { return p.marketBuyoutTimer; }, -1.0f, { "436 (int 0)" } },
        { "market cancel", [](InGameState& p) { p.marketCancelTimer = 0.75f; },
          [](InGameState& p) { return p.marketCancelTimer; }, -1.0f, { "436 (int 1)" } },
        { "rose", [](InGameState& p) { p.flowerTimer = 0.75f; }, [](InGameState& p) { return p.flowerTimer; },
          0.0f, { "685 ()" } },
        { "shared skill cool-down", [](InGameState& p) { p.sharedSkillCooldown = 0.75f; },
          [](InGameState& p) { return p.sharedSkillCooldown; }, 0.0f, { "183 ()" } },
        { "mail send", [](InGameState& p) { p.mailSendPending = 1; },
          [](InGameState& p) { return p.mailSendTimer + float(p.mailSendPending); }, 0.0f, { "303 ()" } },
        { "instance result", [](InGameState& p) { p.instGameResultOpen = 1, p.instGameResultTime = 0.75f; },
          [](InGameState& p) { return float(p.instGameResultOpen); }, 0.0f, { "65 ()" } },
        { "gamble", [](InGameState& p) { p.gambleTime = 0.75f; }, [](InGameState& p) { return p.gambleTime; },
          0.0f, {} },
        { "pet cure request", [](InGameState& p) { p.requestCooldowns[2] = 0.75f; },
          [](InGameState& p) { return p.requestCooldowns[2]; }, 0.0f, {} },
        { "mount use", [](InGameState& p) { p.mountUseTimer = 0.75f; },
          [](InGameState& p) { return p.mountUseTimer; }, 0.0f, {} },
        { "password forget (no clamp)", [](InGameState& p) { p.passwordForgetTime = 0.75f; },
          [](InGameState& p) { return p.passwordForgetTime; }, -0.25f, {} },
    };
    // The rows share one play state, so each wait must have come to rest before the next row; one
    // still running would put its event into a later row's trace.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        services.trace.clear();
        row.start(play());
        // Starts of 0.75 run out below 0, not at exactly 0, which some waits
        // do not count. Long enough for the longest wait (mail: 5 s).
        Frames(12, 0.5f);
        EXPECT_EQ(row.value(play()), row.after);
        // The whole trace is compared, so an event from some other wait fails the row too.
        EXPECT_EQ(services.trace, row.events);
    }
}

TEST_F(PlayTickTest, ADialogueEndsWhenItsNpcLeavesViewOrReach)
{
    KUnit* npc = Spawn(50);
    // The distance is the root of 3² + 4² = 5.
    npc->location = { 13, 24, 5 }; // 5 away: still in reach
    play().dialogNpcId = 50;
    Frames(2, 0.1f);
    EXPECT_EQ(play().dialogNpcId, 50u);
    EXPECT_TRUE(Events(CLGE_EndUnitAction).empty());

    // Two frames follow, but the first sets the id to 0, so the ending is told once.
    services.RemoveUnit(npc);
    Frames(2, 0.1f);
    EXPECT_EQ(play().dialogNpcId, 0u);
    EXPECT_EQ(Events(CLGE_EndUnitAction), (std::vector<std::string> { "86 ()" }));

    KUnit* far = Spawn(51);
    // 5.5 away in height alone, with x and y equal, so the reach is measured in all three axes.
    // Its limit lies between 5 and 5.5.
    far->location = { 10, 20, 10.5f };
    play().dialogNpcId = 51;
    Frames(1, 0.1f);
    EXPECT_EQ(play().dialogNpcId, 0u);
}

TEST_F(PlayTickTest, DuelCountsItsPreparationThenTellsEachSecond)
{
    play().duelState = 1;
    play().duelPrepareTime = 1.5f;
    play().duelTime = 10.0f;
    // The preparation of 1.5 s is used up in the second frame and held at 0. No second is told
    // while it runs.
    Frames(2, 1.0f);
    EXPECT_EQ(play().duelPrepareTime, 0.0f);
    EXPECT_TRUE(Events(CLGE_DuelPrepare).empty());
    // 1.8 s more hold one whole second, hence one event.
    Frames(3, 0.6f);
    EXPECT_EQ(Events(CLGE_DuelPrepare), (std::vector<std::string> { "511 (int 1)" }));
    // The duel time runs during the preparation as well: 10 - 2.0 - 1.8 = 6.2.
    EXPECT_FLOAT_EQ(play().duelTime, 6.2f);

    services.trace.clear();
    // State 0 stops the countdown and the events together, and the time left keeps its value.
    play().duelState = 0;
    Frames(3, 0.6f);
    EXPECT_TRUE(services.trace.empty());
    EXPECT_FLOAT_EQ(play().duelTime, 6.2f);
}

TEST_F(PlayTickTest, QueuedBattlesCountDownThenGoIdle)
{
    BattlePrepareEntry& battle = QueuedBattles.FindOrAdd("Arena");
    battle.prepareTime = 0.5f;
    Frames(1, 1.0f);
    // The frame that crosses 0 stores the plain difference, 0.5 - 1.0. The value is not clamped
    // there.
    EXPECT_EQ(QueuedBattles.FindOrAdd("Arena").prepareTime, -0.5f);
    Frames(1, 1.0f);
    // The next frame finds a value below 0 and sets it to the idle -1. Counting on would have
    // given -1.5.
    EXPECT_EQ(QueuedBattles.FindOrAdd("Arena").prepareTime, -1.0f);
}

TEST_F(PlayTickTest, TheOnlineRewardNumberIsPassedOnOnce)
{
    play().onlineRewardNum = 3;
    // This flag, not the number, triggers the event. The first frame clears it, so the other two
    // stay silent.
    play().onlineRewardNumChanged = 1;
    Frames(3, 0.1f);
    EXPECT_EQ(Events(CLGE_NotifyOnlineRewardNum), (std::vector<std::string> { "744 (int 3)" }));
    EXPECT_EQ(play().onlineRewardNumChanged, 0);
}

TEST_F(PlayTickTest, APlayerFallenBelowTheWorldIsPutBackHighAbove)
{
    own->location = { 12, 24, -5001 };
    Frames(1, 0.1f);
    EXPECT_EQ(own->location.x, 12.0f);
    EXPECT_EQ(own->location.y, 24.0f);
    // A fixed height is written, not the old one with its sign turned (5001), while x and y are
    // kept.
    EXPECT_EQ(own->location.z, 5000.0f);
}

TEST_F(PlayTickTest, GoingUnderWaterAndComingUpAreEachToldOnce)
{
    KTerrainSector* sector = level->GetSectorAt(own->location);
    ASSERT_NE(sector, nullptr);
    sector->tile.hasWater = 1;
    sector->tile.waterHeight = 8;
    // The top of the box decides: at 7 it is below the water at 8, so the player dives, and at 9
    // further down the player is up again. Each position is held for two frames to show that only
    // the change is sent.
    own->boundBox = { { 9, 19, 4 }, { 11, 21, 7 } };
    Frames(2, 0.1f);
    own->boundBox.max.z = 9;
    Frames(2, 0.1f);
    // Both bodies consist of the message number alone, so they can be compared whole.
    const loopback::Bytes dive = loopback::BodyWriter(1407);
    const loopback::Bytes surface = loopback::BodyWriter(456);
    std::vector<loopback::Bytes> bare;
    // Frames may send other messages as well, so just these two kinds are picked out, in the order
    // sent.
    for (const loopback::Bytes& body : services.sent) {
        if (body == dive || body == surface)
            bare.push_back(body);
    }
    EXPECT_EQ(bare, (std::vector<loopback::Bytes> { dive, surface }));
    EXPECT_EQ(play().diving, 0);
    // The sector belongs to the level and not to this test, so the water is taken away again.
    sector->tile.hasWater = 0;
}

TEST_F(PlayTickTest, ContestTimesRunOutAtZero)
{
    play().selBeaut.remainTime = 1.0f;
    play().selBeautV.remainTime = 2.5f;
    // One second in all: 1.0 lands exactly on 0 and 2.5 goes to 1.5. The next 2 s exceed what is
    // left, and the rest is held at 0.
    Frames(2, 0.5f);
    EXPECT_EQ(play().selBeaut.remainTime, 0.0f);
    EXPECT_EQ(play().selBeautV.remainTime, 1.5f);
    Frames(4, 0.5f);
    EXPECT_EQ(play().selBeautV.remainTime, 0.0f);
}

TEST_F(PlayTickTest, AMoveToAnInstanceServerGoesBackToLoginOnTheNextFrame)
{
    play().passwordForgetTime = 5;
    // An ordinary frame first, to show both values moving: one line change frame is counted and 5
    // becomes 4.5. The next frame must leave them as they are.
    Frames(1, 0.5f);
    EXPECT_EQ(services.lineChangeFrames, 1);
    EXPECT_EQ(play().passwordForgetTime, 4.5f);

    // A global request that the next Tick takes up and clears, even when the state change is
    // refused.
    BackToLoginRequested = true;
    services.trace.clear();
    Frames(1, 0.5f);
    // The switch is refused here (no login state is made); the rest runs in
    // order and the frame ends there.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "interface unloaded", "relogin requested" }));
    EXPECT_FALSE(BackToLoginRequested);
    EXPECT_TRUE(KeyInputBlocked);
    EXPECT_EQ(services.lineChangeFrames, 1);
    EXPECT_EQ(play().passwordForgetTime, 4.5f);
    // Tick set this global and nothing in the frame clears it, so left alone it would block the
    // keys in later tests.
    KeyInputBlocked = false;
}

TEST_F(PlayTickTest, InstanceTimersCloseOnceAtTheirEndUnlessKept)
{
    // id, caption, active, time (the limit), timeLeft, countUp, colour.
    play().instGameTimers.Push({ 1, KString("down"), 1, 10, 1.0f, 0, 0 });
    // Rises over 0.6 and 1.2, and the 1.8 of the third frame is held at the limit of 1.5. It
    // therefore closes after the first timer.
    play().instGameTimers.Push({ 2, KString("up"), 1, 1.5f, 0, 1, 0 });
    play().instGameTimers.Push({ 3, KString("kept up"), 0, 1.0f, 0, 1, 1 });
    // Differs from the first timer's kind by the 1 in the last field. It stops at 0 but raises no
    // close event and stays active.
    play().instGameTimers.Push({ 4, KString("kept down"), 1, 1.0f, 0.5f, 0, 1 });
    play().instGameTimers.Push({ 5, KString("idle"), 0, 9, 5.0f, 0, 0 });
    Frames(4, 0.6f);
    EXPECT_EQ(Events(CLGE_InstGameTimerClose), (std::vector<std::string> { "67 (int 1)", "67 (int 2)" }));
    const KArray<InstGameTimer>& timers = play().instGameTimers;
    EXPECT_EQ(timers[0].timeLeft, 0.0f);
    EXPECT_EQ(timers[0].active, 0);
    EXPECT_EQ(timers[1].timeLeft, 1.5f);
    EXPECT_EQ(timers[1].active, 0);
    EXPECT_EQ(timers[2].timeLeft, 1.0f);
    // This timer was inactive from the start and still counted up to its limit, whereas the idle
    // one in the last row keeps its 5.0.
    EXPECT_EQ(timers[2].active, 0);
    EXPECT_EQ(timers[3].timeLeft, 0.0f);
    EXPECT_EQ(timers[3].active, 1);
    EXPECT_EQ(timers[4].timeLeft, 5.0f);
}

TEST_F(PlayTickTest, AWadingPlayerLeavesRipplesAndTheEighthGivesWayOnlyPastThreeSeconds)
{
    KTerrainSector* sector = level->GetSectorAt(own->location);
    ASSERT_NE(sector, nullptr);
    sector->tile.hasWater = 1;
    sector->tile.waterHeight = 8;
    level->ripples.Empty();
    level->lastRippleTime = 0;
    // The times below are chosen around this interval: 0.5 s after the last ripple is enough for a
    // new one and 0.3 s is not.
    ASSERT_EQ(level->rippleInterval, kDefaultRippleInterval);
    // Feet in the water, head above it.
    own->boundBox = { { 9, 19, 4 }, { 11, 21, 9 } };
    // The two arguments act separately: now decides whether a ripple is due, dt is what the
    // existing ripples age by.
    auto frameAt = [&](float now, float dt) {
        services.runningTime = now;
        play().Tick(dt);
    };

    frameAt(0.5f, 0.1f);
    ASSERT_EQ(level->ripples.Count(), 1);
    EXPECT_EQ(level->ripples[0].x, 10.0f);
    EXPECT_EQ(level->ripples[0].z, 5.0f);
    // A ripple is not aged in the frame that adds it.
    EXPECT_EQ(level->ripples[0].age, 0.0f);
    EXPECT_EQ(level->lastRippleTime, 0.5f);
    // Within the interval the ripples only age.
    frameAt(0.8f, 0.1f);
    ASSERT_EQ(level->ripples.Count(), 1);
    EXPECT_FLOAT_EQ(level->ripples[0].age, 0.1f);

    // Eight ripples, the oldest 2.5 s old: none is added, though the time of
    // the last ripple moves on.
    level->ripples.Empty();
    // Listed oldest first, as they would have been added. With the 0.1 s of the frame the first
    // reaches 2.5, still short of 3.0.
    for (float age : { 2.4f, 2.0f, 1.6f, 1.2f, 0.8f, 0.6f, 0.4f, 0.2f })
        level->ripples.Push({ 0, 0, 0, age });
    frameAt(2.0f, 0.1f);
    EXPECT_EQ(level->ripples.Count(), 8);
    EXPECT_FLOAT_EQ(level->ripples[0].age, 2.5f);
    EXPECT_EQ(level->lastRippleTime, 2.0f);
    // Past 3.0 s the oldest gives way to a new one at the end.
    level->ripples[0].age = 2.95f;
    // 2.95 + 0.1 passes 3.0, so the first is dropped. The second moves to the front with 2.0 + 0.1
    // + 0.1 = 2.2, and the new one takes index 7, which keeps the count at 8.
    frameAt(2.5f, 0.1f);
    ASSERT_EQ(level->ripples.Count(), 8);
    EXPECT_FLOAT_EQ(level->ripples[0].age, 2.2f);
    EXPECT_EQ(level->ripples[7].x, 10.0f);
    EXPECT_EQ(level->ripples[7].age, 0.0f);

    // Under water entirely, or on dry land, the player leaves none.
    level->ripples.Empty();
    // The head is now below the water at 8. The running time jumps far past the interval here and
    // in the dry case, so only the water can be the reason for no ripple.
    own->boundBox.max.z = 7.5f;
    frameAt(5.0f, 0.1f);
    EXPECT_EQ(level->ripples.Count(), 0);
    own->boundBox.max.z = 9;
    sector->tile.hasWater = 0;
    frameAt(10.0f, 0.1f);
    EXPECT_EQ(level->ripples.Count(), 0);
    // Left at a late time it would hold back ripples in a later test whose clock starts near 0.
    level->lastRippleTime = 0;
}

TEST_F(PlayTickTest, TheRemainingAccountTimeIsToldOnWholeIntervalsOnceItRunsLow)
{
    // The notices go by the engine's running time, so dt is just a small frame length.
    auto frameAt = [&](float now) {
        services.runningTime = now;
        play().Tick(0.016f);
    };
    // Four minutes left: every whole minute of engine time.
    own->SetInt(IRemainCredit, 240);
    // 120 is a whole multiple of the 60 s interval and tells 240 / 60 = 4 minutes. Half a second
    // later the time is off the multiple, so nothing is told.
    frameAt(120.0f);
    frameAt(120.5f);
    EXPECT_EQ(Events(CLGE_UpdateAccountTime), (std::vector<std::string> { "12 (int 4, int 240, int 1)" }));
    EXPECT_EQ(play().creditNoticeInterval, 60.0f);

    // Twenty minutes: every five minutes only.
    services.trace.clear();
    own->SetInt(IRemainCredit, 1200);
    // 120 is no multiple of the 300 s that apply now, so this frame is silent. 600 is one, and it
    // tells 1200 / 60 = 20 minutes.
    frameAt(120.0f);
    frameAt(600.0f);
    EXPECT_EQ(Events(CLGE_UpdateAccountTime), (std::vector<std::string> { "12 (int 20, int 1200, int 2)" }));

    // Half an hour or more: never.
    services.trace.clear();
    // Exactly 1,800 already counts as enough. The frame is at 600, which told in the case before,
    // so the silence comes from the amount left; the interval of 0 stands for no notices.
    own->SetInt(IRemainCredit, 1800);
    frameAt(600.0f);
    EXPECT_TRUE(Events(CLGE_UpdateAccountTime).empty());
    EXPECT_EQ(play().creditNoticeInterval, 0.0f);
}
