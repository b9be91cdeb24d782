#pragma once
// The launcher's side of the session: the HTTP server of the zone list,
// the update, the member login and the client's world list, and the
// player's way through the launcher to the started client.

#include "LauncherSession.h"
#include "LoopbackHttpServer.h"
#include "SessionPictures.h"
#include "SessionProcesses.h"
#include "SessionScreen.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class SessionLauncher {
public:
    // The member site listens on the port given; 0: one of the system's
    // choice. With ownSettings the game folder's "WendrelConfig.ini" is kept
    // (a person's copy of the sample), else one naming the site is written.
    SessionLauncher(std::filesystem::path game, int port = 0, bool ownSettings = false);
    ~SessionLauncher();

    loopback::LoopbackHttpServer& Http() { return m_session.Http(); }
    // The member site ends: nothing answers on its port any more.
    void StopSite() { m_session.Http().Stop(); }
    // "/worlds.xml": one world of that name on 127.0.0.1 at the port.
    void ServeWorldList(const std::string& name, int port);
    // The web site's pages the launcher's page windows show (see
    // LauncherSessionSetup::pages).
    void ServePages(const std::filesystem::path& folder) { m_session.Setup().pages = folder; }
    // What the server script is filled in with: USERID and TOKEN (the
    // login the client sends), WORLD.
    std::map<std::string, std::string> Values();

    struct Run {
        int exitCode { -1 };
        std::vector<std::string> messages;
        std::string clientCommandLine;
        ChildProcess client;
        // The launcher's windows as the player saw them: "update",
        // "servers", "login", and "message" for the first message shown.
        std::vector<std::pair<std::string, Picture>> pictures;
        // How long the update's download was held halfway (-1: it was not).
        double downloadHeldSeconds { -1 };
    };
    // The player starts "Wendrel.exe" (the program installed into the game
    // folder) on the screen and works its windows: the update window
    // installs the files of update/ in the session folder (damaged when
    // corrupt) and starts the launcher again; in the main window the player
    // picks the world, enters, types account and password and logs in, and
    // the launcher starts the client, which gets the extra environment.
    // Messages are read from their windows' titles and confirmed.
    Run Play(const std::filesystem::path& updateFolder, bool corruptUpdate,
             const std::vector<std::string>& environment, SessionScreen& screen,
             const std::filesystem::path& wendrel);
    // A person at the launcher: "Wendrel.exe" started in the game folder
    // (the update installs the files of updateFolder),
    // on the game folder's own settings, and left to the person until every
    // launcher has ended (at most the bound); the client it started, if any.
    ChildProcess PlayByHand(const std::filesystem::path& updateFolder, const std::vector<std::string>& environment,
                            const std::string& display, const std::filesystem::path& wendrel,
                            std::chrono::seconds bound);
    // The settings file that names this session's member site.
    std::string SettingsText() const { return m_session.SettingsText(); }
    // The command line the launcher must start the client with.
    std::string ClientCommandLine() const;
    // The client started as the launcher would start it, without it.
    ChildProcess StartClientDirectly(const std::vector<std::string>& environment);

    // Empty when the game folder holds exactly what it held before the
    // launcher ran (nothing half-installed); else what differs.
    std::vector<std::string> ChangedFiles() const;

private:
    std::filesystem::path m_game;
    LauncherSession m_session;
    std::map<std::string, std::string> m_before;
};
