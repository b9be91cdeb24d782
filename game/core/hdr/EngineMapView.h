#pragma once
// What the map, radar and unit frames read of the play world (MapViewSource,
// UnitFrameSource), backed by the game engine's unit map and settings and
// the play state's model. The game engine installs them from its Init to its Shutdown.

#include "MapFrames.h"
#include "UnitFrames.h"

MapViewSource& GetEngineMapViewSource();
UnitFrameSource& GetEngineUnitFrameSource();
