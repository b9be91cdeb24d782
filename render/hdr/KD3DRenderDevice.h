#pragma once
// KD3DRenderDevice: the render device over the graphics layer (package
// D3D9RDev). The client drives it: Init once, SetRes whenever the display
// mode changes (it creates or resets the device and builds a new drawing
// interface), per frame BeginFrame, drawing, EndFrame, Present and Tick;
// Exit at shutdown. Nothing else talks to the graphics device itself:
// buffers, textures and states go through the drawing interface, the
// resource cache and the state cache.
//
// A lost device is not a failure: BeginFrame answers null until the device
// can be reset, Present then asks the client to set its mode again, and that
// ends in SetRes. Failing to open the graphics system, to read the adapters
// or the caps, and ten failed creations or resets in a row are fatal.
//
// Main thread only.

#include "GdiFont.h"
#include "KD3DFont.h"
#include "KD3DPalette.h"
#include "KD3DResource.h"
#include "KD3DStateCache.h"
#include "KRenderDevice.h"
#include "KString.h"

#include "gfx/GfxSystem.h"

#include <cstdint>
#include <vector>

class KArchive;
class KTextureBase;
struct KFont;
struct KFTFont;
struct KPalletteTexture;

// A display mode of the adapter, as Init lists it.
struct KD3DDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    uint32_t format;
};

// A multisample type that passes the colour and the depth query, with the
// highest quality level it offers.
struct KD3DMultiSample {
    uint32_t type;
    uint32_t quality;
};

class KD3DRenderDevice : public KRenderDevice {
    K_CLASS(KD3DRenderDevice, KRenderDevice)
public:
    KD3DRenderDevice() = default;
    ~KD3DRenderDevice() override;

    /// \name Engine system
    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;

    /// \name Display
    // Any size in a window; in full screen only a listed X8R8G8B8 mode.
    bool SupportsMode(int32_t width, int32_t height, bool fullScreen) override;
    void GetDisplayModes(KArray<KDisplayMode>& modes) override;
    // Creates or resets the device for the client's current mode and size
    // and returns the new drawing interface; null without Init.
    KRenderInterface* SetRes(KClient* owner) override;

    /// \name Frame
    KRenderInterface* BeginFrame() override;
    void EndFrame() override;
    void Present() override;

    /// \name Queries and limits
    uint32_t GetTextureMemory() override;
    KRenderMemory GetMemoryCounts() override;
    void GetDeviceInfo(KDeviceInfo& info) override;
    void SetMaxLoadSize(uint32_t bytes) override { MaxLoadSize = int32_t(bytes); }
    KRenderInterface* GetRenderInterface() override { return renderInterface; }

    /// \name Cursor
    // False without a device.
    bool ShowCursor(bool show) override;
    // False for the current image, an image that is not 32×32, or without a
    // device; the previous image stays.
    bool SetCursorImage(int32_t hotSpotX, int32_t hotSpotY, KTexture* texture) override;
    bool IsCursorShown() const override;
    // The device's cursor to the client's cursor position; every present
    // and screenshot draws it there. While the client's cursor is hidden
    // it hides the device's too and answers true: the caller shows it
    // again after the picture.
    bool PlaceCursor();

    /// \name Commands
    // "shot" [true|false]; anything else goes to the base.
    bool Exec(const char* command) override;
    // Writes the back buffer, with the cursor over it as the screen shows
    // it, as "shot\c<n>.bmp", or with the local date and time when
    // timestamped; the counter grows with every call. Returns the file
    // name, empty when nothing could be written (the failure is logged).
    KString TakeScreenshot(bool timestamped);

    /// \name Glyph and palette textures (made again by every SetRes)
    // The texture of a font entry: the single-byte characters in half-width
    // cells at the top (drawn with FreeType), an empty cell grid below; and
    // the entry's fallback rasteriser.
    void CreateGdiFontTexture(KFont& entry, int32_t index);
    // The texture of a FreeType font entry: the single-byte characters
    // packed in rows at the top, an empty cell grid below.
    void CreateFtFontTexture(KFTFont& entry, int32_t index);
    // A palette texture of NextPowerOfTwo(width) × height; true when made or
    // already there.
    bool CreatePaletteTexture(KPalletteTexture& palette, int32_t width, int32_t height);
    // Fills the palette from generator 0 (the box, base colour red) or 1
    // (the hue bar); false when the palette has no texture.
    bool FillPaletteTexture(KPalletteTexture& palette, int32_t generator);
    // A square picture texture of NextPowerOfTwo(size).
    bool CreateSwatchTexture(KTexture*& texture, int32_t size);
    // Copies a generator row by row into the palette's texture and pixels.
    void UploadPalette(KPalletteTexture& palette, const KPaletteGenerator& generator);

    /// \name For the drawing code and tests
    // Forgets the pending texture read and closes its file.
    void ClearPendingTexture();
    plat::gfx::System* GetSystem() const { return d3d; }
    plat::gfx::Device* GetDevice() const { return device; }

protected:
    /// \name Seams to the neighbours
    // The client's main window (the device's focus and device window); null
    // without a client.
    virtual void* GetClientWindow();
    // Asks the client to set its mode again (KClient::SetMode), which ends
    // in SetRes.
    virtual void RequestClientMode(int32_t width, int32_t height, bool fullScreen);

    // Stamps the cached resource of a texture the client needs every frame.
    virtual void KeepResourceAlive(KTextureBase* texture);
    // The periodic pass over the resource cache.
    virtual void EvictResources(bool periodic);
    // Makes the resource of the pending texture from its read data.
    virtual void FinishPendingTexture();
    // The device texture of a texture object, loaded at once when it has none.
    virtual plat::gfx::Texture* DeviceTextureOf(KTexture* texture);
    // Builds the glyph and palette textures after a create or reset.
    virtual void BuildFontAndPaletteTextures();
    // The drawing interface for this device.
    virtual KRenderInterface* MakeRenderInterface();

private:
    void ListDisplayModes();
    void FillPresentParams();
    void ChooseMultiSample();
    void ResetDevice();
    void CreateDevice();
    void ReleaseDevice();
    void ReadPendingSlice();

public:
    // The graphics system and its adapters.
    plat::gfx::System* d3d { nullptr };
    std::vector<plat::gfx::AdapterIdentifier> adapters;
    uint32_t adapter { 0 };
    plat::gfx::Caps caps;
    KArray<KD3DDisplayMode> displayModes;
    KArray<KD3DMultiSample> multiSamples;
    uint32_t msType { 0 };
    uint32_t msQuality { 0 };

    // The device and what lives with it.
    plat::gfx::PresentParams presentParams;
    plat::gfx::Device* device { nullptr };
    plat::gfx::Surface* backBuffer { nullptr };
    plat::gfx::Surface* depthSurface { nullptr };
    KTexture* cursorTexture { nullptr };
    uint32_t textureMemory { 0 };
    KD3DStateCache stateCache;
    // Device data of engine objects; emptied with every drawing interface.
    KD3DResourceCache resources { *this };
    KRenderInterface* renderInterface { nullptr };
    KString shaderPath;
    // The graphics layer Init installs: "opengl" draws through Mesa, "null"
    // keeps everything in memory; empty keeps the layer already installed.
    KString graphicsBacking;
    // Property shotOnExit: the last frame is kept as a "shot" picture when
    // the device ends, so an unattended run leaves one picture to look at.
    bool shotOnExit { false };
    float vsVersion { 0 };
    float psVersion { 0 };
    bool hdrTargetOk { false };

    // Eviction and the texture reading budget. Properties: evictTime,
    // evictDelta, MaxLoadSize (0 disables the budget).
    float evictTime { 0 };
    float lastEvictTime { 0 };
    float evictDelta { 0 };
    int32_t loadedThisTick { 0 };
    int32_t MaxLoadSize { 0 };
    int32_t evictionPasses { 0 };

    // The texture whose file is read across ticks.
    KTexture* pendingTexture { nullptr };
    KArchive* pendingReader { nullptr };
    KArray<uint8_t> pendingData;
    int32_t pendingRead { 0 };
    bool pendingDone { false };

    // The FreeType faces of the client's FreeType font entries, by index,
    // and the two palette generators.
    KArray<GdiFont*> gdiFonts;
    KArray<font*> ftFonts;
    KPaletteGenerator* palettes[2] {};

    // "shot" files written since the program started.
    int32_t shotCount { 0 };
};
