/*
 * Creates the engine, sets up its client and controller, and runs the frames. LoadEngineClass
 * stores the configured engine in TheEngine and initialises it; MainLoop then repeats RunFramePass
 * until a quit is requested. A pass first makes any pending controller change, then measures the
 * frame time, and ticks the level before the client. The systems refer to each other by plain
 * pointers, so LoadLevel and ChangeController pass the current ones on when one of them is
 * replaced.
 */
#include "KEngine.h"

#include "KCineController.h"
#include "KClient.h"
#include "KController.h"
#include "KLevelOps.h"
#include "KMaterial.h"
#include "KRenderDevice.h"
#include "KResourceTools.h"
#include "KStats.h"
#include "KTexture.h"

#include "KClass.h"
#include "KConfig.h"
#include "KFatal.h"
#include "KLog.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParse.h"
#include "KPlatform.h"
#include "PlatClock.h"
#include "PlatMemory.h"

#include <climits>
#include <strings.h>

namespace {

void DeclareEngine(KStruct& type)
{
    KMemberList<KEngine>(type)
        .Add(&KEngine::defWhiteTex, "defWhiteTex")
        .Add(&KEngine::defWaterTex, "defWaterTex")
        .Add(&KEngine::defNormal, "defNormal")
        .Add(&KEngine::defMtl, "defMtl");
}

// A limit or fixed time of 0 means none is set, and a null hook is not called; each is tested
// before use.
int32_t gFrameLimit = 0;
void (*gFrameHook)() = nullptr;
float gFixedFrameTime = 0;

constexpr double kFrameRateMargin = 1e-5;

// Creates the system object of the class under the name; anything but an
// object of T ends the program with the text, as nothing could go on.
template <typename T>
T* CreateSystem(KClass* cls, const char* name, const char* failure)
{
    T* system = cls ? Cast<T>(CreateObject(cls, name, nullptr, nullptr)) : nullptr;
    if (!system)
        FatalError(failure);
    return system;
}

} // namespace

K_IMPLEMENT_CLASS(KEngine, "Zenthor", DeclareEngine)

KEngine* TheEngine = nullptr;

void SetFrameLimit(int32_t frames)
{
    gFrameLimit = frames;
}

void SetFrameHook(void (*hook)())
{
    gFrameHook = hook;
}

void SetFixedFrameTime(float seconds)
{
    gFixedFrameTime = seconds;
}

// Accepts plain digits only: null, an empty text, a sign, a space, zero and anything above
// 2147483647 give no value, while "007" gives 7.
std::optional<int32_t> ParseFrameLimit(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    int64_t frames = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        frames = frames * 10 + (*p - '0');
        // Checked after each digit, so the 64-bit number never gets past about 21 billion and
        // can't overflow.
        if (frames > INT32_MAX)
            return std::nullopt;
    }
    if (frames == 0)
        return std::nullopt;
    return int32_t(frames);
}

bool KEngine::Init()
{
    if (!noClient && !client) {
        if (!clientClass && !GetConfigClass("Zenthor", "Client", clientClass))
            FatalError("Failed to load client class!");
        client = CreateSystem<KClient>(clientClass, "KCLIENT", "Failed to load client class!");
        client->Init();
    }

    // The clock starts before the controller is set up, so the first frame's time includes that
    // work.
    lastFrameTime = GetHighResTime();
    time = 0;
    frameCount = 0;
    serverClockRunning = false;
    serverClockStart = 0;
    serverTime = 0;
    frameRate = 0;
    frameTimeSum = 0;
    frameTimes.Empty();

    // A second Init (the command "init KEngine") keeps the systems it has:
    // their names are taken, so no new ones could be made.
    if (noClient || controller)
        return true;
    // The lookup serves only to end the program when the configuration has no usable entry.
    KClass* configured = nullptr;
    if (!GetConfigClass("Zenthor", "Controller", configured))
        FatalError("Failed to load controller class!");
    // The game's controller, whatever the configuration names.
    controllerClass = FindClassByName("KGameEngine");
    controller = CreateSystem<KController>(controllerClass, "KCONTROLLER", "Failed to load controller class!");
    // The link is made before the controller's Init, so that Init can already use it.
    controller->client = client;
    return controller->Init();
}

bool KEngine::Exit()
{
    frameTimes.Empty();
    // The controller goes down first, then the level, and the client last. Each is checked, as an
    // engine may run without a client or a level.
    if (controller)
        controller->Exit();
    if (KEngineSystem* levelSystem = LevelSystem(level))
        levelSystem->Exit();
    if (client)
        client->Exit();
    return true;
}

void KEngine::MainLoop()
{
    TheStats->RegisterCounters();
    while (!IsQuitRequested()) {
        RunFramePass();
        if (gFrameHook)
            gFrameHook();
        // The limit is compared after the pass has counted its frame, so a limit of 1 runs exactly
        // one pass. frameCount starts from 0 at each Init.
        if (gFrameLimit > 0 && frameCount >= gFrameLimit)
            RequestQuit(false);
    }
}

void KEngine::RunFramePass()
{
    RunPendingControllerChange();

    double now = GetHighResTime();
    double elapsed = now - lastFrameTime;
    // A fixed time wins over the clock, and a clock that went backwards gives a set value instead
    // of a negative one. lastFrameTime follows the clock in each case, so turning the fixed time
    // off causes no jump.
    frameTime = gFixedFrameTime > 0 ? gFixedFrameTime : elapsed < 0 ? kBackwardsFrameTime : float(elapsed);
    lastFrameTime = now;
    time += frameTime;
    ++frameCount;
    UpdateFrameRate();
    TheStats->frame = frameTime;
    // An unknown rate is reported as 1, so fps is not 0 for those who divide by it.
    TheStats->fps = frameRate != 0 ? frameRate : 1;

    // Only whole seconds count: a base of 1000 and 2999 ms since the start give 1002.
    if (serverClockRunning) {
        // Unsigned, so the counter's wrap after 2^32 ms does no harm.
        uint32_t seconds = (plat::Clock().MillisecondCounter() - serverClockStart) / 1000u;
        serverTime = int32_t(seconds) + serverTimeBase;
    }

    if (KEngineSystem* levelSystem = LevelSystem(level)) {
        double start = GetHighResTime();
        levelSystem->Tick(frameTime);
        TheStats->levelCycles += GetHighResTime() - start;
    }
    if (client) {
        client->Tick(frameTime);
        if (client->frameSleep > 0)
            SleepSeconds(client->frameSleep);
    }
}

void KEngine::UpdateFrameRate()
{
    // New times go in at the front and the oldest leaves from the back. Whatever is added to or
    // taken from the sum must match the list, or the error stays in every later rate.
    frameTimeSum += frameTime;
    if (frameTimes.Count() >= kFrameTimeWindow) {
        frameTimeSum -= frameTimes.Last();
        frameTimes.RemoveN(frameTimes.Count() - 1, 1);
    }
    frameTimes.InsertOne(0, &frameTime);

    // Frames of no measurable time give no rate (a division by 0), and the
    // sum kept by adding and subtracting may leave a tiny rest that would
    // give a rate beyond any integer.
    if (frameTimeSum <= 0) {
        frameRate = 0;
        return;
    }
    // The float sum carries the rounding of up to 21 additions (a few parts
    // in a million): without a margin, 21 frames of 1/60 s would truncate to
    // 60 instead of 61.
    double rate = double(frameTimes.Count()) / double(frameTimeSum) * (1.0 + kFrameRateMargin) + 1.0;
    // Converting a double beyond the range of an integer is undefined, so the rate is capped
    // first.
    frameRate = rate < double(INT32_MAX) ? int32_t(rate) : INT32_MAX;
    // Low rates are reported higher: ten frames a second come out as 11 above and as 16 here.
    if (frameRate < 20)
        frameRate += 5;
}

void KEngine::SetServerTime(int32_t seconds)
{
    // The base and the counter's start are taken together, as each pass works out the time from
    // both. serverTime is set as well, so it is right before the next pass.
    serverTimeBase = seconds;
    serverTime = seconds;
    serverClockRunning = true;
    serverClockStart = plat::Clock().MillisecondCounter();
}

void KEngine::LoadLevel(const char* packageName)
{
    const char* wanted = packageName ? packageName : "";
    KEngineSystem* current = LevelSystem(level);
    // Names are compared without regard to case. Asking for the level that is already open keeps
    // it, with its state, and only passes it to the controller again.
    bool keep = current && current->package && strcasecmp(current->package->name.Text(), wanted) == 0;
    if (!keep) {
        if (current) {
            current->Exit();
            // The package pointer is read and level is cleared before the package closes, since
            // the level object belongs to that package and may go with it.
            KPackage* oldPackage = current->package;
            level = nullptr;
            if (oldPackage)
                ClosePackage(oldPackage);
        }
        // Loaded whole: the level registers the package's actors that are
        // loaded, and nothing else refers to them.
        if (KPackage* package = OpenPackage(wanted, true)) {
            // The level is found by a fixed name in its package: a package "town" is searched for
            // "town.KLEVEL".
            level = AsLevel(FindObjectByPath(FormatScratch("%s.%s", package->name.Text(), "KLEVEL")));
            KEngineSystem* opened = LevelSystem(level);
            if (opened && !opened->Init()) {
                level = nullptr;
                ClosePackage(package);
            }
        }
    }
    // Done even when nothing could be opened, so the controller gets null and not a pointer to the
    // old level.
    if (controller)
        controller->level = level;
}

void KEngine::LogMemory(const char* label) const
{
    KRenderMemory device;
    if (client && client->renderDevice)
        device = client->renderDevice->GetMemoryCounts();
    // The label is cut to 32 characters, and an empty one leaves out its brackets as well. Without
    // a render device the device counts are those of a fresh KRenderMemory.
    LogLine("Memory%s%.32s%s at frame %d, %.1f s: heap %llu, resident %llu, objects %d, names %d, cached %d,"
            " textures %lld, surfaces %lld, buffers %lld, made %lld, device bytes %llu",
            *label ? " (" : "", label, *label ? ")" : "", frameCount, double(time),
            static_cast<unsigned long long>(plat::HeapBytesInUse()),
            static_cast<unsigned long long>(plat::ResidentBytes()), ObjectMap.Count(), NameCount(),
            device.cachedResources, static_cast<long long>(device.textures), static_cast<long long>(device.surfaces),
            static_cast<long long>(device.buffers), static_cast<long long>(device.made),
            static_cast<unsigned long long>(device.deviceBytes));
}

bool KEngine::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "quit") || ParseKeyword(&cursor, "exit")) {
        RequestQuit(false);
        return true;
    }
    if (ParseKeyword(&cursor, "loadLevel")) {
        KString packageName;
        if (ParseToken(&cursor, packageName))
            LoadLevel(packageName.Text());
        return true;
    }
    if (ParseKeyword(&cursor, "chgCtrl")) {
        KClass* cls = nullptr;
        ParseClass(&cursor, cls);
        ChangeController(cls);
        return true;
    }
    if (ParseKeyword(&cursor, "memory")) {
        KString label;
        ParseToken(&cursor, label);
        LogMemory(label.Text());
        return true;
    }
    if (ParseKeyword(&cursor, "stat")) {
        TheStats->Toggle(cursor);
        return true;
    }
    if (ParseKeyword(&cursor, "cine")) {
        KObject* object = nullptr;
        ParseObject(&cursor, object);
        if (KCineController* flight = Cast<KCineController>(object))
            flight->Init();
        return true;
    }
    if (ParseKeyword(&cursor, "checkLevelActor")) {
        KString word;
        ParseToken(&cursor, word);
        // Only these two of the tools are looked for in the rest.
        const char* rest = cursor;
        // The test moves a copy of the cursor, so the tool still receives its text from the
        // keyword on.
        if (ParseKeyword(&rest, "conversionTerrain") || ParseKeyword(&rest, "checkLevel"))
            return RunResourceTool(cursor) == KToolAnswer::Handled;
        return KEngineSystem::Exec(cursor);
    }
    KToolAnswer answer = RunResourceTool(command);
    // Only NotMine lets the command go on to the base class; any other answer is final, and true
    // only for Handled.
    if (answer != KToolAnswer::NotMine)
        return answer == KToolAnswer::Handled;
    return KEngineSystem::Exec(command);
}

void KEngine::RunPendingControllerChange()
{
    if (KClass* pending = pendingController) {
        // Cleared before the change, so a request made while the new controller starts is kept for
        // the next pass.
        pendingController = nullptr;
        ChangeController(pending);
    }
}

void KEngine::ChangeController(KClass* cls)
{
    if (!cls || !KClass::IsChildOf(cls, &KController::StaticClass()))
        return;
    // A controller of a class derived from the wanted one also counts as a match and stays.
    if (controller && controller->IsA(cls))
        return;
    bool replacing = controller != nullptr;
    KVector location {};
    KRotator rotation {};
    if (replacing) {
        // The camera's pose is copied out first, as the old controller is gone by the time the new
        // one exists.
        location = controller->camLocation;
        rotation = controller->camRotation;
        controller->Exit();
        KController* old = controller;
        // The pointer is cleared before the deletion so that nothing reaches a half-deleted
        // controller. The deletion has to come before the creation below, because both objects use
        // the name "KCONTROLLER".
        controller = nullptr;
        DeleteObject(old, ClearReferences::Yes, RemoveFromPackage::Yes);
    }
    controller = Cast<KController>(CreateObject(cls, "KCONTROLLER", nullptr, nullptr));
    // When the creation fails, the engine carries on with no controller, which is why its other
    // methods test the pointer.
    if (!controller)
        return;
    controller->client = client;
    // The new controller streams the level the old one did.
    controller->level = level;
    // The pose is put back before Init runs, so the new controller starts from the old view.
    if (replacing) {
        controller->camLocation = location;
        controller->camRotation = rotation;
    }
    controller->Init();
}

bool LoadEngineClass(bool noClient)
{
    KClass* cls = nullptr;
    if (!GetConfigClass("Zenthor", "Engine", cls) || !KClass::IsChildOf(cls, &KEngine::StaticClass()))
        FatalError("Failed to load engine class!");
    KEngine* engine = CreateSystem<KEngine>(cls, "KENGINE", "Failed to load engine class!");
    // Init reads noClient to decide whether to create the client and controller, so it has to be
    // set first. TheEngine is set before Init too, so that code called from there can reach the
    // engine.
    engine->noClient = noClient;
    TheEngine = engine;
    return engine->Init();
}

void RunEngine()
{
    TheEngine->Tick(1.0f);
}

// Shuts the systems down but neither deletes the engine nor clears TheEngine; without an engine it
// does nothing.
void ExitEngine()
{
    if (TheEngine)
        TheEngine->Exit();
}
