/*
 * Lets the user walk through a level with a spawned pawn, watched by a camera that trails behind
 * it. Init loads the configured level and spawns the pawn, and the input handlers then steer that
 * pawn. Mouse movement changes only camRotation, cameraDistance and the pawn's facing; Tick turns
 * these into a camera position and pulls the camera in when something blocks the view. Exec offers
 * text commands for the pawn and leaves unknown ones to KController.
 */
#include "KTestController.h"

#include "EditorKeys.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEditorState.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KParse.h"
#include "KPawn.h"
#include "KSkelMesh.h"
#include "LineCheckResult.h"

K_IMPLEMENT_CLASS(KTestController, "D3D9RDev", nullptr)

namespace {

// Where a walk starts when the editor's camera is at the origin.
constexpr KVector kTestStart { 3243, 377, 80 };
// An eighth of a turn, about 45 degrees, in engine angle units.
constexpr int32_t kTestStartPitch = 8192;
constexpr float kMaxCameraDistance = 10.0f;
// Used twice: as the height of the pawn's cylinder and as the distance its mesh is lowered.
constexpr float kPawnHalfHeight = 0.85f;
constexpr float kPawnRadius = 0.25f;
// The camera looks at the pawn's chest.
constexpr float kTargetHeight = 0.7f;
// Just short of a quarter turn (16384), so the view cannot tip over the vertical.
constexpr int32_t kMaxCameraPitch = 16380;

} // namespace

// Answers true even without a level or a pawn. testPawn may therefore stay null, and the other
// methods have to allow for that.
bool KTestController::Init()
{
    KController::Init();
    // The pawn is spawned here, so the point is kept before the camera is moved back from it.
    KVector start = camLocation;
    if (camLocation.x == 0 && camLocation.y == 0 && camLocation.z == 0) {
        camLocation = start = kTestStart;
        camRotation.pitch = kTestStartPitch;
    }
    cameraDistance = kMaxCameraDistance;
    // Ten units back along the view, which leaves the camera looking at the start point.
    camLocation = camLocation - ScaleVector(EditorForward(camRotation), cameraDistance);

    KString levelName;
    GetConfigString("Zenthor", "Level", levelName);
    if (TheEngine)
        TheEngine->LoadLevel(levelName.Text());
    if (!level)
        return true;
    // Streaming is updated around the camera before the pawn is spawned and set on the floor.
    level->UpdateStreaming(camLocation, true);

    testPawn = Cast<KPawn>(level->SpawnActor(&KPawn::StaticClass(), nullptr, start, { 0, 0, 0 }, true, true));
    if (!testPawn)
        return true;
    testPawn->useBCylinder = true;
    testPawn->bcHeight = kPawnHalfHeight;
    testPawn->bcRadius = kPawnRadius;
    // A model with its origin at the feet then stands on the bottom of a cylinder centred on the
    // pawn's location.
    if (KSkelMesh* mesh = testPawn->geom ? testPawn->geom->AsSkelMesh() : nullptr)
        mesh->offset.z = -kPawnHalfHeight;
    testPawn->physicMode = PPM_Falling;
    // Both pairs begin with the pawn's own values, so Shift makes no difference while the pairs
    // are equal.
    walkSpeed = fastWalkSpeed = testPawn->walkSpeedS;
    walkRate = fastWalkRate = testPawn->walkAnimRate;
    testPawn->SetLocationOnFloor(testPawn->location, testPawn->location, false);
    return true;
}

// Places the camera twice: before the base tick, so that it runs with a camera behind the pawn,
// and again afterwards from wherever the pawn is by then.
void KTestController::Tick(float dt)
{
    if (!testPawn) {
        KController::Tick(dt);
        return;
    }
    const KVector forward = EditorForward(camRotation);
    camLocation = testPawn->location - ScaleVector(forward, cameraDistance);
    KController::Tick(dt);

    const KVector target = testPawn->location + KVector { 0, 0, kTargetHeight * testPawn->bcHeight };
    camLocation = target - ScaleVector(forward, cameraDistance);
    // At such a short distance the camera sits on the target and there is no line worth checking.
    // The negated comparison also stops on a NaN.
    if (!(cameraDistance > 0.1f) || !level)
        return;
    BlockingFilter blocking;
    LineCheckResult hits;
    if (!level->LineCheck(target, camLocation, {}, testPawn, &blocking, &hits, false))
        return;
    // The nearest hit in front of the camera; a touch at the start counts
    // only against a surface that faces away.
    const KVector away = NormalizedOr(camLocation - target, { 0, 0, 1 });
    // Hit times are fractions of the line from target to camera; 1 is its full length.
    float best = 1;
    // Keeps the smallest time that counts. With the camera 10 units away, the 0.01 limit covers
    // the first 0.1 units; a hit there counts only if its normal does not point along the line
    // towards the camera.
    auto consider = [&](const KArray<float>& times, const KArray<KVector>& normals) {
        for (int32_t i = 0; i < times.Count() && i < normals.Count(); ++i)
            if (times[i] < best && (times[i] > 0.01f || Dot(normals[i], away) < 0.01f))
                best = times[i];
    };
    for (const ActorHit& record : hits.actorHits)
        consider(record.times, record.normals);
    for (const TerrainHit& record : hits.terrainHits)
        consider(record.times, record.normals);
    // Stops a tenth short of the hit, to stay off the surface: a hit at 0.5 with a distance of 10
    // puts the camera 4.5 units from the target.
    camLocation = target - ScaleVector(forward, best * cameraDistance * 0.9f);
}

// The two buttons are tested separately, so holding both turns and zooms at once.
void KTestController::OnMouseMove(float dx, float dy)
{
    if (!client)
        return;
    if (client->IsKeyDown(EditorKey::LeftButton)) {
        // One unit of mouse movement is 100 angle units, so a dy of 10 tilts the view by about 5.5
        // degrees. Pitch is clamped, yaw is not.
        const int32_t pitch = int32_t(float(camRotation.pitch) + dy * 100.0f);
        camRotation.pitch = pitch < -kMaxCameraPitch ? -kMaxCameraPitch : (pitch > kMaxCameraPitch ? kMaxCameraPitch : pitch);
        camRotation.yaw = int32_t(float(camRotation.yaw) + dx * 100.0f);
        if (testPawn) {
            testPawn->TurnTo(camRotation.yaw);
            testPawn->SetMovePitch(camRotation.pitch);
        }
    }
    if (client->IsKeyDown(EditorKey::RightButton))
        cameraDistance = Clamp(cameraDistance + dy, 0, kMaxCameraDistance);
}

// Does not check testPawn; both callers do so first.
void KTestController::SetWalk(float speed, float rate)
{
    testPawn->walkSpeedS = speed;
    testPawn->walkAnimRate = rate;
    testPawn->moveChanged = 1;
}

void KTestController::OnKey(int32_t key, int32_t action)
{
    if (!testPawn)
        return;
    if (action == kKeyPress) {
        switch (key) {
        case EditorKey::Space: testPawn->Jump(); break;
        case EditorKey::W: testPawn->MoveForward(); break;
        case EditorKey::S: testPawn->MoveBackward(); break;
        case EditorKey::A: testPawn->StrafeLeft(); break;
        case EditorKey::D: testPawn->StrafeRight(); break;
        case EditorKey::E: testPawn->PlayActionAnim(KName::FromText("O_Attack_W02"), 0, 0, false); break;
        case EditorKey::J: testPawn->PlayActionAnim(KName::FromText("Dead"), 1, 1, false); break;
        case EditorKey::Q: testPawn->PlayActionAnim(KName::FromText("O_CombatIdle"), 0, 2, false); break;
        case EditorKey::K: testPawn->StopActionAnim(); break;
        default: break;
        }
    } else if (action == kKeyRelease) {
        switch (key) {
        // Ends the turning that a left drag started through TurnTo in OnMouseMove.
        case EditorKey::LeftButton: testPawn->StopTurn(); break;
        // Undoes the fast walk that OnKeyHeld sets while Shift is down.
        case EditorKey::Shift: SetWalk(walkSpeed, walkRate); break;
        case EditorKey::Space: testPawn->StopUp(); break;
        // Either key of a pair makes the same stop call, whether or not the other is still held.
        case EditorKey::A:
        case EditorKey::D: testPawn->StopStrafe(); break;
        case EditorKey::S:
        case EditorKey::W: testPawn->StopForwardBack(); break;
        default: break;
        }
    }
}

// Ignores which key is reported and asks the client about Shift, setting the fast pair again on
// each call.
void KTestController::OnKeyHeld(int32_t key, float dt)
{
    if (testPawn && client && client->IsKeyDown(EditorKey::Shift))
        SetWalk(fastWalkSpeed, fastWalkRate);
}

// The explicitly set actor wins over the pawn. The result is null when there is neither, so
// callers test it.
KActor* KTestController::AnimTarget() const
{
    return animTarget ? animTarget : testPawn;
}

// A recognised command answers true even if its arguments are missing or there is no pawn, so it
// is not passed on to KController.
bool KTestController::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "ce")) {
        // The switch deletes this controller: it waits for the next frame.
        if (TheEngine)
            TheEngine->ChangeControllerLater(FindClassByName("KEditorController"));
        return true;
    }
    if (ParseKeyword(&cursor, "reset")) {
        int32_t part = 0, show = 0;
        // Both numbers are needed: "reset 3 0" hides part 3, "reset 3 1" shows it.
        if (ParseInt(&cursor, part) && ParseInt(&cursor, show) && testPawn)
            testPawn->SetPartVisible(part, show != 0);
        return true;
    }
    if (ParseKeyword(&cursor, "mount")) {
        int32_t mounted = 0;
        ParseInt(&cursor, mounted);
        if (!testPawn || !level)
            return true;
        KPawn* mount = nullptr;
        // With 0 the mount stays null, and SetMount then takes the pawn off its current one.
        if (mounted != 0)
            mount = Cast<KPawn>(level->SpawnActor(&KPawn::StaticClass(), nullptr, testPawn->location,
                                                  { 0, testPawn->rotation.yaw, 0 }, true, true));
        // SetMount hands back the mount it replaced. It is destroyed here, or each further "mount
        // 1" would leave another pawn in the level.
        if (KPawn* previous = testPawn->SetMount(mount))
            level->DestroyActor(previous, true);
        return true;
    }
    if (ParseKeyword(&cursor, "play")) {
        KString anim;
        if (ParseToken(&cursor, anim) && AnimTarget())
            AnimTarget()->PlayAnim(KName::FromText(anim.Text()), 0, 1.0f, 1.0f, 0, true, false);
        return true;
    }
    if (ParseKeyword(&cursor, "play1")) {
        KString anim;
        int32_t channel = 0;
        if (ParseToken(&cursor, anim) && ParseInt(&cursor, channel) && AnimTarget())
            AnimTarget()->PlayAnim(KName::FromText(anim.Text()), -1, 1.0f, 0.5f, channel, true, false);
        return true;
    }
    if (ParseKeyword(&cursor, "setWeight")) {
        // The weight is read as a whole number and only then converted.
        int32_t channel = 0, weight = 0;
        if (ParseInt(&cursor, channel) && ParseInt(&cursor, weight) && AnimTarget())
            AnimTarget()->SetAnimChannelWeight(channel, float(weight));
        return true;
    }
    // Swallowed without effect, so that they do not reach KController::Exec.
    if (ParseKeyword(&cursor, "loc") || ParseKeyword(&cursor, "rot"))
        return true;
    return KController::Exec(command);
}
