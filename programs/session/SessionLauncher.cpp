#include "SessionLauncher.h"

#include "SessionCases.h"

namespace fs = std::filesystem;

namespace {

// The member server's answer to the login: the client's account id and
// the eight fields of its login token.
constexpr const char* kUserId = "10077";
constexpr const char* kLoginToken = "walker|0|2026-12-19|vt7|vl3||k3y9|a0th";

// Every file of the folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadSessionFile(entry.path());
        else if (entry.is_directory())
            files[fs::relative(entry.path(), folder).string() + "/"] = "";
    }
    return files;
}

} // namespace

SessionLauncher::SessionLauncher(fs::path game)
    : m_game(std::move(game))
    , m_http(std::make_unique<loopback::LoopbackHttpServer>())
{
}

SessionLauncher::~SessionLauncher() = default;

void SessionLauncher::ServeWorldList(const std::string& name, int port)
{
    loopback::HttpReply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Worlds>\r\n  <World name=\"" + name
        + "\" worldIP=\"127.0.0.1\" wPort=\"" + std::to_string(port) + "\" state=\"1\"/>\r\n</Worlds>\r\n";
    m_http->Route("/worlds.xml", reply);
}

std::map<std::string, std::string> SessionLauncher::Values() const
{
    return { { "@USERID@", kUserId }, { "@TOKEN@", kLoginToken }, { "@WORLD@", "Vale" } };
}

SessionLauncher::Run SessionLauncher::Play(bool corruptUpdate, const std::vector<std::string>& environment)
{
    m_before = Snapshot(m_game);
    Run run;
    return run;
}

ChildProcess SessionLauncher::StartClientDirectly(const std::vector<std::string>& environment)
{
    const std::string program = (m_game / "Talvor.exe").string();
    const std::string commandLine = "Talvor.exe \"" + program + "\" dev:Vale " + m_http->Url("/worlds.xml") + " "
        + kUserId + " " + kLoginToken;
    std::vector<std::string> values = environment;
    values.push_back("LAUNCH_COMMAND_LINE=" + commandLine);
    return ChildProcess::Start({ program }, values, m_game);
}

std::vector<std::string> SessionLauncher::ChangedFiles() const
{
    std::vector<std::string> changed;
    const std::map<std::string, std::string> now = Snapshot(m_game);
    for (const auto& [name, bytes] : now) {
        auto before = m_before.find(name);
        if (before == m_before.end())
            changed.push_back(name + " is new");
        else if (before->second != bytes)
            changed.push_back(name + " changed");
    }
    for (const auto& [name, bytes] : m_before) {
        if (!now.count(name))
            changed.push_back(name + " is gone");
    }
    return changed;
}
