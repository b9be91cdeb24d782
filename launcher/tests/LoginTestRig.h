/*
 * Connects the launcher's own configuration to the loopback server, so a login follows its normal
 * path from the settings file to the request. SetUp writes the server's addresses into the config,
 * and Run starts the launcher with three steps replaced, the last of which hands the live context
 * to the test's body. A test queues its replies and dialog steps before that body needs them, and
 * afterwards reads requests, modals, files and starts through the helpers here.
 */
#pragma once
// A game folder for login tests: the login windows' pictures, a member
// server answered by a table of replies per path, and the launcher run
// in-process up to its main window, where the test's body logs in.

#include "AccountList.h"
#include "LauncherApp.h"
#include "LauncherTestFolder.h"
#include "LoopbackHttpServer.h"

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

// The member server on 127.0.0.1: replies are queued per path and the
// last one of a path repeats; a path without replies answers 404.
class MemberServer {
public:
    struct Request {
        std::string url;     // "http://127.0.0.1:<port>" + the target with its query
        std::string host;    // the Host header
        // The parameters by name, already decoded: "u=ab%26cd1" is found here as "ab&cd1".
        std::map<std::string, std::string> values;
    };

    // The headers are given as one text of "Name: value" lines separated by CRLF, with a space
    // after each colon.
    void Answer(const std::string& path, int32_t status, const std::string& headers, const std::string& body)
    {
        loopback::HttpReply reply;
        reply.status = status;
        reply.reason = status == 200 ? "OK" : "Error";
        for (size_t start = 0; start < headers.size();) {
            size_t end = headers.find("\r\n", start);
            // On a last line without CRLF, end is npos and the length is huge, but substr stops at
            // the end of the text. The loop then finishes because start moves to headers.size().
            std::string line = headers.substr(start, end - start);
            size_t colon = line.find(':');
            if (colon != std::string::npos)
                reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            start = end == std::string::npos ? headers.size() : end + 2;
        }
        reply.body = body;
        // The route handler takes the same lock, so a reply can be queued while requests are being
        // answered.
        std::lock_guard<std::mutex> hold(m_lock);
        // True once per path, because the handler never removes the last reply and the queue can't
        // become empty again. The route is therefore registered a single time and later calls just
        // extend the queue.
        bool first = m_replies[path].empty();
        m_replies[path].push_back(reply);
        if (first)
            m_http.Route(path, [this, path](const loopback::HttpRequestRecord&) {
                std::lock_guard<std::mutex> hold(m_lock);
                auto& queue = m_replies[path];
                // Copied before pop_front destroys the original. With A and B queued, the requests
                // get A, B, B and so on.
                loopback::HttpReply next = queue.front();
                if (queue.size() > 1)
                    queue.pop_front();
                return next;
            });
    }
    void AnswerXml(const std::string& path, const std::string& body) { Answer(path, 200, "", body); }

    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        for (const loopback::HttpRequestRecord& record : m_http.Requests())
            requests.push_back({ "http://127.0.0.1:" + std::to_string(m_http.Port()) + record.target,
                                 record.Header("Host"), record.values });
        return requests;
    }
    // Counts by path whatever the query, so a plain login and a code login both count for
    // kLoginPath.
    size_t Count(const std::string& path) const { return m_http.RequestsTo(path).size(); }
    std::string Url(const std::string& path) const { return m_http.Url(path); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_http.Port()); }

private:
    loopback::LoopbackHttpServer m_http;
    std::mutex m_lock;
    std::map<std::string, std::deque<loopback::HttpReply>> m_replies;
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
        // The final 1 overwrites a value that is already set. A proxy configured in the
        // environment could otherwise catch requests meant for the loopback server.
        setenv("NO_PROXY", "127.0.0.1", 1);
        WriteSettings("1");
        WriteConfig();
        WritePng(149, 320, 260);  // code-login window
        WritePng(185, 72, 24);    // its cancel button
        // The list is one instance for the whole process, so it is loaded again here after this
        // test's folder has been set up.
        AccountList::Instance().Load();
    }

    // The test file with every login endpoint on the member server.
    void WriteConfig(const std::string& extra = "")
    {
        m_folder.Write("WendrelConfig.ini",
                       "[testConfig]\r\nloginURL=" + m_server->Url(kLoginPath) + "\r\nloginVcodeURL="
                           + m_server->Host() + "\r\nloginVcodeFile=" + kPicturePath + "\r\nloginVcodeCheckURL="
                           + m_server->Url(kCheckPath) + "\r\nloginAreaURL=http://member.talvor.example/login_area.php\r\n"
                           + extra);
    }

    // The default cookie ends in a semicolon, without which the launcher would read it as empty.
    void ServePicture(const std::string& headers = "Set-Cookie: PHPSESSID=abc; path=/\r\n", int32_t status = 200,
                      const std::string& body = MakePng(91, 31))
    {
        m_server->Answer(kPicturePath, status, headers, body);
    }

    // Runs the launcher to its main window, chooses server 7 there and runs body.
    int32_t Run(const std::function<void(LauncherContext&)>& body)
    {
        LauncherSteps steps = DefaultLauncherSteps();
        steps.relaunchFromCopy = [](const std::string&) { return 0; };
        // Reports success without loading anything, so no server has to answer at the zone list
        // address passed below.
        steps.loadZoneList = [] { return true; };
        steps.showMainWindow = [&] {
            // Fetched inside the step, when the launcher is already running, rather than before
            // WendrelMain is called.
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
    // A missing file reads as empty text, just like an empty one. Binary mode keeps CRLF as it is,
    // so tests can compare exact bytes.
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(m_folder.Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The most recent start, or an empty string if nothing was started.
    std::string StartedCommandLine() const
    {
        auto starts = m_starts->Recorded();
        return starts.empty() ? std::string() : starts.back().commandLine;
    }

    // Created together with the fixture, so its port is available when SetUp writes the config.
    std::unique_ptr<MemberServer> m_server { std::make_unique<MemberServer>() };
};
