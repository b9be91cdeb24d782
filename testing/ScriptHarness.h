#pragma once
// A headless backing for script function tests: the one script state with
// the client game event ids and the rows of the given modules registered, a
// settable client state, the request budget with its frame-time window,
// the player's name, every request captured at SendLocked as hex
// ("BF 00 02 00 61 62") and every raised client game event recorded as
// text ("CLGE_FriendAddError 4 \"bob\""). One harness at a time.
//
//     ScriptHarness h({ ArenaScriptRows() });
//     h.setState(4);
//     EXPECT_EQ(h.lua("return Arena33.getAllPageNum()"), Results { "1" });
//     EXPECT_EQ(h.sent, Results {});

#include "ClientGameEvents.h"
#include "NetMessage.h"
#include "ScriptApi.h"
#include "ScriptCall.h"
#include "ScriptHost.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using Results = std::vector<std::string>;

// A request's bytes as hex, "BF 00 02 00 61 62".
inline std::string HexOf(NetMessage& message)
{
    std::string text;
    char byte[4];
    for (int32_t i = 0; i < message.TotalSize(); ++i) {
        snprintf(byte, sizeof(byte), i ? " %02X" : "%02X", message.Data()[i]);
        text += byte;
    }
    return text;
}

class ScriptHarness final : public ScriptServices {
public:
    ScriptHarness(std::initializer_list<ScriptModule> modules)
    {
        OpenScriptState();
        RegisterGameEventIds();
        for (ScriptModule module : modules)
            for (const ScriptRow& row : module) {
                const ScriptName split = SplitScriptName(row.name);
                RegisterScriptFunction(row.function, std::string(split.name).c_str(),
                                       std::string(split.table).c_str());
            }
        Current() = this;
        InstallScriptServices(this);
        SetScriptEventRaiser(Record);
    }
    ~ScriptHarness() override
    {
        SetScriptEventRaiser(nullptr);
        InstallScriptServices(nullptr);
        Current() = nullptr;
        CloseScriptState();
    }
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    /// \name The engine
    // 0 server list .. 4 play, 5 actor viewer; -1 none.
    void setState(int32_t index) { m_state = index; }
    // One frame of the engine's tick, as far as the budget sees it.
    void tick(float frameTime) { TickRequestBudget(budgetClock, budgetCount, frameTime); }
    void clear()
    {
        sent.clear();
        events.clear();
    }

    // Runs the chunk and answers its results: integral numbers as "12",
    // other numbers as "%.9g", texts quoted, "true"/"false", "nil", and a
    // light pointer as "ptr". A compile or run error answers "error: ...".
    Results lua(const std::string& chunk)
    {
        const int top = lua_gettop(ScriptState);
        Results results;
        if (luaL_loadstring(ScriptState, chunk.c_str()) != 0 || lua_pcall(ScriptState, 0, LUA_MULTRET, 0) != 0) {
            const char* error = lua_tostring(ScriptState, -1);
            results.push_back(std::string("error: ") + (error ? error : "?"));
        } else {
            for (int i = top + 1; i <= lua_gettop(ScriptState); ++i)
                results.push_back(Show(i));
        }
        lua_settop(ScriptState, top);
        return results;
    }

    /// \name ScriptServices
    bool InClientState(int32_t index) const override { return index == m_state; }
    bool SpendRequestBudget() override { return TakeRequestBudget(budgetCount); }
    void SendLocked(NetMessage& message) override { sent.push_back(HexOf(message)); }
    const KString& MyUnitName() const override { return myName; }

    KString myName;
    int32_t budgetCount { 0 };
    float budgetClock { 0 };
    Results sent;
    Results events;

private:
    static ScriptHarness*& Current()
    {
        static ScriptHarness* current = nullptr;
        return current;
    }

    static std::string Show(int index)
    {
        char text[64];
        switch (lua_type(ScriptState, index)) {
        case LUA_TNUMBER: {
            const double value = lua_tonumber(ScriptState, index);
            if (value == std::floor(value) && std::fabs(value) < 1e15)
                snprintf(text, sizeof(text), "%.0f", value);
            else
                snprintf(text, sizeof(text), "%.9g", value);
            return text;
        }
        case LUA_TSTRING:
            return "\"" + std::string(lua_tostring(ScriptState, index)) + "\"";
        case LUA_TBOOLEAN:
            return lua_toboolean(ScriptState, index) ? "true" : "false";
        case LUA_TLIGHTUSERDATA:
            return "ptr";
        case LUA_TNIL:
            return "nil";
        default:
            return lua_typename(ScriptState, lua_type(ScriptState, index));
        }
    }

    static void Record(int32_t id, const EventArg* args, int32_t count)
    {
        std::string text = ClientGameEventNames.Name(id);
        char number[64];
        for (int32_t i = 0; i < count; ++i) {
            switch (args[i].type) {
            case EventArg::Int:
                snprintf(number, sizeof(number), " %d", args[i].value.i);
                break;
            case EventArg::Int64:
                snprintf(number, sizeof(number), " %lld", static_cast<long long>(args[i].value.i64));
                break;
            case EventArg::Float:
                snprintf(number, sizeof(number), " %.9g", double(args[i].value.f));
                break;
            case EventArg::Bool:
                snprintf(number, sizeof(number), args[i].value.b ? " true" : " false");
                break;
            default:
                text += " \"" + std::string(args[i].value.s ? args[i].value.s : "") + "\"";
                continue;
            }
            text += number;
        }
        Current()->events.push_back(text);
    }

    int32_t m_state { -1 };
};
