#pragma once
// A game folder for login tests: the login windows' pictures, a member
// server answered by a table of replies per path, and the launcher run
// in-process up to its main window, where the test's body logs in.

#include "AccountList.h"
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "LoginHttp.h"

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

// Answers GETs by the address's path; the last reply of a path repeats.
// Paths without replies cannot be reached.
class ScriptedMemberServer final : public LoginHttp {
public:
    struct Request {
        std::string url;
        std::string host;
    };

    void Answer(const std::string& path, LoginHttpReply reply) { m_replies[path].push_back(std::move(reply)); }
    void AnswerXml(const std::string& path, const std::string& body) { Answer(path, { true, 200, "", body }); }

    LoginHttpReply Get(const std::string& url, const std::string& host) override
    {
        m_requests.push_back({ url, host });
        auto found = m_replies.find(PathOf(url));
        if (found == m_replies.end() || found->second.empty())
            return {};
        LoginHttpReply reply = found->second.front();
        if (found->second.size() > 1)
            found->second.pop_front();
        return reply;
    }

    const std::vector<Request>& Requests() const { return m_requests; }
    size_t Count(const std::string& path) const
    {
        size_t n = 0;
        for (const Request& request : m_requests)
            n += PathOf(request.url) == path;
        return n;
    }
    static std::string PathOf(const std::string& url)
    {
        size_t start = url.find("://");
        start = url.find('/', start == std::string::npos ? 0 : start + 3);
        if (start == std::string::npos)
            return "/";
        return url.substr(start, url.find('?') - start);
    }

private:
    std::map<std::string, std::deque<LoginHttpReply>> m_replies;
    std::vector<Request> m_requests;
};

inline constexpr const char* kLoginPath = "/interface/login.php";
inline constexpr const char* kPicturePath = "/interface/vcode.php";
inline constexpr const char* kCheckPath = "/interface/check_code.php";

inline std::string ErrorReply(int32_t code)
{
    return "<?xml version=\"1.0\"?><root><result>0</result><error>" + std::to_string(code) + "</error></root>";
}
// A successful login without "vd".
inline constexpr const char* kSuccessReply =
    "<?xml version=\"1.0\"?><root><result>1</result><userid>77</userid><login_date>2026-12-16</login_date>"
    "<coopid>c</coopid><login>L</login><key>K</key><vt>vt</vt><vl>vl</vl><auth>Z</auth>"
    "<addiction>A</addiction></root>";

class LoginTestRig : public LauncherTestFolder {
protected:
    void SetUp() override
    {
        LauncherTestFolder::SetUp();
        WriteSettings("0");
        WritePng(149, 320, 260);  // code-login window
        WritePng(185, 72, 24);    // its cancel button
        auto server = std::make_unique<ScriptedMemberServer>();
        m_server = server.get();
        InstallLoginHttp(std::move(server));
        AccountList::Instance().Load();
    }
    void TearDown() override
    {
        InstallLoginHttp(nullptr);
        LauncherTestFolder::TearDown();
    }

    void ServePicture(const std::string& headers = "Set-Cookie: PHPSESSID=abc; path=/\r\n", int32_t status = 200,
                      const std::string& body = MakePng(91, 31))
    {
        m_server->Answer(kPicturePath, { true, status, headers, body });
    }

    // Runs the launcher to its main window, chooses server 7 there and runs body.
    int32_t Run(const std::function<void(LauncherContext&)>& body)
    {
        LauncherSteps steps = DefaultLauncherSteps();
        steps.relaunchFromCopy = [](const std::string&) { return 0; };
        steps.loadZoneList = [] { return true; };
        steps.showMainWindow = [&] {
            LauncherContext& context = *GetLauncherContext();
            context.serverId = 7;
            context.serverName = "S1";
            context.serverFetchURL = "http://127.0.0.1:9/fetch";
            body(context);
        };
        return WendrelMain("_Wendrel.bin http://127.0.0.1:9/zonelist.xml", steps);
    }

    std::vector<int32_t> ModalTemplates() const
    {
        std::vector<int32_t> templates;
        for (const plat::ModalRecord& modal : plat::TheDialogModel().Modals())
            templates.push_back(modal.templateId);
        return templates;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(m_folder.Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string StartedCommandLine() const
    {
        auto starts = m_starts->Recorded();
        return starts.empty() ? std::string() : starts.back().commandLine;
    }

    ScriptedMemberServer* m_server { nullptr };
};
