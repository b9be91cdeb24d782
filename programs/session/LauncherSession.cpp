/*
 * Plays a player's launcher session inside the calling process, with a loopback HTTP server
 * standing in for the member site and the zone server. Prepare fixes the paths, computes the
 * password digest, sets the routes and fills the game folder. Run then installs the process-wide
 * layers and calls WendrelMain up to twice: once to update, and once more to log in if the first
 * call asked for the launcher to be started again. Messages and failures collect in the shared
 * dialog model and are moved into the result after each call. Starts are read while the layers
 * still exist, requests at the end.
 */
#include "LauncherSession.h"

#include "AccountList.h"
#include "DlgEdit.h"
#include "LauncherApp.h"
#include "LauncherSettings.h"
#include "MainDialog.h"
#include "Md5Hex.h"
#include "MessageDlg.h"
#include "PlatClock.h"
#include "PlatCodePage.h"
#include "PlatDialogModel.h"
#include "PlatFiles.h"
#include "PlatHttp.h"
#include "PlatImage.h"
#include "PlatProcess.h"
#include "PlatRegistry.h"
#include "PngBytes.h"
#include "TestZip.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* kZoneListPath = "/zonelist.xml";
// Ends in a slash because the package's name is appended directly, both in the route and by
// whoever follows the zone list's update_url.
constexpr const char* kUpdatePath = "/upd/";
constexpr const char* kLoginPath = "/interface/login.php";
// The member site's pages the windows show; the headless web view only
// records them, a real one gets a small page.
constexpr const char* kPagePaths[] = { "/Client/Nav224.html", "/Client/index22224.php",
                                       "/tlvrnews/tlvrnews-12.html", "/login_area.php" };
// The one program name SessionStarts really spawns; a start of anything else is just recorded.
constexpr const char* kClientProgram = "Talvor.exe";
constexpr const char* kCopyProgram = "_Wendrel.bin";
// Button ids in the main window. The zone list holds one zone with one server, so the first server
// button is the one to pick.
constexpr uint32_t kFirstNetcomButton = 2020;
constexpr uint32_t kEnterButton = 2002;
constexpr uint32_t kLoginButton = 2004;
// The netcom zone, in UTF-8 as the zone server writes it.
constexpr const char* kNetcomZoneUtf8 = "\xE7\xBD\x91\xE9\x80\x9A\xE5\x8C\xBA";

// The launcher's pictures with the sizes its windows take from them.
struct Picture {
    int32_t id, width, height;
};
// WriteGameFolder turns each entry into res/PNG/<id>.png of exactly this size, unless the folder
// brings its own skin.
constexpr Picture kPictures[] = {
    // main window: backgrounds, plates and marks, fixed buttons (three frames)
    { 129, 1053, 830 }, { 130, 1053, 830 }, { 138, 774, 26 }, { 163, 28, 11 }, { 173, 245, 84 },
    { 174, 326, 182 }, { 178, 418, 42 }, { 179, 171, 17 }, { 182, 98, 25 }, { 196, 135, 153 },
    { 197, 528, 7 }, { 132, 81, 27 }, { 134, 123, 47 }, { 186, 900, 128 }, { 133, 339, 68 },
    { 195, 339, 68 }, { 135, 339, 68 }, { 136, 576, 46 }, { 198, 222, 24 }, { 199, 222, 24 },
    { 187, 36, 12 }, { 188, 36, 12 }, { 193, 105, 35 }, { 194, 93, 35 },
    // update window: its buttons and the progress bar
    { 152, 216, 44 }, { 153, 216, 44 }, { 184, 300, 12 }, { 156, 298, 10 },
    // message window and its OK button, the combo's delete mark, the code-login window
    { 150, 320, 240 }, { 151, 72, 24 }, { 192, 15, 15 }, { 149, 320, 260 }, { 185, 72, 24 },
};

// Creates missing parent folders and replaces an existing file whole. Binary mode keeps the "\r\n"
// line ends of the settings files as they are given.
void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Accepts both kinds of slash. Without one, find_last_of gives npos, and npos + 1 wraps to 0, so
// the whole text comes back: "Talvor.exe" stays "Talvor.exe", and "a/b\\Talvor.exe" gives the
// same.
std::string FileName(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

// The game folder as the launcher names it: absolute, ending in "/".
std::string FolderText(const std::filesystem::path& folder)
{
    // The normalizing is done on the text alone, so the folder need not exist: "/games/./vale"
    // becomes "/games/vale/". Callers append file names directly and count on the closing slash. A
    // relative folder is resolved against the current folder at the time of the call.
    std::string text = std::filesystem::absolute(folder).lexically_normal().string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// The order is part of the client's command line. The reply's userid is not here, as
// ExpectedClientCommandLine puts it in front as its own word, and coopid is left out altogether.
std::string JoinedLoginFields(const LauncherLoginReply& reply)
{
    return reply.login + "|" + reply.addiction + "|" + reply.loginDate + "|" + reply.vt + "|" + reply.vl + "|"
        + reply.vd + "|" + reply.key + "|" + reply.auth;
}

// Works one character at a time, so the ampersand of an inserted entity is not escaped again.
// Bytes of UTF-8 sequences pass through unchanged. The apostrophe is not escaped, so attribute
// values must stand in double quotes, as they do in ServeRoutes.
std::string XmlText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

loopback::HttpReply XmlReply(const std::string& body)
{
    loopback::HttpReply reply;
    reply.headers.emplace_back("Content-Type", "text/xml; charset=utf-8");
    reply.body = body;
    return reply;
}

// Starts "Talvor.exe" for real, with the session's extra environment, and
// records every start; any other program counts as started.
class SessionStarts final : public plat::StartLayer {
public:
    explicit SessionStarts(std::vector<std::string> environment) : m_environment(std::move(environment)) { }

    // Records the start before trying it, so Starts() also holds a client start that failed, while
    // Client() and ClientPid() change only after a successful spawn. The lock is held across the
    // spawn, so a reader never sees a start without its outcome.
    bool Start(const plat::ProgramStart& start) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_starts.push_back(start);
        // Compares the bare file name, so the client is recognized in whatever folder the launcher
        // names. Returning true makes the launcher believe that other programs, such as its own
        // restart, have started.
        if (FileName(start.program) != kClientProgram)
            return true;
        pid_t child = -1;
        if (!plat::SpawnProgram(start, m_environment, &child))
            return false;
        m_client = start;
        m_clientPid = child;
        return true;
    }
    // Returns a copy, so the caller can walk the list without holding the lock.
    std::vector<plat::ProgramStart> Starts() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_starts;
    }
    std::optional<plat::ProgramStart> Client() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_client;
    }
    // Stays -1 until a client was spawned; a second successful start would replace the first one's
    // id.
    pid_t ClientPid() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_clientPid;
    }

private:
    std::vector<std::string> m_environment;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_lock;
    std::vector<plat::ProgramStart> m_starts;
    std::optional<plat::ProgramStart> m_client;
    pid_t m_clientPid { -1 };
};

// One environment value set (or removed) for as long as it lives.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string at once, because the setenv or unsetenv below may invalidate the
        // pointer getenv returned.
        if (const char* old = getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue()
    {
        // An optional keeps a variable that was set but empty apart from one that was not set: the
        // first is set back to empty, the second removed.
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // A copy would restore the old value a second time, at the end of its own life.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The process-wide layers and folder the launcher runs with, put back
// when the session ends, also by an exception.
class LauncherLayers {
public:
    // The folder must be absolute, as Prepare leaves it: FolderText runs after the current folder
    // has changed, so a relative path would be resolved against itself. The previous folder is
    // taken in the initializer, before that change.
    LauncherLayers(const std::filesystem::path& folder, const std::filesystem::path& registry,
                   std::unique_ptr<SessionStarts> starts)
        : m_previous(std::filesystem::current_path())
    {
        // Kept as a plain pointer because ownership passes to the start layer's slot below; it
        // serves for reading the records later.
        m_starts = starts.get();
        std::filesystem::current_path(folder);
        plat::SetModuleFileName((FolderText(folder) + kCopyProgram).c_str());
        plat::SetResourceFolder((FolderText(folder) + "res").c_str());
        plat::TheDialogModel().Reset();
        plat::InstallShell(nullptr);
        plat::InstallRegistry(std::make_unique<plat::FileRegistry>(registry.string()));
        m_oldStarts = plat::InstallStarts(std::move(starts));
        plat::InstallClock(std::make_unique<plat::FakeClock>());
        // Comes last, so that whatever the list loads comes from this session's folder and
        // registry and not from the ones in place before.
        AccountList::Instance().Load();
    }
    ~LauncherLayers()
    {
        plat::TheDialogModel().Reset();
        plat::InstallClock(nullptr);
        // Puts the earlier start layer back and lets go of this session's SessionStarts, so a
        // reference from Starts() must not be used beyond this object's life.
        plat::InstallStarts(std::move(m_oldStarts));
        plat::InstallRegistry(nullptr);
        plat::InstallShell(nullptr);
        plat::SetResourceFolder("");
        plat::SetModuleFileName(nullptr);
        // The error code overload is needed because an exception leaving a destructor would end
        // the process, for example when the previous folder has been removed meanwhile.
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    LauncherLayers(const LauncherLayers&) = delete;
    LauncherLayers& operator=(const LauncherLayers&) = delete;

    SessionStarts& Starts() const { return *m_starts; }

private:
    std::filesystem::path m_previous;
    SessionStarts* m_starts { nullptr };
    std::unique_ptr<plat::StartLayer> m_oldStarts;
};

// A click on a shown button as the player makes it: hover, press, release inside.
plat::ModalStep Click(int32_t templateId, uint32_t button)
{
    return [templateId, button](plat::Dialog&) {
        int32_t id = int32_t(button);
        // The three actions run in order and stop at the first that fails, so a missing button
        // adds one failure, not three. The window is found by its template id, which is why the
        // step ignores the dialog it is handed.
        if (!plat::Driver::Hover(templateId, id) || !plat::Driver::Press(templateId, id)
            || !plat::Driver::Release(templateId, id, true))
            plat::TheDialogModel().AddFailure("no button " + std::to_string(button) + " shown in window "
                                              + std::to_string(templateId));
    };
}

// Wraps an action that runs later, when the window's script reaches it. Anything the action
// captures by reference must live until then; the text names what was missing if it returns false.
plat::ModalStep Step(std::function<bool()> action, std::string what)
{
    return [action = std::move(action), what = std::move(what)](plat::Dialog&) {
        if (!action())
            plat::TheDialogModel().AddFailure(what);
    };
}

// The messages and failures of a run, then a clean model for the next.
void TakeRecords(LauncherSessionResult& result)
{
    plat::DialogModel& model = plat::TheDialogModel();
    // Other windows, such as the main window, are recorded as well, so they are filtered out by
    // template. The texts are converted from GBK to the UTF-8 the result promises.
    for (const plat::ModalRecord& modal : model.Modals())
        if (modal.templateId == kMessageTemplate)
            result.messages.push_back(plat::ConvertText(modal.text, plat::CodePage::Gbk, plat::CodePage::Utf8));
    for (const std::string& failure : model.Failures())
        result.failures.push_back(failure);
    // Must follow both loops, as it discards the records they read. Without it the second run's
    // result would repeat the first run's messages and failures.
    model.Reset();
}

} // namespace

// The same line serves both runs: the quoted copy of the launcher, a blank, then the zone list's
// address as the only argument.
std::string LauncherCopyCommandLine(const std::filesystem::path& gameFolder, const std::string& zoneListUrl)
{
    // Quoted, so that a folder with blanks stays one program word.
    return "\"" + FolderText(gameFolder) + kCopyProgram + "\" " + zoneListUrl;
}

// Built from the setup alone, without looking at what was started, so it can be compared with the
// recorded client start. The program appears twice: bare as the first word, then as a quoted full
// path. The joined login fields come last.
std::string ExpectedClientCommandLine(const LauncherSessionSetup& setup)
{
    return std::string(kClientProgram) + " \"" + FolderText(setup.gameFolder) + kClientProgram + "\" dev:"
        + setup.serverName + " " + setup.worldListUrl + " " + std::to_string(setup.reply.userid) + " "
        + JoinedLoginFields(setup.reply);
}

std::string MakeUpdatePackage(const LauncherSessionSetup& setup)
{
    // The first item is reserved for the version file, so a size of 1 further down means that the
    // setup named no files.
    std::vector<TestZipItem> items(1);
    items[0].name = "ncheck_v.txt";
    // With the default builds this reads bfrom=1041, bto=1043 and final_version=1.0.1043: one
    // package covers the whole step, not one build at a time.
    items[0].bytes = "[VERSION]\r\nbfrom=" + std::to_string(setup.installedBuild) + "\r\nbto="
        + std::to_string(setup.newestBuild) + "\r\nfinal_version=1.0." + std::to_string(setup.newestBuild) + "\r\n";
    for (const auto& [name, bytes] : setup.updateFiles) {
        TestZipItem item;
        item.name = name;
        item.bytes = bytes;
        items.push_back(item);
    }
    // The damaged item comes last, after items that would install well.
    if (setup.corruptUpdate) {
        // The damage needs an item with at least one byte, and it must not be the version file.
        // With no files, or with an empty last one, an extra item is added to carry it.
        if (items.size() == 1 || items.back().bytes.empty()) {
            TestZipItem extra;
            extra.name = "damaged.bin";
            extra.bytes = "an item whose bytes no longer match their check sum";
            items.push_back(extra);
        }
        // Method 0 stores the bytes uncompressed, so they can be found literally in the finished
        // archive below.
        items.back().method = 0;
    }
    // Process id and counter together keep the temporary names apart, both between processes and
    // between sessions of one process.
    static std::atomic<int32_t> counter { 0 };
    std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("talvor-launcher-package-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".zip");
    // Stays empty when the archive could not be written, and the damage step is then skipped.
    std::string package;
    if (WriteTestZip(path.string(), items))
        package = ReadWholeFile(path.string());
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (setup.corruptUpdate && !package.empty()) {
        // A stored item lies as name and bytes in its local header: flip its first byte.
        const TestZipItem& damaged = items.back();
        // Searching for name and content together finds the local header's copy; the central
        // directory repeats the name, but not followed by the content. The flip comes after the
        // check sum was written, so the two disagree: the extra item's first "a" (0x61) becomes
        // "A" (0x41). If nothing matches, the package stays as written.
        size_t at = package.find(damaged.name + damaged.bytes);
        if (at != std::string::npos)
            package[at + damaged.name.size()] = char(package[at + damaged.name.size()] ^ 0x20);
    }
    return package;
}

// The server's port is read from m_setup, not from the moved-from parameter. This relies on
// m_setup being declared before m_http in the class, since members are initialized in that order.
LauncherSession::LauncherSession(LauncherSessionSetup setup) : m_setup(std::move(setup)), m_http(m_setup.httpPort) { }

std::string LauncherSession::PackageName() const
{
    // Named after the build that follows the installed one, not after the newest: with 1041
    // installed and 1043 newest, the name is TLVR1042.tlupd, although the content leads to 1043.
    return "TLVR" + std::to_string(m_setup.installedBuild + 1) + ".tlupd";
}

// Needs m_digest, so Prepare computes it first. The handlers capture copies of the package,
// account, digest and server id; a change to the setup after this call does not reach them.
void LauncherSession::ServeRoutes()
{
    std::string build = std::to_string(m_setup.newestBuild);
    std::string zoneList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list>\n<gameVerInfo build_code=\"" + build
        + "\" version=\"1.0." + build + "\"/>\n<update_url>" + XmlText(m_http.Url(kUpdatePath))
        + "</update_url>\n<bigzone name=\"" + kNetcomZoneUtf8 + "\">\n  <server id=\"" + std::to_string(m_setup.serverId)
        + "\" name=\"" + XmlText(m_setup.serverName) + "\" state=\"0\" server_tag=\"0\" fetch_url=\""
        + XmlText(m_setup.worldListUrl) + "\"/>\n</bigzone>\n</list>\n";
    m_http.Route(kZoneListPath, XmlReply(zoneList));

    std::string package = MakeUpdatePackage(m_setup);
    m_http.Route(kUpdatePath + PackageName(), [package, hold = m_setup.holdDownload](
                                                  const loopback::HttpRequestRecord& request) {
        loopback::HttpReply reply = loopback::ReplyWithRange(request, package);
        // Only a full reply is held. A request for a range that gets a partial reply is served
        // without a stop, so a resumed download runs through.
        if (hold && reply.status == 200) {
            // Rounded down: a package of 335 bytes stops after 167.
            reply.stallAfter = int64_t(reply.body.size() / 2);
            reply.pauseAfterStall = hold;
            // However long the hold, the launcher sees its download move
            // within its idle limit. A hold as short as a quiet machine's
            // sends nothing; each byte after it moves the update window's
            // bar by about a pixel (the sample's package has 335 bytes).
            reply.trickleMs = std::max<uint32_t>(1, plat::HttpDefaults().idleTimeoutMs / 3);
        }
        return reply;
    });

    // A good login is the account with the digest of the password for the chosen server.
    const LauncherLoginReply& r = m_setup.reply;
    // The value is escaped, the element name is not, so names must be plain literals as below.
    auto field = [](const char* name, const std::string& value) {
        return std::string("<") + name + ">" + XmlText(value) + "</" + name + ">";
    };
    std::string success = "<?xml version=\"1.0\"?><root><result>1</result>" + field("userid", std::to_string(r.userid))
        + field("login_date", r.loginDate) + field("coopid", r.coopid) + field("login", r.login) + field("key", r.key)
        + field("vt", r.vt) + field("vl", r.vl) + field("vd", r.vd) + field("auth", r.auth)
        + field("addiction", r.addiction) + "</root>";
    std::string refused = "<?xml version=\"1.0\"?><root><result>0</result><error>1002</error></root>";
    m_http.Route(kLoginPath, [=, account = m_setup.account, digest = m_digest,
                              server = std::to_string(m_setup.serverId)](const loopback::HttpRequestRecord& request) {
        // A field the request lacks reads as an empty text, so it is compared like any other value
        // instead of failing the lookup.
        auto value = [&](const char* name) {
            auto found = request.values.find(name);
            return found == request.values.end() ? std::string() : found->second;
        };
        // All three must match. The password itself never takes part; the launcher sends its
        // digest, which has to equal the one Prepare made from the same password and salt.
        bool good = value("u") == account && value("p") == digest && value("s") == server;
        return XmlReply(good ? success : refused);
    });

    auto reply = [](const char* type, std::string body) {
        loopback::HttpReply made;
        made.headers.emplace_back("Content-Type", type);
        // Each launcher asks for its pages anew, as the session counts on.
        made.headers.emplace_back("Cache-Control", "no-store");
        made.body = std::move(body);
        return made;
    };
    // Every page gets a blank body first. With a pages folder, the navigation and news pages are
    // routed again from their files, while the other two keep the blank one.
    for (const char* path : kPagePaths)
        m_http.Route(path, reply("text/html", "<html><body></body></html>"));
    if (m_setup.pages.empty())
        return;
    const std::filesystem::path& pages = m_setup.pages;
    m_http.Route(kPagePaths[0], reply("text/html; charset=utf-8", ReadWholeFile((pages / "nav.html").string())));
    m_http.Route(kPagePaths[1], reply("text/html; charset=utf-8", ReadWholeFile((pages / "news.html").string())));
    // What the pages name lies beside them, as on the site.
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty walk instead of an
    // exception. The files go under "/Client/", where the navigation and news pages live, so
    // relative names in those pages resolve. The extension test is case-sensitive: "logo.png" is
    // served, "logo.PNG" is not.
    for (const auto& entry : std::filesystem::directory_iterator(pages, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png")
            m_http.Route("/Client/" + name, reply("image/png", ReadWholeFile(entry.path().string())));
        else if (entry.path().extension() == ".html" && name != "nav.html" && name != "news.html")
            m_http.Route("/Client/" + name, reply("text/html; charset=utf-8", ReadWholeFile(entry.path().string())));
    }
}

// The two own... flags protect what the game folder brings along. The version file is written
// regardless, so each prepared session starts from installedBuild even if an earlier one updated
// the same folder.
void LauncherSession::WriteGameFolder() const
{
    const std::filesystem::path& folder = m_setup.gameFolder;
    if (!m_setup.ownSkin) {
        std::string messages = "[local_setting]\r\nlocal_str=zh\r\nsaveAccount=1\r\nisTest=1\r\n[zh]\r\n";
        // Keys count from 1001 while the texts count from 0: the first line is "1001=message 0",
        // and the last key is 1000 + kMessageCount.
        for (int32_t n = 0; n < kMessageCount; ++n)
            messages += std::to_string(1001 + n) + "=message " + std::to_string(n) + "\r\n";
        WriteFile(folder / "tllocalstr.ini", messages);
        for (const Picture& picture : kPictures)
            WriteFile(folder / "res" / "PNG" / (std::to_string(picture.id) + ".png"),
                      MakePng(picture.width, picture.height));
    }

    if (!m_setup.ownSettings)
        WriteFile(folder / "WendrelConfig.ini", SettingsText());

    std::string build = std::to_string(m_setup.installedBuild);
    WriteFile(folder / "tlversion.vsn", "[VERSION]\r\nbuild=" + build + "\r\nver=1.0." + build + "\r\n");
}

std::string LauncherSession::SettingsText() const
{
    // Every endpoint on the session's server; the code picture's host stands alone, with its port.
    const std::map<std::string, std::string> endpoints = {
        { "enterURL", m_http.Url(kZoneListPath) },
        { "loginURL", m_http.Url(kLoginPath) },
        { "loginVcodeURL", "127.0.0.1:" + std::to_string(m_http.Port()) },
        { "loginVcodeFile", "/interface/vcode.php" },
        { "loginVcodeCheckURL", m_http.Url("/interface/check_code.php") },
        { "loginAreaURL", m_http.Url(kPagePaths[3]) },
        { "launcherNavURL", m_http.Url(kPagePaths[0]) },
        { "launcherURL", m_http.Url(kPagePaths[1]) },
        { "manualUpdateURL", m_http.Url(kPagePaths[2]) },
    };
    std::string config = "[testConfig]\r\n";
    // Walks the launcher's own list of keys, so the file has exactly the settings it knows. A key
    // added to kEndpoints without an entry in the map above makes at() throw std::out_of_range,
    // rather than leaving an address out silently.
    for (const EndpointSetting& setting : kEndpoints)
        config += std::string(setting.key) + "=" + endpoints.at(setting.key) + "\r\n";
    return config;
}

// The order matters: the default registry folder is derived from the normalized game folder, and
// the login route copies the digest. Run calls this itself, so the setup must be complete before
// either is called.
void LauncherSession::Prepare()
{
    // Made absolute now because Run later changes the current folder, after which a relative path
    // would mean another place.
    m_setup.gameFolder = std::filesystem::absolute(m_setup.gameFolder).lexically_normal();
    if (m_setup.registryFolder.empty())
        m_setup.registryFolder = m_setup.gameFolder / "registry";
    m_digest = PasswordDigest(m_setup.password, kBuiltInLoginSalt);
    ServeRoutes();
    WriteGameFolder();
}

std::string LauncherSession::ZoneListUrl() const
{
    return m_http.Url(kZoneListPath);
}

LauncherSessionResult LauncherSession::Run()
{
    LauncherSessionResult result;
    Prepare();
    std::string folder = FolderText(m_setup.gameFolder);
    {
        // Headless, and the loopback server reached without a proxy.
        EnvironmentValue display("DISPLAY", nullptr);
        // Both spellings are set because HTTP libraries differ in which one they read. These
        // values are declared before the layers and so are restored after them, once the
        // launcher's surroundings are gone.
        EnvironmentValue noProxy("NO_PROXY", "127.0.0.1");
        EnvironmentValue lowerNoProxy("no_proxy", "127.0.0.1");
        LauncherLayers layers(m_setup.gameFolder, m_setup.registryFolder,
                              std::make_unique<SessionStarts>(m_setup.environment));
        std::string commandLine = LauncherCopyCommandLine(m_setup.gameFolder, m_http.Url(kZoneListPath));

        // The update window downloads and installs the package, then starts the launcher again.
        result.updateExitCode = WendrelMain(commandLine);
        // Taken between the runs, so the first run's messages come first in the result and the
        // second starts with an empty model.
        TakeRecords(result);
        bool restarted = false;
        // The restart was only recorded, not carried out, so this record is the sign that the
        // update went through to its end. The full path is compared, so a Wendrel.exe of another
        // folder does not count.
        for (const plat::ProgramStart& start : layers.Starts().Starts())
            restarted = restarted || start.program == folder + "Wendrel.exe";

        if (restarted) {
            // The main window: the player picks the server, enters, types and logs in.
            const std::string& account = m_setup.account;
            const std::string& password = m_setup.password;
            // The script has to be in place before WendrelMain, which does not return while its
            // window is open, and after TakeRecords, which resets the model. The server is chosen
            // and entered before typing, because the account and password boxes belong to a
            // separate panel.
            plat::TheDialogModel().OnModal(
                kMainTemplate,
                { Click(kMainTemplate, kFirstNetcomButton), Click(kMainTemplate, kEnterButton),
                  Step([&] { return plat::Driver::SetText(kAccountPanelTemplate, kAccountCombo, account); },
                       "no account box"),
                  Step([&] { return plat::Driver::TypeText(kAccountPanelTemplate, kPasswordEdit, password); },
                       "no password box"),
                  Click(kMainTemplate, kLoginButton) });
            // Stays at -1 in the result when the first run did not ask for a restart.
            result.loginExitCode = WendrelMain(commandLine);
            TakeRecords(result);
        }
        // Read inside this block, because the SessionStarts object goes away with the layers. The
        // client process itself is not waited for here; its id is handed to the caller.
        result.starts = layers.Starts().Starts();
        result.clientStart = layers.Starts().Client();
        result.clientPid = layers.Starts().ClientPid();
    }
    // Covers both runs, since the server belongs to the session and not to the block above.
    for (const loopback::HttpRequestRecord& request : m_http.Requests())
        result.requestTargets.push_back(request.target);
    return result;
}
