#pragma once
// The script tables of the units the client holds (Unit, with
// Arena.isDarkDragonArena), of the automatic walk and the map's NPC list
// (AutoPath, AutoPathNpcPos) with the pet data lookups (PetChange,
// PetPossession, PetSpawn), and of the newcomer guide, the help, the
// teleport points, the congratulations and the element change (FreshMan,
// GameHelp, MiniHelp, TransPoint, Congratulate, FiveElm, Version).
// They read the units, the data tables and the play state's model, and
// send the player's requests.

#include "AutoTable.h"
#include "KArray.h"
#include "KVector.h"
#include "ScriptApi.h"

#include <cstdint>

struct TransInfo;

/// \name The row modules, listed by the game engine with the others
ScriptModule UnitInfoScriptRows();
ScriptModule AutoPathScriptRows();
ScriptModule GuideScriptRows();

/// \name Algorithms, tested directly
// Distances between two positions in extended precision, truncated toward
// zero: over x and y, and over x, y and z.
int32_t HorizontalDistance(const KVector& a, const KVector& b);
int32_t SpatialDistance(const KVector& a, const KVector& b);
// A float rounded up to the next integer (-1.5 gives -1).
int32_t RoundUpToInt(float value);

// The teleport cost between two points for a player of that level and the
// server's transport fee, truncated to a whole number.
float TransPointCost(const TransInfo& from, const TransInfo& to, int32_t level, float fee);

// Sorts a list of the map's NPCs by the mode (0/1 shown name descending /
// ascending, 2/3 distance to the path point (px, py) nearest / farthest
// first, 4/5 sub kind descending / ascending). Texts compare bytewise
// unsigned; any other mode leaves the list as it is.
void SortMapNpcs(KArray<AutoTableEntry*>& list, int32_t mode, float px, float py);
