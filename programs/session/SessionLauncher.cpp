#include "SessionLauncher.h"

#include "SessionCases.h"

#include "PlatStart.h"

namespace fs = std::filesystem;

namespace {

// Every file and folder below the folder, with the files' bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory())
            files[name + "/"] = "";
        else if (entry.is_regular_file())
            files[name] = ReadSessionFile(entry.path());
    }
    return files;
}

LauncherSessionSetup SessionSetup(const fs::path& game)
{
    LauncherSessionSetup setup;
    setup.gameFolder = game;
    setup.password = "vale-walker-7";
    setup.serverName = "Vale";
    return setup;
}

std::string LoginToken(const LauncherLoginReply& reply)
{
    return reply.login + "|" + reply.addiction + "|" + reply.loginDate + "|" + reply.vt + "|" + reply.vl + "|"
        + reply.vd + "|" + reply.key + "|" + reply.auth;
}

} // namespace

SessionLauncher::SessionLauncher(fs::path game)
    : m_game(game)
    , m_session(SessionSetup(game))
{
    m_session.Setup().worldListUrl = m_session.Url("/worlds.xml");
}

SessionLauncher::~SessionLauncher() = default;

void SessionLauncher::ServeWorldList(const std::string& name, int port)
{
    loopback::HttpReply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Worlds>\r\n  <World name=\"" + name
        + "\" worldIP=\"127.0.0.1\" wPort=\"" + std::to_string(port) + "\" state=\"1\"/>\r\n</Worlds>\r\n";
    Http().Route("/worlds.xml", reply);
}

std::map<std::string, std::string> SessionLauncher::Values()
{
    const LauncherLoginReply& reply = m_session.Setup().reply;
    return { { "@USERID@", std::to_string(reply.userid) }, { "@TOKEN@", LoginToken(reply) }, { "@WORLD@", "Vale" } };
}

SessionLauncher::Run SessionLauncher::Play(const fs::path& updateFolder, bool corruptUpdate,
                                           const std::vector<std::string>& environment)
{
    LauncherSessionSetup& setup = m_session.Setup();
    setup.corruptUpdate = corruptUpdate;
    setup.environment = environment;
    if (fs::is_directory(updateFolder)) {
        for (const auto& [name, bytes] : Snapshot(updateFolder)) {
            if (name.back() != '/')
                setup.updateFiles[name] = bytes;
        }
    }
    m_before = Snapshot(m_game);
    const LauncherSessionResult result = m_session.Run();
    Run run;
    run.exitCode = result.loginExitCode != -1 ? result.loginExitCode : result.updateExitCode;
    run.messages = result.messages;
    run.messages.insert(run.messages.end(), result.failures.begin(), result.failures.end());
    if (result.clientStart)
        run.clientCommandLine = result.clientStart->commandLine;
    run.client = ChildProcess(result.clientPid);
    return run;
}

std::string SessionLauncher::ClientCommandLine() const
{
    return ExpectedClientCommandLine(m_session.Setup());
}

ChildProcess SessionLauncher::StartClientDirectly(const std::vector<std::string>& environment)
{
    // Started as the launcher starts it: the command line travels beside argv.
    const plat::ProgramStart start { (m_game / "Talvor.exe").string(), ClientCommandLine(), m_game.string() };
    pid_t child = -1;
    return ChildProcess(plat::SpawnProgram(start, environment, &child) ? child : -1);
}

std::vector<std::string> SessionLauncher::ChangedFiles() const
{
    // What the launcher writes for itself on every run: its settings and
    // pictures, its log, the lists it fetched, the registry's files.
    const auto launchers = [](const std::string& name) {
        for (const char* own : { "WendrelConfig.ini", "tllocalstr.ini", "log1.txt", "zonelist.xml", "ncheck_v.txt",
                                 "tlAccount.txt" }) {
            if (name == own)
                return true;
        }
        return name.rfind("res/", 0) == 0 || name.rfind("registry/", 0) == 0;
    };
    std::vector<std::string> changed;
    std::map<std::string, std::string> now = Snapshot(m_game);
    // The version the launcher was given to start from.
    if (now["tlversion.vsn"].find("build=1041") == std::string::npos)
        changed.push_back("tlversion.vsn is not at build 1041");
    now.erase("tlversion.vsn");
    for (const auto& [name, bytes] : now) {
        if (launchers(name))
            continue;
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
