// The character creation in a real level: the flight in and out, the
// gallery, hover and its marker, picking, the timed reveal, the creation
// request and the server's answer (the last two against the loopback game
// server on 127.0.0.1).

#include "CreateCharState.h"

#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "CharacterList.h"
#include "EngineScriptApi.h"
#include "GameCoreTestSupport.h"
#include "LevelHostTesting.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KPackage.h"
#include "KRenderDevice.h"
#include "KSkelMesh.h"
#include "KUnitAction.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "LoopbackGameServer.h"
#include "MadeObjects.h"
#include "NetTestKeys.h"
#include "PlatSockets.h"
#include "ProfessionTables.h"
#include "ScriptHarness.h"
#include "SkelMeshTesting.h"
#include "TempFolder.h"
#include "UnitDispTable.h"

#include <filesystem>
#include <memory>

using loopback::LoopbackGameServer;

namespace {

// The cursor ray comes straight down onto a point of the floor plan.
class DownwardRayClient : public KClient {
public:
    void GetCursorRay(KVector& origin, KVector& direction) override
    {
        origin = { aim.x, aim.y, 200 };
        direction = { 0, 0, -1 };
    }
    void AimAt(const KVector& at) { aim = at; }
    // The starting aim is far from the figures, which stand between x 100 and 200, so nothing is
    // hovered until a test aims.
    KVector aim { -1000, -1000, 0 };
};

class CursorRecordingDevice : public KRenderDevice {
public:
    void SetMaxLoadSize(uint32_t bytes) override { RecordSeamCall("SetMaxLoadSize %u", bytes); }
    bool SetCursorImage(int32_t hotSpotX, int32_t hotSpotY, KTexture* texture) override
    {
        RecordSeamCall("SetCursorImage %d %d", hotSpotX, hotSpotY);
        return true;
    }
};

// The creation's own events.
IntEventList CreationEvents()
{
    // The filter is a range of ids, so it relies on the creation events being numbered without
    // foreign ones between these two.
    return FiredIntEvents([](int32_t id) { return id >= CLGE_CharCreateError && id <= CLGE_CharCreateSelUnit; });
}

bool RecordedHas(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Runs a CreateCharState inside a real level, with the client and render device replaced by
// recording ones and the tables filled by hand. Tests usually call Gallery to get past the flight
// in, then drive the state with Hover, OnKey and Tick. Time moves only through the numbers given
// to Tick, so the timings can be checked exactly.
class CreateCharStateTest : public LevelHostTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartHostLevel());
        // Streaming around the camera keeps every sector.
        level->validateRadius = 1000;
        host.client = &client;
        client.renderDevice = &device;
        BeforeEngine();
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        engine->uiDir = "ui/";
        engine->moveCameraTime = 2;
        engine->createCharLoc = { 200, 200, 0 };
        engine->createCharCamLoc = { 200, 100, 50 };
        engine->createCharCamRot = { 0, 16384, 0 };
        // The keys are uneven on purpose of the checks: x grows by 10 over the first half and by
        // 20 over the second, so a blend that ignored the middle node would give wrong positions.
        engine->cameraPathNodes.Push(KCameraPathNode { 0, { 0, 0, 0 }, { 0, 0, 0 } });
        engine->cameraPathNodes.Push(KCameraPathNode { 0.5f, { 10, 0, 0 }, { 0, 1000, 0 } });
        engine->cameraPathNodes.Push(KCameraPathNode { 1, { 30, 0, 0 }, { 0, 3000, 0 } });
        engine->stoneQidao = Geom("qidao");
        engine->stoneBaoKai = Geom("baokai");
        RevealLastPhase = -1;
        // A fixed seed makes each run draw the same random numbers.
        KSeedRandom(1);
        CharacterList.Empty();
        LastSelectedCharacter = 0;
        // Clearing comes last, so the calls and events of the set-up itself do not show up in a
        // test's checks.
        SeamCalls().clear();
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        // The state is left first, while the engine, the displays and the tables its figures were
        // built from still exist.
        state.Leave();
        // The map holds plain pointers to the objects that displays owns, so it is cleared before
        // they are freed.
        UnitDispMap.Clear();
        displays.clear();
        CharInfoList.clearAndFree();
        ProList.clearAndFree();
        CreateUEMap.clearAndFree();
        CharacterList.Empty();
        LastSelectedCharacter = 0;
        RevealLastPhase = -1;
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        StopHostLevel();
    }

    // The connection takes its keys when the engine is made.
    virtual void BeforeEngine() { }

    KGeom* Geom(const char* name)
    {
        KGeom* geom = Make<KGeom>(name, &package);
        // The count starts at one on the test's behalf, so a matching add and release elsewhere
        // cannot bring it to zero.
        geom->refCount = 1;
        return geom;
    }

    // A loaded display of a skeletal model that has the animation "cast".
    UnitDispInfo& Display(int32_t id, float height)
    {
        auto* model = Make<KSkelMesh>(nullptr, &package);
        AddRestBones(*model, { "root" });
        auto* cast = Make<KSkelAnim>(nullptr, &package);
        cast->_animName = KName::FromText("cast");
        model->_anim.Push(cast);
        model->refCount = 1;
        // Each display has its own allocation, so the address put in the map stays valid when the
        // vector grows. Tests also use the position: Gallery makes index 0 for id 0, 1 for id 11
        // and 2 for id 12.
        displays.push_back(std::make_unique<UnitDispInfo>());
        UnitDispInfo& display = *displays.back();
        display.id = id;
        display.geom = model;
        // Marked as loaded because the model is made here in memory and no file stands behind it.
        display.loaded = true;
        display.scale = 1;
        display.height = height;
        display.radius = 1;
        UnitDispMap.FindOrAdd(id) = &display;
        return display;
    }

    // A profession at x: male at y 100, female at y 150.
    CharInfo& Profession(int32_t profId, int32_t maleDisplay, int32_t femaleDisplay, float x)
    {
        CharInfo* record = NewRecord<CharInfo>();
        record->prof_id = profId;
        record->displayId[CIS_Male] = maleDisplay;
        record->displayId[CIS_Female] = femaleDisplay;
        record->pos[CIS_Male] = { x, 100, 0 };
        record->pos[CIS_Female] = { x, 150, 0 };
        // The camera stands 20 units short of the figure in y and looks along +y, a quarter turn
        // of 16384: from y 80 at the male and from y 130 at the female.
        record->camPos[CIS_Male] = { x, 80, 2 };
        record->camPos[CIS_Female] = { x, 130, 2 };
        record->camRot[CIS_Male] = { 0, 16384, 0 };
        record->camRot[CIS_Female] = { 0, 16384, 0 };
        CharInfoList.append(record);
        return *record;
    }

    // proTable record at its index: statue geometries and a male action.
    ProInfo& ProfessionLook()
    {
        ProInfo* record = NewRecord<ProInfo>();
        record->bGeom = Geom(nullptr);
        record->gGeom = Geom(nullptr);
        auto* action = Make<KUnitAction>(nullptr, &package);
        // This names the animation that Display gives its models, so the action has something to
        // play on them.
        action->anims.Push(KName::FromText("cast"));
        record->action = action;
        // Records are found by their index, so the first call describes profession 0 and the
        // second profession 1.
        ProList.append(record);
        return *record;
    }

    // Two professions (0 and 1) with their looks; entered (unless the
    // state was entered already) and arrived.
    void Gallery(bool enter = true)
    {
        // Display 0 is the one used when a figure's own display is missing.
        Display(0, 5);
        Display(11, 2);
        Display(12, 3);
        ProfessionLook();
        ProfessionLook();
        Profession(0, 11, 12, 100);
        Profession(1, 11, 12, 200);
        if (enter)
            state.Enter();
        // Two ticks of one second use up the flight time of 2, and the gallery is built on
        // arrival.
        state.Tick(1);
        state.Tick(1);
        // The models come in the order profession 0 male, 0 female, 1 male, 1 female, and the
        // tests pick them by these indices. A failure here returns from this helper only, not from
        // the test that called it.
        ASSERT_EQ(state.models.Count(), 4);
        SeamCalls().clear();
        FiredGameEvents().clear();
    }

    void Hover(const KVector& at)
    {
        client.AimAt(at);
        // A tick of zero length updates the hover without moving a flight, a camera move or a
        // reveal forward.
        state.Tick(0);
    }

    // Members are destroyed in reverse order, so the package, declared first, outlives the state,
    // the displays and the engine that use its objects.
    KPackage package { "pkg" };
    DownwardRayClient client;
    CursorRecordingDevice device;
    std::unique_ptr<KGameEngine> engine;
    std::vector<std::unique_ptr<UnitDispInfo>> displays;
    CreateCharState state;
};

} // namespace

TEST_F(CreateCharStateTest, TheFlightInBuildsTheGalleryMaleThenFemalePerRecord)
{
    Display(0, 5);
    Display(11, 2);
    ProfessionLook();
    Profession(0, 11, 77, 100);   // no display 77: display 0 dresses it
    Profession(5, 11, 11, 200);   // beyond proTable: plain statues
    state.Enter();
    EXPECT_TRUE(RecordedHas(Recorded(), "SetMaxLoadSize 0"));
    ASSERT_NE(state.anchorActor, nullptr);
    EXPECT_EQ(state.anchorActor->location.x, 200.0f);

    state.Tick(0.5f);
    // A quarter of the way: half-way between the first two nodes.
    EXPECT_EQ(engine->camLocation.x, 5.0f);
    EXPECT_EQ(engine->camRotation.yaw, 500);
    // The figures are not built while the camera is still on its way.
    EXPECT_TRUE(state.models.IsEmpty());
    // Together with the first tick this makes 2 seconds, exactly the flight time.
    state.Tick(1.5f);

    EXPECT_EQ(state.pathDuration, 0.0f);
    EXPECT_EQ(level->streamLocation.x, 30.0f) << "streamed around the path's end";
    EXPECT_TRUE(RecordedHas(Recorded(), "LoadInterfaceFile ui/CreateChar.xml 0"));
    EXPECT_EQ(engine->camLocation.y, 100.0f) << "the creation camera";
    ASSERT_EQ(state.models.Count(), 4);
    // Each of the four figures takes two ids, an even one for the statue and the next odd one for
    // the model, so ids 0 to 7 are used.
    EXPECT_EQ(state.nextUnitId, 8);
    // The second row keeps its requested display id 77 but has height 5, which comes from the
    // replacement display 0; the others have height 2 from display 11.
    const struct {
        int32_t profession, sex, displayId;
        float x, y, modelHeight;
    } expected[] = { { 0, 1, 11, 100, 100, 2 }, { 0, 0, 77, 100, 150, 5 }, { 5, 1, 11, 200, 100, 2 },
                     { 5, 0, 11, 200, 150, 2 } };
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CreateModelEntry& entry = state.models[i];
        EXPECT_EQ(entry.profession, expected[i].profession);
        EXPECT_EQ(entry.sex, expected[i].sex);
        EXPECT_EQ(entry.displayId, expected[i].displayId);
        EXPECT_EQ(entry.cameraLocation.y, expected[i].y - 20);
        EXPECT_EQ(entry.statue->unitId, uint32_t(2 * i));
        EXPECT_EQ(entry.model->unitId, uint32_t(2 * i + 1));
        EXPECT_EQ(engine->FindUnit(2 * i + 1), entry.model);
        EXPECT_EQ(entry.model->location.x, expected[i].x);
        EXPECT_EQ(entry.model->location.y, expected[i].y);
        EXPECT_EQ(entry.statue->location.x, entry.model->location.x);
        EXPECT_EQ(entry.statue->location.y, entry.model->location.y);
        EXPECT_EQ(entry.statue->scale.x, 0.7f);
        EXPECT_EQ(entry.model->bcHeight, expected[i].modelHeight);
        EXPECT_EQ(entry.model->GetInt(IDisplayID), expected[i].displayId);
        EXPECT_EQ(entry.model->GetFloat(FHP), 999.0f);
        // Until a figure is revealed its statue stands in for it, with the model hidden at the
        // same spot.
        EXPECT_TRUE(entry.model->_isHide);
        EXPECT_FALSE(entry.statue->_isHide);
        EXPECT_EQ(entry.model->toolsDrawn, 1);
    }
    // The male statue takes bGeom and the female gGeom. Profession 5 lies beyond the single record
    // in ProList, so its statue has no geometry.
    EXPECT_EQ(state.models[0].statue->geom, ProList[0]->bGeom);
    EXPECT_EQ(state.models[1].statue->geom, ProList[0]->gGeom);
    EXPECT_EQ(state.models[2].statue->geom, nullptr);
}

TEST_F(CreateCharStateTest, AFigureWithoutAnyDisplayRecordStaysUndressed)
{
    // No display is registered, not even number 0, so the replacement fails too. The figures must
    // still be created, just without geometry or display id.
    Profession(0, 11, 12, 100);
    state.Enter();
    state.Tick(2);
    ASSERT_EQ(state.models.Count(), 2);
    EXPECT_EQ(state.chosenDisplay, nullptr);
    EXPECT_EQ(state.models[0].model->GetInt(IDisplayID), 0);
    EXPECT_EQ(state.models[0].model->geom, nullptr);
}

TEST_F(CreateCharStateTest, PathPositionsBlendBetweenKeysAndClampOutside)
{
    // At 0.75 the camera is half-way between the nodes at 0.5 and 1, so x is 10 + 20 / 2 = 20 and
    // the yaw 2000. Positions below 0 or above 1 hold the end nodes instead of running on past
    // them.
    const struct {
        float s;
        float x;
        int32_t yaw;
    } cases[] = { { 0, 0, 0 },       { 0.25f, 5, 500 },  { 0.5f, 10, 1000 }, { 0.75f, 20, 2000 },
                  { 1, 30, 3000 },   { -0.5f, 0, 0 },    { 1.5f, 30, 3000 } };
    for (const auto& c : cases) {
        KVector location;
        KRotator rotation;
        ASSERT_TRUE(state.PathCameraAt(c.s, location, rotation)) << c.s;
        EXPECT_EQ(location.x, c.x) << c.s;
        EXPECT_EQ(rotation.yaw, c.yaw) << c.s;
    }
    // A first key above 0 and a last below 1: the end nodes hold.
    engine->cameraPathNodes[0].scale = 0.2f;
    engine->cameraPathNodes[2].scale = 0.8f;
    KVector location;
    KRotator rotation;
    ASSERT_TRUE(state.PathCameraAt(0.1f, location, rotation));
    EXPECT_EQ(location.x, 0.0f);
    ASSERT_TRUE(state.PathCameraAt(0.9f, location, rotation));
    EXPECT_EQ(location.x, 30.0f);
    // Without any node there is no position to give, and the caller learns this from the return
    // value.
    engine->cameraPathNodes.Empty();
    EXPECT_FALSE(state.PathCameraAt(0.5f, location, rotation));
}

TEST_F(CreateCharStateTest, TheFlightBackRunsThePathBackwardsThenAsksForTheSelection)
{
    Gallery();
    state.ToSelectState();
    // A quarter of the 2 seconds has passed, so the camera is at 0.75 of the path, where x is 20.
    state.Tick(0.5f);
    EXPECT_EQ(engine->camLocation.x, 20.0f) << "three quarters along";
    // Nothing may be requested yet: the change to the selection has to wait until the camera is
    // back at the start.
    ApplyClientState();
    EXPECT_FALSE(RecordedHas(Recorded(), "Enter 2"));
    state.Tick(1.5f);
    EXPECT_EQ(engine->camLocation.x, 0.0f);
    ApplyClientState();
    EXPECT_TRUE(RecordedHas(Recorded(), "Enter 2"));
}

TEST_F(CreateCharStateTest, WithoutAFlightTimeTheSceneAndTheWayBackComeAtOnce)
{
    // No Tick is called in this test, so both the gallery and the request for the selection must
    // come from Enter and ToSelectState themselves.
    engine->moveCameraTime = 0;
    Profession(0, 11, 12, 100);
    state.Enter();
    EXPECT_EQ(state.models.Count(), 2);
    EXPECT_TRUE(RecordedHas(Recorded(), "LoadInterfaceFile ui/CreateChar.xml 0"));
    state.ToSelectState();
    ApplyClientState();
    EXPECT_TRUE(RecordedHas(Recorded(), "Enter 2"));
}

TEST_F(CreateCharStateTest, HoverReportsTheFigureAndItsMarkerStaysWhereItFirstAppeared)
{
    Gallery();
    // The positions are copied, because the marker is later compared with the place where the
    // first figure stood.
    const KVector first = state.models[0].statue->location;
    const KVector second = state.models[2].statue->location;
    Hover(first);
    EXPECT_EQ(state.hoveredActor, state.models[0].statue);
    ASSERT_NE(state.hoverMarker, nullptr);
    EXPECT_EQ(state.hoverMarker->geom, engine->stoneQidao);
    EXPECT_TRUE(state.UpdateCursor());
    EXPECT_TRUE(RecordedHas(Recorded(), "SetCursorImage 0 0"));

    // The cursor jumps straight to another figure. The hovered figure changes, but the marker is
    // placed only when it appears out of hiding.
    Hover(second);
    EXPECT_EQ(state.hoveredActor, state.models[2].statue);
    EXPECT_EQ(state.hoverMarker->location.x, first.x) << "no empty space between the figures";

    // No figure stands near this point, so the hover ends and the marker is hidden.
    Hover({ 350, 350, 0 });
    EXPECT_EQ(state.hoveredActor, nullptr);
    EXPECT_TRUE(state.hoverMarker->_isHide);
    EXPECT_FALSE(state.UpdateCursor());
    Hover(second);
    EXPECT_FALSE(state.hoverMarker->_isHide);
    EXPECT_EQ(state.hoverMarker->location.x, second.x);
    // Each change of the hovered figure fires one event with profession and sex; leaving the
    // figures fires -1 for both.
    EXPECT_EQ(CreationEvents(), (IntEventList { { CLGE_CharCreateSel, { 0, 1 } },
                                             { CLGE_CharCreateSel, { 1, 1 } },
                                             { CLGE_CharCreateSel, { -1, -1 } },
                                             { CLGE_CharCreateSel, { 1, 1 } } }));
}

TEST_F(CreateCharStateTest, APickMovesTheCameraAndRevealsTheFigureOnTime)
{
    Gallery();
    // The entry is copied, so its pointers and camera place can be used in all the later checks.
    const CreateModelEntry entry = state.models[0];
    Hover(entry.statue->location);
    FiredGameEvents().clear();
    // Only button 1 with action 1 counts as a pick, even though the cursor is over a figure in all
    // of these calls.
    state.OnKey(1, 3);
    state.OnKey(2, 1);
    EXPECT_FALSE(state.modelPicked) << "a release, another button";
    state.OnKey(1, 1);
    EXPECT_TRUE(state.modelPicked);
    EXPECT_EQ(state.chosenModel, entry.model);
    EXPECT_EQ(state.sex, 1);
    EXPECT_EQ(state.displayId, 11u);
    EXPECT_EQ(CreationEvents(), (IntEventList { { CLGE_CharCreateSelUnit, {} } }));
    FiredGameEvents().clear();
    state.OnKey(1, 1);
    EXPECT_TRUE(CreationEvents().empty()) << "the chosen statue again";

    // Aiming at empty floor keeps the hover out of the rest of the test.
    client.AimAt({ 350, 350, 0 });
    // The camera move takes 1 s; the reveal starts in its last tick.
    for (int32_t i = 0; i < 3; ++i)
        state.Tick(0.25f);
    EXPECT_TRUE(state.viewMoving);
    // After 0.75 seconds the camera is still moving and the reveal has not begun.
    EXPECT_EQ(state.revealRemaining, 0.0f);
    state.Tick(0.25f);
    EXPECT_FALSE(state.viewMoving);
    EXPECT_EQ(engine->camLocation.y, entry.cameraLocation.y);
    // The tick in which the camera arrives already counts for the reveal: 4.5 less 0.25 leaves
    // 4.25.
    EXPECT_EQ(state.revealRemaining, 4.25f);

    // One second of shaking: the statue leaves its base every other tick.
    bool displaced = false;
    // The reveal stands at 0.25, 0.5 and 0.75 seconds when the checks run; the last tick brings it
    // to 1, where the statue gives way to the model.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(entry.statue->_isHide);
        EXPECT_TRUE(entry.model->_isHide);
        const KVector offset = entry.statue->location - state.statueBase;
        EXPECT_GE(offset.x, 0.0f);
        EXPECT_LE(offset.x, 0.006f);
        // The offset can be zero in a given tick, so movement in any one of the three is enough.
        displaced = displaced || offset.x != 0 || offset.y != 0 || offset.z != 0;
        state.Tick(0.25f);
    }
    EXPECT_TRUE(displaced);
    // The model, facing the camera, and the marker for one second.
    EXPECT_FALSE(entry.model->_isHide);
    EXPECT_TRUE(entry.statue->_isHide);
    EXPECT_EQ(entry.model->fadeInTime, 1.0f);
    // The camera stands toward -y: a quarter turn back, truncated.
    EXPECT_NEAR(state.modelYaw, 49152, 1);
    ASSERT_NE(state.selectMarker, nullptr);
    EXPECT_EQ(state.selectMarker->geom, engine->stoneBaoKai);
    EXPECT_FALSE(state.selectMarker->_isHide);
    // These ticks take the reveal from 1 to 1.75 seconds, where the action must not have started.
    for (int32_t i = 0; i < 3; ++i)
        state.Tick(0.25f);
    EXPECT_EQ(entry.model->actionLayers[3].action, nullptr);
    state.Tick(0.25f);
    // At 2 seconds, one second after the model appeared, the profession's own action starts in
    // layer 3.
    EXPECT_EQ(entry.model->actionLayers[3].action, ProList[0]->action);

    // It ends 4.5 s after the camera arrived.
    for (int32_t i = 0; i < 9; ++i)
        state.Tick(0.25f);
    // Nine ticks after second 2 make 4.25, so a quarter second is left, and the next tick ends the
    // reveal.
    EXPECT_GT(state.revealRemaining, 0.0f);
    state.Tick(0.25f);
    EXPECT_LE(state.revealRemaining, 0.0f);
}

TEST_F(CreateCharStateTest, ShowModelsChoosesByProfessionAndSexWithoutAPick)
{
    Gallery();
    state.profession = 1;
    state.sex = 0;
    state.ShowModels();
    // Profession 1 with sex 0 is the last of the four figures, the female one.
    EXPECT_EQ(state.chosenStatue, state.models[3].statue);
    EXPECT_FALSE(state.modelPicked);
    EXPECT_TRUE(CreationEvents().empty());
    // Going back to the view drops the chosen figure and sends the camera to the general creation
    // place.
    state.SwitchToView();
    EXPECT_EQ(state.chosenModel, nullptr);
    EXPECT_TRUE(state.viewMoving);
    EXPECT_EQ(state.viewToLocation.y, engine->createCharCamLoc.y);
}

TEST_F(CreateCharStateTest, LeaveRemovesTheGalleryAndItsMarkers)
{
    Gallery();
    Hover(state.models[0].statue->location);
    state.OnKey(1, 1);
    state.Leave();
    EXPECT_TRUE(state.models.IsEmpty());
    // The units of all four figures, statues and models alike, have to be gone from the engine's
    // map, or it would keep pointers to removed ones.
    EXPECT_EQ(engine->unitMap.Count(), 0);
    EXPECT_EQ(state.selectMarker, nullptr);
    EXPECT_EQ(state.hoverMarker, nullptr);
    EXPECT_EQ(state.anchorActor, nullptr);
    EXPECT_TRUE(RecordedHas(Recorded(), "UnloadInterface"));
}

// The interface's CreateChar functions drive the gallery: a new profession
// or sex shows its figure, the looks start again, and the view, turning and
// way back are the state's own.
TEST_F(CreateCharStateTest, TheScriptsChooseTurnAndLeaveThroughTheState)
{
    Gallery();
    // Index 1 is the display with id 11, the male one, which matters once the script has switched
    // the sex.
    displays[1]->hairParts.FindOrAdd(0).hair_Icon = "short";
    displays[1]->hairParts.FindOrAdd(1).hair_Icon = "long";
    // The script functions look the state up by its index, so the fixture's own state has to take
    // that place first.
    ReplaceClientState(CS_CreateChar, &state);
    ScriptHarness h({ SelectCharScriptRows() });
    h.setState(CS_CreateChar);

    // A value other than 0 is set beforehand, so the check below can see that changing the
    // profession resets the hair.
    state.hairId = 1;
    h.lua("CreateChar.setProID(1)");
    EXPECT_EQ(state.chosenStatue, state.models[3].statue) << "profession 1, female";
    EXPECT_EQ(state.displayId, 12u);
    EXPECT_EQ(state.chosenDisplay, displays[2].get());
    EXPECT_EQ(state.hairId, 0u);
    EXPECT_TRUE(state.viewMoving);
    EXPECT_EQ(h.lua("return CreateChar.isSelState()"), Results { "false" }) << "not a pick";

    h.lua("CreateChar.chgSex(1)");
    EXPECT_EQ(state.chosenModel, state.models[2].model) << "1 is male";
    EXPECT_EQ(state.displayId, 11u);
    EXPECT_EQ(h.lua("return CreateChar.getHairIconNum(), CreateChar.getHairIconName(1)"),
              (Results { "2", "\"long\"" }));
    // Changing the sex gave the figure another display with two hair styles, and index 1 is the
    // last of them.
    h.lua("CreateChar.chgHair(1)");
    EXPECT_EQ(state.hairId, 1u);
    EXPECT_EQ(h.lua("return CreateChar.getInfo()"), (Results { "\"\"", "1", "1", "0", "1" }));

    // At 1000 units a second, the half-second tick below must turn the model by 500.
    state.chosenModel->turnSpeed = 1000;
    h.lua("CreateChar.setURotBegin(false)");
    EXPECT_EQ(h.lua("return CreateChar.getURotWay()"), Results { "false" });
    const uint16_t before = state.modelYaw;
    state.Tick(0.5f);
    // The difference is cut to 16 bits, so it is still 500 if the yaw wraps from 65535 to 0.
    EXPECT_EQ(uint16_t(state.modelYaw - before), 500);
    h.lua("CreateChar.setURotEnd(false)");
    EXPECT_FALSE(state.turnRight);

    Hover(state.models[0].statue->location);
    // A click on a statue counts as a pick, unlike the choices the script made above, and
    // switchToView takes it back.
    state.OnKey(1, 1);
    EXPECT_EQ(h.lua("return CreateChar.isSelState()"), Results { "true" });
    h.lua("CreateChar.switchToView()");
    EXPECT_EQ(h.lua("return CreateChar.isSelState()"), Results { "false" });
    EXPECT_EQ(state.chosenModel, nullptr);

    h.lua("CreateChar.toSelState()");
    // The call only starts the flight: the direction is turned round and the full flight time is
    // set.
    EXPECT_FALSE(state.pathInward);
    EXPECT_EQ(state.pathDuration, engine->moveCameraTime);
    // The state is a member of the fixture, so it has to be taken out of the table before it is
    // destroyed.
    ReplaceClientState(CS_CreateChar, nullptr);
}

namespace {

// The creation against the loopback game server.
class CreateCharMessagesTest : public CreateCharStateTest {
protected:
    void SetUp() override
    {
        // The base set-up calls BeforeEngine, which makes the keys and the config, so the server
        // below can be given the same keys as the engine's connection.
        CreateCharStateTest::SetUp();
        server = std::make_unique<LoopbackGameServer>(keys);
        server->listen();
        ASSERT_TRUE(engine->connection.Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
        ReplaceClientState(CS_CreateChar, &state);
        // The state was put in place by hand, so its handlers have to be registered by hand too,
        // or the server's answers would reach nobody.
        state.RegisterHandlers();
    }
    void TearDown() override
    {
        // The state is withdrawn first so that no message can reach it any more. The connection
        // closes before its server goes, and the former socket layer comes back only when both are
        // done with this one.
        ReplaceClientState(CS_CreateChar, nullptr);
        engine->connection.Close();
        server.reset();
        FreeConfigCache();
        plat::InstallSockets(std::move(previousSockets));
        CreateCharStateTest::TearDown();
    }
    void BeforeEngine() override
    {
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        keys = RandomNetKeys(0xC164);
        // The keys are written to a config file, from which the engine's connection takes them
        // when it is made.
        LoadMainConfig(WriteNetConfig(folder, keys).c_str());
    }
    // Enters through the state machine, so that messages reach the state.
    void EnterAndArrive()
    {
        SetClientState(CS_CreateChar, true);
        // The switch above has already entered the state, so Gallery must not enter it a second
        // time.
        Gallery(false);
    }
    template <typename Condition>
    bool PumpUntil(Condition condition)
    {
        return PumpConnectionUntil(*engine, condition);
    }

    TempFolder folder;
    NetKeys keys;
    std::unique_ptr<LoopbackGameServer> server;
    std::unique_ptr<plat::SocketLayer> previousSockets;
};

} // namespace

TEST_F(CreateCharMessagesTest, NamesAreCheckedByteWiseAndTheRequestCarriesTheSexCode)
{
    // The numbers differ from one another, so a request with two fields in the wrong order does
    // not match.
    state.displayId = 12;
    state.hairId = 3;
    state.headId = 4;
    state.profession = 7;
    state.birthMonth = 2;
    state.birthDay = 29;
    state.constellation = 11;
    state.newCharName = "";
    state.SendCreateCharacter();
    // One byte over the limit of twenty. The empty name gives error 1 and the long one error 2,
    // and neither uses up a send.
    state.newCharName = std::string(21, 'n').c_str();
    state.SendCreateCharacter();
    EXPECT_EQ(CreationEvents(), (IntEventList { { CLGE_CharCreateError, { 1 } }, { CLGE_CharCreateError, { 2 } } }));
    EXPECT_EQ(engine->connection.SendCount(), 0) << "nothing sent";

    // Ten double-byte characters are twenty bytes.
    const std::string twenty = "\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE\xC0\xEE";
    state.sex = 0;
    state.newCharName = twenty.c_str();
    state.SendCreateCharacter();
    // The name is cleared once the request is made, so the next one needs a new name.
    EXPECT_TRUE(state.newCharName.IsEmpty());
    engine->connection.Tick(0.0f);
    // The sex is not sent as the state holds it: female, 0 in the state, goes out as 2, and male,
    // 1, goes out as 1. It follows the profession, 7.
    server->expect(164).str(twenty).u32(12).u32(3).u32(4).u8(7).u8(2).u8(2).u8(29).u8(11);
    state.sex = 1;
    state.newCharName = "a";
    state.SendCreateCharacter();
    engine->connection.Tick(0.0f);
    server->expect(164).str("a").u32(12).u32(3).u32(4).u8(7).u8(1).u8(2).u8(29).u8(11);
}

TEST_F(CreateCharMessagesTest, ARefusalIsOnlyReported)
{
    EnterAndArrive();
    server->send(loopback::createCharRefused(3));
    ASSERT_TRUE(PumpUntil([] { return !CreationEvents().empty(); })) << server->log();
    EXPECT_EQ(CreationEvents(), (IntEventList { { CLGE_CharCreateError, { 3 } } }));
    EXPECT_TRUE(CharacterList.IsEmpty());
    // The flight direction is unchanged and the interface stays loaded, so the player can try
    // again.
    EXPECT_TRUE(state.pathInward);
    EXPECT_FALSE(RecordedHas(Recorded(), "UnloadInterface"));
}

TEST_F(CreateCharMessagesTest, AcceptanceAppendsTheNewCharacterChosenAndFliesBack)
{
    EnterAndArrive();
    // An entry already in the list makes the new character's index 1, which differs from the 0
    // that LastSelectedCharacter starts with.
    CharacterList.Push(CharacterEntry {})->name = "old";
    loopback::CharacterRecord record;
    record.name = "\xD0\xC2";
    record.displayId = 12;
    record.level = 1;
    record.professionId = 7;
    record.selectStamp = 99;
    server->send(loopback::createCharAccepted(record));
    ASSERT_TRUE(PumpUntil([] { return CharacterList.Count() == 2; })) << server->log();
    EXPECT_EQ(CreationEvents(), (IntEventList { { CLGE_CharCreateOK, {} } }));
    EXPECT_STREQ(CharacterList[1].name.Text(), "\xD0\xC2");
    EXPECT_EQ(CharacterList[1].professionId, 7);
    EXPECT_EQ(CharacterList[1].selectStamp, 99u);
    EXPECT_EQ(LastSelectedCharacter, 1);
    // The interface goes as soon as the answer arrives, before the flight back has begun to move.
    EXPECT_TRUE(RecordedHas(Recorded(), "UnloadInterface"));
    EXPECT_FALSE(state.pathInward);
    // Half of the 2 seconds: the state must not change before the second tick completes the
    // flight.
    state.Tick(1);
    ApplyClientState();
    EXPECT_TRUE(IsClientState(CS_CreateChar));
    state.Tick(1);
    ApplyClientState();
    EXPECT_TRUE(RecordedHas(Recorded(), "Enter 2"));
}

TEST_F(CreateCharMessagesTest, AnAcceptanceCutShortIsDroppedWhole)
{
    EnterAndArrive();
    loopback::CharacterRecord record;
    record.name = "\xD0\xC2";
    record.level = 1;
    const loopback::Bytes body = loopback::createCharAccepted(record);
    // Each cut body is followed by a refusal, whose report alone must arrive.
    for (size_t length = 2; length < body.size(); ++length) {
        // The trace names the length, so a failure shows which cut got through.
        SCOPED_TRACE("cut to " + std::to_string(length));
        FiredGameEvents().clear();
        server->send(loopback::Bytes(body.begin(), body.begin() + std::ptrdiff_t(length)));
        // The two messages arrive in order, so once the refusal is reported the cut body has been
        // dealt with as well, and an empty list then proves that nothing of it was kept.
        server->send(loopback::createCharRefused(9));
        ASSERT_TRUE(PumpUntil([] { return !CreationEvents().empty(); })) << server->log();
        EXPECT_EQ(CreationEvents(), (IntEventList { { CLGE_CharCreateError, { 9 } } }));
        EXPECT_TRUE(CharacterList.IsEmpty());
        EXPECT_TRUE(state.pathInward);
    }
}
