// The crash report's settings, the dump's remote name and its upload.
#include "KFatal.h"

#include "KPlatform.h"
#include "PlatCodePage.h"
#include "PlatCrash.h"
#include "PlatCrashUpload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kRemoteNameLimit = 1023;

bool IsFileNameByte(unsigned char byte)
{
    return byte >= 0x20 && !strchr("\\/:*?\"<>|", byte);
}

// Keeps the characters a file name may hold, at most limit bytes, never
// cutting a double-byte character; one whose second byte is not allowed
// (a GBK second byte may be a backslash) goes whole.
std::string KeepFileNameCharacters(const char* text, size_t limit)
{
    std::string kept;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c;) {
        size_t length = plat::IsGbkLeadByte(c[0]) && c[1] ? 2 : 1;
        bool allowed = length == 2 ? IsFileNameByte(c[1]) && c[1] >= 0x40 : IsFileNameByte(c[0]);
        if (allowed) {
            if (kept.size() + length > limit)
                break;
            kept.append(reinterpret_cast<const char*>(c), length);
        }
        c += length;
    }
    return kept;
}

} // namespace

void SetCrashReportTag(const char* tag)
{
    plat::SetCrashValue("CrashReportTag", KeepFileNameCharacters(tag, kRemoteNameLimit).c_str());
}

KString BuildCrashRemoteName(const char* description, int32_t dumpResult)
{
    std::string tail = "TT";
    for (uint8_t byte : plat::CrashUpload().FirstAdapterAddress())
        tail += FormatScratch("%02x", byte);
    int32_t year, month, dayOfWeek, day, hour, minute, second;
    GetLocalTimeFields(year, month, dayOfWeek, day, hour, minute, second);
    tail += FormatScratch(" %02d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
    tail += "(" + KeepFileNameCharacters(description, kCrashDescriptionLimit) + FormatScratch("=%d)", dumpResult);
    plat::ProgramVersion version = plat::CrashUpload().Version();
    if (version.hasVersion)
        tail += FormatScratch("Ver%d.%d.%d.%d", version.major, version.minor, version.build, version.revision);
    else
        tail += FormatScratch("Ver%d", version.status);
    tail += ".dmp";
    // A long tag is shortened so that the whole name stays within the limit.
    size_t room = tail.size() < size_t(kRemoteNameLimit) ? kRemoteNameLimit - tail.size() : 0;
    std::string tag = KeepFileNameCharacters(plat::CrashValue("CrashReportTag").c_str(), room);
    return KString((tag + tail).c_str());
}

void UploadCrashDump(const char* description, int32_t dumpResult)
{
    plat::UploadSettings settings;
    settings.address = plat::CrashValue("CrashServerAddress");
    if (settings.address.empty()) {
        fprintf(stderr, "Crash dump not sent: no crash server is set.\n");
        return;
    }
    std::string port = plat::CrashValue("CrashServerPort");
    settings.port = port.empty() ? 21 : atoi(port.c_str());
    settings.user = plat::CrashValue("CrashServerUser");
    settings.password = plat::CrashValue("CrashServerPassword");
    KString remoteName = BuildCrashRemoteName(description, dumpResult);
    fprintf(stderr, "Sending crash dump as \"%s\".\n", remoteName.Text());
    // The outcome is not looked at: nothing more can be done about it here.
    plat::CrashUpload().Store(settings, plat::kCrashDumpFileName, remoteName.Text());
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
