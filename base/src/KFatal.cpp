// FatalError, RaiseErrorf and the report stage after a crash. The stage
// runs in a fresh copy of the program started by the crash handler (see
// PlatCrash.h), with the values the crashed process stored.
#include "KFatal.h"

#include "KLog.h"
#include "PlatCrash.h"
#include "PlatDialogs.h"
#include "PlatProcess.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kDefaultErrorText =
    "Talvor application's Exception process gather a exception dump here! Click bugReport to send dump!";

thread_local bool tRaising = false;

// "BugReportDialogProc": what the closed dialog's command asks for.
void BugReportDialogProc(const plat::BugReportAnswer& answer, int32_t dumpResult)
{
    if (answer.button == plat::BugReportAnswer::Button::ReportBugs)
        UploadCrashDump(answer.description.substr(0, kCrashDescriptionLimit).c_str(), dumpResult);
}

[[noreturn]] void RaiseStoredError(const char* text)
{
    plat::SetCrashValue("ErrorText", text);
    // The log may raise an error of its own while writing this one.
    if (!tRaising) {
        tRaising = true;
        LogLine("%s", text);
    }
    if (CrashHandlerLeftOut()) {
        // A sanitizer or the fuzzer owns the signals: SIGABRT is theirs to
        // report, with the input that led here.
        fprintf(stderr, "Fatal error: %s\n", text);
        abort();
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

bool CrashHandlerLeftOut()
{
#ifdef TALVOR_NO_CRASH_HANDLER
    return true;
#else
    const char* value = getenv("TALVOR_NO_CRASH_HANDLER");
    return value && value[0] && strcmp(value, "0") != 0;
#endif
}

void InstallCrashHandler()
{
    if (!CrashHandlerLeftOut())
        plat::InstallCrashHandler();
}

// The last steps of "CrashExceptionFilter" after the dump: the default text,
// the dialog and its command. The process ends when this returns.
void RunCrashReportStage(int32_t dumpResult)
{
    std::string text = plat::CrashValue("ErrorText");
    if (text.empty())
        text = kDefaultErrorText;
    plat::BugReportAnswer answer = plat::Dialogs().ShowBugReport(text.c_str());
    BugReportDialogProc(answer, dumpResult);
}
