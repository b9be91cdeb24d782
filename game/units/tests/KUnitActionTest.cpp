// The four action layers of a unit and how the action classes choose their
// animations.
#include "KGameNPC.h"
#include "KGeomInstance.h"
#include "KParticleSys.h"
#include "KProjectile.h"
#include "KUnitAction.h"
#include "UnitTestFixture.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Records every layer operation as "<tag> <op> <layer>".
class TRecordingAction : public KUnitAction {
public:
    // The log is held by reference, so recorders given the same one write into a single sequence
    // and a test can check the order of operations across layers.
    TRecordingAction(std::vector<std::string>& log, const char* tag) : log(log), tag(tag) { }

    // Only notes the call, as do Suspend and Resume. Start and Stop also run the base class, since
    // Start has to return an effect list and Stop has to be given it back.
    void Skip(KUnit& unit, int32_t layer) override { Note("skip", layer); }
    ActionEffectList* Start(KUnit& unit, int32_t layer) override
    {
        Note("start", layer);
        return KUnitAction::Start(unit, layer);
    }
    void Stop(KUnit& unit, ActionEffectList* effects, int32_t layer) override
    {
        Note("stop", layer);
        KUnitAction::Stop(unit, effects, layer);
    }
    void Suspend(KUnit& unit, ActionEffectList* effects, int32_t layer) override { Note("suspend", layer); }
    void Resume(KUnit& unit, ActionEffectList* effects, int32_t layer) override { Note("resume", layer); }

    std::vector<std::string>& log;
    std::string tag;

private:
    void Note(const char* op, int32_t layer) { log.push_back(tag + " " + op + " " + std::to_string(layer)); }
};

// Gives each test one unit whose skeleton has six animations, plus a log shared by the recording
// actions. A name outside those six counts as missing unless the test adds it with GiveAnims.
class UnitActionTest : public UnitTest {
protected:
    void SetUp() override
    {
        UnitTest::SetUp();
        unit = SpawnUnit();
        GiveAnims(unit, { "attack", "hit", "cast", "release", "emote", "standby" });
    }

    TRecordingAction* Recording(const char* tag, const char* anim)
    {
        // The vector holds pointers, so an action handed out earlier stays where it is when a
        // later call makes the vector grow. The fixture owns the actions, and the units only point
        // at them.
        actions.push_back(std::make_unique<TRecordingAction>(log, tag));
        actions.back()->anims.Push(N(anim));
        return actions.back().get();
    }

    // Answers an empty string when nothing plays, so a name left in actionAnim from an earlier
    // action cannot pass for a running one.
    std::string Anim() const { return unit->actionPlaying ? unit->actionAnim.Text() : ""; }

    KUnit* unit { nullptr };
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TRecordingAction>> actions;
};

using Log = std::vector<std::string>;

TEST_F(UnitActionTest, AHitOverTheAttackLoopSuspendsItAndResumesItAtItsEnd)
{
    TRecordingAction* loop = Recording("attack", "attack");
    TRecordingAction* hit = Recording("hit", "hit");
    // The last argument asks for a loop. It decides what happens when another layer takes over: a
    // loop is suspended and kept, a one-shot is stopped for good.
    unit->PlayAction(0, loop, true);
    EXPECT_EQ(Anim(), "attack");
    EXPECT_EQ(unit->actionLoop, 1);
    unit->PlayAction(2, hit, false);
    EXPECT_EQ(Anim(), "hit");
    EXPECT_EQ(unit->actionLoop, 0);
    EXPECT_EQ(unit->GetTopActionLayer(), 2);
    // The suspended loop keeps its place in layer 0, which is how it can be found again once the
    // hit is over.
    EXPECT_EQ(unit->actionLayers[0].action, loop);

    // The hit's animation has run.
    unit->UpdateChannelWeights(1);
    // The order is part of the check: the loop is suspended before the hit starts, and the hit is
    // stopped before the loop resumes, so the two never animate together.
    EXPECT_EQ(log, (Log { "attack start 0", "attack suspend 0", "hit start 2", "hit stop 2", "attack resume 0" }));
    EXPECT_EQ(Anim(), "attack");
    EXPECT_EQ(unit->actionLoop, 1);
    EXPECT_EQ(unit->GetTopActionLayer(), 0);

    // The end of a loop's cycle ends nothing.
    unit->UpdateChannelWeights(1);
    // An argument of 1 reports that the animation reached its end, which stops a one-shot but
    // leaves a loop in its layer. With 0 nothing has ended.
    unit->UpdateChannelWeights(0);
    EXPECT_EQ(unit->GetTopActionLayer(), 0);
}

TEST_F(UnitActionTest, UnderAPlayingLayerAOneShotIsSkippedAndALoopWaitsSuspended)
{
    TRecordingAction* release = Recording("release", "release");
    TRecordingAction* hit = Recording("hit", "hit");
    TRecordingAction* cast = Recording("cast", "cast");
    unit->PlayAction(3, release, false);
    unit->PlayAction(2, hit, false);
    // A skipped one-shot gets its Skip call but never enters its layer, so there is nothing to
    // resume when the release ends.
    EXPECT_EQ(unit->actionLayers[2].action, nullptr);
    unit->PlayAction(1, cast, true);
    // The covered loop is started first and suspended straight after. It therefore holds its layer
    // and needs only a resume, not a second start, when the layer above is freed.
    EXPECT_EQ(log, (Log { "release start 3", "hit skip 2", "cast start 1", "cast suspend 1" }));
    EXPECT_EQ(Anim(), "release");
    EXPECT_EQ(unit->actionLayers[1].action, cast);

    // The release ends: the preparation starts animating, looping.
    log.clear();
    unit->UpdateChannelWeights(1);
    EXPECT_EQ(log, (Log { "release stop 3", "cast resume 1" }));
    EXPECT_EQ(Anim(), "cast");
    EXPECT_EQ(unit->actionLoop, 1);
}

// Covers one-shots meeting one-shots, where nothing is kept for later: the older action is stopped
// whether it lies on a lower layer or on the same one.
TEST_F(UnitActionTest, HigherOneShotsStopLowerOneShotsAndTheSameLayerRestarts)
{
    TRecordingAction* emote = Recording("emote", "emote");
    TRecordingAction* release = Recording("release", "release");
    TRecordingAction* hit = Recording("hit", "hit");
    unit->PlayAction(2, emote, false);
    unit->PlayAction(3, release, false);
    EXPECT_EQ(unit->actionLayers[2].action, nullptr);
    unit->PlayAction(3, hit, false);
    // Each stop comes before the start that caused it. The emote is not resumed after the release,
    // since its layer was emptied when the release began.
    EXPECT_EQ(log, (Log { "emote start 2", "emote stop 2", "release start 3", "release stop 3", "hit start 3" }));
    EXPECT_EQ(Anim(), "hit");
}

TEST_F(UnitActionTest, StopActionResumesOnlyWhenNothingHigherPlays)
{
    TRecordingAction* cast = Recording("cast", "cast");
    TRecordingAction* release = Recording("release", "release");
    // An empty layer: nothing at all.
    unit->StopAction(2);
    // Layers run from 0 to 3, so -1 and 4 lie just outside at either end; both must be ignored
    // rather than used as an index.
    unit->StopAction(-1);
    unit->StopAction(4);
    EXPECT_TRUE(log.empty());

    unit->PlayAction(3, release, false);
    unit->PlayAction(1, cast, true);
    log.clear();
    unit->StopAction(1);
    // The cast was waiting suspended under the release, so stopping it leaves the visible
    // animation alone and causes no resume.
    EXPECT_EQ(log, (Log { "cast stop 1" }));
    EXPECT_EQ(Anim(), "release");

    unit->StopAction(3);
    EXPECT_EQ(Anim(), "");
    // With layer 3 emptied and the cast already gone there is nothing to fall back to, and -1 is
    // the answer for no layer at all.
    EXPECT_EQ(unit->GetTopActionLayer(), -1);
}

TEST_F(UnitActionTest, StopAllActionsAndExitEndEveryLayer)
{
    // Going upward, each new loop suspends the one below, so all the layers are occupied and only
    // the highest is animating.
    for (int32_t layer = 0; layer < kActionLayerCount; ++layer)
        unit->PlayAction(layer, Recording("a", "attack"), true);
    log.clear();
    unit->Exit();
    // The layers end from the lowest up and no resume appears in between. A loop about to be
    // stopped itself must not start animating again for a moment.
    EXPECT_EQ(log, (Log { "a stop 0", "a stop 1", "a stop 2", "a stop 3" }));
    EXPECT_EQ(unit->GetTopActionLayer(), -1);
    EXPECT_EQ(Anim(), "");
}

// Goes through three requests that must be refused outright. The log staying empty shows that not
// even Skip is called and that the loop on layer 0 is not suspended for an action that never
// plays.
TEST_F(UnitActionTest, NullActionsDeadUnitsAndMissingAnimationsPlayNothing)
{
    TRecordingAction* loop = Recording("attack", "attack");
    unit->PlayAction(0, loop, true);
    log.clear();
    unit->PlayAction(3, nullptr, false);
    TRecordingAction* missing = Recording("missing", "nothere");
    unit->PlayAction(3, missing, false);
    // The health drops to zero only after the first two requests, so those were refused for their
    // own reasons. The last one names an animation the unit does have, which leaves death as the
    // only ground.
    unit->SetFloat(FHP, 0.0f);
    unit->PlayAction(3, Recording("hit", "hit"), false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(unit->GetTopActionLayer(), 0);
    EXPECT_EQ(Anim(), "attack");
}

TEST_F(UnitActionTest, OneNameIsPickedUncheckedAndPlayingFallsBackToStandby)
{
    // The first list holds the animations and the second the standby names to fall back on.
    KUnitAction* action = MakeAction({ "nothere" }, { "standby" });
    EXPECT_EQ(action->PickAnim(*unit), N("nothere"));
    // The pick above still answers the missing name, so it is playing that notices the gap and
    // takes the standby. The missing recorder in the previous test has no standby and plays
    // nothing.
    unit->PlayAction(2, action, false);
    EXPECT_EQ(Anim(), "standby");
}

TEST_F(UnitActionTest, ManyNamesPickOnlyWhatTheSkeletonHasElseStandby)
{
    KUnitAction* action = MakeAction({ "nothere", "hit", "cast", "gone" }, { "emote" });
    std::set<std::string> picked;
    // The choice is random, so it is repeated until both valid names have almost certainly come
    // up. If the two are equally likely, one of them staying away for 200 draws has a chance of
    // about 1 in 2 to the power 199.
    for (int i = 0; i < 200; ++i)
        picked.insert(action->PickAnim(*unit).Text());
    EXPECT_EQ(picked, (std::set<std::string> { "hit", "cast" }));

    // Neither animation exists, so the pick moves on to the standby names. These are checked
    // against the skeleton as well: "lost" is passed over and "emote" is taken.
    KUnitAction* standbyOnly = MakeAction({ "nothere", "gone" }, { "lost", "emote" });
    EXPECT_EQ(standbyOnly->PickAnim(*unit), N("emote"));
    EXPECT_EQ(standbyOnly->PickStandbyAnim(*unit), N("emote"));
    KUnitAction* nothing = MakeAction({ "nothere", "gone" });
    EXPECT_EQ(nothing->PickAnim(*unit), KName());
    EXPECT_EQ(nothing->PickStandbyAnim(*unit), KName());
}

class ToolActionTest : public UnitActionTest {
protected:
    // Gathers the distinct names of 300 random picks. Comparing the whole set shows both that each
    // expected name turns up and that no name from another group slips in.
    std::set<std::string> Picks(KToolAction* action)
    {
        std::set<std::string> picked;
        for (int i = 0; i < 300; ++i)
            picked.insert(action->PickAnim(*unit).Text());
        return picked;
    }

    // The two items differ only in the upper half of the guid, 1 against 2.
    ItemInfo typeOne { .guid = 0x00010005 };
    ItemInfo typeTwo { .guid = 0x00020005 };
};

TEST_F(ToolActionTest, TheHandsHoldingTypeOneItemsChooseTheGroup)
{
    GiveAnims(unit, { "r0", "r1", "r2", "l0", "l1", "l2" });
    auto* action = MakeAction<KToolAction>({ "r0", "r1", "r2", "l0", "l1", "l2" });
    // A group size of 3 cuts the six names into two groups: indexes 0 to 2 for the right hand and
    // 3 to 5 for the left.
    action->animRandNum = 3;
    unit->leftToolItem = &typeOne;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "l0", "l1", "l2" }));
    unit->leftToolItem = nullptr;
    unit->rightToolItem = &typeOne;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "r0", "r1", "r2" }));
    // An item of the other type in the right hand still gives the first group, which is also the
    // one used when neither hand selects the second.
    unit->rightToolItem = &typeTwo;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "r0", "r1", "r2" }));

    // Both hands: rhAnimRandPer is the chance of the first group.
    unit->rightToolItem = &typeOne;
    unit->leftToolItem = &typeOne;
    unit->rhAnimRandPer = 1.0f;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "r0", "r1", "r2" }));
    // A chance below zero rules out the first group altogether, just as 1 ruled out the second, so
    // both results are certain despite the random choice.
    unit->rhAnimRandPer = -1.0f;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "l0", "l1", "l2" }));
}

// The pose group overrides the choice by hand, but only while the tools are drawn and the attack
// is a double one.
TEST_F(ToolActionTest, ADoubleAttackWithADrawnToolTakesThePoseGroup)
{
    GiveAnims(unit, { "a", "b", "c", "d" });
    auto* action = MakeAction<KToolAction>({ "a", "b", "c", "d" });
    // With groups of one name, a group number is also an index. Pose 2 lands on index 3, because
    // the first two groups belong to the hands.
    action->animRandNum = 1;
    ItemInfo posed { .guid = 0x00010001, .cl_tool_pose = 2 };
    unit->rightToolItem = &posed;
    unit->toolsDrawn = 1;
    unit->attackIsDouble = 1;
    EXPECT_EQ(unit->GetToolPose(), 2);
    EXPECT_EQ(Picks(action), (std::set<std::string> { "d" }));
    // A group beyond the list takes the last name.
    posed.cl_tool_pose = 7;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "d" }));
    // Sheathing the tools makes GetToolPose answer 0 even though the item still says 7. The choice
    // then goes back to the hands, where the right one gives the first group, "a".
    unit->toolsDrawn = 0;
    EXPECT_EQ(unit->GetToolPose(), 0);
    EXPECT_EQ(Picks(action), (std::set<std::string> { "a" }));
}

TEST_F(ToolActionTest, AZeroGroupSizeActsAsOneAndIsKept)
{
    GiveAnims(unit, { "a", "b" });
    auto* action = MakeAction<KToolAction>({ "a", "b" });
    action->animRandNum = 0;
    EXPECT_EQ(Picks(action), (std::set<std::string> { "a" }));
    // The pick writes the corrected size back into the action, so PickAnim changes the object it
    // is called on.
    EXPECT_EQ(action->animRandNum, 1);
    unit->leftToolItem = &typeOne;
    // With the size now 1, the left hand's group begins at index 1, which is "b".
    EXPECT_EQ(Picks(action), (std::set<std::string> { "b" }));
}

TEST_F(ToolActionTest, AMissingPickTriesItsGroupThenAnswersTheLastTried)
{
    GiveAnims(unit, { "r2" });
    auto* action = MakeAction<KToolAction>({ "r0", "r1", "r2", "l0", "l1", "l2" });
    action->animRandNum = 3;
    // Whichever of the first three names is drawn, the search goes through that group and ends at
    // the one animation the skeleton has.
    EXPECT_EQ(Picks(action), (std::set<std::string> { "r2" }));
    unit->leftToolItem = &typeOne;
    // The left group has no animation at all on this skeleton. The answer is then its last name,
    // "l2", whatever was drawn, and the search does not cross into the other group to find "r2".
    EXPECT_EQ(Picks(action), (std::set<std::string> { "l2" }));
    auto* empty = MakeAction<KToolAction>({});
    empty->animRandNum = 2;
    // An empty list must give the empty name, even with a group size of 2, rather than index into
    // nothing.
    EXPECT_EQ(empty->PickAnim(*unit), KName());
}

// Checks the index chosen from the hooks of both hands. THP_1 in either hand gives index 1 and
// goes before THP_2, which gives index 2; otherwise it is index 0. An index past the end falls
// back to the last name, so THP_2 with two names gives "back1".
TEST_F(ToolActionTest, ToolSwitchPicksByTheBackHookAndCopesWithShortLists)
{
    struct Case {
        int32_t right;
        int32_t left;
        std::initializer_list<const char*> names;
        const char* expected;
    };
    const Case cases[] = {
        { THP_0, THP_0, { "plain", "back1", "back2" }, "plain" },
        { THP_1, THP_0, { "plain", "back1", "back2" }, "back1" },
        { THP_0, THP_1, { "plain", "back1", "back2" }, "back1" },
        { THP_2, THP_0, { "plain", "back1", "back2" }, "back2" },
        { THP_2, THP_1, { "plain", "back1", "back2" }, "back1" },
        { THP_2, THP_0, { "plain", "back1" }, "back1" },
        { THP_1, THP_0, { "plain" }, "plain" },
        { THP_2, THP_0, {}, "" },
    };
    for (const Case& c : cases) {
        auto* action = MakeAction<KToolSwitchAction>(c.names);
        ItemInfo right { .cl_hooktoback = c.right };
        ItemInfo left { .cl_hooktoback = c.left };
        // Both items live for one pass of the loop only, so the unit is pointed at the new pair
        // before each pick.
        unit->rightToolItem = &right;
        unit->leftToolItem = &left;
        const KName expected = *c.expected ? N(c.expected) : KName();
        EXPECT_EQ(action->PickAnim(*unit), expected) << c.right << " " << c.left << " " << c.names.size();
    }
}

// Follows a tool between its hook bone and its hand bone. The toolsDrawn flag changes as soon as
// ToolSwitch is called, while the actor is moved by the action, either when that ends or when it
// is skipped.
TEST_F(ToolActionTest, ASkippedOrStoppedToolSwitchMovesTheTools)
{
    GiveAnims(unit, { "draw", "release" });
    auto* toolSwitch = MakeAction<KToolSwitchAction>({ "draw", "draw", "draw" });
    unit->toolSwitchAction = toolSwitch;
    unit->rToolBone = N("rhand");
    unit->rToolHookBone = N("rhook");
    ItemInfo sword { .cl_hooktoback = THP_0 };
    auto* tool = Make<KActor>();
    unit->rightTool = tool;
    unit->rightToolItem = &sword;
    // The tool begins on the hook, matching a unit whose tools are not drawn yet.
    tool->attachBone = N("rhook");
    unit->drawForAttack = 1;
    unit->ToolSwitch();
    EXPECT_EQ(unit->toolsDrawn, 1);
    EXPECT_EQ(Anim(), "draw");
    EXPECT_EQ(tool->attachBone, N("rhook")) << "the tool moves when the switch ends";
    unit->UpdateChannelWeights(1);
    EXPECT_EQ(tool->attachBone, N("rhand"));
    // Unchanged: nothing plays.
    unit->ToolSwitch();
    EXPECT_EQ(unit->GetTopActionLayer(), -1);

    // A one-shot on the highest layer makes the coming switch a skipped one. No animation will end
    // later to move the tool, so the skip has to put it back on the hook at once.
    unit->PlayAction(3, MakeAction({ "release" }), false);
    unit->drawForAttack = 0;
    unit->ToolSwitch();
    EXPECT_EQ(unit->toolsDrawn, 0);
    EXPECT_EQ(tool->attachBone, N("rhook")) << "skipped under the release";
    EXPECT_EQ(Anim(), "release");
    unit->rightTool = nullptr;
}

TEST_F(UnitActionTest, TheDrawTimerSheathesTheToolsWhenItRunsOut)
{
    GiveAnims(unit, { "draw" });
    unit->toolSwitchAction = MakeAction<KToolSwitchAction>({ "draw", "draw", "draw" });
    unit->toolsDrawn = 1;
    // The first tick takes 0.3 down to 0.1 and changes nothing else. The second would go to -0.1,
    // so the timer is set to exactly 0 and the tools are put away through the switch animation.
    unit->drawTimer = 0.3f;
    unit->Tick(0.2f);
    EXPECT_EQ(unit->toolsDrawn, 1);
    EXPECT_NEAR(unit->drawTimer, 0.1f, 1e-6f);
    unit->Tick(0.2f);
    EXPECT_EQ(unit->drawTimer, 0.0f);
    EXPECT_EQ(unit->toolsDrawn, 0);
    EXPECT_EQ(Anim(), "draw");
}

TEST_F(UnitActionTest, CameraShakeGoesToThePlayCameraForThePlayerOnlyElseToTheViewer)
{
    KUnitAction* action = MakeAction({ "hit" });
    action->shakeIntensity = 3;
    action->shakeLife = 0.5f;
    action->shakeWaitTime = 0.25f;
    CameraShake camera;
    CameraShake viewer;
    UnitEnvironment& env = GetUnitEnvironment();
    // The callback and the pointer refer to locals of this test, and the units reach them through
    // the shared environment.
    env.playCameraShake = [&camera](const CameraShake& shake) { camera = shake; };
    env.viewerShake = &viewer;

    KUnit* other = SpawnUnit();
    GiveAnims(other, { "hit" });
    env.playStateCurrent = true;
    env.playerUnit = unit;
    other->PlayAction(3, action, false);
    // In the play state another unit's shake is dropped: it reaches neither the play camera here
    // nor the viewer, which is still at 0 further down.
    EXPECT_EQ(camera.intensity, 0);
    // Set even when the action is not shown.
    unit->PlayAction(3, MakeAction({ "cast" }), false);
    // Layer 3 is busy with the cast, so this one-shot on layer 2 is skipped, yet its shake is sent
    // all the same.
    unit->PlayAction(2, action, false);
    EXPECT_EQ(camera.intensity, 3);
    EXPECT_EQ(camera.life, 0.5f);
    EXPECT_EQ(camera.wait, 0.25f);
    EXPECT_EQ(viewer.intensity, 0);

    // Outside the play state the shake goes to the viewer, and it no longer matters that this unit
    // is not the player's.
    env.playStateCurrent = false;
    other->PlayAction(3, action, false);
    EXPECT_EQ(viewer.intensity, 3);
    EXPECT_EQ(viewer.wait, 0.25f);
}

TEST_F(UnitActionTest, ThePlayersUnitUnderAutoPlayPreparesWithTheAttackLoop)
{
    TRecordingAction* loop = Recording("attack", "attack");
    TRecordingAction* cast = Recording("cast", "cast");
    UnitEnvironment& env = GetUnitEnvironment();
    env.attackLoopAction = loop;
    env.playStateCurrent = true;
    env.playerUnit = unit;
    // The state is a bit number within the flags, hence the shift. This bit and inTianGong each
    // suffice on their own, so they are tried one after the other.
    unit->SetInt(IPStateFlags, 1 << UPSF_Trusteeship);
    unit->PlayAction(1, cast, true);
    // The request for layer 1 is turned into the attack loop on layer 0, and the cast itself is
    // never placed.
    EXPECT_EQ(unit->actionLayers[0].action, loop);
    EXPECT_EQ(unit->actionLayers[1].action, nullptr);
    // Empties the layers, so that the next check cannot pass on the loop left over from this one.
    unit->StopAllActions();

    unit->SetInt(IPStateFlags, 0);
    env.inTianGong = true;
    unit->PlayAction(1, cast, false);
    EXPECT_EQ(unit->actionLayers[0].action, loop);
    unit->StopAllActions();

    // Other layers, and other units, play as asked.
    unit->PlayAction(3, cast, false);
    EXPECT_EQ(unit->actionLayers[3].action, cast);
    KUnit* other = SpawnUnit();
    GiveAnims(other, { "cast" });
    // Sets the same bit on a unit that is not the player's, while inTianGong is still on. Its cast
    // must stay on layer 1.
    other->SetInt(IPStateFlags, 1 << UPSF_Trusteeship);
    other->PlayAction(1, cast, true);
    EXPECT_EQ(other->actionLayers[1].action, cast);
}

} // namespace

namespace {

// Adds a particle system and named hand bones for the tests that call Start and Stop on an action
// directly. No layer keeps the effect list there, so each test has to hand it back to Stop itself.
class ActionEffectTest : public UnitActionTest {
protected:
    void SetUp() override
    {
        UnitActionTest::SetUp();
        system = Make<KParticleSys>(nullptr, &package);
        unit->rToolBone = N("rhand");
        unit->lToolBone = N("lhand");
    }

    // What the level spawned for a list, deleted by the fixture.
    void AdoptAll(const ActionEffectList& list)
    {
        // Null slots are passed over, and an actor already recorded is not added again, since a
        // second entry would have it deleted twice.
        for (KActor* actor : list)
            if (actor && std::find(made.begin(), made.end(), actor) == made.end())
                Adopt(actor);
    }

    void Adopt(KObject* object) { made.push_back(object); }

    static KParticleSysInstance* Particles(KActor* actor)
    {
        // Answers null at whichever step is missing, so a test can assert on the result before
        // reading from it.
        return actor && actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
    }

    KParticleSys* system { nullptr };
    ItemInfo sword { .guid = 0x00010001, .tail = 4, .tailcolor = { 1, 0, 0, 1 } };
};

TEST_F(ActionEffectTest, StartSpawnsTheEffectsOnTheirBonesAndStopLetsThemEnd)
{
    KUnitAction* action = MakeAction({ "hit" });
    action->effects.Resize(3);
    action->effects[0] = ActionEffect {};
    action->effects[0].effGeom = system;
    action->effects[0].boneName = N("head");
    action->effects[0].delayTime = 0.5f;
    action->effects[1] = ActionEffect {}; // no geometry: stays null
    action->effects[2] = ActionEffect {};
    action->effects[2].effGeom = system;
    action->effects[2].boneName = N("foot");
    action->effects[2].delayTime = 0.1f;

    ActionEffectList* list = action->Start(*unit, 2);
    // The list keeps one slot for each effect, null where there is no geometry, so its indexes
    // match those of the action's effects.
    ASSERT_EQ(list->Count(), 3);
    AdoptAll(*list);
    KActor* head = (*list)[0];
    KActor* foot = (*list)[2];
    EXPECT_EQ((*list)[1], nullptr);
    ASSERT_NE(Cast<KEffect>(head), nullptr);
    ASSERT_NE(Cast<KEffect>(foot), nullptr);
    EXPECT_EQ(head->parent, unit);
    EXPECT_EQ(head->attachBone, N("head"));
    EXPECT_EQ(foot->attachBone, N("foot"));
    EXPECT_EQ(head->geom, system);
    ASSERT_NE(Particles(head), nullptr);
    EXPECT_EQ(Particles(head)->startDelay, 0.5f);
    EXPECT_EQ(Particles(foot)->startDelay, 0.0f); // 0.1 is too short to wait for

    action->Stop(*unit, list, 2);
    // The actors are still there after Stop and only marked as ending, which lets the particles
    // run out. They are reached through the saved pointers, as the list has been given up to Stop.
    EXPECT_EQ(Cast<KEffect>(head)->ending, 1);
    EXPECT_EQ(Cast<KEffect>(foot)->ending, 1);
}

TEST_F(ActionEffectTest, TailsAreLitOnceAndOutliveTheAction)
{
    GetUnitEnvironment().toolTailEffect = system;
    KUnitAction* action = MakeAction({ "attack" });
    action->toolTail = true;
    unit->rightToolItem = &sword;
    unit->leftToolItem = &sword;

    ActionEffectList* first = action->Start(*unit, 3);
    AdoptAll(*first);
    ASSERT_NE(unit->rightTailActor, nullptr);
    ASSERT_NE(unit->leftTailActor, nullptr);
    EXPECT_EQ(first->Count(), 2);
    EXPECT_EQ(unit->rightTailActor->attachBone, N("rhand"));
    EXPECT_EQ(unit->leftTailActor->attachBone, N("lhand"));
    KEffect* right = unit->rightTailActor;
    action->Stop(*unit, first, 3);
    // Unlike the action's own effects, a tail is not marked as ending by Stop, and the unit keeps
    // pointing at it for the next attack.
    EXPECT_EQ(right->ending, 0);

    ActionEffectList* second = action->Start(*unit, 3);
    // The second start finds the tail still lit and uses the same actor instead of spawning
    // another, though its list again counts two entries.
    EXPECT_EQ(unit->rightTailActor, right);
    EXPECT_EQ(second->Count(), 2);
    action->Stop(*unit, second, 3);
}

TEST_F(ActionEffectTest, InPlayOnlyThePlayersOwnWeaponsDrawTails)
{
    UnitEnvironment& env = GetUnitEnvironment();
    env.toolTailEffect = system;
    KUnitAction* action = MakeAction({ "attack" });
    action->toolTail = true;
    // A second unit takes the player's role, so the first one, sword in hand, must get no tail and
    // an empty list.
    KUnit* player = SpawnUnit();
    env.playStateCurrent = true;
    env.playerUnit = player;
    unit->rightToolItem = &sword;
    ActionEffectList* list = action->Start(*unit, 3);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(unit->rightTailActor, nullptr);
    action->Stop(*unit, list, 3);

    // An item without a tail lights none either.
    player->rightToolItem = &sword;
    // Has the same guid as the sword but no tail value, so that the tail field alone makes the
    // difference between the two hands.
    ItemInfo plain { .guid = 0x00010001 };
    player->leftToolItem = &plain;
    list = action->Start(*player, 3);
    AdoptAll(*list);
    EXPECT_NE(player->rightTailActor, nullptr);
    EXPECT_EQ(player->leftTailActor, nullptr);
    EXPECT_EQ(list->Count(), 1);
    action->Stop(*player, list, 3);
}

} // namespace
