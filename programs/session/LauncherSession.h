#pragma once
// The launcher's half of a player's session, run in-process on a game
// folder: its settings files are written there, a member and zone server
// on 127.0.0.1 answers it, the first run of Wendrel updates the game from
// a zip package, the second shows the main window, where the player picks
// the server and logs in, and the launcher starts the game folder's
// "Talvor.exe" for real. Dialogs are headless and driven as a player
// would; every other program start is recorded, not run.

#include "LoopbackHttpServer.h"
#include "PlatStart.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// What the member server answers to a good login; handed on to the client.
struct LauncherLoginReply {
    int32_t userid { 1001 };
    std::string login { "walker" };
    std::string addiction { "0" };
    std::string loginDate { "2026-12-19" };
    std::string vt { "3600" };
    std::string vl { "1" };
    std::string vd { "0" };
    std::string key { "Kq7Vd2Lx" };
    std::string auth { "Au93Fz" };
    std::string coopid { "0" };
};

struct LauncherSessionSetup {
    std::filesystem::path gameFolder;   // an installed game folder
    std::string account { "walker" };
    std::string password;               // typed into the password box, nowhere else
    std::string serverName { "Vale" };  // the zone list's server the player picks
    std::string worldListUrl;           // the server's fetch_url, handed to the client
    int32_t serverId { 1 };
    int32_t installedBuild { 1041 };    // written to "tlversion.vsn" before the run
    int32_t newestBuild { 1043 };       // the zone list's build, reached by the update
    // The update package's files (name -> bytes); corruptUpdate damages one item.
    std::map<std::string, std::string> updateFiles;
    bool corruptUpdate { false };
    LauncherLoginReply reply;
    // Extra "NAME=value" entries for the started client's environment.
    std::vector<std::string> environment;
    // The registry's root (a folder per key); empty: "registry" in the game folder.
    std::filesystem::path registryFolder;
    // The game folder brings the launcher's pictures and message file (the
    // sample's); otherwise plain pictures and "message <n>" texts are written.
    bool ownSkin { false };
    // When set, the package's download stops after half its bytes until
    // this returns (the update window shows its progress meanwhile). A
    // byte follows every third of the idle limit (plat::HttpDefaults), so
    // that a long hold does not break the download off.
    std::function<void()> holdDownload;
    // The web site's pages: "nav.html" for the navigation page, "news.html"
    // for the news page and the files they name beside them; none: blank pages.
    std::filesystem::path pages;
    // The member site's port; 0: one of the system's choice.
    int32_t httpPort { 0 };
    // The game folder brings its own "WendrelConfig.ini" (a person's copy of
    // the sample), kept as it is; otherwise the one naming this site is written.
    bool ownSettings { false };
};

struct LauncherSessionResult {
    int32_t updateExitCode { -1 };      // the first run's exit code
    int32_t loginExitCode { -1 };       // the second run's; -1 when it did not run
    std::vector<std::string> messages;  // message windows shown, in order, as UTF-8
    std::vector<std::string> failures;  // what the headless dialogs could not do
    std::vector<plat::ProgramStart> starts;          // every start, in order
    std::optional<plat::ProgramStart> clientStart;   // the start of "Talvor.exe"
    pid_t clientPid { -1 };             // the started client, for the caller to wait for
    std::vector<std::string> requestTargets;         // HTTP targets seen, in order
};

// The first run's command line: the launcher's copy with the zone list's address.
std::string LauncherCopyCommandLine(const std::filesystem::path& gameFolder, const std::string& zoneListUrl);

// The client's command line the session expects from its setup.
std::string ExpectedClientCommandLine(const LauncherSessionSetup& setup);

// The update package of a setup: its files, "ncheck_v.txt" from the
// installed to the newest build, and, when corrupt, a damaged item last.
std::string MakeUpdatePackage(const LauncherSessionSetup& setup);

class LauncherSession {
public:
    explicit LauncherSession(LauncherSessionSetup setup);
    LauncherSession(const LauncherSession&) = delete;
    LauncherSession& operator=(const LauncherSession&) = delete;

    // The setup, to be completed before Run (the world list's address may
    // name this session's own server).
    LauncherSessionSetup& Setup() { return m_setup; }
    const LauncherSessionSetup& Setup() const { return m_setup; }
    // The server the launcher talks to; more routes (the world list) may be
    // added before Run. It serves "/zonelist.xml", "/upd/<package>",
    // "/interface/login.php" and the pages the windows show.
    loopback::LoopbackHttpServer& Http() { return m_http; }
    std::string Url(const std::string& path) const { return m_http.Url(path); }
    // The update package's name: "TLVR" + (installed build + 1) + ".tlupd".
    std::string PackageName() const;

    // Sets the routes and writes the settings files into the game folder,
    // for a launcher that runs as its own program.
    void Prepare();
    // The "WendrelConfig.ini" that names this session's server.
    std::string SettingsText() const;
    // The zone list's address, the launcher's "enterURL".
    std::string ZoneListUrl() const;

    // Prepares, then runs the launcher twice, the second time only when the first started
    // it again. The process's current folder, start, registry, clock and
    // dialog layers are the launcher's while it runs and restored afterwards.
    // The login's target in requestTargets holds the password's digest, as
    // the member server expects it: it is for checks, not for a log.
    LauncherSessionResult Run();

private:
    void WriteGameFolder() const;
    void ServeRoutes();

    LauncherSessionSetup m_setup;
    std::string m_digest;   // what a good login sends for the password
    loopback::LoopbackHttpServer m_http;
};
