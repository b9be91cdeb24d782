// The actor states: moving, turning and scaling the selection, and the
// anti-portals made by two clicks on the terrain.
#include "TerrainEditing.h"

#include "KEditorActorStates.h"

#include <cmath>
#include <string>

namespace {

// The two actors stand at x = 10 and x = -10, so their common centre is the origin. Only the rock
// is selected at first; a test that needs both pushes the tree before it enters a state.
class ActorStateTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        StartEditor({ 0, 0, 0 }, { 0, 0, 0 });
        editor->camLocation = { 0, 0, 0 };
        rock = Actor("rock", {});
        tree = Actor("tree", {});
        rock->location = { 10, 0, 0 };
        tree->location = { -10, 0, 0 };
        Selection().Push(rock);
    }

    void TearDown() override
    {
        // Some tests end with keys still held, such as the arrow keys test with 33, 37, 38 and 39.
        // All keys used here are let go before the base class tears down.
        for (int32_t key : { 1, 2, 17, 33, 34, 37, 38, 39, 40 })
            Hold(key, false);
        EditorTest::TearDown();
    }

    // Enters a state by its command and returns it as T. The state takes over the selection at
    // this moment, so later pushes to Selection() do not reach it.
    template <typename T>
    T* Use(const char* word)
    {
        EXPECT_TRUE(editor->Exec(word));
        return Cast<T>(editor->currentState);
    }

    // The buttons are down only for this one mouse movement: 1 is left and 2 is right. An empty
    // list tests a movement without any button.
    void Drag(std::initializer_list<int32_t> buttons, float dx, float dy)
    {
        for (int32_t button : buttons)
            Hold(button, true);
        editor->OnMouseMove(dx, dy);
        for (int32_t button : buttons)
            Hold(button, false);
    }

    THitActor* rock { nullptr };
    THitActor* tree { nullptr };
};

TEST_F(ActorStateTest, TheActorStatesStartFromTheSelectionStatesSelection)
{
    for (const char* word : { "location", "rotation", "scale" }) {
        KEditorState* state = Use<KEditorState>(word);
        ASSERT_EQ(state->selection.Count(), 1) << word;
        EXPECT_EQ(state->selection[0], rock) << word;
        // Their own changes are not handed back.
        state->selection.Push(tree);
        EXPECT_TRUE(editor->Exec("select"));
        // Entering "select" empties the selection, so the rock has to be picked again for the next
        // state. The last check relies on the same rule: without a new pick, the location state
        // starts empty.
        Selection().Push(rock);
    }
    EXPECT_TRUE(editor->Exec("select"));
    EXPECT_TRUE(Use<KEditorState>("location")->selection.IsEmpty());
}

TEST_F(ActorStateTest, DraggingMovesFasterTheHigherTheCamera)
{
    auto* state = Use<KEditorActorLocationState>("location");
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->moveScale, 1);
    struct Case {
        std::initializer_list<int32_t> buttons;
        float cameraZ;
        KVector moved;
    };
    // The step is the mouse movement * 0.005 * (|camera z| + 1) at a move scale of 1. At height 0,
    // dx = 10 gives 0.05; at 999 or -999 it gives 50. One button uses dx for x or y, while both
    // together use dy for z: -20 * 0.005 = -0.1.
    const Case cases[] = {
        { {}, 0, { 0, 0, 0 } },
        { { 1 }, 0, { 0.05f, 0, 0 } },
        { { 2 }, 0, { 0, 0.05f, 0 } },
        { { 1, 2 }, 0, { 0, 0, -0.1f } },
        { { 1 }, 999, { 50, 0, 0 } },
        { { 2 }, -999, { 0, 50, 0 } },
    };
    for (const Case& c : cases) {
        rock->location = { 10, 0, 0 };
        editor->camLocation.z = c.cameraZ;
        Drag(c.buttons, 10, 20);
        EXPECT_NEAR(rock->location.x, 10 + c.moved.x, 1e-4f) << c.cameraZ;
        EXPECT_NEAR(rock->location.y, c.moved.y, 1e-4f) << c.cameraZ;
        EXPECT_NEAR(rock->location.z, c.moved.z, 1e-4f) << c.cameraZ;
    }
}

TEST_F(ActorStateTest, InsertAndDeleteChangeTheMoveScale)
{
    auto* state = Use<KEditorActorLocationState>("location");
    editor->OnKey(45, kPress);
    EXPECT_FLOAT_EQ(state->moveScale, 1);
    editor->OnKey(45, kRelease);
    EXPECT_FLOAT_EQ(state->moveScale, 1.05f);
    // Delete destroys the selected actors as well.
    editor->OnKey(46, kRelease);
    EXPECT_FLOAT_EQ(state->moveScale, 1.0f);
    EXPECT_TRUE(state->selection.IsEmpty());
    EXPECT_EQ(FindObjectByPath("lvl.rock"), nullptr);
    // The rock has just been destroyed, so it is taken out of the fixture's list of made objects.
    std::erase(made, static_cast<KObject*>(rock));
    for (int32_t i = 0; i < 30; ++i)
        editor->OnKey(46, kRelease);
    // Each Delete takes off 0.05, with no stop at zero: 1.0 - 30 * 0.05 = -0.5. The key still
    // changes the scale when nothing is selected.
    EXPECT_LT(state->moveScale, 0);
}

TEST_F(ActorStateTest, ArrowKeysMoveOncePerHeldKey)
{
    auto* state = Use<KEditorActorLocationState>("location");
    EXPECT_TRUE(editor->Exec("adj 4"));
    Hold(37, true);
    Hold(38, true);
    // One call per held key in a frame: the move happens twice.
    editor->OnKeyHeld(37, 0.5f);
    // Each call moves along both held axes by 4 * 0.5 = 2. Two calls therefore give 4 on each
    // axis: x goes from 10 to 14 and y from 0 to 4.
    editor->OnKeyHeld(38, 0.5f);
    EXPECT_FLOAT_EQ(rock->location.x, 14);
    EXPECT_FLOAT_EQ(rock->location.y, 4);
    // Opposite keys cancel; page keys move up and down.
    Hold(39, true);
    Hold(33, true);
    editor->OnKeyHeld(33, 0.5f);
    // 37 and 39 are both down, so x gets +2 and -2 and stays at 14. Key 38 is still held and adds
    // 2 to y, although the call names only key 33.
    EXPECT_FLOAT_EQ(rock->location.x, 16 - 2);
    EXPECT_FLOAT_EQ(rock->location.y, 6);
    EXPECT_FLOAT_EQ(rock->location.z, 2);
    // No fly keys here.
    editor->OnKeyHeld(87, 1);
    EXPECT_EQ(editor->camLocation.x, 0);
    EXPECT_NE(state, nullptr);
}

TEST_F(ActorStateTest, AMoveThatDoesNotFitIsUndone)
{
    Use<KEditorActorLocationState>("location");
    // Sector (1, 0) is not loaded: the rock may not go there.
    KTerrainSector* sector = level->GetSector(1, 0);
    level->activeSectors.RemoveN(level->activeSectors.IndexOf(sector), 1);
    sector->isActive = 0;
    // At this height the drag of 20 would move the rock by 20 * 0.005 * 1000 = 100, from x = 10 to
    // 110. Because the place is refused, the whole move is taken back.
    editor->camLocation.z = 999;
    Drag({ 1 }, 20, 0);
    EXPECT_FLOAT_EQ(rock->location.x, 10);
    sector->isActive = 1;
    level->activeSectors.Push(sector);
}

TEST_F(ActorStateTest, OneActorTurnsInPlace)
{
    Use<KEditorActorRotationState>("rotation");
    rock->rotation = { 100, 200, 300 };
    // One unit of mouse movement turns by 128: 3 * 128 = 384 of pitch and -1.5 * 128 = -192 of
    // yaw, both from dx. Roll, with both buttons, uses dy with the sign reversed: -2 * 128 = -256.
    Drag({ 2 }, 3, 5);
    EXPECT_EQ(rock->rotation.pitch, 100 + 384);
    Drag({ 1 }, -1.5f, 5);
    EXPECT_EQ(rock->rotation.yaw, 200 - 192);
    Drag({ 1, 2 }, 7, 2);
    EXPECT_EQ(rock->rotation.roll, 300 - 256);
    EXPECT_FLOAT_EQ(rock->location.x, 10);
    // Keys turn by the adjustment step, whatever the frame time.
    EXPECT_TRUE(editor->Exec("adj 10"));
    Hold(37, true);
    // The five seconds are left out of the sum: yaw grows by just 10, where a step scaled by time
    // would give 50.
    editor->OnKeyHeld(37, 5);
    Hold(37, false);
    EXPECT_EQ(rock->rotation.yaw, 200 - 192 + 10);
    Hold(34, true);
    editor->OnKeyHeld(34, 5);
    Hold(34, false);
    EXPECT_EQ(rock->rotation.roll, 300 - 256 - 10);
}

TEST_F(ActorStateTest, AGroupTurnsAboutItsCentre)
{
    Selection().Push(tree);
    Use<KEditorActorRotationState>("rotation");
    // A quarter turn of yaw.
    Drag({ 1 }, 128, 0);
    EXPECT_NEAR(rock->location.x, 0, 0.01f);
    EXPECT_NEAR(rock->location.y, 10, 0.01f);
    EXPECT_NEAR(tree->location.x, 0, 0.01f);
    EXPECT_NEAR(tree->location.y, -10, 0.01f);
    EXPECT_EQ(rock->rotation.yaw, 16384);
    EXPECT_EQ(tree->rotation.yaw, 16384);
    // Roll turns each where it stands.
    Drag({ 1, 2 }, 0, 1);
    EXPECT_EQ(rock->rotation.roll, -128);
    EXPECT_NEAR(rock->location.y, 10, 0.01f);
}

TEST_F(ActorStateTest, ScalingSetsTheScaleThroughCommands)
{
    rock->scale = { 1, 2, 3 };
    auto* state = Use<KEditorActorScaleState>("scale");
    // The scale changes by 0.005 per unit: 10 adds 0.05 to x and -20 takes 0.1 from y. With both
    // buttons z follows dy, reversed: 3 - 4 * 0.005 = 2.98.
    Drag({ 1 }, 10, 4);
    EXPECT_FLOAT_EQ(rock->scale.x, 1.05f);
    Drag({ 2 }, -20, 4);
    EXPECT_FLOAT_EQ(rock->scale.y, 1.9f);
    Drag({ 1, 2 }, 20, 4);
    EXPECT_FLOAT_EQ(rock->scale.z, 2.98f);
    EXPECT_FLOAT_EQ(rock->scale.x, 1.05f);
    // With Ctrl every axis grows by the horizontal movement.
    editor->OnKey(17, kPress);
    EXPECT_TRUE(state->uniform);
    // While uniform, the button no longer picks an axis and dy = 40 has no effect: dx = 10 adds
    // 0.05 to all three.
    Drag({ 2 }, 10, 40);
    EXPECT_FLOAT_EQ(rock->scale.x, 1.1f);
    EXPECT_FLOAT_EQ(rock->scale.y, 1.95f);
    EXPECT_FLOAT_EQ(rock->scale.z, 3.03f);
    editor->OnKey(17, kRelease);
    EXPECT_FALSE(state->uniform);
}

TEST_F(ActorStateTest, TheStatesDrawTheirGizmosOverTheScene)
{
    for (const char* word : { "location", "rotation", "scale", "anti" }) {
        EXPECT_TRUE(editor->Exec("select"));
        Selection().Push(rock);
        EXPECT_TRUE(editor->Exec(word));
        RecordingDrawInterface draw;
        editor->DrawScene(&draw);
        std::string journal;
        for (const RecordedCall& call : draw.Calls())
            journal += std::string(call.text.Text()) + "\n";
        // Depth testing has to be off for the gizmo, or the scene could cover it. The stack depth
        // of 0 below shows that each push made while drawing was matched by a pop.
        EXPECT_NE(journal.find("SetDepthTest 0 0"), std::string::npos) << word << "\n" << journal;
        EXPECT_NE(journal.find("drawLineList"), std::string::npos) << word;
        EXPECT_EQ(draw.StackDepth(), 0) << word;
    }
}

using AntiPortalTest = TerrainEditorTest;

TEST_F(AntiPortalTest, TwoClicksHangAPortalBelowTheirLine)
{
    auto* state = Use<KEditorAntiPortal>("anti");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->waiting);
    // Presses do nothing; the release of the first click takes a corner.
    Aim(10, 10);
    editor->OnKey(1, kPress);
    EXPECT_TRUE(state->waiting);
    editor->OnKey(1, kRelease);
    EXPECT_FALSE(state->waiting);
    // Between the clicks the second corner follows the cursor, before anything is fixed by the
    // next release.
    Aim(20, 12);
    EXPECT_FLOAT_EQ(state->corner2.x, 20);
    Aim(30, 10);
    editor->OnKey(1, kRelease);
    EXPECT_TRUE(state->waiting);
    ASSERT_EQ(state->selection.Count(), 1);
    auto* portal = Cast<KAntiPortal>(state->selection[0]);
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->package, &levelPackage);
    // The clicks at (10, 10) and (30, 10) have their middle at (20, 10). The portal is 500 high
    // and hangs from the ground at z = 0, so its centre lies at -250 and its local corners at 10
    // to each side and 250 up and down.
    ExpectNearVector(portal->location, { 20, 10, -250 });
    EXPECT_FALSE(portal->fix);
    EXPECT_FLOAT_EQ(portal->scale.z, 1);
    ExpectNearVector(portal->localCorners[0], { -10, 0, 250 });
    ExpectNearVector(portal->localCorners[2], { 10, 0, -250 });
    // Its lower edge lies 500 below the clicked points.
    ExpectNearVector(portal->corners[3], { 10, 10, -500 });
    ExpectNearVector(portal->corners[1], { 30, 10, 0 });

    // Entering the state again waits for a first corner; the portal stays
    // selected there.
    state->waiting = false;
    EXPECT_TRUE(editor->Exec("anti"));
    EXPECT_TRUE(state->waiting);
    EXPECT_EQ(state->selection.Count(), 1);
    // The state made this portal, not the test's own helpers, so the test removes it from the
    // level itself.
    level->DestroyActor(portal, false);
}

} // namespace
