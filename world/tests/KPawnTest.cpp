// The pawn's movement state: setters on the bottom of the mount chain, the
// direction and rotation the bits make, jumping, flying, mounts and the
// per-tick turning and moving to a point.
#include "KMath.h"
#include "KPawn.h"
#include "WorldTestFixture.h"

#include <cmath>
#include <vector>

namespace {

// A pawn the tests can make the local player.
class TLocalPawn : public KPawn {
    K_CLASS(TLocalPawn, KPawn)
public:
    // Reports through goneFlag that the object was destroyed, so a test can check it without
    // touching freed memory. The flag belongs to the test and has to outlive the pawn; with a null
    // pointer nothing is written.
    ~TLocalPawn() override
    {
        if (goneFlag)
            *goneFlag = true;
    }
    // Flipping this flag switches Jump between the outside speed source and curSpeed on the same
    // pawn.
    bool IsLocalPlayer() override { return local; }
    // Records the step and moves nothing. The base physics does not run, so location and velocity
    // stay as the test set them, and the size of the list tells how often Tick got as far as the
    // physics.
    void Physics(float dt) override { physicsSteps.push_back(dt); }
    void Tick(float dt) override
    {
        // Counted before the base Tick, so a tick that a rider passes on to its mount shows up
        // here too.
        ++ticks;
        KPawn::Tick(dt);
    }
    bool local { true };
    std::vector<float> physicsSteps;
    int32_t ticks { 0 };
    bool* goneFlag { nullptr };
};

// The speed in thousandths that the local player's jump uses: 8000 gives a horizontal velocity of
// 8.
int32_t gOwnSpeed = 0;
int32_t OwnSpeedForTest()
{
    return gOwnSpeed;
}

} // namespace

K_IMPLEMENT_CLASS(TLocalPawn, "Zenthor", nullptr)

namespace {

// Builds on the world fixture with ready-made walking pawns and yaw comparison. Angles are in
// units of 65536 to the full turn, so 16384 is a quarter turn and 8192 is 45 degrees.
class KPawnTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TLocalPawn::StaticClass();
        // With a fixed seed, random values such as the drawn idle time come out the same in each
        // run.
        KSeedRandom(7);
    }

    void TearDown() override
    {
        // The source is set globally, not per pawn, so it is removed here to keep the next test
        // from inheriting it.
        SetOwnMoveSpeedSource(nullptr);
        WorldTest::TearDown();
    }

    // A walking pawn set up as the level does it.
    template <typename T = KPawn>
    T* MakePawn(KVector at = { 50, 50, 10 })
    {
        // PostLevelInit has to come before the assignments below. It draws its own idleTime of at
        // most 20, which would replace the 1000 if it ran later.
        T* pawn = Spawn<T>(at);
        pawn->PostLevelInit();
        // No idle action unless a test asks for one.
        pawn->idleTime = 1000;
        pawn->physicMode = PPM_Walking;
        pawn->walkSpeedS = 4;
        // Same as walkSpeedS, so a tick of 0.1 s covers 0.4 units; the arrival test counts on
        // that.
        pawn->curSpeed = 4;
        pawn->jumpSpeedS = 6;
        return pawn;
    }

    // The 16-bit yaw of a unit direction.
    static int32_t YawOf(const KVector& d)
    {
        // atan2 gives minus to plus half a turn, and the mask brings negative results into
        // 0..65535. The direction (0, -1) gives -16384, which becomes 49152.
        return int32_t(std::lround(std::atan2(d.y, d.x) * 65536.0 / (2 * 3.14159265358979))) & 0xFFFF;
    }

    static void ExpectYaw(const KVector& d, int32_t yaw)
    {
        // The difference is taken the short way round, so 65533 and 2 are 5 apart and not 65531. A
        // step of 65536 is larger than the greatest possible difference of 32768, so nothing is
        // clamped. The tolerance of 8 units is about 0.04 degrees.
        const int32_t diff = KPawn::AngleDelta(YawOf(d), yaw, 65536);
        EXPECT_LE(std::abs(diff), 8) << "direction yaw " << YawOf(d) << " expected " << (yaw & 0xFFFF);
    }
};

TEST_F(KPawnTest, AngleHelpersTakeTheShortWayAndClamp)
{
    // delta is the signed short way from one angle to the other, cut to plus or minus step.
    // approach is from plus that delta, wrapped into 0..65535. For 65000 to 100: 100 - 65000 +
    // 65536 = 636, and 65000 + 636 wraps to 100. For 100 to 65000 the way is -636, cut to -300,
    // and 100 - 300 wraps to 65336.
    struct Case {
        int32_t from, to, step, delta, approach;
    } cases[] = {
        { 0, 100, 1000, 100, 100 },
        { 0, 100, 30, 30, 30 },
        { 100, 0, 30, -30, 70 },
        { 65000, 100, 1000, 636, 100 },      // across the wrap
        { 100, 65000, 300, -300, 65336 },
        { 0, 32768, 100000, -32768, 32768 },  // half a turn goes backward
        { 70000, 4464, 10, 0, 4464 },         // both taken modulo 65536
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KPawn::AngleDelta(c.from, c.to, c.step), c.delta) << c.from << " -> " << c.to;
        EXPECT_EQ(KPawn::AngleApproach(c.from, c.to, c.step), c.approach) << c.from << " -> " << c.to;
    }
}

TEST_F(KPawnTest, PostLevelInitResetsTheMovementState)
{
    // Spawned directly and not through MakePawn, because the fields must hold odd values before
    // the first PostLevelInit.
    KPawn* pawn = Spawn<KPawn>({ 50, 50, 10 });
    pawn->rotation = { 100, 2000, 300 };
    pawn->moveBits = 0x3F;
    pawn->jumpState = 2;
    pawn->velocity = { 1, 2, 3 };
    // Zero counts as not configured and is replaced by 0.02, while the 0.05 further down survives
    // a second call.
    pawn->physicDelta = 0;
    pawn->flyEnabled = 1;
    pawn->PostLevelInit();
    EXPECT_EQ(pawn->rotation.roll, 0);
    // Pitch and yaw are carried over from the rotation the pawn was placed with, into both the
    // input values and the values to turn to. Only the roll of 300 is dropped.
    EXPECT_EQ(pawn->movePitch, 100);
    EXPECT_EQ(pawn->inputPitch, 100);
    EXPECT_EQ(pawn->moveYaw, 2000);
    EXPECT_EQ(pawn->baseYaw, 2000);
    EXPECT_EQ(pawn->moveBits, 0u);
    EXPECT_EQ(pawn->jumpState, 0);
    EXPECT_EQ(pawn->animSet, kAnimSetLand);
    EXPECT_FLOAT_EQ(pawn->physicDelta, 0.02f);
    EXPECT_FLOAT_EQ(pawn->velocityRate, 1.0f);
    EXPECT_TRUE(pawn->scaleIsEnd);
    EXPECT_EQ(pawn->flyEnabled, 0);
    ASSERT_EQ(pawn->boneTwist.Count(), 2);
    ASSERT_EQ(pawn->boneTwistTarget.Count(), 2);
    EXPECT_TRUE(pawn->velocity.Equals({ 0, 0, 0 }));
    // The idle time is drawn at random, so only its range can be checked.
    EXPECT_GE(pawn->idleTime, 0.0f);
    EXPECT_LE(pawn->idleTime, 20.0f);
    // A configured step stays.
    pawn->physicDelta = 0.05f;
    pawn->PostLevelInit();
    EXPECT_FLOAT_EQ(pawn->physicDelta, 0.05f);
}

} // namespace

namespace {

// Jump's answer tells what happened: 0 nothing, 1 a jump that leaves the pawn falling, 2 a
// swimming stroke, 3 a take-off. The mode is set back by hand between the calls, since a pawn that
// is already falling refuses to jump.
TEST_F(KPawnTest, JumpAnswersByModeAndUsesTheOwnSpeedOfTheLocalPlayer)
{
    SetOwnMoveSpeedSource(&OwnSpeedForTest);
    gOwnSpeed = 8000;
    TLocalPawn* pawn = MakePawn<TLocalPawn>();
    // Set by hand, as UpdateMovementDir is not called here. The jump multiplies this direction by
    // the speed for the horizontal part and takes the vertical part from jumpSpeedS, here 6.
    pawn->movementDir = { 1, 0, 0 };
    // Differs from the own speed of 8, so the resulting velocity shows which of the two was used.
    pawn->curSpeed = 2;
    EXPECT_EQ(pawn->Jump(), 1);
    EXPECT_EQ(pawn->physicMode, PPM_Falling);
    EXPECT_EQ(pawn->jumpState, 1);
    EXPECT_TRUE(pawn->moveBits & kMoveUp);
    ExpectNear(pawn->velocity, { 8, 0, 6 });
    // Already in the air.
    EXPECT_EQ(pawn->Jump(), 0);

    // Backing halves the local player's speed; others use curSpeed.
    pawn->physicMode = PPM_Walking;
    pawn->backing = 1;
    EXPECT_EQ(pawn->Jump(), 1);
    // 8 / 2 = 4. The vertical speed is still 6 and not 12, so a jump replaces the old velocity and
    // does not add to it.
    ExpectNear(pawn->velocity, { 4, 0, 6 });
    pawn->physicMode = PPM_Walking;
    pawn->local = false;
    EXPECT_EQ(pawn->Jump(), 1);
    // backing is still set, yet curSpeed is used whole: the halving applies to the local player
    // only.
    ExpectNear(pawn->velocity, { 2, 0, 6 });

    // A stroke under water stays in the water.
    pawn->physicMode = PPM_Swimming;
    pawn->atSurface = 0;
    pawn->swimSpeed = 5;
    pawn->velocity = { 0, 0, 9 };
    EXPECT_EQ(pawn->Jump(), 2);
    EXPECT_EQ(pawn->physicMode, PPM_Swimming);
    EXPECT_FLOAT_EQ(pawn->velocity.z, 4);
    EXPECT_FLOAT_EQ(pawn->swimUpSpeed, 1);

    // At the surface the pawn jumps out.
    pawn->atSurface = 1;
    pawn->velocity = { 0, 0, 7 };
    EXPECT_EQ(pawn->Jump(), 1);
    EXPECT_EQ(pawn->physicMode, PPM_Falling);
    EXPECT_FLOAT_EQ(pawn->velocity.z, 10);

    // Sliding does nothing; flyEnabled takes off.
    pawn->physicMode = PPM_Sliding;
    EXPECT_EQ(pawn->Jump(), 0);
    pawn->physicMode = PPM_Walking;
    pawn->flyEnabled = 1;
    EXPECT_EQ(pawn->Jump(), 3);
    EXPECT_EQ(pawn->physicMode, kPawnFlying);
    EXPECT_FLOAT_EQ(pawn->takeOffLift, 150);
    EXPECT_FLOAT_EQ(pawn->flyUpSpeed, 6 * 0.2f);
}

} // namespace

namespace {

// The table gives two angles for each set of bits: dirYaw, where the pawn goes, and moveYaw, where
// it faces. They differ only in the three rows with backward but no forward, where they lie half a
// turn apart so that the pawn walks backward. For backward left it goes to 1000 + 32768 + 8192 =
// 41960 and faces 9192. Forward wins over backward, and left wins over right once forward and
// backward are both held.
TEST_F(KPawnTest, MovementBitsMakeTheDirectionAndTheFacing)
{
    constexpr int32_t B = 1000;
    struct Case {
        const char* name;
        uint32_t bits;
        int32_t dirYaw;
        int32_t moveYaw;
    } cases[] = {
        { "forward", kMoveForward, B, B },
        { "forward left", kMoveForward | kMoveLeft, B - 8192, B - 8192 },
        { "forward right", kMoveForward | kMoveRight, B + 8192, B + 8192 },
        { "forward and backward", kMoveForward | kMoveBackward, B, B },
        { "forward and backward, right", kMoveForward | kMoveBackward | kMoveRight, B + 16384, B + 16384 },
        { "forward and backward, left", kMoveForward | kMoveBackward | kMoveLeft, B - 16384, B - 16384 },
        { "forward and backward, both strafes", kMoveForward | kMoveBackward | kMoveLeft | kMoveRight, B - 16384,
          B - 16384 },
        { "backward", kMoveBackward, B + 32768, B },
        { "backward left", kMoveBackward | kMoveLeft, B + 32768 + 8192, B + 8192 },
        { "backward right", kMoveBackward | kMoveRight, B + 32768 - 8192, B - 8192 },
        { "left", kMoveLeft, B - 16384, B - 16384 },
        { "right", kMoveRight, B + 16384, B + 16384 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pawn for each row, so no direction or facing is left over from the row before.
        KPawn* pawn = MakePawn();
        pawn->baseYaw = B;
        pawn->moveBits = c.bits;
        pawn->UpdateMovementDir();
        EXPECT_TRUE(pawn->turning);
        EXPECT_NEAR(pawn->movementDir.z, 0, 1e-6f);
        ExpectYaw(pawn->movementDir, c.dirYaw);
        // Masked on both sides because some expected values are negative: 1000 - 16384 = -15384
        // stands for 50152.
        EXPECT_EQ(pawn->moveYaw & 0xFFFF, c.moveYaw & 0xFFFF);
    }
    // Both strafes alone: no move, facing the heading.
    KPawn* pawn = MakePawn();
    pawn->baseYaw = B;
    pawn->moveBits = kMoveLeft | kMoveRight;
    pawn->UpdateMovementDir();
    // Opposite strafes without forward or backward cancel out to a zero vector, so code that uses
    // movementDir has to cope with a direction of no length.
    ExpectNear(pawn->movementDir, { 0, 0, 0 });
    EXPECT_EQ(pawn->moveYaw, B);
}

TEST_F(KPawnTest, PitchOfTheDirectionDependsOnTheMode)
{
    KPawn* pawn = MakePawn();
    pawn->baseYaw = 0;
    pawn->moveBits = kMoveForward;
    pawn->physicMode = PPM_Swimming;
    pawn->atSurface = 1;
    // A shallow dive at the surface is ignored.
    pawn->inputPitch = 8000;
    pawn->UpdateMovementDir();
    // Positive pitch points down, as the z of the direction is minus the sine of the pitch. The
    // pitch used is set to 0 here, although inputPitch holds 8000.
    EXPECT_NEAR(pawn->movementDir.z, 0, 1e-6f);
    EXPECT_EQ(pawn->movePitch, 0);
    // From 8192 on the pawn dives.
    pawn->inputPitch = 8192;
    pawn->UpdateMovementDir();
    EXPECT_NEAR(pawn->movementDir.z, -LookupSin(8192), 1e-6f);
    // Below the surface the pitch always counts.
    pawn->atSurface = 0;
    pawn->inputPitch = 2000;
    pawn->UpdateMovementDir();
    EXPECT_EQ(pawn->movePitch, 2000);
    EXPECT_NEAR(pawn->movementDir.z, -LookupSin(2000), 1e-6f);
    // Swimming backward turns the pitch over instead of the heading.
    pawn->moveBits = kMoveBackward;
    pawn->UpdateMovementDir();
    // The sine of an angle half a turn further on has the opposite sign, so z becomes plus
    // sin(2000): backing out of a dive goes up. The turned-over pitch also flips the horizontal
    // part, which is why the yaw comes out at 32768 with baseYaw still 0.
    EXPECT_NEAR(pawn->movementDir.z, -LookupSin(2000 + 32768), 1e-6f);
    ExpectYaw(pawn->movementDir, 32768);

    // Flying pitch is limited to 45 degrees either way.
    pawn->physicMode = kPawnFlying;
    pawn->moveBits = kMoveForward;
    for (int32_t input : { 20000, -20000, 3000 }) {
        pawn->inputPitch = input;
        pawn->UpdateMovementDir();
        // 20000 is cut to 8192 and -20000 to -8192, while 3000 passes unchanged.
        const int32_t expected = input > 8192 ? 8192 : (input < -8192 ? -8192 : input);
        EXPECT_EQ(pawn->movePitch, expected);
        EXPECT_NEAR(pawn->movementDir.z, -LookupSin(expected), 1e-6f);
    }

    // On land pitch and roll level out unless the pawn crawls.
    pawn->physicMode = PPM_Walking;
    pawn->movePitch = 500;
    pawn->moveRoll = 600;
    pawn->crawl = true;
    pawn->UpdateMovementDir();
    EXPECT_EQ(pawn->movePitch, 500);
    pawn->crawl = false;
    pawn->UpdateMovementDir();
    EXPECT_EQ(pawn->movePitch, 0);
    EXPECT_EQ(pawn->moveRoll, 0);
    EXPECT_NEAR(pawn->movementDir.z, 0, 1e-6f);
}

TEST_F(KPawnTest, ASetterActsOnceAndForceMoveForwardBlocksTheKey)
{
    KPawn* pawn = MakePawn();
    pawn->MoveForward();
    EXPECT_EQ(pawn->moveBits, kMoveForward);
    EXPECT_EQ(pawn->keyForward, 1);
    EXPECT_EQ(pawn->moveKeyHeld, 1);
    EXPECT_EQ(pawn->moveChanged, 1);
    // Cleared by hand to see whether the second call raises it again. It does not, since the
    // forward bit is already set and the setter finds nothing to do.
    pawn->moveChanged = 0;
    pawn->MoveForward();
    EXPECT_EQ(pawn->moveChanged, 0);

    pawn->StopForwardBack();
    EXPECT_EQ(pawn->moveBits, 0u);
    // Sets the same bit as MoveForward but leaves keyForward at 0. A later MoveForward finds the
    // bit set and returns early, so the key is not recorded either.
    EXPECT_EQ(pawn->ForceMoveForward(), int32_t(kMoveForward));
    EXPECT_EQ(pawn->keyForward, 0);
    pawn->moveChanged = 0;
    pawn->MoveForward();
    EXPECT_EQ(pawn->keyForward, 0);
    EXPECT_EQ(pawn->moveChanged, 0);

    // Backward replaces forward, strafes replace each other.
    pawn->MoveBackward();
    EXPECT_EQ(pawn->moveBits, kMoveBackward);
    pawn->StrafeLeft();
    pawn->StrafeRight();
    EXPECT_EQ(pawn->moveBits, kMoveBackward | kMoveRight);
    EXPECT_EQ(pawn->keyLeft, 0);
    // Returns the yaw it took, sets it as the heading and raises the turn bit.
    EXPECT_EQ(pawn->TurnTo(5000), 5000);
    EXPECT_EQ(pawn->baseYaw, 5000);
    EXPECT_TRUE(pawn->moveBits & kMoveTurn);
    pawn->StopStrafe();
    // StopStrafe clears the turn bit along with the strafe bits; only backward is left.
    EXPECT_EQ(pawn->moveBits, kMoveBackward);
    EXPECT_EQ(pawn->moveKeyHeld, 0);

    // A sliding pawn takes no input.
    pawn->physicMode = PPM_Sliding;
    // Stopping still works while sliding: the backward bit goes. The calls after it try to start
    // something, are refused, and leave the bits at 0.
    pawn->StopForwardBack();
    pawn->MoveForward();
    EXPECT_EQ(pawn->ForceMoveForward(), 0);
    EXPECT_EQ(pawn->TurnTo(10), 0);
    EXPECT_EQ(pawn->moveBits, 0u);
}

TEST_F(KPawnTest, PitchInputCountsOnlyWhileSwimmingOrFlyingWithAKeyHeld)
{
    KPawn* pawn = MakePawn();
    pawn->MoveForward();
    pawn->SetMovePitch(3000);
    // The pawn walks, so the pitch is dropped even though a key is held.
    EXPECT_EQ(pawn->inputPitch, 0);
    pawn->physicMode = PPM_Swimming;
    pawn->SetMovePitch(3000);
    EXPECT_EQ(pawn->inputPitch, 3000);
    pawn->StopForwardBack();
    pawn->SetMovePitch(100);
    // Without a held key the new pitch is ignored and the last accepted one stays; it does not go
    // back to 0.
    EXPECT_EQ(pawn->inputPitch, 3000);
}

TEST_F(KPawnTest, ARidersInputMovesItsMount)
{
    KPawn* rider = MakePawn({ 50, 50, 10 });
    KPawn* horse = MakePawn({ 50, 50, 10 });
    rider->rotation.yaw = 1234;
    rider->moveBits = kMoveForward;
    // SetMount returns the mount the rider had before: null here, the horse when dismounting
    // below.
    EXPECT_EQ(rider->SetMount(horse), nullptr);
    EXPECT_EQ(rider->riding, 1);
    // The rider's own Tick ticks the mount, so the mount is marked as long as it is ridden and the
    // mark is taken off on dismounting.
    EXPECT_TRUE(horse->isSkipLvlTick);
    // The mount takes over the rider's bits and heading.
    EXPECT_EQ(rider->moveBits, 0u);
    EXPECT_EQ(horse->moveBits & kMoveForward, kMoveForward);
    EXPECT_EQ(horse->baseYaw, 1234);
    // Emptied so that the exact comparison after StrafeLeft sees just the bit which the rider's
    // call adds.
    horse->moveBits = 0;

    rider->StrafeLeft();
    EXPECT_EQ(horse->moveBits, kMoveLeft);
    EXPECT_EQ(rider->moveBits, 0u);
    rider->SetNoCollision(true);
    EXPECT_EQ(horse->noCollision, 1);
    EXPECT_EQ(rider->noCollision, 0);
    rider->MoveToPoint(80, 50, 10);
    EXPECT_EQ(horse->movingToPoint, 1);
    EXPECT_EQ(rider->movingToPoint, 0);

    // Without a skeleton the rider sits at the mount's location plus its offset.
    rider->attachLocation = { 0, 0, 2 };
    EXPECT_TRUE(rider->PlaceOnMountBone());
    // 10 + 2 = 12.
    ExpectNear(rider->location, { 50, 50, 12 });

    // Flying reaches down the chain.
    rider->SetFlyMode(true);
    EXPECT_EQ(horse->physicMode, kPawnFlying);
    EXPECT_EQ(rider->physicMode, kPawnFlying);
    rider->SetFlyMode(false);
    // Leaving fly mode makes the mount fall instead of walk, since it may still be in the air.
    EXPECT_EQ(horse->physicMode, PPM_Falling);
    EXPECT_EQ(horse->flyEnabled, 0);
    rider->TakeOff();
    EXPECT_EQ(rider->flyEnabled, 1);
    EXPECT_EQ(horse->flyEnabled, 1);
    EXPECT_EQ(horse->physicMode, kPawnFlying);
    EXPECT_TRUE(horse->moveBits & kMoveUp);
    EXPECT_EQ(rider->Jump(), 3);

    // Dismounting hands the state back.
    horse->moveBits = kMoveRight;
    // A flying mount hands flying over, and a flying pawn is placed without a floor search. This
    // test has no floor, so the land case is tested separately with one.
    horse->physicMode = kPawnFlying;
    horse->jumpState = 0;
    EXPECT_EQ(rider->SetMount(nullptr), horse);
    EXPECT_EQ(rider->riding, 0);
    EXPECT_EQ(rider->mount, nullptr);
    EXPECT_FALSE(horse->isSkipLvlTick);
    EXPECT_EQ(rider->physicMode, kPawnFlying);
    EXPECT_EQ(rider->moveBits & kMoveRight, kMoveRight);
}

TEST_F(KPawnTest, StopUpEndsTheClimbOfTheWholeChain)
{
    KPawn* rider = MakePawn();
    KPawn* horse = MakePawn();
    rider->SetMount(horse);
    rider->TakeOff();
    // Taken away again after TakeOff set it, so that the check below proves StopUp itself turns it
    // back on down the chain.
    horse->flyEnabled = 0;
    rider->physicMode = kPawnFlying;
    rider->flyUpSpeed = 3;
    rider->moveBits |= kMoveUp;
    rider->StopUp();
    EXPECT_EQ(rider->moveBits & kMoveUp, 0u);
    EXPECT_FLOAT_EQ(rider->flyUpSpeed, 0);
    EXPECT_EQ(horse->flyEnabled, 1);
    EXPECT_EQ(horse->moveBits & kMoveUp, 0u);
    EXPECT_FLOAT_EQ(horse->flyUpSpeed, 0);

    // Under water the stroke stops.
    KPawn* swimmer = MakePawn();
    swimmer->physicMode = PPM_Swimming;
    swimmer->swimUpSpeed = 2;
    swimmer->StopUp();
    EXPECT_FLOAT_EQ(swimmer->swimUpSpeed, 0);
    // Only a falling pawn takes extra vertical speed.
    EXPECT_FALSE(swimmer->AddVerticalSpeed(1));
    swimmer->physicMode = PPM_Falling;
    EXPECT_TRUE(swimmer->AddVerticalSpeed(1.5f));
    EXPECT_FLOAT_EQ(swimmer->velocity.z, 1.5f);
}

TEST_F(KPawnTest, TickTurnsAtAFullTurnPerSecondAndBanksWhileFlying)
{
    KPawn* pawn = MakePawn();
    pawn->rotation = { 0, 0, 0 };
    pawn->baseYaw = 30000;
    pawn->MoveForward();
    // The first tick takes the new heading, the next ones turn toward it.
    pawn->Tick(0.1f);
    // The turn step of this tick ran toward the old facing; moveYaw changes in the same tick but
    // takes effect in the next one.
    EXPECT_EQ(pawn->rotation.yaw, 0);
    EXPECT_EQ(pawn->moveYaw, 30000);
    pawn->Tick(0.1f);
    // 65536 * 0.1 = 6553.6, cut down to a whole number.
    EXPECT_EQ(pawn->rotation.yaw, 6553);
    EXPECT_EQ(pawn->turning, 1);
    // Four more steps give 5 * 6553 = 32765, past the target, so the last step is shortened and
    // the yaw ends exactly on 30000.
    for (int i = 0; i < 5; ++i)
        pawn->Tick(0.1f);
    EXPECT_EQ(pawn->rotation.yaw, 30000);
    // 30000 units are about 165 degrees and the cosine of that is negative, so the matrix has
    // followed the rotation.
    EXPECT_TRUE(pawn->worldMatrix.M[0][0] < 0);

    // A flying pawn that turns fast leans against the turn.
    pawn->physicMode = kPawnFlying;
    pawn->velocity = { 1, 0, 0 };
    pawn->baseYaw = 40000;
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->moveRoll, 0);
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->moveRoll, -4000);
    // moveRoll is the goal and rotation.roll moves toward it in steps, here 589 units in one tick.
    // The negative roll is stored wrapped, so -589 reads as 64947.
    EXPECT_EQ(pawn->rotation.roll, 65536 - 589);
    // Flying straight levels out again.
    for (int i = 0; i < 5; ++i)
        pawn->Tick(0.1f);
    EXPECT_EQ(pawn->moveRoll, 0);
    EXPECT_EQ(pawn->rotation.roll, 0);
}

TEST_F(KPawnTest, TurningOnTheSpotStopsAQuarterTurnShortOfTheTarget)
{
    KPawn* pawn = MakePawn();
    pawn->rotation.yaw = 0;
    pawn->TurnTo(30000);
    pawn->Tick(0.01f);
    EXPECT_EQ(pawn->turnLeft, 0);
    EXPECT_EQ(pawn->turnInPlace, 1);
    // Without a movement bit the pawn stops turning at 30000 - 16384 = 13616. turnLeft tells the
    // side, and the quarter turn is taken off on the side the pawn comes from.
    EXPECT_EQ(pawn->moveYaw, 30000 - 16384);
    // 0.4 s in all. 13616 units at a full turn per second take about 0.21 s, which leaves ticks to
    // spare for ending the turn.
    for (int i = 0; i < 40; ++i)
        pawn->Tick(0.01f);
    // Arrived: the turn is over and the animation chosen again.
    EXPECT_EQ(pawn->rotation.yaw, 30000 - 16384);
    EXPECT_EQ(pawn->turnInPlace, 0);
    EXPECT_EQ(pawn->moveChanged, 0);
    // The other way round.
    KPawn* other = MakePawn();
    other->rotation.yaw = 0;
    // 35536 is the same heading as -30000, so the short way is to the left and the quarter turn is
    // added: 35536 + 16384 = 51920.
    other->TurnTo(65536 - 30000);
    other->Tick(0.01f);
    EXPECT_EQ(other->turnLeft, 1);
    EXPECT_EQ(other->moveYaw, 65536 - 30000 + 16384);
}

TEST_F(KPawnTest, MovingToAPointHeadsThereAndStopsOnArrival)
{
    KPawn* pawn = MakePawn({ 50, 50, 10 });
    pawn->correctStepUp = 0;
    pawn->MoveToPoint(50, 80, 10);
    // One unit short of the quarter turn 16384, so the direction is compared with the table values
    // at 16383 and not with (0, 1, 0).
    EXPECT_EQ(pawn->baseYaw, 16383);
    EXPECT_EQ(pawn->moveBits & kMoveForward, kMoveForward);
    ExpectNear(pawn->movementDir, { LookupCos(16383), LookupSin(16383), 0 });

    // Still far away: the direction follows the point.
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->movingToPoint, 1);
    EXPECT_EQ(pawn->moveYaw, 16383);

    // Within one step's reach it arrives.
    pawn->location = { 50, 79.7f, 10 };
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->movingToPoint, 0);
    EXPECT_EQ(pawn->moveBits & kMoveForward, 0u);
    ExpectNear(pawn->movementDir, { 0, 0, 0 });
}

TEST_F(KPawnTest, TheIdleActionStartsAfterTheIdleTime)
{
    KPawn* pawn = MakePawn();
    pawn->idleTime = 0.25f;
    pawn->Tick(0.1f);
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->standActionPlaying, 0);
    // The clock stands at 0.2 before this tick and passes 0.25 in it. Starting the action sets the
    // clock back to 0 and draws a new idle time.
    pawn->Tick(0.1f);
    EXPECT_EQ(pawn->standActionPlaying, 1);
    EXPECT_FLOAT_EQ(pawn->idleClock, 0);
    EXPECT_LE(pawn->idleTime, 20.0f);
    // The end of its cycle lets the movement animation choose again.
    pawn->UpdateChannelWeights(0);
    EXPECT_EQ(pawn->standActionPlaying, 0);
    EXPECT_EQ(pawn->moveChanged, 1);

    // Not while riding or holding a pose.
    pawn->standPose = 1;
    pawn->idleClock = 0;
    pawn->Tick(1.0f);
    // A full second went by, yet the clock did not run because a pose is held.
    EXPECT_FLOAT_EQ(pawn->idleClock, 0);
}

// jumpState goes round in steps: Jump sets 1, the end of the animation cycle turns 1 into 2 and 3
// into 0, and landing turns 2 into 3. A landing in water goes straight to 0.
TEST_F(KPawnTest, LandingAdvancesTheJumpState)
{
    KPawn* pawn = MakePawn();
    pawn->moveBits = kMoveUp;
    pawn->jumpState = 2;
    pawn->OnLanded(0, 0, -3);
    EXPECT_EQ(pawn->moveBits, 0u);
    EXPECT_EQ(pawn->jumpState, 3);
    // The end of the landing animation ends the jump.
    pawn->UpdateChannelWeights(0);
    EXPECT_EQ(pawn->jumpState, 0);

    pawn->jumpState = 1;
    pawn->UpdateChannelWeights(0);
    EXPECT_EQ(pawn->jumpState, 2);
    // Landing in water ends the jump at once.
    pawn->physicMode = PPM_Swimming;
    pawn->OnLanded(0, 0, 0);
    EXPECT_EQ(pawn->jumpState, 0);
}

TEST_F(KPawnTest, ExitDestroysTheMountButNotThePawn)
{
    KPawn* rider = MakePawn();
    TLocalPawn* horse = MakePawn<TLocalPawn>();
    bool gone = false;
    horse->goneFlag = &gone;
    rider->SetMount(horse);
    Forget(horse);
    rider->Exit();
    EXPECT_EQ(rider->mount, nullptr);
    // The flag is read instead of the horse, whose pointer dangles after Exit.
    EXPECT_TRUE(gone);
}

} // namespace

namespace {

class KPawnPlacementTest : public KPawnTest {
protected:
    // A wide blocking slab whose top lies at z = 1.
    KActor* MakeFloor()
    {
        KActor* floor = Spawn<KActor>({ 50, 50, 0 });
        // bcRadius and bcHeight count from the centre: the slab is centred at z = 0, so a height
        // of 1 puts its top at 1, and a radius of 40 covers x and y from 10 to 90.
        floor->bcRadius = 40;
        floor->bcHeight = 1;
        floor->isBlock = true;
        // Placed again because the spawn happened before the size and the blocking flag were set.
        EXPECT_TRUE(level->PlaceActor(floor, floor->location, floor->rotation));
        return floor;
    }
};

TEST_F(KPawnPlacementTest, SetLocationOnFloorStandsThePawnOnTheFloorBelowTheTarget)
{
    MakeFloor();
    KPawn* pawn = MakePawn({ 50, 50, 10 });
    // Sets how far below the target a floor is looked for. The target at z = 3 is close enough to
    // the slab for 5 to do.
    pawn->correctStepUp = 5;
    pawn->physicMode = PPM_Falling;
    pawn->jumpState = 2;
    pawn->velocity = { 3, 0, -2 };
    EXPECT_TRUE(pawn->SetLocationOnFloor(pawn->location, { 60, 50, 3 }, false));
    EXPECT_EQ(pawn->physicMode, PPM_Walking);
    // Falling ended as a landing.
    EXPECT_EQ(pawn->jumpState, 3);
    EXPECT_NEAR(pawn->location.x, 60, 1e-4f);
    // The level's moves stop 0.9 short of the floor (the box bottom touches
    // at 2); the pawn is drawn standing on it.
    EXPECT_NEAR(pawn->pendingLocation.z, 2.9f, 0.01f);
    EXPECT_NEAR(pawn->location.z, 2.0f, 0.01f);
    // The downward move that finds the floor must not leave its own speed behind: the velocity
    // from before the call is still there.
    ExpectNear(pawn->velocity, { 3, 0, -2 });

    // Out of reach of the search: without gravity the pawn falls nowhere and
    // stays where it was.
    pawn->pendingPlaced = 0;
    pawn->physicMode = PPM_Falling;
    pawn->velocity = { 0, 0, 0 };
    pawn->location = { 50, 50, 10 };
    // The fields alone do not tell the level that the pawn is back at its old place, so it is
    // placed there again before the next search.
    level->PlaceActor(pawn, pawn->location, pawn->rotation);
    EXPECT_FALSE(pawn->SetLocationOnFloor(pawn->location, { 60, 50, 30 }, false));
    ExpectNear(pawn->location, { 50, 50, 10 });
    // The far search reaches half as far again.
    pawn->correctStepUp = 20;
    EXPECT_TRUE(pawn->SetLocationOnFloor(pawn->location, { 60, 50, 30 }, true));
    EXPECT_NEAR(pawn->pendingLocation.z, 2.9f, 0.01f);
}

TEST_F(KPawnPlacementTest, SwimmingAndFlyingPawnsArePlacedWithoutAFloorSearch)
{
    KPawn* pawn = MakePawn({ 50, 50, 10 });
    pawn->physicMode = PPM_Swimming;
    pawn->visualFloorOffset = -1;
    EXPECT_TRUE(pawn->SetLocationOnFloor(pawn->location, { 60, 50, 4 }, false));
    ExpectNear(pawn->location, { 60, 50, 4 });
    // pendingLocation is the location less the visual offset: 4 - (-1) = 5.
    ExpectNear(pawn->pendingLocation, { 60, 50, 5 });
    // A swimmer kept in place is not moved at all.
    pawn->pendingLocation = { 0, 0, 0 };
    EXPECT_TRUE(pawn->SetLocationOnFloor(pawn->location, pawn->location, false));
    ExpectNear(pawn->pendingLocation, { 0, 0, 0 });
    pawn->physicMode = kPawnFlying;
    EXPECT_TRUE(pawn->SetLocationOnFloor(pawn->location, pawn->location, false));
    // Unlike the swimmer, a flying pawn is placed even when the target is where it already stands.
    ExpectNear(pawn->pendingLocation, { 60, 50, 5 });
}

// The pawn at z = 10 is raised by 1.43, and the water height then decides the mode: 20 puts it
// under water, 10.7 lets it swim at the surface, and 10 is too shallow, so it goes on falling. The
// animation set follows the mode.
TEST_F(KPawnPlacementTest, PlaceAndCheckWaterRaisesThePawnAndLetsItSwimInDeepWater)
{
    struct Case {
        float water;
        int32_t mode;
        uint8_t atSurface;
    } cases[] = {
        { 20, PPM_Swimming, 0 },
        { 10.7f, PPM_Swimming, 1 },
        { 10, PPM_Falling, 0 },
    };
    KTerrainSector* sector = level->GetSectorAt({ 50, 50, 0 });
    sector->tile.hasWater = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        sector->tile.waterHeight = c.water;
        KPawn* pawn = MakePawn({ 50, 50, 10 });
        pawn->physicMode = PPM_Falling;
        pawn->swimUpSpeed = 3;
        pawn->PlaceAndCheckWater();
        ExpectNear(pawn->location, { 50, 50, 11.43f });
        // Both locations get the raised height here. This differs from SetLocationOnFloor, where
        // they lie the visual offset apart.
        ExpectNear(pawn->pendingLocation, { 50, 50, 11.43f });
        EXPECT_FLOAT_EQ(pawn->visualFloorOffset, -1.43f);
        EXPECT_EQ(pawn->pendingPlaced, 0);
        EXPECT_EQ(pawn->physicMode, c.mode);
        EXPECT_EQ(pawn->atSurface, c.atSurface);
        EXPECT_EQ(pawn->animSet, c.mode == PPM_Swimming ? kAnimSetWater : kAnimSetLand);
    }
}

TEST_F(KPawnPlacementTest, DismountingOnLandPutsThePawnOnTheFloorBelow)
{
    MakeFloor();
    KPawn* rider = MakePawn({ 50, 50, 3.5f });
    KPawn* horse = MakePawn({ 50, 50, 3 });
    rider->SetMount(horse);
    // The rider takes over the mount's mode on dismounting, and walking is what leads to the floor
    // search.
    horse->physicMode = PPM_Walking;
    EXPECT_EQ(rider->SetMount(nullptr), horse);
    EXPECT_EQ(rider->physicMode, PPM_Walking);
    // Stands 0.9 above the floor, drawn on it.
    EXPECT_NEAR(rider->pendingLocation.z, 2.9f, 0.01f);
    EXPECT_NEAR(rider->location.z, 2.0f, 0.01f);
    EXPECT_EQ(rider->moveChanged, 1);
}

TEST_F(KPawnPlacementTest, TickRunsThePhysicsOnlyForAFreePawnAndTicksTheMount)
{
    TLocalPawn* pawn = MakePawn<TLocalPawn>({ 50, 50, 10 });
    pawn->Tick(0.05f);
    ASSERT_EQ(pawn->physicsSteps.size(), 1u);
    EXPECT_FLOAT_EQ(pawn->physicsSteps[0], 0.05f);
    // The second tick leaves the count at 1: without a physics mode, Tick skips the physics.
    pawn->physicMode = PPM_None;
    pawn->Tick(0.05f);
    EXPECT_EQ(pawn->physicsSteps.size(), 1u);

    // A rider ticks its mount and sits on it.
    pawn->physicMode = PPM_Walking;
    TLocalPawn* horse = MakePawn<TLocalPawn>({ 60, 50, 10 });
    pawn->SetMount(horse);
    pawn->attachLocation = { 0, 0, 1.5f };
    pawn->Tick(0.05f);
    // The count stands still although the mode is walking again, since a mounted pawn leaves the
    // moving to its mount.
    EXPECT_EQ(pawn->physicsSteps.size(), 1u);
    EXPECT_EQ(horse->ticks, 1);
    EXPECT_EQ(horse->physicsSteps.size(), 1u);
    ExpectNear(pawn->location, { 60, 50, 11.5f });

    // A carried pawn has no physics of its own either.
    TLocalPawn* passenger = MakePawn<TLocalPawn>({ 20, 20, 10 });
    passenger->carrier = horse;
    passenger->Tick(0.05f);
    EXPECT_TRUE(passenger->physicsSteps.empty());
    // The passenger was 40 units away and ends up exactly at its carrier's location.
    ExpectNear(passenger->location, { 60, 50, 10 });
    // Unhooked by hand, so the passenger does not point to the horse while the fixture tears both
    // down.
    passenger->carrier = nullptr;
}

TEST_F(KPawnPlacementTest, MovingToAPointUnderWaterHeadsThereIn3D)
{
    KPawn* pawn = MakePawn({ 50, 50, 10 });
    pawn->physicMode = PPM_Swimming;
    pawn->MoveToPoint(60, 50, 0);
    // Down at 45 degrees.
    EXPECT_NEAR(pawn->movementDir.x, 0.7071f, 1e-3f);
    EXPECT_NEAR(pawn->movementDir.z, -0.7071f, 1e-3f);
    EXPECT_EQ(pawn->moveChanged, 1);
}

} // namespace

namespace {

TEST_F(KPawnTest, AlignToFloorTakesPitchAndRollFromTheFloorNormal)
{
    KPawn* pawn = MakePawn();
    // With yaw 0, ahead is +x, so the x part of the normal gives pitch and the y part gives roll.
    pawn->rotation.yaw = 0;
    // Rising ahead by 30 degrees.
    pawn->floorNormal = { -0.5f, 0, 0.8660254f };
    pawn->AlignToFloor();
    // 30 degrees are 65536 / 12 = 5461 units. Negative pitch points up, so a floor that rises
    // ahead gives a negative value.
    EXPECT_NEAR(pawn->movePitch, -5461, 2);
    EXPECT_NEAR(pawn->moveRoll, 0, 2);
    // Tilted sideways.
    pawn->floorNormal = { 0, 0.5f, 0.8660254f };
    pawn->AlignToFloor();
    EXPECT_NEAR(pawn->movePitch, 0, 2);
    EXPECT_NEAR(pawn->moveRoll, 5461, 2);
    // Pitch only.
    pawn->pitchOnlyAlign = 1;
    // A marker value: it must come through unchanged, as pitch-only alignment does not write the
    // roll at all.
    pawn->moveRoll = 77;
    pawn->floorNormal = { -0.5f, 0.0f, 0.8660254f };
    pawn->AlignToFloor();
    EXPECT_NEAR(pawn->movePitch, -5461, 2);
    EXPECT_EQ(pawn->moveRoll, 77);
}

} // namespace
