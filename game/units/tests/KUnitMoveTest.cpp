// Moves to a point: straight flights placed by the unit, ground walks held
// to their expected position, and the end of a move.
#include "UnitTestFixture.h"

#include <cmath>

namespace {

class UnitMoveTest : public UnitTest {
protected:
    void SetUp() override
    {
        UnitTest::SetUp();
        unit = SpawnUnit({ 0, 0, 10 });
        unit->walkSpeedS = 4;
    }

    void ExpectAt(const KVector& expected, float tolerance = 1e-2f)
    {
        EXPECT_NEAR(unit->location.x, expected.x, tolerance);
        EXPECT_NEAR(unit->location.y, expected.y, tolerance);
        EXPECT_NEAR(unit->location.z, expected.z, tolerance);
    }

    KUnit* unit { nullptr };
};

TEST_F(UnitMoveTest, AStraightFlightGoesItsSpeedEachTickAndEndsExactlyOnTheTarget)
{
    unit->physicMode = PPM_Walking;
    unit->SetInt(IStateFlags, 1 << USF_Move3D);
    // 10 units away, 8 of them up.
    unit->MoveTo(6, 0, 18, false);
    EXPECT_EQ(unit->physicMode, PPM_None);
    EXPECT_EQ(unit->movingToPoint, 1);
    EXPECT_TRUE(unit->moveBits & kMoveForward);
    // Climbing is a negative pitch; the move faces its target.
    EXPECT_NEAR(unit->rotation.pitch, int32_t(std::atan2(-8.0, 6.0) * 10430.219), 1);
    EXPECT_EQ(unit->rotation.yaw, 0);
    EXPECT_EQ(unit->movePitch, unit->rotation.pitch);
    EXPECT_NEAR(unit->moveDir.z, 0.8f, 1e-3f);

    unit->Tick(1.0f);
    ExpectAt({ 2.4f, 0, 13.2f });
    unit->Tick(1.0f);
    ExpectAt({ 4.8f, 0, 16.4f });
    EXPECT_EQ(unit->movingToPoint, 1);
    unit->moveChanged = 0;
    unit->Tick(1.0f);
    EXPECT_EQ(unit->location.x, 6.0f);
    EXPECT_EQ(unit->location.z, 18.0f);
    EXPECT_EQ(unit->movingToPoint, 0);
    EXPECT_FALSE(unit->moveBits & kMoveForward);
    EXPECT_EQ(unit->moveChanged, 1);
}

TEST_F(UnitMoveTest, AStraightMoveAskedForKeepsThePhysicsAndOnlyTheServersFlightDropsIt)
{
    unit->physicMode = PPM_Walking;
    unit->moveElapsed = 3;
    unit->MoveTo(10, 0, 10, true);
    EXPECT_EQ(unit->physicMode, PPM_Walking);
    EXPECT_EQ(unit->movingToPoint, 1);
    EXPECT_EQ(unit->moveStart.x, 0.0f);
    // A straight move leaves the ground move's clock alone.
    EXPECT_EQ(unit->moveElapsed, 3.0f);
}

TEST_F(UnitMoveTest, AGroundMoveIsHeldToItsExpectedPositionAtEachCheck)
{
    // A flying pawn is put exactly where the check says.
    unit->physicMode = kPawnFlying;
    unit->scaleIsEnd = true;
    unit->interval = 0.5f;
    unit->walkSpeedS = 2;
    GetUnitEnvironment().forceValidDist = 1;
    unit->MoveTo(10, 0, 10, false);
    EXPECT_EQ(unit->movingToPoint, 1);
    EXPECT_EQ(unit->movePoint.x, 10.0f);
    EXPECT_EQ(unit->moveElapsed, 0.0f);

    unit->AdvanceMoveTo(0.25f);
    EXPECT_EQ(unit->moveLastCheck, 0.0f) << "no check before the interval";
    unit->AdvanceMoveTo(0.25f);
    EXPECT_EQ(unit->moveLastCheck, 0.5f);
    ExpectAt({ 0, 0, 10 }, 0); // 1 behind is still allowed
    unit->AdvanceMoveTo(0.5f);
    ExpectAt({ 2, 0, 10 });    // 2 behind is not

    unit->location = { 7, 0, 10 };
    unit->AdvanceMoveTo(0.5f);
    ExpectAt({ 3, 0, 10 });    // and 4 ahead neither
    EXPECT_EQ(unit->movingToPoint, 1);

    // Once the expected distance passes the planned one, the move ends on
    // the target.
    unit->AdvanceMoveTo(3.6f);
    ExpectAt({ 10, 0, 10 });
    EXPECT_EQ(unit->movingToPoint, 0);
    EXPECT_FALSE(unit->moveBits & kMoveForward);
}

TEST_F(UnitMoveTest, StoppingAMoveClearsTheFlagAndTheForwardBit)
{
    unit->MoveTo(10, 0, 10, false);
    unit->moveChanged = 0;
    unit->StopMoveTo();
    EXPECT_EQ(unit->movingToPoint, 0);
    EXPECT_FALSE(unit->moveBits & kMoveForward);
    EXPECT_EQ(unit->moveChanged, 1);
    const KVector before = unit->location;
    unit->Tick(1.0f);
    ExpectAt(before, 0);
}

} // namespace
