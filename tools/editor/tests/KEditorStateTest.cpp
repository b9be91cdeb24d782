// The selection state: picking, Escape, the clipboard, mouse look and the
// fly keys.
#include "EditorTesting.h"

#include "KPlatform.h"

namespace {

// Puts the camera at x = -20 looking along +X, with a pick ray from the origin in the same
// direction. An actor is hit at the times given to it, so a test chooses what a click finds by
// those numbers and not by placing shapes. An actor with no times is missed by the ray.
class EditorStateTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        StartEditor({ 0, 0, 0 }, { 0, 0, 0 });
        // Outside the default geometry box, which is compared as stored.
        editor->camLocation = { -20, 0, 0 };
        editor->camRotation = { 0, 0, 0 };
        client->rayOrigin = { 0, 0, 0 };
        client->rayDirection = { 1, 0, 0 };
    }

    void TearDown() override
    {
        // Lets go of both mouse buttons, Ctrl, Alt and Z. A failed ASSERT leaves a test at once,
        // perhaps with a key still held, and that key would change the next test.
        for (int32_t key : { 1, 2, 17, 18, 90 })
            Hold(key, false);
        SetClipboardText("");
        EditorTest::TearDown();
    }

    // Picking happens on the press, so no release is sent.
    void Click() { editor->OnKey(1, kPress); }

    // The hit actors there are, in no set order.
    static std::vector<THitActor*> HitActors()
    {
        std::vector<THitActor*> actors;
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
            if (auto* actor = Cast<THitActor>(*it.Value()))
                actors.push_back(actor);
        return actors;
    }
    void CtrlClick()
    {
        // Ctrl has to be down while the press is handled, as the state asks for it at that moment.
        Hold(17, true);
        Click();
        Hold(17, false);
    }
};

// Ctrl is needed to add an actor but not to take one out: a plain click with nothing selected
// leaves the selection empty even though the ray hits the rock.
TEST_F(EditorStateTest, APlainClickOnlyDeselects)
{
    THitActor* actor = Actor("rock", { 0.5f });
    Click();
    EXPECT_TRUE(Selection().IsEmpty());
    CtrlClick();
    ASSERT_EQ(Selection().Count(), 1);
    EXPECT_EQ(Selection()[0], actor);
    // Clicking a selected actor takes it out, with or without Ctrl.
    Click();
    EXPECT_TRUE(Selection().IsEmpty());
    CtrlClick();
    CtrlClick();
    EXPECT_TRUE(Selection().IsEmpty());
}

TEST_F(EditorStateTest, CtrlClickFromInsideABoxSelectsTheNearestActorBeyond)
{
    // The camera stands inside the first actor's box.
    Actor("house", { 0.001f }, { { -30, -30, -30 }, { 30, 30, 30 } });
    // The times are not in order on purpose. The smallest counts, so 0.3 beats the 0.4 of the
    // other actor although 0.6 comes first. The house at 0.001 would win if its box did not hold
    // the camera.
    THitActor* far = Actor("far", { 0.6f, 0.3f });
    THitActor* near = Actor("near", { 0.4f });
    CtrlClick();
    ASSERT_EQ(Selection().Count(), 1);
    EXPECT_EQ(Selection()[0], far);
    // The debug lines run from each hit of the chosen record along its normal.
    ASSERT_EQ(EditorDebugLines().Count(), 4);
    EXPECT_FLOAT_EQ(EditorDebugLines()[1].z - EditorDebugLines()[0].z, 5);
    (void)near;
}

TEST_F(EditorStateTest, CtrlZClickAlsoSelectsTheNameTwin)
{
    struct Case {
        const char* clicked;
        const char* twin;
    };
    // The names differ by "ye" after "shu", and the twin is found in both directions. It has no
    // hit times, so only its name can bring it into the selection.
    const Case cases[] = { { "bigshu01", "bigshuye01" }, { "smallshuye02", "smallshu02" } };
    for (const Case& c : cases) {
        THitActor* clicked = Actor(c.clicked, { 0.2f });
        THitActor* twin = Actor(c.twin, {});
        Hold(90, true);
        CtrlClick();
        Hold(90, false);
        ASSERT_EQ(Selection().Count(), 2) << c.clicked;
        EXPECT_EQ(Selection()[0], clicked);
        EXPECT_EQ(Selection()[1], twin);
        editor->OnKey(27, kPress);
        EXPECT_TRUE(Selection().IsEmpty());
        // Both leave the level so that the first pair is not hit again at 0.2 in the next round.
        level->UnregisterActor(clicked);
        level->UnregisterActor(twin);
    }
}

TEST_F(EditorStateTest, PastingNothingOrNoObjectsCreatesNothing)
{
    const int32_t before = int32_t(HitActors().size());
    for (const char* text : { "", "this is no object text" }) {
        SetClipboardText(text);
        Hold(17, true);
        editor->OnKey(71, kPress);
        Hold(17, false);
        EXPECT_EQ(int32_t(HitActors().size()), before) << text;
    }
}

// Ctrl+B copies and Ctrl+G pastes. The copy lands along the view at the actor's radius plus 10
// from the camera, here x = 20 + radius + 10.
TEST_F(EditorStateTest, CopyThenPastePlacesACopyInFrontOfTheCamera)
{
    THitActor* actor = Actor("rock", { 0.5f });
    Selection().Push(actor);
    Hold(17, true);
    editor->OnKey(66, kPress);
    KString text;
    GetClipboardText(text);
    EXPECT_FALSE(text.IsEmpty());
    const int32_t before = int32_t(HitActors().size());
    // Moved between copy and paste, so the expected place can only come from the camera at the
    // time of pasting.
    editor->camLocation = { 20, 30, 5 };
    editor->OnKey(71, kPress);
    Hold(17, false);
    ASSERT_EQ(int32_t(HitActors().size()), before + 1);
    THitActor* pasted = nullptr;
    for (THitActor* each : HitActors())
        if (each != actor)
            pasted = each;
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, actor);
    EXPECT_NEAR(pasted->location.x, 20 + actor->bcRadius + 10, 1e-3);
    EXPECT_NEAR(pasted->location.y, 30, 1e-3);
    EXPECT_EQ(Selection().Count(), 1);
    // The paste made this actor, not the fixture's helper, so the test takes it out of the level
    // and then deletes it.
    level->UnregisterActor(pasted);
    DeleteObject(pasted, ClearReferences::Yes, RemoveFromPackage::Yes);
}

TEST_F(EditorStateTest, MouseLookAndHeightFollowTheHeldButtons)
{
    editor->OnMouseMove(3, 2);
    EXPECT_EQ(editor->camRotation.yaw, 0);
    Hold(1, true);
    editor->OnMouseMove(1.5f, -0.5f);
    // A movement of 1 turns the view by 100 units: 1.5 gives yaw 150 and -0.5 gives pitch -50.
    EXPECT_EQ(editor->camRotation.yaw, 150);
    EXPECT_EQ(editor->camRotation.pitch, -50);
    Hold(1, false);
    Hold(2, true);
    editor->cam = 200;
    editor->OnMouseMove(0, 10);
    EXPECT_FLOAT_EQ(editor->camLocation.z, 10);
}

TEST_F(EditorStateTest, FlyKeysMoveAlongTheGround)
{
    struct Case {
        int32_t key;
        KRotator rotation;
        KVector moved;
    };
    // The distance is cam times the held time, 4 * 0.5 = 2. Pitch does not shorten it: at pitch
    // 4000 the move is still the full 2 along the ground. At pitch 16384 there is no ground
    // direction left, so the move goes up whatever the yaw.
    const Case cases[] = {
        { 87, { 0, 0, 0 }, { 2, 0, 0 } },    { 83, { 0, 0, 0 }, { -2, 0, 0 } },
        { 68, { 0, 0, 0 }, { 0, 2, 0 } },    { 65, { 0, 0, 0 }, { 0, -2, 0 } },
        { 87, { 16384, 0, 0 }, { 0, 0, 2 } }, // looking straight down: up
        { 87, { 16384, 12345, 0 }, { 0, 0, 2 } },
        { 87, { 4000, 16384, 0 }, { 0, 2, 0 } },
    };
    for (const Case& c : cases) {
        editor->camLocation = {};
        editor->camRotation = c.rotation;
        editor->cam = 4;
        editor->OnKeyHeld(c.key, 0.5f);
        EXPECT_NEAR(editor->camLocation.x, c.moved.x, 1e-3) << c.key;
        EXPECT_NEAR(editor->camLocation.y, c.moved.y, 1e-3) << c.key;
        EXPECT_NEAR(editor->camLocation.z, c.moved.z, 1e-3) << c.key;
    }
}

TEST_F(EditorStateTest, AltPickMakesTheHitTheWholeSelection)
{
    THitActor* first = Actor("rock", { 0.5f });
    THitActor* second = Actor("stone", {});
    Selection().Push(second);
    Hold(18, true);
    editor->OnKeyHeld(1, 0.1f);
    ASSERT_EQ(Selection().Count(), 1);
    EXPECT_EQ(Selection()[0], first);
    // With no times left the ray misses, and an Alt pick that hits nothing empties the selection.
    first->times.clear();
    editor->OnKeyHeld(1, 0.1f);
    EXPECT_TRUE(Selection().IsEmpty());
}

} // namespace
