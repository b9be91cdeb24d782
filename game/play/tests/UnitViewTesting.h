/*
 * Runs the message handlers against real actors in a small level and lets a test read back what
 * they did. A spawn or removal asked for by a handler reaches UnitMapServices, which carries it
 * out in the level and keeps the actor under its id. The fixture lends its level to those
 * services, so units have to be destroyed before the level is deleted. Units come in either
 * through a 935 body begun with AppearHead or through Spawn, which goes round the handlers and
 * therefore files and announces nothing.
 */
#pragma once
// The play state with units: a level of real KUnits behind a recording unit
// map, the classes registered, an engine and client (for hidePlayers and
// the dead view), and settable engine settings, state looks, wings and
// relation answers. Units are spawned by the handlers through the unit map
// or by the test with Spawn.

#include "HandlerCases.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KParticleSys.h"
#include "KPackage.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "LevelTesting.h"
#include "MadeObjects.h"
#include "TempFolder.h"
#include "UnitEnvironment.h"
#include "UnitPropertyDecode.h"

#include <filesystem>
#include <map>
#include <set>

// Answers the play state's questions from public fields that a test may change at any time. A key
// that was not put into one of the maps yields null, 0 or false, so a test sets only what it
// needs.
class UnitMapServices : public StubPlayServices {
public:
    KUnit* FindUnit(uint32_t unitId) const override
    {
        auto found = units.find(unitId);
        return found == units.end() ? nullptr : found->second;
    }
    KUnit* SpawnUnit(uint32_t unitId, float x, float y, float z, int32_t pitch, int32_t yaw) override
    {
        // A refused spawn leaves both the map and the counter as they were.
        if (!level || failSpawn)
            return nullptr;
        // Angles are cut to 16 bits, so -1 becomes 0xFFFF and 0x14000 becomes 0x4000; roll is
        // always 0.
        KActor* actor = level->SpawnActor(&KUnit::StaticClass(), nullptr, { x, y, z },
                                          { pitch & 0xFFFF, yaw & 0xFFFF, 0 }, true, true);
        KUnit* unit = CastToUnit(actor);
        if (!unit)
            return nullptr;
        unit->unitId = unitId;
        // A repeated id replaces the entry without destroying the earlier actor. The caller has to
        // remove that one first, or DestroyAll will no longer find it.
        units[unitId] = unit;
        ++spawned;
        return unit;
    }
    void RemoveUnit(KUnit* unit) override
    {
        // Written first, as the id is read from the unit that is about to be destroyed.
        trace.push_back("remove unit " + std::to_string(unit->unitId));
        // The entry is erased only if it still holds this very unit; a newer actor under the same
        // id stays mapped.
        if (units[unit->unitId] == unit)
            units.erase(unit->unitId);
        level->DestroyActor(unit, false);
    }
    // Cleans up without trace lines, unlike RemoveUnit. The spawn counter keeps its value.
    void DestroyAll()
    {
        for (auto& [id, unit] : units)
            level->DestroyActor(unit, false);
        units.clear();
    }
    float RunningTime() const override { return runningTime; }
    int32_t BossEntry() const override { return bossEntry; }
    KGeom* EffectGeom(PlayEffect which) const override
    {
        switch (which) {
        case PlayEffect::LevelUp: return levelUpEffect;
        case PlayEffect::Profession: return professionEffect;
        case PlayEffect::Mount: return mountEffect;
        case PlayEffect::MoveDestination: return moveDestEffect;
        case PlayEffect::AttackDamage: return attackDamageEffect;
        case PlayEffect::AttackCritical: return attackCriticalEffect;
        }
        return nullptr;
    }
    KGeom* SoulExtractEffect() const override { return soulExtractEffect; }
    float ChatInterval() const override { return chatInterval; }
    float CameraSetting(PlayCameraSetting which) const override
    {
        auto found = cameraSettings.find(which);
        return found == cameraSettings.end() ? 0.0f : found->second;
    }
    int32_t ServerInt(int32_t index) const override
    {
        auto found = serverInts.find(index);
        return found == serverInts.end() ? 0 : found->second;
    }
    float ServerFloat(int32_t index) const override
    {
        auto found = serverFloats.find(index);
        return found == serverFloats.end() ? 0.0f : found->second;
    }
    bool LineChangePending() const override { return lineChangePending; }
    bool IsKeyDown(int32_t key) const override { return key == heldKey; }
    bool IsInterBattle() const override { return interBattle; }
    int32_t MouseMoveBlockState() const override { return mouseMoveBlockState; }
    // The first comparison keeps the counter from falling below 0. With a budget of 1, the first
    // call answers true and leaves 0, and later calls answer false without counting down.
    bool TakeRequestBudget() override { return requestBudget > 0 && requestBudget-- > 0; }
    bool MayInteract(const KUnit* player, const KUnit* unit) const override { return player && unit && mayInteract; }
    bool MayHelp(const KUnit* player, const KUnit* unit) const override { return player && unit && mayHelp; }
    bool MayAttack(const KUnit* player, const KUnit* unit) const override
    {
        // Either the general switch or an entry for this one unit is enough, but both units must
        // be given.
        return player && unit && (mayAttack || attackable.count(unit->unitId));
    }
    KColor RelationColor(const KUnit* player, const KUnit* unit) const override { return relationColor; }
    KTexture* SelectionRingTexture() const override { return ringTexture; }
    float AutoSelectDistance() const override { return autoSelectDistance; }
    float AutoSelectTimeout() const override { return autoSelectTimeout; }
    KTexture* CursorTexture(PlayCursor which) const override
    {
        auto found = cursors.find(which);
        return found == cursors.end() ? nullptr : found->second;
    }
    KTexture* NpcFunctionCursor(int32_t function) const override
    {
        auto found = npcCursors.find(function);
        return found == npcCursors.end() ? nullptr : found->second;
    }
    float MoveSetting(PlayMoveSetting which) const override
    {
        auto found = moveSettings.find(which);
        return found == moveSettings.end() ? 0.0f : found->second;
    }
    const UnitStateLook* FindStateLook(int32_t stateId) const override
    {
        auto found = stateLooks.find(stateId);
        // Points into the map, so the look must stay there for as long as the caller uses the
        // pointer.
        return found == stateLooks.end() ? nullptr : &found->second;
    }
    PlayOverheadLook OverheadLook() const override { return overheadLook; }
    KTexture* NumberTexture(PlayNumberTexture which) const override
    {
        auto found = numberTextures.find(which);
        return found == numberTextures.end() ? nullptr : found->second;
    }
    KTexture* ForceMarkerIcon(int32_t profession) const override
    {
        auto found = forceIcons.find(profession);
        return found == forceIcons.end() ? nullptr : found->second;
    }
    bool FindWingsMount(int32_t wingsId, uint32_t& flyMountDisplay) const override
    {
        // For unknown wings the output argument keeps what the caller had in it.
        auto found = wings.find(wingsId);
        if (found == wings.end())
            return false;
        flyMountDisplay = found->second;
        return true;
    }

    int32_t mouseMoveBlockState { -1 };
    KLevel* level { nullptr };
    bool failSpawn { false };
    // Counts successful spawns and does not go down on removal, which lets a test notice a respawn
    // under the same id.
    int32_t spawned { 0 };
    // These pointers do not own the units; each one is released through the level's DestroyActor.
    std::map<uint32_t, KUnit*> units;
    float runningTime { 0 };
    int32_t bossEntry { 0 };
    KGeom* levelUpEffect { nullptr };
    KGeom* professionEffect { nullptr };
    KGeom* mountEffect { nullptr };
    KGeom* moveDestEffect { nullptr };
    KGeom* attackDamageEffect { nullptr };
    KGeom* attackCriticalEffect { nullptr };
    KGeom* soulExtractEffect { nullptr };
    float chatInterval { 0 };
    std::map<int32_t, int32_t> serverInts;
    std::map<int32_t, float> serverFloats;
    bool lineChangePending { false };
    // IsKeyDown compares with this one value, so no two keys can be held at once.
    int32_t heldKey { -1 };
    bool interBattle { false };
    // Large enough not to get in the way of ordinary tests; a test about the limit lowers it.
    int32_t requestBudget { 1000 };
    bool mayInteract { true };
    bool mayAttack { false };
    bool mayHelp { false };
    // Units the player may attack even while mayAttack is off.
    std::set<uint32_t> attackable;
    KColor relationColor { 1, 1, 1, 1 };
    KTexture* ringTexture { nullptr };
    float autoSelectDistance { 0 };
    float autoSelectTimeout { 0 };
    std::map<PlayCursor, KTexture*> cursors;
    std::map<int32_t, KTexture*> npcCursors;
    std::map<PlayMoveSetting, float> moveSettings;
    std::map<PlayCameraSetting, float> cameraSettings;
    std::map<int32_t, UnitStateLook> stateLooks;
    std::map<int32_t, uint32_t> wings;
    PlayOverheadLook overheadLook;
    std::map<PlayNumberTexture, KTexture*> numberTextures;
    std::map<int32_t, KTexture*> forceIcons;
};

// Builds the surroundings of a unit step by step and takes them down so that nothing is used after
// it is gone. Globals such as the engine and the unit environment are put back for the next test.
class UnitViewFixture : public PlayStateFixtureOf<UnitMapServices>, protected MadeObjects {
protected:
    void SetUp() override
    {
        // Comes first, because the level and the units made later are objects of these classes.
        RegisterLevelClasses(RegisterUnitClasses);
        previousFolder = std::filesystem::current_path();
        // Done before the log is opened, so that files with relative paths end up in the temporary
        // folder.
        std::filesystem::current_path(folder.Path());
        OpenLogFile();
        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        level = Make<KLevel>("KLEVEL", &levelPackage);
        // A failure ends SetUp here, before the services are given the level.
        ASSERT_TRUE(StartLevel(*level, 4, 100));
        engine.level = level;
        // The environment is global; a fresh one keeps settings of an earlier test out of this
        // one.
        GetUnitEnvironment() = UnitEnvironment {};
        services.level = level;
        SetOwnMoveSpeed(0);
        // The play state starts last, when engine, client and level are in place.
        PlayStateFixtureOf<UnitMapServices>::SetUp();
    }
    void TearDown() override
    {
        // The play state ends first, while the units it may still point to exist.
        PlayStateFixtureOf<UnitMapServices>::TearDown();
        // Needs services.level, which is cleared only on the next line.
        services.DestroyAll();
        services.level = nullptr;
        GetUnitEnvironment() = UnitEnvironment {};
        engine.level = nullptr;
        engine.client = nullptr;
        TheEngine = previousEngine;
        // Deletes the level too, so the engine and the services have let go of it above.
        DeleteMade();
        CloseLogFile();
        // Leaves the temporary folder before its TempFolder member is destroyed along with the
        // fixture.
        std::filesystem::current_path(previousFolder);
        ShutdownNames();
    }

    // A unit in view with these properties, not announced to the play state.
    KUnit* Spawn(uint32_t unitId, int32_t entry = 0, float hp = 100.0f)
    {
        KUnit* unit = services.SpawnUnit(unitId, 10, 10, 10, 0, 0);
        EXPECT_NE(unit, nullptr);
        // With the default entry 0 the unit passes for a player; the default hp keeps it from
        // counting as dead, as FHP 0 would.
        unit->SetInt(IEntry, entry);
        unit->SetFloat(FHP, hp);
        return unit;
    }
    // The play state entered with an own unit of that id.
    KUnit* EnterWithOwnUnit(uint32_t unitId)
    {
        InGameState& play = GetInGameState();
        play.Enter();
        // Set directly rather than through a 935 message, so nothing that goes with an arrival is
        // carried out.
        play.playerUnit = Spawn(unitId);
        // What entering has traced or sent is dropped, so a test sees only the effects of its own
        // messages.
        services.trace.clear();
        services.sent.clear();
        return play.playerUnit;
    }
    // The dead view shows in the client as a black and white picture.
    bool DeadView() const { return client.rendSetting.imgSetting.blackAndWhite; }
    // A particle geometry for effects.
    KGeom* Particles(const char* name)
    {
        auto* geom = Make<KParticleSys>(name, &package);
        geom->refCount = 1;
        return geom;
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
    KEngine engine;
    KEngine* previousEngine { nullptr };
    KClient client;
    KPackage levelPackage { "lvl" };
    KPackage package { "pkg" };
    KLevel* level { nullptr };
};

// The unit id the tests give the player's own unit.
inline constexpr uint32_t kOwnId = 7;

/// \name Bodies
// The wire indexes of the synced properties the tests use, counted by hand
// from the property list (not from the client's schema).
namespace wire_index {
// For message bodies only. The properties of the same name outside this namespace are what GetInt
// and SetInt take, so the two must not be exchanged. Index 261 is the last one accepted; 0 and 262
// stop a message.
constexpr uint16_t ILevel = 2, FExp = 3, IEvil = 4, IProfession = 5, FPK = 14, FHP = 33, FPhyHit_C = 45,
                   FSpeed_C = 91, IStateFlags = 119, IPStateFlags = 120, IEntry = 124, IDisplayID = 125,
                   ICurSel = 156, ICurPetOwnerGUID = 158, IWings = 162, IGuildGUID = 169, IASN_3 = 177,
                   INPCFlags0 = 206, INPCFlags1 = 207, IDefaultDlgID = 209, ITransPointID = 210, IPKState = 220,
                   IVIPLvl = 221, FGravity_C = 225, FRiseSpeed_C = 227, IMount = 245, IArenaCoinWeekly = 261;
}

// 935's head: id, position, pitch, yaw, the standing movement form (forward
// and side states 2: none).
inline loopback::BodyWriter AppearHead(uint32_t unitId, uint8_t forwardState = 2, uint8_t sideState = 2)
{
    loopback::BodyWriter body(935);
    // The caller still has to append the u16 count of values, even when it is 0. Pitch and yaw
    // differ so that a mix-up of the two is noticed.
    body.u32(unitId).f32(10).f32(20).f32(5).u16(0x100).u16(0x4000).u8(0).u8(forwardState).u8(sideState);
    return body;
}
