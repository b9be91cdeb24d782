// The test controller: the walking pawn, its camera and its command words.
#include "EditorTesting.h"

#include "KPawn.h"
#include "KTestController.h"

#include <string>

namespace {

// Exercises the walking test mode by driving a controller directly with mouse, key, tick and
// command calls, then reading the camera and the pawn. Start builds the controller as the editor
// would hand it over, and Init creates the pawn that the rest depends on. Camera position follows
// from the pawn's location, the view rotation and cameraDistance. The pawn and its mount sit in
// the level outside any package, so TearDown destroys them itself before it deletes the
// controller.
class TestControllerTest : public EditorTest {
protected:
    void TearDown() override
    {
        // The mouse test ends with key 2 still held, so the keys are let go here.
        for (int32_t key : { 1, 2, 16 })
            Hold(key, false);
        if (walker) {
            // Both pointers are read into the list before the loop starts, so destroying the mount
            // first does not disturb the way to the pawn.
            for (KPawn* pawn : { walker->testPawn ? walker->testPawn->mount : nullptr, walker->testPawn })
                if (pawn)
                    level->DestroyActor(pawn, false);
            DeleteObject(walker, ClearReferences::No, RemoveFromPackage::Yes);
        }
        EditorTest::TearDown();
    }

    // The controller as the editor's "ct" leaves it: camera carried over.
    KTestController* Start(KVector location, KRotator rotation = {})
    {
        // Init streams the level around the camera: every sector stays.
        level->validateRadius = 1000;
        walker = Cast<KTestController>(
            CreateObject(&KTestController::StaticClass(), "KCONTROLLER", nullptr, nullptr));
        // Client, level and camera must be in place before Init, which puts the pawn where the
        // camera is.
        walker->client = client;
        walker->level = level;
        walker->camLocation = location;
        walker->camRotation = rotation;
        EXPECT_TRUE(walker->Init());
        return walker;
    }

    // Null until Init has made a pawn, hence the ASSERT_NE in tests that go on to use it.
    KPawn* Pawn() { return walker->testPawn; }

    KTestController* walker { nullptr };
};

TEST_F(TestControllerTest, AZeroCameraStartsAtTheFixedPoint)
{
    Start({ 0, 0, 0 });
    ASSERT_NE(Pawn(), nullptr);
    EXPECT_FLOAT_EQ(Pawn()->location.x, 3243);
    EXPECT_FLOAT_EQ(Pawn()->location.y, 377);
    // 8192 of 65536 units is 45 degrees, so a distance of 10 splits into 10 * 0.7071 = 7.071 back
    // along x and the same upwards.
    EXPECT_EQ(walker->camRotation.pitch, 8192);
    // Ten units back along the view, looking down at 45 degrees.
    ExpectNearVector(walker->camLocation, { 3243 - 7.071f, 377, 80 + 7.071f }, 0.01f);
    EXPECT_FLOAT_EQ(walker->cameraDistance, 10);
}

TEST_F(TestControllerTest, ThePawnIsACylinderOutsideEveryPackage)
{
    Start({ 50, 50, 10 });
    ASSERT_NE(Pawn(), nullptr);
    EXPECT_FLOAT_EQ(Pawn()->location.x, 50);
    EXPECT_EQ(Pawn()->package, nullptr);
    EXPECT_TRUE(Pawn()->useBCylinder);
    EXPECT_FLOAT_EQ(Pawn()->bcHeight, 0.85f);
    EXPECT_FLOAT_EQ(Pawn()->bcRadius, 0.25f);
    // Both speeds start from the same pawn value, so holding shift changes nothing until
    // fastWalkSpeed is given another one.
    EXPECT_FLOAT_EQ(walker->walkSpeed, Pawn()->walkSpeedS);
    EXPECT_FLOAT_EQ(walker->fastWalkSpeed, Pawn()->walkSpeedS);
    EXPECT_FLOAT_EQ(walker->fastWalkRate, Pawn()->walkAnimRate);
    // Exit leaves it in the level.
    EXPECT_TRUE(walker->Exit());
    // With no package, the bare name is the whole path.
    EXPECT_NE(FindObjectByPath(Pawn()->name.Text()), nullptr);
}

TEST_F(TestControllerTest, TheCameraStopsShortOfAWall)
{
    Start({ 50, 50, 10 });
    ASSERT_NE(Pawn(), nullptr);
    // The camera aims at 0.7 of the cylinder's height of 0.85, which is 0.595 above the pawn's
    // location. With no rotation the view runs along +x, so the camera and the wall lie towards
    // -x.
    const KVector target = Pawn()->location + KVector { 0, 0, 0.7f * 0.85f };
    // A wall halfway between the pawn's chest and the camera.
    THitActor* wall = Actor("wall", { 0.5f });
    level->PlaceActor(wall, target - KVector { 5, 0, 0 }, {});
    struct Case {
        bool blocks;
        float distance;
        float cameraX;
    };
    // In the first case the wall is 5 units away, and 0.9 * 5 = 4.5.
    const Case cases[] = {
        { true, 10, target.x - 4.5f },    // 90 % of the way to the wall
        { false, 10, target.x - 10 },     // what does not block is seen through
        { true, 0.1f, target.x - 0.1f },  // so close no test is made
        { true, 0, target.x },
    };
    for (const Case& c : cases) {
        wall->isBlock = c.blocks;
        walker->cameraDistance = c.distance;
        walker->Tick(0.01f);
        EXPECT_NEAR(walker->camLocation.x, c.cameraX, 1e-3f) << c.blocks << " " << c.distance;
        EXPECT_NEAR(walker->camLocation.z, target.z, 1e-3f);
    }
}

TEST_F(TestControllerTest, TheMouseTurnsTheCameraAndThePawn)
{
    Start({ 50, 50, 10 });
    Hold(1, true);
    walker->OnMouseMove(2.5f, 300);
    Hold(1, false);
    // Pitch stops at 16380, just short of the quarter turn of 16384, however far the mouse moves.
    // Yaw gains 100 units per unit of movement, 2.5 giving 250, and the pawn turns with it.
    EXPECT_EQ(walker->camRotation.pitch, 16380);
    EXPECT_EQ(walker->camRotation.yaw, 250);
    EXPECT_EQ(Pawn()->baseYaw, 250);
    Hold(2, true);
    walker->OnMouseMove(0, 5);
    // The distance is held between 0 and 10: moving out by 5 from 10 has no effect, and the last
    // step would reach 2.5 - 7.5 = -5 but ends at 0.
    EXPECT_FLOAT_EQ(walker->cameraDistance, 10);
    walker->OnMouseMove(0, -7.5f);
    EXPECT_FLOAT_EQ(walker->cameraDistance, 2.5f);
    walker->OnMouseMove(0, -7.5f);
    EXPECT_FLOAT_EQ(walker->cameraDistance, 0);
}

TEST_F(TestControllerTest, KeysDriveThePawn)
{
    Start({ 50, 50, 10 });
    walker->OnKey(87, kPress);
    EXPECT_TRUE(Pawn()->moveBits & kMoveForward);
    walker->OnKey(87, kRelease);
    EXPECT_FALSE(Pawn()->moveBits & kMoveForward);
    walker->OnKey(65, kPress);
    EXPECT_TRUE(Pawn()->moveBits & kMoveLeft);
    // Key 65 was never released here; letting go of 68 clears the left bit too.
    walker->OnKey(68, kRelease);
    EXPECT_FALSE(Pawn()->moveBits & kMoveLeft);

    // Shift held marks the movement changed every frame; the speeds that
    // Init took are the same for both.
    const float speed = Pawn()->walkSpeedS;
    // The key events above may have set the flag, so it is cleared to show what OnKeyHeld does
    // alone.
    Pawn()->moveChanged = 0;
    walker->OnKeyHeld(87, 0.01f);
    EXPECT_EQ(Pawn()->moveChanged, 0);
    Hold(16, true);
    walker->OnKeyHeld(87, 0.01f);
    EXPECT_EQ(Pawn()->moveChanged, 1);
    EXPECT_FLOAT_EQ(Pawn()->walkSpeedS, speed);
    walker->fastWalkSpeed = speed * 2;
    walker->OnKeyHeld(87, 0.01f);
    EXPECT_FLOAT_EQ(Pawn()->walkSpeedS, speed * 2);
    Hold(16, false);
    // Hold changes only the state that is polled; the release event is what brings the normal
    // speed back.
    walker->OnKey(16, kRelease);
    EXPECT_FLOAT_EQ(Pawn()->walkSpeedS, speed);
}

TEST_F(TestControllerTest, MountsAreReplacedAndDestroyed)
{
    Start({ 50, 50, 10 });
    EXPECT_TRUE(walker->Exec("mount 1"));
    KPawn* first = Pawn()->mount;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->package, nullptr);
    // The name is copied because the next command destroys this mount. Looking it up by name also
    // avoids comparing the addresses of a dead object and a new one.
    const std::string firstName = first->name.Text();
    EXPECT_TRUE(walker->Exec("mount 1"));
    ASSERT_NE(Pawn()->mount, nullptr);
    EXPECT_EQ(FindObjectByPath(firstName.c_str()), nullptr);
    const std::string secondName = Pawn()->mount->name.Text();
    EXPECT_TRUE(walker->Exec("mount 0"));
    EXPECT_EQ(Pawn()->mount, nullptr);
    EXPECT_EQ(FindObjectByPath(secondName.c_str()), nullptr);
    EXPECT_TRUE(walker->Exec("mount"));
}

TEST_F(TestControllerTest, CommandWordsAreHandledWithOrWithoutATarget)
{
    Start({ 50, 50, 10 });
    // Without a skeletal instance the animations have nothing to play on.
    for (const char* line : { "play Walk", "play1 Walk 2", "play1 Walk", "setWeight 1 1", "reset 0 1", "reset 3",
                              "loc", "rot", "setCamLoc 1 2 3" })
        EXPECT_TRUE(walker->Exec(line)) << line;
    // setCamLoc comes last in the list, so its value is the one left in the camera.
    EXPECT_EQ(walker->camLocation.x, 1);
    // A word the controller does not know is refused with false.
    EXPECT_FALSE(walker->Exec("select"));

    auto* engine = Make<TRecordingEngine>();
    TheEngine = engine;
    EXPECT_TRUE(walker->Exec("ce"));
    // The command only notes the class of the next controller on the engine; the walker itself
    // stays in place.
    EXPECT_EQ(engine->pendingController, FindClassByName("KEditorController"));
    // The global must not keep pointing to this test's engine during teardown.
    TheEngine = nullptr;
}

} // namespace
