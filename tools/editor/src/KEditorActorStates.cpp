/*
 * Implements the editing states that move, turn and scale the selected actors, and the one that
 * draws out anti-portals with two clicks. The first three take over the select state's selection
 * in Activate, then change it from mouse drags, and for moving and turning from held keys as well.
 * Moves and turns go through the level's PlaceActor, scaling through "set" commands. The
 * anti-portal state works alone: a first click fixes one corner, mouse moves drag the other, and a
 * second click spawns the portal. Gizmos are drawn by shared helpers that put the render state
 * back afterwards.
 */
#include "KEditorActorStates.h"

#include "EditorKeys.h"
#include "KActor.h"
#include "KClient.h"
#include "KEditorController.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KLevel.h"
#include "KLineBatch.h"
#include "KMath.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

// The name given here is the one kLocationStateDefaults uses, so the two strings must change
// together.
void DeclareLocationState(KStruct& type)
{
    KMemberList<KEditorActorLocationState>(type).Add(&KEditorActorLocationState::moveScale, "moveScale");
}

// Without this start value a scale of 0 would make mouse drags move nothing.
constexpr KBuiltInDefault kLocationStateDefaults[] = { { "moveScale", "1" } };

// Mouse movement to engine angle units.
constexpr float kTurnPerMouseUnit = 128.0f;
// Radians to engine angle units (65535 / 2 pi).
constexpr float kGizmoAnglePerRadian = 10430.2192f;
// A drag of 100 mouse units changes the scale by 0.5.
constexpr float kScalePerMouseUnit = 0.005f;
constexpr float kGizmoLength = 50.0f;
// Half of kAntiPortalHeight, which puts the portal's location at mid-height of its wall. Change
// the two together.
constexpr float kAntiPortalDrop = 250.0f;
constexpr float kAntiPortalHeight = 500.0f;
// The pick ray ends here: terrain further from the ray's start is not found.
constexpr float kTerrainPickLength = 100000.0f;

// The mean location of the selected actors; false when none is selected.
bool SelectionCentre(const KArray<KObject*>& selection, KVector& centre)
{
    // Objects that are not actors count neither in the sum nor in the divisor. With no actor the
    // function returns before the division and leaves centre as it was.
    KVector sum { 0, 0, 0 };
    int32_t count = 0;
    for (KObject* object : selection)
        if (auto* actor = Cast<KActor>(object)) {
            sum = sum + actor->location;
            ++count;
        }
    if (count == 0)
        return false;
    centre = ScaleVector(sum, 1.0f / float(count));
    return true;
}

// Lines drawn over the scene: identity transform, no depth test.
template <typename AddLines>
void DrawGizmo(KRenderInterface* drawInterface, AddLines&& addLines)
{
    // Push and pop must stay paired, or the identity transform and the disabled depth test would
    // leak into later drawing. The inner block ends the batch before the old state comes back.
    drawInterface->PushRenderState();
    drawInterface->SetTransform(0, IdentityMatrix);
    drawInterface->SetDepthTest(false, false);
    {
        KLineBatch batch(*drawInterface, false);
        addLines(batch);
        batch.Flush(true);
    }
    drawInterface->PopRenderState();
}

void DrawAxisCross(KRenderInterface* drawInterface, const KArray<KObject*>& selection)
{
    // One cross for the whole selection, at its mean location, which may be a point where no actor
    // stands.
    KVector centre {};
    if (!SelectionCentre(selection, centre))
        return;
    DrawGizmo(drawInterface, [&](KLineBatch& batch) {
        batch.AddLine(centre, centre + KVector { kGizmoLength, 0, 0 }, { 1, 0, 0, 1 });
        batch.AddLine(centre, centre + KVector { 0, kGizmoLength, 0 }, { 0, 1, 0, 1 });
        batch.AddLine(centre, centre + KVector { 0, 0, kGizmoLength }, { 0, 0, 1, 1 });
    });
}

// The keys that move and turn actors: arrows, page up and page down.
bool ArrowOrPageKeyDown(const KEditorController* owner)
{
    // Asks the client for the live key state. A missing owner or client counts as no key down.
    KClient* client = owner ? owner->client : nullptr;
    if (!client)
        return false;
    for (int32_t key : { EditorKey::PageUp, EditorKey::PageDown, EditorKey::Left, EditorKey::Up, EditorKey::Right,
                         EditorKey::Down })
        if (client->IsKeyDown(key))
            return true;
    return false;
}

// +1 when only the first key is down, -1 when only the second, else 0.
int32_t KeyAxis(bool positive, bool negative)
{
    // Equal inputs cover both cases of 0: neither key down, or both down and cancelling out.
    return positive == negative ? 0 : (positive ? 1 : -1);
}

} // namespace

K_IMPLEMENT_CLASS_WITH_DEFAULTS(KEditorActorLocationState, "D3D9RDev", DeclareLocationState, kLocationStateDefaults)
K_IMPLEMENT_CLASS(KEditorActorRotationState, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(KEditorActorScaleState, "D3D9RDev", nullptr)
K_IMPLEMENT_CLASS(KEditorAntiPortal, "D3D9RDev", nullptr)

// ---------------------------------------------------------------------------
// Location

void KEditorActorLocationState::Activate()
{
    // Draw, OnMouseMove and OnKeyHeld walk this state's own selection, which is taken over here.
    CopySelectStateSelection();
}

void KEditorActorLocationState::Draw(KRenderInterface* drawInterface)
{
    DrawAxisCross(drawInterface, selection);
    KEditorState::Draw(drawInterface);
}

// The left button drags along x and the right along y, both by dx; the two together drag along z
// by dy, where a positive dy lowers the actor.
void KEditorActorLocationState::OnMouseMove(float dx, float dy)
{
    if (!owner || !owner->level)
        return;
    const bool left = IsKeyDown(EditorKey::LeftButton);
    const bool right = IsKeyDown(EditorKey::RightButton);
    if (!left && !right)
        return;
    // The speed grows with the camera's distance from z 0. At z 199 and moveScale 1, k is 200 *
    // 0.005 = 1 unit per mouse unit; the + 1 keeps a camera at z 0 from stopping the drag.
    const float k = (std::fabs(owner->camLocation.z) + 1) * moveScale * 0.005f;
    for (KObject* object : selection) {
        auto* actor = Cast<KActor>(object);
        if (!actor)
            continue;
        KVector moved = actor->location;
        if (left && right)
            moved.z -= dy * k;
        else if (left)
            moved.x += dx * k;
        else
            moved.y += dx * k;
        // A place that does not fit leaves the actor where it was.
        owner->level->PlaceActor(actor, moved, actor->rotation);
    }
}

// Acts on release, so one tap is one step however long the key was held: two taps of Insert take
// moveScale from 1 to 1.1.
void KEditorActorLocationState::OnKey(int32_t key, int32_t action)
{
    if (action != kKeyRelease)
        return;
    if (key == EditorKey::Insert)
        moveScale += 0.05f;
    else if (key == EditorKey::Delete)
        moveScale -= 0.05f;
}

// The key argument is not used: all six keys are polled, so two held keys move the actors along
// two axes at once.
void KEditorActorLocationState::OnKeyHeld(int32_t key, float dt)
{
    if (!owner || !owner->level)
        return;
    const int32_t alongX = KeyAxis(IsKeyDown(EditorKey::Left), IsKeyDown(EditorKey::Right));
    const int32_t alongY = KeyAxis(IsKeyDown(EditorKey::Up), IsKeyDown(EditorKey::Down));
    const int32_t alongZ = KeyAxis(IsKeyDown(EditorKey::PageUp), IsKeyDown(EditorKey::PageDown));
    if (!ArrowOrPageKeyDown(owner))
        return;
    // Scaled by time so that the speed does not depend on the frame rate: with adjustStep 50, a
    // frame of 0.02 seconds moves 1 unit. The engine's frame time is preferred, and dt serves when
    // there is no engine.
    const float step = (TheEngine ? TheEngine->frameTime : dt) * adjustStep;
    for (KObject* object : selection)
        if (auto* actor = Cast<KActor>(object)) {
            const KVector moved = actor->location + ScaleVector({ float(alongX), float(alongY), float(alongZ) }, step);
            owner->level->PlaceActor(actor, moved, actor->rotation);
        }
}

// ---------------------------------------------------------------------------
// Rotation

void KEditorActorRotationState::Activate()
{
    CopySelectStateSelection();
}

// Draws a line of kGizmoLength from each selected actor along its facing.
void KEditorActorRotationState::Draw(KRenderInterface* drawInterface)
{
    if (!selection.IsEmpty())
        DrawGizmo(drawInterface, [&](KLineBatch& batch) {
            for (KObject* object : selection)
                if (auto* actor = Cast<KActor>(object))
                    batch.AddLine(actor->location,
                                  actor->location + ScaleVector(EditorForward(actor->rotation), kGizmoLength),
                                  { 1, 1, 0, 1 });
        });
    KEditorState::Draw(drawInterface);
}

void KEditorActorRotationState::OnMouseMove(float dx, float dy)
{
    if (!owner || !owner->level)
        return;
    const bool left = IsKeyDown(EditorKey::LeftButton);
    const bool right = IsKeyDown(EditorKey::RightButton);
    if (!left && !right)
        return;
    // A dx of 2 gives 256 angle units; a fraction of a unit is cut off.
    const int32_t turn = int32_t(dx * kTurnPerMouseUnit);
    // A single actor is its own centre, so only its angles change and its location is passed on as
    // it is.
    if (selection.Count() == 1) {
        auto* actor = Cast<KActor>(selection[0]);
        if (!actor)
            return;
        KRotator turned = actor->rotation;
        if (left && right)
            turned.roll = int32_t(float(turned.roll) - dy * kTurnPerMouseUnit);
        else if (left)
            turned.yaw = int32_t(float(turned.yaw) + dx * kTurnPerMouseUnit);
        else
            turned.pitch = int32_t(float(turned.pitch) + dx * kTurnPerMouseUnit);
        owner->level->PlaceActor(actor, actor->location, turned);
        return;
    }
    // A group turns about its centre by pitch and yaw; roll turns each
    // actor where it stands.
    KRotator delta { 0, 0, 0 };
    if (left && right)
        delta.roll = int32_t(-dy * kTurnPerMouseUnit);
    else if (left)
        delta.yaw = turn;
    else
        delta.pitch = turn;
    // Taken once before the loop: the actors move as the loop runs, and they must all turn about
    // the same point.
    KVector centre {};
    if (!SelectionCentre(selection, centre))
        return;
    for (KObject* object : selection) {
        auto* actor = Cast<KActor>(object);
        if (!actor)
            continue;
        const KRotator turned { actor->rotation.pitch + delta.pitch, actor->rotation.yaw + delta.yaw,
                                actor->rotation.roll + delta.roll };
        // d points from the actor to the centre. Its length and angles are taken, the turn is
        // added, and the actor is set back from the centre along the new direction. With the
        // centre at the origin, an actor at (-100, 0, 0) and a dx of 128, the yaw grows by 16384,
        // about a quarter turn, and the actor moves to about (0, -100, 0). With roll alone the
        // direction is unchanged and it stays in place.
        const KVector d = centre - actor->location;
        const float distance = Length(d);
        // z is negated because positive pitch looks down. An actor exactly at the centre has
        // distance 0, so its angles do not matter.
        const int32_t pitch =
            int32_t(std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y)) * kGizmoAnglePerRadian) + delta.pitch;
        const int32_t yaw = int32_t(std::atan2(d.y, d.x) * kGizmoAnglePerRadian) + delta.yaw;
        const KVector moved = centre - ScaleVector(EditorForward({ pitch, yaw, 0 }), distance);
        owner->level->PlaceActor(actor, moved, turned);
    }
}

// Unlike a mouse drag, held keys turn each actor where it stands, even in a group. A call adds
// adjustStep angle units for each axis whose keys do not cancel.
void KEditorActorRotationState::OnKeyHeld(int32_t key, float dt)
{
    if (!owner || !owner->level)
        return;
    if (!ArrowOrPageKeyDown(owner))
        return;
    const float yawTurn = float(KeyAxis(IsKeyDown(EditorKey::Left), IsKeyDown(EditorKey::Right))) * adjustStep;
    const float pitchTurn = float(KeyAxis(IsKeyDown(EditorKey::Up), IsKeyDown(EditorKey::Down))) * adjustStep;
    const float rollTurn = float(KeyAxis(IsKeyDown(EditorKey::PageUp), IsKeyDown(EditorKey::PageDown))) * adjustStep;
    for (KObject* object : selection)
        if (auto* actor = Cast<KActor>(object)) {
            const KRotator turned { int32_t(float(actor->rotation.pitch) + pitchTurn),
                                    int32_t(float(actor->rotation.yaw) + yawTurn),
                                    int32_t(float(actor->rotation.roll) + rollTurn) };
            owner->level->PlaceActor(actor, actor->location, turned);
        }
}

// ---------------------------------------------------------------------------
// Scale

void KEditorActorScaleState::Activate()
{
    CopySelectStateSelection();
}

void KEditorActorScaleState::Draw(KRenderInterface* drawInterface)
{
    DrawAxisCross(drawInterface, selection);
    KEditorState::Draw(drawInterface);
}

// Ctrl makes the scaling uniform only while it is held.
void KEditorActorScaleState::OnKey(int32_t key, int32_t action)
{
    if (key != EditorKey::Ctrl)
        return;
    if (action == kKeyPress)
        uniform = true;
    else if (action == kKeyRelease)
        uniform = false;
}

void KEditorActorScaleState::OnMouseMove(float dx, float dy)
{
    const bool left = IsKeyDown(EditorKey::LeftButton);
    const bool right = IsKeyDown(EditorKey::RightButton);
    if (!left && !right)
        return;
    // Builds a command such as "set Level.Rock scale.x 1.050000", addressing the actor by its
    // name.
    auto set = [](const KActor& actor, const char* axis, float value) {
        (void)RunCommand(KString(FormatScratch("set %s scale.%s %f", actor.name.Text(), axis, value)).Text());
    };
    // Copied first: a "set" may change what the selection holds.
    const KArray<KObject*> actors = selection;
    for (KObject* object : actors) {
        auto* actor = Cast<KActor>(object);
        if (!actor)
            continue;
        // Read before the first command, so that the three axes start from the same old values.
        // The growth is added, not multiplied: with dx 10, a scale of (1, 2, 1) becomes (1.05,
        // 2.05, 1.05).
        const KVector scale = actor->scale;
        const float grow = dx * kScalePerMouseUnit;
        if (uniform) {
            set(*actor, "x", scale.x + grow);
            set(*actor, "y", scale.y + grow);
            set(*actor, "z", scale.z + grow);
        } else if (left && right) {
            set(*actor, "z", scale.z - dy * kScalePerMouseUnit);
        } else if (left) {
            set(*actor, "x", scale.x + grow);
        } else {
            set(*actor, "y", scale.y + grow);
        }
    }
}

// ---------------------------------------------------------------------------
// Anti-portals

void KEditorAntiPortal::Activate()
{
    // Entering the state drops a half-drawn portal: the next click sets a first corner.
    waiting = true;
}

void KEditorAntiPortal::Draw(KRenderInterface* drawInterface)
{
    // The corners can be clicked in any order, so the box is sorted axis by axis before it is
    // drawn.
    const KVector low { FMin(corner1.x, corner2.x), FMin(corner1.y, corner2.y), FMin(corner1.z, corner2.z) };
    const KVector high { FMax(corner1.x, corner2.x), FMax(corner1.y, corner2.y), FMax(corner1.z, corner2.z) };
    DrawGizmo(drawInterface, [&](KLineBatch& batch) { batch.AddBox(low, high, { 0, 1, 0, 1 }); });
    KEditorState::Draw(drawInterface);
}

// Casts the cursor ray at the terrain and takes the first location of the first hit. On false, at
// is left untouched.
bool KEditorAntiPortal::PickTerrain(KVector& at) const
{
    if (!owner || !owner->level || !owner->client)
        return false;
    KVector origin {}, direction {};
    owner->client->GetCursorRay(origin, direction);
    LineCheckResult hits;
    owner->level->LineCheckTerrain(origin, origin + ScaleVector(direction, kTerrainPickLength), {}, &hits);
    if (hits.terrainHits.IsEmpty() || hits.terrainHits[0].locations.IsEmpty())
        return false;
    at = hits.terrainHits[0].locations[0];
    return true;
}

// Between the two clicks the second corner follows the cursor; off the terrain it stays at the
// last point found.
void KEditorAntiPortal::OnMouseMove(float dx, float dy)
{
    KVector at {};
    if (!waiting && PickTerrain(at))
        corner2 = at;
}

// PickTerrain is tested last, so a ray is cast only for a left release. A release that misses the
// terrain changes nothing and the click can be repeated.
void KEditorAntiPortal::OnKey(int32_t key, int32_t action)
{
    KVector at {};
    if (key != EditorKey::LeftButton || action != kKeyRelease || !PickTerrain(at))
        return;
    if (waiting) {
        // Both corners start at the same point, so no corner of an earlier portal shows in the
        // box.
        corner1 = corner2 = at;
        waiting = false;
        return;
    }
    corner2 = at;
    waiting = true;
    MakePortal();
}

// Relies on its caller: the PickTerrain call that succeeded just before has shown that owner and
// level are set.
void KEditorAntiPortal::MakePortal()
{
    const KVector location { (corner1.x + corner2.x) / 2, (corner1.y + corner2.y) / 2,
                             (corner1.z + corner2.z) / 2 - kAntiPortalDrop };
    auto* portal = Cast<KAntiPortal>(owner->level->SpawnActor(&KAntiPortal::StaticClass(), nullptr, location,
                                                              { 0, 0, 0 }, false, true));
    if (!portal)
        return;
    // The new portal joins this state's selection, so the root's delete command can remove it
    // while the state is current.
    selection.Push(portal);
    portal->scale = { 1, 1, 1 };
    // The matrix holds just the location, as the rotation is 0 and the scale 1. The inverse is
    // derived from it and so has to come after.
    portal->worldMatrix = MakeMatrixFromLocRotScale(location.x, location.y, location.z, 0, 0, 0, 1, 1, 1);
    portal->invMatrix = portal->worldMatrix.Inverse();
    const KVector drop { 0, 0, kAntiPortalHeight };
    // The corners run round the wall: top, top, bottom, bottom. With both clicks at z 100 the
    // location is at z -150, the top corners are at local z 250 and the lower ones at 250 - 500 =
    // -250, so the wall spans world z 100 to -400.
    portal->localCorners[0] = corner1 - location;
    portal->localCorners[1] = corner2 - location;
    portal->localCorners[2] = corner2 - location - drop;
    portal->localCorners[3] = corner1 - location - drop;
    portal->fix = false;
    // Last, once the scale, matrices and corners are in place.
    portal->UpdateTransform();
}
