#pragma once
// KEngineSystem: every long-lived part of the engine that starts, stops and
// is ticked once per frame (the engine object, the client, the controller,
// the level and the devices). Each one is also a command handler: it joins
// the dispatcher's list when it is constructed and leaves it when it is
// destroyed, so the others keep their order.
//
// KDevice is the common base of the render and the audio device; it adds
// nothing of its own.

#include "KExecHandler.h"
#include "KObject.h"

class KEngineSystem : public KObject, public KExecHandler {
    K_CLASS(KEngineSystem, KObject)
public:
    /// \name Lifecycle
    virtual bool Init() { return true; }
    virtual bool Exit() { return true; }
    // dt: the frame time in seconds.
    virtual void Tick(float dt) { }

    /// \name Commands
    // "init", "shut" or "tick" followed by this system's own class name
    // (exactly) runs Init, Exit or Tick; "tick" takes the frame time from the
    // next word (0 without one). Words after these are ignored. Anything
    // else is not handled. Systems with commands of their own end here.
    bool Exec(const char* command) override;
};

class KDevice : public KEngineSystem {
    K_CLASS(KDevice, KEngineSystem)
};
