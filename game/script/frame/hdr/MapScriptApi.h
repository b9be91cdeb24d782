#pragma once
// The script functions of the world map window and the minimap (the tables
// MapFrame and RadarFrame): the unit they follow, the marked location, the
// radar's zoom and per-class show flags, and the map's way up its picture
// hierarchy. A frame of another class, or no frame, gets no results.

#include "ScriptApi.h"

#include <cstdint>

ScriptModule MapFrameScriptRows();

// The radar's zoom steps: 10 world units at a time, kept within 50..200
// after the step.
float RadarZoomedIn(float radius);
float RadarZoomedOut(float radius);
