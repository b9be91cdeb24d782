// The play camera: turning on a drag, the zoom steps, the view placement
// with its wall test and fade, the click on release and the shake.

#include "UnitViewTesting.h"

#include "KController.h"
#include "KGUIFrame.h"
#include "PlatClock.h"

namespace {

// A client that tells what the camera did with its cursor.
class CursorClient : public KClient {
public:
    void ShowCursor(bool show) override { calls.push_back(show ? "show" : "hide"); }
    void SetCursorPos(int32_t x, int32_t y) override
    {
        // The base call keeps the position, which a press reads back into pressCursor; the
        // recording is done on top of it.
        KClient::SetCursorPos(x, y);
        calls.push_back("at " + std::to_string(x) + " " + std::to_string(y));
    }
    // Hides, shows and moves share one list, so a test can check their order as well as their
    // number.
    std::vector<std::string> calls;
};

// Runs each test with a fresh camera, an own unit at a known place and a clock that moves only
// when the test moves it. Timing inside the controller thus comes out the same on every run.
class CameraTest : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        GetInGameState().camera = KCameraController {};
        // pressedUnitId is static, so assigning a fresh controller does not clear it; without this
        // line a unit picked in one test would still be picked in the next.
        KCameraController::pressedUnitId = 0;
        own = EnterWithOwnUnit(kOwnId);
        // High above the ground so that only the test's walls stand behind.
        own->location = { 100, 100, 500 };
        own->scale = { 1, 1, 1 };
        // With no height or radius the unit's body stays out of the distance sums; the fade test
        // sets its own values.
        own->bcHeight = 0;
        own->bcRadius = 0;
        auto fake = std::make_unique<plat::FakeClock>();
        // InstallClock takes ownership of the fake, so this raw pointer is kept first to move the
        // time later. It must not be used once TearDown has put the previous clock back.
        clock = fake.get();
        clock->milliseconds = 5000000;
        previousClock = plat::InstallClock(std::move(fake));
    }
    void TearDown() override
    {
        GetInGameState().camera = KCameraController {};
        KCameraController::pressedUnitId = 0;
        plat::InstallClock(std::move(previousClock));
        UnitViewFixture::TearDown();
    }
    KCameraController& camera() { return GetInGameState().camera; }

    KUnit* own { nullptr };
    plat::FakeClock* clock { nullptr };
    std::unique_ptr<plat::ClockLayer> previousClock;
};

} // namespace

TEST_F(CameraTest, ADragTurnsByTheRotationScaleAndPitchStopsShortOfStraight)
{
    services.cameraSettings[PlayCameraSetting::RotScale] = 1.0f;
    camera().OnMousePress(0, 0, 0);
    ASSERT_EQ(camera().dragging, 1);
    camera().OnMouseDrag(10, 0);
    // At a rotation scale of 1 a sideways drag of 10 turns the yaw by 20, while the same drag
    // along the other axis turns the pitch by only 10.
    EXPECT_EQ(camera().yaw, 20);
    camera().OnMouseDrag(0, 10);
    EXPECT_EQ(camera().pitch, 10);
    for (int32_t i = 0; i < 100; ++i)
        camera().OnMouseDrag(0, 500);
    EXPECT_EQ(camera().pitch, kCameraPitchLimit);
    camera().OnMouseDrag(0, -100000);
    EXPECT_EQ(camera().pitch, -kCameraPitchLimit);

    // Without a drag nothing turns.
    camera().ReleaseMouse();
    camera().OnMouseDrag(10, 10);
    EXPECT_EQ(camera().yaw, 20);

    // Reset takes the yaw of 300 from the unit as it is, but a pitch of 20000 lies past the limit
    // and is cut to it.
    own->rotation = { 20000, 300, 0 };
    camera().Reset();
    EXPECT_EQ(camera().pitch, kCameraPitchLimit);
    EXPECT_EQ(camera().yaw, 300);
    EXPECT_EQ(camera().flySpeed, 4.0f);
}

TEST_F(CameraTest, ZoomStepsGrowWhileCallsComeQuicklyAndStopAtTheEnds)
{
    services.cameraSettings[PlayCameraSetting::ZoomStep] = 0.5f;
    services.cameraSettings[PlayCameraSetting::CurDist] = 12.0f;
    camera().targetDistance = 10;
    camera().ZoomIn();
    EXPECT_FLOAT_EQ(camera().targetDistance, 9.5f);
    // A second call after 150 ms counts as quick and steps 0.65 instead of 0.5. After a gap of 250
    // ms the step is back to 0.5, giving 9.5, 8.85 and 8.35 in turn.
    clock->milliseconds += 150;
    camera().ZoomIn();
    EXPECT_FLOAT_EQ(camera().targetDistance, 9.5f - 0.65f);
    clock->milliseconds += 250;
    camera().ZoomIn();
    EXPECT_FLOAT_EQ(camera().targetDistance, 9.5f - 0.65f - 0.5f);
    // Even at the plain step of 0.5, 40 calls would cover 20 units, far more than the 8.35 left,
    // so the end value shows the stop and not the sum of the steps.
    for (int32_t i = 0; i < 40; ++i) {
        clock->milliseconds += 100;
        camera().ZoomIn();
    }
    EXPECT_FLOAT_EQ(camera().targetDistance, kCameraNearestZoom);

    for (int32_t i = 0; i < 40; ++i) {
        clock->milliseconds += 100;
        camera().ZoomOut();
    }
    // The far end is the CurDist setting of 12, not a constant like the near end.
    EXPECT_FLOAT_EQ(camera().targetDistance, 12.0f);

    camera().freeFly = 1;
    camera().ZoomIn();
    EXPECT_FLOAT_EQ(camera().targetDistance, 12.0f);
}

TEST_F(CameraTest, ThePlayersModelFadesAsTheCameraComesClose)
{
    own->bcHeight = 2;
    own->bcRadius = 0.5f;
    const struct {
        float distance;
        float camTrans;
    } rows[] = { { 0.4f, 1.0f }, { 0.5f, 1.0f }, { 1.25f, 0.5f }, { 2.0f, 0.0f }, { 2.5f, 0.0f } };
    for (const auto& row : rows) {
        // Both distances are set alike so that the easing in Update leaves the row's distance
        // unchanged.
        camera().distance = camera().targetDistance = row.distance;
        camera().Update(0.1f);
        EXPECT_FLOAT_EQ(own->camTrans, row.camTrans) << row.distance;
    }
}

TEST_F(CameraTest, TheViewOrbitsTheFocusAndEasesTowardTheZoomTarget)
{
    services.cameraSettings[PlayCameraSetting::ZoomSpeed] = 10.0f;
    camera().pitch = 0;
    camera().yaw = 0;
    camera().distance = 4;
    camera().targetDistance = 6;
    // The distance moves at a steady speed: 10 per second for 0.1 s is 1, so 4 becomes 5. At yaw 0
    // the camera stands on the negative x side of the unit, at 100 - 5 = 95.
    camera().Update(0.1f);
    EXPECT_FLOAT_EQ(camera().distance, 5.0f);
    EXPECT_NEAR(camera().location.x, 95.0f, 1e-3f);
    EXPECT_NEAR(camera().location.y, 100.0f, 1e-3f);
    // A full second would allow a step of 10, but only 1 is left to the target.
    camera().Update(1.0f);
    EXPECT_FLOAT_EQ(camera().distance, 6.0f) << "not past the target";
}

TEST_F(CameraTest, AWallBehindBringsTheCameraShortOfIt)
{
    // A wall 2 behind the player; the test line reaches 5 for distance 4.
    KActor* wall = level->SpawnActor(&KActor::StaticClass(), nullptr, { 97.5f, 100, 500 }, { 0, 0, 0 }, true, true);
    ASSERT_NE(wall, nullptr);
    wall->scale = { 1, 1, 1 };
    wall->useBCylinder = true;
    // With its centre at 97.5 and this radius, the wall's near face is at 98, which is 2 from the
    // player.
    wall->bcRadius = 0.5f;
    wall->bcHeight = 2;
    camera().pitch = 0;
    camera().yaw = 0;
    camera().distance = camera().targetDistance = 4;
    camera().UpdateView();
    // The hit lies at 2 of the 5 tested, a fraction of 0.4, and 0.4 of the distance 4 is 1.6. The
    // camera therefore ends at x 98.4, in front of the face at 98.
    EXPECT_NEAR(camera().distance, 1.6f, 0.01f);
    EXPECT_NEAR(camera().location.x, 98.4f, 0.01f);
    level->DestroyActor(wall, false);
}

TEST_F(CameraTest, AShortClickWalksWhenClickToMoveIsOn)
{
    // The unit picked under the cursor at the press.
    KUnit* npc = Spawn(60);
    npc->location = { 110, 100, 500 };
    GetInGameState().uiOptionFlags = 1u << 16;
    // A route preview on show.
    InGameState& play = GetInGameState();
    play.SpawnPathMarkers();
    ASSERT_FALSE(play.pathMarkers.markerPool.IsEmpty());
    // The marker is put on show by hand: in use, visible and listed by its pool index among the
    // placed ones.
    play.pathMarkers.markerPool[0].inUse = 1;
    play.pathMarkers.markerPool[0].actor->_isHide = false;
    play.pathMarkers.placedMarkers.Push(0);
    services.runningTime = 10.0f;
    camera().OnMousePress(1, 1, 1);
    KCameraController::pressedUnitId = 60;
    services.runningTime = 10.1f;
    camera().ReleaseMouse();
    // The walk hides the preview.
    EXPECT_TRUE(play.pathMarkers.placedMarkers.IsEmpty());
    EXPECT_TRUE(play.pathMarkers.markerPool[0].actor->_isHide);
    play.ClearPathMarkers();
    EXPECT_EQ(camera().dragging, 0);
    EXPECT_EQ(camera().clickToMove, 0);
    EXPECT_EQ(camera().selectMode, 0);
    EXPECT_EQ(camera().leftPressed, 0);
    // The result is saved now because moveSync is replaced before the second click.
    const bool walked = GetInGameState().moveSync.approaching != 0;

    // Held 0.25 s: still a click, but no walk.
    GetInGameState().moveSync = KMoveSync {};
    // The fresh KMoveSync has lost its owner, so it is set again before the camera uses it.
    GetInGameState().moveSync.owner = &GetInGameState();
    camera().OnMousePress(1, 1, 1);
    KCameraController::pressedUnitId = 60;
    services.runningTime = 10.35f;
    camera().ReleaseMouse();
    EXPECT_EQ(GetInGameState().moveSync.approaching, 0);
    EXPECT_TRUE(walked);
}

TEST_F(CameraTest, AShakeWaitsForItsDelayThenMovesTheViewUntilItsTimeRunsOut)
{
    camera().location = { 1, 2, 3 };
    camera().yaw = 100;
    camera().shakeAmplitude = 0.5f;
    camera().shakeTimeLeft = 0.3f;
    camera().shakeDelay = 0.1f;
    camera().UpdateShake(0.15f);
    EXPECT_EQ(camera().viewLocation.x, 1.0f);
    EXPECT_EQ(camera().viewRotation.yaw, 100);
    // The 0.05 s by which this step overruns the delay is not charged to the shake. Only the next
    // step's 0.1 s comes off, taking 0.3 to 0.2.
    EXPECT_FLOAT_EQ(camera().shakeTimeLeft, 0.3f);
    camera().UpdateShake(0.1f);
    EXPECT_EQ(camera().shakeDelay, 0.0f);
    EXPECT_FLOAT_EQ(camera().shakeTimeLeft, 0.2f);
    // The offsets are checked against bounds and not exact values; the amplitude of 0.5 is the
    // bound for the position.
    EXPECT_LE(std::abs(camera().viewLocation.x - 1.0f), 0.5f);
    EXPECT_LE(std::abs(camera().viewRotation.yaw - 100), 200);
    // A step longer than the 0.2 s left ends the shake with both values at exactly 0, and the next
    // update shows the plain location again.
    camera().UpdateShake(0.25f);
    EXPECT_EQ(camera().shakeAmplitude, 0.0f);
    EXPECT_EQ(camera().shakeTimeLeft, 0.0f);
    camera().UpdateShake(0.1f);
    EXPECT_EQ(camera().viewLocation.x, 1.0f);
}

// The cursor is hidden at a press, held at the press point through the drag
// (kept inside the view) and shown again where it was at the release.
TEST_F(CameraTest, TheCursorHidesAndStaysAtThePressPointWhileADragLasts)
{
    CursorClient cursorClient;
    cursorClient.isFullScr = false;
    cursorClient.winWidth = 800;
    cursorClient.winHeight = 600;
    // Calling the base version directly places the cursor without adding to the recorded calls.
    // The point is outside the 800 by 600 window on both axes, so the press has to bring it to 799
    // and 0.
    cursorClient.KClient::SetCursorPos(900, -4);
    engine.client = &cursorClient;
    services.cameraSettings[PlayCameraSetting::RotScale] = 1.0f;

    camera().OnMousePress(0, 0, 0);
    EXPECT_EQ(camera().pressCursor[0], 799);
    EXPECT_EQ(camera().pressCursor[1], 0);
    camera().OnMouseDrag(5, 5);
    camera().ReleaseMouse();
    EXPECT_EQ(cursorClient.calls, (std::vector<std::string> { "hide", "at 799 0", "at 799 0", "show" }));

    // In free flight the press and release only hide and show it.
    cursorClient.calls.clear();
    cursorClient.KClient::SetCursorPos(10, 20);
    camera().freeFly = 1;
    camera().OnMousePress(0, 0, 0);
    EXPECT_EQ(camera().pressCursor[0], 10);
    EXPECT_EQ(camera().pressCursor[1], 20);
    camera().ReleaseMouse();
    EXPECT_EQ(cursorClient.calls, (std::vector<std::string> { "hide", "show" }));
    // cursorClient is local to the test, so the engine must be given the fixture's client back
    // before it goes out of scope.
    engine.client = &client;
}

TEST_F(CameraTest, ADragThatReachesAClickableFrameEndsAsARelease)
{
    KGUIFrame panel;
    KGUIFrame label;
    // The hovered frame itself never takes clicks here, so the drag can only end if Update also
    // looks at the parent.
    label.parent = &panel;
    camera().OnMousePress(0, 0, 0);
    // A frame that takes no clicks under a parent that takes none.
    HoveredFrame = &label;
    camera().Update(0.1f);
    EXPECT_EQ(camera().dragging, 1);
    // The parent takes clicks: the drag ends.
    panel.click = true;
    camera().Update(0.1f);
    EXPECT_EQ(camera().dragging, 0);
    // The frames are locals, and the global pointer must not outlive them.
    HoveredFrame = nullptr;
}

TEST_F(CameraTest, TheShakenViewIsWhatTheEngineDrawsFrom)
{
    KController controller;
    engine.controller = &controller;
    camera().location = { 1, 2, 3 };
    camera().pitch = 10;
    camera().yaw = 20;
    // No shake is set yet, so the controller receives the camera's own location and rotation
    // unchanged.
    camera().UpdateShake(0.1f);
    EXPECT_EQ(controller.camLocation.x, 1.0f);
    EXPECT_EQ(controller.camLocation.z, 3.0f);
    EXPECT_EQ(controller.camRotation.pitch, 10);
    EXPECT_EQ(controller.camRotation.yaw, 20);

    camera().shakeAmplitude = 0.5f;
    camera().shakeTimeLeft = 1.0f;
    camera().UpdateShake(0.1f);
    // The shaken offset is not known beforehand, so the controller is compared with the view the
    // camera itself computed.
    EXPECT_EQ(controller.camLocation.x, camera().viewLocation.x);
    EXPECT_EQ(controller.camRotation.yaw, camera().viewRotation.yaw);
    engine.controller = nullptr;
}
