#pragma once
// AutoPathState: the play state's automatic path following (its member
// autoPath): the conversion between world and path-grid points, the
// waypoint being walked to, and the timers of the route preview. The route
// itself lives in the path finder (PathFinder, KPathFinder.h); the preview's
// direction markers are the play state's pathMarkers.

#include "KArray.h"
#include "KRelocatable.h"

#include <cstdint>

class KActor;

struct AutoPathState {
    // Path-grid units per world unit, and the world offset added before
    // scaling.
    float gridScale { 0 };
    int32_t gridOffsetX { 0 };
    int32_t gridOffsetY { 0 };
    // The index of the next route point, and the waypoint walked to.
    int32_t nextWaypoint { 0 };
    int32_t waypointX { 0 };
    int32_t waypointY { 0 };
    // Seconds until a new start point is accepted; 0 = ready.
    float startPointTimer { 0 };
    // The millisecond counter when a start too soon was last reported.
    uint32_t tooSoonReportTime { 0 };
    // Seconds until the preview is laid again, and until stepCount grows.
    float previewTimer { 0 };
    float stepTimer { 0 };
    uint8_t previewShown { 0 };
    int32_t stepCount { 0 };

    // A world coordinate on the path grid: (world + offset) x gridScale,
    // truncated toward zero; and back, grid x (1 / gridScale) - offset.
    int32_t ToGridX(float worldX) const;
    int32_t ToGridY(float worldY) const;
    int32_t ToWorldX(int32_t gridX) const;
    int32_t ToWorldY(int32_t gridY) const;
};

// One direction marker of the route preview: an actor of the level, and
// whether it stands on the route now.
struct PathMarker {
    KActor* actor { nullptr };
    uint8_t inUse { 0 };
};
K_RELOCATABLE(PathMarker);

// The pool of direction markers (the play state's pathMarkers). The actors
// belong to the level; the pool only names them.
struct PathMarkers {
    KArray<PathMarker> markerPool;
    // Indexes into markerPool of the markers on show, in placing order.
    KArray<int32_t> placedMarkers;
};
