#pragma once
// What the game engine object and the client states call of the modules
// around them, recorded: the tables without a loader of their own, the
// records the login state resets, the statistics counters, the process
// statistics and the level's actor operations.
//
// Each call appends one line to SeamCalls() (its name and arguments) so
// that tests can check what was called and in which order; apart from that
// the calls do what their comments say, and nothing unless said. Game events,
// input-method text, the per-picture update, drawing and input routing and
// the script state, and loading and unloading the interface already go to
// the real interface and script host (FrameEvents.h, InterfaceUpdate.h,
// FrameDrawing.h, InterfaceLoader.h, ScriptHost.h).

#include "ClientGameEvents.h"
#include "EventArg.h"
#include "FrameDrawing.h"
#include "FrameEvents.h"
#include "InterfaceLoader.h"
#include "InterfaceUpdate.h"
#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "KValueStructs.h"
#include "ScriptHost.h"

#include <cstdint>
#include <string>
#include <vector>

class KCanvas;
class KClass;
class KObject;

/// \name The call record
// The record keeps the latest calls only: the process statistics are
// sampled every frame, and a long run must not keep every sample's line.
constexpr size_t kSeamCallLimit = 16384;
std::vector<std::string>& SeamCalls();
void RecordSeamCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// \name Data tables
// Frees the table of a configuration key (FindEngineTable, KGameEngine.h);
// a key whose table has no free operation yet is recorded as
// "FreeTable <key>".
void FreeGameTable(const char* key);
// A table whose loader is still to come, as LoadGameTables reaches it:
// recorded as "LoadTable <key>" (or "LoadTable <key> <second key>").
void LoadUnbuiltGameTable(const char* key, const char* secondKey);

/// \name Play state and interface records the login state resets
// The ten digit rectangles of the floating combat numbers.
void InitCombatTextDigits();
// Empties the play state's (id, value) pairs of message 374 (MapMarkList).
void ClearPlayStatePairs();
// Clears the interface's pending instance-match record.
void ClearWaitInstMatch();
// The display table's pass over every loaded record after a reload; the
// pass has nothing to do to a record, so only the call is recorded.
void VisitUnitDispInfos();

/// \name Statistics
// The process's resident memory and its share of all processors' time
// (percent), as the last sample found them.
extern float ProcessMemoryMegabytes;
extern float ProcessProcessorPercent;
inline constexpr uint32_t kProcessStatsPeriodMs = 139;
// Samples both when more than kProcessStatsPeriodMs passed since the last
// sample (on the platform clock); otherwise does nothing.
void SampleProcessStats();
// Seconds added to a counter of the group "Client".
void AddClientStat(const char* name, double seconds);
double GetClientStat(const char* name);

/// \name The current level's actors
// The level's actor operations the unit map needs. The default backing
// spawns into the engine's current level, outside any package, and
// destroys through the level that holds the actor; tests install their
// own.
class LevelActors {
public:
    virtual ~LevelActors() = default;
    // A new actor of the class at the placement, with no name and no owning
    // package; null on failure.
    virtual KObject* SpawnActor(KClass* cls, const KVector& location, const KRotator& rotation);
    // False when the actor is not the level's (or already going).
    virtual bool DestroyActor(KObject* actor);
};
LevelActors& CurrentLevelActors();
// Null restores the default backing.
void InstallLevelActors(LevelActors* actors);
