#pragma once
// The launcher's settings files in the current folder (the game folder):
// the message file "./tllocalstr.ini", the version file "./tlversion.vsn"
// and, with test settings, the endpoints of "./WendrelConfig.ini".

#include "LauncherContext.h"

#include <cstdint>
#include <string>

inline constexpr const char* kMessageFile = "./tllocalstr.ini";
inline constexpr const char* kVersionFile = "./tlversion.vsn";
inline constexpr const char* kTestConfigFile = "./WendrelConfig.ini";
inline constexpr int32_t kMessageCount = 45;

// Reads "local_setting" and the message slots 0 to 44 into the context.
// False, reading nothing, when the version file or the message file is missing.
[[nodiscard]] bool LoadLocalSettings(LauncherContext& context);

// Sets launcherFolder from the program's path, the nine endpoints (from
// the test file with test settings, else the built-in ones) and the local
// build and version. False when the program's path cannot be had or test
// settings are chosen and the test file is missing.
[[nodiscard]] bool LoadEndpoints(LauncherContext& context);

// The salt of password digests; it must equal the member server's. Test
// settings may give another as "loginSalt" in the test file.
inline constexpr const char* kLoginSaltKey = "loginSalt";
inline constexpr const char* kBuiltInLoginSalt = "tL8v2";

// The endpoint fields in the test file's key order, with their built-in values.
struct EndpointSetting {
    const char* key;
    std::string LauncherContext::*field;
    const char* builtIn;
};
inline constexpr EndpointSetting kEndpoints[] = {
    { "enterURL", &LauncherContext::enterURL, "http://zone.talvor.example/zonelist.xml" },
    { "loginURL", &LauncherContext::loginURL, "http://member.talvor.example/interface/login.php" },
    { "loginVcodeURL", &LauncherContext::loginVcodeURL, "member.talvor.example" },
    { "loginVcodeFile", &LauncherContext::loginVcodeFile, "/interface/vcode.php" },
    { "loginVcodeCheckURL", &LauncherContext::loginVcodeCheckURL, "http://member.talvor.example/interface/check_code.php" },
    { "loginAreaURL", &LauncherContext::loginAreaURL, "http://member.talvor.example/login_area.php" },
    { "launcherNavURL", &LauncherContext::launcherNavURL, "http://www.talvor.example/Client/Nav224.html" },
    { "launcherURL", &LauncherContext::launcherURL, "http://www.talvor.example/Client/index22224.php" },
    { "manualUpdateURL", &LauncherContext::manualUpdateURL, "http://www.talvor.example/tlvrnews/tlvrnews-12.html" },
};
