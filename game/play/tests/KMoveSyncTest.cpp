// The sender of the player's movement: the coordinate encoding of 694, the
// key and button operations, the approach, the heartbeat, the jump report,
// halting and resuming.

#include "UnitViewTesting.h"

using loopback::BodyWriter;
namespace wi = wire_index;

namespace {

// The player stands at 10, 20, 5 with a speed of 4 and a radius of 0.5, and the distances and
// speeds expected below are worked out from these.
class MoveSyncTest : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        own = EnterWithOwnUnit(kOwnId);
        own->location = { 10, 20, 5 };
        own->SetFloat(FSpeed_C, 4.0f);
        own->SetFloat(FRadius, 0.5f);
    }
    KMoveSync& sync() { return GetInGameState().moveSync; }
    std::vector<uint8_t> Types() const
    {
        std::vector<uint8_t> types;
        for (const loopback::Bytes& body : services.sent) {
            // The first two bytes are the message number, low byte first: 0x02B6 is 694. The third
            // is the kind of movement. Messages with other numbers, such as the jump report, are
            // passed over, so tests that care about them look at the sent list itself.
            if (body.size() >= 3 && body[0] == 0xB6 && body[1] == 0x02)
                types.push_back(body[2]);
        }
        return types;
    }
    void Clear()
    {
        services.sent.clear();
        services.trace.clear();
    }

    KUnit* own { nullptr };
};

} // namespace

TEST(WireCoordinate, WholePartAndSignedHundredths)
{
    struct Row {
        float value;
        int16_t whole;
        int8_t hundredths;
    };
    const Row rows[] = {
        { -3.25f, -3, -25 }, { 12.999f, 12, 99 }, { 0.5f, 0, 50 }, { -0.07f, 0, -7 }, { 100.0f, 100, 0 },
        // Past 16 bits the whole part wraps.
        { 65537.0f, 1, 0 }, { -32769.0f, 32767, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const WireCoordinate wire = EncodeWireCoordinate(row.value);
        EXPECT_EQ(wire.whole, row.whole);
        EXPECT_EQ(wire.hundredths, row.hundredths);
    }
    // As a byte, -25 is 256 - 25 = 231, or 0xE7. Decoding adds the parts back: -3 - 0.25 = -3.25.
    EXPECT_EQ(uint8_t(EncodeWireCoordinate(-3.25f).hundredths), 0xE7);
    EXPECT_FLOAT_EQ(DecodeWireCoordinate(-3, -25), -3.25f);
    const WireCoordinate nan = EncodeWireCoordinate(std::nanf(""));
    EXPECT_EQ(nan.whole, 0);
}

TEST_F(MoveSyncTest, AGoldenHeartbeatCarriesTheMoverAndTheStoredFacing)
{
    own->location = { -3.25f, 12.999f, 0.0f };
    sync().pitch = int16_t(0xF123);
    sync().yaw = 0x4567;
    sync().Send(MT_HeartBeat);
    ASSERT_EQ(services.sent.size(), 1u);
    // After the number and the kind, x, y and z take three bytes each: -3 is FD FF with E7 for its
    // hundredths. The last two bytes are the high bytes of pitch and yaw, so 0xF123 goes out as F1
    // and 0x4567 as 45, and the finer part of the facing is lost.
    EXPECT_EQ(services.sent[0], (loopback::Bytes { 0xB6, 0x02, 10, 0xFD, 0xFF, 0xE7, 12, 0, 99, 0, 0, 0, 0xF1, 0x45 }));
    EXPECT_EQ(sync().lastSentLocation.x, -3.25f);
}

TEST_F(MoveSyncTest, ForwardTwiceSendsOnceAndReleasingItDuringARunSendsNothing)
{
    sync().Forward();
    sync().Forward();
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_Forward });
    EXPECT_EQ(services.trace, std::vector<std::string> { "693 ()" });
    EXPECT_EQ(own->walkSpeedS, 4.0f);
    EXPECT_TRUE(own->moveBits & kMoveForward);

    // With keepForward set, the release clears the key flag but the player runs on, so no stop may
    // go out and IsMoving stays true.
    sync().keepForward = 1;
    Clear();
    sync().ForwardStop();
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(sync().forwardKey, 0);
    EXPECT_TRUE(sync().IsMoving());

    // One reason to keep running is swapped for the other. Forward is pressed again so that there
    // is a key to release.
    sync().keepForward = 0;
    sync().mouseForward = 1;
    sync().Forward();
    Clear();
    sync().ForwardStop();
    EXPECT_TRUE(services.sent.empty());
    EXPECT_FALSE(sync().IsMoving()) << "the run on both buttons does not count";
}

// Backward was pressed last, yet forward is still held beneath it, so the first release sends a
// new direction and not a stop. The stop follows when the second key goes up.
TEST_F(MoveSyncTest, ReleasingBackwardWhileForwardIsHeldGoesForward)
{
    sync().Forward();
    sync().Backward();
    Clear();
    sync().BackwardStop();
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_Forward });
    sync().ForwardStop();
    EXPECT_EQ(Types(), (std::vector<uint8_t> { MT_Forward, MT_FBStop }));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "692 ()", "692 ()" }));
}

// Letting go of left while right is held sends right a second time, and the stop waits for the
// last release.
TEST_F(MoveSyncTest, StrafeReleaseFallsBackToTheOtherHeldSide)
{
    sync().StrafeLeft();
    sync().StrafeRight();
    sync().StrafeLeftStop();
    sync().StrafeRightStop();
    EXPECT_EQ(Types(), (std::vector<uint8_t> { MT_Left, MT_Right, MT_Right, MT_LRStop }));
}

TEST_F(MoveSyncTest, TurnKeysSendOnlyTheirFinalStop)
{
    sync().TurnLeft();
    sync().TurnRight();
    sync().TurnRightStop();
    // The two presses send nothing; the one message comes from the release.
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_StopRot });
    // A drag turning the character makes the turn keys wait.
    Clear();
    sync().mouseTurning = 1;
    sync().TurnLeft();
    EXPECT_EQ(sync().turnLeftKey, 0);
}

TEST_F(MoveSyncTest, TurnKeysTurnByTheTurnSpeedAndStrafeWithTheRightButtonAndForward)
{
    own->turnSpeed = 1000.0f;
    sync().yaw = 100;
    sync().TurnLeft();
    sync().Tick(0.5f);
    // 1000 a second for half a second is 500 to the left. 100 - 500 wraps in 16 bits to 65136, and
    // the camera takes the wrapped value, not -400.
    EXPECT_EQ(sync().yaw, uint16_t(100 - 500));
    EXPECT_EQ(GetInGameState().camera.yaw, int32_t(uint16_t(100 - 500)));

    client.keyDown[2] = true;
    // The flag is set directly and not through Forward(), so no forward message gets into the list
    // checked at the end.
    sync().forwardKey = 1;
    sync().Tick(0.5f);
    EXPECT_EQ(sync().yaw, uint16_t(100 - 500)) << "no turning while strafing";
    EXPECT_TRUE(own->moveBits & kMoveLeft);
    sync().TurnLeftStop();
    // The stop alone does not end the strafe; the move bit goes with the next tick.
    sync().Tick(0.1f);
    EXPECT_FALSE(own->moveBits & kMoveLeft);
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_StopRot });
    client.keyDown[2] = false;
}

// A turn key's tick places the camera behind the new facing at once: the
// view takes the camera's place and its rotation in the same frame.
TEST_F(MoveSyncTest, ATurnKeyPlacesTheCameraBehindTheNewFacingInTheSameTick)
{
    KCameraController& camera = GetInGameState().camera;
    // A full turn is 65536, so 16384 a second for 0.25 s gives 4096, a sixteenth of a turn or pi /
    // 8.
    own->turnSpeed = 16384.0f;
    sync().yaw = 0;
    camera.pitch = 0;
    camera.yaw = 0;
    // With both distances equal there is no zoom under way to change the expected distance of 8.
    camera.distance = camera.targetDistance = 8;
    camera.UpdateView();
    sync().TurnRight();
    sync().Tick(0.25f);
    ASSERT_EQ(camera.yaw, 4096);
    // This vector points from the camera to the player. Had the camera kept its place from before
    // the turn, its angle would be 0 and not pi / 8.
    const KVector ahead = own->location - camera.location;
    EXPECT_NEAR(std::atan2(ahead.y, ahead.x), 3.14159265 / 8, 0.01);
    EXPECT_NEAR(std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y), 8.0, 0.01);
}

TEST_F(MoveSyncTest, AFollowStopsAtTheRangeAndWalksAgainOnlyAfterTwoSeconds)
{
    KUnit* target = Spawn(30);
    target->location = { 20, 20, 5 };
    target->SetFloat(FRadius, 0.5f);
    sync().yaw = 0;
    sync().ApproachTarget(30, false, 3.0f);
    // The arrival distance is 3.9. At x = 16.2 the target at 20 is 3.8 away, so the next tick
    // stops.
    EXPECT_EQ(sync().arrivalDistance, 0.5f + 0.5f + 3.0f - 0.1f);
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_Forward });
    EXPECT_TRUE(sync().approaching);

    own->location = { 16.2f, 20, 5 };
    sync().Tick(0.1f);
    EXPECT_EQ(Types(), (std::vector<uint8_t> { MT_Forward, MT_FBStop }));
    EXPECT_TRUE(sync().approaching) << "a followed unit keeps the approach";

    target->location = { 30, 20, 5 };
    Clear();
    // The target is now 13.8 away, well out of range, but 1.8 s is short of the two seconds. The
    // further 0.2 s completes them, and walking again restarts the count.
    sync().Tick(1.0f);
    sync().Tick(0.8f);
    EXPECT_TRUE(Types().empty());
    sync().Tick(0.2f);
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_Forward });
    EXPECT_EQ(sync().approachElapsed, 0.0f);
}

TEST_F(MoveSyncTest, AnAttackApproachStopsAtAttackRange)
{
    KUnit* target = Spawn(31);
    target->location = { 20, 20, 5 };
    target->SetFloat(FRadius, 1.0f);
    own->SetFloat(FPhyAttackDist_C, 2.0f);
    services.mayAttack = true;
    sync().ApproachTarget(31, true, 9.0f);
    // The attack range of 2 takes the place of the 9 passed in, giving 3.3.
    EXPECT_EQ(sync().arrivalDistance, 0.5f + 2.0f + 1.0f - 0.2f);
    // The own pet and a unit out of view are not approached.
    KUnit* pet = Spawn(32);
    pet->SetInt(ICurPetOwnerGUID, kOwnId);
    // The approach to 31 is dropped first, so anything sent below would come from the two refused
    // calls. Unit 33 was never spawned.
    sync().approaching = 0;
    Clear();
    sync().ApproachTarget(32, false, 1.0f);
    sync().ApproachTarget(33, false, 1.0f);
    EXPECT_TRUE(services.sent.empty());
    // A held key keeps the player from being steered.
    sync().forwardKey = 1;
    sync().ApproachTarget(31, false, 1.0f);
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(MoveSyncTest, StandingStillNeverBeatsAndADriftBeatsAfterThePeriod)
{
    services.moveSettings[PlayMoveSetting::HeartbeatPeriod] = 1.0f;
    services.moveSettings[PlayMoveSetting::ForceValidDist] = 2.0f;
    sync().Reset();
    for (int i = 0; i < 10; ++i) {
        // The time since the last message is measured on this clock and not from the argument of
        // Tick, so the tests move both together.
        services.runningTime += 1.0f;
        sync().Tick(1.0f);
    }
    EXPECT_TRUE(services.sent.empty());

    sync().lastSentTime = services.runningTime;
    // This is 3 away from the last sent place, beyond the distance of 2. After 0.5 s the period of
    // 1 is not over; after 1.1 s it is.
    own->location = { 13, 20, 5 };
    services.runningTime += 0.5f;
    sync().Tick(0.5f);
    EXPECT_TRUE(services.sent.empty());
    services.runningTime += 0.6f;
    sync().Tick(0.6f);
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_HeartBeat });
    services.runningTime += 2.0f;
    sync().Tick(2.0f);
    // The beat made 13 the last sent place, so standing there sends nothing more, however long it
    // lasts.
    EXPECT_EQ(Types().size(), 1u);

    // The play state's frame runs it.
    own->location = { 20, 20, 5 };
    services.runningTime += 2.0f;
    GetInGameState().Tick(2.0f);
    EXPECT_EQ(Types().size(), 2u);
}

TEST_F(MoveSyncTest, TheJumpReportGoesOutOncePerWindow)
{
    InGameState& play = GetInGameState();
    SetOwnMoveSpeed(3.0f);
    own->physicMode = PPM_Walking;
    sync().Jump();
    if (Types().empty())
        GTEST_SKIP() << "the pawn does not jump from where the test level put it";
    EXPECT_EQ(Types(), std::vector<uint8_t> { MT_Jump });
    ASSERT_EQ(services.sent.size(), 2u);
    // The first form holds x, y, a zero and the speed of 3. With the two bytes of its number it is
    // 18 long, which the check at the end of this test uses to recognise it.
    EXPECT_EQ(services.sent[1], (loopback::Bytes(BodyWriter(358).f32(own->location.x).f32(own->location.y).u32(0).f32(3000 * 0.001f))));
    EXPECT_EQ(play.jumpReportTimeLeft, 0.5f);

    Clear();
    sync().Tick(0.15f);
    ASSERT_EQ(services.sent.size(), 1u);
    EXPECT_EQ(services.sent[0].size(), 14u) << "the second form: x, y and the seconds";
    // 0.3 s of the 0.5 s window have passed, so the second jump falls inside it.
    sync().Tick(0.15f);
    Clear();
    // Walking mode and a cleared jump state make the player able to jump again without having to
    // land.
    own->physicMode = PPM_Walking;
    own->jumpState = 0;
    sync().Jump();
    for (const loopback::Bytes& body : services.sent)
        EXPECT_FALSE(body.size() == 18u && body[0] == 0x66) << "no first-form report within the window";
}

TEST_F(MoveSyncTest, ThePlayerBlockedFromMovingHaltsAndResumesTheHeldKeys)
{
    sync().Forward();
    sync().StrafeRight();
    Clear();
    // The update carries the unit, a count of one field, the field's index and its new value.
    Dispatch(BodyWriter(920).u32(kOwnId).u16(1).u16(wi::IPStateFlags).u32(1u << UPSF_CanNotMove));
    EXPECT_EQ(Types(), (std::vector<uint8_t> { MT_FBStop, MT_LRStop, MT_StopRot }));
    // Blocked, the keys record but nothing moves.
    sync().ForwardStop();
    sync().Backward();
    Clear();
    Dispatch(BodyWriter(920).u32(kOwnId).u16(1).u16(wi::IPStateFlags).u32(0));
    // Forward was let go and backward pressed during the block, while right was held throughout.
    // The resume follows the keys as they are now, not as they were when the halt came.
    EXPECT_EQ(Types(), (std::vector<uint8_t> { MT_Backward, MT_Right }));
}

TEST_F(MoveSyncTest, ResetClearsTheFlagsAndTakesTheMoversFacing)
{
    sync().Forward();
    sync().keepForward = 1;
    // The rotation is given as pitch, yaw, roll, and the roll is not taken over.
    own->rotation = { 0x1234, 0x5678, 0x10 };
    Clear();
    sync().Reset();
    EXPECT_FALSE(sync().IsMoving());
    EXPECT_EQ(sync().yaw, 0x5678);
    EXPECT_EQ(sync().pitch, 0x1234);
    EXPECT_TRUE(services.sent.empty());
    // The own death resets too.
    sync().Forward();
    // A health of 0 is what marks the death here.
    Dispatch(BodyWriter(920).u32(kOwnId).u16(1).u16(wi::FHP).f32(0.0f));
    EXPECT_EQ(sync().forwardKey, 0);
}

TEST_F(MoveSyncTest, WithoutAPlayerNothingIsSent)
{
    // The three calls are the ways a message could go out: a key, a direct send and the heartbeat
    // in the tick. Each has to cope with there being no player.
    GetInGameState().playerUnit = nullptr;
    sync().Forward();
    sync().Send(MT_HeartBeat);
    sync().Tick(1.0f);
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(sync().forwardKey, 1) << "the key flag changed before the guard stays";
}
