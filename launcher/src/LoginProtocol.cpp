/*
 * Carries out the login exchange: it builds the request addresses, reads the XML replies into the
 * shared LauncherContext and turns error codes into messages. LoginWithPassword stores account
 * name and digest in the context first, because a later login with a picture code builds its
 * address from them. FetchVerifyCode likewise leaves the cookie there that belongs to the picture,
 * and both the code check and the code login send it. A successful login ends in
 * StartClientFromReply, which uses the fields that ReadLoginResult has just stored.
 */
#include "LoginProtocol.h"

#include "AccountList.h"
#include "ClientStart.h"
#include "DlgEdit.h"
#include "IdentifyingCodeDlg.h"
#include "LauncherLog.h"
#include "LoginHttp.h"
#include "Md5Hex.h"
#include "MessageDlg.h"
#include "PlatFiles.h"
#include "PlatHttp.h"
#include "PlatXmlText.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <strings.h>

namespace {

// "Error:<code> " followed by the words "unknown error".
std::string UnknownErrorText(int32_t code)
{
    return "Error:" + std::to_string(code) + " \xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3";
}

// What each login error shows. A slot of -1 shows no message slot; a
// fixed text shows that text instead.
struct LoginErrorRule {
    int32_t code;
    int32_t slot;
    bool fixedText;        // "Error:<code> unknown error"
    bool setsCodeRequired;
    const char* log;
};
constexpr LoginErrorRule kLoginErrors[] = {
    { 1001, 2, false, false, nullptr },
    { 1002, 2, false, false, nullptr },
    { 1003, -1, true, false, nullptr },
    { 1004, -1, true, false, nullptr },
    { 1006, 3, false, false, nullptr },
    { 1008, 3, false, false, nullptr },
    { 1009, 32, false, false, nullptr },
    { 1010, 0, false, true, nullptr },
    { 1102, -1, false, true, "Error:1102 Miss PHPSESSID\n" },
    { 1103, 1, false, true, nullptr },
    { 1104, 43, false, false, nullptr },
    { 1201, 44, false, false, nullptr },
    { 9999, 40, false, false, nullptr },
};
// Handled ahead of the table, because it can open the code window, which no table row does.
constexpr int32_t kMissingCode = 1101;

// The reply's text elements taken into the context by a login.
struct ReplyField {
    const char* element;
    std::string LauncherContext::*field;
};
constexpr ReplyField kReplyFields[] = {
    { "login_date", &LauncherContext::login_date }, { "coopid", &LauncherContext::coopid },
    { "login", &LauncherContext::login },           { "key", &LauncherContext::key },
    { "vt", &LauncherContext::vt },                 { "vl", &LauncherContext::vl },
    { "vd", &LauncherContext::vd },                 { "auth", &LauncherContext::auth },
    { "addiction", &LauncherContext::addiction },
};

// A missing element and one without text both give an empty string, which the atoi callers turn
// into 0.
std::string ChildText(const TiXmlElement& root, const char* name)
{
    const TiXmlElement* child = root.FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

bool WriteWholeFile(const char* path, const std::string& bytes)
{
    plat::FileHandle file = plat::Files().Open(path, plat::FileOpen::CreateAlways);
    if (!file)
        return false;
    bool written = true;
    for (size_t at = 0; at < bytes.size() && written;) {
        // Writes blocks of at most 1024 bytes: 2500 bytes go out as 1024, 1024 and 452. A short
        // write ends the loop, and the file is still closed.
        int32_t block = int32_t(std::min<size_t>(bytes.size() - at, 1024));
        written = plat::Files().Write(file, bytes.data() + at, block) == block;
        at += size_t(block);
    }
    plat::Files().Close(file);
    return written;
}

// Reports an error of the Enter path: one message at a time. The flag is
// given back when nothing was shown, so that later errors are not silenced.
void ShowLoginErrorOnce(int32_t code)
{
    LauncherContext& context = Context();
    bool expected = false;
    // Only the caller that turns the flag from false to true gets to show its message.
    // MainDialog::ShowOnce claims the same flag.
    if (!context.messageShowing.compare_exchange_strong(expected, true))
        return;
    ShowLoginError(code);
    context.messageShowing = false;
}

void StartClientFromReply()
{
    LauncherContext& context = Context();
    StartClient(std::to_string(context.userid), JoinLoginFields(context));
}

} // namespace

using plat::PercentEncode;

std::string BuildLoginURL(const LauncherContext& context, const std::string& account, const std::string& digest)
{
    return context.loginURL + "?u=" + PercentEncode(account) + "&p=" + PercentEncode(digest)
        + "&g=vr&t=xml&s=" + std::to_string(context.serverId);
}

// Takes account and digest from the context, so LoginWithPassword must have stored them before.
// The cookie travels as p2 here, since p already holds the digest; in the code check address p
// holds the cookie.
std::string BuildCodeLoginURL(const LauncherContext& context, const std::string& code)
{
    return context.loginURL + "?u=" + PercentEncode(context.accountName) + "&p="
        + PercentEncode(context.passwordDigest) + "&g=vr&t=xml&c=" + PercentEncode(code)
        + "&p2=" + PercentEncode(context.codeCookie) + "&s=" + std::to_string(context.serverId);
}

std::string BuildCodeCheckURL(const LauncherContext& context, const std::string& code)
{
    return context.loginVcodeCheckURL + "?c=" + PercentEncode(code) + "&p=" + PercentEncode(context.codeCookie);
}

namespace {

constexpr std::string_view kSchemeEnd = "://";

// The scheme of an address with its "://", empty when it names none.
std::string_view SchemeOf(std::string_view address)
{
    size_t end = address.find(kSchemeEnd);
    return end == std::string_view::npos ? std::string_view() : address.substr(0, end + kSchemeEnd.size());
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && strncasecmp(text.data(), start.data(), start.size()) == 0;
}

} // namespace

std::string VerifyCodeHost(const LauncherContext& context)
{
    // Without a scheme the cut length is 0 and the whole setting is kept. The result serves both
    // as the Host header and as the middle of the picture address.
    return context.loginVcodeURL.substr(SchemeOf(context.loginVcodeURL).size());
}

std::string BuildVerifyCodeURL(const LauncherContext& context)
{
    // The picture's cookie goes out with the login: it travels as safely as the login does.
    std::string_view scheme = SchemeOf(context.loginVcodeURL);
    // A scheme written in loginVcodeURL wins; otherwise the one of loginURL decides, in upper or
    // lower case.
    if (scheme.empty())
        scheme = StartsWithNoCase(context.loginURL, "https://") ? "https://" : "http://";
    return std::string(scheme) + VerifyCodeHost(context) + context.loginVcodeFile;
}

std::string CookieValue(const std::string& headers)
{
    static constexpr std::string_view kName = "PHPSESSID";
    size_t at = headers.find(kName);
    if (at == std::string::npos)
        return std::string();
    // The extra 1 steps over the "=". In "PHPSESSID=abc; path=/" the name is at 0, the value
    // starts at 10 and the semicolon is at 13, which gives "abc". A value with no semicolon after
    // it counts as not found.
    size_t start = at + kName.size() + 1;
    if (start > headers.size())
        return std::string();
    size_t end = headers.find(';', start);
    if (end == std::string::npos)
        return std::string();
    return headers.substr(start, end - start);
}

// Keeps a failed request (nullopt) apart from an answer with an empty body.
std::optional<std::string> HttpGetReply(const std::string& address)
{
    LoginHttpReply reply = TheLoginHttp().Get(address, std::string());
    if (!reply.opened)
        return std::nullopt;
    return std::move(reply.body);
}

// Callers pass takeFields for the two logins and leave it off for the code check, whose reply must
// not overwrite the user id and session fields. An unreadable reply shows its own message and
// leaves the context as it was.
bool ReadLoginResult(const std::optional<std::string>& reply, bool takeFields)
{
    TiXmlDocument document;
    const TiXmlElement* root = nullptr;
    // The reply comes from a server: one nested too deep for the reader is
    // as unreadable as a broken one.
    if (reply && plat::ParseOutsideXml(document, *reply, kLoginReplyEncoding))
        root = document.RootElement();
    if (!root) {
        ShowMessageText(kUnreadableReplyText);
        return false;
    }
    LauncherContext& context = Context();
    // A missing or non-numeric result reads as 0 and so counts as failure.
    bool success = atoi(ChildText(*root, "result").c_str()) != 0;
    if (takeFields) {
        context.userid = atoi(ChildText(*root, "userid").c_str());
        // An element absent from the reply empties its field, so no value of an earlier login is
        // mixed with this one.
        for (const ReplyField& field : kReplyFields)
            context.*field.field = ChildText(*root, field.element);
        // Cleared before the error is looked at: ShowLoginError runs afterwards and sets it again
        // for the codes that ask for a picture code.
        context.codeRequired = false;
    }
    if (!success)
        context.error = atoi(ChildText(*root, "error").c_str());
    return success;
}

void ShowLoginError(int32_t code)
{
    LauncherContext& context = Context();
    if (code == kMissingCode) {
        WriteLog("Error:1101 Miss VCODE\n");
        // With both flags clear the code window opens. While it is open, a code login clears
        // codeRequired through ReadLoginResult, so its 1101 stays silent; a code check leaves the
        // flag set, so its 1101 shows message 1.
        if (!context.codeDialogOpen && !context.codeRequired) {
            context.codeDialogOpen = context.codeRequired = true;
            // Picture and cookie must be fetched before the window opens, so that the code typed
            // there matches the cookie sent with it.
            FetchVerifyCode();
            ShowCodeLoginWindow();
            // The window is closed now: a later 1101 must be able to open it again.
            context.codeDialogOpen = false;
        } else if (context.codeDialogOpen && !context.codeRequired) {
            // The window is in use already.
        } else {
            context.codeRequired = true;
            ShowMessageByCode(1);
        }
        return;
    }
    for (const LoginErrorRule& rule : kLoginErrors) {
        if (rule.code != code)
            continue;
        if (rule.log)
            WriteLog("%s", rule.log);
        // The flag makes the next LoginWithPassword go to the code window. Code 1010, for example,
        // sets it and then shows slot 0, while 1102 sets it and only logs.
        if (rule.setsCodeRequired)
            context.codeRequired = true;
        if (rule.fixedText)
            ShowMessageText(UnknownErrorText(code));
        else if (rule.slot >= 0)
            ShowMessageByCode(rule.slot);
        return;
    }
    WriteLog("Error:Unknown Error %d\n", code);
    ShowMessageText(UnknownErrorText(code));
}

void LoginWithPassword(const std::string& account, std::string& password, CDlgEdit* accountPanel)
{
    LauncherContext& context = Context();
    std::string digest = PasswordDigest(password, context.loginSalt);
    // Wipes the caller's string as soon as the digest exists; from here on the digest stands in
    // for the password.
    WipeText(password);
    context.accountName = account;
    context.passwordDigest = digest;

    // No plain login is sent while a code is required. The code window takes over with the account
    // and digest stored above.
    if (context.codeRequired) {
        FetchVerifyCode();
        ShowCodeLoginWindow();
        return;
    }
    if (!ReadLoginResult(HttpGetReply(BuildLoginURL(context, account, digest)), true)) {
        ShowLoginError(context.error);
        return;
    }
    // The account is remembered only after the server accepted it, and the panel is refilled so
    // that its list shows the new entry.
    if (context.saveAccount == "1") {
        AccountList::Instance().Add(account);
        if (accountPanel)
            accountPanel->FillAccounts();
    }
    StartClientFromReply();
}

// A failed request or a status other than 200 keeps the old picture and the old cookie, so the two
// still belong together.
void FetchVerifyCode()
{
    LauncherContext& context = Context();
    LoginHttpReply reply = TheLoginHttp().Get(BuildVerifyCodeURL(context), VerifyCodeHost(context));
    if (!reply.opened)
        return;
    if (reply.status != 200) {
        WriteLog("getResponse field! Error code is %d .", reply.status);
        return;
    }
    std::string cookie = CookieValue(reply.headers);
    if (!cookie.empty())
        context.codeCookie = cookie;
    WriteWholeFile(kCodePictureFile, reply.body);
}

bool CheckVerifyCode(const std::string& code)
{
    return ReadLoginResult(HttpGetReply(BuildCodeCheckURL(Context(), code)), false);
}

bool LoginWithCode(const std::string& code, CodeConfirm confirm, SkinHost* window)
{
    LauncherContext& context = Context();
    if (!CheckVerifyCode(code)) {
        // A refused code gets a new picture and cookie before the message appears, so the window
        // already shows the next code to type.
        FetchVerifyCode();
        if (window)
            window->Redraw();
        if (confirm == CodeConfirm::OkButton)
            ShowLoginError(context.error);
        else
            ShowLoginErrorOnce(context.error);
        return false;
    }
    if (confirm == CodeConfirm::OkButton)
        plat::Files().Delete(kCodePictureFile);
    if (ReadLoginResult(HttpGetReply(BuildCodeLoginURL(context, code)), true))
        StartClientFromReply();
    if (confirm == CodeConfirm::EnterKey) {
        if (context.messageShowing)
            return false;
        ShowLoginErrorOnce(context.error);
        return true;
    }
    ShowLoginError(context.error);
    return true;
}
