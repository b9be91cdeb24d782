#pragma once
// Starting programs from the launcher, and starting the game client with
// the chosen server and the login on its command line.

#include "LauncherContext.h"

#include <string>

// Starts a command line without waiting. Its program word (FindProgramWord)
// names the program, looked up only in launcherFolder: a bare name or a
// path inside that folder; anything else is refused. The line is handed
// over unchanged. False, with a log line, when the start failed.
[[nodiscard]] bool RunProgram(const std::string& commandLine);

// The client's command line:
// Talvor.exe "<folder>Talvor.exe" dev:<serverName> <fetchURL> <userid> <loginFields>
std::string BuildClientCommandLine(const LauncherContext& context, const std::string& userid,
                                   const std::string& loginFields);
// The eight login fields joined by "|": login, addiction, login_date, vt, vl, vd, key, auth.
std::string JoinLoginFields(const LauncherContext& context);

// Starts the client, shows message 31 when that fails or when a word would
// shift the client's words (a blank, quote or control character, or an
// empty address or id), and ends the launcher with exit code 1 in every case.
[[noreturn]] void StartClient(const std::string& userid, const std::string& loginFields);

// True when text can stand as one blank-separated word of a command line.
bool IsPlainWord(const std::string& text);
