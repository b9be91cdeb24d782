#pragma once
// The real program file "Wendrel.exe" does no work itself: it copies
// itself to "_Wendrel.bin" and starts the copy with the zone-list address,
// so that an update can replace "Wendrel.exe". The copy does the work.
// Also here: the registry value that records the installation folder.

#include <cstdint>
#include <string>

// What RelaunchFromCopy answers.
enum RelaunchResult : int32_t {
    RelaunchGoOn = 0,       // work in this process
    RelaunchStarted = 1,    // a copy was started: end this process
    RelaunchCopyFailed = 2, // the copy could not be made or started: message 27
};

// Reads the command line's file argument:
// - "<address>,<token>": launchURL and launchToken; go on;
// - holds "ht": launchURL; go on;
// - other text: a launch token; copy and start "<folder>_Wendrel.bin <enterURL>,"<token>"";
// - empty: copy and start "<folder>_Wendrel.bin <enterURL>".
// A token holding a double quote or a control character is treated as absent.
RelaunchResult RelaunchFromCopy(const std::string& fileArgument);

// Copies "<folder>Wendrel.exe" over "<folder>_Wendrel.bin": up to ten
// tries, 1000 ms apart (also after the last). The copy is written beside
// the target and renamed over it, which works while the old copy runs.
[[nodiscard]] bool CopySelf();

// Sets "InstalledPath" of HKEY_LOCAL_MACHINE "Software\Orvane\TL" to
// launcherFolder when it differs (case-sensitively). Failures are ignored;
// always true.
bool RegisterInstallPath();

inline constexpr const char* kInstallKey = "HKEY_LOCAL_MACHINE\\Software\\Orvane\\TL";
inline constexpr const char* kInstallValue = "InstalledPath";
