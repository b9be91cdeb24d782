// Automatic path following: the player walks the path finder's route
// waypoint by waypoint, and a row of direction markers shows the next
// stretch of it on the ground.

#include "InGameState.h"

#include "KLevel.h"
#include "KMath.h"
#include "KPathFinder.h"
#include "KUnit.h"
#include "LineCheckResult.h"
#include "Raise.h"
#include "UnitPropertyDecode.h"

#include <algorithm>
#include <cmath>

namespace {

// A straight preview of 50 units with a marker every 4 places them at 4, 8 and so on to 48, which
// is 12 of the 20 in the pool.
constexpr int32_t kRouteMarkerCount = 20;
constexpr int32_t kRouteMarkerSpacing = 4;
constexpr int32_t kRoutePreviewLength = 50;
constexpr float kRouteMarkerLift = 3.0f;
constexpr float kRouteMarkerStep = 0.1f;
constexpr float kRouteMarkerScale = 3.0f;
constexpr float kWaypointArrival = 2.0f;
constexpr float kMarkerArrival = 2.0f;
// The ground is searched this far above and below the player's height, not the waypoint's, because
// route points have no height.
constexpr float kRouteGroundReach = 500.0f;
// The preview's timing: the first step, each further one, and the pause
// before it is laid again.
constexpr float kPreviewFirstStep = 0.4f;
// With 12 markers a preview lasts 0.4 + 11 x 0.1 = 1.5 in the units of dt, and after a pause of 2
// it is laid again from where the player then stands.
constexpr float kPreviewNextStep = 0.1f;
constexpr float kPreviewPause = 2.0f;

// The horizontal distance, truncated toward zero.
int32_t RouteLength(const KVector& from, const KVector& to)
{
    // Anything shorter than 1 becomes 0, which PlaceMarkersAlong and ShowRoutePreview take as no
    // distance at all.
    return Trunc(GroundDistance(from, to));
}

// Normalised; straight up for a zero vector.
KVector RouteDirection(const KVector& from, const KVector& to)
{
    return Normalized(to - from);
}

// Pitch comes from the height against the horizontal length, negated so that an upward direction
// gives a negative pitch. Direction (0, 1, 0) gives pitch 0 and a yaw of a quarter turn.
KRotator RouteFacing(const KVector& direction)
{
    const double across = std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y);
    KRotator facing {};
    facing.pitch = int32_t(std::atan2(-double(direction.z), across) * kRadiansTo16Bit);
    facing.yaw = int32_t(std::atan2(double(direction.y), double(direction.x)) * kRadiansTo16Bit);
    return facing;
}

} // namespace

int32_t AutoPathState::ToGridX(float worldX) const
{
    // Offset first, then scale; ToWorldX undoes them in the opposite order. Both truncate, so a
    // round trip can lose up to a cell: with offset 100 and scale 0.5, world 31 becomes 65.5, so
    // grid 65, which goes back to world 30.
    return Trunc((worldX + float(gridOffsetX)) * gridScale);
}

int32_t AutoPathState::ToGridY(float worldY) const
{
    return Trunc((worldY + float(gridOffsetY)) * gridScale);
}

int32_t AutoPathState::ToWorldX(int32_t gridX) const
{
    // Divides by the scale, so gridScale must not be 0.
    return Trunc(float(gridX) * (1.0f / gridScale) - float(gridOffsetX));
}

int32_t AutoPathState::ToWorldY(int32_t gridY) const
{
    return Trunc(float(gridY) * (1.0f / gridScale) - float(gridOffsetY));
}

bool InGameState::AutoPathActive() const
{
    return PathFinder.pathStarted;
}

void InGameState::ResetAutoPath()
{
    PathFinder.pathStarted = false;
    PathFinder.walkingToWaypoint = false;
    // Marked complete so that TickAutoPath does not go on extending a route that has been dropped.
    PathFinder.routeComplete = true;
    autoPath.nextWaypoint = autoPath.waypointX = autoPath.waypointY = 0;
}

void InGameState::StopAutoPath()
{
    // Without a started path nothing is touched, so a route still being worked out is not marked
    // complete by a stray call.
    if (PathFinder.pathStarted)
        ResetAutoPath();
}

// Runs once a frame and does one thing at a time: it either checks arrival at the current waypoint
// or orders the walk to the next one. Both steps are kept apart by walkingToWaypoint.
void InGameState::TickAutoPath(float dt)
{
    KPathFinder& finder = PathFinder;
    KUnit* player = playerUnit;
    const KMoveSync& keys = moveSync;
    if (!player || player->IsDead() || player->HasPStateFlag(UPSF_CanNotMove) || keys.forwardKey
        || keys.backwardKey || keys.strafeLeftKey || keys.strafeRightKey || keys.turnLeftKey || keys.turnRightKey
        || keys.mouseTurning || !finder.routeActive) {
        // Being unable to move, or steering by hand, only hides the markers for this frame. The
        // waypoint and the path flags stay, so following goes on from there once the condition
        // ends.
        HidePathMarkers();
        return;
    }
    // Done before the test of pathStarted, so an unfinished route is carried on even while no walk
    // is under way.
    if (!finder.routeComplete)
        finder.ContinueRoute();
    if (!finder.pathStarted)
        return;
    const int32_t count = finder.resultPath.Count();
    if (finder.walkingToWaypoint) {
        const PathPoint standing { Trunc(player->location.x), Trunc(player->location.y) };
        const PathPoint waypoint { autoPath.waypointX, autoPath.waypointY };
        if (waypoint == standing || PointDistance(waypoint, standing) <= kWaypointArrival) {
            finder.walkingToWaypoint = false;
            // nextWaypoint was already moved on when the walk was ordered. In a route of 5 points
            // the last has index 4, so reaching it finds nextWaypoint at 5 and the path ends.
            if (autoPath.nextWaypoint == count)
                StopAutoPath();
            return;
        }
    } else if (autoPath.nextWaypoint <= count - 1) {
        const PathPoint next = finder.resultPath[autoPath.nextWaypoint];
        // A point equal to the finder's start needs no walk; it is skipped and the following one
        // is taken on the next frame.
        if (next == finder.startPoint) {
            finder.walkingToWaypoint = false;
            ++autoPath.nextWaypoint;
            return;
        }
        autoPath.waypointX = autoPath.ToWorldX(next.x);
        autoPath.waypointY = autoPath.ToWorldY(next.y);
        moveSync.WalkToPoint(float(autoPath.waypointX), float(autoPath.waypointY), player->location.z);
        finder.walkingToWaypoint = true;
        ++autoPath.nextWaypoint;
        // True once per route, when the walk to point 1 has just been ordered. With point 0
        // skipped as the start, that is the first real walk.
        if (autoPath.nextWaypoint == 2) {
            SpawnPathMarkers();
            ShowRoutePreview();
        }
    }
    if (finder.pathStarted)
        UpdatePathMarkers(dt);
}

void InGameState::SpawnPathMarkers()
{
    // The old actors must be destroyed before the pool is refilled, or they would stay in the
    // level with nothing pointing to them.
    ClearPathMarkers();
    KUnit* player = playerUnit;
    KLevel* level = player ? player->level : nullptr;
    if (!level)
        return;
    KGeom* geom = CurrentPlayServices().RouteMarkerGeom();
    for (int32_t i = 0; i < kRouteMarkerCount; ++i) {
        // Markers wait in a stack at the player, 0.1 apart, hidden until PlaceMarkersAlong moves
        // them.
        const KVector at { player->location.x, player->location.y, player->location.z + kRouteMarkerStep * float(i) };
        KActor* actor = level->SpawnActor(&KActor::StaticClass(), nullptr, at, player->rotation, true, true);
        // A marker the level refuses leaves the pool shorter.
        if (!actor)
            continue;
        if (geom)
            actor->SetGeomInLevel(geom, false);
        actor->scale = { actor->scale.x * kRouteMarkerScale, actor->scale.y * kRouteMarkerScale,
                         actor->scale.z * kRouteMarkerScale };
        actor->_isHide = true;
        // The ground under each marker is found with a line check, which the markers themselves
        // should not stop.
        actor->skipLineCheck = 1;
        pathMarkers.markerPool.Push({ actor, 0 });
    }
}

void InGameState::ClearPathMarkers()
{
    for (PathMarker& marker : pathMarkers.markerPool) {
        if (marker.actor && marker.actor->level)
            marker.actor->level->DestroyActor(marker.actor, false);
    }
    // Both lists go together, because placedMarkers holds indices into markerPool.
    pathMarkers.markerPool.Empty();
    pathMarkers.placedMarkers.Empty();
}

// Returns every marker to the pool without destroying it, so the next preview can use the same
// actors.
void InGameState::HidePathMarkers()
{
    pathMarkers.placedMarkers.Empty();
    for (PathMarker& marker : pathMarkers.markerPool) {
        marker.actor->_isHide = true;
        marker.inUse = 0;
    }
}

int32_t InGameState::FindFreeMarker() const
{
    const KArray<PathMarker>& pool = pathMarkers.markerPool;
    for (int32_t i = 0; i < pool.Count(); ++i) {
        if (!pool[i].inUse)
            return i;
    }
    return -1;
}

// Sets markers every 4 units from one point to another. The result is the distance left after the
// last step, which the caller passes as the next offset to keep the spacing across a bend. A
// length of 10 with offset 0 gives markers at 4 and 8 and returns 2; the next stretch then starts
// at 4 - 2 = 2.
int32_t InGameState::PlaceMarkersAlong(const KVector& from, const KVector& to, int32_t offset)
{
    const int32_t length = RouteLength(from, to);
    if (length == 0)
        return kRoutePreviewLength;
    KUnit* player = playerUnit;
    KLevel* level = player ? player->level : nullptr;
    if (!level)
        return 0;
    const KVector direction = RouteDirection(from, to);
    for (int32_t s = kRouteMarkerSpacing - offset; s < length; s += kRouteMarkerSpacing) {
        const float x = from.x + direction.x * float(s);
        const float y = from.y + direction.y * float(s);
        const float height = player->location.z;
        LineCheckResult hits;
        // A spot with no ground in reach gets no marker, and the loop goes on to the next one.
        if (!level->LineCheckNearest({ x, y, height + kRouteGroundReach }, { x, y, height - kRouteGroundReach }, {},
                                     player, nullptr, &hits, false)
            || hits.time >= 1.0f)
            continue;
        const int32_t free = FindFreeMarker();
        if (free != -1) {
            KActor* actor = pathMarkers.markerPool[free].actor;
            const KVector at { hits.location.x, hits.location.y, hits.location.z + kRouteMarkerLift };
            const KArray<int32_t>& placed = pathMarkers.placedMarkers;
            // The first marker points along the stretch; each later one points from the marker
            // before it, so it also tilts with the slope. The last placed index must be read
            // before this marker is pushed.
            const KVector facing = placed.IsEmpty()
                                       ? direction
                                       : RouteDirection(pathMarkers.markerPool[placed.Last()].actor->location, at);
            actor->location = at;
            actor->rotation = RouteFacing(facing);
            actor->UpdateTransform();
            actor->_isHide = false;
            pathMarkers.markerPool[free].inUse = 1;
            pathMarkers.placedMarkers.Push(free);
        }
        if (s + kRouteMarkerSpacing >= length)
            return length - s;
    }
    return 0;
}

void InGameState::ShowRoutePreview()
{
    const KArray<PathPoint>& route = PathFinder.resultPath;
    const int32_t count = route.Count();
    KUnit* player = playerUnit;
    if (count == 0 || !player)
        return;
    const KVector start = player->location;
    auto worldPoint = [&](int32_t index) {
        return KVector { float(autoPath.ToWorldX(route[index].x)), float(autoPath.ToWorldY(route[index].y)),
                         start.z };
    };
    // nextWaypoint is one past the point being walked to, so 2 gives index 1. The clamp keeps the
    // index inside the route at either end.
    int32_t index = std::max(0, std::min(autoPath.nextWaypoint - 1, count - 1));
    KVector point = worldPoint(index);
    KVector direction = RouteDirection(start, point);
    // Must come before placing: it frees the markers and empties the placed list, by which
    // PlaceMarkersAlong knows the first marker.
    HidePathMarkers();
    int32_t covered = RouteLength(start, point);
    if (covered == 0)
        return;
    // If the current waypoint alone is further than 50, the preview is cut short on the way to it;
    // otherwise the loop below adds stretches until 50 is covered or the route ends.
    if (covered > kRoutePreviewLength) {
        const float reach = float(kRoutePreviewLength);
        PlaceMarkersAlong(start, start + ScaleVector(direction, reach), 0);
    } else if (index == count - 1) {
        PlaceMarkersAlong(start, point, 0);
    } else {
        int32_t leftover = PlaceMarkersAlong(start, point, 0);
        KVector previous = point;
        ++index;
        while (covered < kRoutePreviewLength) {
            point = worldPoint(index);
            direction = RouteDirection(previous, point);
            const int32_t total = covered + RouteLength(previous, point);
            if (total >= kRoutePreviewLength) {
                // With 45 covered and a next stretch of 20, only the first 5 of it are marked.
                const float rest = float(kRoutePreviewLength - covered);
                PlaceMarkersAlong(previous, previous + ScaleVector(direction, rest), leftover);
                break;
            }
            // Tested before index moves on, so worldPoint is not asked for a point past the end.
            if (index == count - 1) {
                PlaceMarkersAlong(previous, point, leftover);
                break;
            }
            leftover = PlaceMarkersAlong(previous, point, leftover);
            previous = point;
            covered = total;
            ++index;
        }
    }
    autoPath.previewShown = 1;
    autoPath.stepTimer = kPreviewFirstStep;
    autoPath.stepCount = 0;
}

void InGameState::UpdatePathMarkers(float dt)
{
    KArray<int32_t>& placed = pathMarkers.placedMarkers;
    if (placed.IsEmpty())
        return;
    KUnit* player = playerUnit;
    // A marker reached takes those before it along.
    for (int32_t k = 0; player && k < placed.Count();) {
        const PathMarker& marker = pathMarkers.markerPool[placed[k]];
        if (!marker.inUse || GroundDistance(marker.actor->location, player->location) >= kMarkerArrival) {
            ++k;
            continue;
        }
        // Reaching the third marker hides the first three and drops them from the list. The scan
        // then starts again at 0, because the remaining entries have moved down.
        for (int32_t j = 0; j <= k; ++j) {
            PathMarker& reached = pathMarkers.markerPool[placed[j]];
            reached.actor->_isHide = true;
            reached.inUse = 0;
        }
        placed.RemoveN(0, k + 1);
        k = 0;
    }
    if (autoPath.previewShown) {
        autoPath.stepTimer -= dt;
        if (autoPath.stepTimer < 0) {
            ++autoPath.stepCount;
            autoPath.stepTimer = kPreviewNextStep;
        }
        // Markers reached meanwhile shorten the list, so the preview ends sooner; with none left
        // it ends at once.
        if (autoPath.stepCount > placed.Count() - 1) {
            autoPath.previewShown = 0;
            autoPath.previewTimer = kPreviewPause;
            autoPath.stepCount = 0;
        }
    }
    if (!autoPath.previewShown) {
        autoPath.previewTimer -= dt;
        if (autoPath.previewTimer < 0) {
            ShowRoutePreview();
            // Set here as well, since ShowRoutePreview can return before it sets the flag.
            autoPath.previewShown = 1;
        }
    }
}
