#pragma once
// The cases of the sample session and what each must end with.

#include "SessionPictures.h"
#include "SessionProcesses.h"
#include "SessionSounds.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class SessionLauncher;
struct SessionReport;

// How long a player by hand may take over each step of the game server.
constexpr int kByHandSeconds = 3600;

struct SessionCase {
    const char* name;
    // The player starts the game through the launcher; otherwise the
    // client is started with the launcher's command line directly.
    bool throughLauncher { true };
    bool corruptUpdate { false };
    // The client's installation holds keys other than the server's.
    bool changeClientKeys { false };
    // Files of sample/Session: the game server's script (none: no server)
    // and the player's feed (none: a player by hand).
    std::string serverScript;
    std::string feed;
    // The moments the client's pictures show, in the order it takes them.
    std::vector<std::string> pictures;
    int boundSeconds { 180 };
    // What the case checks beyond the common rules; appends fault lines.
    void (*check)(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults);
    // The moments of the client's sound, recorded through OpenAL Soft's
    // file output: entry k from the client's shot k to shot k + 1, or for
    // the seconds after its slash (empty: not summarised), after any
    // pictures. None: nothing is recorded.
    std::vector<std::string> sounds {};
    // A second start of the client on what the first left behind (none
    // when empty), with its feed and the moments of its pictures.
    std::string againFeed {};
    std::vector<std::string> againPictures {};
    // A folder of the sample laid over the game folder before the client
    // starts (another installation of the same data); none when empty.
    std::string overlay {};
    // A person works the launcher's windows (no feed, no pictures), on the
    // member site the game folder's "WendrelConfig.ini" names.
    bool personAtLauncher { false };
    // The player opens the client's console with the grave key through the
    // X server and types commands into it; "screen-typed" is the window as
    // the player sees it then.
    bool playerAtConsole { false };
    // How long the game server waits for each step (0: its own bound).
    int serverWaitSeconds { 0 };
    // Options of the address sanitizer for the client, added to those the
    // session was given (a build without it ignores them).
    std::string sanitizerOptions {};
    // The share of a picture's pixels that may differ from its golden one.
    double pictureTolerance { 0.01 };
    // With personAtLauncher, the session plays the person through the X
    // server: the launcher's windows as in "play" (their pictures kept), then
    // Talvor's window ("screen-talvor"), closed by its close button. The
    // member site listens on a port of the system's choice, and the copy's
    // settings are changed to name it, so that sessions run side by side.
    bool sessionIsPerson { false };
};

struct SessionReport {
    bool throughLauncher { true };
    // The files the update installs.
    std::filesystem::path updateFolder;
    std::filesystem::path work;
    std::filesystem::path game;
    int launcherCode { -1 };
    std::vector<std::string> launcherMessages;
    double downloadHeldSeconds { -1 };
    std::string clientCommandLine;
    ChildProcess client;
    int clientCode { -1 };
    // The second start's exit code and log.
    int againCode { -1 };
    std::string againLog;
    // The sample the game folder was copied from.
    std::filesystem::path sample;
    int serverCode { -1 };
    // By hand: the seconds from the client's end until the game server and
    // the member site had ended (-1: they did not), and whether the site's
    // port still took a connection after it.
    double serversEndSeconds { -1 };
    bool siteAnswersAfterEnd { false };
    double seconds { 0 };
    std::string launcherLog;
    std::string clientLog;
    std::string serverLog;
    std::string serverOutput;
    std::vector<SessionPicture> pictures;
    std::filesystem::path recording;
    std::vector<SoundMoment> sounds;
};

const SessionCase* FindSessionCase(const std::string& name);
// "play|wrong-key|...".
std::string SessionCaseNames();

std::vector<std::string> CheckSession(const SessionCase& scenario, const SessionReport& report,
                                      const SessionLauncher& launcher);
void PrintSession(const SessionCase& scenario, const SessionReport& report, const std::vector<std::string>& faults);

// The log's lines that tell of an error or a failure.
std::vector<std::string> ErrorLines(const std::string& log);

std::string ReadSessionFile(const std::filesystem::path& path);
void WriteSessionFile(const std::filesystem::path& path, const std::string& bytes);
// Each "@NAME@" of text replaced by values["NAME"].
std::string FillIn(std::string text, const std::map<std::string, std::string>& values);
// Gives the installation's client a send key of its own.
void ChangeClientKeys(const std::filesystem::path& configuration);
