#include "LauncherShell.h"

#include "LauncherLog.h"
#include "PlatProcess.h"

#include <cstring>

void OpenWebPage(const std::string& url)
{
    // Only web addresses: a settings file must not make the shell run a program.
    if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0) {
        WriteLog("refused to open a page that is no web address\n");
        return;
    }
    plat::Shell().Open(url.c_str(), "");
}
