#pragma once
// The login with the member server. A login sends the account and
// Md5Hex(Md5Hex(password) + salt) with the chosen server's id; when the
// server asks for it, a picture code is fetched, typed in the code-login
// window, checked by the server and sent with the login. Every answer is a
// small XML text, read from memory: the reply holds the key and auth of the
// login, which never touch the disk. Success starts the client and ends the
// launcher; failure shows a message by the error table.
//
// Everything runs on the main thread; requests block it until they finish.

#include "LauncherContext.h"
#include "PlatXmlDepth.h"
#include "SkinHost.h"

#include <cstdint>
#include <optional>
#include <string>

class CDlgEdit;

inline constexpr const char* kCodePictureFile = "vCode.png";
// Shown when an answer cannot be read.
inline constexpr const char* kUnreadableReplyText =
    "\xB6\xC1\xC8\xA1loginRes.xml\xCA\xA7\xB0\xDC";

// Requests
// Values in the queries are percent-encoded: an "&" in an account stays one value.
std::string BuildLoginURL(const LauncherContext& context, const std::string& account, const std::string& digest);
std::string BuildCodeLoginURL(const LauncherContext& context, const std::string& code);
std::string BuildCodeCheckURL(const LauncherContext& context, const std::string& code);
// The code picture: host loginVcodeURL, path loginVcodeFile, with the
// scheme that loginVcodeURL names, else that of loginURL (the picture's
// cookie is sent with the login), else "http://".
std::string BuildVerifyCodeURL(const LauncherContext& context);
// loginVcodeURL without a scheme: "host" or "host:port", the Host header.
std::string VerifyCodeHost(const LauncherContext& context);
// The value of the PHPSESSID cookie in a raw header block: the text after
// "PHPSESSID" and one more character, up to the first ";"; empty without
// the name or the ";".
std::string CookieValue(const std::string& headers);

// Answers
// The body of a GET; nothing when the address cannot be opened.
std::optional<std::string> HttpGetReply(const std::string& address);
// The answers are read byte for byte.
inline constexpr plat::XmlEncoding kLoginReplyEncoding = plat::XmlEncoding::Legacy;
// Reads an answer: true for a non-zero "result". With takeFields the
// fields go into the context and codeRequired is cleared; with a zero
// "result" the context takes "error". An answer that cannot be read
// shows kUnreadableReplyText and answers false, leaving error alone.
bool ReadLoginResult(const std::optional<std::string>& reply, bool takeFields);

// Shows what login error code means to the player (see the table in the source).
void ShowLoginError(int32_t code);

// How the player confirmed the code.
enum class CodeConfirm { OkButton, EnterKey };

// Logins
// Called by the main window with a lower-cased, validated account. The
// password is wiped once its digest is made. A remembered login refills
// accountPanel when one is given. Ends in a started client or a message.
void LoginWithPassword(const std::string& account, std::string& password, CDlgEdit* accountPanel = nullptr);
// Fetches a new picture into "vCode.png" and takes its cookie; a status
// other than 200 keeps the old picture and cookie.
void FetchVerifyCode();
// True when the server accepts the code.
bool CheckVerifyCode(const std::string& code);
// The login with a code, run by the code-login window. True when the
// window is to close (the login failed and was reported); false when it
// stays open (a wrong code brings a new picture, and window is redrawn
// before the error shows). Success does not return.
bool LoginWithCode(const std::string& code, CodeConfirm confirm, SkinHost* window = nullptr);
