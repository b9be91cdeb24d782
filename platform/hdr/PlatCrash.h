#pragma once
// Crash capture, in place of the system's unhandled-exception filter and
// minidumps.
//
// Signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP (and
// std::terminate) reach one handler, on an alternate stack, on whatever
// thread failed. The handler does only async-signal-safe work: it writes
// "TalvorCrash.dmp" in the current folder (signal, fault address, thread,
// registers, the failing thread's stack, return addresses and the module
// map; no other memory), then starts the report stage in a fresh copy of
// the program, waits for it and ends the process with exit code 1. A fresh
// copy is used because the crashed one may hold the allocator's lock or a
// broken heap. When the dump file cannot be created the process ends at
// once with exit code 1 and no report.
//
// The report stage runs before the copy's static initialisation, with the
// crash values (below) and the dump result, and calls the program's
// RunCrashReportStage. A program without that function only prints the
// error text to standard error. The stage starts with no signal blocked;
// it never installs the handler, and an error raised in it only prints its
// text, so a failing stage cannot start another. Errors raised on two
// threads at once are not coordinated: the first to reach the handler ends
// the process.

#include <cstdint>
#include <string>

// Defined by the program (the engine) and run in the report stage.
void RunCrashReportStage(int32_t dumpResult);

namespace plat {

constexpr const char* kCrashDumpFileName = "TalvorCrash.dmp";

// Installs the handlers once per process (later calls do nothing) and an
// alternate signal stack for the calling thread.
void InstallCrashHandler();
bool IsCrashHandlerInstalled();
// Gives the calling thread its own alternate signal stack (threads started
// by StartThread get one by themselves); freed when the thread ends.
void PrepareThreadForCrashes();

// Raises the breakpoint trap. Returns only when a debugger let it pass.
void RaiseBreakpoint();
// Runs the report stage from ordinary code, without writing a dump, and
// waits for it (a debugger let the breakpoint pass).
void RunReportStageNow(int32_t dumpResult);

// Crash values: short named texts copied into fixed storage ahead of any
// crash (the error text, the report tag, upload settings) so that the
// handler can hand them to the report stage without allocating. A value is
// cut at 4095 bytes; null or "" removes it. At most 32 names.
void SetCrashValue(const char* name, const char* value);
// The value, or empty. In the report stage: the values of the crashed process.
std::string CrashValue(const char* name);

// Writes the dump of a signal to an open file: 0 on success, else the
// system error code of the failed write. Async-signal-safe.
int32_t WriteCrashDump(int fd, int signal, const void* signalInfo, const void* signalContext);

} // namespace plat
