#pragma once
// The process: its arguments, the quit posted to the window layer, the end
// of the process and opening documents with the desktop's opener.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Kept by main before anything else runs; element 0 is the program path.
void SetProgramArguments(int argc, char** argv);
const std::vector<std::string>& ProgramArguments();

// The process's command line as one text, as the game reads it: the program
// name, a blank, the program's absolute path in double quotes, then the
// arguments. The launcher hands the exact text in the environment value
// LAUNCH_COMMAND_LINE (so secrets stay out of the process list); without it
// the text is rebuilt from the arguments. A text set here wins over both.
std::string RawCommandLine();
// Null returns to the environment and the arguments.
void SetRawCommandLine(const char* text);

// Posts the quit to the window layer's queue: the registered poster is
// called (none until a window layer registers one). Counted for tests.
using QuitPoster = void (*)();
void SetQuitPoster(QuitPoster poster);
void PostQuit();
int32_t PostedQuitCount();

// Ends the process at once: no destructors, no exit handlers.
[[noreturn]] void ExitProcessNow(int32_t code);

// Opens a document or address with its default program (the original's
// shell "open" verb). Returns a value above 32 on success.
class ShellLayer {
public:
    virtual ~ShellLayer() = default;
    virtual int32_t Open(const char* file, const char* parameters) = 0;
};

// The layer in use: the headless one until another is installed.
ShellLayer& Shell();
// Installs a layer (null restores a fresh headless one); returns the old one.
std::unique_ptr<ShellLayer> InstallShell(std::unique_ptr<ShellLayer> layer);

// Records the calls and starts nothing.
class HeadlessShell final : public ShellLayer {
public:
    struct Call {
        std::string file;
        std::string parameters;
    };
    int32_t result { 42 };
    std::vector<Call> calls;

    int32_t Open(const char* file, const char* parameters) override
    {
        calls.push_back({ file, parameters });
        return result;
    }
};

// Starts the opener with an argument vector, never through a shell: an
// executable file runs itself with the blank-separated parameters
// (double quotes group), anything else, and a web address always, goes to
// "xdg-open" as its one argument (the parameters dropped).
class SpawnShell final : public ShellLayer {
public:
    int32_t Open(const char* file, const char* parameters) override;
    // The argument vector Open would start, for tests.
    static std::vector<std::string> ArgumentsFor(const char* file, const char* parameters);
};

} // namespace plat
