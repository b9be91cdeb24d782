#pragma once
// The marks the server placed on the world map: (mark id, icon id) pairs of
// the map mark table in arrival order; one mark id may stand more than
// once. Kept for the whole run, not per stay: leaving a cross-server battle
// empties it.
//
// Main thread only.

#include "KArray.h"
#include "KRelocatable.h"
#include "WireFields.h"

#include <cstdint>

struct MapMarkEntry {
    int32_t markId { 0 };
    int32_t iconId { 0 };
    static constexpr auto kWire = wire::fields(&MapMarkEntry::markId, &MapMarkEntry::iconId);
};
K_RELOCATABLE(MapMarkEntry);

extern KArray<MapMarkEntry> MapMarkList;
