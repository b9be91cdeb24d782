/*
 * Binds the game's C++ functions, enum values and constants into the Lua state and checks that the
 * bindings agree with the manifest. The included manifest gives the names scripts may call,
 * followed by the alias groups, and a second list holds the names still pending. RegisterScriptApi
 * opens the state, publishes the enums, binds each manifest name to its row or to a placeholder,
 * then sets the constants. CheckScriptApi compares the same rows with the manifest, and its
 * findings are logged at the end of registration.
 */
#include "ScriptApi.h"

#include "EnumNameTable.h"
#include "KEnumNames.h"
#include "KLog.h"
#include "ScriptHost.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Registrations and alias groups in one list; a group holds a space. Each
// list ends in a null that is not part of it, so that an empty pending list
// still compiles.
constexpr const char* kManifestLines[] = {
#include "ScriptManifest.inc"
    nullptr,
};
constexpr const char* kPendingNames[] = {
#include "ScriptPending.inc"
    nullptr,
};

// Registrations must all come before the first alias group, because counting stops at the first
// line with a space. A registration placed after that would be taken for a group.
constexpr size_t CountRegistrations()
{
    size_t count = 0;
    // The end marker is tested first, since a string_view must not be built from a null pointer.
    while (kManifestLines[count] && std::string_view(kManifestLines[count]).find(' ') == std::string_view::npos)
        ++count;
    return count;
}
constexpr size_t kRegistrationCount = CountRegistrations();

// The twelve engine name lists, in publishing order.
const KEnumNames* const kNameLists[] = {
    &IK_Names, &PT_Names, &CHAT_Names, &IME_Names, &FE_Names, &GST_Names,
    &NPST_Names, &NPCT_Names, &RST_Names, &EBT_Names, &SKT_Names, &ESUT_Names,
};

const ScriptConstant kConstants[] = {
    ScriptConstant::Int("ITEM_BANK_SLOT", 150),
    ScriptConstant::Int("CAMP_XIANYU", 28),
    ScriptConstant::Int("CAMP_MINGLI", 29),
    ScriptConstant::Int("TROOPS_XIANYU", 1),
    ScriptConstant::Int("TROOPS_MINGLI", 2),
    ScriptConstant::Int("SPIRIT_LEVELUP_FEE", 10000),
    ScriptConstant::Int("SPIRIT_SIGN_FEE", 50000),
    ScriptConstant::Int("SPIRIT_SKILL_LEARN_FEE1", 20000),
    ScriptConstant::Int("SPIRIT_SKILL_LEARN_FEE2", 150000),
    ScriptConstant::Int("SPIRIT_SKILL_LEARN_FEE3", 1000000),
    ScriptConstant::Int("SPIRIT_SKILL_RAND_FEE", 500000),
    ScriptConstant::Int("SPIRIT_EMBED_FEE", 30000),
    ScriptConstant::Int("SPIRIT_EMBED_CLEAR_FEE", 200000),
    ScriptConstant::Int("SPIRIT_GROWTH_FEE", 50000),
    ScriptConstant::Int("SPIRIT_MAX_NUM", 3),
    ScriptConstant::Int("SPIRIT_LEVEL_MAX", 100),
    ScriptConstant::Int("SPIRIT_SKILL_NUM", 3),
    ScriptConstant::Int("SPIRIT_EMBED_SLOTS_NUM", 4),
    ScriptConstant::Int("SPIRIT_SKILL_1", 20),
    ScriptConstant::Int("SPIRIT_SKILL_2", 40),
    ScriptConstant::Int("SPIRIT_SKILL_3", 65),
    ScriptConstant::Int("SPIRIT_EQUIP_FEE1", 1000000),
    ScriptConstant::Int("SPIRIT_EQUIP_FEE2", 50000),
    ScriptConstant::Int("SPIRIT_LEVEL_MAX", 100),
    ScriptConstant::Int("ROBES_LEVELUP_MAX", 10),
    ScriptConstant::Int("ROBES_SOCKET_MAX", 4),
    ScriptConstant::Int("ROBES_EMBED_MAX_TIME", 2592000),
    ScriptConstant::Int("ClockCardAbandonMaxTimes", 5),
    ScriptConstant::Int("YinYangMax", 100),
    ScriptConstant::Int("YinYangMid", 0),
    ScriptConstant::Int("CALLBACK_TIME", 1364745600),
    ScriptConstant::Int("CALLBACK_TIME_AFTER", 1312819200),
    ScriptConstant::Int("PET_INHERIT_NEED_ITEM_GUID", 53033),
    ScriptConstant::Int("PET_DEMON_CHANGE_NEED_MONEY", 100000),
    ScriptConstant::Int("PET_DEMON_CHANGE_NEED_ITEM_GUID", 53031),
    ScriptConstant::Int("XuanMeiMainLow", 5000000),
    ScriptConstant::Int("XuanMeiMainMax", 1000000000),
    ScriptConstant::Int("XuanMeiProfLow", 1000),
    ScriptConstant::Int("XuanMeiProfMax", 10000000),
    ScriptConstant::Int("MYSTERY_NEXT_TIME", 28800),
    ScriptConstant::Int("MYSTERY_MAX_NUM", 6),
    ScriptConstant::Int("MYSTERY_REFRESH_CREDIT", 100),
    ScriptConstant::Int("JS_MAX_TIMES", 10),
    ScriptConstant::Int("MAGIC_CARD_DRAW_BLUE", 300),
    ScriptConstant::Int("MAGIC_CARD_DRAW_PURPLE", 300),
    ScriptConstant::Int("MAGIC_CARD_DRAW_GOLD", 500),
    ScriptConstant::Int("MAGIC_CARD_DRAW_WHITE_POINT", 10),
    ScriptConstant::Int("TurntableMaxTimes", 3),
    ScriptConstant::Int("TurntableMoney", 50000),
    ScriptConstant::Int("TurntableCredit", 500),
    ScriptConstant::Int("TurntablePoint", 500),
    ScriptConstant::Int("TurntablePointMax", 10000000),
    ScriptConstant::Int("LOAN_LEVEL", 40),
    ScriptConstant::Int("LOAN_LEVEL_MAX", 60),
    ScriptConstant::Int("LOAN_EXP_TO_CREDIT", 800000),
    ScriptConstant::Int("LOAN_EXP_MAX", 200000000),
    ScriptConstant::Int("VIPLVLMax", 5),
    ScriptConstant::Float("LOAN_DAILY_RATE", 0.05f),
    ScriptConstant::Float("LOAN_INTEREST", 0.01f),
    ScriptConstant::Float("LOAN_EXP_RATE", 0.3f),
    ScriptConstant::Int("MAX_WESTSKY_TIMES", 3),
};

using RowMap = std::unordered_map<std::string_view, lua_CFunction>;

// The function of each row's name; a name claimed by two different
// functions keeps the first and is reported by CheckScriptApi.
RowMap MapRows(std::span<const ScriptModule> modules)
{
    // The keys are views of the row names and own no text, so the map must not outlive the modules
    // it was made from.
    RowMap rows;
    for (ScriptModule module : modules)
        for (const ScriptRow& row : module)
            rows.emplace(row.name, row.function);
    return rows;
}

// The words are views into the line. Runs of spaces yield no empty words: "a  b" gives a, then an
// empty piece that is skipped, then b. Taking the smaller of the find result and the size also
// covers the last word, where no space is found.
std::vector<std::string_view> SplitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t end = std::min(line.find(' '), line.size());
        if (end > 0)
            words.push_back(line.substr(0, end));
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return words;
}

void Report(std::vector<std::string>& faults, const char* what, std::string_view name)
{
    faults.push_back(std::string(what) + ": " + std::string(name));
}

} // namespace

std::span<const char* const> ScriptManifestNames()
{
    return { kManifestLines, kRegistrationCount };
}

std::span<const char* const> ScriptAliasGroups()
{
    // The null at the end is left out. With 5 registrations and 2 groups the array has 8 entries:
    // skipping 5 leaves 3, and the first 8 - 1 - 5 = 2 of them are the groups.
    return std::span<const char* const>(kManifestLines).subspan(kRegistrationCount).first(
        std::size(kManifestLines) - 1 - kRegistrationCount);
}

std::span<const char* const> ScriptPendingNames()
{
    return std::span<const char* const>(kPendingNames).first(std::size(kPendingNames) - 1);
}

std::span<const ScriptConstant> ScriptConstants()
{
    return kConstants;
}

// Splits at the first dot: "Troops.setTroopsName" gives the table Troops and the name
// setTroopsName. Without a dot the table is empty and the whole text is the name.
ScriptName SplitScriptName(std::string_view qualified)
{
    const size_t dot = qualified.find('.');
    if (dot == std::string_view::npos)
        return { {}, qualified };
    return { qualified.substr(0, dot), qualified.substr(dot + 1) };
}

// Stands in for a manifest name that has no row. It returns no values, so a script that uses the
// result gets nil instead of an error from the call itself.
int ScriptNotBuilt(lua_State* state)
{
#ifndef NDEBUG
    // Debug builds bind the placeholder with its name as an upvalue.
    static std::set<std::string> logged;
    // Bound without an upvalue this yields null, hence the test below. The set keeps a script that
    // calls the function every frame from filling the log.
    const char* name = lua_tostring(state, lua_upvalueindex(1));
    if (name && logged.insert(name).second)
        LogLine("Script function not built yet: %s", name);
#endif
    return 0;
}

// Collects every disagreement instead of stopping at the first, so one run shows all that has to
// be put right. An empty result means that rows, pending names and alias groups all fit the
// manifest.
std::vector<std::string> CheckScriptApi(std::span<const ScriptModule> modules)
{
    std::vector<std::string> faults;
    // Begin and end come from two separate calls, which works because both spans cover the same
    // static array.
    const std::set<std::string_view> manifest(ScriptManifestNames().begin(), ScriptManifestNames().end());
    const std::set<std::string_view> pending(ScriptPendingNames().begin(), ScriptPendingNames().end());

    RowMap rows;
    for (ScriptModule module : modules) {
        for (const ScriptRow& row : module) {
            // Such a row is left out of the map, so its name is then treated as not built in the
            // checks below.
            if (!row.name || !row.function) {
                Report(faults, "row without a name or a function", row.name ? row.name : "");
                continue;
            }
            if (!manifest.contains(row.name))
                Report(faults, "row outside the manifest", row.name);
            // The same function listed twice under one name is accepted. Only a different function
            // is a fault, and the first one stays in the map.
            const auto [place, added] = rows.emplace(row.name, row.function);
            if (!added && place->second != row.function)
                Report(faults, "two functions for one name", row.name);
        }
    }
    // Each manifest name must be in exactly one of two states, built by a row or listed as
    // pending. Both at once or neither is reported, so a name has to leave the pending list when
    // its row is added.
    for (std::string_view name : manifest) {
        const bool built = rows.contains(name);
        if (built && pending.contains(name))
            Report(faults, "pending name with a row", name);
        if (!built && !pending.contains(name))
            Report(faults, "name with neither a row nor a pending line", name);
    }
    for (std::string_view name : pending)
        if (!manifest.contains(name))
            Report(faults, "pending name outside the manifest", name);

    // Which group each name belongs to, and the one function of each group.
    std::map<std::string_view, size_t> groupOf;
    size_t index = 0;
    for (std::string_view line : ScriptAliasGroups()) {
        // Every built name in a group must lead to the same function, and a group is either built
        // as a whole or pending as a whole. For "A.x B.x" with a row for A.x alone, shared is set
        // and anyPending is true, so the group is reported.
        lua_CFunction shared = nullptr;
        bool anyPending = false;
        for (std::string_view name : SplitWords(line)) {
            groupOf[name] = index;
            const auto found = rows.find(name);
            if (found == rows.end()) {
                anyPending = true;
                continue;
            }
            if (shared && found->second != shared)
                Report(faults, "alias group split over several functions", line);
            shared = found->second;
        }
        if (shared && anyPending)
            Report(faults, "alias group partly pending", line);
        ++index;
    }
    // A function shared by names no group joins.
    std::map<lua_CFunction, std::string_view> firstName;
    // The reverse check: names that share a function must be in one alias group. Comparing each
    // with the first name seen is enough, since belonging to the same group carries over. The map
    // has no fixed order, so either name of a pair may be the one reported.
    for (const auto& [name, function] : rows) {
        const auto [place, added] = firstName.emplace(function, name);
        if (added)
            continue;
        const auto a = groupOf.find(place->second);
        const auto b = groupOf.find(name);
        if (a == groupOf.end() || b == groupOf.end() || a->second != b->second)
            Report(faults, "one function for names of no alias group", name);
    }
    return faults;
}

void RegisterScriptApi(std::span<const ScriptModule> modules)
{
    // Has to come first, because all that follows writes into this state. If none could be opened,
    // nothing is registered or checked.
    OpenScriptState();
    if (!ScriptState)
        return;

    for (const KEnumNames* list : kNameLists)
        SetScriptEnumGlobals(*list);

    // Every name is unique, so the map's order does not matter.
    for (const EnumNameEntry& pair : EnumNameTable())
        SetScriptGlobalInt(pair.key.Text(), pair.value);

    const RowMap rows = MapRows(modules);
    // The split parts are views without a terminating null, so they are copied into strings before
    // c_str() is used. Declaring the two strings outside the loop lets them reuse their storage.
    std::string table;
    std::string name;
    // The loop follows the manifest and not the rows, so a name without a row still gets a
    // callable function, while a row outside the manifest is not bound and only shows up in the
    // check.
    for (std::string_view qualified : ScriptManifestNames()) {
        const ScriptName split = SplitScriptName(qualified);
        table.assign(split.table);
        name.assign(split.name);
        const auto found = rows.find(qualified);
        RegisterScriptFunction(found != rows.end() ? found->second : ScriptNotBuilt, name.c_str(), table.c_str());
#ifndef NDEBUG
        if (found == rows.end()) {
            // The same C function, carrying the name it stands for.
            lua_getfield(ScriptState, LUA_GLOBALSINDEX, table.c_str());
            // Pushed with its length because it is a view. The closure takes the name off the
            // stack as its upvalue, setting the field takes the closure, and the final pop removes
            // the table, which leaves the stack as it was.
            lua_pushlstring(ScriptState, qualified.data(), qualified.size());
            lua_pushcclosure(ScriptState, ScriptNotBuilt, 1);
            lua_setfield(ScriptState, -2, name.c_str());
            lua_pop(ScriptState, 1);
        }
#endif
    }

    for (const ScriptConstant& constant : kConstants) {
        // The flag decides which of the two values is read, so a rate such as 0.05 is not passed
        // through the integer setter.
        if (constant.isFloat)
            SetScriptGlobalFloat(constant.name, constant.floatValue);
        else
            SetScriptGlobalInt(constant.name, constant.intValue);
    }

    // Every fault is written to the log before a debug build aborts. With NDEBUG defined they are
    // logged and the game carries on with what has been registered.
    const std::vector<std::string> faults = CheckScriptApi(modules);
    for (const std::string& fault : faults)
        LogLine("Script interface: %s", fault.c_str());
#ifndef NDEBUG
    // A debug build refuses to start with a script interface out of step
    // with its manifest.
    if (!faults.empty())
        std::abort();
#endif
}
