#pragma once
// The play state's services (PlayServices.h) backed by the game engine: its
// unit map and connection, and the interface's events; and the tables'
// services (TableServices.h): the player character's name and the
// connection. The game engine installs them from its Init to its Shutdown.

#include "PlayServices.h"
#include "TableServices.h"

PlayServices& GetEnginePlayServices();
// No play state is handed to the tables yet: the play state offers none.
TableServices& GetEngineTableServices();
