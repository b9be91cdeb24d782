// The pawn's animation control: movement animations on channel 0, actions
// on channel 1 with their cross-fades and the upper-body split, the end of
// cycles and the spine and head turns.
#include "KPawn.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "SkelMeshTesting.h"
#include "WorldTestFixture.h"

namespace {

// Bone indices follow the order of the names GiveSkeleton hands to AddRestBones, so reordering
// that list means changing these too.
constexpr int32_t kSpineBone = 2;
constexpr int32_t kHeadBone = 3;
// Weights run from 0 to 10, so in a fade of 0.4 s each 0.1 s moves a weight by 2.5. The half-way
// values in the tests rest on this.
constexpr float kTween = 0.4f;

// MakePawn gives a pawn its own skeleton and leaves the instance in skel, through which Newest and
// Weight read the channels. Tests can then call the pawn's update methods with chosen times and
// stop a fade at an exact point.
class KPawnAnimTest : public WorldTest {
protected:
    // root (0) - hips (1) - spine (2) - head (3), and root - leg (4); every
    // animation the sets below name.
    KSkelMeshInstance* GiveSkeleton(KPawn* pawn)
    {
        KSkelMesh* mesh = Make<KSkelMesh>(nullptr, &package);
        AddRestBones(*mesh, { "root", "hips", "spine", "head", "leg" });
        mesh->_skel[0]._children.Push(1);
        mesh->_skel[0]._children.Push(4);
        mesh->_skel[1]._children.Push(2);
        mesh->_skel[2]._children.Push(3);
        for (const char* name : { "walk", "walkBack", "turnL", "turnR", "stand", "idle", "jumpA", "jumpB", "jumpC",
                                  "fly", "flyBack", "flyTurnL", "flyTurnR", "hover", "swim", "tread", "attack",
                                  "cast", "ride" }) {
            KSkelAnim* anim = Make<KSkelAnim>(nullptr, &package);
            anim->_animName = N(name);
            // Three frames 0.5 s apart span two intervals, so an animation lasts (3 - 1) x 0.5 = 1
            // s. The instant action's time and the tick counts of the jump test depend on it.
            anim->_frame = 3;
            anim->_frameDelta = 0.5f;
            anim->frames.Resize(3);
            for (KArray<BonePose>& frame : anim->frames)
                frame.Resize(5);
            mesh->_anim.Push(anim);
        }
        pawn->geom = mesh;
        auto* instance = new KSkelMeshInstance(mesh, pawn);
        for (KMatrix& m : instance->boneMatrices)
            m = IdentityMatrix;
        pawn->geomInstance = instance;
        return instance;
    }

    KPawn* MakePawn()
    {
        KPawn* pawn = Spawn<KPawn>({ 50, 50, 10 });
        skel = GiveSkeleton(pawn);
        pawn->PostLevelInit();
        // No idle action unless a test asks for one.
        pawn->idleTime = 1000;
        pawn->physicMode = PPM_Walking;
        pawn->walkSpeedS = 4;
        pawn->backSlowly = 0.5f;
        pawn->chanTween = kTween;
        pawn->animTween = 0.2f;
        // Angle units per second, 65536 to a full turn: a tick of 0.1 s turns a bone by at most
        // 1638 units.
        pawn->headrotSpeed = 16384;
        pawn->halfBone = N("spine");
        pawn->boneMiddle = N("spine");
        pawn->boneHead = N("head");
        // The slot decides the role, not the name. The right turn comes before the left one, the
        // reverse of the list in GiveSkeleton; swapping them here would break the turning test.
        pawn->curUseWalk = { N("walk"), N("walkBack"), N("turnR"), N("turnL"), N("stand"), N("idle"),
                             N("jumpA"), N("jumpB"), N("jumpC"), KName(), KName(), KName() };
        pawn->curUseFly = { N("fly"), N("flyBack"), N("flyTurnR"), N("flyTurnL"), N("hover"), KName(),
                            N("jumpA"), N("jumpB"), N("jumpC"), KName(), KName(), KName() };
        pawn->curUseSwim = { N("swim"), KName(), KName(), KName(), N("tread"), KName(),
                             KName(), KName(), KName(), KName(), KName(), KName() };
        pawn->relaxOnMount = N("ride");
        return pawn;
    }

    // The newest animation of a channel, "" when it plays none.
    std::string Newest(int32_t channel) const
    {
        if (channel >= skel->channels.Count() || skel->channels[channel].entries.IsEmpty())
            return "";
        return skel->channels[channel].entries.Last().animName.Text();
    }

    float Weight(int32_t channel) const { return skel->GetChannelWeight(channel); }

    // Refers to the skeleton of the pawn made last, since MakePawn replaces it. A test with two
    // pawns must finish reading the first before making the second, or spawn the second directly.
    KSkelMeshInstance* skel { nullptr };
};

// On a diagonal the spine twists by a sixteenth of a turn, 4096 of 65536, with the sign flipped
// when walking backward. A sideways move alone plays the plain walk untwisted, and left plus right
// cancel out to standing. Flying backward plays fly, although the set names flyBack.
TEST_F(KPawnAnimTest, TheMovementBitsChooseTheAnimationOfChannelZero)
{
    struct Case {
        const char* name;
        uint32_t bits;
        int32_t animSet;
        const char* anim;
        bool moving;
        int32_t spineTwist;
    } cases[] = {
        { "forward", kMoveForward, kAnimSetLand, "walk", true, 0 },
        { "forward left", kMoveForward | kMoveLeft, kAnimSetLand, "walk", true, -4096 },
        { "forward right", kMoveForward | kMoveRight, kAnimSetLand, "walk", true, 4096 },
        { "backward left", kMoveBackward | kMoveLeft, kAnimSetLand, "walkBack", true, 4096 },
        { "backward right", kMoveBackward | kMoveRight, kAnimSetLand, "walkBack", true, -4096 },
        { "strafe", kMoveRight, kAnimSetLand, "walk", true, 0 },
        { "standing", 0, kAnimSetLand, "stand", false, 0 },
        { "both strafes", kMoveLeft | kMoveRight, kAnimSetLand, "stand", false, 0 },
        { "flying backward", kMoveBackward, kAnimSetLandFly, "fly", true, 0 },
        { "flying still", 0, kAnimSetLandFly, "hover", false, 0 },
        { "swimming", kMoveForward, kAnimSetWater, "swim", true, 0 },
        { "treading water", 0, kAnimSetWater, "tread", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KPawn* pawn = MakePawn();
        pawn->moveBits = c.bits;
        pawn->animSet = c.animSet;
        EXPECT_EQ(pawn->UpdateMovementAnim(), c.moving);
        EXPECT_EQ(Newest(0), c.anim);
        EXPECT_EQ(pawn->moving, c.moving ? 1 : 0);
        EXPECT_EQ(pawn->boneTwistTarget[0].roll, c.spineTwist);
    }
}

// After backing at 4 x 0.5 = 2, going forward gives 4 again, so the speed is worked out from
// walkSpeedS and not from the last curSpeed.
TEST_F(KPawnAnimTest, MovingBackwardSlowsTheSpeed)
{
    KPawn* pawn = MakePawn();
    pawn->moveBits = kMoveBackward;
    pawn->UpdateMovementAnim();
    EXPECT_FLOAT_EQ(pawn->curSpeed, 2);
    EXPECT_EQ(pawn->backing, 1);
    pawn->moveBits = kMoveForward;
    pawn->UpdateMovementAnim();
    EXPECT_FLOAT_EQ(pawn->curSpeed, 4);
    EXPECT_EQ(pawn->backing, 0);
}

// The spine's target is the signed difference between turnTarget and yaw, held within a quarter
// turn: 30000 becomes 16384, 35536 is -30000 the short way round and becomes -16384, and 6000
// stays. The head turns back by half of that. Without turnInPlace the stand keeps playing, yet the
// spine still twists.
TEST_F(KPawnAnimTest, TurningInPlacePlaysTheTurnAndTwistsTheSpine)
{
    struct Case {
        const char* name;
        int32_t target;
        uint8_t inPlace;
        uint8_t left;
        int32_t animSet;
        const char* anim;
        bool moving;
        int32_t twist;
    } cases[] = {
        { "right", 30000, 1, 0, kAnimSetLand, "turnR", true, 16384 },
        { "left", 65536 - 30000, 1, 1, kAnimSetLand, "turnL", true, -16384 },
        { "flying", 30000, 1, 0, kAnimSetLandFly, "fly", true, 16384 },
        { "a small turn", 6000, 0, 0, kAnimSetLand, "stand", false, 6000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KPawn* pawn = MakePawn();
        pawn->rotation.yaw = 0;
        pawn->animSet = c.animSet;
        pawn->moveBits = kMoveTurn;
        pawn->turnTarget = c.target;
        pawn->turnInPlace = c.inPlace;
        pawn->turnLeft = c.left;
        EXPECT_EQ(pawn->UpdateMovementAnim(), c.moving);
        EXPECT_EQ(Newest(0), c.anim);
        EXPECT_EQ(pawn->turnInPlace, 0);
        EXPECT_EQ(pawn->boneTwistTarget[0].roll, c.twist);
        EXPECT_EQ(pawn->boneTwistTarget[1].roll, -c.twist / 2);
    }
}

// One pawn goes through states 0 to 3, so each update has to replace the animation of the state
// before. In state 3 a move bit cuts the landing short and walk plays at once.
TEST_F(KPawnAnimTest, JumpStatesPlayTheJumpAndMovingSkipsTheLanding)
{
    KPawn* pawn = MakePawn();
    const char* expected[] = { "stand", "jumpA", "jumpB", "jumpC" };
    for (int32_t state = 0; state < 4; ++state) {
        pawn->jumpState = state;
        pawn->UpdateMovementAnim();
        EXPECT_EQ(Newest(0), expected[state]) << state;
    }
    pawn->jumpState = 3;
    pawn->moveBits = kMoveForward;
    pawn->moveChanged = 0;
    EXPECT_TRUE(pawn->UpdateMovementAnim());
    EXPECT_EQ(pawn->jumpState, 0);
    EXPECT_EQ(pawn->moveChanged, 1);
    EXPECT_EQ(Newest(0), "walk");
}

// With zero rotation the pawn faces +x, so a velocity of -3 along x counts as backward although no
// direction bit is set. Without velocity a pushed pawn falls back to walk.
TEST_F(KPawnAnimTest, APushedPawnWalksTheWayItIsPushed)
{
    KPawn* pawn = MakePawn();
    pawn->rotation = { 0, 0, 0 };
    pawn->moveBits = kMovePushed;
    pawn->velocity = { -3, 0, 0 };
    EXPECT_TRUE(pawn->UpdateMovementAnim());
    EXPECT_EQ(Newest(0), "walkBack");
    pawn->velocity = { 0, 0, 0 };
    pawn->UpdateMovementAnim();
    EXPECT_EQ(Newest(0), "walk");
}

// The last argument of PlayActionAnim sets the weights to 10 and 0 within the call. The tick
// afterwards shows that no fade was left pending.
TEST_F(KPawnAnimTest, AnInstantActionShowsAtFullWeightWithoutAFade)
{
    KPawn* pawn = MakePawn();
    pawn->UpdateMovementAnim();
    pawn->PlayActionAnim(N("attack"), 0, 0, true);
    EXPECT_EQ(Newest(1), "attack");
    // Started at its last frame.
    EXPECT_FLOAT_EQ(skel->channels[1].entries.Last().time, 1.0f);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    EXPECT_FLOAT_EQ(Weight(0), 0);
    pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    EXPECT_FLOAT_EQ(Weight(0), 0);
}

// TickMainFade sets the weights from the time left before it takes off its own dt, so the first
// tick changes nothing. The second sees 0.3 of 0.4 s left and gives the action 10 x (1 - 0.3 /
// 0.4) = 2.5.
TEST_F(KPawnAnimTest, AnActionFadesInAndBackOutAtTheEndOfItsCycle)
{
    KPawn* pawn = MakePawn();
    pawn->UpdateMovementAnim();
    pawn->PlayActionAnim(N("attack"), 0, 0, false);
    EXPECT_EQ(pawn->actionPlaying, 1);
    EXPECT_EQ(pawn->moveChanged, 1);
    EXPECT_FLOAT_EQ(Weight(0), 10);
    EXPECT_FLOAT_EQ(Weight(1), 0);
    pawn->TickMainFade(0.1f);
    pawn->TickMainFade(0.1f);
    EXPECT_NEAR(Weight(0), 7.5f, 1e-4f);
    EXPECT_NEAR(Weight(1), 2.5f, 1e-4f);
    for (int i = 0; i < 4; ++i)
        pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    EXPECT_FLOAT_EQ(Weight(0), 0);

    // The end of its cycle fades back to the movement over chanTween.
    pawn->UpdateChannelWeights(1);
    // The action counts as over once its fade out starts, while channel 1 still has full weight.
    EXPECT_EQ(pawn->actionPlaying, 0);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    pawn->TickMainFade(0.2f);
    pawn->TickMainFade(0.1f);
    EXPECT_NEAR(Weight(1), 5, 1e-4f);
    for (int i = 0; i < 4; ++i)
        pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(1), 0);
    EXPECT_FLOAT_EQ(Weight(0), 10);
}

// The third argument is 0 for a one-shot, 1 for an action held after its cycle and 2 for a loop.
// When held, the end of the cycle starts no fade; StopActionAnim is what empties channel 1, and it
// does so at once.
TEST_F(KPawnAnimTest, AHoldingActionStaysUntilStopped)
{
    KPawn* pawn = MakePawn();
    pawn->PlayActionAnim(N("cast"), 0, 1, true);
    pawn->UpdateChannelWeights(1);
    EXPECT_EQ(pawn->actionPlaying, 1);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    pawn->StopActionAnim();
    EXPECT_EQ(pawn->actionPlaying, 0);
    EXPECT_EQ(Newest(1), "");
    for (int i = 0; i < 5; ++i)
        pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(0), 10);
    // Stopping again does nothing.
    pawn->moveChanged = 0;
    pawn->StopActionAnim();
    EXPECT_EQ(pawn->moveChanged, 0);
}

// A one-shot action survives the start of movement. Channel 0 is cut at the spine while
// TickSplitFade runs; when the fade ends, channel 1 starts at the spine instead and the cut is
// lifted. Standing still puts channel 1 back to bone 0 and fades again.
TEST_F(KPawnAnimTest, MovingMovesAOneShotActionToTheUpperBodyAndStoppingBringsItBack)
{
    KPawn* pawn = MakePawn();
    pawn->UpdateMovementAnim();
    pawn->PlayActionAnim(N("attack"), 0, 0, false);
    for (int i = 0; i < 5; ++i)
        pawn->TickMainFade(0.1f);
    ASSERT_FLOAT_EQ(Weight(1), 10);
    EXPECT_EQ(skel->channels[1].startBone, 0);

    // Start to move: the action retreats to the upper body with a fade.
    pawn->moveBits = kMoveForward;
    EXPECT_TRUE(pawn->UpdateMovementAnim());
    EXPECT_EQ(pawn->splitFading, 1);
    EXPECT_EQ(skel->channels[0].stopBone, kSpineBone);
    pawn->TickSplitFade(0.2f);
    pawn->TickSplitFade(0.1f);
    EXPECT_NEAR(Weight(1), 5, 1e-4f);
    for (int i = 0; i < 4; ++i)
        pawn->TickSplitFade(0.1f);
    EXPECT_EQ(pawn->splitFading, 0);
    EXPECT_EQ(skel->channels[1].startBone, kSpineBone);
    // A stopBone of 5 equals the bone count, so nothing is cut off.
    EXPECT_EQ(skel->channels[0].stopBone, 5);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    EXPECT_FLOAT_EQ(Weight(0), 0);

    // Stop: back to the full body, again with a fade.
    pawn->moveBits = 0;
    EXPECT_FALSE(pawn->UpdateMovementAnim());
    EXPECT_EQ(pawn->splitActive, 1);
    EXPECT_EQ(pawn->splitFading, 1);
    EXPECT_EQ(skel->channels[1].startBone, 0);
    // Widening the action to the full body turns the weights round: the movement jumps from 0 to
    // 10 and gives it back over the fade.
    EXPECT_FLOAT_EQ(Weight(0), 10);
    for (int i = 0; i < 6; ++i)
        pawn->TickSplitFade(0.1f);
    EXPECT_EQ(pawn->splitFading, 0);
    EXPECT_EQ(pawn->splitActive, 0);
    EXPECT_EQ(skel->channels[0].stopBone, 5);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    EXPECT_FLOAT_EQ(Weight(0), 0);
}

// Unlike a one-shot, a loop is not split: movement takes the whole body back through TickMainFade.
// Stopping the loop in that state asks for no new movement update.
TEST_F(KPawnAnimTest, ALoopingActionGivesWayToMovementAndComesBack)
{
    KPawn* pawn = MakePawn();
    pawn->UpdateMovementAnim();
    pawn->PlayActionAnim(N("cast"), 0, 2, false);
    EXPECT_EQ(pawn->actionLoop, 1);
    for (int i = 0; i < 5; ++i)
        pawn->TickMainFade(0.1f);
    ASSERT_FLOAT_EQ(Weight(1), 10);

    pawn->moveBits = kMoveForward;
    pawn->UpdateMovementAnim();
    for (int i = 0; i < 5; ++i)
        pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(1), 0);
    EXPECT_FLOAT_EQ(Weight(0), 10);
    // Stopping the loop while moving changes nothing more.
    pawn->moveChanged = 0;
    pawn->StopActionAnim();
    EXPECT_EQ(pawn->moveChanged, 0);
}

// The fade starts part-way, so the weight carries on from its present value: 4 of 10 leaves 4 x
// 0.4 x 0.1 = 0.16 s. The first tick reads that as 4 again, the second reads 0.06 s as 10 x 0.06 /
// 0.4 = 1.5.
TEST_F(KPawnAnimTest, LeftoverActionWeightFadesOutAtTheEndOfAMovementCycle)
{
    KPawn* pawn = MakePawn();
    pawn->UpdateMovementAnim();
    skel->SetChannelBone(1, KName());
    skel->SetChannelWeight(1, 4);
    pawn->UpdateChannelWeights(0);
    EXPECT_FLOAT_EQ(pawn->fadeTotal, kTween);
    EXPECT_FLOAT_EQ(pawn->fadeLeft, 4 * kTween * 0.1f);
    pawn->TickMainFade(0.1f);
    EXPECT_NEAR(Weight(1), 4, 1e-4f);
    pawn->TickMainFade(0.05f);
    EXPECT_NEAR(Weight(1), 1.5f, 1e-4f);
    // The tick that runs it out ends the fade on the movement.
    pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(1), 0);
    EXPECT_FLOAT_EQ(Weight(0), 10);
}

// At 1638 units a tick the spine's 4096 takes three ticks. The head's 8192 takes five full ticks,
// 8190, and a sixth for the last 2, hence five more after the first. Its yaw of 1000 is within one
// tick. Stored angles wrap, so -1638 reads as 65536 - 1638.
TEST_F(KPawnAnimTest, SpineAndHeadFollowTheirTargets)
{
    KPawn* pawn = MakePawn();
    pawn->boneTwistTarget[0].roll = 4096;
    pawn->boneTwistTarget[1] = { 0, 1000, -8192 };
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->boneTwist[0].roll, 1638);
    EXPECT_EQ(skel->boneControls[kSpineBone].turnEnabled, 1);
    EXPECT_EQ(skel->boneControls[kSpineBone].turn.roll, 1638);
    EXPECT_EQ(pawn->boneTwist[1].roll, 65536 - 1638);
    EXPECT_EQ(pawn->boneTwist[1].yaw, 1000);
    EXPECT_EQ(skel->boneControls[kHeadBone].turn.yaw, 1000);
    for (int i = 0; i < 5; ++i)
        pawn->Tick(0.1f);
    EXPECT_EQ(pawn->boneTwist[0].roll, 4096);
    EXPECT_EQ(pawn->boneTwist[1].roll, 65536 - 8192);

    // A crawling pawn turns no bones.
    KPawn* crawler = MakePawn();
    // MakePawn has pointed skel at the crawler's skeleton, so the bone control read below is its
    // own. The twist value still advances; only the bone is left unturned.
    crawler->crawl = true;
    crawler->boneTwistTarget[0].roll = 4096;
    crawler->Tick(0.1f);
    EXPECT_EQ(crawler->boneTwist[0].roll, 1638);
    EXPECT_EQ(skel->boneControls[kSpineBone].turnEnabled, 0);
}

TEST_F(KPawnAnimTest, MountingPlaysTheRideAndLimitsActionsToTheUpperBody)
{
    KPawn* rider = MakePawn();
    // Spawned directly rather than through MakePawn, so skel still refers to the rider.
    KPawn* horse = Spawn<KPawn>({ 50, 50, 10 });
    horse->PostLevelInit();
    rider->SetMount(horse);
    EXPECT_EQ(Newest(0), "ride");
    EXPECT_EQ(skel->channels[1].startBone, kSpineBone);
    rider->PlayActionAnim(N("attack"), 0, 0, false);
    EXPECT_EQ(rider->upperBodySet, 1);
    EXPECT_EQ(skel->channels[1].startBone, kSpineBone);
}

} // namespace

namespace {

// When a jump animation ends, jumpState changes first and the new animation follows on the next
// tick: after jumpA the state is 2, and one more tick plays jumpB. OnLanded is different and plays
// jumpC itself.
TEST_F(KPawnAnimTest, TheEndOfTheJumpStartCycleLeadsIntoTheJump)
{
    KPawn* pawn = MakePawn();
    pawn->moveChanged = 1;
    pawn->Tick(0.1f);
    EXPECT_EQ(Newest(0), "stand");
    EXPECT_EQ(pawn->Jump(), 1);
    EXPECT_EQ(Newest(0), "jumpA");
    // jumpA runs one second; its end comes back through the instance.
    for (int i = 0; i < 12 && pawn->jumpState == 1; ++i)
        pawn->Tick(0.1f);
    EXPECT_EQ(pawn->jumpState, 2);
    pawn->Tick(0.1f);
    EXPECT_EQ(Newest(0), "jumpB");
    pawn->OnLanded(0, 0, -5);
    EXPECT_EQ(pawn->jumpState, 3);
    EXPECT_EQ(Newest(0), "jumpC");
    // Twelve ticks give 1.2 s for a one-second animation, and the bound makes a landing that never
    // ends fail below instead of hanging.
    for (int i = 0; i < 12 && pawn->jumpState == 3; ++i)
        pawn->Tick(0.1f);
    EXPECT_EQ(pawn->jumpState, 0);
    pawn->Tick(0.1f);
    EXPECT_EQ(Newest(0), "stand");
}

} // namespace

namespace {

// With chanTween at 0 an action not marked instant still gets full weight within the call. On the
// way out, one tick after the end of the cycle completes the change.
TEST_F(KPawnAnimTest, WithoutACrossFadeTimeAnActionSwitchesAtOnce)
{
    KPawn* pawn = MakePawn();
    pawn->chanTween = 0;
    pawn->UpdateMovementAnim();
    pawn->PlayActionAnim(N("attack"), 0, 0, false);
    EXPECT_FLOAT_EQ(Weight(1), 10);
    EXPECT_FLOAT_EQ(Weight(0), 0);
    pawn->UpdateChannelWeights(1);
    pawn->TickMainFade(0.1f);
    EXPECT_FLOAT_EQ(Weight(1), 0);
    EXPECT_FLOAT_EQ(Weight(0), 10);
}

} // namespace
