#include "KStartup.h"

#include "KConfig.h"
#include "KEngine.h"
#include "KLog.h"
#include "KMath.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPlatform.h"
#include "KWorker.h"
#include "SplashScreen.h"

void InitBaseFramework(void* instance, const char* mainConfigPath)
{
    ReportStartupStatus("Initializing base framework.", 0.0f);
    InitNames();
    LoadMainConfig(mainConfigPath);
    OpenLogFile();
    InitMathTables();
    ReportStartupStatus("Initializing system.", 0.1f);
    GatherSystemInfo(instance);
    ReportStartupStatus("Initializing object manager.", 0.2f);
    InitObjectManager();
    StartWorkerThread();
}

void ShutdownBaseFramework()
{
    StopWorkerThread();
    FreeConfigCache();
    ShutdownNames();
    CloseLogFile();
}

int WinMain(void* instance, void*, const char*, int)
{
    static SplashScreen splash;
    splash.Show(instance, "logo.bmp");
    InitBaseFramework(instance, nullptr);
    // The engine's result is not looked at: the loop runs even when the
    // controller failed to start.
    (void)LoadEngineClass(false);
    RunEngine();
    ExitEngine();
    ShutdownBaseFramework();
    return 0;
}
