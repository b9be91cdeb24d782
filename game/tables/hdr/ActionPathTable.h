#pragma once
// The action path table ("actionPathTable"): fixed ways through the world
// along which the play state moves the local player by itself. Each run of
// consecutive rows with one way id becomes one path of way points, in file
// order; a way id that comes back after other rows makes a second path of
// that id, which the lookup never finds. The rows are first read into a
// staging list of 65536 entries (rows past it are not read), which keeps its
// storage until the program ends.
//
// TurnArcFactor shapes the turns of a ride along a path.
//
// Main thread only.

#include "KArray.h"
#include "KVector.h"
#include "RecordContainers.h"

#include <cstdint>

inline constexpr int32_t kActionPathRows = 65536;

// One row of the table: a way point of a way.
struct ActionPathPoint {
    uint16_t way_id { 0 };             // the cell's low 16 bits
    float loc_x { 0.0f };
    float loc_y { 0.0f };
    float loc_z { 0.0f };
};

struct ActionPath {
    KArray<KVector> points;            // in file order
    KArray<KVector> extra;             // empty from the load on
    uint16_t way_id { 0 };

    /// \name Ride state
    // Set by the play state each time it starts the player along the path;
    // the table leaves it zero.
    uint16_t currentIndex { 0 };       // the point now aimed at
    KVector endPoint {};               // where the ride ends
    float nextLegYaw { 0.0f };         // of the leg after the point last reached
    float nextLegPitch { 0.0f };
    int32_t pointCount { 0 };

    // Frees both lists, the points first, and leaves them empty.
    void Destroy();
};

extern KArray<ActionPathPoint> ActionPathRows;
// The paths in file order.
extern RecordList<ActionPath> ActionPathList;

// Does nothing for an empty path.
void LoadActionPathTable(const char* path);
// Destroys every path and empties the list.
void FreeActionPathTable();
// The first path whose way id equals the id's low 16 bits; null when none.
ActionPath* GetActionPathInfo(int32_t id);

// tan(a / 2) * (3.1415926 - a) * scale, where a is the angle between the
// directions u and v; a zero vector counts as (0, 0, 1).
float TurnArcFactor(float ux, float uy, float uz, float vx, float vy, float vz, float scale);
