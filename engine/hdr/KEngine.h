#pragma once
// The engine object: the one KEngine owns the client, the controller and the
// current level, runs the main loop with its frame timing and keeps the game
// server's clock. Code all over the program reads its time values through
// TheEngine.
//
// NOTE: this is the start-up seam only. The controller is still made by the
// factory that the program installs in place of a class looked up from
// configuration.

#include "KArray.h"
#include "KEngineSystem.h"

#include <cstdint>

class KClient;
class KController;
class KLevel;
class KMaterial;
class KTexture;

class KEngine : public KEngineSystem {
    K_CLASS(KEngine, KEngineSystem)
public:
    bool Init() override;
    bool Exit() override;
    // The main loop: returns when a quit has been requested.
    void Tick(float ignored) override { MainLoop(); }
    void MainLoop();

    /// \name Commands
    // "stat" switches the frame statistics (KStats::Toggle with the rest of
    // the line). "checkIB" writes the resource report to "checkIB.txt"; every other
    // command goes to KEngineSystem::Exec.
    bool Exec(const char* command) override;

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
    uint32_t serverClockStart { 0 };
    int32_t serverTime { 0 };
};

// The one engine object; null until LoadEngineClass.
extern KEngine* TheEngine;

using ControllerFactory = KController* (*)();
// The program names its controller here (configuration does once classes register).
void SetControllerFactory(ControllerFactory factory);

// Automated runs: the main loop requests a quit after this many passes
// (0, the default, runs until something else quits).
void SetFrameLimit(int32_t frames);

// Creates the engine object and runs its Init; returns Init's result.
bool LoadEngineClass(bool noClient);
// Runs the engine's main loop once, until a quit.
void RunEngine();
// Exits the engine's systems when there is an engine.
void ExitEngine();
