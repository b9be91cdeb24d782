// Units the server moves: 694 (place or glide, face, move), 4 and 411
// (corrections), 1115 (placing), 944 (jumps), 248 (facing) and the dive
// events 321 and 1059.

#include "UnitViewTesting.h"

using loopback::BodyWriter;

namespace {

// Each coordinate travels as a signed whole part and a signed count of hundredths: 40 and 50 make
// 40.5, -3 and -25 make -3.25. Both parts carry the sign. Pitch and yaw are sent as their high
// byte, so 0x40 stands for a yaw of 0x4000.
loopback::Bytes ServerMove(uint32_t unitId, uint8_t type, int16_t x, int8_t xh, int16_t y, int8_t yh, int16_t z,
                           int8_t zh, uint8_t pitchByte = 0, uint8_t yawByte = 0)
{
    // The casts keep the bit pattern of negative values, since the writer takes unsigned numbers.
    // The order of the calls is the layout of message 694.
    return BodyWriter(694)
        .u32(unitId)
        .u8(type)
        .u16(uint16_t(x))
        .u8(uint8_t(xh))
        .u16(uint16_t(y))
        .u8(uint8_t(yh))
        .u16(uint16_t(z))
        .u8(uint8_t(zh))
        .u8(pitchByte)
        .u8(yawByte);
}

class MovementMessages : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        EnterWithOwnUnit(kOwnId);
        // Unit 30 is the one the messages address. The expected numbers below are all worked out
        // from its start at (10, 10, 5).
        unit = Spawn(30, 500);
        unit->location = { 10, 10, 5 };
        unit->walkSpeedS = 4.0f;
        // Far enough to find the level's floor below.
        unit->correctStepUp = 10.0f;
        // From this distance on a 694 places the unit instead of letting it glide: the tests use 2
        // units for a glide and about 33 for a placement.
        services.moveSettings[PlayMoveSetting::ForceMoveDist] = 5.0f;
        // The limit for a stop by 411: a report 2 units away is caught up with, one almost 10 away
        // is placed.
        services.moveSettings[PlayMoveSetting::ForceValidDist] = 3.0f;
    }
    KUnit* unit { nullptr };
};

} // namespace

const std::vector<HandlerCase>& MovementCases()
{
    // Built once, on the first call. The rows that name unit 99, which was never spawned, expect
    // no event: the handler must read the message and give up without touching a unit.
    static const std::vector<HandlerCase> cases = {
        { "321 passes its value", BodyWriter(321).f32(30.0f), { "445 (float 30)" } },
        { "1059 has no fields", BodyWriter(1059), { "446 ()" } },
        { "694 of a unit not in view", ServerMove(99, 0, 1, 0, 1, 0, 1, 0), {} },
        { "4 of a unit not in view", BodyWriter(4).u32(99).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6), {} },
        { "411 of a unit not in view", BodyWriter(411).u32(99).f32(1).f32(2).f32(3), {} },
        { "1115 of a unit not in view", BodyWriter(1115).u32(99).f32(1).f32(2).f32(3), {} },
        { "944 of a unit not in view", BodyWriter(944).u32(99).f32(1), {} },
        { "248 of a unit not in view", BodyWriter(248).u32(99).u16(1).u16(2), {} },
    };
    return cases;
}

TEST_F(MovementMessages, EveryCaseWithoutAUnit)
{
    for (const HandlerCase& row : MovementCases())
        Run(row);
}

TEST_F(MovementMessages, ANearPositionOnlyFacesAndMoves)
{
    // The position is (10.05, 10, 5), just 0.05 from the unit. That is too near to correct, so x
    // stays exactly 10 while the facing and the forward bit are still taken over.
    Dispatch(ServerMove(30, 0, 10, 5, 10, 0, 5, 0, 0x00, 0x40));
    EXPECT_EQ(unit->correctionTime, 0.0f);
    EXPECT_EQ(unit->location.x, 10.0f);
    EXPECT_TRUE(unit->moveBits & kMoveForward);
    EXPECT_EQ(unit->baseYaw, 0x4000);
    // Type 2 ends the forward movement that type 0 began.
    Dispatch(ServerMove(30, 2, 10, 0, 10, 0, 5, 0));
    EXPECT_FALSE(unit->moveBits & kMoveForward);
}

TEST_F(MovementMessages, APositionTwoUnitsAwayGlidesAtWalkingSpeed)
{
    // The unit is 2 units short along x and walks at 4 a second, so the glide lasts 2 / 4 = 0.5
    // seconds at a velocity of 4.
    Dispatch(ServerMove(30, 10, 12, 0, 10, 0, 5, 0));
    EXPECT_FLOAT_EQ(unit->correctionTime, 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(unit->correctionVelocity.x, 4.0f);
    EXPECT_FLOAT_EQ(unit->correctionVelocity.y, 0.0f);
    // The next move clears the glide first.
    Dispatch(ServerMove(30, 10, 10, 0, 10, 0, 5, 0));
    // No time passes between the two messages, so the unit still stands at x 10. The second one
    // reports that very position and starts no new glide.
    EXPECT_EQ(unit->correctionTime, 0.0f);
}

TEST_F(MovementMessages, AFarPositionPlacesTheMoverThere)
{
    Dispatch(ServerMove(30, 10, 40, 50, -3, -25, 5, 0));
    // The negative y checks that the hundredths are added with their own sign: -3 and -25 give
    // -3.25 and not -2.75. The height is not compared, because placing looks for the floor.
    EXPECT_FLOAT_EQ(unit->location.x, 40.5f);
    EXPECT_FLOAT_EQ(unit->location.y, -3.25f);
    EXPECT_EQ(unit->correctionTime, 0.0f);
}

TEST_F(MovementMessages, ACorrectionBehindCatchesUpATenthAndWalksOn)
{
    // The first three floats are the reported position and the last three the destination. The
    // report is 1 unit ahead of the unit, and a tenth of that moves it from 10 to 10.1 before it
    // walks on towards x 20.
    Dispatch(BodyWriter(4).u32(30).f32(11).f32(10).f32(5).f32(20).f32(10).f32(5));
    EXPECT_FLOAT_EQ(unit->location.x, 10.1f);
    EXPECT_TRUE(unit->movingToPoint);
}

TEST_F(MovementMessages, ACorrectionPastTheDestinationPlacesAtTheReportedPosition)
{
    // The reported x of 12 already lies beyond the destination at 11. Walking there would lead
    // backwards, so the unit is set to 12 at once.
    Dispatch(BodyWriter(4).u32(30).f32(12).f32(10).f32(5).f32(11).f32(10).f32(5));
    EXPECT_FLOAT_EQ(unit->location.x, 12.0f);
}

TEST_F(MovementMessages, AStopCatchesUpATenthAndEndsTheWalk)
{
    // A unit moving in three dimensions is placed without the floor.
    unit->SetInt(IStateFlags, 1 << USF_Move3D);
    // Starts a walk, so that the stop below has something to end.
    unit->MoveTo(30, 10, 5, false);
    // 2 units is within ForceValidDist, so the unit gains a tenth of the gap: 10 + 0.2 = 10.2.
    Dispatch(BodyWriter(411).u32(30).f32(12).f32(10).f32(5));
    EXPECT_FLOAT_EQ(unit->location.x, 10.2f);
    EXPECT_FALSE(unit->movingToPoint);
    Dispatch(BodyWriter(411).u32(30).f32(20).f32(10).f32(5));
    EXPECT_FLOAT_EQ(unit->location.x, 20.0f) << "beyond forceValidDist it is placed";
}

TEST_F(MovementMessages, ANegativeJumpOnAUnitNotFallingChangesNothing)
{
    // Walking and at rest, so the unit isn't falling and an upward speed written by mistake would
    // show in velocity.z.
    unit->physicMode = PPM_Walking;
    unit->velocity = {};
    const float jumpSpeed = unit->jumpSpeedS;
    Dispatch(BodyWriter(944).u32(30).f32(-2.0f));
    EXPECT_EQ(unit->velocity.z, 0.0f);
    EXPECT_EQ(unit->jumpSpeedS, jumpSpeed);

    // The enum value is a bit position, hence the shift. With this bit set the unit takes over the
    // speed sent.
    unit->SetInt(IPStateFlags, 1 << UPSF_Trusteeship);
    Dispatch(BodyWriter(944).u32(30).f32(7.0f));
    EXPECT_EQ(unit->jumpSpeedS, 7.0f) << "kept for its next jump";
}

TEST_F(MovementMessages, TheOwnFacingIsEchoedAsAHeartbeat)
{
    InGameState& play = GetInGameState();
    // The pitch comes before the yaw. For a unit other than the player's own the facing is applied
    // and nothing goes back to the server.
    Dispatch(BodyWriter(248).u32(30).u16(0x100).u16(0x2000));
    EXPECT_EQ(unit->baseYaw, 0x2000);
    EXPECT_TRUE(services.sent.empty());

    // Different whole numbers for x, y and z make each coordinate easy to find in the bytes sent.
    play.playerUnit->location = { 1, 2, 3 };
    Dispatch(BodyWriter(248).u32(kOwnId).u16(0xFF00).u16(0x8000));
    EXPECT_EQ(play.moveSync.yaw, 0x8000);
    // The pitch is signed, so 0xFF00 is held as -256.
    EXPECT_EQ(play.moveSync.pitch, int16_t(0xFF00));
    EXPECT_EQ(play.camera.yaw, 0x8000);
    ASSERT_EQ(services.sent.size(), 1u);
    // 0xB6, 0x02 is 694 with the low byte first, then type 10. Each coordinate takes three bytes,
    // a 16-bit whole part and the hundredths. The last two are the high bytes of pitch and yaw.
    // Unlike the server's 694, this one carries no unit id.
    EXPECT_EQ(services.sent[0], (loopback::Bytes { 0xB6, 0x02, 10, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0xFF, 0x80 }));
}

TEST_F(MovementMessages, EveryPrefixOfAMoveChangesNothing)
{
    // The values are chosen to show if a cut message were applied: x 40 would move the unit, type
    // 0 would set its forward bit, and the own unit's facing would send a heartbeat.
    std::vector<HandlerCase> rows = {
        { "694", ServerMove(30, 0, 40, 0, 10, 0, 5, 0), {} },
        { "4", BodyWriter(4).u32(30).f32(40).f32(10).f32(5).f32(50).f32(10).f32(5), {} },
        { "248", BodyWriter(248).u32(kOwnId).u16(1).u16(2), {} },
        { "944", BodyWriter(944).u32(30).f32(5), {} },
    };
    KUnit* own = GetInGameState().playerUnit;
    // The checks look at the position and the move bits that SetUp left, so a handler that applies
    // fields while still reading fails here.
    SweepPrefixes(rows, [&] {
        EXPECT_EQ(unit->location.x, 10.0f);
        EXPECT_EQ(unit->moveBits, 0u);
    });
    (void)own;
}
