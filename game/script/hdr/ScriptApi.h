#pragma once
// The script interface of the client: which names the interface scripts can
// call, which C function serves each, and the one pass that publishes them
// together with the name lists, the enumeration names and the constants.
//
// Which names exist is data, not code: data/script_manifest.txt lists every
// registration ("Table.name", in registration order; four names appear
// twice) and then the alias groups, whose names share one C function.
// data/script_pending.txt lists the names that have no C function yet; they
// are bound to ScriptNotBuilt, which answers nothing. A module is a list of
// rows kept beside its functions; the caller passes the modules explicitly
// (no self-registration, which static libraries silently drop).

#include <lua.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One name and the function that serves it. The name is "Table.name"; the
// names of an alias group are rows naming one function.
struct ScriptRow {
    const char* name;
    lua_CFunction function;
};
using ScriptModule = std::span<const ScriptRow>;

/// \name The manifest
// Every registration, "Table.name", in registration order (2,610).
std::span<const char* const> ScriptManifestNames();
// The alias groups, each "Table.name Table.name ...".
std::span<const char* const> ScriptAliasGroups();
// The names not built yet, each once.
std::span<const char* const> ScriptPendingNames();

// The placeholder of a pending name: no results, no effect. Debug builds log
// each called name once.
int ScriptNotBuilt(lua_State* state);

// The functions that do nothing by design (the rows in ScriptStubs.cpp).
ScriptModule ScriptStubRows();

/// \name The constants
struct ScriptConstant {
    const char* name;
    bool isFloat;
    int32_t intValue;
    float floatValue;

    static constexpr ScriptConstant Int(const char* name, int32_t value) { return { name, false, value, 0.0f }; }
    static constexpr ScriptConstant Float(const char* name, float value) { return { name, true, 0, value }; }
};
// The settings in order (61; one name is set twice with the same value).
std::span<const ScriptConstant> ScriptConstants();

/// \name The pass
// Why the modules and the data disagree, one line per fault: a manifest
// name with neither a row nor a pending line, a pending name with a row, a
// row outside the manifest, two functions for one name, an alias group
// whose names do not share one function, one function serving names that
// no group joins. Empty when they agree.
std::vector<std::string> CheckScriptApi(std::span<const ScriptModule> modules);

// Opens the script state and publishes, in this order: the twelve engine
// name lists, every pair of EnumNameTable, the registrations of the manifest
// (a row's function, else ScriptNotBuilt) and the constants. Once, from the
// game engine's start-up. The faults CheckScriptApi finds are logged; a
// registration never fails.
void RegisterScriptApi(std::span<const ScriptModule> modules);

// "Table.name" split at its first dot.
struct ScriptName {
    std::string_view table;
    std::string_view name;
};
ScriptName SplitScriptName(std::string_view qualified);
