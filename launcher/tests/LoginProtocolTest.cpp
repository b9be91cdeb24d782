/*
 * Drives logins through the launcher in-process against the rig's loopback member server, then
 * checks the requests sent, the windows opened, the files left and the command line started. A
 * typical test queues server replies and scripted dialog steps first, then calls Run, whose body
 * performs the login at the main window. The results are read from the server's records, the
 * dialog model and the recorded starts. The dialog model is shared by the whole process, so a test
 * that calls Run several times resets it between passes. The tests of the URL builders and the
 * cookie parser need no server.
 */
#include "IdentifyingCodeDlg.h"
#include "LauncherSettings.h"
#include "LoginHttp.h"
#include "LoginProtocol.h"
#include "LoginTestRig.h"
#include "MessageDlg.h"

namespace {

using plat::Driver::StepCommand;

const std::string kDigest = "33e427ea03a4c2a3184d1cd0d2a856f2";  // "secret1" with the built-in salt
// Written as byte escapes, so the comparison doesn't depend on how this source file is encoded.
// The leading space belongs to the text, which follows the number directly, as in "Error:1003"
// plus this.
const std::string kUnknownError = " \xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3";

class LoginProtocol : public LoginTestRig { };

// A step that types the code into the code entry.
plat::ModalStep TypeCode(const std::string& code)
{
    return [code](plat::Dialog&) { plat::Driver::TypeText(kCodeEntryTemplate, kCodeEntryEdit, code); };
}

TEST_F(LoginProtocol, SuccessfulLoginSendsTheDigestAndStartsTheClient)
{
    m_server->AnswerXml(kLoginPath, kSuccessReply);
    // A named variable rather than a literal, because LoginWithPassword empties the caller's
    // string and the test checks that below.
    std::string password = "secret1";
    int32_t code = Run([&](LauncherContext&) { LoginWithPassword("ab&cd1", password); });

    EXPECT_EQ(code, 1);
    ASSERT_EQ(m_server->Requests().size(), 1u);
    // The "&" in the account must arrive as %26, or the server would read "cd1" as a separate
    // parameter. The 7 is the server number that Run puts into the context.
    EXPECT_EQ(m_server->Requests()[0].url, m_server->Url(kLoginPath) + "?u=ab%26cd1&p=" + kDigest + "&g=vr&t=xml&s=7");
    EXPECT_EQ(m_server->Requests()[0].values.at("u"), "ab&cd1");
    EXPECT_EQ(m_server->Requests()[0].values.at("s"), "7");
    EXPECT_TRUE(password.empty());
    // No "vd" in the reply: its place stays empty.
    EXPECT_EQ(StartedCommandLine(),
              "Talvor.exe \"" + Folder() + "Talvor.exe\" dev:S1 http://127.0.0.1:9/fetch 77 L|A|2026-12-16|vt|vl||K|Z");
    EXPECT_EQ(ReadFile("tlAccount.txt"), "ab&cd1\r\n");
    EXPECT_TRUE(ModalTemplates().empty());
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("LoginRes.xml")));
    // The digest goes out in the request URL, so a log line that quoted the whole URL would leak
    // it into log1.txt.
    EXPECT_EQ(ReadFile("log1.txt").find(kDigest), std::string::npos);
}

// The same password as in the first test must give another digest once loginSalt is set. The reply
// is an error because only the request matters here.
TEST_F(LoginProtocol, SaltComesFromTheTestSettings)
{
    WriteConfig("loginSalt=abcde\r\n");
    m_server->AnswerXml(kLoginPath, ErrorReply(1001));
    std::string password = "secret1";
    Run([&](LauncherContext&) { LoginWithPassword("player1", password); });
    ASSERT_EQ(m_server->Requests().size(), 1u);
    EXPECT_NE(m_server->Requests()[0].url.find("&p=3ae1e944a868a9e9e3672335398a41b7&"), std::string::npos);
}

TEST_F(LoginProtocol, RequestsPercentEncodeTheirValues)
{
    LauncherContext context;
    context.loginURL = "http://h/l.php";
    context.loginVcodeCheckURL = "http://h/c.php";
    context.serverId = 12;
    context.accountName = "a b&c=d";
    context.passwordDigest = "0f";
    context.codeCookie = "x;y";
    EXPECT_EQ(BuildLoginURL(context, "a b&c=d", "0f"), "http://h/l.php?u=a%20b%26c%3Dd&p=0f&g=vr&t=xml&s=12");
    // Only the code is passed in: the account, digest and cookie come from the context, while
    // BuildLoginURL gets the first two as arguments. Code and cookie are added as "c" and "p2",
    // ahead of the server number.
    EXPECT_EQ(BuildCodeLoginURL(context, "ab3d"),
              "http://h/l.php?u=a%20b%26c%3Dd&p=0f&g=vr&t=xml&c=ab3d&p2=x%3By&s=12");
    EXPECT_EQ(BuildCodeCheckURL(context, "a&"), "http://h/c.php?c=a%26&p=x%3By");
}

// A cookie needs both its name and a closing semicolon, otherwise the result is empty. The bare
// "PHPSESSID" ends right after the name, so the parser must cope with nothing following it.
TEST_F(LoginProtocol, CookieIsTheTextBetweenTheNameAndTheSemicolon)
{
    struct Case {
        const char* headers;
        const char* cookie;
    } cases[] = {
        { "HTTP/1.1 200 OK\r\nSet-Cookie: PHPSESSID=abc; path=/\r\n", "abc" },
        { "Set-Cookie: PHPSESSID=abc\r\n", "" },
        { "Set-Cookie: other=1; path=/\r\n", "" },
        { "PHPSESSID", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookieValue(c.headers), c.cookie) << c.headers;
}

TEST_F(LoginProtocol, ErrorCodesShowTheirMessages)
{
    struct Case {
        int32_t code;
        int32_t slot;              // -1: no slot
        std::string text;          // the fixed text, when no slot
        // Value of context.codeRequired before the call. The 1101 row starts with it set and gets
        // a message; a plain login answered with 1101 opens the code window instead, as a later
        // test shows.
        bool codeRequiredBefore;
        bool codeRequired;
        // Exactly what the call adds to log1.txt; empty means it must add nothing.
        const char* log;
    } cases[] = {
        { 1001, 2, "", false, false, "" },
        { 1002, 2, "", false, false, "" },
        { 1003, -1, "Error:1003" + kUnknownError, false, false, "" },
        { 1004, -1, "Error:1004" + kUnknownError, false, false, "" },
        { 1006, 3, "", false, false, "" },
        { 1008, 3, "", false, false, "" },
        { 1009, 32, "", false, false, "" },
        { 1010, 0, "", false, true, "" },
        { 1101, 1, "", true, true, "Error:1101 Miss VCODE\n" },
        { 1102, -1, "", false, true, "Error:1102 Miss PHPSESSID\n" },
        { 1103, 1, "", false, true, "" },
        { 1104, 43, "", false, false, "" },
        { 1201, 44, "", false, false, "" },
        { 9999, 40, "", false, false, "" },
        { 4242, -1, "Error:4242" + kUnknownError, false, false, "Error:Unknown Error 4242\n" },
    };
    for (const Case& c : cases) {
        plat::TheDialogModel().Reset();
        std::filesystem::remove(m_folder.Path("log1.txt"));
        bool codeRequired = false;
        std::string logged;
        Run([&](LauncherContext& context) {
            context.codeRequired = c.codeRequiredBefore;
            context.error = c.code;
            // Run may already have logged something before the body starts, so the size is taken
            // here and only the text after it is compared.
            size_t logBefore = ReadFile("log1.txt").size();
            ShowLoginError(c.code);
            logged = ReadFile("log1.txt").substr(logBefore);
            codeRequired = context.codeRequired;
            EXPECT_FALSE(context.codeDialogOpen) << c.code;
        });
        auto modals = plat::TheDialogModel().Modals();
        // Just the 1102 row has neither slot nor text: it sets the flag and writes to the log
        // without opening a window.
        if (c.slot < 0 && c.text.empty()) {
            EXPECT_TRUE(modals.empty()) << c.code;
        } else {
            ASSERT_EQ(modals.size(), 1u) << c.code;
            EXPECT_EQ(modals[0].templateId, kMessageTemplate);
            EXPECT_EQ(modals[0].tag, c.slot) << c.code;
            // The rig's settings give each slot a text made from its number, so slot 2 is expected
            // to read "message 2".
            EXPECT_EQ(modals[0].text, c.slot >= 0 ? "message " + std::to_string(c.slot) : c.text) << c.code;
        }
        EXPECT_EQ(codeRequired, c.codeRequired) << c.code;
        EXPECT_EQ(logged, c.log) << c.code;
    }
    // 1104's message opened the login area when it was confirmed.
    ASSERT_FALSE(Shell().calls.empty());
    // Still the last call after the 1201, 9999 and 4242 rows, so those opened no other address.
    // The address is the loginAreaURL written by WriteConfig.
    EXPECT_EQ(Shell().calls.back().file, "http://member.talvor.example/login_area.php");
}

TEST_F(LoginProtocol, UnreadableOrUnreachableAnswersShowTheReadFailure)
{
    // The unreachable pass has to come second: it replaces the config with one that points to port
    // 1, and nothing puts the old one back.
    for (bool reachable : { true, false }) {
        plat::TheDialogModel().Reset();
        if (reachable)
            m_server->AnswerXml(kLoginPath, "<html>busy");
        else
            m_folder.Write("WendrelConfig.ini", "[testConfig]\r\nloginURL=http://127.0.0.1:1/interface/login.php\r\n");
        std::string password = "secret1";
        int32_t code = Run([&](LauncherContext& context) {
            LoginWithPassword("player1", password);
            // No error number could be read, so the value stays 0. That is why the second message
            // reads "Error:0", after the one about the unreadable reply.
            EXPECT_EQ(context.error, 0);
        });
        EXPECT_EQ(code, 0);
        auto modals = plat::TheDialogModel().Modals();
        ASSERT_EQ(modals.size(), 2u) << reachable;
        EXPECT_EQ(modals[0].text, kUnreadableReplyText);
        EXPECT_EQ(modals[1].text, "Error:0" + kUnknownError);
        EXPECT_TRUE(m_starts->Recorded().empty());
    }
}

// The first login reaches the server and gets 1010, which shows message 0 and sets codeRequired.
// The second must open the code window before sending anything, so cancelling there leaves the
// login count at 1 and the picture count at 1.
TEST_F(LoginProtocol, Error1010MakesTheNextLoginAskForACodeFirst)
{
    m_server->AnswerXml(kLoginPath, ErrorReply(1010));
    ServePicture();
    plat::TheDialogModel().OnModal(kCodeLoginTemplate, { StepCommand(kCodeLoginCancel) });
    Run([&](LauncherContext& context) {
        std::string password = "secret1";
        LoginWithPassword("player1", password);
        EXPECT_TRUE(context.codeRequired);
        // The error alone fetches no picture; that waits until the code window opens.
        EXPECT_EQ(m_server->Count(kPicturePath), 0u);
        // Filled in again because LoginWithPassword can leave the string empty.
        password = "secret1";
        LoginWithPassword("player1", password);
    });
    EXPECT_EQ(m_server->Count(kLoginPath), 1u);
    EXPECT_EQ(m_server->Count(kPicturePath), 1u);
    EXPECT_EQ(ModalTemplates(), (std::vector<int32_t> { kMessageTemplate, kCodeLoginTemplate }));
    EXPECT_EQ(plat::TheDialogModel().Modals()[0].tag, 0);
    EXPECT_EQ(ReadFile(kCodePictureFile), MakePng(91, 31));
}

TEST_F(LoginProtocol, Error1101OpensTheCodeWindowAndASecond1101ShowsNothing)
{
    // A single queued reply repeats, so the code login sent from the window is answered with 1101
    // as well. That second 1101 must neither show a message nor open another window.
    m_server->AnswerXml(kLoginPath, ErrorReply(1101));
    m_server->AnswerXml(kCheckPath, "<r><result>1</result></r>");
    ServePicture();
    // Steps are used up in the order they were queued: the first code window types a code and
    // confirms, the second one is cancelled.
    plat::TheDialogModel().OnModal(kCodeLoginTemplate, { TypeCode("ab3d"), StepCommand(kCodeLoginOk) });
    plat::TheDialogModel().OnModal(kCodeLoginTemplate, { StepCommand(kCodeLoginCancel) });
    Run([&](LauncherContext& context) {
        std::string password = "secret1";
        LoginWithPassword("player1", password);
        EXPECT_FALSE(context.codeDialogOpen);
        // The window closed: the next 1101 opens it again.
        password = "secret1";
        LoginWithPassword("player1", password);
    });
    EXPECT_EQ(ModalTemplates(), (std::vector<int32_t> { kCodeLoginTemplate, kCodeLoginTemplate }));
    std::vector<std::string> targets;
    for (const auto& request : m_server->Requests())
        targets.push_back(request.url);
    // The first attempt sends login, picture, check and code login; the second sends login and
    // picture. If codeRequired had stayed set, the second attempt would have skipped its plain
    // login and the total would be five.
    ASSERT_EQ(targets.size(), 6u);
    EXPECT_EQ(targets[1], m_server->Url(kPicturePath));
    EXPECT_EQ(m_server->Requests()[1].host, m_server->Host());
    EXPECT_EQ(targets[2], m_server->Url(kCheckPath) + "?c=ab3d&p=abc");
    EXPECT_EQ(targets[3], m_server->Url(kLoginPath) + "?u=player1&p=" + kDigest + "&g=vr&t=xml&c=ab3d&p2=abc&s=7");
    std::string log = ReadFile("log1.txt");
    // The cookie value "abc" went out as "p" and "p2", yet neither it nor the digest may show up
    // in the log.
    EXPECT_EQ(log.find("abc"), std::string::npos);
    EXPECT_EQ(log.find(kDigest), std::string::npos);
}

// The three replies are served in order, one per fetch. The 500 reply carries a cookie and a body
// of its own, and both must be ignored.
TEST_F(LoginProtocol, PictureWithAnotherStatusKeepsTheOldPictureAndCookie)
{
    ServePicture("Set-Cookie: PHPSESSID=abc; path=/\r\n", 200, "first");
    ServePicture("Set-Cookie: PHPSESSID=zzz; path=/\r\n", 500, "<html>error</html>");
    ServePicture("Set-Cookie: PHPSESSID=def\r\n", 200, "third");
    std::string logged;
    Run([&](LauncherContext& context) {
        size_t logBefore = ReadFile("log1.txt").size();
        FetchVerifyCode();
        FetchVerifyCode();
        EXPECT_EQ(context.codeCookie, "abc");
        EXPECT_EQ(ReadFile(kCodePictureFile), "first");
        // A cookie without ";" reads as empty and keeps the old one; the picture is new.
        FetchVerifyCode();
        EXPECT_EQ(context.codeCookie, "abc");
        EXPECT_EQ(ReadFile(kCodePictureFile), "third");
        logged = ReadFile("log1.txt").substr(logBefore);
    });
    // Covers all three fetches, so this also proves that the two with status 200 logged nothing.
    EXPECT_EQ(logged, "getResponse field! Error code is 500 .");
}

// The Enter in the code window sends the first check, which fails and opens the message. While
// that message is up, its first step presses Enter in the code window again, which sends a second
// check. That one fails too, but must not put a second message on top.
TEST_F(LoginProtocol, WrongCodeBringsANewPictureAndTwoEntersShowOneMessage)
{
    m_server->AnswerXml(kCheckPath, ErrorReply(1103));
    ServePicture();
    plat::DialogModel& model = plat::TheDialogModel();
    bool stillOpen = false;
    model.OnModal(kCodeLoginTemplate,
                  { TypeCode("wxyz"), plat::Driver::StepKey(plat::VK_RETURN),
                    [&](plat::Dialog& dialog) { stillOpen = dialog.Visible(); }, StepCommand(kCodeLoginCancel) });
    model.OnModal(kMessageTemplate, { [](plat::Dialog&) { plat::Driver::Key(kCodeLoginTemplate, plat::VK_RETURN); },
                                      StepCommand(kMessageOk) });
    Run([&](LauncherContext& context) {
        context.codeRequired = true;
        std::string password = "secret1";
        LoginWithPassword("player1", password);
        EXPECT_FALSE(context.messageShowing);
    });
    // Recorded by a step that runs after the message has closed: a wrong code leaves the window
    // open for another try.
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ModalTemplates(), (std::vector<int32_t> { kCodeLoginTemplate, kMessageTemplate }));
    EXPECT_EQ(model.Modals()[1].tag, 1);
    EXPECT_EQ(m_server->Count(kCheckPath), 2u);
    // One picture when the window opens and one after each of the two failed checks.
    EXPECT_EQ(m_server->Count(kPicturePath), 3u);
    EXPECT_EQ(m_server->Count(kLoginPath), 0u);
}

TEST_F(LoginProtocol, OkDeletesThePictureBeforeTheLoginAndEnterKeepsIt)
{
    for (bool enter : { false, true }) {
        plat::TheDialogModel().Reset();
        m_server->AnswerXml(kCheckPath, "<r><result>1</result></r>");
        m_server->AnswerXml(kLoginPath, kSuccessReply);
        ServePicture();
        plat::TheDialogModel().OnModal(
            kCodeLoginTemplate,
            { TypeCode("ab3d"), enter ? plat::Driver::StepKey(plat::VK_RETURN) : StepCommand(kCodeLoginOk) });
        int32_t code = Run([&](LauncherContext& context) {
            context.codeRequired = true;
            std::string password = "secret1";
            LoginWithPassword("player1", password);
        });
        EXPECT_EQ(code, 1);
        EXPECT_NE(StartedCommandLine().find(" 77 L|A|"), std::string::npos);
        // Both ways of confirming log in and start the client, but they differ in what they leave
        // behind: the picture is gone after OK and still there after Enter.
        EXPECT_EQ(std::filesystem::exists(m_folder.Path(kCodePictureFile)), enter);
    }
}

// Once the code is accepted the window's work is done, even if the login itself then fails. The
// error appears as a message, the window closes and no client starts.
TEST_F(LoginProtocol, FailedCodeLoginReportsAndClosesTheWindow)
{
    m_server->AnswerXml(kCheckPath, "<r><result>1</result></r>");
    m_server->AnswerXml(kLoginPath, ErrorReply(1001));
    ServePicture();
    plat::TheDialogModel().OnModal(kCodeLoginTemplate, { TypeCode("ab3d"), StepCommand(kCodeLoginOk) });
    int32_t code = Run([&](LauncherContext& context) {
        context.codeRequired = true;
        std::string password = "secret1";
        LoginWithPassword("player1", password);
        // The flag was set before the login, so this shows that 1001 clears it; the 1001 row in
        // the table above starts with it already false.
        EXPECT_FALSE(context.codeRequired);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ModalTemplates(), (std::vector<int32_t> { kCodeLoginTemplate, kMessageTemplate }));
    EXPECT_EQ(plat::TheDialogModel().Modals()[1].tag, 2);
    EXPECT_TRUE(plat::TheDialogModel().Modals()[0].closed);
    EXPECT_TRUE(m_starts->Recorded().empty());
}

TEST_F(LoginProtocol, ThePictureTakesTheSchemeOfTheConfiguredAddresses)
{
    struct Case {
        const char* loginURL;
        const char* vcodeURL;
        const char* url;
        const char* host;
    } cases[] = {
        { "http://m/l.php", "m:8080", "http://m:8080/v.php", "m:8080" },
        { "https://m/l.php", "m", "https://m/v.php", "m" },
        { "HTTPS://m/l.php", "m", "https://m/v.php", "m" },
        { "http://m/l.php", "https://m:8443", "https://m:8443/v.php", "m:8443" },
        { "", "m", "http://m/v.php", "m" },
    };
    for (const Case& c : cases) {
        LauncherContext context;
        context.loginURL = c.loginURL;
        context.loginVcodeURL = c.vcodeURL;
        context.loginVcodeFile = "/v.php";
        EXPECT_EQ(BuildVerifyCodeURL(context), c.url) << c.loginURL << " " << c.vcodeURL;
        EXPECT_EQ(VerifyCodeHost(context), c.host) << c.loginURL << " " << c.vcodeURL;
    }
}

// Records each request and hands it to the loopback server, which speaks plain http.
class HttpsRecorder final : public LoginHttp {
public:
    LoginHttpReply Get(const std::string& url, const std::string& host) override
    {
        // Stored before the rewrite below, so the test sees the scheme the launcher asked for.
        requests->emplace_back(url, host);
        std::string plain = url.rfind("https://", 0) == 0 ? "http://" + url.substr(8) : url;
        return loopback->Get(plain, host);
    }
    // Not owned: it points to a vector in the test, which has to outlive the recorder.
    std::vector<std::pair<std::string, std::string>>* requests { nullptr };
    std::unique_ptr<LoginHttp> loopback;
};

TEST_F(LoginProtocol, AnHttpsLoginFetchesThePictureOverHttps)
{
    std::string https = "https://" + m_server->Host();
    // Written by hand because WriteConfig would use http addresses. loginVcodeURL has no scheme,
    // so the https of the picture request can only come from loginURL.
    m_folder.Write("WendrelConfig.ini", "[testConfig]\r\nloginURL=" + https + kLoginPath + "\r\nloginVcodeURL="
                       + m_server->Host() + "\r\nloginVcodeFile=" + kPicturePath + "\r\nloginVcodeCheckURL=" + https
                       + kCheckPath + "\r\n");
    ServePicture();
    m_server->AnswerXml(kLoginPath, ErrorReply(1001));
    std::vector<std::pair<std::string, std::string>> requests;
    auto recorder = std::make_unique<HttpsRecorder>();
    recorder->requests = &requests;
    // The move below gives the recorder away, so this pointer is kept to reach it afterwards.
    HttpsRecorder* installed = recorder.get();
    // The call returns the implementation used until now, which the recorder needs for forwarding.
    // It must be in place before Run sends the first request.
    installed->loopback = InstallLoginHttp(std::move(recorder));
    Run([&](LauncherContext& context) {
        FetchVerifyCode();
        EXPECT_EQ(context.codeCookie, "abc");
        std::string password = "secret1";
        LoginWithPassword("player1", password);
    });
    // Replaces the recorder while the vector it writes to still exists. It stands ahead of the
    // ASSERT lines, since one that fails returns at once and would skip it.
    InstallLoginHttp(nullptr);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].first, https + kPicturePath);
    EXPECT_EQ(requests[0].second, m_server->Host());
    EXPECT_EQ(requests[1].first.rfind(https + kLoginPath + "?u=player1&", 0), 0u);
    EXPECT_EQ(ReadFile(kCodePictureFile), MakePng(91, 31));
    ASSERT_EQ(m_server->Requests().size(), 2u);
    EXPECT_EQ(m_server->Requests()[0].host, m_server->Host());
}

} // namespace
