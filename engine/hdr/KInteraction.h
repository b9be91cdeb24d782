#pragma once
// KInteraction: an input consumer in the client's interaction list, offered
// every input event before the controller, ticked every frame and drawn over
// the scene. The console is the first; the tool windows' roots follow. An
// input operation that answers true consumes the event: no later
// interaction and no controller sees it. The base consumes nothing.

#include "KObject.h"
#include "KString.h"

#include <cstdint>

class KCanvas;
class KClient;

class KInteraction : public KObject {
    K_CLASS(KInteraction, KObject)
public:
    virtual void SetClient(KClient* owner) { client = owner; }
    // Called by the client at its exit.
    virtual void Exit() { }

    /// \name Input
    virtual bool OnMouseMove(float dx, float dy) { return false; }
    virtual bool OnKey(int32_t key, int32_t action) { return false; }
    virtual bool OnKeyHeld(int32_t key, float dt) { return false; }
    virtual bool OnChar(int32_t code, const char* text) { return false; }
    // The text is the callee's own copy.
    virtual bool OnImeText(int32_t event, KString text) { return false; }

    /// \name Frame
    virtual void Draw(KCanvas* canvas) { }
    virtual void Tick(float dt) { }

    // Null until the client takes the interaction in.
    KClient* client { nullptr };
};
