// Pointing at the world during play: the target and how a selection acts,
// the automatic selection key, the target and ground-point markers, the
// unit under the cursor and its cursor shape, and the mouse buttons and
// movement that drive the camera.

#include "InGameState.h"
#include "PlayLookups.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KMath.h"
#include "KRenderDevice.h"
#include "KUnit.h"
#include "LineCheckResult.h"
#include "NetMessage.h"
#include "Raise.h"
#include "SkillTable.h"
#include "UnitDispTable.h"

#include <cmath>

namespace {

// SendSelection puts this number on the message that carries the selected unit's id.
constexpr uint16_t kSelectionMessage = 607;
// A selected creature plays its selection action here; deselecting stops it.
constexpr int32_t kSelectionActionLayer = 2;
constexpr float kDialogDistance = 5.0f;
constexpr float kNearDialogDistance = 15.0f;
constexpr int32_t kCreatureClass = 1;
// Angle units per second of the target ring's turn: once in 8 seconds.
constexpr float kRingTurnRate = 8192.0f;
constexpr float kRingMargin = 0.3f;
constexpr float kGroundRayLength = 10000.0f;
constexpr float kHoverRayLength = 500.0f;
constexpr float kHoverBoxHalfExtent = 0.2f;
constexpr float kHoverHitMinTime = 0.01f;
// The automatic selection skips candidates this far off the facing...
constexpr int32_t kBehindAngle = 7000;
// ...unless they touch the player.
constexpr float kTouchGap = 1.0f;
constexpr int32_t kNpcFunctionCount = 65;
constexpr float kRelationGlowScale = 0.25f;
constexpr KColor kGroundInRange { 1, 1, 1, 1 };
constexpr KColor kGroundOutOfRange { 1, 0, 0, 1 };

/// \name Key codes
constexpr int32_t kPointerLeftButton = 1;
constexpr int32_t kPointerRightButton = 2;
constexpr int32_t kPointerMiddleButton = 4;
constexpr int32_t kShiftKey = 16;
constexpr int32_t kAltKey = 18;
constexpr int32_t kHidePlayersKey = 123;
constexpr int32_t kKeyPressed = 1;

/// \name SelUnitType bits
constexpr uint32_t kSelAnyAttackable = 1u << 0;
constexpr uint32_t kSelAttackablePlayers = 1u << 1;
constexpr uint32_t kSelAttackablePets = 1u << 2;
constexpr uint32_t kSelOtherPlayers = 1u << 3;
constexpr uint32_t kSelOtherPets = 1u << 4;
constexpr uint32_t kSelGroupMembers = 1u << 5;
constexpr uint32_t kSelTeamMembers = 1u << 6;
constexpr uint32_t kSelGuildMembers = 1u << 7;

// Null while there is no engine or the engine has no client, so callers test the result before
// they use it.
KClient* TargetingClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// Without a client, every key reads as up.
bool TargetingKeyDown(int32_t key)
{
    const KClient* client = TargetingClient();
    return client && client->IsKeyDown(key);
}

float TargetingDistance(const KVector& a, const KVector& b)
{
    return Length(a - b);
}

// The pitch and yaw of a direction in angle units, truncated toward zero.
KRotator TargetingDirection(const KVector& d)
{
    // The pitch is taken from -dz, so a direction that points downward has a positive pitch: {1,
    // 0, -1} gives an eighth of a turn, about 8192 units. Only the ratios of the parts matter, so
    // the vector need not be normalized.
    const double dx = d.x, dy = d.y, dz = d.z;
    return { int32_t(std::atan2(-dz, std::sqrt(dx * dx + dy * dy)) * kRadiansTo16Bit),
             int32_t(std::atan2(dy, dx) * kRadiansTo16Bit), 0 };
}

// How far apart two angles are, either way round.
int32_t TargetingAngleGap(int32_t a, int32_t b)
{
    // The cast wraps the difference into 0..65535, so neither angle has to be normalized first.
    // For 100 and 65000 the raw difference is -64900, which wraps to 636, the short way across
    // zero.
    const int32_t gap = int32_t(uint16_t(a - b));
    return gap > 32768 ? 65535 - gap : gap;
}

// The unit that moves for the unit: the mount it rides, else itself.
KUnit& TargetingMover(KUnit& unit)
{
    KUnit* mover = unit.GetMountOrSelf();
    return mover ? *mover : unit;
}

bool IsPlayerKind(const KUnit& unit)
{
    return unit.GetInt(IEntry) == 0 && unit.GetInt(ICurPetOwnerGUID) == 0;
}

bool IsPetKind(const KUnit& unit)
{
    return unit.GetInt(ICurPetOwnerGUID) != 0;
}

// Null when the display id has no table row or the row names no action. SelectTarget then neither
// plays nor stops anything.
KUnitAction* SelectionAction(const KUnit& unit)
{
    const UnitDispInfo* look = FindUnitDispInfo(unit.GetInt(IDisplayID));
    return look ? look->sel_act : nullptr;
}

void SendSelection(uint32_t unitId)
{
    NetMessage message(kSelectionMessage);
    ArchiveU32(message, unitId);
    CurrentPlayServices().SendLocked(message);
}

// Takes the pointer by reference and nulls it, so the next marker update spawns a new projector
// instead of touching a destroyed one. A marker that is already null is left alone.
void DestroyMarker(KProjector*& marker)
{
    if (!marker)
        return;
    if (marker->level)
        marker->level->DestroyActor(marker, false);
    marker = nullptr;
}

// Both callers test the result for null and return, which leaves their member null and lets the
// next update try again.
KProjector* SpawnMarker(KLevel& level, const KVector& location, const KRotator& rotation)
{
    KActor* actor = level.SpawnActor(&KProjector::StaticClass(), nullptr, location, rotation, true, true);
    return Cast<KProjector>(actor);
}

} // namespace

// Returns a reference, so callers change the one mask that AutoSelectTarget reads. The initial 7
// sets the three lowest bits (1 + 2 + 4), which all concern attackable units; until other bits are
// set, units the player may not attack are never picked automatically.
uint32_t& GetSelectUnitTypeMask()
{
    static uint32_t mask = 7;
    return mask;
}

// Works in two stages. A change of target first undoes what the old one was made to do, then
// announces the new one to the server, the interface and the player's unit. The rest runs even
// when the same unit is selected again, which is how a second click on the current target opens
// its loot, attacks it or starts its dialog. With interact 0 only the selection and the loot
// events happen.
void InGameState::SelectTarget(KUnit* unit, uint8_t interact)
{
    PlayServices& services = CurrentPlayServices();
    if (unit != targetUnit) {
        if (KUnit* old = targetUnit) {
            if (SelectionAction(*old))
                old->StopAction(kSelectionActionLayer);
            // A rotation of all zeros stands for nothing saved. It is cleared after use, so that
            // the next target's facing can be stored and is not mistaken for this one's.
            const KRotator saved = targetRestoreRotation;
            if (saved.pitch != 0 || saved.yaw != 0 || saved.roll != 0) {
                TargetingMover(*old).SetFacing(saved.pitch, saved.yaw, saved.roll);
                targetRestoreRotation = {};
            }
        }
        targetUnit = unit;
        const uint32_t unitId = unit ? unit->unitId : 0;
        // The id is 0 when the target is cleared, so deselecting is sent and raised just like
        // selecting.
        SendSelection(unitId);
        Raise(CLGE_SelChange, unitId);
        Raise(CLGE_EndUnitAction);
        if (playerUnit) {
            playerUnit->lookAtActive = unit ? 1 : 0;
            playerUnit->lookAtUnitId = unitId;
        }
    }
    UpdateTargetMarker();
    if (!playerUnit || playerUnit->IsDead() || !targetUnit)
        return;

    KUnit& target = *targetUnit;
    const uint32_t targetId = target.unitId;
    dialogNpcId = targetId;
    // Looked up once, before any event is raised, so the return further down follows the same
    // answer even if a handler changes npcLoot.
    const bool hasLoot = npcLoot.Find(targetId) != nullptr;
    if (hasLoot)
        Raise(TargetingKeyDown(kShiftKey) ? CLGE_NPCAutoLoot : CLGE_NPCLoot, targetId);
    if (!interact)
        return;

    if (dialogNpcId != 0)
        Raise(CLGE_EndUnitAction);
    // Written again after the event, so that it names this target whatever a handler did to it.
    dialogNpcId = targetId;
    if (hasLoot)
        return;
    // Attack is tested before interaction, so a unit that allows both is attacked and gets no
    // dialog.
    if (services.MayAttack(playerUnit, &target)) {
        RequestStartAttack();
        return;
    }
    if (!services.MayInteract(playerUnit, &target))
        return;

    const float distance = TargetingDistance(playerUnit->location, target.location);
    // Up to 5 units the dialog opens; beyond that and up to 15 the interface is told that the
    // target is too far; farther away nothing is raised. At 8 units the notice comes, at 20 none
    // does.
    if (distance > kDialogDistance) {
        if (distance <= kNearDialogDistance)
            Raise(CLGE_NPCNotDialogByFar, targetId);
        return;
    }
    Raise(CLGE_NPCDialog, targetId);
    // The class sits in the upper 16 bits of IClass, so the lower half has to be shifted out
    // before comparing.
    const bool creature = (uint32_t(target.GetInt(IClass)) >> 16) == kCreatureClass;
    if (!creature || target.IsDead() || target.HasPStateFlag(UPSF_CanNotMove))
        return;
    KUnit& mover = TargetingMover(target);
    // Saved only when nothing is saved yet. Interacting twice with the same creature would
    // otherwise store the facing toward the player and lose the original one.
    const KRotator saved = targetRestoreRotation;
    if (saved.pitch == 0 && saved.yaw == 0 && saved.roll == 0)
        targetRestoreRotation = mover.rotation;
    // Measured between the movers, so a mounted player or target turns by the position of its
    // mount. The roll is set to 0 and comes back with the saved rotation when the target changes.
    const KRotator facing = TargetingDirection(TargetingMover(*playerUnit).location - mover.location);
    mover.SetFacing(facing.pitch, facing.yaw, 0);
    if (KUnitAction* action = SelectionAction(target))
        target.PlayAction(kSelectionActionLayer, action, true);
}

// Steps through nearby units, one for each call. The ids from a scan are kept between calls, and
// autoSelectIndex marks the place reached, so repeated calls move on to the next unit instead of
// picking the first again. The old target is dropped first, so if no candidate passes, nothing
// stays selected.
void InGameState::AutoSelectTarget()
{
    SelectTarget(nullptr, 0);
    if (!playerUnit)
        return;
    PlayServices& services = CurrentPlayServices();
    const float now = services.RunningTime();
    // A new scan is made when the last call is longer ago than the timeout or the list has run
    // out. Since autoSelectTime is set on each call that gets this far, quick presses keep the
    // same list however long they go on.
    if (now - autoSelectTime > services.AutoSelectTimeout() || autoSelectCandidates.IsEmpty()) {
        autoSelectCandidates.Empty();
        if (KLevel* level = playerUnit->level) {
            KArray<KActor*> actors;
            TargetPickFilter filter(playerUnit);
            level->GetActorsInSphere(playerUnit->location, services.AutoSelectDistance(), playerUnit, &filter,
                                     &actors);
            KArray<KUnit*> units;
            for (KActor* actor : actors) {
                if (KUnit* unit = CastToUnit(actor))
                    units.Push(unit);
            }
            // The sort measures from this shared point, so it has to be set before the call.
            UnitSortReferencePoint() = playerUnit->location;
            SortUnitsByDistance(units);
            // Ids are kept rather than pointers because a unit may be gone by the next call.
            // FindUnit looks each one up again, and a null result drops the id.
            for (KUnit* unit : units)
                autoSelectCandidates.Push(unit->unitId);
        }
        // The increment below turns -1 into 0, so a fresh list starts at its first unit.
        autoSelectIndex = -1;
    }
    ++autoSelectIndex;
    autoSelectTime = now;

    const uint32_t kinds = GetSelectUnitTypeMask();
    KUnit& player = *playerUnit;
    auto passes = [&](KUnit& candidate) {
        if (candidate.GetFloat(FHP) <= 0)
            return false;
        const KVector toward = candidate.location - player.location;
        const KRotator direction = TargetingDirection(toward);
        // The pitch is compared with the unit's rotation but the yaw with moveSync.yaw. The limit
        // of 7000 units is about 38 degrees to either side, and exceeding it on one axis is enough
        // to need the touch test.
        if (TargetingAngleGap(direction.pitch, player.rotation.pitch) > kBehindAngle ||
            TargetingAngleGap(direction.yaw, moveSync.yaw) > kBehindAngle) {
            // The gap lies between the two bodies, not their centers: at distance 3 with radii 1
            // and 1.5 it is 0.5, which counts as touching.
            const float gap = TargetingDistance(candidate.location, player.location) - player.GetFloat(FRadius) -
                              candidate.GetFloat(FRadius);
            if (!(gap < kTouchGap))
                return false;
        }
        if (candidate.unitId == uint32_t(player.GetInt(ICurPetOwnerGUID)))
            return false;
        const bool isPlayer = IsPlayerKind(candidate);
        const bool isPet = IsPetKind(candidate);
        // Attackable units are decided by the three lowest bits alone. kSelAnyAttackable accepts
        // them all, creatures included; without it, only the kinds whose own bit is set pass.
        if (services.MayAttack(&player, &candidate))
            return (isPlayer && (kinds & kSelAttackablePlayers)) || (isPet && (kinds & kSelAttackablePets)) ||
                   (kinds & kSelAnyAttackable);
        if (isPet)
            return (kinds & kSelOtherPets) != 0;
        if (!isPlayer)
            return false;
        if (kinds & kSelOtherPlayers)
            return true;
        if ((kinds & kSelGroupMembers) && group && IsInMyGroup(&player, &candidate))
            return true;
        // The team bit is consulted only when the group bit is off or there is no group. With both
        // bits set and a group present, team members outside the group are passed over unless the
        // guild test below accepts them.
        if ((!(kinds & kSelGroupMembers) || !group) && (kinds & kSelTeamMembers) && team &&
            IsInMyTeam(&player, &candidate))
            return true;
        // Guild 0 means no guild, so two units without one do not match each other.
        const int32_t guild = player.GetInt(IGuildGUID);
        return (kinds & kSelGuildMembers) && guild != 0 && guild == candidate.GetInt(IGuildGUID);
    };

    // Each pass either selects a unit and returns or removes one id, so the loop ends. After a
    // removal the next id slides into the same index, which is why the index is not advanced.
    // Failing candidates stay out until the next scan.
    while (!autoSelectCandidates.IsEmpty()) {
        // Wraps to the nearest end of the list again after the last unit, or after the last id was
        // removed.
        if (autoSelectIndex >= autoSelectCandidates.Count())
            autoSelectIndex = 0;
        KUnit* candidate = services.FindUnit(autoSelectCandidates[autoSelectIndex]);
        if (candidate && passes(*candidate)) {
            SelectTarget(candidate, 0);
            return;
        }
        autoSelectCandidates.RemoveN(autoSelectIndex, 1);
    }
}

// Creates, moves or removes the ring to match targetUnit. Color and size are worked out again on
// each call, so a changed relation or scale shows at once. The turn advances by one frame's time
// per call.
void InGameState::UpdateTargetMarker()
{
    if (!targetUnit) {
        DestroyMarker(targetMarker);
        return;
    }
    if (!playerUnit)
        return;
    KUnit& target = *targetUnit;
    PlayServices& services = CurrentPlayServices();
    if (!targetMarker) {
        if (!target.level)
            return;
        KProjector* marker = SpawnMarker(*target.level, target.location, {});
        if (!marker)
            return;
        marker->projTex = services.SelectionRingTexture();
        marker->projTerrain = true;
        marker->projSActor = true;
        marker->geom = nullptr;
        marker->projFov = 0;
        targetMarker = marker;
    }
    KProjector& marker = *targetMarker;
    // The margin is added after scaling, so it stays the same for large and small units: radius
    // 0.5 at scale 2 gives 1.3.
    marker.projDist = target.bcRadius * target.scale.x + kRingMargin;
    marker.projColor = services.RelationColor(playerUnit, &target);
    KRotator rotation = marker.rotation;
    rotation.yaw += int32_t(services.FrameTime() * kRingTurnRate);
    if (marker.level)
        marker.level->PlaceActor(&marker, target.location, rotation);
    marker.UpdateTransform();
}

// Besides moving the marker, this keeps skillTargetPoint up to date while a ground skill is
// pending. The point is stored even when it is out of range; only the marker's color tells the two
// apart.
void InGameState::UpdateGroundTargetMarker()
{
    if (pendingGroundSkillId == 0) {
        DestroyMarker(groundTargetMarker);
        return;
    }
    KClient* client = TargetingClient();
    KLevel* level = playerUnit ? playerUnit->level : nullptr;
    if (!client || !level)
        return;
    KVector origin {}, direction {};
    client->GetCursorRay(origin, direction);
    // The skill's level 1 entry is read, whatever level the player has. An unknown skill gives a
    // null entry, and radius and range then start from 0.
    const SkillInfo* skill = GetSkillInfo(pendingGroundSkillId, 1);
    LineCheckResult hits;
    level->LineCheckNearest(origin, origin + ScaleVector(direction, kGroundRayLength), {}, playerUnit, nullptr,
                            &hits, false);
    // Pointing at the sky: the marker stays where it was.
    if (!(hits.time < 1.0f))
        return;
    const KVector point = hits.location;
    const float radius = skill ? skill->radius : 0.0f;
    // A skill distance of 0 means that the skill has none of its own, and the player's physical
    // attack distance is used instead.
    float range = skill ? skill->curDist : 0.0f;
    if (range == 0)
        range = playerUnit->GetFloat(FPhyAttackDist_C);
    const bool inRange = TargetingDistance(playerUnit->location, point) < range;
    // Raised by the player's height above the ground hit. With a hit at z 10, a height of 2 and a
    // radius of 4, the target point is at z 12 and the marker, one radius higher still, at z 16.
    skillTargetPoint = { point.x, point.y, point.z + playerUnit->bcHeight };

    if (!groundTargetMarker) {
        // The player's location is only a starting place; the marker is moved to the cursor's
        // point at the end of this same call.
        KProjector* marker = SpawnMarker(*level, playerUnit->location, playerUnit->rotation);
        if (!marker)
            return;
        marker->isBlock = false;
        marker->SetGeomInLevel(nullptr, false);
        marker->projType = 0;
        marker->projTex = CurrentPlayServices().SelectionRingTexture();
        marker->projTerrain = true;
        marker->projSActor = true;
        marker->projFov = 0;
        marker->projDActor = false;
        marker->projDist = 2 * radius;
        groundTargetMarker = marker;
    }
    KProjector& marker = *groundTargetMarker;
    marker.projColor = inRange ? kGroundInRange : kGroundOutOfRange;
    if (marker.level)
        marker.level->PlaceActor(&marker, { point.x, point.y, skillTargetPoint.z + radius }, marker.rotation);
}

void InGameState::DestroyTargetMarkers()
{
    DestroyMarker(targetMarker);
    DestroyMarker(groundTargetMarker);
}

// Finds the unit under the cursor, stores it in hoverUnit for UpdateCursor and returns it, or
// null. The previous unit loses its glow before anything can return, so no unit stays lit after
// the cursor has left it.
KUnit* InGameState::UpdateHoverUnit()
{
    if (hoverUnit) {
        hoverUnit->glow = { 0, 0, 0, 0 };
        hoverUnit = nullptr;
    }
    KClient* client = TargetingClient();
    KLevel* level = playerUnit ? playerUnit->level : nullptr;
    if (!client || !level)
        return nullptr;
    KVector origin {}, direction {};
    client->GetCursorRay(origin, direction);
    LineCheckResult hits;
    TargetPickFilter filter(playerUnit);
    const KVector extent { kHoverBoxHalfExtent, kHoverBoxHalfExtent, kHoverBoxHalfExtent };
    level->LineCheckActors(origin, origin + ScaleVector(direction, kHoverRayLength), extent, playerUnit, &filter,
                           &hits);

    const bool shift = client->IsKeyDown(kShiftKey);
    const bool alt = client->IsKeyDown(kAltKey);
    // Filters hits by the held keys. Shift passes over units whose IEntry is 0, so that what
    // stands behind them can be picked; Alt leaves only units with a loot entry that still holds
    // items.
    auto skipped = [&](const KUnit& unit) {
        const bool playerLike = unit.GetInt(IEntry) == 0;
        if (playerLike && shift)
            return true;
        if (playerLike && client->hidePlayers) {
            // While a group exists it alone decides who counts as a member; the team is asked only
            // without one.
            const bool member = group ? IsInMyGroup(playerUnit, &unit) : team && IsInMyTeam(playerUnit, &unit);
            const bool ownPet = uint32_t(unit.GetInt(ICurPetOwnerGUID)) == playerUnit->unitId;
            if (!member && !ownPet)
                return true;
        }
        if (alt) {
            const LootEntry* loot = npcLoot.Find(unit.unitId);
            if (!loot || loot->itemCount == 0)
                return true;
        }
        return false;
    };

    // Times are fractions of the ray, so starting at 1 accepts only hits before its end. The
    // strict comparison keeps the first unit on a tie.
    float best = 1.0f;
    KUnit* candidate = nullptr;
    for (const ActorHit& hit : hits.actorHits) {
        KUnit* unit = CastToUnit(hit.actor);
        if (!unit || skipped(*unit))
            continue;
        for (int32_t i = 0; i < hit.times.Count(); ++i) {
            const float time = hit.times[i];
            // A hit in the first hundredth of the ray counts only if its surface faces the ray or
            // lies nearly edge-on to it. This drops back faces of something the ray starts inside
            // of.
            const bool counts = time > kHoverHitMinTime || Dot(hit.normals[i], direction) < kHoverHitMinTime;
            if (counts && time < best) {
                best = time;
                candidate = unit;
            }
        }
    }
    if (!candidate)
        return nullptr;
    hoverUnit = candidate;
    // During a camera drag the unit is still recorded but not lit. The glow is a quarter of the
    // relation color: {1, 0, 0, 1} becomes {0.25, 0, 0, 0.25}.
    if (!camera.dragging) {
        const KColor color = CurrentPlayServices().RelationColor(playerUnit, candidate);
        candidate->glow = { color.r * kRelationGlowScale, color.g * kRelationGlowScale, color.b * kRelationGlowScale,
                            color.a * kRelationGlowScale };
    }
    return candidate;
}

void InGameState::OnMouseMove(float dx, float dy)
{
    if (!playerUnit)
        return;
    const bool moving = moveSync.forwardKey || moveSync.backwardKey || moveSync.strafeLeftKey ||
                        moveSync.strafeRightKey;
    // A right press may have begun without turning, as with click to move. Once a movement key is
    // down, the press is repeated with turning on, before the drag is passed along, so this same
    // movement already turns.
    if (moving && TargetingKeyDown(kPointerRightButton))
        camera.OnMousePress(1, 0, 0);
    camera.OnMouseDrag(dx, dy);
}

// Keys and mouse buttons share one path: the switch in OnMouseButton takes the few codes it knows
// and leaves the others to the hotkeys.
void InGameState::OnKey(int32_t key, int32_t action)
{
    OnMouseButton(key, action);
}

// The three mouse buttons return from the switch and never reach the hotkeys. Other keys, the
// hide-players key included, go on to them unless moveInputBlocked is set.
void InGameState::OnMouseButton(int32_t key, int32_t action)
{
    const bool pressed = action == kKeyPressed;
    switch (key) {
    case kPointerLeftButton:
        if (pressed) {
            // The first argument turns on turning, here only when the right button is already
            // held.
            camera.OnMousePress(TargetingKeyDown(kPointerRightButton) ? 1 : 0, 0, 1);
            Raise(CLGE_FMDELeftMouseBegin, 1, 1);
        } else {
            camera.ReleaseMouse();
            Raise(CLGE_FMDELeftMouseEnd, 1, 1);
        }
        // Runs after the press and after the release, since both change which buttons are held.
        moveSync.UpdateMouseForward();
        return;
    case kPointerRightButton:
        if (pressed) {
            // Click to move and automatic walking turn only with the left
            // button held as well.
            const uint8_t turn = (uiOptionFlags & kClickToMoveOption) || AutoPathActive()
                                     ? (TargetingKeyDown(kPointerLeftButton) ? 1 : 0)
                                     : 1;
            camera.OnMousePress(turn, 1, 0);
            Raise(CLGE_FMDERightMouseBegin, 2, 1);
        } else {
            camera.ReleaseMouse();
            Raise(CLGE_FMDERightMouseEnd, 2, 1);
        }
        // While the unit has UPSF_Trusteeship, the right button still drives the camera but leaves
        // forward movement alone.
        if (!(playerUnit && playerUnit->HasPStateFlag(UPSF_Trusteeship)))
            moveSync.UpdateMouseForward();
        return;
    case kPointerMiddleButton:
        return;
    case kHidePlayersKey:
        if (pressed) {
            if (KClient* client = TargetingClient()) {
                // The flag is flipped before the refresh and the event, so both work with the new
                // value.
                client->hidePlayers = !client->hidePlayers;
                UpdateNearbyPlayers();
                Raise(CLGE_UpdatNearbyPlayer, client->hidePlayers ? 1 : 0);
            }
        }
        break;
    default:
        break;
    }
    if (!moveInputBlocked)
        hotkeys.OnKey(key, action);
}

// Returns false when it leaves the cursor alone: nothing is hovered, or the unit can be neither
// looted, attacked nor interacted with. Loot comes before attack, and attack before interaction.
// It relies on hoverUnit as UpdateHoverUnit last set it.
bool InGameState::UpdateCursor()
{
    if (!playerUnit || !hoverUnit)
        return false;
    PlayServices& services = CurrentPlayServices();
    KUnit& unit = *hoverUnit;
    KTexture* cursor = nullptr;
    if (npcLoot.Find(unit.unitId)) {
        cursor = services.CursorTexture(PlayCursor::Loot);
    } else if (services.MayAttack(playerUnit, &unit)) {
        cursor = services.CursorTexture(PlayCursor::Attack);
    } else if (!services.MayInteract(playerUnit, &unit)) {
        return false;
    } else {
        // A default dialog sets the cursor but is not counted, so one further function replaces
        // its shape with its own.
        cursor = unit.GetInt(IDefaultDlgID) != 0 ? services.CursorTexture(PlayCursor::Dialog) : nullptr;
        int32_t count = 0;
        if (unit.GetInt(ITransPointID) != 0) {
            cursor = services.CursorTexture(PlayCursor::TransPoint);
            count = 1;
        }
        auto functionSet = [&](int32_t function) {
            // The flags are spread over consecutive 32-bit fields. Function 40 is bit 8 of the
            // field after INPCFlags0, since 40 / 32 is 1 and 40 % 32 is 8.
            return (uint32_t(unit.GetInt(INPCFlags0 + function / 32)) >> (function % 32)) & 1u;
        };
        auto examine = [&](int32_t first) {
            for (int32_t function = first; function < kNpcFunctionCount; ++function) {
                if (functionSet(function)) {
                    ++count;
                    cursor = services.NpcFunctionCursor(function);
                }
            }
        };
        if (unit.GetInt(INPCFlags0) != 0)
            examine(0);
        // When both fields have bits set, the first scan has already counted at least two, so
        // counting the functions from 32 up again does not change the outcome.
        if (unit.GetInt(INPCFlags1) != 0)
            examine(32);
        // Several functions cannot be shown by one shape, so the dialog cursor stands for the
        // choice. A transport point together with one function is enough for this.
        if (count > 1)
            cursor = services.CursorTexture(PlayCursor::Dialog);
    }
    // Reached with null when the unit has neither dialog nor function, or when a lookup gave no
    // texture.
    if (!cursor)
        cursor = services.CursorTexture(PlayCursor::Default);
    KClient* client = TargetingClient();
    if (client && client->renderDevice)
        client->renderDevice->SetCursorImage(0, 0, cursor);
    return true;
}
