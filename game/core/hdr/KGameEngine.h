#pragma once
// KGameEngine: the game's controller and the root of all game state. The
// engine makes exactly one as its controller; from its Init to its Shutdown
// GetGameEngine answers it. It reads the command line, owns the connection
// to the game server, the map of units, the server constants and the
// request counter, and runs the client states (ClientState.h): its tick,
// drawing and input are forwarded to the current state, and nothing is
// forwarded while there is none.
//
// Its configuration properties carry no built-in values: the constructor
// zeroes them and the class defaults file gives them.
//
// NOTE: only the configuration properties used so far are declared; the
// others join in their place in the list when their users arrive.

#include "GameConnection.h"
#include "KArray.h"
#include "KController.h"
#include "KMap.h"
#include "KString.h"

#include <cstdint>

class KCanvas;
class KRenderInterface;
class KUnit;
struct UnitPropertyDef;

// Sizes of the server constant tables (GSF_Max, GSI_Max, GSS_Max) and the
// two float constants the tick advances.
constexpr int32_t kServerFloatCount = 293;
constexpr int32_t kServerIntCount = 323;
constexpr int32_t kServerStringCount = 31;
constexpr int32_t GSF_DayTimePeriod = 28;
constexpr int32_t GSF_CurDayTime = 29;
// Requests of the server allowed in one second of frame time.
constexpr int32_t kMaxRequestsPerSecond = 100;

class KGameEngine : public KController {
    K_CLASS(KGameEngine, KController)
public:
    /// \name Lifecycle
    // Start-up: key table, command line, window title, script interface,
    // client states, unit property schema. Always true.
    bool Init() override;
    // The controller's exit operation is the game's shutdown.
    bool Exit() override { return Shutdown(); }
    // Leaves the client states and frees the game data. Always true.
    bool Shutdown();
    // Connection, display loads, state change, state tick, request window,
    // day clock and the missing-files check, in that order.
    void Tick(float dt) override;

    /// \name Commands
    // The current state sees a console line first; a line it handles goes
    // no further.
    bool Exec(const char* command) override;

    /// \name Drawing and input
    void DrawScene(KRenderInterface* drawInterface) override { DrawCanvas(drawInterface); }
    void Draw(KCanvas* canvas) override { Render(canvas); }
    void DrawCanvas(KRenderInterface* drawInterface);
    // The state's 2D drawing, then the interface update and drawing.
    void Render(KCanvas* canvas);
    void OnMouseMove(float dx, float dy) override;
    // Key bindings first, then the interface, then the current state.
    void OnKey(int32_t key, int32_t action) override;
    void OnKeyHeld(int32_t key, float dt) override;
    void OnChar(int32_t code, const char* text) override;
    void OnImeText(int32_t kind, KString text) override;
    // The current state's cursor answer; false without one.
    bool UpdateStateCursor();

    /// \name Interface and game data
    // Unloads the interface, then loads uiDir followed by fileName.
    void LoadUi(const char* fileName);
    void ResetGameData();

    /// \name Command line
    // Reads the launcher form ("dev:<server> <list address> <account>
    // <login token>") or the manual form ("<server> <list address> ... -q
    // <account>") after the quoted program path. Fields the text does not
    // carry are left as they are.
    void ParseCommandLine(const char* text);

    /// \name Units (the map does not own them: the level does)
    // The newest unit spawned with the id; null when none.
    KUnit* FindUnit(uint32_t id) const;
    // A new unit in the level at (x, y, z) facing (pitch, yaw), entered in
    // the map even when the id is there already; null, map untouched, on
    // failure. Only the low 16 bits of the angles count.
    KUnit* SpawnUnit(uint32_t id, float x, float y, float z, int32_t pitch, int32_t yaw);
    // Removes every entry of the unit's id, then destroys the unit.
    void RemoveUnit(KUnit* unit);
    // Raises CLGE_UnitDestroy for each unit, destroys those without a mount
    // link, then the mount carriers in the order met, and empties the map.
    void DestroyAllUnits();

    // Properties, in declaration order.
    float pingDelta { 0 };
    float chgLineDelta { 0 };
    KString worldServerName;
    KString loginServerName;
    KString worldServerAddr;
    int32_t worldServerPort { 0 };
    KString instServerAddr;
    int32_t instServerPort { 0 };
    KString InterBattleToWorldServerName;
    int32_t InterBattleToWorldPort { 0 };
    KString InterBattleToWorldIp;
    bool IsInterBattle { false };
    KString dbFileName;
    KString _zoneIp;
    KString _zoneWeb;
    bool connInstSv { false };
    bool tablesLoaded { false };
    KString userName;
    // The launcher's one-time login token: never logged or reported.
    KString password;
    KString myUnitName;
    KString pathInfoXml;
    KString uiDir;
    int32_t lostFileErrNum { 0 };
    KArray<KString> errMessages;

    GameConnection connection { this };
    KMap<uint32_t, KUnit*> unitMap;
    float requestWindowTime { 0 };
    int32_t requestsThisSecond { 0 };
    KString uiFileName;
    float serverFloats[kServerFloatCount] {};
    int32_t serverInts[kServerIntCount] {};
    KString serverStrings[kServerStringCount];
    int32_t frameColorId { 0 };
    bool showFrameName { false };
    KArray<UnitPropertyDef*> syncedUnitProperties;
};

// The game engine between its Init and its Shutdown; null otherwise.
KGameEngine* GetGameEngine();

// Interface layouts come from the script archive instead of the disk.
extern bool UseScriptArchive;

// The fatal error of too many missing files goes through here: FatalError
// unless a test installed another handler (null restores FatalError).
using GameFatalHandler = void (*)(const char* text);
void SetGameFatalHandler(GameFatalHandler handler);

// The game's registration list: one line per class.
void RegisterGameClasses();
// Registers the classes and makes the engine create its controller as a
// KGameEngine object.
void RegisterGameEngineClass();
