// The actor viewer in a real level: entry, the edit and aim units, the
// wheel, movement keys, the orbit, picking the gizmo, the camera shake,
// console words, action and particle packages and the name sort.

#include "ActorViewerTesting.h"

#include "CharacterCreationTables.h"
#include "KParticleSys.h"
#include "KUnitAction.h"

#include <filesystem>

namespace {

// Starts from stale values, a distance of 3 and a leftover particle index, to prove that entry
// resets them instead of building on them.
TEST_F(ActorEditorStateTest, EnterSetsUpTheCameraLevelListsAndInterface)
{
    UseViewerConfig();
    engine->actionPgkDefs.Push(KString("act01"));
    client.fov = 60;
    state.camDistance = 3;
    state.refParticleIndices.Push(7);

    state.Enter();

    EXPECT_EQ(host.level, level) << "the named level is the current one";
    EXPECT_TRUE(level->enableDayUpdate);
    EXPECT_EQ(level->streamLocation.z, 10.0f);
    EXPECT_EQ(engine->camLocation.z, 400.0f);
    // The yaw is kept unwrapped: 32768 + 40960 = 73728, which is more than the 65536 units of a
    // full turn.
    EXPECT_EQ(engine->camRotation.yaw, 32768 + 5 * 8192);
    // The frames recorded below are drawn with a field of view of 90, yet the client's own value
    // must still be 60 after entry.
    EXPECT_EQ(client.fov, 60.0f);
    EXPECT_EQ(state.camDistance, 10.0f);
    EXPECT_EQ(state.camSpeed, 4.0f);
    EXPECT_TRUE(state.refParticleIndices.IsEmpty());
    EXPECT_EQ(state.axisMeshPaths[0], "pkg.arrow");
    ASSERT_EQ(state.actionPackageNames.Count(), 1);
    EXPECT_EQ(state.actionPackageNames[0], "act01");
    ASSERT_EQ(state.particlePackageNames.Count(), 5);
    EXPECT_EQ(state.particlePackageNames[4], "particle06");
    // Entry draws five frames before it presents. Only these kinds of calls are compared, so other
    // recorded calls may come in between without failing the test.
    const std::vector<std::string> frames(5, "DrawFrame fov 90");
    std::vector<std::string> expected { "SetMaxLoadSize 0" };
    expected.insert(expected.end(), frames.begin(), frames.end());
    expected.push_back("Present");
    std::vector<std::string> seen;
    for (const std::string& call : Recorded()) {
        // A result of 0 from rfind with start 0 means the text begins with that word, whatever
        // arguments follow it.
        if (call.rfind("SetMaxLoadSize", 0) == 0 || call.rfind("DrawFrame", 0) == 0 || call == "Present")
            seen.push_back(call);
    }
    EXPECT_EQ(seen, expected);
    // Loading the interface has to be the last recorded call, after the frames and the present.
    EXPECT_EQ(Recorded().back(), "LoadInterfaceFile ui/ActorEditor.xml 0");
}

// Creates a unit, disturbs its rotation and the camera, then creates again to see what is reset
// and what is reused.
TEST_F(ActorEditorStateTest, CreatingTwiceMovesTheSameUnitAndHidesTheGizmo)
{
    Display(0);
    Display(5);
    engine->camLocation = { 0, 0, 50 };
    engine->camRotation = { 0, 0, 0 };
    EXPECT_TRUE(state.Exec("createActor 5"));
    KUnit* unit = state.editUnit;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->unitId, 0u);
    // The camera stands at x 0 with yaw 0, so a unit placed 10 units in front of it lands at x 10.
    EXPECT_NEAR(unit->location.x, 10.0f, 0.01f);
    EXPECT_EQ(unit->GetFloat(FHP), 999.0f);
    EXPECT_EQ(unit->GetInt(IDisplayID), 5);
    EXPECT_EQ(unit->scale.x, 2.0f);
    EXPECT_EQ(state.editUnitRecord.displayId, 5);
    EXPECT_EQ(state.editUnitRecord.marker, 1);
    // The displays are kept in the order they were made, so index 1 is the one with id 5.
    EXPECT_EQ(state.editDisplay, &*displays[1]);
    ASSERT_EQ(state.pickableActors.Count(), 4);
    for (KActor* axis : state.gizmo.axes)
        ASSERT_NE(axis, nullptr);
    EXPECT_STREQ(state.gizmo.axes[2]->GetLocalName(), "Aix_Z_Con");
    EXPECT_EQ(state.gizmo.axes[0]->rotation.yaw, 32768);
    EXPECT_EQ(ViewerEvents(), (IntEventList { { CLGE_EUnitPropUpdate, {} } }));

    state.OnKey(18, 1);   // Alt shows the handles
    EXPECT_FALSE(state.gizmo.axes[1]->_isHide);
    unit->rotation = { 0, 5000, 0 };
    // 16384 is a quarter turn, so "in front of the camera" now means along y. The unit should move
    // from x 10 to y 10 and lose the yaw of 5000 set above.
    engine->camRotation = { 0, 16384, 0 };
    // An unknown display falls back to display 0 but keeps the id asked for.
    EXPECT_TRUE(state.Exec("createActor 77"));
    EXPECT_EQ(state.editUnit, unit);
    EXPECT_NEAR(unit->location.y, 10.0f, 0.01f);
    EXPECT_EQ(unit->rotation.yaw, 0);
    EXPECT_EQ(state.orbitRotation.yaw, 0);
    EXPECT_TRUE(state.gizmo.axes[1]->_isHide);
    EXPECT_NEAR(state.gizmo.location.y, 10.0f, 0.01f);
    // Still four after the second creation: the reused unit and handles must not be listed twice.
    EXPECT_EQ(state.pickableActors.Count(), 4);
    EXPECT_EQ(unit->GetInt(IDisplayID), 77);
    EXPECT_EQ(state.editDisplay, &*displays[0]);
    // The moved unit stays registered in the engine under its id of 0.
    EXPECT_EQ(engine->FindUnit(0), unit);
}

TEST_F(ActorEditorStateTest, TheAimUnitNeedsTheEditUnitAndLeavesItsRecordAlone)
{
    Display(0);
    // The aim unit below uses display 0, so any record value that changes from this display's
    // outfit would show up in the edit unit's checks.
    Display(3).default_sec = KName::FromText("body01");
    CreateUEInfo* outfit = NewRecord<CreateUEInfo>();
    outfit->dispId = 3;
    outfit->hand = 4;
    outfit->foot = 5;
    outfit->body = 6;
    CreateUEMap.setLastWins(3, outfit);
    // Exec answers true because it knows the word, even though no aim unit can be made without an
    // edit unit.
    EXPECT_TRUE(state.Exec("createAimActor 3"));
    EXPECT_EQ(state.aimUnit, nullptr);
    ASSERT_TRUE(state.Exec("createActor 3"));
    EXPECT_EQ(state.editUnitRecord.bodyItem, 6);
    EXPECT_EQ(state.editUnitRecord.handItem, 4);
    EXPECT_EQ(state.editUnitRecord.footItem, 5);
    state.editUnit->rotation = { 0, 0, 0 };
    const float x = state.editUnit->location.x;
    // Clears the events from creating the edit unit, so the check further down covers the aim unit
    // alone.
    FiredGameEvents().clear();
    EXPECT_TRUE(state.Exec("createAimActor 0"));
    ASSERT_NE(state.aimUnit, nullptr);
    EXPECT_EQ(state.aimUnit->unitId, 1u);
    // With the edit unit's rotation at zero, the aim unit stands 10 units further along x.
    EXPECT_NEAR(state.aimUnit->location.x, x + 10, 0.01f);
    EXPECT_EQ(state.aimUnit->GetInt(IDisplayID), 0);
    EXPECT_EQ(state.editUnitRecord.displayId, 3);
    EXPECT_EQ(state.editUnitRecord.bodyItem, 6) << "the aim unit's undress is not the edit unit's";
    EXPECT_TRUE(ViewerEvents().empty());
    // The aim unit does not become pickable, so the count is the same as with the edit unit alone.
    EXPECT_EQ(state.pickableActors.Count(), 4);
}

TEST_F(ActorEditorStateTest, TheWheelStepsTheDistanceBetweenItsBounds)
{
    // Each notch takes off 0.5 from a start of 10. Exactly 1 is still allowed, but the next step
    // would reach 0.5 and gives 1.05 instead, where the distance then stays.
    const float ups[] = { 9.5f, 9, 8.5f, 8, 7.5f, 7, 6.5f, 6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1.5f, 1, 1.05f, 1.05f };
    for (float expected : ups) {
        state.OnKey(236, 1);
        EXPECT_FLOAT_EQ(state.camDistance, expected);
    }
    const struct {
        float from, to;
    } downs[] = { { 1.05f, 1.55f }, { 9, 9.5f }, { 9.5f, 10 }, { 9.7f, 10 }, { 12, 10 } };
    for (const auto& step : downs) {
        state.camDistance = step.from;
        state.OnKey(237, 1);
        EXPECT_FLOAT_EQ(state.camDistance, step.to) << "from " << step.from;
    }
}

// The second argument of OnKey is 1 for a press and 3 for a release. The key codes are the
// letters' own: 87 W, 68 D, 65 A and 83 S.
TEST_F(ActorEditorStateTest, MovementKeysMoveTheUnitAndTheCameraAndReleasesStopOnlyTheUnit)
{
    Display(0);
    engine->camRotation = { 0, 0, 0 };
    engine->camLocation = { 0, 0, 50 };
    // Without a unit the keys fly the camera.
    state.OnKey(87, 1);
    // At yaw 0 forward is +x and right is +y, and one press moves the camera 4 units.
    EXPECT_NEAR(engine->camLocation.x, 4, 0.01f);
    state.OnKey(68, 1);
    EXPECT_NEAR(engine->camLocation.y, 4, 0.01f);
    EXPECT_EQ(client.keyDown[68], true);
    state.OnKey(68, 3);
    EXPECT_EQ(client.keyDown[68], false);

    ASSERT_TRUE(state.Exec("createActor 0"));
    KUnit* unit = state.editUnit;
    // Puts the camera back at the origin, so the same step of 4 can be checked again with a unit
    // present.
    engine->camLocation = { 0, 0, 50 };
    state.OnKey(87, 1);
    EXPECT_TRUE(unit->moveBits & kMoveForward);
    EXPECT_NEAR(engine->camLocation.x, 4, 0.01f);
    state.OnKey(87, 3);
    EXPECT_FALSE(unit->moveBits & kMoveForward);
    EXPECT_NEAR(engine->camLocation.x, 4, 0.01f) << "a release leaves the camera";
    state.OnKey(65, 1);
    EXPECT_TRUE(unit->moveBits & kMoveLeft);
    // A moves the camera to y -4, while x keeps the 4 from the earlier W.
    EXPECT_NEAR(engine->camLocation.y, -4, 0.01f);
    state.OnKey(65, 3);
    EXPECT_FALSE(unit->moveBits & kMoveLeft);

    EXPECT_TRUE(state.Exec("camFree TRUE"));
    EXPECT_TRUE(state.freeCamera);
    state.OnKey(83, 1);
    EXPECT_FALSE(unit->moveBits & kMoveBackward) << "a free camera leaves the unit";
    // S takes the camera back from x 4 to 0 although the unit does not move.
    EXPECT_NEAR(engine->camLocation.x, 0, 0.01f);
    // The next tick puts the camera back behind the unit.
    state.Tick(0);
    const KVector behind = engine->camLocation;
    // The unit faces along x, so behind it means 12.5 less in x and the same y.
    EXPECT_NEAR(behind.x, unit->location.x - 12.5f, 0.01f);
    EXPECT_NEAR(behind.y, unit->location.y, 0.01f);
    EXPECT_EQ(engine->camRotation.yaw, 0);
}

TEST_F(ActorEditorStateTest, TheRightButtonOrbitsTwiceAsFastAndTurnsTheUnit)
{
    Display(0);
    ASSERT_TRUE(state.Exec("createActor 0"));
    state.orbitRotation = { 0, 0, 0 };
    state.OnMouseMove(10, 0);
    EXPECT_EQ(state.orbitRotation.yaw, 0) << "no button, no orbit";
    state.OnKey(1, 1);
    state.OnMouseMove(10, 5);
    // With button 1 held, a move of (10, 5) adds 4 yaw units per step across and 2 pitch units per
    // step down: 40 and 10.
    EXPECT_EQ(state.orbitRotation.yaw, 40);
    EXPECT_EQ(state.orbitRotation.pitch, 10);
    // Read before button 2 goes down, to show that orbiting with button 1 left the unit's yaw at
    // 0.
    const int32_t unitYaw = state.editUnit->rotation.yaw;
    state.OnKey(1, 3);
    state.OnKey(2, 1);
    state.OnMouseMove(10, 5);
    // Button 2 doubles the rates, so the same move adds 80 and 20 to what was there: 40 + 80 = 120
    // and 10 + 20 = 30.
    EXPECT_EQ(state.orbitRotation.yaw, 120);
    EXPECT_EQ(state.orbitRotation.pitch, 30);
    EXPECT_EQ(unitYaw, 0);
    EXPECT_EQ(state.editUnit->baseYaw, 120) << "the unit turns to the orbit";
    // The camera looks at the unit from the orbit.
    const KVector& at = state.editUnit->location;
    const KVector& camera = engine->camLocation;
    const float dx = at.x - camera.x, dy = at.y - camera.y, dz = at.z - camera.z;
    // Only the length of the offset is checked, since the orbit's yaw and pitch spread it over all
    // three axes.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 12.5f, 0.05f);
}

TEST_F(ActorEditorStateTest, WithoutAUnitTheMouseTurnsAndLiftsTheCamera)
{
    engine->camRotation = { 0, 0, 0 };
    engine->camLocation = { 0, 0, 50 };
    state.OnKey(1, 1);
    state.OnMouseMove(2, 1);
    // Without a unit button 1 turns the camera by 100 units per step on both axes, so (2, 1) gives
    // 200 and 100.
    EXPECT_EQ(engine->camRotation.yaw, 200);
    EXPECT_EQ(engine->camRotation.pitch, 100);
    state.OnKey(1, 3);
    state.OnKey(2, 1);
    state.OnMouseMove(2, 4);
    // Button 2 raises the camera from 50 to 52 and leaves the yaw at the 200 reached before.
    EXPECT_EQ(engine->camLocation.z, 52.0f);
    EXPECT_EQ(engine->camRotation.yaw, 200);
}

TEST_F(ActorEditorStateTest, AltPicksAHandleUnderTheCursorAndDrawsItsBox)
{
    Display(0);
    engine->camLocation = { 0, 0, 50 };
    engine->camRotation = { 0, 0, 0 };
    ASSERT_TRUE(state.Exec("createActor 0"));
    KActor* handle = state.gizmo.axes[1];
    // Gives the handle a small known size at normal scale. UpdateTransform has to follow, so that
    // the pick sees these values and not the old ones.
    handle->bcRadius = 1;
    handle->bcHeight = 1;
    handle->scale = { 1, 1, 1 };
    handle->glow = { 1, 1, 1, 1 };
    handle->UpdateTransform();
    EXPECT_EQ(handle->skipLineCheck, 1) << "other line checks pass the handles";
    state.OnKey(18, 1);
    client.aim = handle->location;
    state.Tick(0);
    EXPECT_EQ(state.pickedActor, handle);
    // The handle's glow was set to an alpha of 1 above; picking it brings that to 0.
    EXPECT_EQ(handle->glow.a, 0.0f);
    // The flag reads 1 again after the pick, so the handle stays out of other line checks.
    EXPECT_EQ(handle->skipLineCheck, 1);

    state.OnKey(18, 3);
    // Aims far away from the handle. With Alt released the tick must keep the old pick, and with
    // Alt pressed the same aim must clear it.
    client.aim = { -300, -300, 0 };
    state.Tick(0);
    EXPECT_EQ(state.pickedActor, handle) << "the pick changes only while Alt is held";
    state.OnKey(18, 1);
    state.Tick(0);
    EXPECT_EQ(state.pickedActor, nullptr);
}

TEST_F(ActorEditorStateTest, TheShakeWaitsThenShakesForItsLifeThenStops)
{
    engine->camLocation = { 0, 0, 50 };
    engine->camRotation = { 0, 0, 0 };
    // The wait of 0.3 uses up two steps of 0.2, and the 0.1 left over is not taken from the life.
    // The third step is the first to shake and brings the life from 0.5 to 0.3.
    state.shake = { .intensity = 2, .life = 0.5f, .wait = 0.3f };
    state.UpdateCameraShake(0.2f);
    state.UpdateCameraShake(0.2f);
    EXPECT_EQ(engine->camLocation.z, 50.0f) << "still while it waits";
    EXPECT_EQ(engine->camRotation.yaw, 0);
    EXPECT_FLOAT_EQ(state.shake.life, 0.5f);
    state.UpdateCameraShake(0.2f);
    EXPECT_EQ(state.shake.wait, 0.0f);
    EXPECT_FLOAT_EQ(state.shake.life, 0.3f);
    // Combining the angles with OR gives a nonzero result if at least one of them moved, because
    // the random turn may leave a single axis at 0.
    EXPECT_NE(engine->camRotation.pitch | engine->camRotation.yaw | engine->camRotation.roll, 0);
    EXPECT_LE(std::abs(engine->camLocation.x), 2.0f);
    EXPECT_LE(std::abs(engine->camRotation.yaw), 800);
    state.UpdateCameraShake(0.2f);
    EXPECT_GT(state.shake.life, 0.0f);
    // Taken after the fourth step, with about 0.1 of life left. The fifth step uses that up and
    // must end the shake without moving the camera from here.
    const KVector before = engine->camLocation;
    const KRotator turned = engine->camRotation;
    state.UpdateCameraShake(0.2f);
    EXPECT_EQ(state.shake.life, 0.0f);
    EXPECT_EQ(state.shake.intensity, 0.0f);
    EXPECT_EQ(engine->camLocation.x, before.x) << "the last step does not shake";
    EXPECT_EQ(engine->camRotation.yaw, turned.yaw);
}

// The viewer hands no key to its bindings; it only empties them.
TEST_F(ActorEditorStateTest, EntryAndExitEmptyTheKeyBindings)
{
    UseViewerConfig();
    for (bool entering : { true, false }) {
        // Leaves a binding, a held key and a changed selfKey behind. Entry and exit must clear the
        // first two, while selfKey keeps its value.
        state.hotkeys.CreateBinding(KString("Jump"), KString(""), 0, 0);
        state.hotkeys.keyDown[IK_J] = 1;
        state.hotkeys.selfKey = IK_Alt;
        if (entering)
            state.Enter();
        else
            state.Leave();
        EXPECT_EQ(state.hotkeys.GetBindingCount(), 0) << entering;
        EXPECT_FALSE(state.hotkeys.IsAnyKeyDown()) << entering;
        EXPECT_EQ(state.hotkeys.selfKey, IK_Alt) << entering;
    }
}

TEST_F(ActorEditorStateTest, ConsoleWordsAreHandledEvenWithoutTheirArguments)
{
    Display(0);
    // The handled column says whether Exec knows the word, not whether it did anything. Words are
    // matched with regard to case, so CAMSPEED is refused.
    const struct {
        const char* line;
        bool handled;
    } lines[] = { { "camspeed 7.5", true }, { "camspeed", true }, { "unitspeed 3", true }, { "createActor", true },
                  { "createAimActor", true }, { "go", true }, { "attack", true }, { "camFree maybe", true },
                  { "CAMSPEED 2", false }, { "walk", false }, { "", false } };
    for (const auto& line : lines)
        EXPECT_EQ(state.Exec(line.line), line.handled) << line.line;
    // The bare "camspeed" came after "camspeed 7.5" and must not have reset the speed.
    EXPECT_EQ(state.camSpeed, 7.5f);
    EXPECT_FALSE(state.freeCamera);
    // "createActor" without an id is handled, but makes no unit.
    EXPECT_EQ(state.editUnit, nullptr);

    ASSERT_TRUE(state.Exec("createActor 0"));
    EXPECT_TRUE(state.Exec("unitspeed 3.25"));
    EXPECT_EQ(state.editUnit->walkSpeedS, 3.25f);
    EXPECT_TRUE(state.Exec("unitspeed"));
    EXPECT_EQ(state.editUnit->walkSpeedS, 3.25f);
}

TEST_F(ActorEditorStateTest, SortingByNameOrdersTheFullNamesBytewise)
{
    // The last test of order is the name with bytes above 127: it sorts at the end only if bytes
    // are compared as unsigned. "a10" comes before "a2" because '1' is less than '2'.
    const char* names[] = { "m", "b", "Z", "a2", "a10", "q", "c", "x", "\xB0\xA1", "k", "a", "e", "d", "y", "f" };
    std::vector<KObject*> objects;
    for (const char* name : names)
        objects.push_back(Make<KGeom>(name, &package));
    SortObjectsByName(objects.data(), int32_t(objects.size()));
    std::vector<std::string> sorted;
    for (KObject* object : objects)
        sorted.push_back(object->GetLocalName());
    EXPECT_EQ(sorted, (std::vector<std::string> { "Z", "a", "a10", "a2", "b", "c", "d", "e", "f", "k", "m", "q", "x",
                                                  "y", "\xB0\xA1" }));
    // Comparing an object with itself answers 1, not 0, so a result of 1 does not prove that the
    // names differ.
    EXPECT_EQ(CompareObjectNames(objects[0], objects[0]), 1);
    EXPECT_EQ(CompareObjectNames(objects[0], objects[1]), -1);
    // An empty list may come with a null pointer and must be accepted.
    SortObjectsByName(nullptr, 0);
}

TEST_F(ActorEditorStateTest, TheReferenceFilterListsMatchingParticlesAndAlwaysReports)
{
    for (const char* name : { "fire_big", "smoke", "Fire_small", "fire_small" })
        state.particleSystems.Push(Make<KParticleSys>(name, &package));
    state.SetRefParticlesName("fire");
    // Matches fire_big at 0 and fire_small at 3. Fire_small at 2 is left out because case counts.
    EXPECT_EQ(state.refParticleIndices.Count(), 2);
    EXPECT_EQ(state.refParticleIndices[0], 0);
    EXPECT_EQ(state.refParticleIndices[1], 3);
    // The filter looks at the full name with its package, so "pkg.s" finds smoke alone.
    state.SetRefParticlesName("pkg.s");
    EXPECT_EQ(state.refParticleIndices.Count(), 1);
    FiredGameEvents().clear();
    state.SetRefParticlesName("");
    // An empty filter lists nothing rather than everything, and the event below is still sent.
    EXPECT_TRUE(state.refParticleIndices.IsEmpty());
    EXPECT_EQ(state.refParticlesName, "");
    EXPECT_EQ(ViewerEvents(), (IntEventList { { CLGE_EUnitRefNameUpdate, {} } }));
}

TEST_F(ActorEditorStateTest, PackagesThatCannotBeOpenedLeaveEmptyLists)
{
    state.RefreshActions("no_such_actions");
    EXPECT_EQ(state.actionPackage, nullptr);
    EXPECT_TRUE(state.unitActions.IsEmpty());
    // A name that could not be opened is not added to the list of packages.
    EXPECT_TRUE(state.actionPackageNames.IsEmpty());
    EXPECT_EQ(ViewerEvents(), (IntEventList { { CLGE_EUnitActionsUpdate, {} } }));
    // With no package open, saving must simply return.
    state.SaveActionPackage();

    state.GetPackageObjects("no_such_objects");
    // The failed lookup still leaves an entry in the cache, an empty one, so Find does not answer
    // null.
    const KArray<KObject*>* cached = state.packageObjectCache.Find("no_such_objects");
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->IsEmpty());

    state.RefreshParticles();
    // The five particle package names are listed even though none of them yields a particle
    // system.
    EXPECT_EQ(state.particlePackageNames.Count(), 5);
    EXPECT_TRUE(state.particleSystems.IsEmpty());
}

TEST_F(ActorEditorStateTest, PlayedActionsShakeTheViewerCameraWhileItIsCurrent)
{
    // The game's hooks carry the viewer's shake to the units.
    RegisterGameClasses();
    Display(0);
    auto* action = Make<KUnitAction>("swing", &package);
    action->anims.Push(KName::FromText("cast"));
    action->shakeIntensity = 3;
    action->shakeLife = 2;
    action->shakeWaitTime = 1;
    ASSERT_TRUE(state.Exec("createActor 0"));
    state.currentAction = action;
    EXPECT_TRUE(state.Exec("go"));
    // Playing the action works outside the current state, but its shake must not reach this
    // viewer.
    EXPECT_EQ(state.shake.life, 0.0f) << "not the current state";

    UseViewerConfig();
    ReplaceClientState(CS_ActorEditor, &state);
    ASSERT_TRUE(SetClientState(CS_ActorEditor, true));
    ASSERT_EQ(CurrentActorEditor(), &state);
    // The unit is created again after entering the state, and only then is the action played a
    // second time.
    ASSERT_TRUE(state.Exec("createActor 0"));
    state.currentAction = action;
    EXPECT_TRUE(state.Exec("go"));
    // The three values come straight from the action's shake fields set above.
    EXPECT_EQ(state.shake.intensity, 3.0f);
    EXPECT_EQ(state.shake.life, 2.0f);
    EXPECT_EQ(state.shake.wait, 1.0f);
}

} // namespace

TEST_F(ActorEditorStateTest, ActionPackagesOpenSortedRememberTheirNameAndSave)
{
    // A global shared with other tests, so it is cleared again at the end.
    PkgRootDir = folder.Path().c_str();
    KPackage* actions = CreatePackage("acts", "");
    ASSERT_NE(actions, nullptr);
    for (const char* name : { "swing_b", "Zed", "aa" })
        ASSERT_NE(CreateObject(&KUnitAction::StaticClass(), name, nullptr, actions), nullptr) << name;
    // An object of another class in the same package: the action list must skip it, while the
    // object cache must count it.
    ASSERT_NE(CreateObject(&KGeom::StaticClass(), "mesh", nullptr, actions), nullptr);
    state.actionPackageNames.Push(KString("acts"));

    // Differs from "acts" only in case, so it must find the open package and not add a second name
    // to the list.
    state.RefreshActions("ACTS");
    EXPECT_EQ(state.actionPackage, actions);
    std::vector<std::string> names;
    for (KUnitAction* action : state.unitActions)
        names.push_back(action->GetLocalName());
    EXPECT_EQ(names, (std::vector<std::string> { "Zed", "aa", "swing_b" }));
    FiredGameEvents().clear();
    state.RefreshActions("");
    EXPECT_EQ(state.unitActions.Count(), 3) << "the open package again";
    EXPECT_EQ(state.actionPackageNames.Count(), 1);
    EXPECT_EQ(ViewerEvents(), (IntEventList { { CLGE_EUnitActionsUpdate, {} } }));

    // A new package's file is first written by its save.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("acts")));
    state.SaveActionPackage();
    ASSERT_TRUE(std::filesystem::exists(folder.Path("acts")));
    EXPECT_GT(std::filesystem::file_size(folder.Path("acts")), 0u);

    state.GetPackageObjects("acts");
    const KArray<KObject*>* cached = state.packageObjectCache.Find("acts");
    ASSERT_NE(cached, nullptr);
    // Three actions and the mesh.
    EXPECT_EQ(cached->Count(), 4);

    // The state is left before the package closes, while the objects its lists point to still
    // exist.
    state.Leave();
    ClosePackage(actions);
    PkgRootDir.Clear();
}

TEST_F(ActorEditorStateTest, ThePickedActorsBoxIsDrawnInRedInWorldSpace)
{
    RecordingDrawInterface draw;
    state.DrawCanvas(&draw);
    EXPECT_TRUE(draw.Calls().IsEmpty()) << "nothing picked, nothing drawn";

    KActor* actor = Make<KActor>(nullptr, &package);
    // Each axis has a different half size, so the box is not a cube.
    actor->boundBox = { { -1, -2, -3 }, { 1, 2, 3 } };
    actor->UpdateTransform();
    state.pickedActor = actor;
    state.DrawCanvas(&draw);
    const RecordedCall* lines = nullptr;
    for (const RecordedCall& call : draw.Calls()) {
        if (call.text.Find("drawLineList") == 0)
            lines = &call;
    }
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->text, "drawLineList 24") << "twelve edges";
    // Twelve edges with two ends each make 24 vertices. The recorded array holds raw bytes, so its
    // count is compared in bytes.
    ASSERT_EQ(lines->vertices.Count(), int32_t(24 * sizeof(KLineVertex)));
    const auto* vertices = reinterpret_cast<const KLineVertex*>(&lines->vertices[0]);
    for (int32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(vertices[i].r, 1.0f);
        EXPECT_EQ(vertices[i].g, 0.0f);
        EXPECT_EQ(vertices[i].a, 1.0f);
    }
    // The transform must be set before any line is drawn, so it has to be the first recorded call.
    EXPECT_EQ(draw.Calls()[0].text.Find("SetTransform 0"), 0) << draw.Calls()[0].text.Text();
}
