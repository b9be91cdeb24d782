// The unit frame's input and turning over a stand-in play world: no events
// outside play, turning by the flags and by dragging with the cursor
// pinned, and the raised camera kept within its range.
#include "FrameClasses.h"
#include "UiTestFixture.h"

namespace {

// The tests change the two public fields between steps, and the frame reads them back through the
// overrides.
class StandInUnitWorld final : public UnitFrameSource {
public:
    bool InPlay() const override { return inPlay; }
    float CamRotScale() const override { return rotScale; }

    bool inPlay { true };
    float rotScale { 1.0f };
};

class UnitFramesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        InstallUnitFrameSource(&world);
        frame = MakeFrame<KGUIUnitFrame>("Figure");
        frame->Init();
    }
    void TearDown() override
    {
        frame->Release();
        // The installed pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes away.
        InstallUnitFrameSource(nullptr);
        UiTest::TearDown();
    }

    void Step(float dt)
    {
        ++engine.frameCount;
        frame->UpdateAnimation(dt);
    }

    StandInUnitWorld world;
    KGUIUnitFrame* frame { nullptr };
};

TEST_F(UnitFramesTest, OutsidePlayNoEventReachesTheFrameAndDraggingDoesNotStart)
{
    // With the handler in place before play is switched off, an empty log can only come from the
    // play check.
    Handle(frame, FE_OnLMDown);
    world.inPlay = false;
    client.SetCursorPos(100, 100);
    frame->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), Lines {});
    EXPECT_FALSE(frame->mouseTurning);
    world.inPlay = true;
    frame->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(TakeLog(), Lines { "FigureFE_OnLMDown Figure 0" });
    EXPECT_TRUE(frame->mouseTurning);
}

TEST_F(UnitFramesTest, DraggingTurnsByTwiceTheMovementAndPinsTheCursor)
{
    // Both coordinates lie outside the range: 900 is saved as 799 and -4 as 0.
    client.SetCursorPos(900, -4);
    frame->FireEvent(FE_OnLMDown, 0, nullptr, 0);
    EXPECT_EQ(frame->savedCursorX, 799);
    EXPECT_EQ(frame->savedCursorY, 0);

    // 10 to the right of the pinned 799, doubled at scale 1, gives 20.
    client.SetCursorPos(809, 0);
    Step(0.1f);
    EXPECT_EQ(frame->unitYaw, 20);
    EXPECT_EQ(client.GetCursorPos().x, 799);
    world.rotScale = 0.5f;
    // 10 to the left, doubled and scaled by 0.5, takes 10 from the yaw of 20; the vertical 30 adds
    // nothing.
    client.SetCursorPos(789, 30);
    Step(0.1f);
    EXPECT_EQ(frame->unitYaw, 10);

    client.SetCursorPos(10, 10);
    frame->FireEvent(FE_OnLMUp, 0, nullptr, 0);
    EXPECT_FALSE(frame->mouseTurning);
    EXPECT_EQ(client.GetCursorPos().x, 799);
    EXPECT_EQ(client.GetCursorPos().y, 0);
    // With the button up, moving the cursor must leave the yaw alone.
    client.SetCursorPos(500, 0);
    Step(0.1f);
    EXPECT_EQ(frame->unitYaw, 10);
}

TEST_F(UnitFramesTest, TurnFlagsTurnHalfATurnASecondAndWrap)
{
    frame->turnRight = true;
    Step(1.0f);
    EXPECT_EQ(frame->unitYaw, 32768);
    // A full turn is 65536, so the second half turn wraps to 0.
    Step(1.0f);
    EXPECT_EQ(frame->unitYaw, 0);
    frame->turnRight = false;
    frame->turnLeft = true;
    // A quarter second is 8192 to the left of 0, which wraps to 57344 instead of going negative.
    Step(0.25f);
    EXPECT_EQ(frame->unitYaw, 65536 - 8192);
}

TEST_F(UnitFramesTest, RaisingAndLoweringStayWithinTheirRange)
{
    frame->raise = true;
    for (int32_t i = 0; i < 10; ++i)
        Step(1.0f);
    EXPECT_FLOAT_EQ(frame->cameraHeight, 0.72f);
    frame->raise = false;
    frame->lower = true;
    // One second lowers the camera by 0.3, from 0.72 to 0.42.
    Step(1.0f);
    EXPECT_FLOAT_EQ(frame->cameraHeight, 0.42f);
    for (int32_t i = 0; i < 10; ++i)
        Step(1.0f);
    EXPECT_FLOAT_EQ(frame->cameraHeight, -0.55f);
    // A script may set any height; the next picture brings it back.
    frame->lower = false;
    frame->cameraHeight = 9.0f;
    // No time passes and neither flag is set, so only the range limit can change the height.
    Step(0.0f);
    EXPECT_FLOAT_EQ(frame->cameraHeight, 0.72f);
}

} // namespace
