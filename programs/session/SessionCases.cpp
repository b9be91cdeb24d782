#include "SessionCases.h"

#include "SessionLauncher.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void Expect(bool holds, const std::string& fault, std::vector<std::string>& faults)
{
    if (!holds)
        faults.push_back(fault);
}

void ExpectNoErrorLines(const char* who, const std::string& log, std::vector<std::string>& faults)
{
    for (const std::string& line : ErrorLines(log))
        faults.push_back(std::string(who) + "'s log has an error line: " + line);
}

void CheckPlay(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.clientCode == 0, "the client ended with " + std::to_string(report.clientCode) + ", not 0", faults);
    Expect(report.serverCode == 0,
           "the game server ended with " + std::to_string(report.serverCode) + ", not 0:\n" + report.serverOutput,
           faults);
    ExpectNoErrorLines("the client", report.clientLog, faults);
    ExpectNoErrorLines("the game server", report.serverLog, faults);
}

void CheckWrongKey(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 1, "the game server read the client although its keys differ", faults);
}

void CheckServerCloses(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 0, "the game server ended with " + std::to_string(report.serverCode) + ":\n"
               + report.serverOutput, faults);
}

void CheckCorruptUpdate(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    Expect(!report.client.Started(), "the launcher started the client after a failed update", faults);
    for (const std::string& change : launcher.ChangedFiles())
        faults.push_back("the failed update left the game folder changed: " + change);
}

const SessionCase kCases[] = {
    { "play", true, false, false, "play.server", "play.feed", { "login", "selection", "world" }, 180, CheckPlay },
    { "wrong-key", false, false, true, "wrong-key.server", "wrong-key.feed", { "login" }, 120, CheckWrongKey },
    { "server-closes", false, false, false, "server-closes.server", "server-closes.feed", { "closed" }, 120,
      CheckServerCloses },
    { "corrupt-update", true, true, false, "", "play.feed", {}, 60, CheckCorruptUpdate },
};

} // namespace

const SessionCase* FindSessionCase(const std::string& name)
{
    for (const SessionCase& scenario : kCases) {
        if (name == scenario.name)
            return &scenario;
    }
    return nullptr;
}

std::string SessionCaseNames()
{
    std::string names;
    for (const SessionCase& scenario : kCases)
        names += (names.empty() ? "" : "|") + std::string(scenario.name);
    return names;
}

std::vector<std::string> ErrorLines(const std::string& log)
{
    static const std::regex error("error|fail|fatal|cannot|could not|can't", std::regex::icase);
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::regex_search(line, error))
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> CheckSession(const SessionCase& scenario, const SessionReport& report,
                                      const SessionLauncher& launcher)
{
    std::vector<std::string> faults;
    if (report.throughLauncher)
        Expect(report.launcherCode == 1, "the launcher ended with " + std::to_string(report.launcherCode)
                   + ", not 1 (its code after it started the client or showed its message)", faults);
    if (!report.throughLauncher || !scenario.corruptUpdate)
        Expect(report.client.Started(), "the client did not start", faults);
    scenario.check(report, launcher, faults);
    return faults;
}

void PrintSession(const SessionCase& scenario, const SessionReport& report, const std::vector<std::string>& faults)
{
    printf("Session \"%s\" ran in %.1f s in %s\n", scenario.name, report.seconds, report.work.c_str());
    if (report.throughLauncher)
        printf("  launcher: exit code %d%s\n", report.launcherCode, report.client.Started() ? ", started the client" : "");
    for (const std::string& message : report.launcherMessages)
        printf("  launcher message: %s\n", message.c_str());
    if (report.client.Started())
        printf("  client: exit code %d, log %s\n", report.clientCode, (report.game / "Talvor.ef").c_str());
    if (report.serverCode != -1 || !report.serverLog.empty())
        printf("  game server: exit code %d, log %s\n", report.serverCode, (report.work / "server.log").c_str());
    for (const SessionPicture& picture : report.pictures)
        printf("  picture at %s: %s\n", picture.name.c_str(), picture.path.empty() ? "(none)" : picture.path.c_str());
    for (const std::string& fault : faults)
        printf("FAULT: %s\n", fault.c_str());
    fflush(stdout);
}

std::string ReadSessionFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteSessionFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string FillIn(std::string text, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

void ChangeClientKeys(const fs::path& configuration)
{
    std::string text = ReadSessionFile(configuration);
    static const std::regex sendKey("SendKey=[0-9a-fA-F]+");
    WriteSessionFile(configuration, std::regex_replace(text, sendKey, "SendKey=0123456789abcdef"));
}
