#pragma once
// The engine object: the one KEngine owns the client, the controller and the
// current level, runs the main loop with its frame timing, measures the frame
// rate and keeps the game server's clock. LoadEngineClass makes it from the
// class that the main configuration names; code all over the program reads
// its time values through TheEngine.
//
// The level class lives in the world library, above this one: the engine
// reaches it through KLevelOps.h.

#include "KArray.h"
#include "KEngineSystem.h"

#include <cstdint>
#include <optional>

class KClient;
class KController;
class KLevel;
class KMaterial;
class KTexture;

// The frame-rate window: the most recent frame times kept.
constexpr int32_t kFrameTimeWindow = 21;
// Stands in for a frame time when the clock went backwards.
constexpr float kBackwardsFrameTime = 0.033f;

class KEngine : public KEngineSystem {
    K_CLASS(KEngine, KEngineSystem)
public:
    /// \name Lifecycle
    // Creates and starts the client KCLIENT (from clientClass, else the
    // configuration's Zenthor/Client), resets the clock, then creates the
    // controller KCONTROLLER of class KGameEngine and answers its Init. A
    // missing class, or an object of the wrong class, is fatal. A second
    // Init keeps the client and controller it already has.
    bool Init() override;
    // Exits the controller, the level and the client, in that order; nothing
    // is destroyed. Always true.
    bool Exit() override;
    // The main loop: returns when a quit has been requested.
    void Tick(float ignored) override { MainLoop(); }
    void MainLoop();
    // One pass of the main loop: frame time, frame rate, server clock, level
    // tick, client tick and the frame sleep.
    void RunFramePass();

    /// \name Levels
    // Makes the package's "KLEVEL" the current level. The current level's
    // own package (in any letter case) is kept as it is; any other level is
    // exited and its package closed first. Whatever comes of it, the
    // controller's level reference follows.
    virtual void LoadLevel(const char* packageName);

    /// \name Controller
    // Replaces the controller by a new KCONTROLLER of the class, which gets
    // the client, the level and the old controller's camera, and starts it.
    // Nothing for a class that is no controller or that the current
    // controller already is.
    void ChangeController(KClass* cls);
    // The same at the start of the next Tick: for a controller that asks
    // for its own replacement from code of its own, which must not go on
    // running in a deleted object.
    void ChangeControllerLater(KClass* cls) { pendingController = cls; }
    // Makes the waiting switch, if any; the first thing Tick does.
    void RunPendingControllerChange();

    /// \name Frame rate
    // Takes frameTime into the window of the last 21 frame times.
    virtual void UpdateFrameRate();

    /// \name Server clock
    // A server time in seconds has arrived: the clock runs on from it.
    void SetServerTime(int32_t seconds);

    /// \name Commands
    // "quit" and "exit" request a quit; "loadLevel <package>" loads a level;
    // "chgCtrl <class>" replaces the controller by one of that class, which
    // keeps the camera; "stat" switches the frame statistics (the rest of the
    // line goes to KStats::Toggle); "cine <flight>" starts a camera flight.
    // The resource tools ("clearRes", "checkIB", ...) are in
    // KResourceTools.h. "checkLevelActor <word>" skips the word and takes the
    // rest as a command of its own. Command words compare exactly; every
    // other text goes to KEngineSystem::Exec.
    bool Exec(const char* command) override;
    // "memory [label]": one log line of what the process holds (heap,
    // objects, names, the render device's resources), for checks of long runs.
    void LogMemory(const char* label = "") const;

    // Properties, in declaration order.
    KTexture* defWhiteTex { nullptr };
    KTexture* defWaterTex { nullptr };
    KTexture* defNormal { nullptr };
    KMaterial* defMtl { nullptr };

    KClass* clientClass { nullptr };
    KClass* controllerClass { nullptr };
    // When set, Init makes neither client nor controller.
    bool noClient { false };
    KLevel* level { nullptr };
    KController* controller { nullptr };
    KClient* client { nullptr };
    // Seconds of the last frame.
    float frameTime { 0 };
    // 0 while no frame took measurable time.
    int32_t frameRate { 0 };
    float frameTimeSum { 0 };
    // The most recent frame times, newest first.
    KArray<float> frameTimes;
    // Seconds since Init.
    float time { 0 };
    double lastFrameTime { 0 };
    // Passes of the main loop since Init.
    int32_t frameCount { 0 };
    // The game server's clock, in seconds (Unix time).
    int32_t serverTimeBase { 0 };
    bool serverClockRunning { false };
    // The system millisecond counter when serverTimeBase arrived.
    uint32_t serverClockStart { 0 };
    int32_t serverTime { 0 };
    // Set by ChangeControllerLater; null when no switch waits.
    KClass* pendingController { nullptr };
};

// The one engine object; null until LoadEngineClass.
extern KEngine* TheEngine;

// Automated runs: the main loop requests a quit after this many passes
// (0, the default, runs until something else quits).
void SetFrameLimit(int32_t frames);
// Automated runs: called after every pass of the main loop (null: none).
void SetFrameHook(void (*hook)());
// Automated runs: every frame lasts this long in game time, whatever the
// machine takes, so that a run plays the same each time (0: the clock's).
void SetFixedFrameTime(float seconds);
// The frame count of an automated run's option value: decimal digits only,
// from 1 to 2^31 - 1; nullopt otherwise, so that a mistyped value never
// turns into a run without end.
std::optional<int32_t> ParseFrameLimit(const char* text);

// Creates the engine object KENGINE of the class named by the main
// configuration's Zenthor/Engine and runs its Init; returns Init's result.
// No such class, or one that is no KEngine, is fatal.
bool LoadEngineClass(bool noClient);
// Runs the engine's main loop once, until a quit.
void RunEngine();
// Exits the engine's systems when there is an engine.
void ExitEngine();
