#pragma once
// Calls every name of the script interface's manifest on the open script
// state with odd arguments: none, nil, a table, a text, huge, negative and
// out-of-range numbers, NaN and a mixed list, each alone and then followed
// by a pointer to nothing the engine knows. Answers one line per name that
// raised a script error or left the stack unbalanced; empty when every call
// returned cleanly. The caller sets the client state and budget around it,
// and may sweep only the names that `include` accepts.

#include "ScriptApi.h"
#include "ScriptHost.h"

#include <string>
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
    return faults;
}
