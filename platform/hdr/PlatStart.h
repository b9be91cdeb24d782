#pragma once
// Starting other programs, in place of the system's process creation. A
// program starts from its file path alone, never through a shell and
// never looked up in PATH; argv holds only that path, so nothing secret
// on the command line shows in the process list. The exact command-line
// text travels in the environment value LAUNCH_COMMAND_LINE, which the
// started program reads instead of its arguments. The starter does not
// wait; descriptors from 3 up are closed in the new process.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace plat {

inline constexpr const char* kCommandLineVariable = "LAUNCH_COMMAND_LINE";

// One start of a program.
struct ProgramStart {
    std::string program;      // the file started
    std::string commandLine;  // the exact text handed over
    std::string folder;       // the current folder it starts in
    bool operator==(const ProgramStart&) const = default;
};

class StartLayer {
public:
    virtual ~StartLayer() = default;
    // False when the program could not be started.
    virtual bool Start(const ProgramStart& start) = 0;
};

// The layer in use: the system's until another is installed.
StartLayer& Starts();
// Installs a layer (null restores the system's); returns the old one.
std::unique_ptr<StartLayer> InstallStarts(std::unique_ptr<StartLayer> layer);

// The system's: posix_spawn of an executable regular file.
class PosixStarts : public StartLayer {
public:
    bool Start(const ProgramStart& start) override;
};

// The start PosixStarts makes, with "NAME=value" entries of `extraEnvironment`
// in place of the environment's own values of those names; the new
// process's id goes to *child when one is given. Nobody waits for it here.
bool SpawnProgram(const ProgramStart& start, const std::vector<std::string>& extraEnvironment,
                  pid_t* child = nullptr);

// Records every start and answers `result`; programs whose file name is
// listed in spawnNames are also started for real.
class RecordingStarts final : public PosixStarts {
public:
    bool result { true };
    std::vector<std::string> spawnNames;

    bool Start(const ProgramStart& start) override;
    std::vector<ProgramStart> Recorded() const;

private:
    mutable std::mutex m_lock;
    std::vector<ProgramStart> m_starts;
};

// Gives the owner, group and others the right to run the file.
bool MakeExecutable(const char* path);

} // namespace plat
