#pragma once
// The client game event ids: the numbers through which game logic tells the
// interface that something happened (FireGameEvent). Scripts know the same
// ids by name, as globals that RegisterGameEventIds sets from the same list
// (ClientGameEvents.inc), so a constant and its script name cannot drift
// apart. Every raiser in the program names its ids from here.
//
// The list is dense: 1,071 names for 0 to 1070. One name, 632, is spelled
// ClGE_ItemNotBeUnBind; there is no CLGE_ spelling of it.

#include "KEnumNames.h"

#include <cstdint>

#define GAME_EVENT(Name) Name,
enum ClientGameEvent : int32_t {
#include "ClientGameEvents.inc"
};
#undef GAME_EVENT
// CLGE_Max is the number of ids below it; no event has that id.
static_assert(CLGE_Max == 1070 && ClGE_ItemNotBeUnBind == 632 && CLGE_VIPInfo == 1069);

// The 1,071 names in value order.
extern const KEnumNames ClientGameEventNames;

// Sets the script global of every name to its id, CLGE_None first. Once,
// after the script state is open (ScriptHost.h).
void RegisterGameEventIds();
