#pragma once
// Calls every name of the script interface's manifest on the open script
// state with odd arguments: none, nil, a table, a text, huge, negative and
// out-of-range numbers, NaN and a mixed list, each alone and then followed
// by a pointer to nothing the engine knows. Answers one line per name that
// raised a script error or left the stack unbalanced; empty when every call
// returned cleanly. The caller sets the client state and budget around it,
// and may sweep only the names that `include` accepts.
//
// Some functions write files named by their arguments, so the sweep runs in
// a fresh working folder of its own.

#include "ScriptApi.h"
#include "ScriptHost.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <string_view>
#include <vector>

inline std::vector<std::string> SweepScriptApi(bool (*include)(std::string_view qualified) = nullptr)
{
    static const char* const argumentLists[] = {
        "", "nil", "{}", "'x'", "1e300", "-1", "2^31", "0/0", "nil, 'x', {}, 1, true",
    };
    std::string chunk = "local f, stale = ...\n";
    for (const std::string arguments : argumentLists)
        chunk += "f(" + arguments + ")\nf(" + arguments + (arguments.empty() ? "" : ", ") + "stale)\n";

    std::vector<std::string> faults;
    if (luaL_loadstring(ScriptState, chunk.c_str()) != 0)
        return { "the sweep does not compile" };
    static int sweeps = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("talvor-sweep-" + std::to_string(getpid()) + "-" + std::to_string(++sweeps));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const int sweep = lua_gettop(ScriptState);
    static int stale;
    for (const char* qualified : ScriptManifestNames()) {
        if (include && !include(qualified))
            continue;
        const ScriptName split = SplitScriptName(qualified);
        lua_pushvalue(ScriptState, sweep);
        lua_getfield(ScriptState, LUA_GLOBALSINDEX, std::string(split.table).c_str());
        lua_getfield(ScriptState, -1, std::string(split.name).c_str());
        lua_remove(ScriptState, -2);
        lua_pushlightuserdata(ScriptState, &stale);
        if (lua_pcall(ScriptState, 2, 0, 0) != 0) {
            const char* error = lua_tostring(ScriptState, -1);
            faults.push_back(std::string(qualified) + ": " + (error ? error : "?"));
            lua_pop(ScriptState, 1);
        }
        if (lua_gettop(ScriptState) != sweep) {
            faults.push_back(std::string(qualified) + ": the stack is not balanced");
            lua_settop(ScriptState, sweep);
        }
    }
    lua_settop(ScriptState, sweep - 1);
    std::filesystem::current_path(previousFolder);
    std::filesystem::remove_all(folder);
    return faults;
}
