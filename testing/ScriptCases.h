#pragma once
// Case files and the golden request table of the script function tests,
// run on a ScriptHarness. A case file reads as the behaviour it pins down:
//
//     case   Arena55.apply reads a numeric text as the team id
//     state  login
//     do     Arena55.apply("12")
//     sent   1C 01 0C 00 00 00
//
// Lines: "case <title>" starts afresh (no client state, a fresh budget, the
// model reset by the hooks); "state <n|none|login|select|create|play|viewer>";
// "given <words>" is handed to the feature's own setter hook; "me <name>"
// sets the player's name; "spent <n>" the budget's count; "tick <s>" runs
// one frame of the budget; "do <lua>" runs an expression (its results kept)
// or statements; after it "ret <values>" (as ScriptHarness::lua shows
// them), "sent <hex>" (one line per body, in order) and "events <text>" (one
// line per event) say what the call did. What a "do" is not followed by is
// expected not to have happened: no results, nothing sent, no event.
// "#" starts a comment line. Bodies are written by hand from the field list.
//
// The golden table holds one line per sending row: "<call> => <hex>", run in
// play with a fresh budget and an empty model.

#include "KString.h"
#include "ScriptHarness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <istream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Words of a "given" line: the next one as a text ("" writes an empty
// one) or as a number.
inline KString GivenText(std::istream& in)
{
    std::string word;
    in >> word;
    return KString(word == "\"\"" ? "" : word.c_str());
}
inline double GivenNumber(std::istream& in)
{
    double value = 0;
    in >> value;
    return value;
}

struct ScriptCaseHooks {
    // Back to an empty model.
    std::function<void()> reset;
    // Sets what a "given" line says; false when it is not understood.
    std::function<bool(const std::string& words)> given;
};

namespace script_cases {

inline std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

// Words of a "ret" line; a quoted text is one word with its quotes.
inline Results Words(const std::string& text)
{
    Results words;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = text[i] == '"' ? text.find('"', i + 1) : text.find_first_of(" \t", i);
        end = end == std::string::npos ? text.size() : end + (text[i] == '"' ? 1 : 0);
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

inline int32_t StateIndex(const std::string& word)
{
    static const char* const names[] = { "serverlist", "login", "select", "create", "play", "viewer" };
    for (int32_t i = 0; i < 6; ++i)
        if (word == names[i])
            return i;
    if (word == "none")
        return -1;
    return std::atoi(word.c_str());
}

// Runs "return <lua>" when that compiles, else the statements.
inline Results Run(ScriptHarness& h, const std::string& lua)
{
    if (luaL_loadstring(ScriptState, ("return " + lua).c_str()) == 0) {
        lua_pop(ScriptState, 1);
        return h.lua("return " + lua);
    }
    lua_pop(ScriptState, 1);
    return h.lua(lua);
}

// Calls visit(line, number) for each line that is neither blank nor a
// comment, trimmed.
template <class Visit>
void ForEachLine(std::ifstream& file, Visit visit)
{
    std::string line;
    int32_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        line = Trim(line);
        if (!line.empty() && line[0] != '#')
            visit(line, number);
    }
}

// A fresh harness and model.
inline void Restart(ScriptHarness& h, const ScriptCaseHooks& hooks)
{
    h.clear();
    h.setState(-1);
    h.budgetCount = 0;
    h.budgetClock = 0;
    h.myName = KString("");
    if (hooks.reset)
        hooks.reset();
}

inline std::string Join(const Results& list)
{
    std::string text;
    for (const std::string& item : list)
        text += (text.empty() ? "" : " | ") + item;
    return text.empty() ? "(none)" : text;
}

} // namespace script_cases

// The faults of a case file, each "file:line: case: what"; empty when every
// case holds.
inline Results RunScriptCases(ScriptHarness& h, const std::string& path, const ScriptCaseHooks& hooks)
{
    using namespace script_cases;
    Results faults;
    std::ifstream file(path);
    if (!file)
        return { path + ": cannot be read" };

    std::string title;
    int32_t doLine = 0;
    Results gotRet;
    Results wantRet, wantSent, wantEvents;
    bool pending = false;
    auto settle = [&] {
        if (!pending)
            return;
        const std::string where = path + ":" + std::to_string(doLine) + ": " + title + ": ";
        if (gotRet != wantRet)
            faults.push_back(where + "ret " + Join(gotRet) + ", expected " + Join(wantRet));
        if (h.sent != wantSent)
            faults.push_back(where + "sent " + Join(h.sent) + ", expected " + Join(wantSent));
        if (h.events != wantEvents)
            faults.push_back(where + "events " + Join(h.events) + ", expected " + Join(wantEvents));
        pending = false;
    };

    ForEachLine(file, [&](const std::string& line, int32_t number) {
        const size_t space = line.find_first_of(" \t");
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (word == "ret") {
            if (rest != "none")
                for (const std::string& value : Words(rest))
                    wantRet.push_back(value);
            return;
        }
        if (word == "sent" || word == "events") {
            if (rest != "none")
                (word == "sent" ? wantSent : wantEvents).push_back(rest);
            return;
        }
        settle();
        if (word == "case") {
            title = rest;
            Restart(h, hooks);
        } else if (word == "state") {
            h.setState(StateIndex(rest));
        } else if (word == "given") {
            if (!hooks.given || !hooks.given(rest))
                faults.push_back(where + "given not understood: " + rest);
        } else if (word == "me") {
            h.myName = KString(rest.c_str());
        } else if (word == "spent") {
            h.budgetCount = std::atoi(rest.c_str());
        } else if (word == "tick") {
            h.tick(std::strtof(rest.c_str(), nullptr));
        } else if (word == "do") {
            h.clear();
            wantRet.clear();
            wantSent.clear();
            wantEvents.clear();
            gotRet = Run(h, rest);
            doLine = number;
            pending = true;
        } else {
            faults.push_back(where + "unknown line: " + line);
        }
    });
    settle();
    return faults;
}

// The faults of a golden request table: a call that does not send exactly
// its body (a row that sends twice writes "<first> ; <second>"), and (given
// the modules) a row that sends when called with no arguments in play but
// has no line.
inline Results RunGoldenRequests(ScriptHarness& h, const std::string& path, const ScriptCaseHooks& hooks,
                                 const std::vector<ScriptModule>& modules)
{
    using namespace script_cases;
    Results faults;
    std::ifstream file(path);
    if (!file)
        return { path + ": cannot be read" };
    std::set<std::string> covered;
    auto fresh = [&] {
        Restart(h, hooks);
        h.setState(4);
    };
    ForEachLine(file, [&](const std::string& line, int32_t number) {
        const size_t arrow = line.find("=>");
        if (arrow == std::string::npos) {
            faults.push_back(path + ":" + std::to_string(number) + ": no \"=>\"");
            return;
        }
        const std::string call = Trim(line.substr(0, arrow));
        const std::string body = Trim(line.substr(arrow + 2));
        covered.insert(call.substr(0, call.find('(')));
        Results bodies;
        for (size_t begin = 0; begin <= body.size();) {
            const size_t end = std::min(body.find(';', begin), body.size());
            bodies.push_back(Trim(body.substr(begin, end - begin)));
            begin = end + 1;
        }
        fresh();
        Run(h, call);
        if (h.sent != bodies)
            faults.push_back(path + ":" + std::to_string(number) + ": " + call + " sent " + Join(h.sent) +
                             ", expected " + body);
    });
    for (ScriptModule module : modules)
        for (const ScriptRow& row : module) {
            fresh();
            Run(h, std::string(row.name) + "()");
            if (!h.sent.empty() && !covered.contains(row.name))
                faults.push_back(path + ": no line for " + row.name);
        }
    h.clear();
    return faults;
}

// The rows that no file calls ("Table.name(" written nowhere): every built
// name is pinned by a case or a golden line.
inline Results RowsWithoutACase(const std::vector<std::string>& paths, const std::vector<ScriptModule>& modules)
{
    std::string written;
    for (const std::string& path : paths) {
        std::ifstream file(path);
        written.append(std::istreambuf_iterator<char>(file), {});
    }
    Results missing;
    for (ScriptModule module : modules)
        for (const ScriptRow& row : module)
            if (written.find(std::string(row.name) + "(") == std::string::npos)
                missing.push_back(row.name);
    return missing;
}

#ifdef SCRIPT_CASES_DIR
// A case file of the test program's own folder.
inline std::string ScriptCaseFile(const char* name)
{
    return std::string(SCRIPT_CASES_DIR) + "/" + name;
}
#endif
