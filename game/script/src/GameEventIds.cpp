/*
 * Expands the event list in ClientGameEvents.inc into a name table and publishes those names to
 * scripts as globals.
 */
#include "ClientGameEvents.h"

#include "ScriptHost.h"

namespace {

#define GAME_EVENT(Name) #Name,
const char* const kGameEventNames[] = {
#include "ClientGameEvents.inc"
};
#undef GAME_EVENT
// Stops the build when the list and the enum differ in length.
static_assert(sizeof(kGameEventNames) / sizeof(kGameEventNames[0]) == CLGE_Max + 1);

} // namespace

const KEnumNames ClientGameEventNames(kGameEventNames);

void RegisterGameEventIds()
{
    SetScriptEnumGlobals(ClientGameEventNames);
}
