#pragma once
// The play state's services (PlayServices.h) backed by the game engine: its
// unit map and connection, and the interface's events; and what the
// interface asks of the game engine (InterfaceUpdate.h): the frame colour
// scheme and the client state's cursor. The game engine installs both from
// its Init to its Shutdown.

#include "InterfaceUpdate.h"
#include "PlayServices.h"

PlayServices& GetEnginePlayServices();
InterfaceHost& GetEngineInterfaceHost();
