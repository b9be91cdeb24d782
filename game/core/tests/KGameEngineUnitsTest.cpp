/*
 * Drives KGameEngine's unit handling at four levels of realism, one fixture for each. The first
 * runs a bare engine over a level that records what is destroyed and can refuse a spawn; the
 * second puts a real KLevel behind it; the third adds the play state with a player's unit; the
 * fourth connects the engine to a loopback server and reads the messages that arrive. Units come
 * from SpawnUnit, are looked up through unitMap by id, and leave by RemoveUnit or DestroyAllUnits.
 * Client state, the current engine, the configuration and the socket layer are globals, so the
 * order of set-up and tear-down matters throughout.
 */
#include "EngineMapView.h"
#include "FrontEndLists.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KSkelMesh.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "KUnitAction.h"
#include "LoopbackGameServer.h"
#include "MapFrames.h"
#include "NetTestKeys.h"
#include "PlayCaseGivens.h"
#include "PlatProcess.h"
#include "PlatSockets.h"
#include "TalismanTables.h"
#include "TempFolder.h"
#include "UnitEnvironment.h"
#include "GameCoreTestSupport.h"

using Calls = std::vector<std::string>;

namespace {

// Init is not called here: spawning, finding and removing work on a merely constructed engine, and
// a test that needs the registered engine or the property table calls Init and Shutdown itself.
class GameEngineUnits : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        engine = std::make_unique<KGameEngine>();
    }
    void TearDown() override
    {
        // The engine goes before the base fixture takes down what SetUp put in place for it, the
        // reverse of the order they were made in.
        engine.reset();
        GameCoreTest::TearDown();
    }

    std::unique_ptr<KGameEngine> engine;
};

} // namespace

TEST_F(GameEngineUnits, SpawnedUnitsAreFoundByIdAndPlacedWithSixteenBitAngles)
{
    KUnit* unit = engine->SpawnUnit(0x10000007u, 1, 2, 3, 0x12345, -1);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->unitId, 0x10000007u);
    EXPECT_EQ(unit->location.z, 3.0f);
    // Angles keep their low 16 bits: 0x12345 loses its leading 1 and becomes 0x2345, and -1
    // becomes 0xFFFF. Roll is no argument of SpawnUnit and stays 0.
    EXPECT_EQ(unit->rotation.pitch, 0x2345);
    EXPECT_EQ(unit->rotation.yaw, 0xFFFF);
    EXPECT_EQ(unit->rotation.roll, 0);
    EXPECT_EQ(engine->FindUnit(0x10000007u), unit);
    // 7 equals the low digits of the id spawned above, so a lookup that compared less than the
    // whole id would wrongly find the unit.
    EXPECT_EQ(engine->FindUnit(7), nullptr);
}

TEST_F(GameEngineUnits, AFailedSpawnLeavesTheMapAlone)
{
    level.failSpawn = true;
    EXPECT_EQ(engine->SpawnUnit(3, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(engine->unitMap.Count(), 0);
}

TEST_F(GameEngineUnits, TwoUnitsWithOneIdAreBothKeptAndRemovingEitherRemovesBoth)
{
    KUnit* older = engine->SpawnUnit(9, 0, 0, 0, 0, 0);
    KUnit* newer = engine->SpawnUnit(9, 0, 0, 0, 0, 0);
    EXPECT_EQ(engine->unitMap.Count(), 2);
    // A second spawn under the same id does not replace the first entry, but it hides it: the
    // lookup returns the later unit.
    EXPECT_EQ(engine->FindUnit(9), newer);
    // Removal goes by the unit's id and not by the pointer, so passing the older unit takes both
    // entries out of the map. The level is nevertheless told to destroy id 9 once.
    engine->RemoveUnit(older);
    EXPECT_EQ(engine->unitMap.Count(), 0);
    EXPECT_EQ(engine->FindUnit(9), nullptr);
    EXPECT_EQ(level.destroyed, std::vector<uint32_t> { 9 });
}

TEST_F(GameEngineUnits, ManyUnitsStayFindableAsTheMapGrows)
{
    // Ids 8 to 1600 in steps of 8 all leave the same remainder when divided by eight buckets, so
    // the lookups depend on collisions being resolved and on entries surviving growth.
    for (uint32_t id = 1; id <= 200; ++id)
        engine->SpawnUnit(id * 8, 0, 0, 0, 0, 0);
    for (uint32_t id = 1; id <= 200; ++id)
        ASSERT_NE(engine->FindUnit(id * 8), nullptr) << id;
    EXPECT_EQ(engine->FindUnit(4), nullptr);
}

TEST_F(GameEngineUnits, DestroyingAllUnitsTellsTheInterfaceAndDestroysMountCarriersLast)
{
    KUnit* rider = engine->SpawnUnit(1, 0, 0, 0, 0, 0);
    engine->SpawnUnit(2, 0, 0, 0, 0, 0);
    KUnit* carrier = engine->SpawnUnit(3, 0, 0, 0, 0, 0);
    engine->SpawnUnit(4, 0, 0, 0, 0, 0);
    // A nonzero value in either mount property is enough to mark a unit as a carrier. One unit
    // gets IMount1 and the other IMount2 so that both are covered.
    rider->SetInt(IMount1, 77);
    carrier->SetInt(IMount2, 78);
    // The walk's order is the map's: buckets by id, so 1, 2, 3, 4.
    engine->DestroyAllUnits();

    // The interface is told in the order of the walk, carriers included; it is only the
    // destruction of carriers that is put off.
    ASSERT_EQ(FiredGameEvents().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(FiredGameEvents()[i].id, CLGE_UnitDestroy);
        ASSERT_EQ(FiredGameEvents()[i].args.size(), 1u);
        EXPECT_EQ(FiredGameEvents()[i].args[0].value.i, int32_t(i + 1));
    }
    // Units 2 and 4 have no mount and go during the first part; 1 and 3 follow, still in walk
    // order between themselves.
    EXPECT_EQ(level.destroyed, (std::vector<uint32_t> { 2, 4, 1, 3 }));
    Calls calls = Recorded();
    EXPECT_EQ(calls.back(), "DestroyActor 3");
    EXPECT_EQ(engine->unitMap.Count(), 0);
    EXPECT_EQ(engine->unitMap.BucketCount(), 8);
}

TEST_F(GameEngineUnits, LeavingTheStatesRemovesTheCharacterPreviews)
{
    // Previews are removed through the one game engine, which Init registers.
    EXPECT_TRUE(engine->Init());
    SetClientState(CS_SelectChar, true);
    CharacterPreviews.Push(engine->SpawnUnit(11, 0, 0, 0, 0, 0));
    CharacterPreviews.Push(engine->SpawnUnit(12, 0, 0, 0, 0, 0));
    // This unit is never pushed to CharacterPreviews, so its survival shows that leaving the
    // states removes the listed units and does not empty the whole map.
    KUnit* other = engine->SpawnUnit(13, 0, 0, 0, 0, 0);
    LeaveClientStates();
    EXPECT_TRUE(CharacterPreviews.IsEmpty());
    EXPECT_EQ(engine->FindUnit(11), nullptr);
    EXPECT_EQ(engine->FindUnit(12), nullptr);
    EXPECT_EQ(engine->FindUnit(13), other);
    EXPECT_EQ(level.destroyed, (std::vector<uint32_t> { 11, 12 }));
    // Undoes Init while the engine still exists, because this fixture's TearDown merely deletes
    // it.
    EXPECT_TRUE(engine->Shutdown());
}

TEST(LevelActorsSeam, OnlyActorClassesAreSpawned)
{
    LevelActors level;
    // KObject's class is no actor class, so the request is turned down with null. The null actor
    // below is likewise answered with false instead of being followed.
    EXPECT_EQ(level.SpawnActor(&KObject::StaticClass(), KVector {}, KRotator {}), nullptr);
    EXPECT_FALSE(level.DestroyActor(nullptr));
}

namespace {

// The backing the client runs with: the current level of the engine
// that hosts the game engine.
class GameEngineUnitsInALevel : public GameCoreTest, protected MadeObjects {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        // Has to follow the base SetUp: null drops the recording level installed for tests and
        // brings back the backing described above.
        InstallLevelActors(nullptr);
        RegisterLevelClasses(RegisterUnitClasses);
        engine = std::make_unique<KGameEngine>();
        // TheEngine is a global shared by the whole test program. The old value is kept so that
        // TearDown can put it back, since host dies with the fixture.
        previousEngine = TheEngine;
        TheEngine = &host;
        level = Make<KLevel>("KLEVEL", &levelPackage);
        ASSERT_TRUE(StartLevel(*level, 4, 100));
        host.level = level;
    }
    void TearDown() override
    {
        // The level is detached from host before DeleteMade deletes it, and the global engine is
        // restored before host itself goes. Names are shut down after the made objects, which
        // carry names of their own.
        host.level = nullptr;
        TheEngine = previousEngine;
        engine.reset();
        DeleteMade();
        ShutdownNames();
        GameCoreTest::TearDown();
    }

    // Asks the level's own spatial search and not the unit map. The sphere of radius 50 covers the
    // spots (10, 20) and (12, 20) that the tests spawn at; a unit placed farther off would give
    // false although it is in the level.
    bool InLevel(KUnit* unit)
    {
        KArray<KActor*> near;
        level->GetActorsInSphere({ 10, 20, 0 }, 50, nullptr, nullptr, &near);
        return near.IndexOf(unit) >= 0;
    }

    KPackage levelPackage { "lvl" };
    KLevel* level { nullptr };
    KEngine host;
    KEngine* previousEngine { nullptr };
    std::unique_ptr<KGameEngine> engine;
};

} // namespace

TEST_F(GameEngineUnitsInALevel, AUnitIsAnActorOfTheLevelUntilRemoved)
{
    KUnit* unit = engine->SpawnUnit(7, 10, 20, 0, 0, 0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->level, level);
    EXPECT_EQ(unit->package, nullptr);
    EXPECT_TRUE(InLevel(unit));
    // The name is copied out now because the unit must not be read once RemoveUnit has run, and
    // the object map is searched for it afterwards.
    const KString name = unit->name;
    ASSERT_NE(ObjectMap.Find(name), nullptr);

    engine->RemoveUnit(unit);
    EXPECT_EQ(engine->FindUnit(7), nullptr);
    EXPECT_EQ(ObjectMap.Find(name), nullptr);
    KArray<KActor*> near;
    level->GetActorsInSphere({ 10, 20, 0 }, 50, nullptr, nullptr, &near);
    EXPECT_TRUE(near.IsEmpty());

    // Every unit leaves the level with DestroyAllUnits.
    KUnit* first = engine->SpawnUnit(8, 10, 20, 0, 0, 0);
    KUnit* second = engine->SpawnUnit(9, 12, 20, 0, 0, 0);
    ASSERT_TRUE(first && second);
    const KString names[] = { first->name, second->name };
    engine->DestroyAllUnits();
    for (const KString& each : names)
        EXPECT_EQ(ObjectMap.Find(each), nullptr) << each.Text();

    // Without a level there is nowhere to spawn.
    host.level = nullptr;
    EXPECT_EQ(engine->SpawnUnit(10, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(engine->unitMap.Count(), 0);
}

namespace {

// The game's own fill of what the units read, with the play state current
// and a player's unit in the level.
class GameEngineUnitsInPlay : public GameEngineUnitsInALevel {
protected:
    void SetUp() override
    {
        GameEngineUnitsInALevel::SetUp();
        RegisterGameClasses();
        plat::SetRawCommandLine("Talvor.exe");
        // The raw command line is set just for the length of Init and cleared straight after, so
        // that it does not carry over into other tests.
        ASSERT_TRUE(engine->Init());
        plat::SetRawCommandLine(nullptr);
        // Settings that units read through the current engine, such as the tick distances, come
        // from this client, so a test changes them here.
        host.client = &client;
        player = engine->SpawnUnit(5, 10, 20, 0, 0, 0);
        other = engine->SpawnUnit(6, 12, 20, 0, 0, 0);
        ASSERT_TRUE(player && other);
        SetClientState(CS_InGame, true);
        // Must stay below SetClientState, because entering play resets the model and would drop a
        // pointer stored earlier.
        GetInGameState().playerUnit = player;
    }
    void TearDown() override
    {
        // The play state outlives the fixture, so it must not keep a pointer to a unit that is
        // about to go.
        GetInGameState().playerUnit = nullptr;
        FreeFabaoBaseProp();
        engine->Shutdown();
        host.client = nullptr;
        GameEngineUnitsInALevel::TearDown();
    }

    // A skeleton with the animation: enough for an action to play.
    void GiveAnim(KUnit* unit, const char* name)
    {
        auto* mesh = Make<KSkelMesh>(nullptr, &levelPackage);
        auto* anim = Make<KSkelAnim>(nullptr, &levelPackage);
        // An action finds its animation by name, so this text has to equal the one the test pushes
        // to the action's anims.
        anim->_animName = KName::FromText(name);
        mesh->_anim.Push(anim);
        unit->geom = mesh;
        unit->SetFloat(FHP, 100);
    }

    KClient client;
    KUnit* player { nullptr };
    KUnit* other { nullptr };
};

} // namespace

TEST_F(GameEngineUnitsInPlay, ThePlayersOwnActionsShakeThePlayCamera)
{
    GiveAnim(player, "hit");
    GiveAnim(other, "hit");
    auto* action = Make<KUnitAction>(nullptr, &levelPackage);
    action->anims.Push(KName::FromText("hit"));
    action->shakeIntensity = 3;
    action->shakeLife = 0.5f;
    action->shakeWaitTime = 0.25f;
    KCameraController& camera = GetInGameState().camera;

    // The other unit plays the action first, while the camera is still at rest; run after the
    // player's, a wrong shake could not be told from the expected one.
    other->PlayAction(3, action, false);
    EXPECT_EQ(camera.shakeAmplitude, 0.0f) << "another unit's action shakes nothing";
    player->PlayAction(3, action, false);
    EXPECT_EQ(camera.shakeAmplitude, 3.0f);
    EXPECT_EQ(camera.shakeTimeLeft, 0.5f);
    EXPECT_EQ(camera.shakeDelay, 0.25f);
    // The action belongs to this test's made objects and is deleted in TearDown, so neither unit
    // may still be playing it then.
    player->StopAllActions();
    other->StopAllActions();
}

TEST_F(GameEngineUnitsInPlay, AnyLandingEndsThePlayersJumpReport)
{
    InGameState& play = GetInGameState();
    // Both values start above zero so that the zeros checked below can come from nothing but the
    // landing, which is made by the unit that is not the player's.
    play.jumpReportTimeLeft = 0.4f;
    play.jumpReportElapsed = 0.05f;
    other->OnLanded(0, 0, -1);
    EXPECT_EQ(play.jumpReportTimeLeft, 0.0f);
    EXPECT_EQ(play.jumpReportElapsed, 0.0f);
}

// The tick period grows from the play camera, not from the world's origin:
// 200 from the camera, halfway between the radii, the period is 0.5 and a
// first tick of 0.1 leaves 0.4 to the next.
TEST_F(GameEngineUnitsInPlay, AUnitsTickPeriodGrowsWithItsDistanceFromThePlayCamera)
{
    client.useActorLOD = true;
    client.nearActorLODRadius = 100;
    client.farActorLODRadius = 300;
    client.fastestTickTime = 0;
    client.hideActorTickTime = 1;
    other->renderedThisFrame = 1;
    // The unit stands at (12, 20, 0), so the camera is exactly 200 away along y. Measured from the
    // origin the distance would be about 23, inside the near radius, and the period would be 0.
    GetInGameState().camera.location = { 12, 220, 0 };
    other->Tick(0.1f);
    EXPECT_NEAR(other->tickThreshold, 0.4f, 1e-5f);
    EXPECT_EQ(GetUnitEnvironment().playCameraLocation.y, 220.0f);
}

// The particle of the talisman table's row of (type, level) rides on the
// unit; a level without a row or without a particle keeps the one shown,
// a type without rows removes it.
TEST_F(GameEngineUnitsInPlay, ATalismanShowsTheParticleOfItsTableRow)
{
    // Made before the table is loaded, because the row's text none.TalismanGlow has to lead to
    // this very object.
    KGeom* glow = Make<KGeom>("TalismanGlow");
    TempFolder tables;
    // Type 3 has a row for level 1 with a particle and one for level 2 with the column left blank.
    // Level 7 and type 0 are absent, which gives the cases below their four different outcomes.
    tables.Write("fabao_base_prop.csv", "type,level,particle\r\n3,1,none.TalismanGlow\r\n3,2,\r\n");
    LoadFabaoBaseProp(tables.Path("fabao_base_prop").c_str());
    ASSERT_NE(GetTalismanBaseProp(3, 1), nullptr);

    other->SetTalismanEffect(3, 1);
    KActor* shown = other->talismanEffectActor;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->geom, glow);
    EXPECT_EQ(shown->parent, other);
    other->SetTalismanEffect(3, 2);
    EXPECT_EQ(other->talismanEffectActor, shown) << "a row without a particle";
    other->SetTalismanEffect(3, 7);
    EXPECT_EQ(other->talismanEffectActor, shown) << "a level without a row";
    other->SetTalismanEffect(0, 1);
    EXPECT_EQ(other->talismanEffectActor, nullptr);
    // The table's reference is the game's for the whole run; given back here.
    FreeFabaoBaseProp();
    while (glow->refCount > 0)
        glow->Release();
}

// What the world map and the radar read through the game engine of the
// play state's corps, teleport points, bounty and NPC quest lists.
TEST_F(GameEngineUnitsInPlay, TheMapAndRadarSeeTheCorpsTeleportPointsBountyAndQuestLists)
{
    InGameState& play = GetInGameState();
    MapViewSource& source = GetEngineMapViewSource();
    // 902: the zone's teleport points 5 and 9.
    FeedPlayBody(play, "86 03 02 05 09");
    KArray<int32_t> points;
    source.TransPoints(points);
    ASSERT_EQ(points.Count(), 2);
    EXPECT_EQ(points[0], 5);
    EXPECT_EQ(points[1], 9);

    // 289: unit 6 offers quest 7 and takes back quest 8, which is ready.
    FeedPlayBody(play, "21 01 06 00 00 00 01 07 00 00 01 08 00 01");
    KArray<RadarUnit> units;
    source.RadarUnits(units);
    ASSERT_EQ(units.Count(), 2);
    // The radar lists the player's unit 5 as well, which must stay unmarked. Unit 6 has both an
    // offer and a finished quest, and the finished one decides its mark.
    for (const RadarUnit& unit : units)
        EXPECT_EQ(unit.questMark, unit.id == 6 ? RQM_TakeReady : RQM_None) << unit.id;

    CorpsMember member;
    member.name = "Mira";
    member.unitId = 40;
    member.position = { 7, 8, 9 };
    play.corpsInstances.Push(member);
    KArray<MapMember> corps;
    source.CorpsMembers(corps);
    ASSERT_EQ(corps.Count(), 1);
    EXPECT_STREQ(corps[0].name.Text(), "Mira");
    EXPECT_EQ(corps[0].unitId, 40u);
    EXPECT_EQ(corps[0].position.y, 8.0f);

    KVector target {};
    EXPECT_FALSE(source.BountyTarget(target)) << "no bounty taken";
    play.bountyMine = std::make_unique<XuanShangEntry>();
    play.bountyMine->location = { 30, 40, 0 };
    ASSERT_TRUE(source.BountyTarget(target));
    EXPECT_EQ(target.x, 30.0f);
    EXPECT_EQ(target.y, 40.0f);
}

TEST_F(GameEngineUnits, SyncedPropertiesAreFoundByWireIndexAfterEveryInit)
{
    // Twice: a controller started again after a shutdown reads unit messages too.
    for (int32_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(engine->Init());
        struct Row {
            uint16_t wire;
            int32_t index;
        };
        for (Row row : { Row { 1, IClass }, Row { 14, FPK }, Row { 33, FHP }, Row { 91, FSpeed_C },
                         Row { 119, IStateFlags }, Row { 261, IArenaCoinWeekly } }) {
            const UnitPropertyDef* definition = engine->GetSyncedProperty(row.wire);
            ASSERT_NE(definition, nullptr) << row.wire;
            EXPECT_EQ(definition->index, row.index) << row.wire;
        }
        // 0 and 262 lie directly outside the wire indices 1 and 261 found above, and both must
        // give null instead of a neighbouring definition.
        EXPECT_EQ(engine->GetSyncedProperty(0), nullptr);
        EXPECT_EQ(engine->GetSyncedProperty(262), nullptr);
        ASSERT_TRUE(engine->Shutdown());
        EXPECT_EQ(engine->syncedUnitProperties.Count(), 0);
        // An index that was valid a moment ago gives null after Shutdown, so no lookup can return
        // a definition from the emptied table.
        EXPECT_EQ(engine->GetSyncedProperty(1), nullptr);
    }
}

TEST_F(GameEngineUnits, UnitsSeeThePlayersUnitInPlayAndTheEnginesSettings)
{
    RegisterGameClasses();
    plat::SetRawCommandLine("Talvor.exe");
    KClient client;
    engine->client = &client;
    ASSERT_TRUE(engine->Init());
    plat::SetRawCommandLine(nullptr);
    KUnit* unit = engine->SpawnUnit(5, 0, 0, 0, 0, 0);
    KGeom lootMarker;
    engine->lootEffect = &lootMarker;
    KUnitAction attackLoop;
    engine->attackLoopAction = &attackLoop;
    // These settings change after Init, so the environment has to reflect the engine's present
    // values and not a copy taken when it started.
    engine->serverFloats[GSF_LandDmgSpeed] = 14;
    engine->forceValidDist = 2.5f;
    SetClientState(CS_InGame, true);
    GetInGameState().playerUnit = unit;
    SetClientState(CS_SelectChar, true);
    // Set again while character selection is current, so the null player below is due to the state
    // check and not to an empty field.
    GetInGameState().playerUnit = unit;
    EXPECT_FALSE(GetUnitEnvironment().playStateCurrent);
    EXPECT_EQ(GetUnitEnvironment().playerUnit, nullptr);
    EXPECT_FALSE(unit->IsLocalPlayer());

    SetClientState(CS_InGame, true);
    // Entering play empties the model, so the player's unit comes after.
    GetInGameState().playerUnit = unit;
    const UnitEnvironment& environment = GetUnitEnvironment();
    EXPECT_TRUE(environment.playStateCurrent);
    EXPECT_EQ(environment.playerUnit, unit);
    EXPECT_EQ(environment.attackLoopAction, &attackLoop);
    EXPECT_EQ(environment.landDamageSpeed, 14.0f);
    EXPECT_EQ(environment.forceValidDist, 2.5f);
    EXPECT_EQ(environment.itemLevelEffects, &engine->itemLevelEffects);
    EXPECT_TRUE(bool(environment.sendLandDamage));
    EXPECT_TRUE(bool(environment.sendBoothQuery));
    BoothInfo booth;
    booth.ownerId = 5;
    GetInGameState().booths.Push(booth);
    ASSERT_TRUE(bool(environment.removeBooth));
    // The callback takes the owner's unit id, here 5, and removes that owner's booth from the play
    // state's list.
    environment.removeBooth(5);
    EXPECT_TRUE(GetInGameState().booths.IsEmpty());
    EXPECT_EQ(environment.lootEffect, &lootMarker);
    // The marker is a local variable of this test, so the engine gives up its address before
    // Shutdown.
    engine->lootEffect = nullptr;
    EXPECT_TRUE(unit->IsLocalPlayer());
    GetInGameState().playerUnit = nullptr;
    engine->Shutdown();
    EXPECT_EQ(GetUnitEnvironment().attackLoopAction, nullptr);
}

namespace {

// The game engine's own connection, keyed through the main configuration,
// talking to the loopback game server.
class GameEngineUnitsOnTheWire : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        previousSockets = plat::InstallSockets(std::make_unique<plat::PosixSockets>());
        // One set of keys goes both into the configuration file that the engine reads and to the
        // server; with different sets the two ends could not understand each other.
        keys = RandomNetKeys(0x299);
        LoadMainConfig(WriteNetConfig(folder, keys).c_str());
        server = std::make_unique<loopback::LoopbackGameServer>(keys);
        // Listening comes before Connect, which needs the port the server reports.
        server->listen();
        RegisterGameClasses();
        engine = std::make_unique<KGameEngine>();
        engine->client = &client;
        plat::SetRawCommandLine("Talvor.exe");
        ASSERT_TRUE(engine->Init());
        ASSERT_TRUE(engine->connection.Connect("127.0.0.1", server->port(), true));
        ASSERT_TRUE(server->waitForClient());
    }
    // Entering play clears the server's GAF flags first, one word at a time.
    void ExpectGafCleared()
    {
        // Each word is its own message 20, made of a one-byte word number and a four-byte zero.
        // Call this ahead of a test's own expectations, since these messages go out on entering
        // play, before anything the test triggers.
        for (uint8_t word = 0; word < kGafWords; ++word)
            server->expect(20).u8(word).u32(0);
    }
    void TearDown() override
    {
        GetInGameState().playerUnit = nullptr;
        // TearDown also runs when an ASSERT in SetUp fails, so the engine may be missing or not
        // registered; Shutdown is then skipped.
        if (engine && GetGameEngine() == engine.get())
            engine->Shutdown();
        engine.reset();
        server.reset();
        plat::SetRawCommandLine(nullptr);
        FreeConfigCache();
        // Restored after the engine and the server are gone, as both were created while the
        // replacement socket layer was installed.
        plat::InstallSockets(std::move(previousSockets));
        GameCoreTest::TearDown();
    }

    std::unique_ptr<plat::SocketLayer> previousSockets;
    TempFolder folder;
    NetKeys keys;
    KClient client;
    std::unique_ptr<loopback::LoopbackGameServer> server;
    std::unique_ptr<KGameEngine> engine;
};

} // namespace

TEST_F(GameEngineUnitsOnTheWire, AHardLandingOfThePlayersUnitSendsItsSpeedAsSixteenBits)
{
    KUnit* player = engine->SpawnUnit(5, 0, 0, 0, 0, 0);
    KUnit* other = engine->SpawnUnit(6, 0, 0, 0, 0, 0);
    engine->serverFloats[GSF_LandDmgSpeed] = 14;
    SetClientState(CS_InGame, true);
    GetInGameState().playerUnit = player;

    // Another unit's landing and a landing at exactly the limit send nothing.
    other->OnLanded(0, 0, -300);
    // The limit of 14 is itself harmless: a report needs a speed above it. The next two landings
    // qualify, and -1000.75 is sent as 1000, its sign and fraction dropped.
    player->OnLanded(0, 0, -14);
    player->OnLanded(3, 4, -15);
    player->OnLanded(0, 0, -1000.75f);
    engine->connection.Tick(0);
    ExpectGafCleared();
    server->expect(299).u16(15);
    server->expect(299).u16(1000);
    // The expectations above would not notice a surplus message, so the frames are counted as
    // well. The id is the first two bytes, low one first: 299 is 2B 01. The size check keeps
    // shorter bodies from being read past their end.
    int landings = 0;
    for (const loopback::ClientFrame& frame : server->received())
        landings += frame.body.size() >= 2 && (frame.body[0] | frame.body[1] << 8) == 299;
    EXPECT_EQ(landings, 2) << server->log();
}

TEST_F(GameEngineUnitsOnTheWire, AnOpenedBoothAsksForItsContentsByTheWholeUnitId)
{
    // The id has its top bit set and four different bytes, so a shortened or reordered id would
    // not match what the server expects.
    KUnit* seller = engine->SpawnUnit(0x81020304u, 0, 0, 0, 0, 0);
    SetClientState(CS_InGame, true);
    seller->UpdateBoothQuery(false);
    seller->UpdateBoothQuery(true);
    engine->connection.Tick(0);
    ExpectGafCleared();
    server->expect(1213).u32(0x81020304u);
    // Counting shows that just one of the two calls sent a query, the one with true. 1213 arrives
    // as the bytes BD 04.
    int queries = 0;
    for (const loopback::ClientFrame& frame : server->received())
        queries += frame.body.size() >= 2 && (frame.body[0] | frame.body[1] << 8) == 1213;
    EXPECT_EQ(queries, 1) << server->log();
}
