#include "KEngine.h"

#include "KController.h"
#include "KMaterial.h"
#include "KStats.h"
#include "KTexture.h"

#include "KConfig.h"
#include "KFatal.h"
#include "KLog.h"
#include "KParse.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "SplashScreen.h"

namespace {

void DeclareEngine(KStruct& type)
{
    KMemberList<KEngine>(type)
        .Add(&KEngine::defWhiteTex, "defWhiteTex")
        .Add(&KEngine::defWaterTex, "defWaterTex")
        .Add(&KEngine::defNormal, "defNormal")
        .Add(&KEngine::defMtl, "defMtl");
}

} // namespace

K_IMPLEMENT_CLASS(KEngine, "Zenthor", DeclareEngine)

KEngine* TheEngine = nullptr;

namespace {

ControllerFactory gControllerFactory = nullptr;
int32_t gFrameLimit = 0;

} // namespace

void SetControllerFactory(ControllerFactory factory)
{
    gControllerFactory = factory;
}

void SetFrameLimit(int32_t frames)
{
    gFrameLimit = frames;
}

bool KEngine::Init()
{
    // Stand-in for the client's Init, which reports its devices and closes
    // the splash with "ok".
    ReportStartupStatus("ok", 1.0f);
    time = 0;
    frameCount = 0;
    if (!gControllerFactory)
        FatalError("Failed to load controller class!");
    controller = gControllerFactory();
    return controller && controller->Init();
}

bool KEngine::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "checkIB")) {
        if (!WriteResourceReport("checkIB.txt"))
            LogLine("Failed to write %s", "checkIB.txt");
        return true;
    }
    if (ParseKeyword(&cursor, "stat")) {
        TheStats->Toggle(cursor);
        return true;
    }
    return KEngineSystem::Exec(command);
}

bool KEngine::Exit()
{
    if (controller)
        controller->Exit();
    return true;
}

void KEngine::MainLoop()
{
    TheStats->RegisterCounters();
    double last = GetHighResTime();
    while (!IsQuitRequested()) {
        double now = GetHighResTime();
        frameTime = float(now - last);
        last = now;
        time += frameTime;
        ++frameCount;
        if (controller)
            controller->Tick(frameTime);
        if (gFrameLimit > 0 && frameCount >= gFrameLimit)
            RequestQuit(false);
    }
}

bool LoadEngineClass(bool noClient)
{
    // The engine class is not registered yet, so only its naming is checked;
    // the engine made is always this one.
    KString engineClass;
    if (!GetConfigString("Zenthor", "Engine", engineClass) || engineClass.IsEmpty())
        FatalError("Failed to load engine class!");
    static KEngine engine;
    TheEngine = &engine;
    return TheEngine->Init();
}

void RunEngine()
{
    TheEngine->Tick(1.0f);
}

void ExitEngine()
{
    if (TheEngine)
        TheEngine->Exit();
}
