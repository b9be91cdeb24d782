/*
 * Builds a running level, client and engine around an ActorEditorState and takes them down again
 * after each test. The client and render device write their calls to the seam log, and fired
 * events go to a second log; SetUp empties both last, so a test sees only what it caused. Display
 * records are owned by the fixture, while the global UnitDispMap holds plain pointers to them,
 * which fixes the order in TearDown. The state is not entered here: a test does that itself or
 * works on the member directly.
 */
#pragma once
// The actor viewer in a real level for the viewer's tests: a client whose
// cursor ray comes straight down, a render device that records, and a
// fixture with a level, a game engine and the viewer state.

#include "ActorEditorState.h"

#include "CharacterCreationTables.h"
#include "GameCoreTestSupport.h"
#include "LevelHostTesting.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KRenderDevice.h"
#include "KSkelMesh.h"
#include "KUnitAction.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"
#include "SkelMeshTesting.h"
#include "TempFolder.h"
#include "UnitDispTable.h"

#include <filesystem>
#include <memory>

namespace {

// The cursor ray comes straight down onto a point.
class ViewerRayClient : public KClient {
public:
    void GetCursorRay(KVector& origin, KVector& direction) override
    {
        // Only x and y of the aim count. The ray starts at height 300, so an aim of (5, 7) looks
        // down from (5, 7, 300).
        origin = { aim.x, aim.y, 300 };
        direction = { 0, 0, -1 };
    }
    void DrawFrame() override { RecordSeamCall("DrawFrame fov %g", fov); }

    KVector aim { -1000, -1000, 0 };
};

class ViewerDevice : public KRenderDevice {
public:
    void SetMaxLoadSize(uint32_t bytes) override { RecordSeamCall("SetMaxLoadSize %u", bytes); }
    void Present() override { RecordSeamCall("Present"); }
};

inline IntEventList ViewerEvents()
{
    // Takes a closed range of ids, so a viewer event numbered outside these two ends would be
    // missed.
    return FiredIntEvents(
        [](int32_t id) { return id >= CLGE_EUnitPropUpdate && id <= CLGE_EUnitRefNameUpdate; });
}

class ActorEditorStateTest : public LevelHostTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartHostLevel());
        level->validateRadius = 1000;
        host.client = &client;
        client.renderDevice = &device;
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        engine->uiDir = "ui/";
        engine->camRotScale = 2;
        engine->tablesLoaded = true;
        state.camDistance = 10;
        state.camSpeed = 4;
        // A fixed seed makes random draws the same in every run.
        KSeedRandom(1);
        SeamCalls().clear();
        FiredGameEvents().clear();
    }
    void TearDown() override
    {
        // The state is a member of the fixture, so the client's slot must not keep pointing at it.
        // This applies only if the test made the viewer current.
        if (IsClientState(CS_ActorEditor))
            ReplaceClientState(CS_ActorEditor, nullptr);
        state.Leave();
        // The map goes first because its entries point at the records that displays frees next.
        UnitDispMap.Clear();
        displays.clear();
        CreateUEMap.clearAndFree();
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        FreeConfigCache();
        StopHostLevel();
    }

    // The level of the fixture (named in another case) and an axis mesh.
    void UseViewerConfig()
    {
        folder.Write("viewer.ini", "[Zenthor]\r\nLevel=LVL\r\n[ActorEditor]\r\nAxisMeshX=pkg.arrow\r\n");
        LoadMainConfig(folder.Path("viewer.ini").c_str());
    }

    // Registers a loaded display record whose model has one bone and one animation. Using an id
    // again points the map at the newer record; the older one lives on until TearDown.
    UnitDispInfo& Display(int32_t id)
    {
        auto* model = Make<KSkelMesh>(nullptr, &package);
        AddRestBones(*model, { "root" });
        auto* cast = Make<KSkelAnim>(nullptr, &package);
        cast->_animName = KName::FromText("cast");
        model->_anim.Push(cast);
        model->refCount = 1;
        displays.push_back(std::make_unique<UnitDispInfo>());
        UnitDispInfo& display = *displays.back();
        display.id = id;
        display.geom = model;
        display.loaded = true;
        display.scale = 2;
        display.height = 3;
        display.radius = 1;
        // The address stays valid when the vector grows, since each record has its own allocation.
        UnitDispMap.FindOrAdd(id) = &display;
        return display;
    }

    TempFolder folder;
    // The root of the "pkg." paths that the tests pass to scripts.
    KPackage package { "pkg" };
    ViewerRayClient client;
    ViewerDevice device;
    std::unique_ptr<KGameEngine> engine;
    std::vector<std::unique_ptr<UnitDispInfo>> displays;
    ActorEditorState state;
};

} // namespace
