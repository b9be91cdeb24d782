/*
 * Keeps the process-wide state behind the program's command line and its quit requests, and opens
 * files or web addresses in a child process. The command line text comes from an explicit
 * override, then from an environment variable, then from a rebuild out of the stored arguments,
 * which SetProgramArguments must have filled by then. Opening goes through a replaceable shell
 * layer; the spawning one first builds an argument list and then starts it without waiting.
 */
#include "PlatProcess.h"

#include "PlatHttp.h"
#include "PlatLayerSlot.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {
std::vector<std::string> gArguments;
std::string gRawCommandLine;
bool gRawCommandLineSet { false };
std::atomic<QuitPoster> gQuitPoster { nullptr };
std::atomic<int32_t> gPostedQuits { 0 };

bool IsExecutableFile(const char* path)
{
    // Directories can pass the X_OK test too, so the regular file test is what keeps a folder from
    // being run as a program.
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

// Blank-separated words; double quotes group blanks into one word.
void SplitParameters(const char* text, std::vector<std::string>& words)
{
    std::string word;
    // inWord is kept apart from the word's text so that a bare pair of quotes still counts: a "b
    // c"d "" gives a, then b cd, then an empty word. An unclosed quote runs to the end of the
    // text.
    bool quoted = false, inWord = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((*c == ' ' || *c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += *c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
}

} // namespace

void SetProgramArguments(int argc, char** argv)
{
    gArguments.assign(argv, argv + argc);
}

const std::vector<std::string>& ProgramArguments()
{
    return gArguments;
}

std::string RawCommandLine()
{
    if (gRawCommandLineSet)
        return gRawCommandLine;
    if (const char* launched = getenv("LAUNCH_COMMAND_LINE"))
        return launched;
    std::string program = gArguments.empty() ? std::string() : gArguments[0];
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the path is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string text = program + " \"" + (length > 0 ? std::string(path, size_t(length)) : program) + "\"";
    for (size_t i = 1; i < gArguments.size(); ++i)
        text += " " + gArguments[i];
    return text;
}

void SetRawCommandLine(const char* text)
{
    // Null drops the override and brings back the other sources, while an empty text is an
    // override like any other.
    gRawCommandLineSet = text != nullptr;
    gRawCommandLine = text ? text : "";
}

void SetQuitPoster(QuitPoster poster)
{
    gQuitPoster.store(poster);
}

void PostQuit()
{
    // Counted before the poster is looked up, so a quit posted while none is set still shows in
    // PostedQuitCount.
    gPostedQuits.fetch_add(1);
    if (QuitPoster poster = gQuitPoster.load())
        poster();
}

int32_t PostedQuitCount()
{
    return gPostedQuits.load();
}

void ExitProcessNow(int32_t code)
{
    // Skips atexit handlers, static destructors and the flushing of stdio buffers.
    _exit(code);
}

using ShellSlot = LayerSlot<ShellLayer, HeadlessShell>;

ShellLayer& Shell()
{
    return ShellSlot::Instance().Get();
}

std::unique_ptr<ShellLayer> InstallShell(std::unique_ptr<ShellLayer> layer)
{
    return ShellSlot::Instance().Install(std::move(layer));
}

std::vector<std::string> SpawnShell::ArgumentsFor(const char* file, const char* parameters)
{
    std::vector<std::string> arguments;
    // An address is never taken for a file of the same name.
    if (IsWebAddress(file))
        return { "xdg-open", file };
    if (IsExecutableFile(file)) {
        arguments.push_back(file);
        SplitParameters(parameters, arguments);
    } else {
        arguments = { "xdg-open", file };
    }
    return arguments;
}

int32_t SpawnShell::Open(const char* file, const char* parameters)
{
    std::vector<std::string> arguments = ArgumentsFor(file, parameters);
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must stay unchanged until the
    // spawn has returned.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child;
    // The child is not waited for, as with the original; SIGCHLD stays default.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 2;   // the original's "file not found"
    return 42;
}

} // namespace plat
