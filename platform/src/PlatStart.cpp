/*
 * Starts programs as child processes and passes each its command line through an environment
 * variable instead of through argv. SpawnProgram does the work: it checks the file, builds a fresh
 * environment and spawns. The plain layer calls it directly, while the recording layer notes each
 * request first and spawns only the programs it has been told to. The start layer can be replaced
 * as a whole through InstallStarts.
 */
#include "PlatStart.h"

#include "PlatFiles.h"
#include "PlatLayerSlot.h"

#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {
using StartSlot = LayerSlot<StartLayer, PosixStarts>;
} // namespace

StartLayer& Starts()
{
    return StartSlot::Instance().Get();
}

std::unique_ptr<StartLayer> InstallStarts(std::unique_ptr<StartLayer> layer)
{
    return StartSlot::Instance().Install(std::move(layer));
}

bool PosixStarts::Start(const ProgramStart& start)
{
    return SpawnProgram(start, {});
}

bool SpawnProgram(const ProgramStart& start, const std::vector<std::string>& extraEnvironment, pid_t* child)
{
    std::string program = ResolvePath(start.program.c_str());
    struct stat info;
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0)
        return false;

    // The environment as it is, with the command line in place of any earlier
    // one and the extra values in place of theirs.
    std::string variable = std::string(kCommandLineVariable) + "=";
    // Names are compared together with their equals sign, so an extra "AB=1" replaces "AB=2" but
    // leaves "ABC=3" alone.
    auto replaced = [&](const char* entry) {
        if (strncmp(entry, variable.c_str(), variable.size()) == 0)
            return true;
        for (const std::string& extra : extraEnvironment) {
            size_t name = extra.find('=');
            if (name != std::string::npos && strncmp(entry, extra.c_str(), name + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> keep;
    for (char** entry = environ; *entry; ++entry)
        if (!replaced(*entry))
            keep.push_back(*entry);
    // An extra without an equals sign is dropped, and one that names the command line variable
    // gives way to start.commandLine, added last.
    for (const std::string& extra : extraEnvironment)
        if (extra.find('=') != std::string::npos && extra.compare(0, variable.size(), variable) != 0)
            keep.push_back(extra);
    keep.push_back(variable + start.commandLine);
    // These pointers refer to the strings in keep, which must not grow or change from here until
    // the spawn returns.
    std::vector<char*> environment;
    for (std::string& entry : keep)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    char* argv[] = { program.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only descriptors 0, 1 and 2; without this it would inherit open files and
    // sockets not marked close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!start.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    pid_t started;
    int failed = posix_spawn(&started, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // The caller's pid is written on success only, because the spawned id is unspecified after a
    // failure.
    if (failed == 0 && child)
        *child = started;
    return failed == 0;
}

bool RecordingStarts::Start(const ProgramStart& start)
{
    {
        // The lock covers just the list and is released before the spawn, so Recorded is not held
        // up by a slow start.
        std::lock_guard<std::mutex> hold(m_lock);
        m_starts.push_back(start);
    }
    // Either slash ends the folder part. With no slash, find_last_of gives npos, and adding 1
    // wraps to 0, so the whole string is the name.
    std::string name = start.program.substr(start.program.find_last_of("/\\") + 1);
    for (const std::string& spawned : spawnNames)
        if (spawned == name)
            return PosixStarts::Start(start);
    return result;
}

std::vector<ProgramStart> RecordingStarts::Recorded() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_starts;
}

bool MakeExecutable(const char* path)
{
    std::string file = ResolvePath(path);
    struct stat info;
    if (stat(file.c_str(), &info) != 0)
        return false;
    // Execute permission is added for owner, group and others on top of the present mode, so the
    // read and write bits stay.
    return chmod(file.c_str(), info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH) == 0;
}

} // namespace plat
