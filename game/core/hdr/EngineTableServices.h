#pragma once
// The tables' services (TableServices.h) backed by the game engine: the
// player character's name and the connection. No play state is handed to
// the tables yet: the play state offers none. The game engine installs them
// from its Init to its Shutdown.

#include "TableServices.h"

TableServices& GetEngineTableServices();
