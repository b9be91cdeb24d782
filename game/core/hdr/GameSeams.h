#pragma once
// What the game engine object and the client states call of the subsystems
// that do not exist yet: the interface frames and their events, the script
// host, the data tables still to come, the path map, the
// statistics counters, the process statistics and the level's actor
// operations.
//
// NOTE: every function here is a recording seam to be replaced by its own
// subsystem. Each call appends one line to SeamCalls() (its name and
// arguments) so that tests can check what was called and in which order;
// apart from that the calls do nothing unless said.

#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "KValueStructs.h"

#include <cstdint>
#include <string>
#include <vector>

class KCanvas;
class KClass;
class KObject;

/// \name The call record
std::vector<std::string>& SeamCalls();
void RecordSeamCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// \name Client game events
// Ids used here.
enum ClientGameEvent : int32_t {
    CLGE_LoginGetServerList = 4,
    CLGE_LoginGetServerListRetry = 5,
    CLGE_Loading = 11,
    CLGE_ServerConnFailed = 13,
    CLGE_ServerDisconnected = 15,
    CLGE_UnitDestroy = 41,
};
constexpr int32_t kMaxEventArgs = 10;

// One typed argument of a client game event. Default: the integer 0.
struct EventArg {
    enum Kind : int32_t { Integer, Float, Boolean, String, Integer64 };
    static EventArg FromInt(int32_t value);

    Kind kind { Integer };
    int64_t integer { 0 };
    float real { 0 };
    KString text;
};

struct FiredGameEvent {
    int32_t id { 0 };
    std::vector<EventArg> args;
};
// Delivers the event to the frames that listen for it; up to kMaxEventArgs
// arguments are taken, the rest dropped.
void FireGameEvent(int32_t id, const EventArg* args, int32_t count);
std::vector<FiredGameEvent>& FiredGameEvents();

/// \name Interface frames
void LoadInterfaceFile(const char* path, bool addOn);
void UnloadInterface();
void ShutdownUi();
void UpdateUi(float dt);
void DrawFrames(KCanvas* canvas);
// True when the interface takes the key; the answer is SetUiTakesInput's.
bool OnUiInput(int32_t key, int32_t action);
void SetUiTakesInput(bool takes);
void SendCharToFocusFrame(int32_t code, const char* text);
void FireImeEvent(int32_t kind, const KString& text);

/// \name Script host
void RegisterScriptApi();
void LoadScriptArchive();
void RegisterGameEventIds();
void CloseScriptState();

/// \name Data tables
// Frees the table of a configuration key (FindEngineTable, KGameEngine.h);
// a key whose table has no free operation yet is recorded as
// "FreeTable <key>".
void FreeGameTable(const char* key);
// A table whose loader is still to come, as LoadGameTables reaches it:
// recorded as "LoadTable <key>" (or "LoadTable <key> <second key>").
void LoadUnbuiltGameTable(const char* key, const char* secondKey);
// The set of skills whose particle effects are hidden (skill id -> 1).
KMap<int32_t, int32_t>& HiddenSkillParticles();

/// \name Play state and interface records the login state resets
// The ten digit rectangles of the floating combat numbers.
void InitCombatTextDigits();
// Empties the play state's (id, value) pairs of message 374.
void ClearPlayStatePairs();
// Clears the interface's pending instance-match record.
void ClearWaitInstMatch();

/// \name Navigation
void LoadPathMap(const char* fileName);

/// \name Map regions
// NOTE: stands in for the play state's region map, and records nothing.
// The region map's answers at a world position: the PK rule (the map's
// default where no region applies, passed on unchecked) and the force (0
// outside every region). The default backing answers 0 for both; tests
// install their own.
class RegionRules {
public:
    virtual ~RegionRules() = default;
    virtual int32_t PlayerRuleAt(const KVector& position) const { return 0; }
    virtual int32_t ForceAt(const KVector& position) const { return 0; }
};
RegionRules& CurrentRegionRules();
// Null restores the default backing.
void InstallRegionRules(RegionRules* rules);

/// \name Statistics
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
