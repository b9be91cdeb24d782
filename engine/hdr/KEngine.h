#pragma once
// The engine object and the systems it runs. Every long-lived part of the
// engine that starts, stops and ticks once per frame is a KEngineSystem; the
// one KEngine owns the controller and runs the main loop until a quit.
//
// NOTE: this is the start-up seam only. Until the object system lands, the
// controller is made by the factory that the program installs in place of a
// class looked up from configuration.

#include <cstdint>

class KEngineSystem {
public:
    virtual ~KEngineSystem() = default;

    virtual bool Init() { return true; }
    virtual bool Exit() { return true; }
    virtual void Tick(float dt) { }
};

class KController : public KEngineSystem { };

class KEngine : public KEngineSystem {
public:
    bool Init() override;
    bool Exit() override;
    // The main loop: returns when a quit has been requested.
    void Tick(float ignored) override { MainLoop(); }
    void MainLoop();

    KController* controller { nullptr };
    float frameTime { 0 };
    float time { 0 };
    int32_t frameCount { 0 };
};

// The one engine object; null until LoadEngineClass.
extern KEngine* TheEngine;

using ControllerFactory = KController* (*)();
// The program names its controller here (configuration does once classes register).
void SetControllerFactory(ControllerFactory factory);

// Creates the engine object and runs its Init; returns Init's result.
bool LoadEngineClass(bool noClient);
// Runs the engine's main loop once, until a quit.
void RunEngine();
// Exits the engine's systems when there is an engine.
void ExitEngine();
