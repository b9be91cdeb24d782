/*
 * Starts the launcher again from a copy of its own executable, and records the install folder in
 * the registry. An argument with a comma or "ht" is stored in the shared context and the caller
 * goes on; a bare token or none makes CopySelf write the copy, which is then run with enterURL.
 * The context and its launcherFolder have to be set beforehand.
 */
#include "LauncherRelaunch.h"

#include "ClientStart.h"
#include "LauncherContext.h"
#include "LauncherLog.h"
#include "PlatClock.h"
#include "PlatFiles.h"
#include "PlatRegistry.h"
#include "PlatStart.h"

namespace {

constexpr int32_t kCopyTries = 10;
constexpr uint32_t kCopyWaitMs = 1000;

bool HasQuoteOrControl(const std::string& text)
{
    // Unsigned, because with a signed char the bytes above 0x7F would be negative and count as
    // control characters.
    for (unsigned char c : text)
        if (c < ' ' || c == '"' || c == 0x7F)
            return true;
    return false;
}

// One try: the whole file into a temporary beside the target, then renamed over it.
bool CopyOver(const std::string& from, const std::string& to)
{
    plat::FileLayer& files = plat::Files();
    plat::FileHandle source = files.Open(from.c_str(), plat::FileOpen::Read);
    if (!source)
        return false;
    std::string temporary = to + ".new";
    plat::FileHandle target = files.Open(temporary.c_str(), plat::FileOpen::CreateAlways);
    bool ok = bool(target);
    char buffer[65536];
    int32_t count;
    while (ok && (count = files.Read(source, buffer, sizeof buffer)) > 0)
        ok = files.Write(target, buffer, count) == count;
    files.Close(source);
    if (target)
        files.Close(target);
    // Short-circuiting keeps the rename last, after both files are closed and the exec bit is set,
    // so a failed write leaves the old target untouched.
    ok = ok && plat::MakeExecutable(temporary.c_str()) && files.Rename(temporary.c_str(), to.c_str());
    if (!ok && target)
        files.Delete(temporary.c_str());
    return ok;
}

} // namespace

bool CopySelf()
{
    LauncherContext* context = GetLauncherContext();
    if (!context)
        return false;
    const std::string& folder = context->launcherFolder;
    WriteLog("strPath = %s", folder.c_str());
    for (int32_t attempt = 0; attempt < kCopyTries; ++attempt) {
        if (CopyOver(folder + "Wendrel.exe", folder + "_Wendrel.bin"))
            return true;
        // Also runs after the last try, so ten failures block the caller for about 10 x 1000 ms =
        // 10 s.
        plat::Clock().Sleep(kCopyWaitMs);
    }
    return false;
}

RelaunchResult RelaunchFromCopy(const std::string& argument)
{
    LauncherContext* context = GetLauncherContext();
    if (!context)
        return RelaunchCopyFailed;
    size_t comma = argument.find(',');
    // Only the first comma splits: "page,ab,c" gives launchURL "page" and launchToken "ab,c".
    if (comma != std::string::npos) {
        context->launchURL = argument.substr(0, comma);
        context->launchToken = argument.substr(comma + 1);
        return RelaunchGoOn;
    }
    // Has to come after the comma test, or a URL with a token would be stored whole as launchURL.
    if (argument.find("ht") != std::string::npos) {
        context->launchURL = argument;
        return RelaunchGoOn;
    }
    std::string copy = context->launcherFolder + "_Wendrel.bin";
    // A quote or control character would let the token rewrite the copy's command line.
    if (!argument.empty() && !HasQuoteOrControl(argument)) {
        context->launchToken = argument;
        if (!CopySelf())
            return RelaunchCopyFailed;
        // The comma gives URL and token the form that the first branch splits. The token is
        // appended only after the log line, which keeps it out of that line.
        std::string command = copy + " " + context->enterURL + ",\"";
        WriteLog("newCmd = %s*** \n", command.c_str());
        return RunProgram(command + argument + "\"") ? RelaunchStarted : RelaunchCopyFailed;
    }
    if (!argument.empty())
        WriteLog("launch token dropped: it holds a quote or control character\n");
    WriteLog("cmd.m_strFileName.GetLength() = 0 \n");
    // A dropped token ends up here too, so the copy still starts, just without it.
    if (!CopySelf())
        return RelaunchCopyFailed;
    std::string command = copy + " " + context->enterURL;
    WriteLog("newCmd = %s \n", command.c_str());
    return RunProgram(command) ? RelaunchStarted : RelaunchCopyFailed;
}

// Returns true on every path; a failed registry write is ignored.
bool RegisterInstallPath()
{
    LauncherContext* context = GetLauncherContext();
    if (!context)
        return true;
    plat::RegistryLayer& registry = plat::Registry();
    if (registry.OpenKey(kInstallKey)) {
        std::string stored;
        if (!registry.ReadString(kInstallKey, kInstallValue, stored) || stored == context->launcherFolder)
            return true;
        (void)registry.WriteString(kInstallKey, kInstallValue, context->launcherFolder);
        return true;
    }
    if (registry.CreateKey(kInstallKey))
        (void)registry.WriteString(kInstallKey, kInstallValue, context->launcherFolder);
    // Telling the shell that file associations changed has no counterpart here.
    return true;
}
