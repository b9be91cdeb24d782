#pragma once
// KController: the engine system that plays the game: the engine makes one
// as KCONTROLLER and the client ticks it every frame and offers it the input
// that no interaction took. It holds the camera, the cursor image and the
// key-command table, one command text per key code (empty: no binding).

#include "KEngineSystem.h"
#include "KString.h"
#include "KValueStructs.h"

class KCanvas;
class KClient;
class KLevel;
class KRenderInterface;
class KTexture;

// Key codes 0 to 254 each have an entry.
constexpr int32_t kKeyCommandCount = 255;

class KController : public KEngineSystem {
    K_CLASS(KController, KEngineSystem)
public:
    /// \name Lifecycle
    // Reads the key-command table named by keyCmdTableName; a file that
    // cannot be read leaves the table as it is. Always true.
    bool Init() override;
    // Streams the engine's level around camLocation (without waiting).
    void Tick(float dt) override;

    /// \name Drawing and input (the base does nothing unless said)
    // Copies camLocation and camRotation out.
    virtual void GetCameraView(KVector& location, KRotator& rotation);
    // Called by the scene renderer during its passes.
    virtual void DrawScene(KRenderInterface* drawInterface) { }
    // The client's 2D pass, before the interactions draw.
    virtual void Draw(KCanvas* canvas) { }
    virtual void OnForward(int32_t first, int32_t second) { }
    virtual void OnMouseMove(float dx, float dy) { }
    // A press (action 1) of a key with a bound command runs that command.
    virtual void OnKey(int32_t key, int32_t action);
    virtual void OnKeyHeld(int32_t key, float dt) { }
    virtual void OnChar(int32_t code, const char* text) { }
    // The text is the callee's; the base drops it.
    virtual void OnImeText(int32_t kind, KString text) { }

    /// \name Commands
    // "setCamLoc x y z" moves the camera when all three numbers are there;
    // "cineLoc <flight>" appends the camera as a node to that cinematic
    // controller's path and spreads the node times evenly from 0 to 1. Both
    // count as handled whatever their arguments; everything else goes to
    // KEngineSystem::Exec.
    bool Exec(const char* command) override;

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
