/*
 * Fills the launcher context from the local profile files and the built-in endpoints.
 * LoadLocalSettings has to run first, because the isTest flag it reads decides where LoadEndpoints
 * takes the endpoints and login salt from.
 */
#include "LauncherSettings.h"

#include "PlatFiles.h"
#include "PlatProfile.h"

#include <cstdlib>

bool LoadLocalSettings(LauncherContext& context)
{
    // Both files must exist; otherwise the context is left untouched.
    if (!plat::FileExists(kVersionFile) || !plat::FileExists(kMessageFile))
        return false;
    std::string section = plat::ReadProfileString(kMessageFile, "local_setting", "local_str");
    context.saveAccount = plat::ReadProfileString(kMessageFile, "local_setting", "saveAccount");
    context.isTest = plat::ReadProfileString(kMessageFile, "local_setting", "isTest") == "1";
    // The key is 1001 plus the slot, so messages[13] comes from key 1014, in the section that
    // local_str names.
    for (int32_t n = 0; n < kMessageCount; ++n)
        context.messages[size_t(n)] =
            plat::ReadProfileString(kMessageFile, section.c_str(), std::to_string(1001 + n).c_str());
    return true;
}

bool LoadEndpoints(LauncherContext& context)
{
    std::string module = plat::ModuleFileName();
    if (module.empty())
        return false;
    size_t separator = module.find_last_of("\\/");
    // The trailing separator is kept, since file names are appended directly: "/games/x/a.exe"
    // gives "/games/x/". A bare file name gives an empty folder.
    context.launcherFolder = separator == std::string::npos ? std::string() : module.substr(0, separator + 1);

    if (context.isTest) {
        if (!plat::FileExists(kTestConfigFile))
            return false;
        for (const EndpointSetting& setting : kEndpoints)
            context.*setting.field = plat::ReadProfileString(kTestConfigFile, "testConfig", setting.key, "", 1023);
        context.loginSalt = plat::ReadProfileString(kTestConfigFile, "testConfig", kLoginSaltKey, kBuiltInLoginSalt);
    } else {
        context.loginSalt = kBuiltInLoginSalt;
        for (const EndpointSetting& setting : kEndpoints)
            context.*setting.field = setting.builtIn;
    }

    // atoi turns text without leading digits into build 0.
    context.localBuild = atoi(plat::ReadProfileString(kVersionFile, "VERSION", "build").c_str());
    context.localVer = plat::ReadProfileString(kVersionFile, "VERSION", "ver");
    return true;
}
