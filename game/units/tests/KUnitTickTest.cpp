// The unit's life in the level: registration, level set-up, the throttled
// tick and its steps, landing, the local player and the NPC patrol.
#include "ClassTableTesting.h"
#include "KGameNPC.h"
#include "KProperty.h"
#include "UnitDispTable.h"
#include "UnitTestFixture.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Names are compared as ordered lists, so adding, removing or reordering a registered property
// fails here. A subclass lists only its own members, which is why KGameNPC gives an empty list.
TEST_F(UnitTest, TheUnitClassesAndStructsAreRegisteredWithTheirProperties)
{
    EXPECT_EQ(OwnMemberNames(KUnit::StaticClass()),
              (Names { "fadeInTime", "fadeOutTime", "camTrans", "rToolBone", "lToolBone", "rToolHookBone",
                       "lToolHookBone", "dhToolHookBone0", "dhToolHookBone1", "rhAnimRandPer", "turnSpeed",
                       "naAnims", "prowlAnim", "deathAnim", "sitAnim", "hitAction", "dodgeAction", "parryAction",
                       "blockAction", "dummyAction", "toolSwitchAction", "interval", "correctStep" }));
    EXPECT_EQ(OwnMemberNames(KGameNPC::StaticClass()), Names {});
    EXPECT_EQ(OwnMemberNames(KUnitAction::StaticClass()),
              (Names { "anims", "standbyAnims", "exclusive", "toolTail", "effects", "shakeWaitTime", "shakeLife",
                       "shakeIntensity", "tailWidth", "tailColor", "tailInterval", "tailMaxParticles", "tailReduce",
                       "tailOffset", "tailBlendType", "tailTexture" }));
    EXPECT_EQ(OwnMemberNames(KToolAction::StaticClass()), Names { "animRandNum" });
    EXPECT_EQ(OwnMemberNames(KToolSwitchAction::StaticClass()), Names {});
    EXPECT_EQ(OwnMemberNames(KStructTraits<NonActionAnim>::Get()),
              (Names { "walkAnims", "swimAnims", "flyAnims", "relaxOnMount", "walkFrontWalk", "walkFrontRun",
                       "walkFrontFlyRun", "walkBackWalk", "walkBackRun", "walkBackFlyRun" }));
    EXPECT_EQ(OwnMemberNames(KStructTraits<ActionEffect>::Get()),
              (Names { "effGeom", "boneName", "delayTime" }));
    // Counted from zero in the list above, 14 is tailBlendType.
    EXPECT_EQ(KUnitAction::StaticClass().Member(14)->flags, 1u);

    for (KClass* cls : { &KUnit::StaticClass(), &KGameNPC::StaticClass(), &KUnitAction::StaticClass(),
                         &KToolAction::StaticClass(), &KToolSwitchAction::StaticClass() })
        EXPECT_STREQ(cls->package.Text(), "GAME") << cls->name.Text();
    EXPECT_EQ(KGameNPC::StaticClass().SuperClass(), &KUnit::StaticClass());
    EXPECT_EQ(KUnit::StaticClass().SuperClass(), &KPawn::StaticClass());
    // The switch action derives directly from KUnitAction, not from KToolAction, so it does not
    // inherit animRandNum.
    EXPECT_EQ(KToolSwitchAction::StaticClass().SuperClass(), &KUnitAction::StaticClass());
}

// Starts from a unit with leftovers in its layers, tick clocks and text angle, and checks that
// level set-up clears them. The skin list ends at twelve entries from either side: fourteen are
// cut down and one is filled up.
TEST_F(UnitTest, PostLevelInitGivesTwelveSkinsClearedLayersAndTheFirstMovementSet)
{
    KUnit* unit = Make<KUnit>();
    NonActionAnim first;
    first.walkAnims.front = N("walk");
    first.swimAnims.front = N("swim");
    first.flyAnims.front = N("fly");
    first.relaxOnMount = N("relax");
    unit->naAnims.Push(first);
    // The second, empty set would blank the names if set-up took the last one instead of the
    // first.
    unit->naAnims.Push(NonActionAnim {});
    for (int i = 0; i < 14; ++i)
        unit->skins.Push(nullptr);
    ActionEffectList stale;
    // An occupied layer with an effect list proves that set-up drops the pointer as well as the
    // action.
    unit->actionLayers[2] = { MakeAction({ "x" }), &stale, 1 };
    unit->tickAccum = 3;
    unit->tickThreshold = 2;
    unit->combatTextAngle = 99;
    unit->PostLevelInit();
    EXPECT_EQ(unit->skins.Count(), 12);
    EXPECT_EQ(unit->GetTopActionLayer(), -1);
    EXPECT_EQ(unit->actionLayers[2].effects, nullptr);
    EXPECT_EQ(unit->curUseWalk.front, N("walk"));
    EXPECT_EQ(unit->curUseSwim.front, N("swim"));
    EXPECT_EQ(unit->curUseFly.front, N("fly"));
    EXPECT_EQ(unit->relaxOnMount, N("relax"));
    EXPECT_EQ(unit->tickAccum, 0);
    EXPECT_EQ(unit->tickThreshold, 0);
    EXPECT_EQ(unit->combatTextAngle, 0);
    EXPECT_TRUE(unit->scaleIsEnd);
    EXPECT_EQ(unit->moveChanged, 1);

    KUnit* few = Make<KUnit>();
    few->skins.Push(nullptr);
    few->PostLevelInit();
    EXPECT_EQ(few->skins.Count(), 12);
}

// Display pointers, own parts, tools and the mount all get nonzero values first, so each zero or
// null afterwards comes from the set-up.
TEST_F(UnitTest, PostLevelInitForgetsTheDisplayTheOwnPartsAndToolsAndTheMount)
{
    KUnit* unit = Make<KUnit>();
    KUnit* horse = Make<KUnit>();
    KActor* decoration = Make<KActor>();
    UnitDispInfo display;
    unit->pendingDisplay = &display;
    unit->appliedDisplay = &display;
    unit->lastDisplayId = 12;
    unit->displayAttachments.Push(decoration);
    unit->ownPartIds[0] = 4;
    unit->ownPartIds[11] = 9;
    unit->ownRightTool = 1;
    unit->ownRightToolLevel = 2;
    unit->ownLeftTool = 3;
    unit->ownLeftToolLevel = 4;
    unit->scaleIsEnd = false;
    unit->prowling = 1;
    unit->mount = horse;
    unit->PostLevelInit();
    EXPECT_EQ(unit->pendingDisplay, nullptr);
    EXPECT_EQ(unit->appliedDisplay, nullptr);
    EXPECT_EQ(unit->lastDisplayId, 0);
    EXPECT_EQ(unit->displayAttachments.Count(), 0);
    for (int32_t part : unit->ownPartIds)
        EXPECT_EQ(part, 0);
    EXPECT_EQ(unit->ownRightTool + unit->ownRightToolLevel + unit->ownLeftTool + unit->ownLeftToolLevel, 0);
    EXPECT_TRUE(unit->scaleIsEnd);
    EXPECT_EQ(unit->prowling, 0);
    EXPECT_EQ(unit->mount, nullptr);
}

// With naAnims empty there is no first set to copy, so the names the unit already has must
// survive.
TEST_F(UnitTest, WithoutMovementSetsPostLevelInitKeepsThePawnsOwn)
{
    KUnit* unit = Make<KUnit>();
    unit->curUseWalk.front = N("own");
    unit->relaxOnMount = N("ownRelax");
    unit->PostLevelInit();
    EXPECT_EQ(unit->curUseWalk.front, N("own"));
    EXPECT_EQ(unit->relaxOnMount, N("ownRelax"));
}

// Ticks are seen through the light, which decays by 50 per second ticked.
class UnitTickTest : public UnitTest {
protected:
    // Prepares a player with id 7, a second unit 50 away from the camera, and throttling with
    // periods from 0.1 s at distance 10 to 0.3 s at 110. Throttling also needs a current play
    // state, so that is set here too.
    void SetUp() override
    {
        UnitTest::SetUp();
        player = SpawnUnit();
        player->unitId = 7;
        unit = SpawnUnit({ 50, 0, 10 });
        client.useActorLOD = true;
        client.nearActorLODRadius = 10;
        client.farActorLODRadius = 110;
        client.fastestTickTime = 0.1f;
        client.hideActorTickTime = 0.3f;
        UnitEnvironment& env = GetUnitEnvironment();
        env.playStateCurrent = true;
        env.playerUnit = player;
        // The camera is at the height of the units, so a unit's distance is simply its x.
        env.playCameraLocation = { 0, 0, 10 };
    }

    // The dt a tick of frameDt ran with, 0 when it was skipped.
    float TickedDt(KUnit* who, float frameDt)
    {
        // The radius is large enough never to reach zero within a tick, where the lost amount
        // would no longer show the time.
        who->lightRadius = 10000;
        who->Tick(frameDt);
        // A tick that ran with 0.125 s takes 6.25 off the radius, and 6.25 / 50 gives 0.125 back.
        // A skipped tick takes nothing off.
        return (10000 - who->lightRadius) / 50;
    }

    // The period a drawn unit at distance d gets.
    float PeriodAt(float d)
    {
        unit->renderedThisFrame = 1;
        unit->location = { d, 0, 10 };
        // A zero threshold and an empty clock let even a tick of zero seconds run, so it stores
        // the new period without any time passing.
        unit->tickThreshold = 0;
        unit->tickAccum = 0;
        unit->Tick(0);
        return unit->tickThreshold;
    }

    KUnit* player { nullptr };
    KUnit* unit { nullptr };
};

TEST_F(UnitTickTest, AnUndrawnUnitTicksEveryHalfSecondCarryingTheSkippedTime)
{
    std::vector<std::pair<int, float>> ticks;
    for (int frame = 1; frame <= 12; ++frame) {
        const float dt = TickedDt(unit, 0.125f);
        if (dt > 0)
            ticks.emplace_back(frame, dt);
    }
    ASSERT_EQ(ticks.size(), 4u);
    // The first tick runs at once. The following ones come when the total time reaches 0.5, 1.0
    // and 1.5 s, so the second carries only frames 2 to 4, which is 0.375 s.
    const std::pair<int, float> expected[] = { { 1, 0.125f }, { 4, 0.375f }, { 8, 0.5f }, { 12, 0.5f } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ticks[i].first, expected[i].first);
        EXPECT_NEAR(ticks[i].second, expected[i].second, 1e-3f);
    }
}

TEST_F(UnitTickTest, ThePlayerItsPetsItsAiUnitsAndUnitsOutsidePlayAreNeverThrottled)
{
    KUnit* pet = SpawnUnit();
    // 7 is the player's unitId, and ownership is matched by that id in the slots.
    pet->SetInt(ICurPetOwnerGUID, 7);
    KUnit* helper = SpawnUnit();
    helper->SetInt(ICurAIOwnerGUID, 7);
    for (KUnit* who : { player, pet, helper })
        for (int frame = 0; frame < 5; ++frame)
            EXPECT_NEAR(TickedDt(who, 0.125f), 0.125f, 1e-4f);

    // The same unit that was throttled in the test before now runs every frame, because there is
    // no current play state.
    GetUnitEnvironment().playStateCurrent = false;
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_NEAR(TickedDt(unit, 0.125f), 0.125f, 1e-4f);
}

TEST_F(UnitTickTest, WithTheSettingOffEveryTickRunsWithTheGatheredTime)
{
    EXPECT_GT(TickedDt(unit, 0.125f), 0);
    EXPECT_EQ(TickedDt(unit, 0.125f), 0);
    EXPECT_EQ(TickedDt(unit, 0.125f), 0);
    // Two frames have been skipped by now. Switching the setting off must not lose them, so the
    // next tick gets 3 * 0.125 = 0.375 s and the one after it only its own time.
    client.useActorLOD = false;
    EXPECT_NEAR(TickedDt(unit, 0.125f), 0.375f, 1e-4f);
    EXPECT_NEAR(TickedDt(unit, 0.125f), 0.125f, 1e-4f);
}

// The period runs linearly between the near and far radius and stays at the end values outside
// them.
TEST_F(UnitTickTest, ADrawnUnitsPeriodGrowsWithItsDistanceFromThePlayCamera)
{
    EXPECT_NEAR(PeriodAt(10), 0.1f, 1e-5f);
    EXPECT_NEAR(PeriodAt(5), 0.1f, 1e-5f);
    EXPECT_NEAR(PeriodAt(110), 0.3f, 1e-5f);
    EXPECT_NEAR(PeriodAt(500), 0.3f, 1e-5f);
    // 60 lies halfway between 10 and 110, so the period is 0.1 + 0.5 * 0.2 = 0.2.
    EXPECT_NEAR(PeriodAt(60), 0.2f, 1e-5f);
    // A drawn unit's threshold comes down to its new period at once.
    unit->tickThreshold = 0.5f;
    unit->tickAccum = 0;
    unit->location = { 10, 0, 10 };
    // If the old threshold of 0.5 were kept, this 0.1 s frame would be skipped and the result
    // would be 0.
    EXPECT_NEAR(TickedDt(unit, 0.1f), 0.1f, 1e-5f);
}

TEST_F(UnitTest, GlowFadesRedAndAlphaInHalfASecondAndKeepsGreenAndBlue)
{
    struct Case {
        KColor start;
        KColor end;
    };
    // Red and alpha lose 2 per second, so five ticks of 0.1 s bring them from 1 to 0. The third
    // case shows that a red as small as 0.003 with no alpha is left as it is.
    const Case cases[] = {
        { { 1, 0, 0, 1 }, { 0, 0, 0, 0 } },
        { { 1, 0.5f, 0, 1 }, { 0, 0.5f, 0, 0 } },
        { { 0.003f, 0, 0, 0 }, { 0.003f, 0, 0, 0 } },
        { { 0, 0, 0.25f, 0 }, { 0, 0, 0.25f, 0 } },
    };
    KUnit* unit = SpawnUnit();
    for (const Case& c : cases) {
        unit->glow = c.start;
        for (int i = 0; i < 5; ++i)
            unit->Tick(0.1f);
        EXPECT_NEAR(unit->glow.r, c.end.r, 1e-5f);
        EXPECT_NEAR(unit->glow.g, c.end.g, 1e-5f);
        EXPECT_NEAR(unit->glow.b, c.end.b, 1e-5f);
        EXPECT_NEAR(unit->glow.a, c.end.a, 1e-5f);
    }
    unit->glow = { 1, 0, 0, 1 };
    unit->Tick(0.25f);
    // Half of the fade time has passed: 1 - 2 * 0.25 = 0.5.
    EXPECT_NEAR(unit->glow.r, 0.5f, 1e-5f);
}

class UnitFadeTest : public UnitTest {
protected:
    // The class default of fadeInTime, restored afterwards.
    void SetClassFadeIn(float seconds)
    {
        KClass& cls = KUnit::StaticClass();
        // Reads a pointer to a data member as a byte offset. This holds where the ABI stores such
        // a pointer as a ptrdiff_t, and bit_cast refuses to compile if the sizes differ.
        const auto offset = std::bit_cast<ptrdiff_t>(&KUnit::fadeInTime);
        // A failed assertion leaves only this helper. The changed flag is then still false, so
        // TearDown writes nothing into the defaults.
        ASSERT_GE(cls.defaults.Count(), int32_t(offset + sizeof(float)));
        std::memcpy(&saved, cls.defaults.Data() + offset, sizeof(float));
        std::memcpy(cls.defaults.Data() + offset, &seconds, sizeof(float));
        changed = true;
    }

    // Class defaults are shared by all units, so they are written before the base TearDown and
    // only if a test touched them.
    void TearDown() override
    {
        if (changed) {
            const auto offset = std::bit_cast<ptrdiff_t>(&KUnit::fadeInTime);
            std::memcpy(KUnit::StaticClass().defaults.Data() + offset, &saved, sizeof(float));
        }
        UnitTest::TearDown();
    }

    float saved { 0 };
    bool changed { false };
};

TEST_F(UnitFadeTest, TheFadeInRunsDownThenTheCameraAndInvisibilityDecide)
{
    // The class value is the full length of the fade, while the unit's own fadeInTime is what
    // remains of it. Their quotient gives the transparency.
    SetClassFadeIn(2.0f);
    KUnit* unit = SpawnUnit();
    KUnit* child = SpawnUnit();
    unit->children.Push(child);
    unit->fadeInTime = 2.0f;
    unit->camTrans = 0.5f;
    unit->Tick(0.1f);
    // After 0.1 s there are 1.9 of 2 seconds left, and 1.9 / 2 = 0.95. The child gets the same
    // value.
    EXPECT_NEAR(unit->transparency, 0.95f, 1e-5f);
    EXPECT_EQ(child->transparency, unit->transparency);
    // Nineteen more ticks use up the two seconds, and from then on camTrans sets the transparency.
    for (int i = 0; i < 19; ++i)
        unit->Tick(0.1f);
    EXPECT_NEAR(unit->transparency, 0.5f, 1e-5f);
    unit->SetInt(IPStateFlags, 1 << UPSF_Invisible);
    unit->Tick(0.1f);
    // For an invisible unit 0.85 replaces the camera's 0.5.
    EXPECT_NEAR(unit->transparency, 0.85f, 1e-5f);
    EXPECT_EQ(child->transparency, unit->transparency);
    // The child was linked by hand and is a spawned unit of its own, so the link is cut before the
    // fixture tears both down.
    unit->children.Empty();
}

// A class length of zero or less gives nothing to divide by, so the unit's remaining 3 seconds are
// ignored and the camera's value applies at once.
TEST_F(UnitFadeTest, AClassWithoutAFadeInCountsAsFadedIn)
{
    for (float classFadeIn : { 0.0f, -1.0f }) {
        SetClassFadeIn(classFadeIn);
        KUnit* unit = SpawnUnit();
        unit->fadeInTime = 3.0f;
        unit->camTrans = 0.25f;
        unit->Tick(0.1f);
        EXPECT_NEAR(unit->transparency, 0.25f, 1e-5f) << classFadeIn;
    }
}

TEST_F(UnitTest, LightDecaysFlyModeFollowsTheFlagAndTheCombatTextAngleResets)
{
    KUnit* unit = SpawnUnit();
    // At 50 per second a tick of 0.1 s takes 5 off: 10, 5, 0. The third tick checks that the
    // radius stops at zero and does not turn negative.
    unit->lightRadius = 10;
    unit->combatTextAngle = 5460;
    unit->Tick(0.1f);
    EXPECT_NEAR(unit->lightRadius, 5, 1e-4f);
    EXPECT_EQ(unit->combatTextAngle, 0);
    unit->Tick(0.1f);
    EXPECT_EQ(unit->lightRadius, 0);
    unit->Tick(0.1f);
    EXPECT_EQ(unit->lightRadius, 0);

    unit->SetInt(IPStateFlags, 1 << UPSF_FlyMount);
    unit->Tick(0.01f);
    EXPECT_EQ(unit->flyEnabled, 1);
    unit->SetInt(IPStateFlags, 0);
    unit->Tick(0.01f);
    EXPECT_EQ(unit->flyEnabled, 0);
}

TEST_F(UnitTest, LandingAboveTheServersSpeedSendsTheDamageForTheControlledUnitOnly)
{
    KUnit* player = SpawnUnit();
    KUnit* other = SpawnUnit();
    std::vector<uint16_t> sent;
    int jumpsCleared = 0;
    UnitEnvironment& env = GetUnitEnvironment();
    // The limit itself is harmless: a landing at 12 sends nothing, one at 13 does.
    env.landDamageSpeed = 12;
    env.sendLandDamage = [&sent](uint16_t speed) { sent.push_back(speed); };
    env.clearPlayerJump = [&jumpsCleared] { ++jumpsCleared; };

    player->OnLanded(0, 0, -20);
    EXPECT_TRUE(sent.empty()); // no play state
    env.playStateCurrent = true;
    env.playerUnit = player;
    player->OnLanded(0, 0, -12);
    // This landing is well above the limit but belongs to another unit, so no damage is sent for
    // it.
    other->OnLanded(0, 0, -30);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(jumpsCleared, 2);
    player->OnLanded(0, 0, -13);
    // The fraction is cut off, not rounded, so 40.9 is sent as 40.
    player->OnLanded(0, 0, -40.9f);
    EXPECT_EQ(sent, (std::vector<uint16_t> { 13, 40 }));
}

// While the player rides, its mount takes over as the local player and the player itself no longer
// counts.
TEST_F(UnitTest, TheLocalPlayerIsThePlayersUnitOrTheUnitItRides)
{
    KUnit* player = SpawnUnit();
    KUnit* horse = SpawnUnit();
    KPawn* cart = Make<KPawn>();
    UnitEnvironment& env = GetUnitEnvironment();
    EXPECT_FALSE(player->IsLocalPlayer());
    env.playStateCurrent = true;
    env.playerUnit = player;
    EXPECT_TRUE(player->IsLocalPlayer());
    EXPECT_FALSE(horse->IsLocalPlayer());
    player->mount = horse;
    EXPECT_FALSE(player->IsLocalPlayer());
    EXPECT_TRUE(horse->IsLocalPlayer());
    // A mount that is a plain pawn cannot take over the role, so neither the rider nor the horse
    // counts.
    player->mount = cart;
    EXPECT_FALSE(player->IsLocalPlayer());
    EXPECT_FALSE(horse->IsLocalPlayer());
    // The mount was assigned directly and not through SetMount, so it is taken off by hand before
    // the fixture cleans up.
    player->mount = nullptr;
}

TEST_F(UnitTest, ANonPlayerCharacterPatrolsBackAndForth)
{
    auto* npc = SpawnUnit<KGameNPC>({ 0, 0, 10 });
    // Without physics the unit walks its legs in straight lines.
    npc->physicMode = PPM_None;
    npc->walkSpeedS = 8;
    const KVector a { 0, 0, 10 };
    const KVector b { 20, 0, 10 };
    const KVector c { 40, 0, 10 };
    // A patrol needs at least two points. An empty list and a single point both leave the unit
    // without a patrol and standing still.
    npc->SetPatrolPoints(KArray<KVector> {});
    KArray<KVector> one;
    one.Push(b);
    npc->SetPatrolPoints(one);
    EXPECT_EQ(npc->patrolPoints.Count(), 0);
    EXPECT_EQ(npc->movingToPoint, 0);

    KArray<KVector> points;
    points.Push(a);
    points.Push(b);
    points.Push(c);
    npc->SetPatrolPoints(points);
    // The unit stands on the first point already, so it sets off for the second.
    EXPECT_EQ(npc->movePoint.x, b.x);
    std::vector<float> at;
    std::vector<float> headingFor;
    for (int second = 0; second < 12; ++second) {
        npc->Tick(1.0f);
        at.push_back(npc->location.x);
        headingFor.push_back(npc->movePoint.x);
    }
    // At 8 per second the unit covers 8 each tick but stops exactly on a point. The third tick
    // goes from 16 to 20 and the other 4 are not carried into the next leg. At 40 and at 0 it
    // turns round.
    const float expectedAt[] = { 8, 16, 20, 28, 36, 40, 32, 24, 20, 12, 4, 0 };
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NEAR(at[i], expectedAt[i], 1e-3f) << i;
    // The next target is chosen in the tick that arrives: at 20 the unit already heads for 40, and
    // at 40 it heads back to 20.
    EXPECT_EQ(headingFor, (std::vector<float> { 20, 20, 40, 40, 40, 20, 20, 20, 0, 0, 0, 20 }));

    // Set-up drops the points and resets the index and direction, so a reused character does not
    // continue an old patrol.
    npc->PostLevelInit();
    EXPECT_EQ(npc->patrolPoints.Count(), 0);
    EXPECT_EQ(npc->patrolIndex, 0);
    EXPECT_EQ(npc->patrolStep, 1);
}

} // namespace

namespace {

// The walk set changes in two stages: being invisible is not enough, the unit must also be marked
// as prowling.
TEST_F(UnitTest, AnInvisibleUnitProwlsOnceItsProwlAnimationPlays)
{
    KUnit* unit = SpawnUnit();
    unit->prowlAnim.walkAnims.front = N("sneak");
    unit->prowlAnim.walkAnims.stand = N("crouch");
    unit->curUseWalk.front = N("walk");
    unit->SetInt(IPStateFlags, 1 << UPSF_Invisible);
    // Without a skeleton the prowl animation is not playing.
    unit->moveChanged = 0;
    unit->Tick(0.01f);
    EXPECT_EQ(unit->prowling, 0);
    EXPECT_EQ(unit->curUseWalk.front, N("walk"));
    // Marked by hand, because a unit without a skeleton cannot reach this state by playing the
    // animation.
    unit->prowling = 1;
    // The movement flag is cleared again, so the switch to the prowl set cannot be put down to a
    // change of movement.
    unit->moveChanged = 0;
    unit->Tick(0.01f);
    EXPECT_EQ(unit->curUseWalk.front, N("sneak"));
    EXPECT_EQ(unit->curUseWalk.stand, N("crouch"));
}

} // namespace

namespace {

// A unit whose appearance steps record when the tick reaches them, and what
// the other steps had done by then.
class TSeamUnit : public KUnit {
    K_CLASS(TSeamUnit, KUnit)
public:
    // The overrides only record and do not call the base, so nothing is applied or scaled. The
    // text shows whether pendingDisplay still points at the display during the call.
    void ApplyDisplay(UnitDispInfo* display) override
    {
        calls.push_back("apply pending=" + std::to_string(pendingDisplay == display));
    }
    void TickScale(float frameTime) override
    {
        // std::to_string prints six decimals, which is why the expected strings read 0.250000.
        calls.push_back("scale " + std::to_string(frameTime) + " glow=" + std::to_string(glow.r));
    }
    void SelectMoveAnims() override
    {
        // Light and transparency are noted because one changes after this step and the other
        // before it, which fixes its place in the tick.
        calls.push_back("select light=" + std::to_string(lightRadius) + " trans=" + std::to_string(transparency));
    }

    std::vector<std::string> calls;
};

} // namespace

K_IMPLEMENT_CLASS(TSeamUnit, "GAME", nullptr)

namespace {

class UnitSeamTest : public UnitTest {
protected:
    void SetUp() override
    {
        UnitTest::SetUp();
        TSeamUnit::StaticClass();
        unit = SpawnUnit<TSeamUnit>();
        // Each test starts with a display that waits and is not loaded, and decides itself when
        // loading has finished.
        unit->pendingDisplay = &display;
    }

    UnitDispInfo display;
    TSeamUnit* unit { nullptr };
};

using Calls = std::vector<std::string>;

TEST_F(UnitSeamTest, TheTickAppliesAPendingDisplayOnceItHasLoadedThenScalesThenPicksTheMovementSet)
{
    unit->glow = { 1, 0, 0, 1 };
    unit->lightRadius = 100;
    unit->camTrans = 0.5f;
    unit->Tick(0.25f);
    // Not loaded yet: the display waits.
    EXPECT_EQ(unit->calls, (Calls { "scale 0.250000 glow=1.000000", "select light=100.000000 trans=0.500000" }));
    // The pointer is kept while the geometry loads, so a later tick can try again.
    EXPECT_EQ(unit->pendingDisplay, &display);

    unit->calls.clear();
    display.loaded = true;
    // The first tick faded the glow and the light, so both are put back and the strings can be
    // compared with the same numbers.
    unit->glow = { 1, 0, 0, 1 };
    unit->lightRadius = 100;
    unit->Tick(0.25f);
    // The scale runs before the glow fades, the movement set before the
    // light decays and after the transparency.
    EXPECT_EQ(unit->calls, (Calls { "apply pending=1", "scale 0.250000 glow=1.000000",
                                    "select light=100.000000 trans=0.500000" }));
    // ApplyDisplay still saw the pointer, so the tick clears it only after the call and does not
    // apply the display twice.
    EXPECT_EQ(unit->pendingDisplay, nullptr);

    unit->calls.clear();
    unit->Tick(0.25f);
    // The tick before faded the glow by 2 * 0.25 after the scale step had run, so this scale step
    // is the first to see 0.5.
    EXPECT_EQ(unit->calls.front(), "scale 0.250000 glow=0.500000");
}

TEST_F(UnitSeamTest, AnInvisibleUnitKeepsItsProwlSetInsteadOfPickingOne)
{
    unit->SetInt(IPStateFlags, 1 << UPSF_Invisible);
    unit->Tick(0.1f);
    EXPECT_EQ(unit->calls.size(), 1u);
    // rfind with position 0 tests for a prefix. The single call is the scale step, so the movement
    // set was not picked.
    EXPECT_EQ(unit->calls[0].rfind("scale", 0), 0u);
}

TEST_F(UnitSeamTest, ASkippedTickReachesNoStepAndTheNextCarriesTheGatheredTime)
{
    KUnit* player = SpawnUnit();
    player->unitId = 7;
    client.useActorLOD = true;
    UnitEnvironment& env = GetUnitEnvironment();
    env.playStateCurrent = true;
    env.playerUnit = player;
    // The display is applied in the first tick, whose calls are cleared, so the tick that matters
    // begins with the scale step.
    display.loaded = true;
    unit->Tick(0.125f); // the first tick always runs
    unit->calls.clear();
    unit->Tick(0.125f);
    unit->Tick(0.125f);
    EXPECT_EQ(unit->calls, Calls {});
    unit->Tick(0.125f);
    ASSERT_FALSE(unit->calls.empty());
    // Three frames of 0.125 s arrive as one step of 0.375 s. Only the start of the string is
    // compared, which leaves the glow out.
    EXPECT_EQ(unit->calls.front().rfind("scale 0.375", 0), 0u);
}

TEST_F(UnitTest, APendingDisplayWaitsForItsGeometryThenIsApplied)
{
    KUnit* unit = SpawnUnit();
    UnitDispInfo display;
    unit->pendingDisplay = &display;
    unit->Tick(0.1f);
    EXPECT_EQ(unit->pendingDisplay, &display);
    EXPECT_EQ(unit->appliedDisplay, nullptr);
    display.loaded = true;
    unit->Tick(0.1f);
    EXPECT_EQ(unit->pendingDisplay, nullptr);
    EXPECT_EQ(unit->appliedDisplay, &display);
    // Neither null nor a display that is still loading replaces the applied one, even when
    // ApplyDisplay is called directly.
    unit->ApplyDisplay(nullptr);
    EXPECT_EQ(unit->appliedDisplay, &display);
    UnitDispInfo loading;
    unit->ApplyDisplay(&loading);
    EXPECT_EQ(unit->appliedDisplay, &display);
}

TEST(KUnitScale, TheDeltaScaleIsTheServersValueWithinZeroToTenElseOne)
{
    struct Case {
        float value;
        float expected;
    };
    // Zero is outside the range and ten is inside. Values outside give 1 and are not clamped, so
    // 10.5 becomes 1 and not 10.
    const Case cases[] = { { 0, 1 }, { -2, 1 }, { 10, 10 }, { 10.5f, 1 }, { 0.5f, 0.5f }, { 3, 3 } };
    KUnit unit;
    for (const Case& c : cases) {
        unit.SetFloat(FDeltaScale_C, c.value);
        EXPECT_EQ(unit.GetDeltaScale(), c.expected) << c.value;
    }
}

TEST(KUnitScale, TheScaleStepsByTwiceTheFrameTimeAndStopsExactlyOnTheDeltaScale)
{
    struct Case {
        float from;
        bool growing;
        float deltaScale;
        int ticks;
    };
    // 0.1 s frames: 0.2 a tick, the last step clamped.
    const Case cases[] = { { 1.0f, true, 2.0f, 5 }, { 2.0f, false, 1.0f, 5 }, { 1.0f, true, 1.3f, 2 },
                           { 1.0f, true, 0.0f, 1 } };
    // From 1 to 1.3 takes two ticks: 1.2, then 1.3 because the step is cut short. In the last case
    // a delta scale of 0 counts as 1, where the unit already is, so one tick ends it.
    for (const Case& c : cases) {
        KUnit unit;
        unit.SetFloat(FDeltaScale_C, c.deltaScale);
        unit.curScale = c.from;
        unit.scaleDir = c.growing;
        unit.scaleIsEnd = false;
        int ticks = 0;
        // The cap of 100 turns a scale that never ends into a failed count instead of an endless
        // loop.
        while (!unit.scaleIsEnd && ticks < 100) {
            unit.TickScale(0.1f);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.from << " to " << c.deltaScale;
        // An exact comparison works because the last step sets the target value itself and does
        // not add up to it.
        EXPECT_EQ(unit.curScale, unit.GetDeltaScale());
        unit.TickScale(0.1f);
        EXPECT_EQ(unit.curScale, unit.GetDeltaScale()) << "ended";
    }
}

} // namespace

TEST_F(UnitTest, AServerGlideMovesTheUnitUntilItsTimeRunsOut)
{
    KUnit* unit = SpawnUnit({ 50, 50, 10 });
    // With physics off, only the glide moves the unit. It covers 4 * 0.25 = 1 in the first tick,
    // from 50 to 51.
    unit->physicMode = PPM_None;
    unit->correctionVelocity = { 4, 0, 0 };
    unit->correctionTime = 0.5f;
    unit->Tick(0.25f);
    EXPECT_NEAR(unit->location.x, 51.0f, 1e-4f);
    EXPECT_NEAR(unit->correctionTime, 0.25f, 1e-6f);
    // The last step covers only what is left of the time.
    unit->Tick(0.5f);
    // Only 0.25 s of the glide was left, so the tick of 0.5 s adds 1 and not 2. Time and velocity
    // are then zeroed, and the next tick leaves the unit where it is.
    EXPECT_NEAR(unit->location.x, 52.0f, 1e-4f);
    EXPECT_EQ(unit->correctionTime, 0.0f);
    EXPECT_EQ(unit->correctionVelocity.x, 0.0f);
    unit->Tick(0.5f);
    EXPECT_NEAR(unit->location.x, 52.0f, 1e-4f);
}
