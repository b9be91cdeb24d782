#pragma once
// KRenderDevice: the engine's render device. The client makes it from the
// class its renDevCls property names and drives it: Init once, SetRes
// whenever the display mode changes, per frame BeginFrame, drawing through
// the returned interface, EndFrame, Present and Tick; Exit at shutdown.
//
// This base is the device of no display: Init and Exit succeed, no mode is
// supported, BeginFrame and the queries answer null or zero, the cursor
// operations succeed. Real devices override all of it.

#include "KArray.h"
#include "KEngineSystem.h"
#include "KString.h"

#include <cstdint>

class KClient;
class KRenderInterface;
class KTexture;

// The display adapter, as GetDeviceInfo fills it.
struct KDeviceInfo {
    KString description;
    int32_t vendorId { 0 };
    int32_t deviceId { 0 };
    // Shader versions, each major + minor x 0.1.
    float vsVersion { 0 };
    float psVersion { 0 };
};

// What a render device holds now: its cache's resources, and the device
// objects alive with the bytes they take.
struct KRenderMemory {
    int32_t cachedResources { 0 };
    int64_t textures { 0 };
    int64_t surfaces { 0 };
    int64_t buffers { 0 };
    // Device objects made so far.
    int64_t made { 0 };
    uint64_t deviceBytes { 0 };
};

// One entry of the display-mode list.
struct KDisplayMode {
    int32_t width;
    int32_t height;
};

class KRenderDevice : public KDevice {
    K_CLASS(KRenderDevice, KDevice)
public:
    /// \name Display
    virtual bool SupportsMode(int32_t width, int32_t height, bool fullScreen) { return false; }
    virtual void GetDisplayModes(KArray<KDisplayMode>& modes) { }
    // Sets the device up for the client's current size and mode; the
    // client's flags and sizes are read at the moment of the call.
    virtual KRenderInterface* SetRes(KClient* owner)
    {
        client = owner;
        return nullptr;
    }

    /// \name Frame
    // Null when the device is lost or not ready.
    virtual KRenderInterface* BeginFrame() { return nullptr; }
    virtual void EndFrame() { }
    virtual void Present() { }

    /// \name Queries and limits
    virtual uint32_t GetTextureMemory() { return 0; }
    virtual void GetDeviceInfo(KDeviceInfo& info) { }
    virtual void SetMaxLoadSize(uint32_t bytes) { }
    virtual KRenderMemory GetMemoryCounts() { return {}; }

    /// \name Cursor
    virtual bool ShowCursor(bool show) { return true; }
    virtual bool SetCursorImage(int32_t hotSpotX, int32_t hotSpotY, KTexture* texture) { return true; }
    virtual bool IsCursorShown() const { return false; }

    /// \name Pause
    virtual void SetPaused(bool paused) { isRDevPause = paused; }
    virtual bool IsPaused() const { return isRDevPause; }

    virtual KRenderInterface* GetRenderInterface() { return nullptr; }

    // Forwards every command to the engine system's handler.
    bool Exec(const char* command) override { return KEngineSystem::Exec(command); }

    // Property.
    bool isRDevPause { false };
    // The owning client, handed over by SetRes.
    KClient* client { nullptr };
};
