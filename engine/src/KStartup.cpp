#include "KStartup.h"

#include "KConfig.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KFatal.h"
#include "KLog.h"
#include "KMath.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPlatform.h"
#include "KWorker.h"
#include "SplashScreen.h"

namespace {

// The crash server and the unattended answer of the bug report come from the
// main configuration's section CrashReport; without them nothing is sent.
void ApplyCrashReportSettings()
{
    KString server, user, password, answer, description;
    int32_t port = 21;
    GetConfigString("CrashReport", "Server", server);
    GetConfigInt("CrashReport", "Port", port);
    GetConfigString("CrashReport", "User", user);
    GetConfigString("CrashReport", "Password", password);
    SetCrashUploadSettings(server.Text(), port, user.Text(), password.Text());
    if (GetConfigString("CrashReport", "UnattendedAnswer", answer) && answer == "report") {
        GetConfigString("CrashReport", "Description", description);
        SetBugReportResponse(true, description.Text());
    }
}

} // namespace

void InitBaseFramework(void* instance, const char* mainConfigPath)
{
    ReportStartupStatus("Initializing base framework.", 0.0f);
    InitNames();
    LoadMainConfig(mainConfigPath);
    ApplyCrashReportSettings();
    OpenLogFile();
    InitMathTables();
    ReportStartupStatus("Initializing system.", 0.1f);
    GatherSystemInfo(instance);
    ReportStartupStatus("Initializing object manager.", 0.2f);
    RegisterEngineClasses();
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
