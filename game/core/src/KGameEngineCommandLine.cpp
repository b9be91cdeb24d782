#include "KGameEngine.h"

#include "KParse.h"

#include <cstring>

void KGameEngine::ParseCommandLine(const char* text)
{
    // The quoted program path comes first; the launcher writes the program
    // name before it. Without both quotes there is nothing to read.
    const char* cursor = text ? strchr(text, '"') : nullptr;
    cursor = cursor ? strchr(cursor + 1, '"') : nullptr;
    if (!cursor)
        return;
    ++cursor;

    KString token;
    if (!ParseToken(&cursor, token))
        return;
    const char* launcherPrefix = "dev:";
    bool launcherForm = strncmp(token.Text(), launcherPrefix, strlen(launcherPrefix)) == 0;
    worldServerName = launcherForm ? token.Text() + strlen(launcherPrefix) : token.Text();
    loginServerName = worldServerName;
    if (!ParseToken(&cursor, token))
        return;
    _zoneWeb = token;

    if (launcherForm) {
        if (ParseToken(&cursor, token))
            userName = token;
        if (ParseToken(&cursor, token))
            password = token;
        return;
    }
    // The manual form carries the account name only, after "-q"; a ':' and
    // what follows it are not part of the name.
    while (ParseToken(&cursor, token)) {
        if (token != "-q")
            continue;
        if (ParseToken(&cursor, token)) {
            int32_t colon = token.Find(":");
            userName = colon < 0 ? token : token.Left(colon);
        }
        return;
    }
}
