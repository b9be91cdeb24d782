#pragma once
// AutoPathState: the play state's automatic path following (its member
// autoPath): the conversion between world and path-grid points, the
// waypoint being walked to, and the timers of the route preview.
//
// NOTE: only the values are here so far; the following itself, the route
// preview and its markers join with the path-following code.

#include <cstdint>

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
    // Seconds until the preview is laid again, and until stepCount grows.
    float previewTimer { 0 };
    float stepTimer { 0 };
    uint8_t previewShown { 0 };
    int32_t stepCount { 0 };
};
