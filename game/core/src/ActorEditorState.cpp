/*
 * Runs a viewer in which one unit stands in a loaded level and the camera circles it. Enter loads
 * the tables, level and interface; Exec and other callers then create the edit unit, give it a
 * display and play actions on it. Mouse and wheel input change only the orbit angles and distance
 * while an edit unit exists, and Tick derives the camera from them before adding any shake. A set
 * of three axis handles is created with the unit, and both can be picked with the cursor. The
 * action, particle and package lists are kept for the interface, which is told of several changes
 * through game events.
 */
#include "ActorEditorState.h"

#include "AuthState.h"
#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "GameSeams.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KLineBatch.h"
#include "KMaterial.h"
#include "KMatrix.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParse.h"
#include "KParticleSys.h"
#include "KRenderDevice.h"
#include "KRenderInterface.h"
#include "KUnit.h"
#include "KUnitAction.h"
#include "LineCheckResult.h"
#include "SceneActors.h"
#include "UnitDispTable.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Codes compared with the key argument of OnKey; kViewerAlt is also polled in Tick through
// IsKeyDown.
constexpr int32_t kViewerLeftMouse = 1;
constexpr int32_t kViewerRightMouse = 2;
constexpr int32_t kViewerSpace = 32;
constexpr int32_t kViewerAlt = 18;
constexpr int32_t kViewerKeyA = 65;
constexpr int32_t kViewerKeyD = 68;
constexpr int32_t kViewerKeyS = 83;
constexpr int32_t kViewerKeyW = 87;
constexpr int32_t kViewerWheelUp = 236;
constexpr int32_t kViewerWheelDown = 237;
// Values of OnKey's action argument. Any value other than kViewerPress marks the key as up in the
// client's key table.
constexpr int32_t kViewerPress = 1;
constexpr int32_t kViewerRelease = 3;
// Viewer units are never dead.
constexpr float kViewerUnitHp = 999.0f;
constexpr float kViewerOrbitFactor = 1.25f;
// Measured on the clock of TheEngine->time.
constexpr float kViewerStreamInterval = 10.0f;
constexpr float kViewerPickReach = 100000.0f;
constexpr int32_t kViewerWarmUpFrames = 5;
// An eighth of a full turn of 65536, so with a field of view of 90 degrees neighbouring warm-up
// frames overlap by half.
constexpr int32_t kViewerWarmUpTurn = 8192;
constexpr float kViewerWarmUpFov = 90.0f;
constexpr int32_t kViewerChargeLayer = 1;
constexpr int32_t kViewerOnceLayer = 3;
// Ranges of at most this many elements are sorted by selection.
constexpr int32_t kViewerSortSmall = 8;
constexpr int32_t kViewerWorldTransform = 0;

// The view direction of a rotation.
KVector ViewDirection(int32_t pitch, int32_t yaw)
{
    // A positive pitch looks down and yaw 0 looks along +x. Yaw 16384 gives about (0, 1, 0), and
    // pitch 16384 gives about (0, 0, -1).
    const float cosPitch = LookupCos(pitch);
    return { cosPitch * LookupCos(yaw), cosPitch * LookupSin(yaw), -LookupSin(pitch) };
}

KVector Scaled(const KVector& v, float factor)
{
    return { v.x * factor, v.y * factor, v.z * factor };
}

KVector Plus(const KVector& a, const KVector& b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}

KVector Minus(const KVector& a, const KVector& b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

// The rotation that looks from one point at another, roll 0.
KRotator AimAt(const KVector& from, const KVector& to)
{
    const KVector v = Minus(to, from);
    const double flat = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
    KRotator aim {};
    // The sign of z is turned to match ViewDirection, where looking down is positive. From (0, 0,
    // 10) to (10, 0, 0) the flat distance is 10 and the drop 10, so the pitch is about 8192, an
    // eighth of a turn. With both points on one vertical line the pitch is a quarter turn and the
    // yaw has no meaning.
    aim.pitch = int32_t(std::atan2(-double(v.z), flat) * kRadiansTo16Bit);
    aim.yaw = int32_t(std::atan2(double(v.y), double(v.x)) * kRadiansTo16Bit);
    aim.roll = 0;
    return aim;
}

// Null without a game engine or when the engine spawns nothing; callers must check. The unit
// belongs to the engine and goes away through RemoveViewerUnit.
KUnit* SpawnViewerUnit(uint32_t id, const KVector& at)
{
    KGameEngine* engine = GetGameEngine();
    KUnit* unit = engine ? engine->SpawnUnit(id, at.x, at.y, at.z, 0, 0) : nullptr;
    if (!unit)
        return nullptr;
    unit->physicMode = PPM_None;
    unit->isCPUShadow = true;
    unit->transparency = 0;
    unit->fadeInTime = 0;
    unit->SetFloat(FHP, kViewerUnitHp);
    return unit;
}

// Takes the pointer by reference and nulls it even when the engine is gone, so a second call does
// nothing.
void RemoveViewerUnit(KUnit*& unit)
{
    if (unit) {
        if (KGameEngine* engine = GetGameEngine())
            engine->RemoveUnit(unit);
    }
    unit = nullptr;
}

// Every object of the package when it opens with all objects loaded; false
// when it cannot be opened.
bool LoadedPackageObjects(const KString& name, KArray<KObject*>& objects)
{
    // Emptied before the open, so a failure leaves an empty list and not the objects of the
    // package read before; RefreshParticles reuses one array for all its packages.
    objects.Empty();
    KPackage* package = OpenPackage(name.Text(), true);
    if (!package)
        return false;
    package->GetObjects(objects);
    return true;
}

void SelectionSortByName(KObject** objects, int32_t count)
{
    // After each pass the largest remaining name sits at end, so the tail is already sorted. With
    // a count of 0 or 1 the loop does not run and objects may be null.
    for (int32_t end = count - 1; end > 0; --end) {
        int32_t largest = 0;
        for (int32_t i = 1; i <= end; ++i) {
            if (CompareObjectNames(objects[i], objects[largest]) > 0)
                largest = i;
        }
        std::swap(objects[largest], objects[end]);
    }
}

template <typename T>
void SortArrayByName(KArray<T*>& objects)
{
    // The sort works on base pointers, so the elements are copied into a KObject* array, sorted
    // there and cast back. The cast is valid because every pointer in plain came from a T*.
    static_assert(sizeof(T*) == sizeof(KObject*));
    KArray<KObject*> plain;
    for (T* object : objects)
        plain.Push(object);
    // An empty array has no element 0 to take the address of, so null is passed with a count of 0.
    SortObjectsByName(plain.IsEmpty() ? nullptr : &plain[0], plain.Count());
    for (int32_t i = 0; i < plain.Count(); ++i)
        objects[i] = static_cast<T*>(plain[i]);
}

} // namespace

int32_t CompareObjectNames(const KObject* a, const KObject* b)
{
    // Never returns 0: equal names give 1. The partition in SortObjectsByName therefore leaves
    // names equal to the pivot on its right, and the order among equal names is not kept.
    return strcmp(a->name.Text(), b->name.Text()) < 0 ? -1 : 1;
}

void SortObjectsByName(KObject** objects, int32_t count)
{
    while (count > kViewerSortSmall) {
        // The middle element becomes the pivot, so a list that is already in order splits into
        // halves instead of losing one element per round.
        std::swap(objects[0], objects[count / 2]);
        KObject* pivot = objects[0];
        // While the loop runs, objects[1..last] are less than the pivot and objects[last + 1..i -
        // 1] are not.
        int32_t last = 0;
        for (int32_t i = 1; i < count; ++i) {
            if (CompareObjectNames(objects[i], pivot) < 0)
                std::swap(objects[++last], objects[i]);
        }
        // Puts the pivot in its final place at last; both sides leave it out from here on, so
        // every round gets shorter.
        std::swap(objects[0], objects[last]);
        // The smaller side by recursion, the larger by the loop.
        if (last < count - last - 1) {
            // Recursing into the smaller side keeps the depth to about log2 of count. With count
            // 20 and last 5, the 5 on the left are sorted by the call and the loop goes on with
            // the 14 after the pivot.
            SortObjectsByName(objects, last);
            objects += last + 1;
            count -= last + 1;
        } else {
            SortObjectsByName(objects + last + 1, count - last - 1);
            count = last;
        }
    }
    // At most eight elements are left here, possibly none.
    SelectionSortByName(objects, count);
}

ActorEditorState* CurrentActorEditor()
{
    // Null while another state is current, so callers outside the viewer can use the result as
    // their test.
    return IsClientState(CS_ActorEditor) ? dynamic_cast<ActorEditorState*>(GetCurrentClientState()) : nullptr;
}

// Overwrites the axes slots without destroying what they hold, so call it only on an empty gizmo.
// CreateEditUnit does so only when it spawns a new edit unit, and Leave destroys both together.
void AxisGizmo::Create(const KVector& at, const KString (&meshPaths)[kAxes])
{
    // A yaw of 32768 is half a turn, so the x and y handles face backwards while z keeps its own
    // direction.
    static const KRotator turns[kAxes] = { { 0, 32768, 0 }, { 0, 32768, 0 }, { 0, 0, 0 } };
    static const char* const names[kAxes] = { "Aix_X_Con", "Aix_Y_Con", "Aix_Z_Con" };
    // Remembered even without a level, because MoveTo compares against it.
    location = at;
    KLevel* level = SceneLevel();
    if (!level)
        return;
    for (int32_t i = 0; i < kAxes; ++i) {
        KActor* actor = level->SpawnActor(&KActor::StaticClass(), names[i], at, turns[i], true, false);
        axes[i] = actor;
        // A failed spawn leaves a null slot. The other methods allow for that, and the remaining
        // axes are still made.
        if (!actor)
            continue;
        actor->isCPUShadow = false;
        actor->transparency = 0;
        // Keeps the handle out of line checks; PickActor lifts this for the length of its own
        // check.
        actor->skipLineCheck = 1;
        KGeom* mesh = meshPaths[i].IsEmpty() ? nullptr : Cast<KGeom>(FindObjectByPath(meshPaths[i].Text()));
        if (mesh) {
            actor->SetGeomInLevel(mesh, false);
            actor->UpdateTransform();
        }
    }
}

void AxisGizmo::MoveTo(const KVector& at)
{
    // An exact comparison is enough: it only saves moving the actors when the same place is passed
    // again.
    if (at.x == location.x && at.y == location.y && at.z == location.z)
        return;
    location = at;
    for (KActor* actor : axes) {
        if (actor)
            PlaceSceneActor(*actor, at, actor->rotation);
    }
}

void AxisGizmo::Show(bool visible)
{
    // All or none: with one handle missing, the visibility of the others is left alone.
    if (!axes[0] || !axes[1] || !axes[2])
        return;
    for (KActor* actor : axes)
        actor->_isHide = !visible;
}

void AxisGizmo::Destroy()
{
    // By reference, so that the slot itself is nulled. An actor that is no longer in a level is
    // just forgotten.
    for (KActor*& actor : axes) {
        if (actor && actor->level)
            actor->level->DestroyActor(actor, true);
        actor = nullptr;
    }
}

ActorEditorState::ActorEditorState()
{
    // Starting values; Enter passes these same strings to GetConfigString to be filled from the
    // ActorEditor section.
    axisMeshPaths[0] = "editor.AxisX";
    axisMeshPaths[1] = "editor.AxisY";
    axisMeshPaths[2] = "editor.AxisZ";
}

void ActorEditorState::Enter()
{
    KGameEngine* engine = GetGameEngine();
    // The tables are needed by SetUnitDisplay. They are loaded here only if an earlier state has
    // not done so.
    if (engine && !engine->tablesLoaded) {
        engine->LoadUi("Auth.xml");
        engine->LoadGameTables();
    }
    camSpeed = 4;
    // Also the largest distance the wheel can reach in OnKey.
    camDistance = 10;
    leftButtonHeld = rightButtonHeld = false;
    freeCamera = false;
    refParticlesName = "";
    refParticleIndices.Empty();
    static const char* const axisKeys[AxisGizmo::kAxes] = { "AxisMeshX", "AxisMeshY", "AxisMeshZ" };
    for (int32_t i = 0; i < AxisGizmo::kAxes; ++i)
        GetConfigString("ActorEditor", axisKeys[i], axisMeshPaths[i]);

    KClient* client = SceneClient();
    if (client && client->renderDevice)
        client->renderDevice->SetMaxLoadSize(0);

    KString levelName;
    GetConfigString("Zenthor", "Level", levelName);
    if (TheEngine)
        TheEngine->LoadLevel(levelName.Text());
    if (KLevel* level = SceneLevel()) {
        level->enableDayUpdate = true;
        level->UpdateStreaming({ 0, 0, 10 }, true);
        level->Tick(0.1f);
    }

    if (engine) {
        engine->camLocation = { 0, 0, 400 };
        engine->camRotation = { 0, 32768, 0 };
    }
    if (client) {
        // Draws five frames, each an eighth of a turn further on, with a 90 degree view, then puts
        // the client's own field of view back. The yaw runs from 32768 to 73728 and stays there,
        // which is the same direction as 8192.
        const float savedFov = client->fov;
        client->fov = kViewerWarmUpFov;
        for (int32_t i = 0; i < kViewerWarmUpFrames; ++i) {
            if (engine)
                engine->camRotation.yaw += kViewerWarmUpTurn;
            client->DrawFrame();
        }
        if (client->renderDevice)
            client->renderDevice->Present();
        client->fov = savedFov;
    }

    // These hold pointers and cached results from an earlier stay in this state, so they must be
    // empty before new units are made.
    pickableActors.Empty();
    hotkeys.Clear();
    packageObjectCache.Clear();
    // Only the items are reset here; SetUnitDisplay writes the display id, hair, head, profession
    // and marker.
    editUnitRecord.handItem = editUnitRecord.footItem = editUnitRecord.bodyItem = 0;
    editUnitRecord.hatItem = editUnitRecord.leftTool = editUnitRecord.rightTool = 0;
    editUnitRecord.backItem = editUnitRecord.mouthItem = editUnitRecord.glassItem = 0;
    actionPackage = nullptr;
    actionPackageNames.Empty();
    if (engine) {
        // A copy, because RefreshActions adds the names of further packages and the engine's own
        // list must not grow with it.
        for (const KString& name : engine->actionPgkDefs)
            actionPackageNames.Push(name);
    }
    // Comes before the interface is loaded, so that scripts reading the particle lists as they
    // start find them filled.
    RefreshParticles();
    if (engine)
        engine->LoadUi("ActorEditor.xml");
}

void ActorEditorState::Leave()
{
    RemoveViewerUnit(editUnit);
    RemoveViewerUnit(aimUnit);
    gizmo.Destroy();
    // May point at a unit or handle removed just above, and DrawCanvas would go on using it, so it
    // has to be cleared together with them.
    pickedActor = nullptr;
    editDisplay = nullptr;
    currentAction = nullptr;
    pickableActors.Empty();
    hotkeys.Clear();
    unitActions.Empty();
    refParticlesName = "";
    refParticleIndices.Empty();
    particlePackageNames.Empty();
    particleSystems.Empty();
    packageObjectCache.Clear();
    actionPackageNames.Empty();
    actionPackage = nullptr;
    UnloadInterface();
}

bool ActorEditorState::Exec(const char* line)
{
    // A known keyword counts as handled even when its value cannot be read; false means that no
    // keyword matched.
    const char* cursor = line;
    if (ParseKeyword(&cursor, "camspeed")) {
        ParseFloat(&cursor, camSpeed);
        return true;
    }
    if (ParseKeyword(&cursor, "camFree")) {
        ParseBool(&cursor, freeCamera);
        return true;
    }
    if (ParseKeyword(&cursor, "unitspeed")) {
        // Read into a local first, so that a bad number leaves the unit's speed as it was.
        float speed = 0;
        if (ParseFloat(&cursor, speed) && editUnit)
            editUnit->walkSpeedS = speed;
        return true;
    }
    int32_t displayId = 0;
    if (ParseKeyword(&cursor, "createActor")) {
        if (ParseInt(&cursor, displayId))
            CreateEditUnit(displayId);
        return true;
    }
    if (ParseKeyword(&cursor, "createAimActor")) {
        if (ParseInt(&cursor, displayId))
            CreateAimUnit(displayId);
        return true;
    }
    if (ParseKeyword(&cursor, "go")) {
        PlayAction(false);
        return true;
    }
    if (ParseKeyword(&cursor, "attack")) {
        PlayAttack();
        return true;
    }
    return false;
}

void ActorEditorState::Tick(float dt)
{
    KLevel* level = SceneLevel();
    if (TheEngine) {
        const double now = TheEngine->time;
        // A negative value means that no time has been noted yet; the first tick only starts the
        // clock, as Enter has already streamed the level.
        if (lastStreamTime < 0)
            lastStreamTime = now;
        else if (now - lastStreamTime > kViewerStreamInterval) {
            if (KGameEngine* engine = GetGameEngine(); engine && level)
                level->UpdateStreaming(engine->camLocation, false);
            // Noted whether or not there was a level to stream, so the next attempt waits a full
            // interval. Noted at 100, it comes in the first tick after 110.
            lastStreamTime = now;
        }
    }
    KClient* client = SceneClient();
    // Polled every tick, so while Alt is held the pick follows the cursor without further key
    // events.
    if (client && client->IsKeyDown(kViewerAlt))
        PickActor();
    // Must come before the shake: it computes the camera afresh from the orbit and would wipe out
    // an offset added earlier. For the same reason the shake does not build up from tick to tick
    // while an edit unit exists.
    FollowEditUnit();
    UpdateCameraShake(dt);
}

void ActorEditorState::PlaceOrbitCamera()
{
    KGameEngine* engine = GetGameEngine();
    if (!engine || !editUnit)
        return;
    const KVector target = editUnit->location;
    const KVector along = ViewDirection(orbitRotation.pitch, orbitRotation.yaw);
    // Steps back from the unit against the view direction. With orbit pitch and yaw 0 and
    // camDistance 10, the camera is 12.5 below the unit's x and at the same y and z.
    engine->camLocation = Minus(target, Scaled(along, kViewerOrbitFactor * camDistance));
    // Worked out from the two positions rather than copied from orbitRotation, so the camera's
    // pitch stays within a quarter turn even when the orbit angle has run past it.
    engine->camRotation = AimAt(engine->camLocation, target);
}

void ActorEditorState::FollowEditUnit()
{
    PlaceOrbitCamera();
}

void ActorEditorState::UpdateCameraShake(float frameTime)
{
    // The delay runs out before the shake's life starts to count. A tick that uses up the delay
    // still returns, and the time left over is dropped: a wait of 0.05 with a frame of 0.1 starts
    // the shake at the next call.
    if (shake.wait > 0) {
        shake.wait -= frameTime;
        return;
    }
    shake.wait = 0;
    shake.life -= frameTime;
    // Also the normal way out when nothing shakes: life falls below 0 and is set back to 0 at each
    // call.
    if (shake.life <= 0) {
        shake.life = 0;
        shake.intensity = 0;
        return;
    }
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    // A fresh random angle for each use, so the six offsets are independent and each factor lies
    // between -1 and 1.
    const auto swing = [](bool sine) {
        const double r = 100.0 * KRand();
        return sine ? std::sin(r) : std::cos(r);
    };
    // The strength stays the same until life runs out. An intensity of 1 turns the view by up to
    // 400 units, about 2.2 degrees, and moves it by up to 1 along each axis.
    const double turn = double(shake.intensity) * 400.0;
    KRotator& rotation = engine->camRotation;
    rotation.pitch = int32_t(rotation.pitch + swing(true) * turn);
    rotation.yaw = int32_t(rotation.yaw + swing(false) * turn);
    rotation.roll = int32_t(rotation.roll + swing(false) * turn);
    KVector& location = engine->camLocation;
    location.x = float(location.x + swing(true) * shake.intensity);
    location.y = float(location.y + swing(false) * shake.intensity);
    location.z = float(location.z + swing(false) * shake.intensity);
}

void ActorEditorState::OnMouseMove(float dx, float dy)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    // Without a unit there is nothing to circle: the left button turns the camera where it stands
    // and the right one raises or lowers it.
    if (!editUnit) {
        if (leftButtonHeld) {
            engine->camRotation.pitch = int32_t(float(engine->camRotation.pitch) + dy * 100);
            engine->camRotation.yaw = int32_t(float(engine->camRotation.yaw) + dx * 100);
        }
        if (rightButtonHeld)
            engine->camLocation.z += dy * 0.5f;
        return;
    }
    if (!leftButtonHeld && !rightButtonHeld)
        return;
    // Changes the orbit angles, not the camera's rotation, because PlaceOrbitCamera overwrites the
    // latter. Yaw moves at twice the rate of pitch.
    const auto orbitStep = [&] {
        orbitRotation.pitch = int32_t(float(orbitRotation.pitch) + dy * engine->camRotScale);
        orbitRotation.yaw = int32_t(float(orbitRotation.yaw) + dx * engine->camRotScale * 2);
        PlaceOrbitCamera();
    };
    orbitStep();
    if (!rightButtonHeld)
        return;
    // A drag with the right button takes the step a second time and so turns twice as far as one
    // with the left. With camRotScale 10 and dx 3, the yaw changes by 60 for the left button and
    // 120 for the right.
    orbitStep();
    // The right button also turns the unit, or its mount when it rides one, to look the way the
    // camera does.
    if (KUnit* mover = editUnit->GetMountOrSelf())
        mover->SetFacing(orbitRotation.pitch, orbitRotation.yaw, orbitRotation.roll);
}

void ActorEditorState::OnKey(int32_t key, int32_t action)
{
    KClient* client = SceneClient();
    // Recorded before the engine is looked up, so the key table stays right without one; the range
    // test guards the array index.
    if (client && key >= 0 && key < kKeyDownCount)
        client->keyDown[key] = action == kViewerPress;
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    const bool press = action == kViewerPress;
    const bool release = action == kViewerRelease;
    const KRotator& view = engine->camRotation;
    const float cosPitch = LookupCos(view.pitch);
    // The height is left out, so W and S move the camera level however far it looks up or down.
    KVector forward { cosPitch * LookupCos(view.yaw), cosPitch * LookupSin(view.yaw), 0 };
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    KVector side { 0, 0, 1 };
    if (length > 0) {
        // Brought back to length 1, since flattening shortens it. At a pitch of 60 degrees the
        // flat part is only 0.5 long, and a step would cover half of camSpeed.
        forward = Scaled(forward, 1 / length);
        // Forward turned by a quarter turn in the ground plane: (1, 0, 0) gives (0, 1, 0).
        side = { -forward.y, forward.x, 0 };
    } else {
        // A view straight up or down has no direction on the ground, so the movement keys go up
        // and down instead.
        forward = { 0, 0, 1 };
    }
    KUnit* mover = editUnit ? editUnit->GetMountOrSelf() : nullptr;
    KVector& camera = engine->camLocation;
    switch (key) {
    // Kept without a unit as well: the free camera turns with them.
    case kViewerLeftMouse:
        leftButtonHeld = press;
        break;
    case kViewerRightMouse:
        rightButtonHeld = press;
        break;
    case kViewerWheelUp:
        camDistance = camDistance > 1.05f ? camDistance - 0.5f : 1.05f;
        break;
    case kViewerWheelDown:
        // The test comes before the step: below 9.5 half a unit is added, which stays under 10,
        // and from 9.5 on the distance is set to 10.
        camDistance = camDistance < 9.5f ? camDistance + 0.5f : 10.0f;
        break;
    case kViewerKeyW:
    case kViewerKeyS: {
        const bool ahead = key == kViewerKeyW;
        // With an edit unit, letting go only stops its walk; the camera does not take another
        // step.
        if (editUnit && release) {
            if (mover)
                mover->StopForwardBack();
            break;
        }
        if (mover && !freeCamera) {
            if (ahead)
                mover->MoveForward();
            else
                mover->MoveBackward();
        }
        // While an edit unit exists, the next Tick puts the camera back on its orbit, so this step
        // lasts only without one.
        camera = ahead ? Plus(camera, Scaled(forward, camSpeed)) : Minus(camera, Scaled(forward, camSpeed));
        break;
    }
    case kViewerKeyA:
    case kViewerKeyD: {
        const bool right = key == kViewerKeyD;
        if (editUnit && release) {
            if (mover)
                mover->StopStrafe();
            break;
        }
        if (mover && !freeCamera) {
            if (right)
                mover->StrafeRight();
            else
                mover->StrafeLeft();
        }
        camera = right ? Plus(camera, Scaled(side, camSpeed)) : Minus(camera, Scaled(side, camSpeed));
        break;
    }
    case kViewerSpace:
        // The jump comes when the key is let go, so holding it down does not repeat it.
        if (mover && release)
            mover->Jump();
        break;
    case kViewerAlt:
        if (editUnit)
            gizmo.Show(true);
        break;
    default:
        break;
    }
}

void ActorEditorState::RegisterHandlers()
{
    // The viewer has no handlers of its own; its table is filled with those of the auth state.
    RegisterAuthHandlers(messageHandlers);
}

void ActorEditorState::PickActor()
{
    if (pickableActors.IsEmpty())
        return;
    // Cleared before the check, so pointing at nothing drops the earlier pick.
    pickedActor = nullptr;
    KClient* client = SceneClient();
    KLevel* level = SceneLevel();
    if (!client || !level)
        return;
    KVector origin {};
    KVector direction {};
    client->GetCursorRay(origin, direction);
    // The handles stay out of every other line check, so that nothing walks
    // or shoots into them; only the pick sees them.
    uint8_t kept[AxisGizmo::kAxes] {};
    // The old values are kept per axis and put back right after the check, since the handles must
    // be out of line checks again before anything else runs one.
    for (int32_t i = 0; i < AxisGizmo::kAxes; ++i) {
        if (KActor* axis = gizmo.axes[i]) {
            kept[i] = axis->skipLineCheck;
            axis->skipLineCheck = 0;
        }
    }
    LineCheckResult hits;
    level->LineCheckActors(origin, Plus(origin, Scaled(direction, kViewerPickReach)), { 0, 0, 0 }, editUnit,
                           nullptr, &hits);
    for (int32_t i = 0; i < AxisGizmo::kAxes; ++i) {
        if (KActor* axis = gizmo.axes[i])
            axis->skipLineCheck = kept[i];
    }
    // The times run along the ray, smaller being nearer, and a hit must lie below 1 to count.
    float best = 1.0f;
    for (const ActorHit& hit : hits.actorHits) {
        for (int32_t i = 0; i < hit.times.Count(); ++i) {
            const float time = hit.times[i];
            const KVector& normal = hit.normals[i];
            const float facing = normal.x * direction.x + normal.y * direction.y + normal.z * direction.z;
            // Passes over hits no nearer than the best so far, and those at the very start of the
            // ray whose surface faces away from the cursor. At time 0.005 a normal along the ray
            // is skipped, while one against it counts.
            if (time >= best || (time <= 0.01f && facing >= 0.01f))
                continue;
            best = time;
            if (pickableActors.IndexOf(hit.actor) >= 0)
                pickedActor = hit.actor;
        }
    }
    if (pickedActor)
        pickedActor->glow = { 0, 0, 0, 0 };
}

void ActorEditorState::DrawCanvas(KRenderInterface* drawInterface)
{
    if (!drawInterface || !pickedActor)
        return;
    // The box corners are already world positions, so a transform left over from earlier drawing
    // would shift them.
    drawInterface->SetTransform(kViewerWorldTransform, IdentityMatrix);
    KBox box {};
    pickedActor->GetBoundingBox(&box);
    KLineBatch lines(*drawInterface, false);
    lines.AddBox(box.min, box.max, { 1, 0, 0, 1 });
    lines.Flush(true);
}

void ActorEditorState::CreateEditUnit(int32_t displayId)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    // In front of the camera, camDistance along its view, so the unit appears where the user is
    // looking.
    const KVector at = Plus(engine->camLocation,
                            Scaled(ViewDirection(engine->camRotation.pitch, engine->camRotation.yaw), camDistance));
    // The unit is reused when there is one, which keeps the pointers in pickableActors valid and
    // the handles in use. Only its place and display change.
    if (editUnit) {
        PlaceSceneActor(*editUnit, at, { 0, 0, 0 });
        gizmo.MoveTo(at);
        gizmo.Show(false);
    } else {
        editUnit = SpawnViewerUnit(kEditUnitId, at);
        if (!editUnit)
            return;
        gizmo.Create(editUnit->location, axisMeshPaths);
        pickableActors.Push(editUnit);
        for (KActor* axis : gizmo.axes)
            pickableActors.Push(axis);
    }
    SetUnitDisplay(editUnit, displayId);
    // The orbit starts with the unit's own rotation, which puts the camera behind it, looking the
    // way it faces.
    orbitRotation = editUnit->rotation;
}

void ActorEditorState::CreateAimUnit(int32_t displayId)
{
    // The aim unit is placed 10 units in front of the edit unit, so it cannot exist before that
    // one. It is not added to pickableActors.
    if (!editUnit)
        return;
    const KVector at = Plus(editUnit->location,
                            Scaled(ViewDirection(editUnit->rotation.pitch, editUnit->rotation.yaw), 10));
    if (aimUnit)
        PlaceSceneActor(*aimUnit, at, { 0, 0, 0 });
    else
        aimUnit = SpawnViewerUnit(kAimUnitId, at);
    if (aimUnit)
        SetUnitDisplay(aimUnit, displayId);
}

void ActorEditorState::SetUnitDisplay(KUnit* unit, int32_t displayId)
{
    if (!unit)
        return;
    // An unknown id takes the looks of display 0, though IDisplayID keeps the id asked for. If
    // display 0 is missing too, that id is the only change.
    UnitDispInfo* display = FindUnitDispInfo(displayId);
    if (!display)
        display = FindUnitDispInfo(0);
    unit->SetInt(IDisplayID, displayId);
    if (!display)
        return;
    for (const DefaultSectionEntry& entry : display->defaultSections)
        unit->ResetSection(entry.section);
    unit->SetGeomInLevel(display->geom, false);
    unit->bcHeight = display->height;
    unit->bcRadius = display->radius;
    unit->scale = { display->scale, display->scale, display->scale };
    // Without one in the display, the unit keeps the attack loop it had.
    if (display->attackLoopAction)
        unit->SetAttackLoopAction(display->attackLoopAction);

    // Only the edit unit's dress is reported: the aim unit keeps its own.
    EditUnitRecord aimRecord;
    EditUnitRecord& record = unit == editUnit ? editUnitRecord : aimRecord;
    record.hairId = 0;
    record.headId = 0;
    // Taken from the first character entry whatever the display id is, cut to 8 bits; 0 when there
    // is no such entry.
    record.profession = CharInfoList.at(0) ? uint8_t(CharInfoList.at(0)->prof_id) : 0;
    record.marker = 1;
    // A named default section means a body put together from parts, which can wear an outfit;
    // without one the model is complete and every equipment slot is cleared.
    if (display->default_sec != KName()) {
        unit->SetMeshPart(0, display->default_sec);
        for (int32_t i = 0; i < unit->skins.Count(); ++i)
            unit->skins[i] = nullptr;
        // Slot 0 must exist before the default material is put there; a unit may come with no
        // skins at all.
        if (unit->skins.IsEmpty())
            unit->skins.Push(nullptr);
        unit->skins[0] = Cast<KMaterial>(display->default_mat);
        for (const DefaultSectionEntry& entry : display->defaultSections)
            unit->ResetSection(entry.section);
        unit->SetHairSection(0, false);
        unit->SetHeadSection(0, false);
        // Looked up by the id asked for, not by the fallback display, so an unknown id does not
        // get the outfit of display 0.
        if (const CreateUEInfo* outfit = FindCreateUEInfo(displayId)) {
            unit->SetEquipBody(uint32_t(outfit->body));
            unit->SetEquipHand(uint32_t(outfit->hand));
            unit->SetEquipFoot(uint32_t(outfit->foot));
            unit->SetEquipLItem(uint32_t(outfit->leftItem), 0, false);
            unit->SetEquipRItem(uint32_t(outfit->rightItem), 0, false);
            record.bodyItem = outfit->body;
            record.handItem = outfit->hand;
            record.footItem = outfit->foot;
            record.leftTool = outfit->leftItem;
            record.rightTool = outfit->rightItem;
        }
    } else {
        // A reused unit may still wear the items of its former display, so they are taken off both
        // here and in the record.
        unit->SetEquipBody(0);
        unit->SetEquipHand(0);
        unit->SetEquipFoot(0);
        unit->SetEquipLItem(0, 0, false);
        unit->SetEquipRItem(0, 0, false);
        record.handItem = record.footItem = record.bodyItem = 0;
        record.leftTool = record.rightTool = 0;
    }
    // Fired once the record and editDisplay hold the new values, because the event carries no data
    // and listeners have to read them from this state.
    if (unit == editUnit) {
        editUnitRecord.displayId = displayId;
        editDisplay = display;
        FireGameEvent(CLGE_EUnitPropUpdate, nullptr, 0);
    }
    unit->UpdateTransform();
    // Comes last, when the new height, radius and scale are set, so that the unit is put on the
    // floor at its new size.
    unit->SetLocationOnFloor(unit->location, unit->location, false);
}

void ActorEditorState::PlayAction(bool loop)
{
    if (!editUnit || !currentAction)
        return;
    // A tool action is started on the once layer even when a loop is asked for, so a looped one
    // runs on both layers.
    if (currentAction->IsA(&KToolAction::StaticClass()))
        editUnit->PlayAction(kViewerOnceLayer, currentAction, false);
    if (loop)
        editUnit->PlayAction(kViewerChargeLayer, currentAction, true);
    else
        editUnit->PlayAction(kViewerOnceLayer, currentAction, false);
}

void ActorEditorState::PlayAttack()
{
    KGameEngine* engine = GetGameEngine();
    // Plays the engine's attack action, so it works without a chosen currentAction.
    if (editUnit && engine)
        editUnit->PlayAction(kViewerOnceLayer, engine->attackAction, false);
}

void ActorEditorState::RefreshActions(const KString& packageName)
{
    unitActions.Empty();
    KString name = packageName;
    // An empty name reads the current package again, which picks up changes without the caller
    // having to know its name.
    if (actionPackage && name.IsEmpty())
        name = actionPackage->name;
    // A failed open also forgets the former package, so SaveActionPackage then does nothing.
    actionPackage = OpenPackage(name.Text(), true);
    if (actionPackage) {
        KArray<KObject*> objects;
        actionPackage->GetObjects(objects);
        for (KObject* object : objects) {
            if (KUnitAction* action = Cast<KUnitAction>(object))
                unitActions.Push(action);
        }
        SortArrayByName(unitActions);
        // Adds the name the package itself carries, and only once, so repeated refreshes do not
        // lengthen the list.
        if (actionPackageNames.IndexOf(actionPackage->name) < 0)
            actionPackageNames.Push(actionPackage->name);
    }
    // Fired after a failed open as well, so that the interface shows the now empty list.
    FireGameEvent(CLGE_EUnitActionsUpdate, nullptr, 0);
}

void ActorEditorState::SaveActionPackage()
{
    if (actionPackage)
        actionPackage->SavePackageFile();
}

void ActorEditorState::RefreshParticles()
{
    static const char* const packages[] = { "particle", "particle01", "particle04", "particle05", "particle06" };
    particlePackageNames.Empty();
    particleSystems.Empty();
    for (const char* name : packages)
        particlePackageNames.Push(KString(name));
    KArray<KObject*> objects;
    for (const KString& name : particlePackageNames) {
        // A package that cannot be opened adds no systems, but its name stays in
        // particlePackageNames.
        if (!LoadedPackageObjects(name, objects))
            continue;
        for (KObject* object : objects) {
            if (KParticleSys* system = Cast<KParticleSys>(object))
                particleSystems.Push(system);
        }
    }
    // One order across all packages. refParticleIndices are positions in this array, so filling it
    // again makes indices found earlier meaningless.
    SortArrayByName(particleSystems);
}

void ActorEditorState::SetRefParticlesName(const KString& name)
{
    refParticlesName = name;
    refParticleIndices.Empty();
    // Tested because strstr finds an empty string in every name; an empty filter is meant to
    // select nothing.
    if (!name.IsEmpty()) {
        for (int32_t i = 0; i < particleSystems.Count(); ++i) {
            // Matches anywhere in the name and minds case: "fire" finds "bigfire01" but not
            // "Fire01".
            if (strstr(particleSystems[i]->name.Text(), name.Text()))
                refParticleIndices.Push(i);
        }
    }
    FireGameEvent(CLGE_EUnitRefNameUpdate, nullptr, 0);
}

void ActorEditorState::GetPackageObjects(const KString& packageName)
{
    // Each name is read once; the list then stays as it is until Enter or Leave clears the cache.
    if (packageObjectCache.Find(packageName))
        return;
    KArray<KObject*> objects;
    LoadedPackageObjects(packageName, objects);
    // Stored even when the package could not be opened: the empty list keeps later calls from
    // trying again.
    packageObjectCache.FindOrAdd(packageName) = objects;
}
