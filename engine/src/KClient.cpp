/*
 * Runs the game's client side: settings, window, render and audio devices, fonts, the frame loop
 * and the mapping between world and screen. Init reads the settings first because the window and
 * devices depend on them, and Exit writes them back before it frees what they describe. Each Tick
 * updates the controller and interactions, then presents and draws, with DrawFrame rendering the
 * scene first and the 2D layer over it. RenderScene fills sceneView and BuildScreenMatrices fills
 * the screen matrices; the world, screen and cursor conversions rely on both being current.
 */
#include "KClient.h"

#include "KAudioDevice.h"
#include "KCanvas.h"
#include "KConsole.h"
#include "KFileHelpers.h"
#include "KController.h"
#include "KEngine.h"
#include "KInteraction.h"
#include "KRenderDevice.h"
#include "KRenderInterface.h"
#include "KSceneHooks.h"
#include "KStats.h"
#include "KTexture.h"
#include "SplashScreen.h"

#include "KConfig.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KPlatform.h"

#include <cmath>
#include <cstring>

namespace {

// These strings double as keys of the settings file: SaveConfig writes each registered property by
// its path and Init looks it up again by that path. Changing a string therefore makes Init pass
// over the value saved under the old one.
void DeclareClient(KStruct& type)
{
    KMemberList<KClient>(type)
        .Add(&KClient::fonts, "fonts")
        .Add(&KClient::ftFonts, "ftFonts")
        .Add(&KClient::boxPallette, "boxPallette")
        .Add(&KClient::vPallette, "vPallette")
        .Add(&KClient::hPallette, "hPallette")
        .Add(&KClient::rendWire, "rendWire")
        .Add(&KClient::rendRadar, "rendRadar")
        .Add(&KClient::rendSetting, "rendSetting")
        .Add(&KClient::audSetting, "audSetting")
        .Add(&KClient::isFullScr, "isFullScr")
        .Add(&KClient::isFullWindows, "isFullWindows")
        .Add(&KClient::newWinWidth, "newWinWidth")
        .Add(&KClient::newWinHeight, "newWinHeight")
        .Add(&KClient::winWidth, "winWidth")
        .Add(&KClient::winHeight, "winHeight")
        .Add(&KClient::fsWidth, "fsWidth")
        .Add(&KClient::fsHeight, "fsHeight")
        .Add(&KClient::zMin, "zMin")
        .Add(&KClient::zMax, "zMax")
        .Add(&KClient::orthoZoom, "orthoZoom")
        .Add(&KClient::fov, "fov")
        .Add(&KClient::camProjType, "camProjType", CPT_Names)
        .Add(&KClient::renDevCls, "renDevCls", &KRenderDevice::StaticClass)
        .Add(&KClient::audDevCls, "audDevCls", &KAudioDevice::StaticClass)
        .Add(&KClient::minVolumeZPath, "minVolumeZPath")
        .Add(&KClient::drawZPath, "drawZPath")
        .Add(&KClient::hidePlayers, "hidePlayers")
        .Add(&KClient::useActorLOD, "useActorLOD")
        .Add(&KClient::farActorLODRadius, "farActorLODRadius")
        .Add(&KClient::nearActorLODRadius, "nearActorLODRadius")
        .Add(&KClient::fastestTickTime, "fastestTickTime")
        .Add(&KClient::hideActorTickTime, "hideActorTickTime")
        .Add(&KClient::useChinese, "useChinese")
        .Add(&KClient::canvasUIDrawPrimitive, "canvasUIDrawPrimitive")
        .Add(&KClient::hideUIDraw, "hideUIDraw")
        .Add(&KClient::camMaxDist, "camMaxDist")
        .Add(&KClient::camMediumDist, "camMediumDist")
        .Add(&KClient::camMinDist, "camMinDist")
        .Add(&KClient::curCamDist, "curCamDist")
        .Add(&KClient::isRunYY, "isRunYY")
        .Add(&KClient::isJoinYYTeam, "isJoinYYTeam")
        .Add(&KClient::isShowPip, "isShowPip")
        .Add(&KClient::isUseQqPwd, "isUseQqPwd");
}

} // namespace

K_IMPLEMENT_CLASS(KClient, "Zenthor", DeclareClient)

void KClient::LoadFont(const char* fontFile, int32_t height, int32_t borderWidth)
{
    // Asked for its effect on the device only; the interface is not needed.
    if (renderDevice)
        (void)renderDevice->GetRenderInterface();
    // Inserting at Count() appends. The entry gets no texture here; MakeFontTextures gives one to
    // whatever fonts are listed when it runs.
    KFont* font = fonts.InsertOne(fonts.Count());
    font->height = height;
    font->chnFontFile = fontFile ? fontFile : "";
    font->borderWidth = borderWidth;
}

namespace {

KTexture* MakeFontTexture()
{
    return Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
}

// Takes the pointer by reference so that the font's own field becomes null and no deleted texture
// stays reachable through it. Callers check for null first.
void DeleteFontTexture(KTexture*& texture)
{
    DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    texture = nullptr;
}

} // namespace

// Overwrites the texture pointers without deleting what they held, so it must run only while the
// fonts hold none, as at startup.
void KClient::MakeFontTextures()
{
    for (KFont& font : fonts)
        font.texture = MakeFontTexture();
    for (KFTFont& font : ftFonts)
        font.texture = MakeFontTexture();
}

// Textures and glyph caches go font by font, then both lists are emptied, including fonts that
// never had a texture. Font indices held elsewhere match nothing afterwards, and KCanvas::FindFont
// answers them with null until fonts are listed again.
void KClient::FreeFonts()
{
    for (KFont& font : fonts) {
        if (!font.texture)
            continue;
        DeleteFontTexture(font.texture);
        // The storage stays for the next device.
        font.glyphRecords.Empty();
        font.glyphCodes.Empty();
        font.glyphStamps.Empty();
        font.glyphMap.Clear();
    }
    for (KFTFont& font : ftFonts) {
        if (!font.texture)
            continue;
        DeleteFontTexture(font.texture);
        font.wideMap.Clear();
        font.lastUseMap.Clear();
        font.byteMap.Clear();
        font.indexMap.Clear();
    }
    fonts.Empty();
    ftFonts.Empty();
}

namespace {

// Keys of "client.ini" that start so are written but never read back: the
// font list comes from the class defaults.
constexpr const char* kSkippedKeyPrefix = "ftFon";
// Must stay equal to the length of the prefix above, as strncmp compares just this many
// characters.
constexpr int32_t kSkippedKeyPrefixLength = 5;

// Runs the step and adds the seconds it took to one statistics value.
template <typename Step>
void Timed(double KStats::*counter, Step step)
{
    // Nested calls each measure their own full span, so an outer counter includes the inner ones:
    // clientCycles contains draw, which contains drawSceneCycles.
    double start = GetHighResTime();
    // The step runs before this function returns, which is why callers may capture their locals by
    // reference.
    step();
    TheStats->*counter += GetHighResTime() - start;
}

// Sets every pair whose key names a property of the client; the others,
// and those the filter refuses, are passed over.
template <typename Filter>
void ApplyKeyValues(KClient* client, const KArray<KKeyValue>& pairs, Filter accept)
{
    // Pairs are applied in file order, so when a plain value is given twice the later one stands.
    for (const KKeyValue& pair : pairs) {
        if (!accept(pair.key))
            continue;
        KResolvedProperty target = ResolvePropertyPath(client, client->GetClass(), pair.key.Text(), false);
        if (target.found)
            target.property->FromText(pair.value.Text(), target.address);
    }
}

KTexture* MakeDeviceTexture()
{
    return Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
}

// Accepts null, so the caller can use it whether or not a texture was ever made.
void DeleteDeviceTexture(KTexture*& texture)
{
    if (texture)
        DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    texture = nullptr;
}

} // namespace

// A hand-edited or damaged "client.ini" must not make a window or device of
// a size that cannot exist: that start would fail, and every one after it.
void KClient::KeepMakeableWindowSize()
{
    // One bad side replaces both, so 0 x 600 becomes the full fallback size and not a mix of the
    // two.
    auto makeable = [](int32_t side) { return side > 0 && side <= kMaxWindowSide; };
    if (makeable(newWinWidth) && makeable(newWinHeight))
        return;
    // Logged before the assignment so that the message shows the rejected numbers.
    LogLine("%s: window size %d x %d cannot be made; %d x %d is used", kClientConfigFile, newWinWidth, newWinHeight,
            kFallbackWidth, kFallbackHeight);
    newWinWidth = kFallbackWidth;
    newWinHeight = kFallbackHeight;
}

// Asked anew at each use instead of being kept, because a controller can replace itself during its
// own Tick, as KCineController::End does.
KController* KClient::CurrentController()
{
    return TheEngine ? TheEngine->controller : nullptr;
}

// The order carries dependencies: settings before the window, the window before the render device
// that is tested against its size, and the devices before the console. A missing render or audio
// device does not stop the start; every path returns true.
bool KClient::Init()
{
    KArray<KKeyValue> pairs;
    // The result is needed again further down, where a start without a settings file gets the
    // display preset.
    bool configRead = ReadKeyValueFile(kClientConfigFile, pairs);
    ApplyKeyValues(this, pairs, [](const KString& key) {
        return std::strncmp(key.Text(), kSkippedKeyPrefix, kSkippedKeyPrefixLength) != 0;
    });
    // Has to follow the file, whose text can put any number into the size, and come before the
    // window is made from it.
    KeepMakeableWindowSize();

    // Whatever the file says: these would hide the world or slow every frame.
    rendWire = false;
    canvasUIDrawPrimitive = true;
    hideUIDraw = false;
    rendSetting.fog = rendSetting.sky = rendSetting.water = rendSetting.terrain = true;
    rendSetting.staticMesh = rendSetting.skelMesh = rendSetting.particle = true;
    rendSetting.terrainBBox = rendSetting.actorBBox = false;
    rendSetting.presentInterval = rendSetting.enableMultSamples = false;

    MakeFontTextures();
    RecreateDeviceObjects();
    CreateMainWindow();

    if (renDevCls) {
        ReportStartupStatus("Initializing render device.", 0.4f);
        renderDevice = Cast<KRenderDevice>(CreateObject(renDevCls, "KRENDEV", nullptr, nullptr));
        if (renderDevice) {
            renderDevice->Init();
            // The saved mode may not suit this adapter; a mode the device refuses is replaced by
            // the fallback size instead of being set.
            if (!renderDevice->SupportsMode(GetViewWidth(), GetViewHeight(), isFullScr))
                SetMode(kFallbackWidth, kFallbackHeight, false);
            else
                renderDevice->SetRes(this);
        }
    }
    // Waits until the mode is settled, since the matrices are built from the view size.
    BuildScreenMatrices();

    // A new adapter gets the modest preset once; so does a first start.
    bool applyPreset = !configRead;
    if (renderDevice) {
        KDeviceInfo info;
        renderDevice->GetDeviceInfo(info);
        // Keeping the new ids in rendSetting is what limits the preset to one use: once they are
        // saved, the next start on the same adapter finds them equal.
        if (info.vendorId != rendSetting.vendorId || info.deviceId != rendSetting.deviceId) {
            rendSetting.vendorId = info.vendorId;
            rendSetting.deviceId = info.deviceId;
            applyPreset = true;
        }
    }
    if (applyPreset) {
        KArray<KKeyValue> preset;
        // Applied after the player's file and after the fixed values above, with a filter that
        // accepts every key, so whatever the preset names overrides both.
        if (ReadKeyValueFile(kDisplayPresetFile, preset))
            ApplyKeyValues(this, preset, [](const KString&) { return true; });
    }

    if (audDevCls) {
        ReportStartupStatus("Initializing audio device.", 0.5f);
        audioDevice = Cast<KAudioDevice>(CreateObject(audDevCls, "KAUDDEV", nullptr, nullptr));
        if (audioDevice && !audioDevice->Init()) {
            // The game runs on without sound.
            audioDevice->Exit();
            DeleteObject(audioDevice, ClearReferences::Yes, RemoveFromPackage::Yes);
            audioDevice = Cast<KAudioDevice>(CreateObject(&KAudioDevice::StaticClass(), "KAUDDEV", nullptr, nullptr));
            if (audioDevice)
                audioDevice->Init();
        }
    }

    if (KConsole* console = Cast<KConsole>(CreateObject(&KConsole::StaticClass(), nullptr, nullptr, nullptr))) {
        console->Init(this);
        interactions.Push(console);
        // A failed save of the player's settings shows there, not only in the log.
        SetSaveNoticeOutput(console);
    }

    ReportStartupStatus("ok", 1.0f);
    // This is a registered property, so the file may have set it; it describes the running session
    // and must start out false.
    isRunYY = false;
    return true;
}

// Stores every property the iterator reaches as a pair of path and text, the same form
// ApplyKeyValues takes apart. Values that Init or ResetFrameState changed are written as they now
// stand, not as the file had them.
void KClient::SaveConfig()
{
    KArray<KKeyValue> pairs;
    KPropertyIterator walk(this, GetClass());
    while (walk.Next()) {
        KKeyValue* pair = pairs.InsertOne(pairs.Count());
        walk.CurrentPath(pair->key);
        walk.CurrentProperty()->ToText(walk.CurrentData(), pair->value);
    }
    WriteKeyValueFile(kClientConfigFile, pairs);
}

bool KClient::Exit()
{
    // Comes first because the font lists are registered properties too, and FreeFonts would empty
    // them before they were written.
    SaveConfig();
    // Cleared after the save, so a failure there can still be shown, but before the interactions
    // exit, since the output is the console and the console is one of them.
    SetSaveNoticeOutput(nullptr);

    for (KInteraction* interaction : interactions) {
        if (interaction)
            interaction->Exit();
    }
    // Fonts and textures are released while the render device is still running; its Exit comes
    // after them.
    FreeFonts();
    DeleteDeviceTexture(boxPallette.texture);
    DeleteDeviceTexture(vPallette.texture);
    DeleteDeviceTexture(hPallette.texture);
    DeleteDeviceTexture(validateTex);
    DeleteDeviceTexture(pwdValidateTex);

    if (renderDevice)
        renderDevice->Exit();
    if (audioDevice)
        audioDevice->Exit();
    isRunYY = false;
    return true;
}

// Serves both the first start and later rebuilds, because deleting a null texture does nothing.
// The new textures are fresh objects, so a pointer to an old one must not be kept across this
// call.
void KClient::RecreateDeviceObjects()
{
    KTexture** textures[] = { &boxPallette.texture, &vPallette.texture, &hPallette.texture };
    for (KTexture** texture : textures)
        DeleteDeviceTexture(*texture);
    for (KTexture** texture : textures)
        *texture = MakeDeviceTexture();
    DeleteDeviceTexture(validateTex);
    validateTex = MakeDeviceTexture();
    DeleteDeviceTexture(pwdValidateTex);
    pwdValidateTex = MakeDeviceTexture();
}

// Input from held keys is handled last, so what it changes is first seen by the controller and
// drawn in the next Tick.
void KClient::Tick(float dt)
{
    Timed(&KStats::clientCycles, [&] {
        if (KController* controller = CurrentController())
            Timed(&KStats::controllerTickCycles, [&] { controller->Tick(dt); });
        Timed(&KStats::interactionTickCycles, [&] {
            // By index: a tick may add interactions.
            for (int32_t i = 0; i < interactions.Count(); ++i) {
                // Entries can be null; Draw2D and Exit make the same check.
                if (interactions[i])
                    interactions[i]->Tick(dt);
            }
        });
        // Rebuilt on every Tick, so a change of the view size reaches the 2D layer before this
        // frame is drawn.
        BuildScreenMatrices();
        if (renderDevice) {
            // Presenting comes before drawing, so what is shown here is the frame the previous
            // Tick drew.
            Timed(&KStats::presentCycles, [&] { renderDevice->Present(); });
            Timed(&KStats::draw, [&] { DrawFrame(); });
            Timed(&KStats::rdevTickCycles, [&] { renderDevice->Tick(dt); });
        }
        if (audioDevice)
            Timed(&KStats::adevTickCycles, [&] { audioDevice->Tick(dt); });
        Timed(&KStats::inputProcCycles, [&] { TickHeldKeys(dt); });
    });
}

// Gives each frame the same starting state, so nothing set late in the last frame carries over. It
// also fits the settings to the shader versions the device reports.
void KClient::ResetFrameState(KRenderInterface* drawInterface)
{
    float vertexVersion = 0;
    float pixelVersion = 0;
    drawInterface->GetShaderVersions(vertexVersion, pixelVersion);
    // Both versions must reach 2: vertex 3.0 with pixel 1.4 still takes the other branch. That
    // branch changes the settings themselves, and nothing here turns them on again.
    if (vertexVersion >= 2.0f && pixelVersion >= 2.0f) {
        rendSetting.shaderModel2 = true;
    } else {
        // Without shader model 2 these passes have no programs to run.
        rendSetting.shaderModel2 = false;
        rendSetting.lightAndShadow.sunShadow = false;
        rendSetting.lightAndShadow.dynLight = false;
        rendSetting.lightAndShadow.dynLightShadow = false;
        rendSetting.pWater = false;
        rendSetting.staticProj = false;
        rendSetting.terrDeco = false;
    }

    drawInterface->SetCubeMap(nullptr, 0, false);
    drawInterface->SetScissor(false, KRect { 0, 0, 0, 0 });
    // Covers the whole view, which is the size RenderScene then reads back from the render state.
    drawInterface->SetViewport(0, 0, GetViewWidth(), GetViewHeight());
    drawInterface->SetCullMode(1);
    drawInterface->SetFillMode(1);
    drawInterface->SetDepthTest(true, true);
    drawInterface->SetBlend(false, 2, 2);
    drawInterface->SetAlphaTest(false, 1);
    drawInterface->SetStencil(8, 0, 0, 1, 1, 1, 0);
    drawInterface->SetTransform(0, IdentityMatrix);
    drawInterface->SetTransform(1, IdentityMatrix);
    drawInterface->SetTransform(2, IdentityMatrix);
    drawInterface->SetFog(false, 0, 1000, 0, 0, 0, 0);
    drawInterface->SetAmbientColor(0, 0, 0, 0);
}

void KClient::DrawFrame()
{
    KRenderInterface* drawInterface = nullptr;
    if (renderDevice)
        Timed(&KStats::drawBeginCycles, [&] { drawInterface = renderDevice->BeginFrame(); });
    // Without an interface there is no frame to draw or end. Resetting the count makes drawnFrames
    // the number of frames drawn in a row since the last failure.
    if (!drawInterface) {
        drawnFrames = 0;
        return;
    }

    ResetFrameState(drawInterface);

    // Encloses the scene and the 2D layer, so the state they leave behind is undone before
    // EndFrame.
    drawInterface->PushRenderState();
    Timed(&KStats::drawSceneCycles, [&] { RenderScene(drawInterface); });
    Timed(&KStats::drawGUICycles, [&] { Draw2D(drawInterface); });
    drawInterface->PopRenderState();
    Timed(&KStats::drawEndCycles, [&] { renderDevice->EndFrame(); });

    // Runs after EndFrame, so a requested palette colour first shows in a later frame.
    UpdatePaletteColor(drawInterface);
    ++drawnFrames;
}

void KClient::RenderScene(KRenderInterface* drawInterface)
{
    KController* controller = CurrentController();
    KLevel* level = TheEngine ? TheEngine->level : nullptr;
    // Without a level or camera the frame is still cleared, and Draw2D still runs over it, so
    // menus and the console work with no level loaded.
    if (!level || !controller) {
        drawInterface->Clear(true, 0, 0, 0, 0, true, 1.0f, true, 0);
        return;
    }
    Timed(&KStats::levelRenderCycles, [&] {
        controller->GetCameraView(sceneView.location, sceneView.rotation);
        sceneView.zMin = zMin;
        sceneView.fov = fov;
        const KRenderState& state = drawInterface->GetRenderState();
        // The state's viewport once something set one, else the view.
        bool haveViewport = state.ViewportWidth() > 0 && state.ViewportHeight() > 0;
        sceneView.width = haveViewport ? state.ViewportWidth() : GetViewWidth();
        sceneView.height = haveViewport ? state.ViewportHeight() : GetViewHeight();
        // Follows the view even when width and height above come from a smaller viewport. A view
        // of 800 x 600 gives about 1.333, and a height of 0 counts as 1.
        sceneView.aspect = float(GetViewWidth()) / float(GetViewHeight() > 0 ? GetViewHeight() : 1);
        sceneView.zMax = zMax;
        // Replaces the depth range set just above. The range lies evenly around the camera, so an
        // orthographic view also takes in what is behind it.
        if (camProjType != CPT_Perspective) {
            sceneView.zMin = -8192;
            sceneView.zMax = 8192;
        }
        sceneView.orthoZoom = orthoZoom;
        sceneView.camProjType = camProjType;
        // Needs all the fields above filled in, so a new camera input has to be assigned before
        // this call.
        sceneView.Setup();

        const KSceneHooks& hooks = GetSceneHooks();
        // Without a hook the camera counts as above water. The result is used twice: by the scene
        // hook through sceneView and by the post-processing below.
        sceneView.underWater = hooks.isUnderWater && hooks.isUnderWater(level, sceneView.location);
        drawInterface->BeginSceneRender();
        if (hooks.renderScene)
            hooks.renderScene(level, this, sceneView, drawInterface);
        Timed(&KStats::postImgCycles, [&] { drawInterface->ApplyHDRPostProcess(sceneView.underWater); });
    });
}

// Order decides what covers what: the border first, then the controller's drawing, the
// interactions and finally the statistics.
void KClient::Draw2D(KRenderInterface* drawInterface)
{
    drawInterface->PushRenderState();
    drawInterface->SetTransform(0, IdentityMatrix);
    drawInterface->SetTransform(1, IdentityMatrix);
    // From here on canvas coordinates are pixels, with the origin at the top left of the view.
    drawInterface->SetTransform(2, screenMatrix);
    KCanvas canvas(*drawInterface, *this);

    if (rendSetting.showBorder) {
        const KColor nearBlack { 0.01f, 0.01f, 0.01f, 1 };
        int32_t width = GetViewWidth();
        int32_t height = GetViewHeight();
        int32_t border = rendSetting.borderSize;
        canvas.DrawTile(KRect { 0, 0, width, border }, nullptr, nearBlack, 0, 0, 1, 1, 0, false, false);
        canvas.DrawTile(KRect { 0, height - border, width, height }, nullptr, nearBlack, 0, 0, 1, 1, 0, false, false);
    }
    if (KController* controller = CurrentController())
        controller->Draw(&canvas);
    // Walks backwards so that the first interaction is drawn last and lies over the others.
    for (int32_t i = interactions.Count() - 1; i >= 0; --i) {
        if (interactions[i])
            interactions[i]->Draw(&canvas);
    }
    Timed(&KStats::drawRenderState, [&] {
        TheStats->DrawGroup(canvas);
        drawInterface->PopRenderState();
    });
}

void KClient::UpdatePaletteColor(KRenderInterface* drawInterface)
{
    // Packed values are compared, so a difference too small to change the packed colour counts as
    // no request.
    if (PackColor(paletteRequestColor) == PackColor(paletteBaseColor))
        return;
    drawInterface->SetPaletteBaseColor(boxPallette, paletteRequestColor.r, paletteRequestColor.g, paletteRequestColor.b);
    // Going back to the base colour marks the request as served; otherwise the palette would be
    // set again every frame.
    paletteRequestColor = paletteBaseColor;
}

void KClient::BuildScreenMatrices()
{
    // A view that has no size yet maps as one pixel rather than dividing by 0.
    float width = float(GetViewWidth() > 0 ? GetViewWidth() : 1);
    float height = float(GetViewHeight() > 0 ? GetViewHeight() : 1);
    // Moves the view's centre to the origin, with half a pixel added. At width 800, x 0.5 becomes
    // -400 and then -1 after scaling, while x 400.5 becomes 0.
    KMatrix shift = KMatrix::Translation(-width / 2 - 0.5f, -height / 2 - 0.5f, 0);
    // The negative height turns the axis over, as pixels count downward: at height 600, y 0.5
    // becomes -300 and then +1, the top edge.
    KMatrix scale = KMatrix::Scaling(2 / width, -2 / height, 1);
    screenMatrix = KMatrix::Multiply(shift, scale);
    screenMatrixInverse = screenMatrix.Inverse();
}

// Projects with the camera in sceneView, then goes back to pixels through the inverse of the
// matrix the 2D layer draws with. The answer therefore lines up with canvas coordinates, but
// belongs to the camera that was last set up.
KVector KClient::WorldToScreen(const KVector& point) const
{
    KProjected projected = sceneView.Project(point);
    return screenMatrixInverse.TransformPoint(KVector { projected.x, projected.y, projected.z });
}

KPoint KClient::WorldToScreenPoint(const KVector& point) const
{
    KVector screen = WorldToScreen(point);
    // The casts cut toward zero, so 10.9 becomes 10 and -0.5 becomes 0: a point just outside the
    // left or top edge can read as lying on it.
    return KPoint { int32_t(screen.x), int32_t(screen.y) };
}

// Gives a ray from the camera through the cursor, with a direction of length 1. It reverses
// WorldToScreen: pixels go to projected space by screenMatrix, then into the world on the near
// plane.
void KClient::GetCursorRay(KVector& origin, KVector& direction)
{
    origin = sceneView.location;
    KPoint cursor = GetCursorPos();
    KVector clip = screenMatrix.TransformPoint(KVector { float(cursor.x), float(cursor.y), 0 });
    KVector nearPoint = sceneView.Unproject(clip.x, clip.y, clip.z, sceneView.zMin);
    KVector ray = nearPoint - origin;
    float length = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // A point that falls on the camera gives no direction, so the z axis is used instead of
    // dividing by 0. Otherwise a ray of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    direction = length == 0 ? KVector { 0, 0, 1 } : ScaleVector(ray, 1 / length);
}
