#pragma once
// The marks the server placed on the world map: (mark id, value) pairs of
// the map mark table in arrival order; one id may stand more than once.
// Kept for the whole run, not per stay: leaving a cross-server battle
// empties it.
//
// Main thread only.

#include "KArray.h"
#include "KRelocatable.h"

#include <cstdint>

struct MapMarkEntry {
    uint32_t markId { 0 };
    uint32_t value { 0 };
};
K_RELOCATABLE(MapMarkEntry);

extern KArray<MapMarkEntry> MapMarks;
