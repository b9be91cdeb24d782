#pragma once
// The play state's services (PlayServices.h) backed by the game engine: its
// unit map and connection, and the interface's events. The game engine
// installs them from its Init to its Shutdown.

#include "PlayServices.h"

PlayServices& GetEnginePlayServices();
