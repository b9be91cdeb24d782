// FatalError, RaiseErrorf and the crash report settings.
#include "KFatal.h"

#include "KLog.h"
#include "PlatCrash.h"
#include "PlatProcess.h"

#include <cstdarg>

namespace {

thread_local bool tRaising = false;

[[noreturn]] void RaiseStoredError(const char* text)
{
    plat::SetCrashValue("ErrorText", text);
    // The log may raise an error of its own while writing this one.
    if (!tRaising) {
        tRaising = true;
        LogLine("%s", text);
    }
    InstallCrashHandler();
    plat::RaiseBreakpoint();
    // A debugger let the trap pass: report without a dump, then end.
    plat::RunReportStageNow(0);
    plat::ExitProcessNow(1);
}

// Installed before main so that crashes during start-up are caught too.
const bool gInstalledAtStart = (InstallCrashHandler(), true);

} // namespace

void FatalError(const char* text)
{
    RaiseStoredError(text ? text : "");
}

void RaiseErrorf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const char* text = FormatScratchV(format, arguments);
    va_end(arguments);
    RaiseStoredError(text);
}

void InstallCrashHandler()
{
    plat::InstallCrashHandler();
}

void SetCrashUploadSettings(const char* address, int32_t port, const char* user, const char* password)
{
    plat::SetCrashValue("CrashServerAddress", address);
    plat::SetCrashValue("CrashServerPort", port > 0 && port < 65536 ? FormatScratch("%d", port) : nullptr);
    plat::SetCrashValue("CrashServerUser", user);
    plat::SetCrashValue("CrashServerPassword", password);
}

void SetBugReportResponse(bool reportBugs, const char* description)
{
    plat::SetCrashValue("BugReportAnswer", reportBugs ? "report" : nullptr);
    plat::SetCrashValue("BugReportDescription", description);
}
