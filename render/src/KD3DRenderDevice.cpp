/*
 * Runs the Direct3D 9 system object and its device for one client window. Init opens the system
 * and lists adapters and display modes; SetRes then creates or resets the device and builds the
 * render interface through which drawing goes. BeginFrame, EndFrame and Present carry a frame,
 * with Present also starting the recovery of a lost device. Tick keeps the client's textures in
 * the resource cache, evicts others from time to time and reads a pending texture slice by slice.
 * Whatever was made from the device is given up before the device itself.
 */
#include "KD3DRenderDevice.h"

#include "KArchive.h"
#include "KClient.h"
#include "KD3DErrors.h"
#include "KD3DProgramRenderInterface.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KFont.h"
#include "KLog.h"
#include "KParse.h"
#include "KPlatform.h"
#include "KRenderInterface.h"
#include "KStruct.h"
#include "KTexture.h"

#include "PlatFiles.h"
#include "gfx/GfxGlGraphics.h"
#include "gfx/GfxImageFile.h"

#include <algorithm>

using namespace plat::gfx;

// The client keeps configured window sizes to what the device makes.
static_assert(kMaxWindowSide == int32_t(kMaxBackBufferSide));

namespace {

void DeclareD3DRenderDevice(KStruct& type)
{
    KMemberList<KD3DRenderDevice>(type)
        .Add(&KD3DRenderDevice::evictTime, "evictTime")
        .Add(&KD3DRenderDevice::evictDelta, "evictDelta")
        .Add(&KD3DRenderDevice::MaxLoadSize, "MaxLoadSize")
        .Add(&KD3DRenderDevice::graphicsBacking, "graphicsBacking")
        .Add(&KD3DRenderDevice::shotOnExit, "shotOnExit");
}

// Creations and resets tried before giving up, and the pauses between them.
constexpr int32_t kDeviceAttempts = 10;
// Attempts 0 to 6 of CreateDevice ask for hardware vertex processing, 7 to 9 for software.
constexpr int32_t kHardwareAttempts = 7;
// Slept before each attempt, the first included, so ten failed creations spend about one second
// waiting.
constexpr float kAttemptPause = 0.1f;
constexpr float kCooperativePoll = 1.0f;

// Turns a caps version word into a number, with the major version in the second byte and the minor
// in the lowest: 0xFFFF0300 gives 3.0 and 0xFFFF0104 gives 1.4.
float ShaderVersion(uint32_t word)
{
    return float((word >> 8) & 0xFF) + float(word & 0xFF) * 0.1f;
}

} // namespace

K_IMPLEMENT_CLASS(KD3DRenderDevice, "D3D9RDev", DeclareD3DRenderDevice)

KD3DRenderDevice::~KD3DRenderDevice()
{
    ReleaseDevice();
    SafeRelease(d3d);
    delete pendingReader;
}

/// Start and end

bool KD3DRenderDevice::Init()
{
    // File names are appended to this directly, so it must end in the separator: "Shader\" and
    // "phong1L.cv" make one path.
    shaderPath = "Shader\\";
    SafeRelease(d3d);
    // A configured layer has to be installed before Graphics() is asked for the system below.
    if (!graphicsBacking.IsEmpty())
        InstallGraphics(MakeGraphicsLayer(graphicsBacking.Text()));
    d3d = Graphics().OpenSystem();
    if (!d3d)
        FatalError("Please install DirectX 9 or later (see Release Notes for instructions on how to obtain it)");

    adapters.clear();
    for (uint32_t index = 0; index < d3d->AdapterCount(); ++index) {
        AdapterIdentifier identifier;
        if (Result result = d3d->GetAdapterIdentifier(index, 0, identifier); result != kOk)
            RaiseErrorf("GetAdapterIdentifier failed(%s).", D3DErrorName(result));
        // The position in this list is the adapter number, which GetDeviceInfo relies on. A failed
        // query raises an error instead of being skipped, so later adapters do not shift.
        adapters.push_back(identifier);
    }
    if (adapters.empty())
        FatalError("No Direct3D adapters found.");

    ListDisplayModes();

    adapter = 0;
    if (d3d->GetDeviceCaps(adapter, DEVTYPE_HAL, caps) != kOk)
        FatalError("No Direct3D HAL acceleration.");
    DisplayMode current;
    if (d3d->GetAdapterDisplayMode(adapter, current) != kOk)
        FatalError("Failed to get current adapter display mode.");
    // Both tests must pass: the float format has to work as a render target and also allow
    // blending after the pixel shader. The program render interface chooses the format of its
    // scene copies by this flag.
    hdrTargetOk = d3d->CheckDeviceFormat(adapter, DEVTYPE_HAL, current.format, USAGE_RENDERTARGET, RTYPE_TEXTURE,
                                         FMT_A16B16G16R16F) == kOk
        && d3d->CheckDeviceFormat(adapter, DEVTYPE_HAL, current.format,
                                  USAGE_RENDERTARGET | USAGE_QUERY_POSTPIXELSHADER_BLENDING, RTYPE_TEXTURE,
                                  FMT_A16B16G16R16F) == kOk;

    // With no device left from an earlier start, the next SetRes creates one instead of resetting.
    ReleaseDevice();
    return true;
}

// Builds a list with one entry per size, ordered by rising width, for SupportsMode and
// GetDisplayModes.
void KD3DRenderDevice::ListDisplayModes()
{
    displayModes.Empty();
    const uint32_t count = d3d->GetAdapterModeCount(0, FMT_X8R8G8B8);
    for (uint32_t index = 0; index < count; ++index) {
        DisplayMode mode;
        if (d3d->EnumAdapterModes(0, FMT_X8R8G8B8, index, mode) != kOk)
            continue;
        // Only modes small in both directions are dropped.
        if (mode.width < 800 && mode.height < 600)
            continue;
        // The first refresh rate seen for a size stays.
        bool listed = false;
        int32_t at = displayModes.Count();
        // Going backwards leaves at on the first mode that is wider. With widths 800, 1024 and
        // 1280, a new mode 1024 wide is inserted at 2, behind the one of equal width; if none is
        // wider it goes to the end.
        for (int32_t i = displayModes.Count() - 1; i >= 0; --i) {
            listed = listed || (displayModes[i].width == mode.width && displayModes[i].height == mode.height);
            if (displayModes[i].width > mode.width)
                at = i;
        }
        if (listed)
            continue;
        KD3DDisplayMode record { mode.width, mode.height, mode.refreshRate, mode.format };
        displayModes.InsertOne(at, &record);
    }
}

bool KD3DRenderDevice::Exit()
{
    // The picture comes first, because reading the screen needs the device and back buffer that
    // ReleaseDevice gives up.
    if (shotOnExit && device) {
        const KString shot = TakeScreenshot(false);
        if (!shot.IsEmpty())
            LogLine("Wrote the last frame to %s", plat::ToSystemPath(shot.Text()).c_str());
    }
    ReleaseDevice();
    SafeRelease(d3d);
    delete pendingReader;
    pendingReader = nullptr;
    return true;
}

// Frees the device and all that hangs on it, users before the device. The pointers are nulled and
// the font lists emptied, so Init, Exit and the destructor can each call it, even when there is no
// device.
void KD3DRenderDevice::ReleaseDevice()
{
    delete renderInterface;
    renderInterface = nullptr;
    for (font*& face : ftFonts)
        delete face;
    ftFonts.Empty();
    for (GdiFont*& face : gdiFonts)
        delete face;
    gdiFonts.Empty();
    // Unlike the font lists, this array keeps its slots; only their contents become null.
    for (KPaletteGenerator*& generator : palettes) {
        delete generator;
        generator = nullptr;
    }
    SafeRelease(backBuffer);
    SafeRelease(depthSurface);
    SafeRelease(device);
    stateCache.device = nullptr;
}

/// Display

bool KD3DRenderDevice::SupportsMode(int32_t width, int32_t height, bool fullScreen)
{
    // A window may have any size; only full screen is bound to the listed modes.
    if (!fullScreen)
        return true;
    // Needs an exact match, so sizes that ListDisplayModes dropped, such as 640 by 480, are
    // refused.
    for (const KD3DDisplayMode& mode : displayModes)
        if (mode.format == FMT_X8R8G8B8 && int32_t(mode.width) == width && int32_t(mode.height) == height)
            return true;
    return false;
}

// Appends to the caller's array without emptying it first, in the list's order of rising width.
void KD3DRenderDevice::GetDisplayModes(KArray<KDisplayMode>& modes)
{
    for (const KD3DDisplayMode& mode : displayModes)
        modes.Push(KDisplayMode { int32_t(mode.width), int32_t(mode.height) });
}

void KD3DRenderDevice::FillPresentParams()
{
    // Starting from a fresh structure keeps multisample settings of an earlier SetRes from
    // carrying over when ChooseMultiSample returns early.
    presentParams = PresentParams {};
    presentParams.backBufferWidth = uint32_t(client->isFullScr ? client->fsWidth : client->winWidth);
    presentParams.backBufferHeight = uint32_t(client->isFullScr ? client->fsHeight : client->winHeight);
    presentParams.backBufferFormat = FMT_A8R8G8B8;
    presentParams.backBufferCount = 1;
    // COPY leaves the back buffer's content intact after Present, while DISCARD gives no such
    // promise.
    presentParams.swapEffect = client->isFullScr ? SWAPEFFECT_DISCARD : SWAPEFFECT_COPY;
    presentParams.deviceWindow = GetClientWindow();
    presentParams.windowed = !client->isFullScr;
    presentParams.enableAutoDepthStencil = true;
    presentParams.autoDepthStencilFormat = FMT_D24S8;
    // Direct3D 9 does not allow a lockable back buffer together with multisampling, which is why
    // ChooseMultiSample replaces this flag.
    presentParams.flags = PRESENTFLAG_LOCKABLE_BACKBUFFER;
    presentParams.presentationInterval =
        client->rendSetting.presentInterval ? PRESENT_INTERVAL_ONE : PRESENT_INTERVAL_IMMEDIATE;
}

// Lists the multisample types the adapter offers and, if the client wants them, puts the highest
// into presentParams. FillPresentParams has to run first, since the back buffer format and
// windowed flag are read here.
void KD3DRenderDevice::ChooseMultiSample()
{
    multiSamples.Empty();
    for (uint32_t type = 0; type <= kMaxMultisampleType; ++type) {
        uint32_t levels = 0;
        // A type counts only if the colour format and the depth format both support it, as the two
        // surfaces are used together.
        if (d3d->CheckDeviceMultiSampleType(adapter, DEVTYPE_HAL, presentParams.backBufferFormat,
                                            presentParams.windowed, type, nullptr) == kOk
            && d3d->CheckDeviceMultiSampleType(adapter, DEVTYPE_HAL, FMT_D24S8, presentParams.windowed, type,
                                               &levels) == kOk)
            multiSamples.Push(KD3DMultiSample { type, levels - 1 });
    }
    // Types are tried in rising order, so the last one is the highest. Type 0 means no
    // multisampling, and if it is the last there is nothing to switch on.
    if (!client->rendSetting.enableMultSamples || multiSamples.IsEmpty() || multiSamples.Last().type == 0)
        return;
    const KD3DMultiSample& chosen = multiSamples.Last();
    presentParams.multiSampleType = chosen.type;
    presentParams.multiSampleQuality = chosen.quality;
    // Direct3D 9 accepts multisampling with no other swap effect, so the COPY chosen for windows
    // has to give way.
    presentParams.swapEffect = SWAPEFFECT_DISCARD;
    presentParams.flags = PRESENTFLAG_DISCARD_DEPTHSTENCIL;
    msType = chosen.type;
    msQuality = chosen.quality;
}

// Sets the device up for the client's current size and returns a new render interface, or null
// without a client or system. The former interface is deleted, so pointers to it must not be used
// after this call.
KRenderInterface* KD3DRenderDevice::SetRes(KClient* owner)
{
    client = owner;
    if (!owner || !d3d)
        return nullptr;
    owner->drawnFrames = 0;
    delete renderInterface;
    renderInterface = nullptr;
    // Direct3D refuses to reset a device while references to its back buffer or depth surface are
    // still held.
    SafeRelease(backBuffer);
    SafeRelease(depthSurface);

    FillPresentParams();
    ChooseMultiSample();
    if (device)
        ResetDevice();
    else
        CreateDevice();

    textureMemory = device->GetAvailableTextureMem();
    (void)device->GetRenderTarget(0, &backBuffer);
    (void)device->GetDepthStencilSurface(&depthSurface);
    device->SetViewport(Viewport { 0, 0, presentParams.backBufferWidth, presentParams.backBufferHeight, 0, 1 });

    // A new or reset device starts with default states, so the cache is set up again before
    // anything is drawn.
    stateCache.Init(device, owner->rendSetting.lodBias);
    BuildFontAndPaletteTextures();
    // Must be known before MakeRenderInterface, whose constructor loads programs according to
    // these two versions.
    vsVersion = ShaderVersion(caps.vertexShaderVersion);
    psVersion = ShaderVersion(caps.pixelShaderVersion);

    renderInterface = MakeRenderInterface();
    // SetCursorImage turns down the texture it already holds; forgetting it here lets the same
    // image be set again.
    cursorTexture = nullptr;
    return renderInterface;
}

// Tries the reset up to ten times. After each failure it waits for the device to report that it
// can be reset, and if all tries fail the error names the last result.
void KD3DRenderDevice::ResetDevice()
{
    Result result = kOk;
    for (int32_t attempt = 0; attempt < kDeviceAttempts; ++attempt) {
        SleepSeconds(kAttemptPause);
        result = device->Reset(presentParams);
        if (result == kOk) {
            device->Clear(CLEAR_TARGET, 0, 1, 0);
            return;
        }
        // A reset can only be tried again once the device says it may be.
        while (device->TestCooperativeLevel() != kErrDeviceNotReset)
            SleepSeconds(kCooperativePoll);
    }
    RaiseErrorf("Failed to create d3d device! (%s)", D3DErrorName(result));
}

void KD3DRenderDevice::CreateDevice()
{
    Result result = kOk;
    for (int32_t attempt = 0; attempt < kDeviceAttempts; ++attempt) {
        SleepSeconds(kAttemptPause);
        // Some drivers only manage with the vertices done in software.
        uint32_t processing =
            attempt < kHardwareAttempts ? CREATE_HARDWARE_VERTEXPROCESSING : CREATE_SOFTWARE_VERTEXPROCESSING;
        // CREATE_FPU_PRESERVE stops Direct3D from switching the calling thread to single
        // precision, which would change floating-point results elsewhere in the program.
        result = d3d->CreateDevice(adapter, DEVTYPE_HAL, GetClientWindow(),
                                   CREATE_FPU_PRESERVE | processing | CREATE_DISABLE_DRIVER_MANAGEMENT, presentParams,
                                   &device);
        if (result == kOk) {
            (void)device->TestCooperativeLevel();
            device->Clear(CLEAR_TARGET, 0, 1, 0);
            return;
        }
    }
    RaiseErrorf("Failed to create d3d device! (%s)", D3DErrorName(result));
}

KRenderInterface* KD3DRenderDevice::MakeRenderInterface()
{
    return new KD3DProgramRenderInterface(*this);
}

void* KD3DRenderDevice::GetClientWindow()
{
    return client ? client->GetWindowHandle() : nullptr;
}

void KD3DRenderDevice::RequestClientMode(int32_t width, int32_t height, bool fullScreen)
{
    if (client)
        client->SetMode(width, height, fullScreen);
}

/// Frame

KRenderInterface* KD3DRenderDevice::BeginFrame()
{
    // A null result means that no scene was opened, so the caller has nothing to draw into for
    // this frame.
    if (!device || device->TestCooperativeLevel() != kOk)
        return nullptr;
    device->BeginScene();
    if (auto* drawing = dynamic_cast<KD3DRenderInterface*>(renderInterface))
        drawing->BeginFrameHook();
    return renderInterface;
}

void KD3DRenderDevice::EndFrame()
{
    if (device)
        device->EndScene();
}

void KD3DRenderDevice::Present()
{
    if (!device)
        return;
    // Three cases follow: a working device presents, one that is ready for a reset asks the client
    // for its mode, and one still lost does nothing.
    Result level = device->TestCooperativeLevel();
    if (level == kOk) {
        const bool hidden = PlaceCursor();
        (void)device->Present();
        // Undoes the hiding done by PlaceCursor, so the device's own cursor state is the same
        // before and after the call.
        if (hidden)
            device->ShowCursor(true);
    } else if (level == kErrDeviceNotReset && !IsPaused() && client) {
        // The mode asked for is the one the client already has, taken from the same size fields
        // that FillPresentParams reads.
        if (client->isFullScr)
            RequestClientMode(client->fsWidth, client->fsHeight, true);
        else
            RequestClientMode(client->winWidth, client->winHeight, false);
    }
    // Otherwise the device is lost: the next frame tries again.
}

/// Per tick

void KD3DRenderDevice::Tick(float dt)
{
    // These lookups come before the eviction further down, so the cache has seen the client's own
    // textures in this tick before it drops any.
    KeepResourceAlive(cursorTexture);
    if (client) {
        for (KFont& font : client->fonts)
            KeepResourceAlive(font.texture);
        for (KFTFont& font : client->ftFonts)
            KeepResourceAlive(font.texture);
        KeepResourceAlive(client->boxPallette.texture);
        KeepResourceAlive(client->vPallette.texture);
        KeepResourceAlive(client->hPallette.texture);
        KeepResourceAlive(client->validateTex);
        KeepResourceAlive(client->pwdValidateTex);
    }

    const float now = TheEngine ? TheEngine->time : 0;
    // A pass runs on the first tick later than evictTime after the last one: with evictTime 10 and
    // a pass at 100, the next comes just after 110.
    if (now - lastEvictTime > evictTime) {
        EvictResources(true);
        lastEvictTime = now;
    }

    loadedThisTick = 0;
    // Comparing before and after makes FinishPendingTexture run only on the tick that completes
    // the read, not on later ones while pendingDone stays set.
    bool wasDone = pendingDone;
    ReadPendingSlice();
    if (pendingDone && !wasDone)
        FinishPendingTexture();
}

// Reads the next part of the pending texture, at most MaxLoadSize bytes a tick. With 250 bytes and
// a limit of 100 the slices are 100, 100 and 50, and the third sets pendingDone. A limit of 0
// turns this reading off.
void KD3DRenderDevice::ReadPendingSlice()
{
    if (!pendingTexture || !pendingReader || pendingDone || MaxLoadSize == 0)
        return;
    // The smaller of the two sizes is used, so a slice runs neither past the end of the file nor
    // past the buffer.
    const int32_t size = std::min(pendingReader->TotalSize(), pendingData.Count());
    const int32_t slice = std::max(0, std::min(MaxLoadSize, size - pendingRead));
    if (slice > 0) {
        pendingReader->Serialize(pendingData.Data() + pendingRead, slice);
        pendingRead += slice;
        loadedThisTick += slice;
    }
    if (pendingRead >= size || slice == 0)
        pendingDone = true;
}

/// Queries

KRenderMemory KD3DRenderDevice::GetMemoryCounts()
{
    using plat::gfx::ResourceKind;
    KRenderMemory counts;
    counts.cachedResources = resources.LiveCount();
    // Without a device only the number of cached resources is filled in.
    if (!device)
        return counts;
    counts.textures = device->LiveObjects(ResourceKind::Texture) + device->LiveObjects(ResourceKind::CubeTexture);
    counts.surfaces = device->LiveObjects(ResourceKind::Surface) + device->LiveObjects(ResourceKind::DepthSurface)
        + device->LiveObjects(ResourceKind::BackBuffer);
    counts.buffers = device->LiveObjects(ResourceKind::VertexBuffer) + device->LiveObjects(ResourceKind::IndexBuffer);
    counts.made = device->ObjectsMade();
    counts.deviceBytes = device->UsedMemory();
    return counts;
}

uint32_t KD3DRenderDevice::GetTextureMemory()
{
    return device ? device->GetAvailableTextureMem() : 0;
}

void KD3DRenderDevice::GetDeviceInfo(KDeviceInfo& info)
{
    // The adapter list is empty until Init has filled it; the description and ids are then left as
    // the caller passed them.
    if (adapter < adapters.size()) {
        info.description = adapters[adapter].description.c_str();
        info.vendorId = int32_t(adapters[adapter].vendorId);
        info.deviceId = int32_t(adapters[adapter].deviceId);
    }
    // Worked out in SetRes, so they describe the device only after that call.
    info.vsVersion = vsVersion;
    info.psVersion = psVersion;
}

/// Cursor

bool KD3DRenderDevice::ShowCursor(bool show)
{
    if (!device)
        return false;
    device->ShowCursor(show);
    return true;
}

bool KD3DRenderDevice::IsCursorShown() const
{
    return device && device->CursorShown();
}

// The device's cursor follows the window's, as it does on a window, and
// is hidden while that is.
bool KD3DRenderDevice::PlaceCursor()
{
    // True means the device cursor was hidden here and the caller has to show it again, as Present
    // and TakeScreenshot do. The position is updated even when false is returned for a cursor that
    // stays as it is.
    if (!device || !client)
        return false;
    const KPoint at = client->GetCursorPos();
    device->SetCursorPosition(at.x, at.y);
    if (!client->cursorHidden || !device->CursorShown())
        return false;
    device->ShowCursor(false);
    return true;
}

bool KD3DRenderDevice::SetCursorImage(int32_t hotSpotX, int32_t hotSpotY, KTexture* texture)
{
    // Only 32 by 32 images are taken. False is also returned for the texture already in use, so it
    // does not always mean a failure.
    if (!texture || texture == cursorTexture || texture->uSize != 32 || texture->vSize != 32 || !device)
        return false;
    cursorTexture = texture;
    Texture* image = DeviceTextureOf(texture);
    Surface* surface = nullptr;
    if (!image || image->GetSurfaceLevel(0, &surface) != kOk)
        return false;
    Result result = device->SetCursorProperties(uint32_t(hotSpotX), uint32_t(hotSpotY), surface);
    // GetSurfaceLevel added a reference, which has to be given back whether or not the cursor was
    // accepted.
    surface->Release();
    return result == kOk;
}

Texture* KD3DRenderDevice::DeviceTextureOf(KTexture* texture)
{
    auto* drawing = dynamic_cast<KD3DRenderInterface*>(renderInterface);
    return drawing ? drawing->TextureOf(texture) : nullptr;
}

/// Resource cache

void KD3DRenderDevice::KeepResourceAlive(KTextureBase* texture)
{
    // The lookup is made for its effect on the cache, so the resource it returns is ignored.
    if (texture)
        (void)resources.FindResource(texture->resourceHandle);
}

void KD3DRenderDevice::EvictResources(bool periodic)
{
    ++evictionPasses;
    resources.EvictResources(periodic);
}

// Turns the completely read data into a device texture. It does nothing without a render interface
// or a pending texture.
void KD3DRenderDevice::FinishPendingTexture()
{
    auto* drawing = dynamic_cast<KD3DRenderInterface*>(renderInterface);
    KTexture* texture = pendingTexture;
    if (!drawing || !texture)
        return;
    KD3DResource* found = resources.FindResource(texture->resourceHandle);
    KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
    if (resource && resource->texture) {
        // Made meanwhile by a draw that could not wait.
        ClearPendingTexture();
        return;
    }
    // Remembers who made the resource: one created here is deleted if loading fails, while one
    // found in the cache is left alone.
    const bool made = !resource;
    if (made)
        resource = new KD3DTextureResource(*this, texture->resourceHandle);
    if (!drawing->LoadTexture(texture, *resource) && made)
        delete resource;
}

// Returns the pending read to its idle state. The reader belongs to this device and is deleted;
// the texture object is not, only the pointer to it is dropped.
void KD3DRenderDevice::ClearPendingTexture()
{
    delete pendingReader;
    pendingReader = nullptr;
    pendingTexture = nullptr;
    pendingData.Empty();
    pendingRead = 0;
    pendingDone = false;
}

/// Commands

bool KD3DRenderDevice::Exec(const char* command)
{
    // Handles "shot" and passes every other command to the base class. The flag behind the word is
    // optional and starts as false, which gives a numbered file.
    const char* cursor = command;
    if (!ParseKeyword(&cursor, "shot"))
        return KRenderDevice::Exec(command);
    bool timestamped = false;
    ParseBool(&cursor, timestamped);
    // The command counts as handled even if no picture could be written; TakeScreenshot logs that
    // case itself.
    TakeScreenshot(timestamped);
    return true;
}

// Writes the screen to a bitmap in the shot folder and returns its name, or an empty string on
// failure.
KString KD3DRenderDevice::TakeScreenshot(bool timestamped)
{
    char name[64];
    if (timestamped) {
        int32_t year, month, dayOfWeek, day, hour, minute, second;
        GetLocalTimeFields(year, month, dayOfWeek, day, hour, minute, second);
        FormatInto(name, sizeof name, "shot\\%d-%02d-%02d-%02d-%02d-%02d.bmp", year, month, day, hour, minute,
                   second);
    } else {
        FormatInto(name, sizeof name, "shot\\c%d.bmp", shotCount);
    }
    // Goes up for timestamped and failed pictures too, so the numbers can have gaps: c3.bmp
    // followed by a timestamped picture makes the next numbered one c5.bmp.
    ++shotCount;

    // The folder may not exist yet: without it the first picture is lost.
    plat::Files().MakeDirectory("shot");
    // What the player sees: the cursor too, where it stands now.
    const bool hidden = PlaceCursor();
    std::vector<uint8_t> pixels;
    // The order of the tests matters: read is true only with a back buffer, so the size queries
    // below never go through a null pointer.
    const bool read = device && backBuffer && device->ReadScreen(pixels);
    // Restored before the write is tried, so the early return on failure cannot leave the cursor
    // hidden.
    if (hidden)
        device->ShowCursor(true);
    if (!read
        || !WriteImageFile(name, ImageFileFormat::Bmp, backBuffer->Desc().width, backBuffer->Desc().height,
                           pixels)) {
        LogLine("Failed to write screenshot %s", plat::ToSystemPath(name).c_str());
        return KString();
    }
    return KString(name);
}
