#pragma once
// What the map and radar frames read of the play world (MapViewSource),
// backed by the game engine's unit map and settings and the play state's
// model. The game engine installs it from its Init to its Shutdown.

#include "MapFrames.h"

MapViewSource& GetEngineMapViewSource();
