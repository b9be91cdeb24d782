/*
 * Starts the game client with the server and login fields on its command line and then ends the
 * launcher. StartClient checks the words, BuildClientCommandLine puts them in order, and
 * RunProgram starts the program if it lies in the launcher's folder.
 */
#include "ClientStart.h"

#include "LauncherApp.h"
#include "LauncherLog.h"
#include "MessageDlg.h"
#include "PlatStart.h"

#include <filesystem>

// An empty text passes, so StartClient tests for emptiness separately where a word would vanish.
// The server name may be empty because "dev:" still holds its place.
bool IsPlainWord(const std::string& text)
{
    for (unsigned char c : text)
        if (c <= ' ' || c == '"' || c == 0x7F)
            return false;
    return true;
}

bool RunProgram(const std::string& commandLine)
{
    LauncherContext* context = GetLauncherContext();
    if (!context)
        return false;
    // Only the program is logged: the line may carry a launch token.
    std::string program = FindProgramWord(commandLine, context->launcherFolder).program;
    if (program.empty()) {
        WriteLog("refused to start a program outside the launcher's folder\n");
        return false;
    }
    std::error_code error;
    // The whole line goes to the new process, which runs in the launcher's current folder.
    if (!plat::Starts().Start({ program, commandLine, std::filesystem::current_path(error).string() })) {
        WriteLog("start of %s failed\n", program.c_str());
        return false;
    }
    return true;
}

std::string BuildClientCommandLine(const LauncherContext& context, const std::string& userid,
                                   const std::string& loginFields)
{
    // The folder is joined without a separator, so launcherFolder must end with one.
    return "Talvor.exe \"" + context.launcherFolder + "Talvor.exe\" dev:" + context.serverName + " "
        + context.serverFetchURL + " " + userid + " " + loginFields;
}

std::string JoinLoginFields(const LauncherContext& context)
{
    // An empty field still leaves its bar, so the fields after it keep their positions.
    return context.login + "|" + context.addiction + "|" + context.login_date + "|" + context.vt + "|"
        + context.vl + "|" + context.vd + "|" + context.key + "|" + context.auth;
}

void StartClient(const std::string& userid, const std::string& loginFields)
{
    LauncherContext* context = GetLauncherContext();
    if (!context) {
        // Throws, so the code below does not run with a null context.
        ExitLauncher(1);
    }
    // The client splits its words at blanks: a word that holds one, a
    // quote or a control character, or an empty word, would shift the rest.
    bool plain = IsPlainWord(context->serverName) && IsPlainWord(context->serverFetchURL)
        && !context->serverFetchURL.empty() && IsPlainWord(userid) && !userid.empty()
        && IsPlainWord(loginFields);
    if (!plain) {
        WriteLog("client not started: the server or login fields would not keep their places\n");
        ShowMessageByCode(31);
    } else if (!RunProgram(BuildClientCommandLine(*context, userid, loginFields))) {
        ShowMessageByCode(31);
    }
    // Reached whether or not the client started; the launcher ends with code 1 in both cases.
    ExitLauncher(1);
}
