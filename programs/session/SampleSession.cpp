// The sample session: the launcher, the client and the loopback game server
// run together on the sample installation, as a player meets them. The
// launcher updates the game and logs in; the client it starts goes through
// the world list, login and character selection into the world, led by a
// feed of a player's keys; the game server checks every request it gets.
// The client's pictures at login, selection and in the world are kept and,
// when a folder of golden pictures is given, compared with them; so is the
// summary of what a case hears (SessionSounds.h).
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
// there too. The case "by-hand" has no feed: the player plays in the
// client's window (DISPLAY); in the case "launcher" the player also works
// the launcher's windows, on the member site the sample's
// "WendrelConfig.ini" names.
//
// Exit code 0 when the case ended as it should; 1 with the reasons.

#include "SessionCases.h"
#include "SessionLauncher.h"
#include "SessionPictures.h"
#include "SessionProcesses.h"
#include "SessionScreen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The port of the member site a game folder's settings name in enterURL
// ("http://127.0.0.1:<port>/..."); 0 when they name none.
int SettingsPort(const fs::path& game)
{
    const std::string text = ReadSessionFile(game / "WendrelConfig.ini");
    const std::string key = "enterURL=http://127.0.0.1:";
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : atoi(text.c_str() + at + key.size());
}

// The game folder's settings with the member site's port changed, and
// nothing else: every "127.0.0.1:<from>" names "127.0.0.1:<to>".
void ChangeSettingsPort(const fs::path& game, int from, int to)
{
    std::string text = ReadSessionFile(game / "WendrelConfig.ini");
    const std::string was = "127.0.0.1:" + std::to_string(from), now = "127.0.0.1:" + std::to_string(to);
    for (size_t at = text.find(was); at != std::string::npos; at = text.find(was, at + now.size()))
        text.replace(at, was.size(), now);
    WriteSessionFile(game / "WendrelConfig.ini", text);
}

// True when something on 127.0.0.1 takes a connection on the port.
bool Answers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return taken;
}

// The person at Talvor's window, once the launcher that started it has
// ended: its first screen, the world list (its chosen world's gold bar
// shown), with the pointer resting on the picture, kept as "talvor"; then
// the window's close button.
std::vector<std::pair<std::string, Picture>> WorkTalvorWindow(SessionScreen& screen)
{
    std::vector<std::pair<std::string, Picture>> pictures;
    std::optional<SessionScreen::Shown> window = screen.WaitFor(
        [](const SessionScreen::Shown& shown) { return !shown.title.empty(); }, std::chrono::seconds(60));
    if (!window)
        return pictures;
    const auto worldShown = [&] {
        const Picture shown = screen.Take(*window);
        long gold = 0, all = 0;
        for (int32_t row = 458; row < 484 && row < shown.height; ++row)
            for (int32_t column = 320; column < 700 && column < shown.width; ++column, ++all) {
                const size_t at = 3 * (size_t(row) * size_t(shown.width) + size_t(column));
                gold += shown.bgr[at + 2] > 100 && shown.bgr[at + 2] > shown.bgr[at + 1] + 20
                    && shown.bgr[at + 1] > shown.bgr[at] + 20;
            }
        return all > 0 && gold * 10 > all * 7;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!worldShown() && std::chrono::steady_clock::now() < deadline)
        Pause(std::chrono::milliseconds(250));
    screen.MoveTo(window->x + 900, window->y + 300);
    pictures.emplace_back("talvor", screen.TakeSettled(*window, std::chrono::milliseconds(500)));
    screen.Close(window->window);
    return pictures;
}

// The player at the client's window: the grave key opens the console,
// a camera move is typed (the window kept as "typed") and run, then a shot
// and the end of the program.
std::vector<std::pair<std::string, Picture>> WorkConsole(SessionScreen& screen)
{
    std::vector<std::pair<std::string, Picture>> pictures;
    std::optional<SessionScreen::Shown> window = screen.WaitFor(
        [](const SessionScreen::Shown& shown) { return !shown.title.empty(); }, std::chrono::seconds(60));
    if (!window)
        return pictures;
    // The editor has opened once its menu bar, light grey, lies along the
    // top; keys go to the window under the pointer.
    const auto menuBarShown = [&] {
        const Picture shown = screen.Take(*window);
        long light = 0, all = 0;
        for (int32_t row = 2; row < 14 && row < shown.height; ++row)
            for (int32_t column = 0; column < shown.width; ++column, ++all) {
                const size_t at = 3 * (size_t(row) * size_t(shown.width) + size_t(column));
                light += shown.bgr[at] > 190 && shown.bgr[at + 1] > 190 && shown.bgr[at + 2] > 190;
            }
        return all > 0 && light * 10 > all * 7;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!menuBarShown() && std::chrono::steady_clock::now() < deadline)
        Pause(std::chrono::milliseconds(250));
    screen.TakeSettled(*window, std::chrono::milliseconds(1000));
    screen.MoveTo(window->x + window->width - 20, window->y + window->height - 60);
    screen.Type("`movecam -26 1 15 5000 0");
    pictures.emplace_back("typed", screen.TakeSettled(*window, std::chrono::milliseconds(500)));
    screen.Type("\n");
    Pause(std::chrono::milliseconds(1000));
    screen.Type("`shot\n");
    Pause(std::chrono::milliseconds(2000));
    screen.Type("`exit\n");
    return pictures;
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
    if (!scenario->overlay.empty())
        fs::copy(options.sample / scenario->overlay, game,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    // A person's copy of the sample brings its own settings, which name the
    // member site's port; the session as the person takes a port of the
    // system's choice and changes only that in the copy.
    const int samplePort = scenario->personAtLauncher ? SettingsPort(game) : 0;
    if (scenario->personAtLauncher && samplePort == 0) {
        fprintf(stderr, "sample_session: the sample's WendrelConfig.ini names no member site on 127.0.0.1\n");
        return 1;
    }
    SessionLauncher launcher(game, scenario->sessionIsPerson ? 0 : samplePort, scenario->personAtLauncher);
    const int sitePort = launcher.Http().Port();
    if (scenario->personAtLauncher) {
        if (sitePort == 0) {
            fprintf(stderr, "sample_session: port %d of 127.0.0.1, where the sample's WendrelConfig.ini puts the"
                            " member site, is taken (another session by hand?)\n", samplePort);
            return 1;
        }
        if (sitePort != samplePort) {
            ChangeSettingsPort(game, samplePort, sitePort);
            printf("The copy's WendrelConfig.ini names the member site on port %d of 127.0.0.1 in place of the"
                   " sample's %d, its only change, so that sessions run side by side.\n", sitePort, samplePort);
            fflush(stdout);
        }
        // The settings the sample brings must name what the session serves.
        if (ReadSessionFile(game / "WendrelConfig.ini") != launcher.SettingsText()) {
            fprintf(stderr, "sample_session: the sample's WendrelConfig.ini names other addresses than the"
                            " session serves:\n%s", launcher.SettingsText().c_str());
            return 1;
        }
    }
    launcher.ServePages(sessionFiles / "web");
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
        // Its first wait lasts as long as the launcher takes to update, log
        // in and start the client, a later one as long as a feed's pause
        // (half a minute in the world); by hand, as long as the player plays.
        const int waitSeconds = scenario->feed.empty()    ? kByHandSeconds
            : scenario->serverWaitSeconds > 0          ? scenario->serverWaitSeconds
                                                       : 120;
        server = StartGameServer(options.server, options.sample / "Talvor.ini", script, options.work, waitSeconds);
        std::optional<int> port = server.WaitForPort(options.work / "ports.txt");
        if (!port) {
            fprintf(stderr, "sample_session: the game server did not start:\n%s\n",
                    ReadSessionFile(options.work / "server.out").c_str());
            return 1;
        }
        launcher.ServeWorldList("Vale", *port);
    }

    // The player: the launcher, and the client it starts with the feed.
    // The client reports its own failures in its log.
    std::vector<std::string> environment { "TALVOR_NO_CRASH_HANDLER=1" };
    if (!scenario->sanitizerOptions.empty()) {
        const char* given = std::getenv("ASAN_OPTIONS");
        environment.push_back("ASAN_OPTIONS=" + std::string(given && *given ? given + std::string(":") : "")
                              + scenario->sanitizerOptions);
    }
    const fs::path feed = options.work / "player.txt";
    if (!scenario->feed.empty()) {
        WriteSessionFile(feed, ReadSessionFile(sessionFiles / scenario->feed));
        environment.push_back("TALVOR_PLAY_FEED=" + feed.string());
    } else if (scenario->personAtLauncher && !scenario->sessionIsPerson) {
        printf("Wendrel is starting in %s; its member site is %s. It updates the game, then: pick the world"
               " \"Vale\", click the enter button, log in as \"walker\" with the password \"vale-walker-7\","
               " and in Talvor pick \"Vale\" and \"Aldric\". Close Talvor's window to end.\n",
               game.c_str(), ("http://127.0.0.1:" + std::to_string(sitePort) + "/").c_str());
        fflush(stdout);
    } else if (!scenario->sessionIsPerson) {
        printf("Talvor is starting in %s with the launcher's command line; the world \"Vale\" is on the game"
               " server of 127.0.0.1. Close its window to end.\n",
               game.c_str());
        fflush(stdout);
    }
    if (!scenario->sounds.empty()) {
        for (std::string& entry : SoundRecordingEnvironment(options.work))
            environment.push_back(entry);
        report.recording = SoundRecordingPath(options.work);
    }
    std::vector<SessionPicture> launcherPictures;
    if (report.throughLauncher && scenario->personAtLauncher && !scenario->sessionIsPerson) {
        if (options.display.empty()) {
            fprintf(stderr, "sample_session: the case \"launcher\" shows its windows on a display (--display)\n");
            return 1;
        }
        report.client = launcher.PlayByHand(report.updateFolder, environment, options.display, options.wendrel,
                                            std::chrono::seconds(scenario->boundSeconds));
    } else if (report.throughLauncher) {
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
        report.downloadHeldSeconds = run.downloadHeldSeconds;
        report.clientCommandLine = run.clientCommandLine;
        report.client = run.client;
        // A case that keeps no pictures of the client's (the sound case)
        // keeps none of the launcher's either.
        if (!scenario->pictures.empty() || scenario->corruptUpdate || scenario->sessionIsPerson)
            launcherPictures = KeepLauncherPictures(options.work, run.pictures);
        if (report.client.Started() && scenario->sessionIsPerson)
            for (const SessionPicture& picture : KeepScreenPictures(options.work, "screen-", WorkTalvorWindow(screen)))
                launcherPictures.push_back(picture);
        // The client shows its window on the same screen until it ends.
        if (report.client.Started())
            report.clientCode = report.client.Wait(std::chrono::seconds(scenario->boundSeconds));
    } else if (scenario->playerAtConsole) {
        SessionScreen screen(options.display);
        if (!screen.Usable()) {
            fprintf(stderr, "sample_session: no X server for the client's window\n");
            return 1;
        }
        std::vector<std::string> shown = environment;
        shown.push_back("DISPLAY=" + screen.Name());
        report.client = launcher.StartClientDirectly(shown);
        if (report.client.Started()) {
            launcherPictures = KeepScreenPictures(options.work, "screen-", WorkConsole(screen));
            report.clientCode = report.client.Wait(std::chrono::seconds(scenario->boundSeconds));
        }
    } else {
        report.client = launcher.StartClientDirectly(environment);
    }
    if (report.client.Started())
        report.clientCode = report.client.Wait(std::chrono::seconds(scenario->boundSeconds));
    // A person who closed the launcher without playing ends the game server
    // too; one who closed Talvor ends it with Talvor: it ends by itself once
    // it has seen the client go (after the world), or, still waiting for
    // the client, is ended. The member site ends with them.
    const auto clientEnded = std::chrono::steady_clock::now();
    const bool byHand = scenario->feed.empty();
    const bool nobodyPlays = scenario->personAtLauncher && !report.client.Started();
    if (server.Started())
        report.serverCode = server.Wait(std::chrono::seconds(nobodyPlays ? 0 : byHand ? 2 : 30));
    if (byHand) {
        launcher.StopSite();
        report.serversEndSeconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - clientEnded).count();
        report.siteAnswersAfterEnd = Answers(sitePort);
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    report.launcherLog = ReadSessionFile(game / "log1.txt");
    report.clientLog = ReadSessionFile(game / "Talvor.ef");
    report.serverLog = ReadSessionFile(options.work / "server.log");
    report.serverOutput = ReadSessionFile(options.work / "server.out");
    report.pictures = KeepPictures(game, options.work, scenario->pictures);
    std::vector<std::string> soundFaults;
    if (!report.recording.empty())
        report.sounds = SummariseSound(report.recording, game, scenario->sounds, soundFaults);
    report.sample = options.sample;
    if (!scenario->againFeed.empty() && report.client.Started()) {
        // The client again, on the files the first run saved; its shots
        // start again at c0.
        fs::remove_all(game / "shot");
        WriteSessionFile(feed, ReadSessionFile(sessionFiles / scenario->againFeed));
        ChildProcess again = launcher.StartClientDirectly(environment);
        if (again.Started())
            report.againCode = again.Wait(std::chrono::seconds(scenario->boundSeconds));
        report.againLog = ReadSessionFile(game / "Talvor.ef");
        for (SessionPicture& picture : KeepPictures(game, options.work, scenario->againPictures))
            report.pictures.push_back(picture);
    }
    report.pictures.insert(report.pictures.begin(), launcherPictures.begin(), launcherPictures.end());
    std::vector<std::string> faults = CheckSession(*scenario, report, launcher);
    faults.insert(faults.end(), soundFaults.begin(), soundFaults.end());
    if (!options.golden.empty()) {
        ComparePictures(report.pictures, options.golden, scenario->name, scenario->pictureTolerance, faults);
        CompareSound(report.sounds, options.golden, scenario->name, faults);
    }
    PrintSession(*scenario, report, faults);
    return faults.empty() ? 0 : 1;
}
