// The editor controller: start and end, the camera it starts with, the keys
// it takes itself, and its command words.
#include "EditorTesting.h"

#include "KClassTable.h"
#include "KConfig.h"
#include "KEditUIRoot.h"
#include "KExecHandler.h"
#include "KLineBatch.h"
#include "KUILookAndFeel.h"
#include "KWindowRoot.h"
#include "RecordingRenderDevice.h"

#include <fstream>

namespace {

using EditorControllerTest = EditorTest;

// A start replaces the camera only when its location is zero. The second start shows that the
// location alone decides this: the rotation { 10, 20, 30 } is set, yet it is dropped along with
// the zero location for height 400 and yaw 32768.
TEST_F(EditorControllerTest, StartingKeepsACarriedCameraAndPlacesAZeroOne)
{
    StartEditor({ 5, 6, 7 }, { 10, 20, 30 });
    EXPECT_EQ(editor->camLocation.x, 5);
    EXPECT_EQ(editor->camLocation.z, 7);
    EXPECT_EQ(editor->camRotation.yaw, 20);
    EXPECT_EQ(editor->cam, 100);
    // The same controller is started a second time, so its first run is ended and its states are
    // deleted before Init runs again.
    editor->Exit();
    DeleteStates();

    editor->camLocation = {};
    editor->camRotation = { 10, 20, 30 };
    editor->Init();
    EXPECT_EQ(editor->camLocation.z, 400);
    EXPECT_EQ(editor->camRotation.pitch, 0);
    EXPECT_EQ(editor->camRotation.yaw, 32768);
    EXPECT_EQ(editor->camRotation.roll, 0);
    // Yaw 32768 looks along -X.
    KVector forward = EditorForward(editor->camRotation);
    // The direction comes from a sine and cosine of half a turn, which leaves a small rounding
    // error, hence a tolerance and no exact compare.
    EXPECT_NEAR(forward.x, -1, 1e-4);
    EXPECT_NEAR(forward.y, 0, 1e-4);
}

TEST_F(EditorControllerTest, StatesAreMadeInTheirOrderAndTheFirstIsCurrent)
{
    StartEditor();
    // ES_ values are used as indices into this array, so the count is asserted before anything is
    // read from it.
    ASSERT_EQ(editor->states.Count(), ES_Count);
    EXPECT_EQ(editor->currentState, editor->states[ES_Select]);
    for (int32_t i = 0; i < ES_Count; ++i) {
        ASSERT_NE(editor->states[i], nullptr) << EditorStateClassNames[i];
        EXPECT_STREQ(editor->states[i]->GetClass()->name.Text(), EditorStateClassNames[i]);
        EXPECT_EQ(editor->states[i]->owner, editor);
    }
}

TEST_F(EditorControllerTest, TheEditorsClassesAreRegisteredAsTheManifestLists)
{
    // Counts the entries that pass the filter. Without it a filter that matched nothing would skip
    // the whole loop and the test would still pass.
    int32_t checked = 0;
    for (const KClassTableEntry& listed : ClassTable()) {
        if (std::string(listed.package) != "D3D9RDev" || std::string(listed.name) == "KD3DRenderDevice")
            continue;
        ++checked;
        const char* name = listed.name;
        KClass* cls = FindClassByName(name);
        const KClassTableEntry* entry = FindClassTableEntry(name);
        ASSERT_NE(cls, nullptr) << name;
        ASSERT_NE(entry, nullptr) << name;
        // MatchesClassTableEntry writes what differs in here, so a failure names the class and the
        // mismatch.
        KString difference;
        EXPECT_TRUE(MatchesClassTableEntry(*cls, *entry, difference)) << name << ": " << difference.Text();
    }
    // Every editor class but the render device, which is not the editor's.
    EXPECT_EQ(checked, 75);
}

// Exit removes roots by their type and not just the one this controller made. Of the three
// interactions, the plain KWindowRoot at index 0 is the one left.
TEST_F(EditorControllerTest, ExitTakesEveryEditorRootOutOfTheInteractions)
{
    KWindowRoot* other = Make<KWindowRoot>();
    client->interactions.Push(other);
    // An editor root left behind by another controller goes as well.
    client->interactions.Push(Make<KEditUIRoot>());
    StartEditor();
    // The two pushed above plus the root the start adds, which goes to the end.
    ASSERT_EQ(client->interactions.Count(), 3);
    ASSERT_NE(Cast<KEditUIRoot>(editor->uiRoot), nullptr);
    EXPECT_EQ(client->interactions[2], editor->uiRoot);
    EXPECT_EQ(Cast<KEditUIRoot>(editor->uiRoot)->controller, editor);
    editor->Exit();
    ASSERT_EQ(client->interactions.Count(), 1);
    EXPECT_EQ(client->interactions[0], other);
    EXPECT_EQ(editor->currentState, nullptr);
}

TEST_F(EditorControllerTest, ExitLeavesNoWindowNorLookAndFeelBehind)
{
    // Walks the global object map and counts the objects of the class or of a class derived from
    // it, so every kind of window is found by asking for KWindow.
    const auto count = [](KClass& cls) {
        int32_t found = 0;
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
            found += (*it.Value())->IsA(&cls) ? 1 : 0;
        return found;
    };
    // Counts from before the start are the baseline, since the map may already hold windows that
    // are not the editor's.
    const int32_t windows = count(KWindow::StaticClass());
    const int32_t skins = count(KUILookAndFeel::StaticClass());
    // Twice, as each start of the editor builds every frame again.
    for (int32_t start = 0; start < 2; ++start) {
        StartEditor();
        // Proves that the start built its frames. If it had built none, the equal counts at the
        // end would say nothing about Exit.
        ASSERT_GT(count(KWindow::StaticClass()), windows + 100);
        editor->Exit();
        DeleteStates();
        DeleteObject(editor, ClearReferences::No, RemoveFromPackage::Yes);
        // The controller is deleted, so the fixture's pointer is cleared before the next round or
        // the teardown can use it.
        editor = nullptr;
        EXPECT_EQ(count(KWindow::StaticClass()), windows);
        EXPECT_EQ(count(KUILookAndFeel::StaticClass()), skins);
    }
}

TEST_F(EditorControllerTest, TheConfiguredLevelIsLoaded)
{
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Binary mode keeps each \r\n as written. The file is written by a relative name and
    // loaded through the folder's path, which are the same file only while that folder is the
    // working directory.
    std::ofstream("editor.ini", std::ios::binary) << "[Zenthor]\r\nLevel=Desert\r\n";
    LoadMainConfig(folder.Path("editor.ini").c_str());
    auto* engine = Make<TRecordingEngine>();
    // Set before the start, because the level is loaded during it, and cleared afterwards so that
    // the global does not outlive this test's use of the engine.
    TheEngine = engine;
    StartEditor();
    TheEngine = nullptr;
    FreeConfigCache();
    // Comparing the whole list also shows that the level was loaded once and nothing else was.
    EXPECT_EQ(engine->loaded, std::vector<std::string> { "Desert" });
}

TEST_F(EditorControllerTest, CommandsAreMatchedAsWholeWordsWithTheirDefaults)
{
    StartEditor({ 1, 2, 3 });
    struct Case {
        const char* line;
        bool handled;
    };
    // "camera 5" begins with "cam" and must still be refused, and "Select" shows that case counts.
    // All lines run on one editor, so what one command sets is still there for the next.
    const Case cases[] = {
        { "cam", true },      { "adj", true },       { "loc", true },       { "rot", true },
        { "brush 3", true },  { "delbrush", true },  { "camera 5", false }, { "Select", false },
        { "setCamLoc 1 2 3", true }, { "nothing", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor->Exec(c.line), c.handled) << c.line;

    // "cam" without a number ends at 0.01 and not at the 100 the editor starts with. It also shows
    // that "camera 5" did not get through as "cam".
    EXPECT_FLOAT_EQ(editor->cam, 0.01f);
    EXPECT_FLOAT_EQ(editor->currentState->adjustStep, 0.01f);
    EXPECT_TRUE(editor->Exec("cam 250"));
    EXPECT_FLOAT_EQ(editor->cam, 250);
    EXPECT_TRUE(editor->Exec("adj 2.5"));
    EXPECT_FLOAT_EQ(editor->currentState->adjustStep, 2.5f);
}

// The numbers are x, y, z, pitch and yaw. With five given, roll goes from 6 to 0. With one given,
// x becomes 7 while y stays 20 and yaw stays 200.
TEST_F(EditorControllerTest, MovecamSetsTheCameraAndKeepsWhatIsMissing)
{
    StartEditor({ 1, 2, 3 }, { 4, 5, 6 });
    EXPECT_TRUE(editor->Exec("movecam 10 20 30 100 200"));
    EXPECT_EQ(editor->camLocation.x, 10);
    EXPECT_EQ(editor->camLocation.z, 30);
    EXPECT_EQ(editor->camRotation.pitch, 100);
    EXPECT_EQ(editor->camRotation.yaw, 200);
    EXPECT_EQ(editor->camRotation.roll, 0);
    EXPECT_TRUE(editor->Exec("movecam 7"));
    EXPECT_EQ(editor->camLocation.x, 7);
    EXPECT_EQ(editor->camLocation.y, 20);
    EXPECT_EQ(editor->camRotation.yaw, 200);
}

// Zone numbers count from the grid's corner, so half the grid is taken off: with 8 by 6 zones,
// zone 0 0 lies at (0 - 4, 0 - 3) zone sizes and zone 5 at x = 5 - 4 = 1. The camera's height is
// kept.
TEST_F(EditorControllerTest, ZoneCentresTheGridOnTheOrigin)
{
    level->width = 8;
    level->length = 6;
    StartEditor({ 1, 2, 3 });
    EXPECT_TRUE(editor->Exec("zone 0 0"));
    EXPECT_EQ(editor->camLocation.x, -4 * level->zoneSize);
    EXPECT_EQ(editor->camLocation.y, -3 * level->zoneSize);
    EXPECT_EQ(editor->camLocation.z, 3);
    EXPECT_TRUE(editor->Exec("zone 5"));
    EXPECT_EQ(editor->camLocation.x, 1 * level->zoneSize);
    EXPECT_EQ(editor->camLocation.y, -3 * level->zoneSize);
    level->width = 4;
    level->length = 4;
}

TEST_F(EditorControllerTest, SelectWhileCurrentEmptiesTheSelection)
{
    StartEditor();
    THitActor* actor = Actor("tree", { 0.5f });
    Selection().Push(actor);
    EXPECT_TRUE(editor->Exec("select"));
    EXPECT_TRUE(Selection().IsEmpty());
    // A state that could not be made leaves the current one.
    KEditorState* location = editor->states[ES_Location];
    // The command still counts as handled when the slot is null, but the switch does not happen.
    editor->states[ES_Location] = nullptr;
    EXPECT_TRUE(editor->Exec("location"));
    EXPECT_EQ(editor->currentState, editor->states[ES_Select]);
    // Put back so that the array again holds the state that was made for this slot.
    editor->states[ES_Location] = location;
}

TEST_F(EditorControllerTest, FunctionKeysActOnReleaseOnly)
{
    StartEditor();
    THitActor* actor = Actor("tree", { 0.5f });
    Selection().Push(actor);
    // The press goes on to the state; F1 is no key of the state.
    editor->OnKey(112, kPress);
    EXPECT_EQ(Selection().Count(), 1);
    // The release runs "select", which empties the selection.
    editor->OnKey(112, kRelease);
    EXPECT_TRUE(Selection().IsEmpty());
}

// Delete empties the whole selection but destroys only the actors in it. The mesh is deselected
// and can still be found by its path.
TEST_F(EditorControllerTest, DeleteDestroysSelectedActorsOnly)
{
    StartEditor();
    THitActor* doomed = Actor("rock", { 0.5f });
    KObject* notAnActor = Make<TBoxMesh>("mesh", &levelPackage);
    Selection().Push(doomed);
    Selection().Push(notAnActor);
    editor->OnKey(46, kRelease);
    EXPECT_TRUE(Selection().IsEmpty());
    EXPECT_EQ(FindObjectByPath("lvl.rock"), nullptr);
    EXPECT_EQ(FindObjectByPath("lvl.mesh"), notAnActor);
    // The actor is gone, so its pointer must leave the fixture's list of made objects. Only the
    // address is compared here.
    std::erase(made, static_cast<KObject*>(doomed));
}

TEST_F(EditorControllerTest, ADestroyedActorLeavesEveryStatesSelection)
{
    StartEditor();
    THitActor* doomed = Actor("rock", { 0.5f });
    // A second selection state standing in for an actor state with a copy.
    auto* other = Make<KEditorState>();
    other->owner = editor;
    other->selection.Push(doomed);
    // Placed behind the editor's own states, so the ES_ indices stay right and the extra one can
    // be removed from the end.
    editor->states.Push(other);
    Selection().Push(doomed);
    editor->OnKey(46, kRelease);
    EXPECT_TRUE(other->selection.IsEmpty());
    editor->states.RemoveN(editor->states.Count() - 1, 1);
    std::erase(made, static_cast<KObject*>(doomed));
}

TEST_F(EditorControllerTest, TheSceneGetsTheSelectionBoxesAndTheTripod)
{
    StartEditor({ 0, 0, 0 }, { 0, 0, 0 });
    // Set again after the start, because a start at location zero would move the camera to its
    // default place.
    editor->camLocation = { 0, 0, 0 };
    editor->camRotation = { 0, 0, 0 };
    RecordingDrawInterface draw;
    editor->DrawScene(&draw);
    std::string calls;
    for (const RecordedCall& call : draw.Calls())
        calls += std::string(call.text.Text()) + "\n";
    EXPECT_NE(calls.find("PushRenderState"), std::string::npos) << calls;
    EXPECT_NE(calls.find("PopRenderState"), std::string::npos) << calls;
    EXPECT_NE(calls.find("drawLineList"), std::string::npos) << calls;
}

} // namespace
