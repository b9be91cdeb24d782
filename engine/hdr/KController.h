#pragma once
// KController: the engine system that plays the game: the engine makes one
// as KCONTROLLER and the client ticks it every frame and offers it the input
// that no interaction took. It holds the camera, the cursor image and the
// key-command table, one command text per key code (empty: no binding).

#include "KEngineSystem.h"
#include "KString.h"
#include "KValueStructs.h"

class KClient;
class KLevel;
class KTexture;

// Key codes 0 to 254 each have an entry.
constexpr int32_t kKeyCommandCount = 255;

class KController : public KEngineSystem {
    K_CLASS(KController, KEngineSystem)
public:
    // Properties, in declaration order.
    KVector camLocation {};
    KRotator camRotation {};
    KString keyCmdTableName;            // the key-command table file
    KTexture* cursor { nullptr };       // mouse cursor image

    // The current level, set by the engine when it loads one (null when
    // none could be loaded).
    KLevel* level { nullptr };
    // Set by the engine right after it creates the controller.
    KClient* client { nullptr };
    KString keyCommands[kKeyCommandCount];
};
