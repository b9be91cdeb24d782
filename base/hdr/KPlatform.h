#pragma once
// Platform services: clocks, sleeping, the quit request, file and folder
// helpers, threads and locks, the clipboard, the program's own file name
// and folder, opening a document with the shell and the conversion of a
// character to UTF-16. Free functions over the layers in platform/; they
// report failure by their result unless a raised error is named.
//
// Paths are engine texts: backslashes and any letter case are fine (the
// files layer converts and resolves them).
//
// NOTE: GetHighResTime belongs to the main thread and GetAppTime to one
// thread; both keep unguarded state. Everything else may run anywhere,
// except the clipboard, ShellOpen and RequestQuit, which belong to the main
// thread.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

// The program's instance handle, kept by GatherSystemInfo for the dialogs
// and the window client.
extern void* AppInstance;

// Run once at start-up, before any clock is read: keeps the instance and
// starts the high-resolution clock.
void GatherSystemInfo(void* instance);

/// \name Clocks and time
// Seconds since GatherSystemInfo in whole milliseconds, following the
// performance counter and pulled back to the system tick count when the two
// drift apart by more than 100 ms; never runs backwards; wraps after 2^32 ms.
double GetHighResTime();
// Seconds since the first call (which returns 0), summed from the 32-bit
// millisecond counter so that its wrap is harmless.
double GetAppTime();
// Sleeps the time truncated to whole milliseconds; 0 (or less) yields the
// rest of the time slice.
void SleepSeconds(float seconds);
// The local date and time: month 1 to 12, dayOfWeek 0 = Sunday.
void GetLocalTimeFields(int32_t& year, int32_t& month, int32_t& dayOfWeek, int32_t& day,
                        int32_t& hour, int32_t& minute, int32_t& second);
// Seconds since 1970 as local calendar fields, in the same order; 1900, 1
// and zeros for a negative time or one the system cannot convert.
void SplitTime(int64_t time, int32_t& year, int32_t& month, int32_t& dayOfWeek, int32_t& day,
               int32_t& hour, int32_t& minute, int32_t& second);
// The local "month/day hour:minute" as "%d/%d %d:%d".
KString FormatShortDateTime();
// printf-style formatting into the caller's buffer of size bytes (cut and
// always terminated); returns the length written.
int32_t FormatInto(char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// \name Quit
// With force the process ends at once with exit code 1 (no shutdown).
// Otherwise the quit flag is set (it stays set) and the quit is posted to
// the window layer, whose message pump stops at it.
void RequestQuit(bool force);
bool IsQuitRequested();

/// \name Files and folders
// The size (low 32 bits) of an existing file; -1 when it cannot be opened.
int32_t GetFileSizeByName(const char* path);
// Deletes the file, first making it writable when asked; failure is silent.
void DeleteFileByName(const char* path, bool clearReadOnly);
// Renames source to target, replacing it; true when the rename worked. A
// failed rename leaves the target as it was.
bool ReplaceFileByName(const char* target, const char* source);
// Creates one folder level; true also when it exists.
bool MakeDirectory(const char* path);
// The program file's folder with its trailing separator; empty when the
// file name has none. Computed once.
const char* GetModuleDir();
// The program file's name without folder, cut at its first point. Computed once.
const char* GetModuleBaseName();
// The names (without folder) that a wildcard pattern such as "Packages\*"
// matches; folders only with includeFolders, other entries only with
// includeFiles; never "." or "..". Empty when nothing matches.
KArray<KString> ListDirectory(const char* pattern, bool includeFiles, bool includeFolders);
// Opens a file or address with its default program; parameters may be null.
// Returns a value above 32 on success, as the original shell did.
int32_t ShellOpen(const char* file, const char* parameters);

/// \name Threads and locks
using KThreadProc = uint32_t (*)(void* parameter);
// Starts a thread that runs procedure(parameter); nobody waits on it.
void StartThread(KThreadProc procedure, void* parameter);
// Ends the calling thread.
[[noreturn]] void ExitCurrentThread(uint32_t code);
// Processors the program may use (at least 1), and binding the calling
// thread to some of them (bit n = processor n); false when refused.
int32_t GetProcessorCount();
bool SetThreadAffinity(uint64_t mask);

// A critical section: recursive for the thread that holds it.
struct KLock;
KLock* CreateLock();
void DeleteLock(KLock* lock);
void Lock(KLock* lock);
void Unlock(KLock* lock);

/// \name Clipboard and characters
// The clipboard's 8-bit text; empty when there is none, when the clipboard
// cannot be opened, or when the text ends in the first byte of a
// double-byte character.
void GetClipboardText(KString& text);
// Puts a copy of the text on the clipboard; false when it cannot be opened.
// Data the system refuses raises "SetClipboardData failed with error code %i".
bool SetClipboardText(const char* text);
// The first UTF-16 unit of the (GBK) text; -1 when it cannot be converted.
int32_t AnsiToUtf16Char(const char* text);
