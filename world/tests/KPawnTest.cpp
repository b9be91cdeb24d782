// The pawn's movement state: setters on the bottom of the mount chain, the
// direction and rotation the bits make, jumping, flying, mounts and the
// per-tick turning and moving to a point.
#include "KMath.h"
#include "KPawn.h"
#include "WorldTestFixture.h"

#include <cmath>

namespace {

// A pawn the tests can make the local player.
class TLocalPawn : public KPawn {
    K_CLASS(TLocalPawn, KPawn)
public:
    bool IsLocalPlayer() override { return local; }
    bool local { true };
};

int32_t gOwnSpeed = 0;
int32_t OwnSpeedForTest()
{
    return gOwnSpeed;
}

} // namespace

K_IMPLEMENT_CLASS(TLocalPawn, "Zenthor", nullptr)

namespace {

class KPawnTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TLocalPawn::StaticClass();
        KSeedRandom(7);
    }

    void TearDown() override
    {
        SetOwnMoveSpeedSource(nullptr);
        WorldTest::TearDown();
    }

    // A walking pawn set up as the level does it.
    template <typename T = KPawn>
    T* MakePawn(KVector at = { 50, 50, 10 })
    {
        T* pawn = Spawn<T>(at);
        pawn->PostLevelInit();
        pawn->physicMode = PPM_Walking;
        pawn->walkSpeedS = 4;
        pawn->curSpeed = 4;
        pawn->jumpSpeedS = 6;
        return pawn;
    }

    // The 16-bit yaw of a unit direction.
    static int32_t YawOf(const KVector& d)
    {
        return int32_t(std::lround(std::atan2(d.y, d.x) * 65536.0 / (2 * 3.14159265358979))) & 0xFFFF;
    }

    static void ExpectYaw(const KVector& d, int32_t yaw)
    {
        const int32_t diff = KPawn::AngleDelta(YawOf(d), yaw, 65536);
        EXPECT_LE(std::abs(diff), 8) << "direction yaw " << YawOf(d) << " expected " << (yaw & 0xFFFF);
    }
};

TEST_F(KPawnTest, AngleHelpersTakeTheShortWayAndClamp)
{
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
    KPawn* pawn = Spawn<KPawn>({ 50, 50, 10 });
    pawn->rotation = { 100, 2000, 300 };
    pawn->moveBits = 0x3F;
    pawn->jumpState = 2;
    pawn->velocity = { 1, 2, 3 };
    pawn->physicDelta = 0;
    pawn->flyEnabled = 1;
    pawn->PostLevelInit();
    EXPECT_EQ(pawn->rotation.roll, 0);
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
    EXPECT_GE(pawn->idleTime, 0.0f);
    EXPECT_LE(pawn->idleTime, 20.0f);
    // A configured step stays.
    pawn->physicDelta = 0.05f;
    pawn->PostLevelInit();
    EXPECT_FLOAT_EQ(pawn->physicDelta, 0.05f);
}

} // namespace

namespace {

TEST_F(KPawnTest, JumpAnswersByModeAndUsesTheOwnSpeedOfTheLocalPlayer)
{
    SetOwnMoveSpeedSource(&OwnSpeedForTest);
    gOwnSpeed = 8000;
    TLocalPawn* pawn = MakePawn<TLocalPawn>();
    pawn->movementDir = { 1, 0, 0 };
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
    ExpectNear(pawn->velocity, { 4, 0, 6 });
    pawn->physicMode = PPM_Walking;
    pawn->local = false;
    EXPECT_EQ(pawn->Jump(), 1);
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
