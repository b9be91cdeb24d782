// loopback_game_server: runs a server script (see ServerScript.h) against a
// client in another process, on 127.0.0.1 only.
//
//   loopback_game_server --config <Talvor.ini> --script <file> --ports <file>
//                        --log <file> [--timeout <seconds per wait, default 30>]
//
// Exit code 0 when every step passed, 1 when one failed (the message on
// stderr and in the log), 2 for bad usage, keys or script.

#include "ServerScript.h"

#include "KConfig.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Usage(const std::string& why)
{
    std::fprintf(stderr,
                 "loopback_game_server: %s\n"
                 "usage: loopback_game_server --config <file> --script <file> --ports <file> --log <file>"
                 " [--timeout <seconds per wait, default 30>]\n",
                 why.c_str());
}

// The [Net] keys; a relative CipherTableFile is taken from the
// configuration's folder, as the client takes it from its own.
bool LoadKeys(const std::string& config, NetKeys& keys)
{
    std::error_code error;
    // The path is made absolute before the folder changes below; a relative one such as
    // "conf/a.ini" would otherwise be looked up again from inside conf.
    std::filesystem::path path = std::filesystem::absolute(config, error);
    std::filesystem::path previous = std::filesystem::current_path(error);
    if (error)
        return false;
    // The working directory belongs to the whole process. The script and ports paths may be
    // relative and are used after this function, so the old folder has to be back before it
    // returns.
    std::filesystem::current_path(path.parent_path(), error);
    if (error)
        return false;
    bool loaded = LoadNetKeys(keys, path.c_str());
    FreeConfigCache();
    std::filesystem::current_path(previous, error);
    // Keys that loaded still count as a failure when the way back failed, since later relative
    // paths would then start from the wrong folder.
    return loaded && !error;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    // Options come in pairs, the name at i and its value at i + 1. With "--log" as the last
    // argument i + 1 equals argc, and the check below refuses it.
    for (int i = 1; i < argc; i += 2) {
        std::string name = argv[i];
        if (name != "--config" && name != "--script" && name != "--ports" && name != "--log" && name != "--timeout") {
            Usage("unknown option \"" + name + "\"");
            return kUsage;
        }
        if (i + 1 >= argc || options.count(name)) {
            Usage(name + (options.count(name) ? " given twice" : " wants a value"));
            return kUsage;
        }
        options[name] = argv[i + 1];
    }
    for (const char* required : { "--config", "--script", "--ports", "--log" })
        if (!options.count(required) || options[required].empty()) {
            Usage(std::string(required) + " is missing");
            return kUsage;
        }
    loopback::ScriptRunSettings settings;
    settings.portsFile = options["--ports"];
    settings.logFile = options["--log"];
    if (options.count("--timeout")) {
        const std::string& text = options["--timeout"];
        double seconds = 0;
        // from_chars takes neither leading blanks nor a plus sign, and end must reach the end of
        // the text, so "30s" is refused.
        auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The range test is written as a negation so that "nan" is refused too: both comparisons
        // are false for it.
        if (fault != std::errc() || end != text.data() + text.size() || !(seconds > 0 && seconds <= 3600)) {
            Usage("--timeout wants seconds above 0, at most 3600");
            return kUsage;
        }
        // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0125 gives 12.5, then
        // 13.
        settings.waitLimit = std::chrono::milliseconds(int64_t(seconds * 1000 + 0.5));
    }

    // Opened ahead of the keys and the script so that refuse can write their errors to it.
    std::ofstream log(settings.logFile, std::ios::binary | std::ios::trunc);
    if (!log) {
        Usage("cannot write the log file \"" + settings.logFile + "\"");
        return kUsage;
    }
    auto refuse = [&](const std::string& message) {
        std::fprintf(stderr, "loopback_game_server: %s\n", message.c_str());
        log << message << "\n";
        return kUsage;
    };
    NetKeys keys;
    if (!LoadKeys(options["--config"], keys))
        return refuse(options["--config"]
                      + ": [Net] FrameKey, SendKey, TableKey (hex) or CipherTableFile (4096 bytes) is missing or bad");
    loopback::ServerScript script;
    std::string error;
    if (!loopback::ReadServerScript(options["--script"], script, error))
        return refuse(error);
    // RunServerScript opens the same path again and truncates it, so this stream has to let go of
    // the file first.
    log.close();

    loopback::ScriptRunResult result = loopback::RunServerScript(script, keys, settings);
    if (!result.passed) {
        std::fprintf(stderr, "loopback_game_server: %s\n", result.failure.c_str());
        return kFailed;
    }
    std::printf("loopback_game_server: %zu steps passed\n", script.steps.size());
    return kPassed;
}
