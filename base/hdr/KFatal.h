#pragma once
// The fatal-error path. Every unrecoverable condition ends the same way: its
// text is stored, "TalvorCrash.dmp" is written in the current folder, the
// "Bug report" dialog shows the text and may send the dump to the crash
// server, and the process ends with exit code 1. Recoverable failures return
// false or null instead and never come here.
//
// FatalError and RaiseErrorf raise a breakpoint trap so that a debugger stops
// at the error; without one the crash handler takes over exactly as for a
// real crash (a bad access or any other fatal signal, on any thread). When a
// debugger lets the trap pass, both show the report themselves and end with
// exit code 1: neither ever returns.
//
// The handler is installed during static initialisation, before main,
// unless it is left out (see CrashHandlerLeftOut).
//
// NOTE: the upload settings have no built-in values. The address, user name
// and password come from configuration and are never logged or shown.

#include "KString.h"

#include <cstddef>
#include <cstdint>

[[noreturn]] void FatalError(const char* text);
// Formats through a 1 KB scratch buffer, then as FatalError.
[[noreturn]] void RaiseErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The player's tag (from the command line) that starts uploaded dump names.
// Kept only as characters a file name may hold.
void SetCrashReportTag(const char* tag);

// Where "Report Bugs" sends the dump; an empty address means no upload.
void SetCrashUploadSettings(const char* address, int32_t port, const char* user, const char* password);
// The answer of the bug report when no one can be asked (headless runs):
// "Cancel" unless set otherwise.
void SetBugReportResponse(bool reportBugs, const char* description);

// Installs the crash handler; called by static initialisation and harmless
// to call again. Does nothing when the handler is left out.
void InstallCrashHandler();
// True in builds configured without the crash handler (the fuzz build) and
// when the environment variable TALVOR_NO_CRASH_HANDLER is set to anything
// but "" or "0". Fatal signals then keep their default or sanitizer
// handling, and FatalError prints its text and aborts.
bool CrashHandlerLeftOut();

/// \name The report, run after the dump (exposed for tests)
// The player's description of a crash is cut to this many characters.
inline constexpr size_t kCrashDescriptionLimit = 255;
// The dump's name on the crash server, at most 1,023 characters: tag, "TT",
// the first adapter's address in hex, a blank, the local date and time
// "%02d" each, "(" description "=" dump result ")", the program's version
// ("Ver%d.%d.%d.%d", or "Ver%d" with the failure code) and ".dmp".
KString BuildCrashRemoteName(const char* description, int32_t dumpResult);
// Sends "TalvorCrash.dmp" under the remote name; skipped without an address.
// Failures are silent.
void UploadCrashDump(const char* description, int32_t dumpResult);
