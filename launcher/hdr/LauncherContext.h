#pragma once
// The launcher's one shared state. LauncherApp creates it before any other
// step and destroys it at exit; every launcher part reaches it through
// GetLauncherContext(). Texts are in the system code page (GBK).
//
// The update worker shares the mode and the progress fields with the update
// window's timer; those are atomics so that each side reads and writes
// whole values. Everything else is written on the main thread before the
// worker starts, or by the worker alone while the window only waits.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What the launcher does next.
enum LauncherMode : int32_t {
    ModeMain = 0,      // the main window is the next thing to show
    ModeLogin = 1,     // the login windows are shown
    ModeApply = 2,     // the downloaded package is to be installed
    ModeDownload = 3,  // the package is to be downloaded
};

// One game server of the zone list.
struct ServerEntry {
    std::string name;      // system code page
    int32_t id { 0 };
    std::string fetchURL;
    int32_t state { 0 };   // 3: unavailable
    int32_t serverTag { 0 }; // 2: recommended
    std::string zoneName;
};

struct LauncherContext {
    // Endpoints and command line
    std::string enterURL;
    std::string loginURL;
    std::string loginVcodeURL;       // host name alone, "host" or "host:port"
    std::string loginVcodeFile;
    std::string loginVcodeCheckURL;
    std::string loginAreaURL;
    std::string launchToken;
    std::string launcherFolder;      // ends in the path separator
    std::string launchURL;

    // Versions
    int32_t localBuild { 0 };
    std::string localVer;
    int32_t serverBuild { 0 };
    std::string serverVersion;

    // The chosen server and the login
    std::string serverFetchURL;
    std::string serverName;
    int32_t serverId { 0 };
    std::string accountName;
    std::string passwordDigest;
    std::string loginSalt;           // the member server's salt of password digests
    std::string saveAccount;
    std::vector<ServerEntry> recommendedServers;
    std::vector<ServerEntry> telecomServers;
    std::vector<ServerEntry> netcomServers;

    // Update
    std::string updateURL;
    std::string packageName;
    std::string manualUpdateURL;
    std::string launcherNavURL;
    std::string launcherURL;
    std::string finalVersion;
    int32_t buildFrom { 0 };
    int32_t buildTo { 0 };
    std::atomic<float> downloadTotal { 0 };
    std::atomic<float> downloadDone { 0 };
    std::atomic<float> itemsTotal { 0 };
    std::atomic<float> itemsDone { 0 };

    // Message slots; 0 to 44 come from the message file.
    std::array<std::string, 256> messages;
    std::atomic<int32_t> mode { ModeMain };

    // Login result
    int32_t userid { 0 };
    std::string login_date, coopid, key, login, auth, addiction;
    std::atomic<int32_t> error { 0 };   // also set to 15 by the worker after a bad package
    std::string codeCookie;
    std::string vt, vl, vd;

    bool isTest { false };
    std::atomic<bool> messageShowing { false };
    bool codeRequired { false };
    bool codeDialogOpen { false };
};

// The context of the running launcher; null before start-up and after exit.
LauncherContext* GetLauncherContext();
// GetLauncherContext() where the launcher is known to run.
inline LauncherContext& Context() { return *GetLauncherContext(); }
// Used by LauncherApp alone.
void SetLauncherContext(LauncherContext* context);
