#include "SessionLauncher.h"

#include "SessionCases.h"

#include "PlatCanvas.h"
#include "PlatStart.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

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

LauncherSessionSetup SessionSetup(const fs::path& game, int port, bool ownSettings)
{
    LauncherSessionSetup setup;
    setup.gameFolder = game;
    setup.httpPort = port;
    setup.ownSettings = ownSettings;
    setup.password = "vale-walker-7";
    setup.serverName = "Vale";
    return setup;
}

std::string LoginToken(const LauncherLoginReply& reply)
{
    return reply.login + "|" + reply.addiction + "|" + reply.loginDate + "|" + reply.vt + "|" + reply.vl + "|"
        + reply.vd + "|" + reply.key + "|" + reply.auth;
}

constexpr const char* kLauncherProgram = "Wendrel.exe";
// The navigation page, and the news page's picture, the last thing that
// page asks for (as the session serves them, LauncherSession.cpp).
constexpr const char* kNavigationPage = "/Client/Nav224.html";
constexpr const char* kNewsPicture = "/Client/vale.png";
constexpr const char* kClientProgram = "Talvor.exe";
constexpr const char* kLauncherTitle = "Talvor Online";
// Where the player points in the launcher's windows (window coordinates):
// the middle of the first world's button, of the enter and login buttons,
// into the account box and the password box of the account panel (at 624,
// 531), the message window's OK, and a spot on the picture away from
// every button.
constexpr plat::Point kAccountPanel { 624, 531 };
constexpr plat::Point kWorldButton { 72 + 64, 303 + 13 };
constexpr plat::Point kEnterButton { 260 + 56, 577 + 34 };
constexpr plat::Point kAccountBox { 624 + 60, 531 + 8 };
constexpr plat::Point kPasswordBox { 624 + 4 + 60, 531 + 49 + 8 };
constexpr plat::Point kLoginButton { 875 + 56, 527 + 34 };
constexpr plat::Point kMessageOk { 162 + 30, 182 + 13 };
constexpr plat::Point kRestingPlace { 1000, 690 };

// A PNG's width and height from its header; zeros for anything else.
std::pair<int, int> PngSize(const std::string& png)
{
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return { 0, 0 };
    const auto word = [&](size_t at) {
        return int(uint8_t(png[at])) << 24 | int(uint8_t(png[at + 1])) << 16 | int(uint8_t(png[at + 2])) << 8
            | int(uint8_t(png[at + 3]));
    };
    return { word(16), word(20) };
}

// The launcher's program under its installed name.
void InstallLauncher(const fs::path& wendrel, const fs::path& game)
{
    std::error_code linked;
    fs::create_hard_link(wendrel, game / kLauncherProgram, linked);
    if (linked)
        fs::copy_file(wendrel, game / kLauncherProgram, fs::copy_options::overwrite_existing);
}

// Holds the package's download halfway until the session opens it.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool held { false };
    bool open { false };
    std::chrono::steady_clock::time_point heldAt, openedAt;

    void Hold()
    {
        std::unique_lock<std::mutex> hold(lock);
        held = true;
        heldAt = std::chrono::steady_clock::now();
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(90), [this] { return open; });
    }
    // How long the download waited until the gate opened; -1 when it never did.
    double HeldSeconds()
    {
        std::lock_guard<std::mutex> hold(lock);
        return held && open ? std::chrono::duration<double>(openedAt - heldAt).count() : -1;
    }
    bool WaitHeld(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, bound, [this] { return held || open; }) && held;
    }
    void Open()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!open)
            openedAt = std::chrono::steady_clock::now();
        open = true;
        changed.notify_all();
    }
};

// The launcher's processes: the one the player started and those it
// started in turn (its copy, itself again after the update).
class Launchers {
public:
    void Add(ChildProcess process) { m_processes.push_back(process); }
    // Ends are looked at before the children: a launcher's orphans are the
    // session's once it has ended, so none is missed between the two.
    void Poll()
    {
        for (size_t i = 0; i < m_processes.size(); ++i)
            if (std::find(m_ended.begin(), m_ended.end(), i) == m_ended.end() && m_processes[i].Ended()) {
                m_ended.push_back(i);
                m_lastCode = m_processes[i].Wait(std::chrono::seconds(0));
            }
        const auto endsWith = [](const std::string& text, const std::string& end) {
            return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
        };
        // A child that shows no program yet is starting one: it may be a launcher.
        m_unsure = false;
        for (const OwnChild& child : OwnChildren()) {
            m_unsure = m_unsure || (child.program.empty() && child.state != 'Z');
            const bool launcher = endsWith(child.program, "/Wendrel.exe") || endsWith(child.program, "/_Wendrel.bin");
            bool known = false;
            for (const ChildProcess& process : m_processes)
                known = known || process.Pid() == child.pid;
            if (launcher && !known)
                m_processes.emplace_back(child.pid);
        }
    }
    // True once no launcher has run for a second: a launcher that starts
    // another and ends may leave a moment in which none is seen.
    bool AllEnded()
    {
        Poll();
        const auto now = std::chrono::steady_clock::now();
        if (m_ended.size() < m_processes.size() || m_unsure)
            m_lastRunning = now;
        return now - m_lastRunning >= std::chrono::seconds(1);
    }
    int LastCode() const { return m_lastCode; }

private:
    std::vector<ChildProcess> m_processes;
    std::vector<size_t> m_ended;   // indexes of the processes that ended, in order
    int m_lastCode { -1 };
    bool m_unsure { false };
    std::chrono::steady_clock::time_point m_lastRunning { std::chrono::steady_clock::now() };
};

// The player at the launcher's windows: what it does in each, the messages
// it reads and confirms on the way, the pictures it keeps.
class LauncherPlayer {
public:
    LauncherPlayer(SessionScreen& screen, std::pair<int, int> messageSize)
        : m_screen(screen), m_messageSize(messageSize)
    {
    }

    // Every message window (titled with its text, of its picture's size) is
    // read and confirmed; the first is kept as a picture.
    void Answer()
    {
        launchers.Poll();
        for (const SessionScreen::Shown& window : m_screen.Windows()) {
            if (window.title.empty() || window.title == kLauncherTitle || m_answered.count(window.window)
                || std::pair { window.width, window.height } != m_messageSize)
                continue;
            m_answered.insert(window.window);
            run.messages.push_back(window.title);
            Picture shown = m_screen.TakeSettled(window, std::chrono::milliseconds(300));
            if (m_answered.size() == 1)
                run.pictures.emplace_back("message", shown);
            m_screen.Click(window.x + kMessageOk.x, window.y + kMessageOk.y);
        }
    }

    // The launcher's window (update or main) shown next; none when every
    // launcher ended first.
    std::optional<SessionScreen::Shown> WaitLauncherWindow()
    {
        std::optional<SessionScreen::Shown> found;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!found && std::chrono::steady_clock::now() < deadline && !launchers.AllEnded())
            found = m_screen.WaitFor([](const SessionScreen::Shown& window) { return window.title == kLauncherTitle; },
                                     std::chrono::seconds(1), [this] { Answer(); });
        return found;
    }

    // The update window, its picture taken while the download waits halfway.
    std::optional<SessionScreen::Shown> WorkUpdateWindow(Gate& gate)
    {
        std::optional<SessionScreen::Shown> update = WaitLauncherWindow();
        if (!update) {
            run.messages.push_back("the launcher showed no update window");
        } else if (!gate.WaitHeld(std::chrono::seconds(60))) {
            run.messages.push_back("the update window did not download the package");
        } else { // Its timer shows the progress every half second.
            AwaitPage(kNavigationPage, 1);
            AwaitPage(kNewsPicture, 1);
            AwaitNavigationShown(*update);
            run.pictures.emplace_back("update", m_screen.TakeSettled(*update, std::chrono::milliseconds(1200)));
        }
        return update;
    }

    // A page window loads its page when it is first shown, once for each
    // launcher; a picture is taken only after the pages it shows were asked
    // for that many times (the engine then draws them within the picture's
    // settling).
    std::function<size_t(const char* path)> pagesAsked;
    void AwaitPage(const char* path, size_t times)
    {
        if (!pagesAsked)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pagesAsked(path) < times && std::chrono::steady_clock::now() < deadline) {
            Answer();
            Pause(std::chrono::milliseconds(50));
        }
        if (pagesAsked(path) < times)
            run.messages.push_back(std::string("the launcher did not load ") + path);
    }

    // The navigation page shows over the window's own picture once it has
    // painted (the skin's strip beneath it has the same labels): its gold
    // line along the strip's bottom, at y 178 of the window, which the skin
    // lacks.
    bool NavigationShown(const SessionScreen::Shown& window)
    {
        const ::Picture shown = m_screen.Take(window);
        constexpr int32_t kLineRow = 178;
        if (shown.height <= kLineRow || shown.width < 950)
            return false;
        int32_t gold = 0;
        for (int32_t column = 100; column < 900; ++column) {
            const size_t at = 3 * (size_t(kLineRow) * size_t(shown.width) + size_t(column));
            gold += shown.bgr[at + 2] > 150 && shown.bgr[at + 1] > 120 && shown.bgr[at] < 110;
        }
        return gold > 700;
    }
    // The login view's news page has painted once its title's gold rule
    // (y 233 of the window) and the vale picture's sky below it show; before
    // that a loaded machine can still show the page blank.
    bool NewsShown(const SessionScreen::Shown& window)
    {
        const ::Picture shown = m_screen.Take(window);
        constexpr int32_t kRuleRow = 233, kSkyRow = 260;
        if (shown.height <= kSkyRow || shown.width < 540)
            return false;
        int32_t rule = 0, sky = 0;
        for (int32_t column = 80; column < 520; ++column) {
            const size_t at = 3 * (size_t(kRuleRow) * size_t(shown.width) + size_t(column));
            rule += shown.bgr[at + 2] > 170 && shown.bgr[at + 1] > 130 && shown.bgr[at] < 110;
            const size_t below = 3 * (size_t(kSkyRow) * size_t(shown.width) + size_t(column));
            sky += shown.bgr[below] > 190 && shown.bgr[below + 2] < 170;
        }
        return rule > 400 && sky > 300;
    }
    // Waits, up to 30 s, until the page's test holds of the window's picture.
    using PaintedTest = bool (LauncherPlayer::*)(const SessionScreen::Shown&);
    void AwaitPainted(const SessionScreen::Shown& window, PaintedTest painted, const char* page)
    {
        if (!pagesAsked)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(this->*painted)(window) && std::chrono::steady_clock::now() < deadline) {
            Answer();
            Pause(std::chrono::milliseconds(50));
        }
        if (!(this->*painted)(window))
            run.messages.push_back(std::string("the launcher did not show its ") + page + " page");
    }
    void AwaitNewsShown(const SessionScreen::Shown& window)
    {
        AwaitPainted(window, &LauncherPlayer::NewsShown, "news");
    }
    void AwaitNavigationShown(const SessionScreen::Shown& window)
    {
        AwaitPainted(window, &LauncherPlayer::NavigationShown, "navigation");
    }

    // A window of a program started later may get the number of one that
    // went, so a window is seen gone before the next is looked for.
    bool WaitGone(const SessionScreen::Shown& window)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (m_screen.Mapped(window.window) && std::chrono::steady_clock::now() < deadline) {
            Answer();
            Pause(std::chrono::milliseconds(20));
        }
        return !m_screen.Mapped(window.window);
    }

    // The main window of the launcher started again after the update: the
    // world picked, the login view entered, account and password typed, login.
    void WorkMainWindow(const std::string& account, const std::string& password)
    {
        std::optional<SessionScreen::Shown> main = WaitLauncherWindow();
        if (!main)
            return;
        m_main = *main;
        Pause(std::chrono::milliseconds(500));
        // The server view shows the navigation page; the news page comes
        // with the login view.
        AwaitPage(kNavigationPage, 2);
        Click(kWorldButton);
        TakePicture("servers");
        Click(kEnterButton);
        // The login view shows the account panel over the window.
        const std::pair<int, int> place = At(kAccountPanel);
        std::optional<SessionScreen::Shown> panel = m_screen.WaitFor(
            [&](const SessionScreen::Shown& w) { return std::pair { w.x, w.y } == place; }, std::chrono::seconds(20),
            [this] { Answer(); });
        if (!panel) {
            run.messages.push_back("the login view showed no account panel");
            return;
        }
        // Keys go where the focus is: typed only once the panel has the
        // keyboard, then once the password box shows the caret.
        Click(kAccountBox);
        if (!m_screen.WaitFocus(panel->window, std::chrono::seconds(10)))
            run.messages.push_back("the account panel did not take the keyboard when clicked");
        m_screen.Type(account);
        ClickIntoBox(kPasswordBox);
        m_screen.Type(password);
        AwaitPage(kNewsPicture, 2);
        AwaitNewsShown(m_main);
        TakePicture("login");
        Click(kLoginButton);
    }

    // The launcher logs in, starts the client and ends.
    void WaitLaunchersEnded()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!launchers.AllEnded() && std::chrono::steady_clock::now() < deadline) {
            Answer();
            Pause(std::chrono::milliseconds(50));
        }
        if (!launchers.AllEnded())
            run.messages.push_back("the launcher did not end");
    }

    Launchers launchers;
    SessionLauncher::Run run;

private:
    std::pair<int, int> At(plat::Point p) const { return { m_main.x + p.x, m_main.y + p.y }; }
    void Click(plat::Point p)
    {
        auto [x, y] = At(p);
        m_screen.Click(x, y);
    }
    void ClickIntoBox(plat::Point p)
    {
        const ::Picture before = m_screen.Take(m_main);
        Click(p);
        if (!m_screen.WaitChange(m_main, before, std::chrono::seconds(10)))
            run.messages.push_back("the password box showed no caret when clicked");
    }
    // The pointer rests away from the buttons while a picture is taken.
    void TakePicture(const char* name)
    {
        AwaitNavigationShown(m_main);
        auto [x, y] = At(kRestingPlace);
        m_screen.MoveTo(x, y);
        run.pictures.emplace_back(name, m_screen.TakeSettled(m_main, std::chrono::milliseconds(500)));
    }

    SessionScreen& m_screen;
    std::pair<int, int> m_messageSize;
    std::set<unsigned long> m_answered;
    SessionScreen::Shown m_main;
};

} // namespace

SessionLauncher::SessionLauncher(fs::path game, int port, bool ownSettings)
    : m_game(game)
    , m_session(SessionSetup(game, port, ownSettings))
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
                                           const std::vector<std::string>& environment, SessionScreen& screen,
                                           const fs::path& wendrel)
{
    LauncherSessionSetup& setup = m_session.Setup();
    setup.corruptUpdate = corruptUpdate;
    setup.ownSkin = true;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    setup.holdDownload = [gate] { gate->Hold(); };
    if (fs::is_directory(updateFolder)) {
        for (const auto& [name, bytes] : Snapshot(updateFolder)) {
            if (name.back() != '/')
                setup.updateFiles[name] = bytes;
        }
    }
    InstallLauncher(wendrel, m_game);
    m_before = Snapshot(m_game);
    m_session.Prepare();

    // Released whatever happens, so that the server's thread ends.
    struct Release {
        std::shared_ptr<Gate> gate;
        ~Release() { gate->Open(); }
    } release { gate };
    std::vector<std::string> launcherEnvironment = environment;
    launcherEnvironment.push_back("DISPLAY=" + screen.Name());
    launcherEnvironment.push_back("NO_PROXY=127.0.0.1");
    launcherEnvironment.push_back("no_proxy=127.0.0.1");
    launcherEnvironment.push_back("TALVOR_REGISTRY_ROOT=" + (m_game.parent_path() / "registry").string());

    LauncherPlayer player(screen, PngSize(ReadSessionFile(m_game / "res" / "PNG" / "150.png")));
    if (!setup.pages.empty())
        player.pagesAsked = [this](const char* path) { return Http().RequestsTo(path).size(); };
    player.launchers.Add(ChildProcess::Start({ (m_game / kLauncherProgram).string() }, launcherEnvironment, m_game,
                                             m_game.parent_path() / "wendrel.out"));
    std::optional<SessionScreen::Shown> update = player.WorkUpdateWindow(*gate);
    gate->Open();
    player.run.downloadHeldSeconds = gate->HeldSeconds();
    if (update && player.WaitGone(*update))
        player.WorkMainWindow(setup.account, setup.password);
    player.WaitLaunchersEnded();

    Run run = std::move(player.run);
    run.exitCode = player.launchers.LastCode();
    for (const OwnChild& child : OwnChildren()) {
        if (child.program == (m_game / kClientProgram).string()) {
            run.client = ChildProcess(child.pid);
            run.clientCommandLine = EnvironmentOf(child.pid, plat::kCommandLineVariable);
        }
    }
    return run;
}

ChildProcess SessionLauncher::PlayByHand(const fs::path& updateFolder, const std::vector<std::string>& environment,
                                         const std::string& display, const fs::path& wendrel,
                                         std::chrono::seconds bound)
{
    LauncherSessionSetup& setup = m_session.Setup();
    setup.ownSkin = true;
    for (const auto& [name, bytes] : Snapshot(updateFolder))
        if (name.back() != '/')
            setup.updateFiles[name] = bytes;
    InstallLauncher(wendrel, m_game);
    m_session.Prepare();
    std::vector<std::string> launcherEnvironment = environment;
    launcherEnvironment.push_back("DISPLAY=" + display);
    launcherEnvironment.push_back("NO_PROXY=127.0.0.1");
    launcherEnvironment.push_back("no_proxy=127.0.0.1");
    launcherEnvironment.push_back("TALVOR_REGISTRY_ROOT=" + (m_game.parent_path() / "registry").string());
    Launchers launchers;
    launchers.Add(ChildProcess::Start({ (m_game / kLauncherProgram).string() }, launcherEnvironment, m_game,
                                      m_game.parent_path() / "wendrel.out"));
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!launchers.AllEnded() && std::chrono::steady_clock::now() < deadline)
        Pause(std::chrono::milliseconds(200));
    for (const OwnChild& child : OwnChildren())
        if (child.program == (m_game / kClientProgram).string())
            return ChildProcess(child.pid);
    return {};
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
                                 "tlAccount.txt", "_Wendrel.bin" }) {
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
        if (!now.count(name) && name != "tlversion.vsn")
            changed.push_back(name + " is gone");
    }
    return changed;
}
