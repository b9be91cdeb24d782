#include "SessionCases.h"

#include "SessionLauncher.h"

#include "PlatCodePage.h"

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

void ExpectClientEndedWell(const SessionReport& report, std::vector<std::string>& faults)
{
    Expect(report.clientCode == 0, "the client ended with " + std::to_string(report.clientCode) + ", not 0", faults);
    ExpectNoErrorLines("the client", report.clientLog, faults);
}

void ExpectUpdateInstalled(const SessionReport& report, std::vector<std::string>& faults)
{
    if (!report.throughLauncher)
        return;
    Expect(ReadSessionFile(report.game / "tlversion.vsn").find("build=1043") != std::string::npos,
           "the update did not bring the game to build 1043", faults);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(report.updateFolder)) {
        const fs::path name = fs::relative(entry.path(), report.updateFolder);
        if (entry.is_regular_file())
            Expect(ReadSessionFile(report.game / name) == ReadSessionFile(entry.path()),
                   "the update did not install " + name.string(), faults);
    }
}

void CheckPlay(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    ExpectUpdateInstalled(report, faults);
    if (report.throughLauncher)
        Expect(report.clientCommandLine == launcher.ClientCommandLine(),
               "the launcher started the client with another command line than its own", faults);
    ExpectNoErrorLines("the launcher", report.launcherLog, faults);
    Expect(report.serverCode == 0,
           "the game server ended with " + std::to_string(report.serverCode) + ", not 0:\n" + report.serverOutput,
           faults);
    ExpectNoErrorLines("the game server", report.serverLog, faults);
    ExpectClientEndedWell(report, faults);
}


// The server cannot read the first request under its own key, says so and
// hangs up; the client never sends its login.
void CheckWrongKey(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 1, "the game server ended with " + std::to_string(report.serverCode)
               + ", although the client's keys differ from its own", faults);
    Expect(report.serverOutput.find("expect 391") != std::string::npos,
           "the game server did not say it could not read the client's first request:\n" + report.serverOutput,
           faults);
    Expect(report.serverLog.find("id=135") == std::string::npos, "the client sent its login to a server it could "
                                                                 "not talk to", faults);
    ExpectClientEndedWell(report, faults);
}

// The server hangs up after the login request: the client is left in the
// selection without a character, and says so.
void CheckServerCloses(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 0, "the game server ended with " + std::to_string(report.serverCode) + ":\n"
               + report.serverOutput, faults);
    ExpectClientEndedWell(report, faults);
}

// Message slot n of the game folder's message file, in UTF-8: key 1001 + n
// of the section its "local_str" names.
std::string LauncherMessage(const fs::path& game, int slot)
{
    std::istringstream in(ReadSessionFile(game / "tllocalstr.ini"));
    std::string line, section, texts, wanted = std::to_string(1001 + slot) + "=";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (section == "local_setting" && line.rfind("local_str=", 0) == 0)
            texts = line.substr(10);
        else if (!texts.empty() && section == texts && line.rfind(wanted, 0) == 0)
            return plat::ConvertText(line.substr(wanted.size()), plat::CodePage::Gbk, plat::CodePage::Utf8);
    }
    return "message " + std::to_string(slot);
}

void CheckCorruptUpdate(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    const std::string cannotInstall = LauncherMessage(report.game, 25);
    Expect(report.launcherMessages == std::vector<std::string> { cannotInstall },
           "the launcher did not say the update could not be installed (its message 25, \"" + cannotInstall + "\")",
           faults);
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
    // The launcher ends with 1 once it started the client; a failed update
    // ends its run with 0 after the message.
    const int launcherCode = scenario.corruptUpdate ? 0 : 1;
    if (report.throughLauncher)
        Expect(report.launcherCode == launcherCode, "the launcher ended with " + std::to_string(report.launcherCode)
                   + ", not " + std::to_string(launcherCode), faults);
    if (!report.throughLauncher || !scenario.corruptUpdate)
        Expect(report.client.Started(), "the client did not start", faults);
    scenario.check(report, launcher, faults);
    return faults;
}

void PrintSession(const SessionCase& scenario, const SessionReport& report, const std::vector<std::string>& faults)
{
    printf("Session \"%s\" ran in %.1f s in %s\n", scenario.name, report.seconds, report.work.c_str());
    if (report.throughLauncher)
        printf("  launcher: exit code %d%s, log %s\n", report.launcherCode,
               report.client.Started() ? ", started the client" : "", (report.game / "log1.txt").c_str());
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
