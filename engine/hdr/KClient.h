#pragma once
// KClient: the engine system that owns what the player sees and touches: the
// render and audio devices, the font entries, the interactions (the console
// first), the display size and mode, the cursor, the key-down table and the
// camera view of the frame. The engine makes it as KCLIENT, runs Init once,
// Tick once per main-loop pass and Exit last of its systems; the window
// client derives from it and supplies the window, the message pump and the
// mode switches.
//
// Its 43 properties are the keys of "client.ini", in declaration order: Init
// reads the file through property paths (keys starting "ftFon" skipped) and
// Exit writes the whole property tree back. A client whose device classes
// are not set runs without those devices: Init, Tick and Exit leave them out.
//
// Input: every event is offered to the interactions in list order until one
// answers handled, then to the engine's controller. keyDown holds one byte
// per key code 0 to 254; codes outside that range are dispatched but never
// recorded.

#include "KArray.h"
#include "KClientSettings.h"
#include "KEngineSystem.h"
#include "KEnumNames.h"
#include "KFont.h"
#include "KMatrix.h"
#include "KSceneView.h"
#include "KValueStructs.h"

#include <cstdint>

class KAudioDevice;
class KCanvas;
class KController;
class KInteraction;
class KRenderDevice;
class KRenderInterface;
class KTexture;

// One flag per key code 0 to 254.
constexpr int32_t kKeyDownCount = 255;

// Key actions of OnKey.
constexpr int32_t kKeyPress = 1;
constexpr int32_t kKeyRelease = 3;

// The configuration file of the client's properties, and the display preset
// applied on a new graphics adapter or without that file.
constexpr const char* kClientConfigFile = "client.ini";
constexpr const char* kDisplayPresetFile = "displayConfig\\low.ini";

// The windowed mode taken when the render device refuses the configured one.
constexpr int32_t kFallbackWidth = 1024;
constexpr int32_t kFallbackHeight = 768;
// The largest window side a device can make (the graphics layer's limit);
// a configured size outside 1 to this is replaced by the fallback mode.
constexpr int32_t kMaxWindowSide = 16384;

class KClient : public KEngineSystem {
    K_CLASS(KClient, KEngineSystem)
public:
    /// \name Lifecycle
    // Configuration, font and device textures, window, devices, display
    // preset and console, in that order; always true.
    bool Init() override;
    // Writes "client.ini", exits the interactions, releases fonts, textures
    // and devices; always true.
    bool Exit() override;
    // Writes every property as a line path=value to "client.ini".
    void SaveConfig();
    // Controller, interactions, screen matrices, present and frame, device
    // ticks, held keys; each step timed into the "Client" statistics.
    void Tick(float dt) override;

    /// \name Window (the window client supplies these; the base has none)
    virtual void CreateMainWindow() { }
    virtual void* GetWindowHandle() { return nullptr; }
    // False: the base cannot change its mode.
    virtual bool SetMode(int32_t width, int32_t height, bool fullScreen) { return false; }
    // The base keeps the title; the window client also shows it.
    virtual void SetWindowTitle(const char* title) { windowTitle = title; }
    virtual void ShowCursor(bool show) { }

    /// \name Frame
    // One frame through the render device; without a drawing interface
    // (device lost) drawnFrames restarts at 0 and nothing is drawn.
    virtual void DrawFrame();
    // The shader-model switches from the device's versions, then the drawing
    // state every frame starts from.
    void ResetFrameState(KRenderInterface* drawInterface);
    virtual void RenderScene(KRenderInterface* drawInterface);
    // Border bars, the controller, the interactions last to first (so the
    // console is on top) and the statistics, on one canvas.
    virtual void Draw2D(KRenderInterface* drawInterface);
    // Makes the three palette textures and the two verification textures
    // again, deleting the old ones.
    virtual void RecreateDeviceObjects();
    // Applies a pending palette request (paletteRequestColor other than
    // paletteBaseColor) once, then clears it.
    virtual void UpdatePaletteColor(KRenderInterface* drawInterface);
    // Rebuilds screenMatrix (view pixels to clip space, shifted by half a
    // pixel) and its inverse from the view size; a size below 1 counts as 1.
    void BuildScreenMatrices();

    /// \name Commands
    // "getTexMem", "setRes <width> <height> <full screen>", "clacTerHeight"
    // and "shotMap <block size>"; every other text goes to
    // KEngineSystem::Exec.
    bool Exec(const char* command) override;
    // Photographs the level from above in blocks of blockSize x blockSize
    // sectors, one 512 x 512 picture each, labelled with the sector numbers.
    // False, with nothing changed, without a level, a controller or a block
    // size of at least 1.
    bool ShotMap(int32_t blockSize);

    /// \name Picking
    // The point projected through sceneView and taken back to view pixels:
    // x, y and the depth.
    KVector WorldToScreen(const KVector& point) const;
    // The same, truncated towards zero.
    KPoint WorldToScreenPoint(const KVector& point) const;
    // The ray from the eye through the cursor's pixel at the near plane;
    // the direction is normalised, (0, 0, 1) when it has no length.
    virtual void GetCursorRay(KVector& origin, KVector& direction);

    /// \name Input (dispatch: interactions in order, then the controller)
    virtual void OnMouseMove(float dx, float dy);
    // Action 1 sets the key's keyDown entry, 3 clears it.
    virtual void OnKey(int32_t key, int32_t action);
    virtual void OnKeyHeld(int32_t key, float dt);
    virtual void OnChar(int32_t code, const char* text);
    virtual void OnImeText(int32_t event, KString text);
    virtual bool IsKeyDown(int32_t key) const { return key >= 0 && key < kKeyDownCount && keyDown[key]; }
    // One held event per key down, in ascending key order; the window client
    // pumps its messages after it.
    virtual void TickHeldKeys(float dt);
    // A release for every key down, in ascending key order.
    virtual void ReleaseAllKeys();
    // The two values to the controller's OnForward; nothing without one.
    virtual void ForwardToController(int32_t first, int32_t second);
    virtual void OnFocusGained() { }

    /// \name Cursor and input method
    KPoint GetCursorPos() const { return cursorPos; }
    virtual void SetCursorPos(int32_t x, int32_t y) { cursorPos = { x, y }; }
    virtual void EnableIme() { }
    virtual void DisableIme() { }
    virtual void SetImeOpen(bool open) { }
    bool IsImeOpen() const { return imeOpen; }
    virtual void SetImeWindowPos(int32_t x, int32_t y) { }

    /// \name View size
    // (fsWidth, fsHeight) in full screen, else (winWidth, winHeight).
    int32_t GetViewWidth() const { return isFullScr ? fsWidth : winWidth; }
    int32_t GetViewHeight() const { return isFullScr ? fsHeight : winHeight; }
    // The size asked for next: (fsWidth, fsHeight) in full screen, else
    // (newWinWidth, newWinHeight).
    int32_t GetNewViewWidth() const { return isFullScr ? fsWidth : newWinWidth; }
    int32_t GetNewViewHeight() const { return isFullScr ? fsHeight : newWinHeight; }

    /// \name Fonts
    // Appends a fonts entry for the file with the height and border width,
    // every other member as in a new entry.
    virtual void LoadFont(const char* fontFile, int32_t height, int32_t borderWidth);
    // At Init: every entry of both lists gets a new unnamed texture.
    void MakeFontTextures();
    // At Exit: the entries' textures are deleted (references to them are
    // left alone), their glyph caches cleared, and both lists emptied.
    void FreeFonts();

    // Properties, in declaration order.
    KArray<KFont> fonts;
    KArray<KFTFont> ftFonts;
    KPalletteTexture boxPallette;
    KPalletteTexture vPallette;
    KPalletteTexture hPallette;
    bool rendWire { false };
    bool rendRadar { false };
    RenderSetting rendSetting;
    AudioSetting audSetting;
    bool isFullScr { false };
    bool isFullWindows { false };
    int32_t newWinWidth { 0 };
    int32_t newWinHeight { 0 };
    int32_t winWidth { 0 };
    int32_t winHeight { 0 };
    int32_t fsWidth { 0 };
    int32_t fsHeight { 0 };
    float zMin { 0 };
    float zMax { 0 };
    float orthoZoom { 0 };
    float fov { 0 };
    ECameraProjectionType camProjType { CPT_Perspective };
    KClass* renDevCls { nullptr };
    KClass* audDevCls { nullptr };
    float minVolumeZPath { 0 };
    bool drawZPath { false };
    bool hidePlayers { false };
    bool useActorLOD { false };
    float farActorLODRadius { 0 };
    float nearActorLODRadius { 0 };
    float fastestTickTime { 0 };
    float hideActorTickTime { 0 };
    bool useChinese { false };
    bool canvasUIDrawPrimitive { false };
    bool hideUIDraw { false };
    float camMaxDist { 0 };
    float camMediumDist { 0 };
    float camMinDist { 0 };
    float curCamDist { 0 };
    bool isRunYY { false };
    bool isJoinYYTeam { false };
    int32_t isShowPip { 0 };
    bool isUseQqPwd { false };

    // Verification pictures the interface scripts fill.
    KTexture* validateTex { nullptr };
    KTexture* pwdValidateTex { nullptr };
    // Stays (0, 0, 0, 0).
    KColor paletteBaseColor {};
    // Applied to the palettes at the end of the next frame.
    KColor paletteRequestColor {};

    // The devices, owned by the object manager: KRENDEV and KAUDDEV.
    KRenderDevice* renderDevice { nullptr };
    KAudioDevice* audioDevice { nullptr };
    // Offered each input event in this order; the console first.
    KArray<KInteraction*> interactions;
    // In view pixels.
    KPoint cursorPos {};
    // The window's cursor is hidden: the render device's cursor, which is
    // shown through it, is not drawn either.
    bool cursorHidden { false };
    bool keyDown[kKeyDownCount] {};
    // The camera of the current frame.
    KSceneView sceneView;
    // View pixels to clip space, and back.
    KMatrix screenMatrix {};
    KMatrix screenMatrixInverse {};
    // Frames drawn since the device was last set up.
    int32_t drawnFrames { 0 };
    bool imeOpen { false };
    // Seconds the main loop sleeps after each pass when above 0.
    float frameSleep { 0 };
    // The text SetWindowTitle was last given.
    KString windowTitle;

protected:
    // The engine's controller, null when there is none.
    static KController* CurrentController();

private:
    // Replaces a configured window size outside 1 to kMaxWindowSide by the
    // fallback mode, with one log line.
    void KeepMakeableWindowSize();
};

// The number of sector (row, column) of the map-shot block that starts at
// (a, b) of a grid of length sectors: (a + row + length / 2) x length +
// (b + column + length / 2).
int32_t MapShotSectorNumber(int32_t a, int32_t b, int32_t row, int32_t column, int32_t length);
