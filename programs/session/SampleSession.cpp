// The sample session: the launcher, the client and the loopback game server
// run together on the sample installation, as a player meets them. The
// launcher updates the game and logs in; the client it starts goes through
// the world list, login and character selection into the world, led by a
// feed of a player's keys; the game server checks every request it gets.
// The client's pictures at login, selection and in the world are kept and,
// when a folder of golden pictures is given, compared with them.
//
//   sample_session --sample <dir> --work <dir> --talvor <program>
//                  --server <program> [--wendrel <program>] [--display <name>]
//                  [--golden <dir>] [--case <name>] [--without-launcher]
//
// The cases are in SessionCases.cpp; without the launcher the client is
// started with the command line the launcher would give it. The launcher
// (by default "Wendrel" beside the client's program) runs in its windows on
// an X server the session starts, or on the display given, where the
// player's clicks and keys reach it; the client it starts opens its window
// there too.
//
// Exit code 0 when the case ended as it should; 1 with the reasons.

#include "SessionCases.h"
#include "SessionLauncher.h"
#include "SessionPictures.h"
#include "SessionProcesses.h"
#include "SessionScreen.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path sample;
    fs::path work;
    fs::path talvor;
    fs::path server;
    fs::path golden;
    fs::path wendrel;
    std::string display;
    std::string scenario { "play" };
    // The client started with the launcher's command line, without it.
    bool withoutLauncher { false };
};

bool ReadOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words.back() == "--without-launcher") {
        options.withoutLauncher = true;
        words.pop_back();
    }
    if (words.size() % 2 != 0)
        return false;
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < words.size(); i += 2)
        values[words[i]] = words[i + 1];
    options.sample = values["--sample"];
    options.work = values["--work"];
    options.talvor = values["--talvor"];
    options.server = values["--server"];
    options.golden = values["--golden"];
    if (values.count("--case"))
        options.scenario = values["--case"];
    options.wendrel = values["--wendrel"];
    if (options.wendrel.empty())
        options.wendrel = options.talvor.parent_path() / "Wendrel";
    options.display = values["--display"];
    return !options.sample.empty() && !options.work.empty() && !options.talvor.empty() && !options.server.empty();
}

// A fresh copy of the sample with the client program in it under its
// installed name.
fs::path InstallGame(const Options& options)
{
    const fs::path game = options.work / "game";
    fs::remove_all(options.work);
    fs::create_directories(options.work);
    fs::copy(options.sample, game, fs::copy_options::recursive);
    fs::remove_all(game / "Session");
    std::error_code linked;
    fs::create_hard_link(options.talvor, game / "Talvor.exe", linked);
    if (linked)
        fs::copy_file(options.talvor, game / "Talvor.exe");
    return game;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        fprintf(stderr, "usage: sample_session --sample <dir> --work <dir> --talvor <program> --server <program>"
                        " [--wendrel <program>] [--display <name>] [--golden <dir>] [--case %s]"
                        " [--without-launcher]\n",
                        SessionCaseNames().c_str());
        return 2;
    }
    const SessionCase* scenario = FindSessionCase(options.scenario);
    if (!scenario) {
        fprintf(stderr, "sample_session: no case \"%s\"; the cases are %s\n", options.scenario.c_str(),
                SessionCaseNames().c_str());
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    // The launcher's copies and the client it starts outlive their parents.
    AdoptOrphans();
    const fs::path game = InstallGame(options);
    const fs::path sessionFiles = options.sample / "Session";
    if (scenario->changeClientKeys)
        ChangeClientKeys(game / "Talvor.ini");

    SessionLauncher launcher(game);
    SessionReport report;
    report.work = options.work;
    report.game = game;
    report.throughLauncher = scenario->throughLauncher && !options.withoutLauncher;
    report.updateFolder = sessionFiles / "update";

    // The game server on the case's script; the world list names its port.
    ChildProcess server;
    if (!scenario->serverScript.empty()) {
        const fs::path script = options.work / "server.txt";
        WriteSessionFile(script, FillIn(ReadSessionFile(sessionFiles / scenario->serverScript), launcher.Values()));
        server = StartGameServer(options.server, options.sample / "Talvor.ini", script, options.work);
        std::optional<int> port = server.WaitForPort(options.work / "ports.txt");
        if (!port) {
            fprintf(stderr, "sample_session: the game server did not start:\n%s\n",
                    ReadSessionFile(options.work / "server.out").c_str());
            return 1;
        }
        launcher.ServeWorldList("Vale", *port);
    }

    // The player: the launcher, and the client it starts with the feed.
    const fs::path feed = options.work / "player.txt";
    WriteSessionFile(feed, ReadSessionFile(sessionFiles / scenario->feed));
    const std::vector<std::string> environment { "TALVOR_PLAY_FEED=" + feed.string(),
                                                 // The client reports its own failures in its log.
                                                 "TALVOR_NO_CRASH_HANDLER=1" };
    std::vector<SessionPicture> launcherPictures;
    if (report.throughLauncher) {
        SessionScreen screen(options.display);
        if (!screen.Usable()) {
            fprintf(stderr, "sample_session: no X server for the launcher's windows (%s)\n",
                    options.display.empty() ? "Xvfb did not start" : options.display.c_str());
            return 1;
        }
        SessionLauncher::Run run
            = launcher.Play(report.updateFolder, scenario->corruptUpdate, environment, screen, options.wendrel);
        report.launcherCode = run.exitCode;
        report.launcherMessages = run.messages;
        report.clientCommandLine = run.clientCommandLine;
        report.client = run.client;
        launcherPictures = KeepLauncherPictures(options.work, run.pictures);
        // The client shows its window on the same screen until it ends.
        if (report.client.Started())
            report.clientCode = report.client.Wait(std::chrono::seconds(scenario->boundSeconds));
    } else {
        report.client = launcher.StartClientDirectly(environment);
    }
    if (report.client.Started())
        report.clientCode = report.client.Wait(std::chrono::seconds(scenario->boundSeconds));
    if (server.Started())
        report.serverCode = server.Wait(std::chrono::seconds(30));
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    report.launcherLog = ReadSessionFile(game / "log1.txt");
    report.clientLog = ReadSessionFile(game / "Talvor.ef");
    report.serverLog = ReadSessionFile(options.work / "server.log");
    report.serverOutput = ReadSessionFile(options.work / "server.out");
    report.pictures = KeepPictures(game, options.work, scenario->pictures);
    report.pictures.insert(report.pictures.begin(), launcherPictures.begin(), launcherPictures.end());
    std::vector<std::string> faults = CheckSession(*scenario, report, launcher);
    if (!options.golden.empty())
        ComparePictures(report.pictures, options.golden, scenario->name, faults);
    PrintSession(*scenario, report, faults);
    return faults.empty() ? 0 : 1;
}
