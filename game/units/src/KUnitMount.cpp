// Mounts: the mount a unit rides is a unit of its own that the client
// spawns; up to two passengers sit on bones of it.
#include "KUnit.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KProjectile.h"
#include "LineCheckResult.h"
#include "MountTable.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"

#include <algorithm>

namespace {

// A mount is never dead, nor is the temporary body of a room test.
constexpr float kUndyingHP = 999.0f;

int32_t MountItem(uint32_t itemGuid)
{
    // Only the low 16 bits name the item, as in ItemPartId.
    return int32_t(itemGuid & 0xFFFF);
}

KUnit* FindUnit(int32_t unitId)
{
    // Id 0 stands for no unit and is not looked up.
    return unitId != 0 ? CastToUnit(FindUnitById(uint32_t(unitId))) : nullptr;
}

KName NameOf(const KString& text)
{
    return KName::FromText(text.Text());
}

// Off its seat: no bone, no offsets, no carrier.
void Unseat(KUnit& passenger)
{
    passenger.carrier = nullptr;
    passenger.attachBone = KName();
    passenger.attachLocation = {};
    passenger.attachRotation = {};
}

} // namespace

void KUnit::SetMount(uint32_t itemGuid, bool force)
{
    // A unit with wings keeps its present state unless the caller forces the change.
    if (!force && GetInt(IWings) != 0)
        return;
    KLevel* home = UnitLevel();
    const int32_t item = MountItem(itemGuid);
    const int32_t displayId = item != 0 ? GetMountDisplayId(item) : 0;
    KUnit* fresh = nullptr;
    // Item 0, or an item without a mount display, leaves fresh null, and the code below then
    // dismounts the unit.
    if (displayId != 0) {
        UnitDispInfo* display = FindUnitDispInfo(displayId);
        // The same geometry is already being ridden, so that mount stays and only its speeds are
        // renewed.
        if (riding && mount && display && mount->geom == display->geom) {
            KPawn::SetMount(mount);
            mount->walkSpeedS = walkSpeedS;
            mount->swimSpeed = swimSpeed;
            return;
        }
        // An unknown display keeps the present mount, unlike item 0, which removes it.
        if (!display)
            return;

        MountInfo record;
        CopyMountInfo(record, item);
        relaxOnMount = NameOf(record.relaxOnMount);
        fresh = home ? CastToUnit(home->SpawnActor(&KUnit::StaticClass(), nullptr, location, rotation, true, true))
                     : nullptr;
        if (fresh) {
            fresh->SetFloat(FHP, kUndyingHP);
            // The flags have to be there before SetDisplayId, because applying a display reads
            // them, for instance to decide on floor placement.
            fresh->SetInt(IPStateFlags, GetInt(IPStateFlags));
            fresh->physicMode = physicMode == kPawnFlying ? kPawnFlying : PPM_Falling;
            fresh->SetDisplayId(uint32_t(displayId));
            // SetDisplayId has just set the radius and scale from the display. The rider's radius
            // replaces the first, and mountScale multiplies the second further down, so both must
            // follow it.
            fresh->bcRadius = bcRadius;
            fresh->UpdateTransform();
            home->PlaceActor(fresh, location, fresh->rotation);
            fresh->scale = ScaleVector(fresh->scale, mountScale);
            // Other players' mounts hide with them.
            const UnitEnvironment& env = GetUnitEnvironment();
            const KClient* client = TheEngine ? TheEngine->client : nullptr;
            if (env.playStateCurrent && env.playerUnit && env.playerUnit != this && client)
                fresh->_isHide = client->hidePlayers;
        }
    }

    KPawn* previous = KPawn::SetMount(fresh);
    if (KUnit* ridden = CastToUnit(mount)) {
        ridden->walkSpeedS = walkSpeedS;
        ridden->swimSpeed = swimSpeed;
        ridden->UpdateToolAttachment();
    }
    // The old mount is destroyed only after the new one, or none, has taken its place.
    if (previous && home)
        home->DestroyActor(previous, false);
}

void KUnit::ReapplyMount()
{
    SetMount(uint32_t(GetInt(IMountDispID)), false);
    StopActionAnim();
}

void UpdateMountRider(KUnit* owner, KUnit* rider, uint32_t itemGuid, int32_t seat)
{
    const int32_t item = MountItem(itemGuid);
    // Seat 0 and item 0 mean there is nothing to seat, and without a mount there is nothing to sit
    // on.
    if (!owner || !rider || seat == 0 || item == 0 || !owner->mount)
        return;
    MountInfo record;
    CopyMountInfo(record, item);

    rider->carrier = owner->mount;
    // seatUnits maps a seat to a unit id. A seat whose unit cannot be found counts as free and is
    // overwritten below.
    KUnit* holder = FindUnit(owner->seatUnits.FindValue(seat));
    // Already in this seat: only the carrier is renewed, in case the owner has changed mounts, and
    // the animation is not restarted.
    if (holder == rider)
        return;
    if (holder) {
        Unseat(*holder);
        // Unseat leaves relaxOnMount alone, so the animation to stop is still known here.
        holder->StopAnim(holder->relaxOnMount, 0);
        owner->seatUnits.Remove(seat);
    }

    rider->carrier = owner->mount;
    rider->relaxOnMount = NameOf(record.relaxOnMount);
    // Each of the two seats has its own bone, offset and rotation in the mount record.
    if (seat == 1 || seat == 2) {
        rider->attachBone = NameOf(seat == 1 ? record.bone1 : record.bone2);
        rider->attachLocation = seat == 1 ? record.vec1 : record.vec2;
        rider->attachRotation = seat == 1 ? record.rot1 : record.rot2;
    }
    owner->seatUnits.FindOrAdd(seat) = int32_t(rider->unitId);
    // A passenger moves only its upper body in its actions.
    rider->PlayAnim(rider->relaxOnMount, -1, 1.0f, rider->animTween, 0, true, false);
    rider->SetAnimChannelBone(1, rider->halfBone);
    rider->physicMode = PPM_None;
}

void KUnit::DetachFromMount()
{
    AttachTo(nullptr);
    Unseat(*this);
    isSkipLvlTick = false;
    // Flying for now; the tick lets it fall unless it flies by itself.
    moveChanged = 1;
    physicMode = kPawnFlying;
    pendingLocation = location;
    // Lifts the upper-body limit that UpdateMountRider put on channel 1.
    SetAnimChannelBone(1, KName());
}

bool KUnit::AreMountPartnersLoaded() const
{
    for (const int32_t seatIndex : { IMount1, IMount2 }) {
        const int32_t id = GetInt(seatIndex);
        if (id == 0)
            continue;
        const KUnit* partner = FindUnit(id);
        // A partner that cannot be found counts as not loaded; an empty seat does not hold up the
        // result.
        if (!partner || partner->GetInt(ILoadingState) == 0)
            return false;
    }
    return true;
}

KUnit* KUnit::GetMountOrSelf()
{
    // Null if the mount is a pawn but not a unit, so callers have to check.
    return mount ? CastToUnit(mount) : this;
}

bool KUnit::CanFitMount(uint32_t itemGuid)
{
    const int32_t displayId = itemGuid != 0 ? GetMountDisplayId(int32_t(itemGuid)) : 0;
    const UnitDispInfo* display = displayId != 0 ? FindUnitDispInfo(displayId) : nullptr;
    return display && HasRoomFor(*display, mountScale * display->scale, true, 0.95f);
}

bool KUnit::CanFitDisplay(int32_t displayId)
{
    const UnitDispInfo* display = FindUnitDispInfo(displayId);
    // The body is tested in place, without the lift that CanFitMount asks for.
    return display && HasRoomFor(*display, display->scale, false, 1.9f);
}

// Tests the room with a temporary unit of the wanted size and a line check. Without a level or a
// spawned body the answer is no.
bool KUnit::HasRoomFor(const UnitDispInfo& display, float tScale, bool lift, float reach)
{
    KLevel* home = UnitLevel();
    KUnit* body = home ? CastToUnit(home->SpawnActor(&KUnit::StaticClass(), nullptr, location, rotation, true, true))
                       : nullptr;
    if (!body)
        return false;
    body->SetFloat(FHP, kUndyingHP);
    body->SetInt(IPStateFlags, GetInt(IPStateFlags));
    const float s = body->GetDeltaScale() * tScale;
    body->scale = { s, s, s };
    // The larger of both sizes counts, so a small display cannot pass where the unit itself would
    // not fit.
    body->bcHeight = std::max(display.height, bcHeight);
    body->bcRadius = std::max(display.radius, bcRadius);
    body->UpdateTransform();

    const float bodyHeight = body->BoxHeight();
    // Half the difference in height: a body of 3 for a unit of 2 gives 0.5.
    const float rise = lift ? (bodyHeight - BoxHeight()) * 0.5f : 0.0f;
    // The check takes half sizes measured from the centre, hence half the box.
    const KVector extent = ScaleVector(body->boundBox.max - body->boundBox.min, 0.5f);
    const KVector start = location + KVector { rise, rise, rise };
    const float ahead = reach * bodyHeight;
    LineCheckResult hits;
    const bool blocked =
        home->LineCheckActors(start, start + KVector { ahead, ahead, ahead }, extent, body, nullptr, &hits);
    // The body has to go on both outcomes, so the result is kept first and returned afterwards.
    home->DestroyActor(body, false);
    return !blocked;
}
